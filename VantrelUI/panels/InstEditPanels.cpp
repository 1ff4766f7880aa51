// The panels of the edit view that exist only while the edited instrument
// and its shown group need them: the selected effects of the three chains,
// the modulators, the up/down mix and the router lists. A rebuild keeps
// every panel that still shows its module, so a panel keeps its own state
// across edits that leave its module in place.
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/panels/InstEdit.h"
#include "VantrelUI/panels/PanelChoice.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "effects/base/ModuleClassId.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/TargetTagClasses.h"

#include <algorithm>

namespace {

// The router rows' and add-module rows' line along their top edge.
constexpr int32_t RowTopLine = 3;
constexpr int32_t InstrumentInsertMode = 1;

// Counts across all slots rather than stopping at the first gap, so effects in slots 0 and 4 give
// 2. UpdateEffectPanel passes the result to the panel choice.
int32_t OccupiedSendSlots(const Instrument& instrument)
{
    int32_t count = 0;
    for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i)
        if (const EffectSlot* slot = instrument.GetSendEffect(i); slot != nullptr && !slot->IsEmpty())
            ++count;
    return count;
}

// The slot's effect when there is one.
const EffectSlot* Occupied(const EffectSlot* slot) { return slot != nullptr && !slot->IsEmpty() ? slot : nullptr; }

// Reads the filter type for filter effects alone; other effects report subtype 0.
int32_t FilterSubtypeOf(const EffectSlot& slot) { return slot.effectType == EffectFilter ? slot.filter.type : 0; }

// Bounds a stored count before it is used to index a target list: -1 becomes 0, and a count above
// ModTargetCount becomes ModTargetCount.
int32_t TargetCount(int32_t count) { return std::clamp(count, 0, int32_t(ModTargetCount)); }

// One modulation assignment shown by a router row: the modulator or
// source, the entry of its target list, and the class id of its module.
struct Assignment {
    // Indexes the internal modulators when external is false and the external sources when it is
    // true, so slot 3 can occur once in each sense.
    int32_t slot;
    int32_t entry;
    int32_t classId;
    bool external;
};

// Does nothing for a row whose form was not created or has no such line, so callers need not check
// first.
void HideTopLine(InstEditSubFormCtrl* row)
{
    if (row == nullptr || row->GetForm() == nullptr)
        return;
    if (OV::VGX::Control* line = row->GetForm()->FindControl(RowTopLine))
        line->SetVisible(false);
}

} // namespace

// The values must be on the host before AddControl, because that call creates the form from them.
// The returned pointer is kept by the caller for lookup, and removal later goes through
// DeleteControl with the id, so ids have to stay distinct among the view's live controls.
InstEditSubFormCtrl* InstEdit::CreatePanel(int32_t id, int32_t formId, const char* className, int32_t slot,
                                           int32_t mode, bool applyVariantStyle, int32_t classId)
{
    GuiContext* context = owner_ != nullptr ? owner_->GetContext() : nullptr;
    // Without an owner or a context the panel is still created, just without the lock. Lock and
    // Unlock are paired by hand, so an early return between them would leave the lock held.
    if (context != nullptr)
        context->Lock();
    auto* host = new InstEditSubFormCtrl;
    host->SetSlotAndMode(slot, mode);
    host->SetId(id);
    host->SetFormId(formId);
    host->SetFormClassName(className);
    AddControl(host);
    if (applyVariantStyle)
        if (ModulePanel* panel = host->GetTypedForm())
            panel->ApplyVariantStyle();
    if (context != nullptr)
        context->Unlock();
    host->SetModuleClassId(classId);
    return host;
}

// Takes the member by reference and clears it, so no pointer to the deleted host stays behind and
// the next update sees that a panel has to be created.
void InstEdit::RemovePanel(InstEditSubFormCtrl*& panel)
{
    if (panel == nullptr)
        return;
    DeleteControl(panel->GetId());
    panel = nullptr;
}

void InstEdit::RemoveList(std::vector<InstEditSubFormCtrl*>& list)
{
    for (InstEditSubFormCtrl* row : list)
        DeleteControl(row->GetId());
    list.clear();
}

// With no group, no effect being edited or an empty slot, the slot stays null, and
// UpdateEffectPanel then removes the panel.
void InstEdit::UpdateGroupEffectPanel()
{
    const Group* group = EditedGroup();
    const EffectSlot* slot = nullptr;
    int32_t index = -1;
    if (group != nullptr && group->fxBeingEdited) {
        index = group->idxFXBeingEdited;
        slot = Occupied(group->GetInsertEffect(index));
    }
    UpdateEffectPanel(groupEffectPanel_, {EffectChain::GroupInsert, GroupEffectPanelId, 0, false}, slot, index);
}

void InstEdit::UpdateInstrumentEffectPanel()
{
    const Instrument* instrument = EditedInstrument();
    const EffectSlot* slot = nullptr;
    int32_t index = -1;
    // The chain's section must be shown as well: hiding it removes the panel, and showing it again
    // creates a new one.
    if (instrument != nullptr && instrument->ifxBeingEdited && instrument->ifxVisible) {
        index = instrument->idxIFXBeingEdited;
        slot = Occupied(instrument->GetInsertEffect(index));
    }
    UpdateEffectPanel(instrumentEffectPanel_,
                      {EffectChain::InstrumentInsert, InstrumentEffectPanelId, InstrumentInsertMode, true}, slot,
                      index);
}

void InstEdit::UpdateSendEffectPanel()
{
    const Instrument* instrument = EditedInstrument();
    const EffectSlot* slot = nullptr;
    int32_t index = -1;
    if (instrument != nullptr && instrument->sfxBeingEdited && instrument->sfxVisible) {
        index = instrument->idxSFXBeingEdited;
        slot = Occupied(instrument->GetSendEffect(index));
    }
    UpdateEffectPanel(sendEffectPanel_, {EffectChain::Send, SendEffectPanelId, 0, true}, slot, index);
}

// Shared by the three chains. A null slot removes the panel, an unchanged one keeps it, and
// anything else removes the old panel before creating the next. That order matters because both
// use place.id and deletion goes by id.
void InstEdit::UpdateEffectPanel(InstEditSubFormCtrl*& panel, const EffectPlace& place, const EffectSlot* slot,
                                 int32_t index)
{
    if (slot == nullptr) {
        RemovePanel(panel);
        return;
    }
    const Instrument* instrument = EditedInstrument();
    const int32_t occupiedSends = instrument != nullptr ? OccupiedSendSlots(*instrument) : 0;
    const int32_t type = slot->effectType;
    const int32_t subtype = FilterSubtypeOf(*slot);
    const int32_t classId = slot->GetModuleClassId();
    const PanelChoice choice = ChooseEffectPanel(place.chain, type, subtype, occupiedSends);
    if (panel != nullptr) {
        // Both the module and its position must match: the same effect moved from slot 2 to slot 3
        // gets a new panel, since the host was given slot 2 when it was created.
        bool keep = panel->GetModuleClassId() == classId && panel->GetSlotIndex() == index;
        // Send Levels changes its form with the number of send effects.
        if (keep && type == EffectSendLevels)
            keep = panel->GetFormId() == choice.formId;
        if (keep)
            return;
        RemovePanel(panel);
    }
    // An effect for which no panel is chosen ends with none, the old one being gone already.
    if (!choice)
        return;
    panel = CreatePanel(place.id, choice.formId, choice.className, index, place.mode, place.applyVariantStyle, classId);
    if (place.chain == EffectChain::InstrumentInsert && type == EffectConvolution && !IsConvolutionExtensionLoaded())
        panel->SetEnabled(false);
}

void InstEdit::UpdateModulatorPanels()
{
    const Instrument* instrument = EditedInstrument();
    const Group* group = EditedGroup();
    for (int32_t i = 0; i < ModulatorCount; ++i) {
        InstEditSubFormCtrl*& panel = modulatorPanels_[i];
        const IntMod* modulator = group != nullptr ? group->GetIntMod(i) : nullptr;
        PanelChoice choice;
        // The choice stays empty when the section is hidden or the modulator is unused, so one
        // test below covers these cases and a kind without a panel.
        if (instrument != nullptr && instrument->modVisible && modulator != nullptr && modulator->IsUsed())
            choice = ChooseModulatorPanel(modulator->kind, modulator->GetSubtype());
        if (!choice) {
            RemovePanel(panel);
            continue;
        }
        // The same form keeps its panel, whatever else changed.
        if (panel != nullptr && panel->GetFormId() == choice.formId)
            continue;
        RemovePanel(panel);
        // The id follows the modulator's index, so modulator 3 has id 20003 whichever other
        // modulators have panels.
        panel = CreatePanel(ModulatorPanelBase + i, choice.formId, choice.className, i, 0, false,
                            modulator->GetModuleClassId());
    }
}

void InstEdit::UpdateUpDownMixPanel()
{
    const Instrument* instrument = EditedInstrument();
    if (instrument == nullptr || !instrument->upDownMixOpenGroup) {
        RemovePanel(upDownMixPanel_);
        return;
    }
    // Its form never varies, so an existing panel needs no comparison. It has no module, hence
    // slot -1 and class id 0.
    if (upDownMixPanel_ == nullptr)
        upDownMixPanel_ =
            CreatePanel(UpDownMixPanelId, UpDownMixPanel.formId, UpDownMixPanel.className, -1, 0, false, 0);
}

// The row filter -1 accepts a target whatever its object index, as UpdateAmpRouters does too; the
// effect and modulator lists pass the index of their module instead.
void InstEdit::UpdateSourceRouters()
{
    const Instrument* instrument = EditedInstrument();
    UpdateRouterList(sourceRouters_, &IsSourceTargetTag, -1, instrument != nullptr && instrument->routersOpenSource,
                     SourceRouterBase, "GroupRouterAddModuleSource");
}

void InstEdit::UpdateEffectRouters()
{
    const Group* group = EditedGroup();
    bool shown = false;
    int32_t index = -1;
    if (group != nullptr && group->fxBeingEdited) {
        index = group->idxFXBeingEdited;
        const EffectSlot* slot = Occupied(group->GetInsertEffect(index));
        shown = slot != nullptr && slot->routersOpen;
    }
    UpdateRouterList(effectRouters_, &IsModuleTargetTag, index, shown, EffectRouterBase, "GroupRouterAddModuleFX");
}

void InstEdit::UpdateAmpRouters()
{
    const Instrument* instrument = EditedInstrument();
    UpdateRouterList(ampRouters_, &IsAmpTargetTag, -1, instrument != nullptr && instrument->routersOpenAmp,
                     AmpRouterBase, "GroupRouterAddModuleAmp");
}

// Each modulator has a block of 1000 row ids: modulator 2 starts at 32000 and modulator 3 at
// 33000. A list must stay below 1000 rows, the add row included, or its ids would run into the
// next block.
void InstEdit::UpdateModulatorRouters(int32_t i)
{
    if (i < 0 || i >= ModulatorCount)
        return;
    const Instrument* instrument = EditedInstrument();
    const Group* group = EditedGroup();
    const IntMod* modulator = group != nullptr ? group->GetIntMod(i) : nullptr;
    const bool shown = instrument != nullptr && instrument->modVisible && modulator != nullptr &&
                       modulator->IsUsed() && modulator->routersOpen;
    UpdateRouterList(modulatorRouters_[i], &IsModulatorTargetTag, i, shown,
                     ModulatorRouterBase + ModulatorRouterStep * i, "GroupRouterAddModuleIntMod");
}

// Gathers the group's assignments whose target passes the tag class and the filter, then either
// refills the present rows or rebuilds the list. A shown list ends with an add row, so it is never
// empty, even with no assignments.
void InstEdit::UpdateRouterList(std::vector<InstEditSubFormCtrl*>& list, TagClass tags, int32_t rowFilter, bool shown,
                                int32_t idBase, const char* addRowClass)
{
    const Group* group = EditedGroup();
    if (!shown || group == nullptr) {
        RemoveList(list);
        return;
    }
    // The tag is tested by its low 16 bits, without sign extension. A negative filter skips the
    // object index test.
    auto matches = [&](const ModTarget& target) {
        return tags(int32_t(uint16_t(target.target))) && (rowFilter < 0 || target.targetObjIdx == rowFilter);
    };
    // Internal assignments come first, by modulator and then by entry, followed by the external
    // ones. Rows are created in this order, and the refill below depends on it.
    std::vector<Assignment> assignments;
    for (int32_t i = 0; i < ModulatorCount; ++i) {
        const IntMod* modulator = group->GetIntMod(i);
        if (modulator == nullptr || !modulator->IsUsed())
            continue;
        const int32_t classId = modulator->GetModuleClassId();
        for (int32_t j = 0; j < TargetCount(modulator->targetCount); ++j)
            if (matches(modulator->targets[j]))
                assignments.push_back({i, j, classId, false});
    }
    // An external source shows one row, for the first entry of its list.
    for (int32_t s = 0; s < ExternalSourceCount; ++s) {
        const ExtMod* source = group->GetExtMod(s);
        if (source == nullptr || !source->IsUsed() || TargetCount(source->targetCount) == 0 ||
            !matches(source->targets[0]))
            continue;
        assignments.push_back(
            {s, 0, MakeModuleClassId(ModuleCategoryExtMod, source->active & 0xff, source->source), true});
    }

    // Rows are told apart by their class id: the category separates internal from external, and 0
    // marks the add row. An empty list has no add row and so is always built.
    int32_t internalRows = 0, externalRows = 0, internalWanted = 0, externalWanted = 0;
    bool addRow = false;
    for (const InstEditSubFormCtrl* row : list) {
        const int32_t category = ModuleCategoryOf(row->GetModuleClassId());
        internalRows += category == ModuleCategoryIntMod;
        externalRows += category == ModuleCategoryExtMod;
        addRow |= row->GetModuleClassId() == 0;
    }
    for (const Assignment& a : assignments)
        (a.external ? externalWanted : internalWanted) += 1;
    // Equal counts for both kinds mean the k-th row has the kind of the k-th assignment. With two
    // internal and one external row, changing which modulators are assigned keeps all three;
    // replacing an internal assignment by an external one wants 1 and 2, and rebuilds.
    if (addRow && internalRows == internalWanted && externalRows == externalWanted) {
        // The same rows show the assignments in their new places.
        size_t k = 0;
        for (InstEditSubFormCtrl* row : list)
            if (row->GetModuleClassId() != 0 && k < assignments.size()) {
                // For a router row the mode carries the entry in the target list.
                row->SetSlotAndMode(assignments[k].slot, assignments[k].entry);
                ++k;
            }
        return;
    }

    // New rows take ids from idBase again, so the old ones must be gone first.
    RemoveList(list);
    int32_t n = 0;
    for (const Assignment& a : assignments) {
        InstEditSubFormCtrl* row = CreatePanel(idBase + n, RouterRowForm,
                                               a.external ? ExtModRouterRowClass : IntModRouterRowClass, a.slot,
                                               a.entry, false, a.classId);
        HideTopLine(row);
        list.push_back(row);
        ++n;
    }
    // Three assignments take idBase to idBase + 2, and this row idBase + 3. Its class id 0 is what
    // the next update recognises it by.
    InstEditSubFormCtrl* add = CreatePanel(idBase + n, AddModuleRowForm, addRowClass, -1, 0, false, 0);
    // The mode now carries the filter: the effect slot or modulator the list belongs to, or -1 for
    // source and amplifier.
    add->SetSlotAndMode(-1, rowFilter);
    HideTopLine(add);
    list.push_back(add);
}

#pragma once
// The instrument edit view inside the rack of the editor's main
// controller, with instrument 0 open for editing. Every panel class the
// view creates is made by a stand-in that counts the restyling its creator
// asks for and notes whether the hub's lock was held while it was made, so
// that the tests see which panels the view makes and how.

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "VantrelUI/panels/InstEdit.h"
#include "VantrelUI/panels/InstEditSubFormControl.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "VantrelUI/rack/InstHeader.h"
#include "VantrelUI/rack/ModulePanel.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/VantrelUI/rack/RackTesting.h"
#include "vgx/src/Framework/FormRegistry.h"

#include <string>
#include <vector>

namespace InstEditTesting {

class SpyPanel final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new SpyPanel; }
    SpyPanel() : locked(GuiContext::Current() != nullptr) { ++made; }
    void ApplyVariantStyle() override { ++styled; }
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

    int32_t styled = 0;
    // The hub's lock was held while the panel was made.
    bool locked;
    // Panels made so far: a panel made anew cannot hide behind a reused
    // address.
    static inline int32_t made = 0;
};

inline const char* const CreatedPanelClasses[] = {
    "CompModuleGroup", "CompModuleInst", "LimiterModuleGroup", "LimiterModuleInst", "InvModuleGroup",
    "InvModuleInst", "SurPanModuleGroup", "SurPanModuleInst", "ShaperModuleGroup", "ShaperModuleInst",
    "LoFiModuleGroup", "LoFiModuleInst", "StSprModuleGroup", "StSprModuleInst", "DistModuleGroup",
    "DistModuleInst", "SendLevelsModuleGroup", "SendLevelsModuleInst", "PhaserModule", "FlangerModule",
    "ChorusModule", "ReverbModule", "DelayModule", "IRCModule", "GainerModule", "FilterModuleGroup",
    "FilterModuleInst", "Filter3x2ModuleGroup", "Filter3x2ModuleInst", "FilterEQ1ModuleGroup",
    "FilterEQ1ModuleInst", "FilterEQ2ModuleGroup", "FilterEQ2ModuleInst", "FilterEQ3ModuleGroup",
    "FilterEQ3ModuleInst", "GroupLFOModule", "GroupLFOMultiModule", "GroupAHDSRModule", "GroupZF3Module",
    "GroupDBDModule", "GroupStepModModule", "GroupEnvFModule", "GroupGlideModule"};

// What a created panel's host says of it.
struct Shown {
    int32_t id;
    int32_t formId;
    std::string className;
    int32_t slot;
    int32_t mode;
    int32_t styled;

    bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& s)
{
    return out << "{id " << s.id << ", form " << s.formId << ", " << s.className << ", slot " << s.slot << ", mode "
               << s.mode << ", styled " << s.styled << "}";
}

// The host's values and the panel's: both must agree.
inline Shown Describe(const InstEditSubFormCtrl& host)
{
    const auto* panel = dynamic_cast<const SpyPanel*>(host.GetForm());
    // A class built already is made by itself, not by a stand-in: its
    // addressing must agree all the same; it counts no restyling.
    if (const auto* real = dynamic_cast<const ModulePanel*>(host.GetForm()); panel == nullptr && real != nullptr) {
        if (real->fixedAddress != host.GetSlotIndex() || real->panelMode != host.GetPanelMode() ||
            real->moduleClassId != host.GetModuleClassId())
            return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (panel differs)", -99, -99, -99};
        return {host.GetId(), host.GetFormId(), host.GetFormClassName(), host.GetSlotIndex(), host.GetPanelMode(), 0};
    }
    if (panel == nullptr)
        return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (no panel)", -99, -99, -99};
    if (!panel->locked)
        return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (made unlocked)", -99, -99, -99};
    if (panel->fixedAddress != host.GetSlotIndex() || panel->panelMode != host.GetPanelMode() ||
        panel->moduleClassId != host.GetModuleClassId())
        return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (panel differs)", -99, -99, -99};
    return {host.GetId(), host.GetFormId(), host.GetFormClassName(), host.GetSlotIndex(), host.GetPanelMode(),
            panel->styled};
}

inline std::vector<Shown> Describe(const std::vector<InstEditSubFormCtrl*>& list)
{
    std::vector<Shown> rows;
    for (const InstEditSubFormCtrl* row : list)
        rows.push_back(Describe(*row));
    return rows;
}

class EditView : public RackTesting::Rack {
protected:
    void SetUp() override
    {
        Rack::SetUp();
        // The registry answers a name with its first registration, so the
        // spies go in before the real panels' classes.
        OV::VGX::ClearFormRegistry();
        for (const char* name : CreatedPanelClasses)
            OV::VGX::RegisterFormClass(name, &SpyPanel::Create);
        RegisterFormsAndControls();
        instrument = Occupy(0, "Edited");
        group = instrument->groups[0];
        ASSERT_NE(View(), nullptr);
        engine->rack.editedAddress = 0;
        NotifyMulti();
        ASSERT_TRUE(RackView()->IsEditMode());
    }

    InstEditSubFormControl* Host() const { return dynamic_cast<InstEditSubFormControl*>(RackView()->GetEditView()); }
    InstEdit* View() const { return Host() != nullptr ? Host()->GetTypedForm() : nullptr; }
    // The edited instrument announced: the view rebuilds (kind 0) and
    // stacks (kind 7) its panels.
    void Announce()
    {
        const int16_t address = 0;
        RackView()->BroadcastNotification(&address, true);
    }
    OV::VGX::Control* Control(int32_t id) const { return View()->FindControl(id); }
    // The content's height, which the view scrolls.
    int32_t ContentHeight() const { return View()->OV::VGX::Form::GetSize().height; }
    EffectSlot* GroupInsert(int32_t slot, int32_t type, int32_t filter = 0)
    {
        EffectSlot* effect = ProvideEffectSlot(group->insertFx[slot]);
        effect->effectType = type;
        effect->filter.type = filter;
        return effect;
    }
    EffectSlot* InstrumentEffect(EffectSlot** chain, int32_t slot, int32_t type, int32_t filter = 0)
    {
        EffectSlot* effect = ProvideEffectSlot(chain[slot]);
        effect->effectType = type;
        effect->filter.type = filter;
        return effect;
    }
    // Modulator i of the kind and subtype with the targets (tag, object).
    IntMod* Modulator(int32_t i, int32_t kind, int32_t subtype, std::vector<std::pair<int16_t, int16_t>> targets)
    {
        IntMod* modulator = ProvideIntMod(group->intMods[i]);
        modulator->kind = kind;
        modulator->lfo.type = subtype;
        modulator->envelope.type = subtype;
        modulator->arpegg.type = subtype;
        modulator->envFollow.type = subtype;
        modulator->glide.type = subtype;
        SetTargets(modulator->targets, modulator->targetCount, targets);
        return modulator;
    }
    static void SetTargets(ModTarget* list, int32_t& count, const std::vector<std::pair<int16_t, int16_t>>& targets)
    {
        for (int32_t j = 0; j < ModTargetCount; ++j)
            list[j].Reset();
        count = int32_t(targets.size());
        for (size_t j = 0; j < targets.size(); ++j) {
            list[j].target = targets[j].first;
            list[j].targetObjIdx = targets[j].second;
        }
    }
    // Everything of the instrument closed and hidden.
    void CloseEverything()
    {
        instrument->editorOpenMap = instrument->editorOpenSample = false;
        instrument->editorOpenGroup = instrument->editorOpenScript = false;
        instrument->ifxVisible = instrument->sfxVisible = false;
        instrument->routersOpenSource = instrument->routersOpenAmp = false;
        instrument->upDownMixOpenGroup = false;
    }

    Instrument* instrument = nullptr;
    Group* group = nullptr;
};

} // namespace InstEditTesting

/*
 * Fills a row's source menu and turns the item chosen there into a modulation assignment in the
 * engine. The shared base class does the menu handling, locking, undo step and notification; the
 * leaves answer which module is the target, which tag comes first and which sources to offer. Tag
 * 0 from a leaf stops the assignment before anything changes. The two free functions map an effect
 * or modulator type to that tag.
 */
#include "VantrelUI/panels/GroupRouterAddModule.h"

#include "VantrelUI/forms/ModulationMenus.h"
#include "VantrelUI/panels/PanelLookup.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/modules/EffectSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <mutex>

namespace {

constexpr int32_t ValueChanged = 100001;
constexpr int32_t NewModulatorCategory = 1;
constexpr int32_t FirstSendLevelTag = 59;
constexpr int32_t ModulatorFrequencyTag = 18;

// A null slot counts as empty, so callers can pass a lookup's result unchecked.
bool IsEffect(const EffectSlot* slot) { return slot != nullptr && !slot->IsEmpty(); }

} // namespace

// The filter type matters only for a filter and the send slot only for send levels; other types
// ignore both.
int32_t FirstEffectTargetTag(int32_t effectType, int32_t filterType, int32_t sendSlot)
{
    switch (effectType) {
    case EffectSurroundPanner: return 54;
    case EffectSaturation: return 45;
    // Filter types 2 to 19, both included, start at tag 23, the rest at 25.
    case EffectFilter: return filterType >= 2 && filterType <= 19 ? 23 : 25;
    case EffectLoFi: return 48;
    case EffectStereoModeller: return 42;
    case EffectDistortion: return 39;
    // Send levels have one tag per send slot: slot 2 gives 59 + 2 = 61. With no send effect in the
    // instrument there is nothing to reach, hence 0.
    case EffectSendLevels: return sendSlot >= 0 ? FirstSendLevelTag + sendSlot : 0;
    default: return 0;
    }
}

// The subtype counts only for envelopes. Kinds and subtypes not named here give 0, so no
// assignment is made for them.
int32_t FirstModulatorTargetTag(int32_t kind, int32_t subtype)
{
    if (kind == IntModLfo || kind == IntModStepModulator)
        return ModulatorFrequencyTag;
    if (kind != IntModEnvelope)
        return 0;
    switch (subtype) {
    case EnvelopeAhdsr: return 73;
    case EnvelopeFlexible: return 89;
    case EnvelopeDbd: return 78;
    default: return 0;
    }
}

void GroupRouterAddModule::Realize()
{
    // Asked before the base call, which realizes the panel; the menu is looked up only the first
    // time.
    const bool first = !IsRealized();
    ModulePanel::Realize();
    if (!first)
        return;
    addMenu_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, AddMenu, true);
}

void GroupRouterAddModule::Refresh()
{
    if (DeferRefreshWhileHidden() || addMenu_ == nullptr)
        return;
    // The offer and the existing modulators are the group's, which a load
    // on another thread may free: while it holds the lock the row skips its
    // turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Unchanged leaves the menu with the items it already has.
    switch (GetOffer()) {
    case Offer::AllSources: FillModulationSourceMenu(&addMenu_->GetMenu()); break;
    case Offer::ExternalSourcesOnly: FillExternalSourceMenu(&addMenu_->GetMenu()); break;
    case Offer::Unchanged: break;
    }
}

// Returns false even after adding a source, so the message is never reported as handled.
bool GroupRouterAddModule::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (id == AddMenu && message == ValueChanged)
        AddChosenSource();
    return false;
}

// Checks the choice first, then takes the lock and reads target, tag and address under it, so they
// describe the same group that the engine call changes.
void GroupRouterAddModule::AddChosenSource()
{
    Engine* engine = GetEngine();
    if (engine == nullptr || addMenu_ == nullptr)
        return;
    // The choice may lie in a sub-menu, so the menu that holds the selection is looked up first
    // and its index used there.
    const OV::VGX::PopupMenu* holder = addMenu_->GetMenu().FindSelectionMenu();
    if (holder == nullptr || holder->GetSelectedIndex() < 0)
        return;
    const OV::VGX::PopupMenuItem* item = holder->GetItem(holder->GetSelectedIndex());
    // Items that open a sub-menu carry a negative id and name no source.
    if (item == nullptr || item->id < 0)
        return;
    // The target and module are read from the group, which a load on
    // another thread may free: until the modulator is added, and only into
    // the instrument the row last showed.
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
    if (!loading.owns_lock())
        return;
    const int32_t tag = GetFirstTargetTag();
    // A module with nothing to modulate would get a modulator that acts on
    // nothing and never shows.
    if (tag == 0)
        return;
    // The item's id packs category, kind and subtype. Any category other than existing or new
    // internal modulator is treated as an external source, for which the kind part is not used.
    const int32_t category = ModuleCategoryOf(item->id);
    const int32_t kind = ModuleKindOf(item->id);
    const int32_t subtype = ModuleSubtypeOf(item->id);
    const int32_t address = GetEditAddress();
    // The row's module index serves as the group number; the module itself comes from the leaf.
    const int32_t group = GetModuleIndex();
    const int32_t module = GetTargetModule();
    int32_t action = UndoModulatorAdded;
    if (category == ExistingModulatorCategory) {
        engine->AddInternalModulatorTarget(address, group, kind, tag, module);
        action = UndoModulatorTargetAdded;
    } else if (category == NewModulatorCategory) {
        engine->AddInternalModulator(address, group, kind, subtype, tag, module);
    } else {
        engine->AddExternalModulator(address, group, subtype, 1, tag, module);
    }
    // Recorded after the engine call and still under the lock, with the action that tells a new
    // modulator from an added target.
    GetContext()->GetParameterCalls().RecordUndoStep(*engine, address, action, 0, 0);
    PostNotification(nullptr, false);
}

// Gives -1 without a group, but GetFirstTargetTag gives 0 in that case, so no assignment is made
// with it.
int32_t GroupRouterAddModuleFX::GetTargetModule()
{
    const Group* group = PanelGroup(*this);
    return group != nullptr ? group->idxFXBeingEdited : -1;
}

int32_t GroupRouterAddModuleFX::GetFirstTargetTag()
{
    const Instrument* instrument = PanelInstrument(*this);
    const Group* group = PanelGroup(*this);
    const EffectSlot* slot = group != nullptr ? group->GetInsertEffect(group->idxFXBeingEdited) : nullptr;
    if (!IsEffect(slot))
        return 0;
    int32_t send = -1;
    // Stops at the first send slot holding an effect: with slots 0 and 1 empty and 2 in use, send
    // is 2. It stays -1 without an instrument or send effect.
    for (int32_t i = 0; instrument != nullptr && send < 0 && i < Instrument::EffectSlotCount; ++i)
        if (IsEffect(instrument->GetSendEffect(i)))
            send = i;
    return FirstEffectTargetTag(slot->effectType, slot->filter.type, send);
}

// An empty modulator slot or a missing group gives 0, so choosing a source does nothing.
int32_t GroupRouterAddModuleIntMod::GetFirstTargetTag()
{
    const Group* group = PanelGroup(*this);
    const IntMod* modulator = group != nullptr ? group->GetIntMod(panelMode) : nullptr;
    return modulator != nullptr ? FirstModulatorTargetTag(modulator->kind, modulator->GetSubtype()) : 0;
}

GroupRouterAddModule::Offer GroupRouterAddModuleIntMod::GetOffer()
{
    const Group* group = PanelGroup(*this);
    const IntMod* modulator = group != nullptr ? group->GetIntMod(panelMode) : nullptr;
    // A missing modulator is handled like a free slot, which leaves the menu unchanged.
    const int32_t kind = modulator != nullptr ? modulator->kind : IntModFree;
    if (kind == IntModLfo || kind == IntModStepModulator)
        return Offer::AllSources;
    return kind == IntModEnvelope ? Offer::ExternalSourcesOnly : Offer::Unchanged;
}

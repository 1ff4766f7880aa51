#pragma once
// The instrument edit view inside the rack of the editor's main
// controller, with instrument 0 open for editing. Every panel class the
// view creates is made by a stand-in, or for a class built already by that
// class with a counting layer, that counts the restyling its creator asks
// for and notes whether the hub's lock was held while it was made, so that
// the tests see which panels the view makes and how.

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/frame/GuiClassTable.h"
#include "VantrelUI/panels/FilterModulePanels.h"
#include "VantrelUI/panels/InstEdit.h"
#include "VantrelUI/panels/InstEditSubFormControl.h"
#include "VantrelUI/panels/ModulatorPanels.h"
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

// What the tests see of every panel the view makes.
struct PanelCounts {
    PanelCounts() : locked(GuiContext::Current() != nullptr) { ++made; }
    virtual ~PanelCounts() = default;

    int32_t styled = 0;
    // The hub's lock was held while the panel was made.
    bool locked;
    // Panels made so far: a panel made anew cannot hide behind a reused
    // address.
    static inline int32_t made = 0;
};

class SpyPanel final : public ModulePanel, public PanelCounts {
public:
    static OV::VGX::Form* Create() { return new SpyPanel; }
    void ApplyVariantStyle() override { ++styled; }
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
};

// A panel class built already, counted as the stand-ins are.
template <class Real>
class CountedPanel final : public Real, public PanelCounts {
public:
    static OV::VGX::Form* Create() { return new CountedPanel; }
    void ApplyVariantStyle() override
    {
        ++styled;
        Real::ApplyVariantStyle();
    }
};

struct CountedClass {
    const char* name;
    OV::VGX::Form* (*create)();
};

inline const CountedClass CountedPanelClasses[] = {
    {"FilterModuleGroup", &CountedPanel<FilterModuleGroup>::Create},
    {"FilterModuleInst", &CountedPanel<FilterModuleInst>::Create},
    {"Filter3x2ModuleGroup", &CountedPanel<Filter3x2ModuleGroup>::Create},
    {"Filter3x2ModuleInst", &CountedPanel<Filter3x2ModuleInst>::Create},
    {"FilterEQ1ModuleGroup", &CountedPanel<FilterEQ1ModuleGroup>::Create},
    {"FilterEQ1ModuleInst", &CountedPanel<FilterEQ1ModuleInst>::Create},
    {"FilterEQ2ModuleGroup", &CountedPanel<FilterEQ2ModuleGroup>::Create},
    {"FilterEQ2ModuleInst", &CountedPanel<FilterEQ2ModuleInst>::Create},
    {"FilterEQ3ModuleGroup", &CountedPanel<FilterEQ3ModuleGroup>::Create},
    {"FilterEQ3ModuleInst", &CountedPanel<FilterEQ3ModuleInst>::Create},
    {"GroupAHDSRModule", &CountedPanel<GroupAHDSRModule>::Create},
    {"GroupLFOModule", &CountedPanel<GroupLFOModule>::Create},
    {"GroupLFOMultiModule", &CountedPanel<GroupLFOMultiModule>::Create},
    {"GroupDBDModule", &CountedPanel<GroupDBDModule>::Create},
    {"GroupEnvFModule", &CountedPanel<GroupEnvFModule>::Create},
    {"GroupZF3Module", &CountedPanel<GroupZF3Module>::Create},
    {"GroupGlideModule", &CountedPanel<GroupGlideModule>::Create},
    {"GroupStepModModule", &CountedPanel<GroupStepModModule>::Create},
};

inline const char* const CreatedPanelClasses[] = {
    "CompModuleGroup", "CompModuleInst", "LimiterModuleGroup", "LimiterModuleInst", "InvModuleGroup",
    "InvModuleInst", "SurPanModuleGroup", "SurPanModuleInst", "ShaperModuleGroup", "ShaperModuleInst",
    "LoFiModuleGroup", "LoFiModuleInst", "StSprModuleGroup", "StSprModuleInst", "DistModuleGroup",
    "DistModuleInst", "SendLevelsModuleGroup", "SendLevelsModuleInst", "PhaserModule", "FlangerModule",
    "ChorusModule", "ReverbModule", "DelayModule", "IRCModule", "GainerModule"};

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
    const auto* counts = dynamic_cast<const PanelCounts*>(host.GetForm());
    const auto* panel = dynamic_cast<const ModulePanel*>(host.GetForm());
    // A class built already and not counted is made by itself: its
    // addressing must agree all the same; it counts no restyling.
    if (counts == nullptr && panel != nullptr) {
        if (panel->fixedAddress != host.GetSlotIndex() || panel->panelMode != host.GetPanelMode() ||
            panel->moduleClassId != host.GetModuleClassId())
            return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (panel differs)", -99, -99, -99};
        return {host.GetId(), host.GetFormId(), host.GetFormClassName(), host.GetSlotIndex(), host.GetPanelMode(), 0};
    }
    if (panel == nullptr)
        return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (no panel)", -99, -99, -99};
    if (!counts->locked)
        return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (made unlocked)", -99, -99, -99};
    if (panel->fixedAddress != host.GetSlotIndex() || panel->panelMode != host.GetPanelMode() ||
        panel->moduleClassId != host.GetModuleClassId())
        return {host.GetId(), host.GetFormId(), host.GetFormClassName() + " (panel differs)", -99, -99, -99};
    return {host.GetId(), host.GetFormId(), host.GetFormClassName(), host.GetSlotIndex(), host.GetPanelMode(),
            counts->styled};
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
        // spies and the counted real panels go in before the class table.
        OV::VGX::ClearFormRegistry();
        for (const char* name : CreatedPanelClasses)
            OV::VGX::RegisterFormClass(name, &SpyPanel::Create);
        for (const CountedClass& counted : CountedPanelClasses)
            OV::VGX::RegisterFormClass(counted.name, counted.create);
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

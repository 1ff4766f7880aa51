#pragma once
// The instrument edit view: under the edited instrument's header and a row
// of tab switches it stacks the editors and module panels of the
// instrument's shown group (script, group, mapping and loop editors, the
// source with its routers, the group insert chain with the selected effect
// and its routers, the amplifier with its routers, the up/down mix), then
// the instrument's insert chain, its send chain and the group's modulator
// panels, each of the last three under a bar that shows or hides it. Which
// editors and sections show is editor state of the instrument; the view
// keeps none of its own. It reaches the engine through its owner, the
// rack's controller.

#include "VantrelUI/panels/PanelChoice.h"
#include "uia/src/graphics/Geometry.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>
#include <vector>

class EffectSlot;
class Engine;
class FormController;
class Group;
class InstEditSubFormCtrl;
class InstHeader;
class Instrument;

namespace OV::VGX {
class SwitchControl;
}

// Form resource of the view.
constexpr int32_t InstEditForm = 141;

class InstEdit final : public OV::VGX::ScrollForm, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new InstEdit; }

    // Controls of form 141.
    static constexpr int32_t HeaderControl = 5;
    static constexpr int32_t TabBar = 9;
    static constexpr int32_t MappingSwitch = 1;
    static constexpr int32_t LoopSwitch = 2;
    static constexpr int32_t GroupSwitch = 3;
    static constexpr int32_t MappingDetachSwitch = 4;
    static constexpr int32_t LoopDetachSwitch = 6;
    static constexpr int32_t ScriptSwitch = 17;
    static constexpr int32_t OptionsSwitch = 28;
    static constexpr int32_t ScriptEditor = 10;
    static constexpr int32_t GroupEditor = 11;
    static constexpr int32_t MappingEditor = 18;
    static constexpr int32_t LoopEditor = 23;
    static constexpr int32_t Source = 7;
    static constexpr int32_t GroupChain = 19;
    static constexpr int32_t Amplifier = 20;
    static constexpr int32_t InstrumentChain = 21;
    static constexpr int32_t SendChain = 22;
    static constexpr int32_t InsertSeparator = 24;
    static constexpr int32_t SendSeparator = 25;
    static constexpr int32_t ModulatorSeparator = 26;
    static constexpr int32_t ClosingStrip = 27;
    // The source's forms: the sampler's, and that of the modes that play
    // through a machine (tone, time, beat, time 2).
    static constexpr int32_t SamplerSourceForm = 13;
    static constexpr int32_t MachineSourceForm = 27;
    // Ids of the created panels.
    static constexpr int32_t GroupEffectPanelId = 10000;
    static constexpr int32_t ModulatorPanelBase = 20000;
    static constexpr int32_t ModulatorRouterBase = 30000;
    static constexpr int32_t ModulatorRouterStep = 1000;
    static constexpr int32_t EffectRouterBase = 100000;
    static constexpr int32_t SourceRouterBase = 110000;
    static constexpr int32_t AmpRouterBase = 120000;
    static constexpr int32_t InstrumentEffectPanelId = 130000;
    static constexpr int32_t SendEffectPanelId = 140000;
    static constexpr int32_t UpDownMixPanelId = 150000;
    static constexpr int32_t ModulatorCount = 16;
    static constexpr int32_t ExternalSourceCount = 32;

    ~InstEdit() override = default;

    // Once: black background, the skinned vertical bar always shown, the
    // controls looked up, the switches heard, the header in its edit-view
    // state, the instrument chain's host in panel mode 1.
    void Realize() override;
    // While disabled every message is swallowed.
    bool OnEvent(int32_t code, void* data) override;
    // The tab switches.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The engine's edit address; -1 without owner or engine, and while it
    // names an empty program.
    int32_t GetEditAddress() const;
    // The shown group of the edited instrument; 0 while none is edited.
    int32_t GetEditedGroupIndex() const;
    Engine* GetEngine() const;

    // The tab switches, their fonts and the four editors from the
    // instrument's flags.
    void SyncEditorSwitches();
    void SetGroupEditorShown(bool shown);
    void SetMappingEditorShown(bool shown);
    void SetLoopEditorShown(bool shown);
    void SetScriptEditorShown(bool shown);
    // Stacks what shows, from the tab bar down, and makes the content as
    // high as the stack; nothing while no instrument is edited.
    void ArrangePanels(OV::UIA::Size viewSize);
    void PropagateEditAddress();
    // The source's form for the group's playback mode, then every builder.
    void RebuildPanels();
    // The detach switches off; every created panel but the up/down mix
    // panel removed.
    void RemoveAllPanels();

    // The builders of the created panels, in the order a rebuild runs them;
    // each assumes an instrument is edited.
    void UpdateSourceRouters();
    void UpdateGroupEffectPanel();
    void UpdateEffectRouters();
    void UpdateAmpRouters();
    void UpdateInstrumentEffectPanel();
    void UpdateSendEffectPanel();
    void UpdateModulatorPanels();
    void UpdateUpDownMixPanel();
    void UpdateModulatorRouters(int32_t modulator);

    void SetOwner(FormController* owner) { owner_ = owner; }
    FormController* GetOwner() const { return owner_; }
    InstHeader* GetHeader() const;
    InstEditSubFormCtrl* GetGroupEffectPanel() const { return groupEffectPanel_; }
    InstEditSubFormCtrl* GetInstrumentEffectPanel() const { return instrumentEffectPanel_; }
    InstEditSubFormCtrl* GetSendEffectPanel() const { return sendEffectPanel_; }
    InstEditSubFormCtrl* GetModulatorPanel(int32_t i) const;
    InstEditSubFormCtrl* GetUpDownMixPanel() const { return upDownMixPanel_; }
    const std::vector<InstEditSubFormCtrl*>& GetSourceRouters() const { return sourceRouters_; }
    const std::vector<InstEditSubFormCtrl*>& GetEffectRouters() const { return effectRouters_; }
    const std::vector<InstEditSubFormCtrl*>& GetAmpRouters() const { return ampRouters_; }
    const std::vector<InstEditSubFormCtrl*>& GetModulatorRouters(int32_t i) const;

    // Cleared by the host control while it is disabled.
    bool enabled = true;

private:
    // Which target tags a router list shows.
    using TagClass = bool (*)(int32_t tag);

    Instrument* EditedInstrument() const;
    Group* EditedGroup() const;
    // Creates a host with the values, adds it to the form under the hub's
    // lock (the form creates the panel), restyles the panel when asked,
    // then records the class id.
    InstEditSubFormCtrl* CreatePanel(int32_t id, int32_t formId, const char* className, int32_t slot,
                                     int32_t mode, bool applyVariantStyle, int32_t classId);
    void RemovePanel(InstEditSubFormCtrl*& panel);
    // Where an effect builder puts its panel.
    struct EffectPlace {
        EffectChain chain;
        int32_t id;
        int32_t mode;
        bool applyVariantStyle;
    };
    // The panel of the slot's effect (none for a null slot), kept while it
    // still shows that effect in that slot.
    void UpdateEffectPanel(InstEditSubFormCtrl*& panel, const EffectPlace& place, const EffectSlot* slot,
                           int32_t index);
    void RemoveList(std::vector<InstEditSubFormCtrl*>& list);
    void UpdateRouterList(std::vector<InstEditSubFormCtrl*>& list, TagClass tags, int32_t rowFilter, bool shown,
                          int32_t idBase, const char* addRowClass);
    // The source's form chosen under the hub's lock.
    void ChooseSourceForm();
    // The switch 4 or 6 is set back; the user is told it does nothing here.
    void RefuseDetach(int32_t id);

    FormController* owner_ = nullptr;
    bool realized_ = false;
    OV::VGX::Control* header_ = nullptr;
    OV::VGX::SwitchControl* scriptSwitch_ = nullptr;
    OV::VGX::SwitchControl* groupSwitch_ = nullptr;
    OV::VGX::SwitchControl* mappingSwitch_ = nullptr;
    OV::VGX::SwitchControl* loopSwitch_ = nullptr;
    OV::VGX::SwitchControl* optionsSwitch_ = nullptr;
    OV::VGX::SwitchControl* mappingDetach_ = nullptr;
    OV::VGX::SwitchControl* loopDetach_ = nullptr;
    OV::VGX::Control* tabBar_ = nullptr;
    OV::VGX::Control* scriptEditor_ = nullptr;
    OV::VGX::Control* groupEditor_ = nullptr;
    OV::VGX::Control* mappingEditor_ = nullptr;
    OV::VGX::Control* loopEditor_ = nullptr;
    InstEditSubFormCtrl* source_ = nullptr;
    OV::VGX::Control* amplifier_ = nullptr;
    OV::VGX::Control* groupChain_ = nullptr;
    InstEditSubFormCtrl* groupEffectPanel_ = nullptr;
    InstEditSubFormCtrl* modulatorPanels_[ModulatorCount] = {};
    std::vector<InstEditSubFormCtrl*> effectRouters_;
    std::vector<InstEditSubFormCtrl*> modulatorRouters_[ModulatorCount];
    std::vector<InstEditSubFormCtrl*> sourceRouters_;
    std::vector<InstEditSubFormCtrl*> ampRouters_;
    OV::VGX::Control* instrumentChain_ = nullptr;
    InstEditSubFormCtrl* instrumentEffectPanel_ = nullptr;
    OV::VGX::Control* sendChain_ = nullptr;
    InstEditSubFormCtrl* sendEffectPanel_ = nullptr;
    OV::VGX::Control* separators_[4] = {};
    InstEditSubFormCtrl* upDownMixPanel_ = nullptr;
};

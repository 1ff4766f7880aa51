#pragma once
// The "add modulator ..." row under a module of the edit view that can be
// modulated: the group's source, its amplifier, the insert effect being
// edited and each internal modulator. Choosing a source in the row's menu
// either makes a new modulator (internal or external) that acts on the
// module, or gives an existing modulator of the group the module as one
// more target. The four leaves differ only in the module they stand for,
// the parameter a new assignment reaches first and the sources offered.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

namespace OV::VGX {
class ButtonMenu;
}

class GroupRouterAddModule : public ModulePanel {
public:
    static constexpr int32_t AddMenu = 23;
    // Undo actions of an assignment.
    static constexpr int32_t UndoModulatorAdded = 22;
    static constexpr int32_t UndoModulatorTargetAdded = 23;

    // Which sources the menu offers.
    enum class Offer { AllSources, ExternalSourcesOnly, Unchanged };

    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The module a new assignment acts on: an insert slot, an internal
    // modulator slot, or -1 for the source and the amplifier.
    virtual int32_t GetTargetModule() = 0;
    // The target tag a new assignment starts with; 0 when the module has
    // nothing to modulate.
    virtual int32_t GetFirstTargetTag() = 0;
    virtual Offer GetOffer() { return Offer::AllSources; }

    OV::VGX::ButtonMenu* GetAddMenu() const { return addMenu_; }

private:
    // Turns the menu's chosen item into an assignment.
    void AddChosenSource();

    OV::VGX::ButtonMenu* addMenu_ = nullptr;
};

class GroupRouterAddModuleFX final : public GroupRouterAddModule {
public:
    static OV::VGX::Form* Create() { return new GroupRouterAddModuleFX; }
    // The group's insert slot being edited.
    int32_t GetTargetModule() override;
    int32_t GetFirstTargetTag() override;
};

class GroupRouterAddModuleSource final : public GroupRouterAddModule {
public:
    static constexpr int32_t PitchTag = 6;
    static OV::VGX::Form* Create() { return new GroupRouterAddModuleSource; }
    int32_t GetTargetModule() override { return -1; }
    int32_t GetFirstTargetTag() override { return PitchTag; }
};

class GroupRouterAddModuleAmp final : public GroupRouterAddModule {
public:
    static constexpr int32_t VolumeTag = 2;
    static OV::VGX::Form* Create() { return new GroupRouterAddModuleAmp; }
    int32_t GetTargetModule() override { return -1; }
    int32_t GetFirstTargetTag() override { return VolumeTag; }
};

// The row of internal modulator panelMode: it makes modulators that
// modulate that modulator.
class GroupRouterAddModuleIntMod final : public GroupRouterAddModule {
public:
    static OV::VGX::Form* Create() { return new GroupRouterAddModuleIntMod; }
    int32_t GetTargetModule() override { return panelMode; }
    int32_t GetFirstTargetTag() override;
    // An envelope is modulated by external sources only.
    Offer GetOffer() override;
};

// The first target tag of an insert effect of the type (and filter type),
// sendSlot being the instrument's first send slot holding an effect (-1
// for none); 0 for an effect without modulation targets.
int32_t FirstEffectTargetTag(int32_t effectType, int32_t filterType, int32_t sendSlot);
// The same for an internal modulator of the kind and subtype.
int32_t FirstModulatorTargetTag(int32_t kind, int32_t subtype);

#pragma once
// The row below a rack slot's view with the slot's four aux send levels:
// a fader per aux bus, each beside the name of the output that serves as
// that aux ("???" when none does). The instrument list shows it while the
// slot's aux sends are visible.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class ComboFader;

namespace OV::VGX {
class LabelControl;
}

// Form resource of the row.
constexpr int32_t InstAuxLevelsForm = 63;

class InstAuxLevelsModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new InstAuxLevelsModule; }

    static constexpr int32_t FirstNameLabel = 1;
    static constexpr int32_t FirstSendFader = 100;
    static constexpr int32_t SendCount = 4;
    static constexpr const char* UnservedName = "???";

    // The instrument level of the slot: no group, module slot or panel mode.
    InstAuxLevelsModule() { panelMode = -1; }

    // Once: the faders report here and read their parameters at the row's
    // address; kind 4 notifications.
    void Realize() override;
    void Refresh() override;
    // The slot's address with program 0.
    int32_t GetEditAddress() override { return slotIndex < 0 ? -1 : slotIndex * 128; }
    int32_t GetModuleIndex() override { return ReadModuleIndex(false); }
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // Set by the instrument list right after it made the row.
    int32_t slotIndex = -1;

private:
    bool realized_ = false;
    ComboFader* faders_[SendCount] = {};
    OV::VGX::LabelControl* names_[SendCount] = {};
};

class InstAuxLevelsSubFormControl final : public SubFormCtrl<InstAuxLevelsModule> {
public:
    static OV::VGX::Control* Create() { return new InstAuxLevelsSubFormControl; }
};

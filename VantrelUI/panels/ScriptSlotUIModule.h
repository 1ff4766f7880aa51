#pragma once
// The controls area of the script slot panel, in one of three heights: the
// script's controls beside the slot's Bypass switch, its preset menu and
// the Edit switch that opens the slot's source editor, with a small lock
// indicator lit while the slot has a password. Of the three areas only the
// one whose height the script's controls need builds widgets.

#include "VantrelUI/panels/ScriptUIModule.h"

namespace OV::VGX {
class ButtonMenu;
class SwitchControl;
}

class ScriptSlotUIModule final : public ScriptUIModule {
public:
    static OV::VGX::Form* Create() { return new ScriptSlotUIModule; }

    static constexpr int32_t LockControl = 1;
    static constexpr int32_t EditControl = 9;
    static constexpr int32_t BypassControl = 11;
    static constexpr int32_t PresetControl = 16;
    // The module preset kind of scripts.
    static constexpr int32_t ScriptPresetKind = 7;

    bool IsActiveVariant() override { return active; }
    // Once: the slot's own controls found and listened to.
    void Realize() override;
    // The script's controls (rebuilt with rebuild), then the slot's Edit,
    // lock and Bypass states.
    void RefreshSlot(bool rebuild);
    void Refresh() override { RefreshSlot(true); }
    bool OnSlotControlEvent(int32_t id, int32_t code, void* data);
    bool OnControlMessage(int32_t id, int32_t code, void* data) override { return OnSlotControlEvent(id, code, data); }

private:
    bool realized_ = false;
    OV::VGX::SwitchControl* edit_ = nullptr;
    OV::VGX::SwitchControl* lock_ = nullptr;
    OV::VGX::SwitchControl* bypass_ = nullptr;
    OV::VGX::ButtonMenu* presets_ = nullptr;
};

#pragma once
// The amplifier panel of the edited group: volume, pan and output, and the
// two switches that open the amplifier's modulation rows and the channel
// routing panel below it in the edit view. The view reacts to both
// switches at once: the panel broadcasts its address right after writing
// the instrument's flag.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class ComboKnob;
class Instrument;

namespace OV::VGX {
class ButtonMenu;
class SwitchControl;
}

class GroupAmpModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new GroupAmpModule; }

    static constexpr int32_t VolumeKnob = 2;
    static constexpr int32_t PanKnob = 3;
    static constexpr int32_t OutputMenu = 17;
    static constexpr int32_t ModulationSwitch = 9;
    static constexpr int32_t ChannelRoutingSwitch = 21;
    static constexpr int32_t OutputParameter = 196;
    // Item flag values of the output menu: the group's output checked, the
    // others not.
    static constexpr uint32_t CheckedItem = 1;
    static constexpr uint32_t UncheckedItem = 2;

    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

private:
    // The instrument's flag becomes the switch state; the view learns it
    // at once.
    void SetFlag(bool Instrument::*flag, const OV::VGX::SwitchControl* control);

    ComboKnob* volume_ = nullptr;
    ComboKnob* pan_ = nullptr;
    OV::VGX::ButtonMenu* output_ = nullptr;
    OV::VGX::SwitchControl* modulation_ = nullptr;
    OV::VGX::SwitchControl* channelRouting_ = nullptr;
};

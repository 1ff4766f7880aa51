#pragma once
// The send levels panel: one level knob for each send effect the
// instrument holds, in send-slot order, titled with that effect's short
// name, with the send's meter and marker beside it; the positions left
// over are hidden. Its small form has room for four sends, its large one
// for eight. The knobs are bound anew on every refresh, so sends added or
// removed move them.

#include "VantrelUI/panels/EffectPanel.h"

#include <array>

class ComboKnob;
class LevelMeter;

namespace OV::VGX {
class LabelControl;
}

class SendLevelsModule : public EffectPanel {
public:
    static constexpr int32_t Positions = 8;
    // The form with room for all eight.
    static constexpr int32_t LargeFormId = 97;

    void Realize() override;
    void Unrealize() override {}
    void Refresh() override;
    // On a timer tick each shown meter takes its send's peak, restarting
    // its hold at full scale.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    ComboKnob* GetKnob(int32_t position) const { return knobs_[size_t(position)]; }
    LevelMeter* GetMeter(int32_t position) const { return meters_[size_t(position)]; }
    OV::VGX::LabelControl* GetMarker(int32_t position) const { return markers_[size_t(position)]; }

private:
    std::array<ComboKnob*, Positions> knobs_{};
    std::array<LevelMeter*, Positions> meters_{};
    std::array<OV::VGX::LabelControl*, Positions> markers_{};
};

using SendLevelsModuleGroup = SendLevelsModule;
using SendLevelsModuleInst = InstrumentEffectPanel<SendLevelsModule>;

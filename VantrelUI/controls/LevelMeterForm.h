#pragma once
// The form inside a level meter: a bar child whose rectangle follows the
// level, and a clip light of two children (on and off). The owner gives it
// the latest peak on every refresh and restarts the clip light at a full
// peak; on its own timer ticks the form lets a falling bar sink smoothly,
// takes a rising level at once and counts the light down.
//
// Children by id: 16 the bar, 3 the light when on, 2 the light when off.
// The bar child covers the part of its area beyond the level (the
// background beneath shows the level), except in meter form 147, where
// the bar itself grows to the right.

#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

class LevelMeterForm : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new LevelMeterForm; }

    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    bool OnEvent(int32_t code, void* data) override;
    // The next tick takes the level without smoothing. The bar's full
    // area is taken from the bar child when first found.
    void Realize() override;

    // Drawn at the next tick; only the last level before it counts.
    void SetLevel(float level) { level_ = level; }
    // The clip light stays on for the hold length of ticks from now.
    void RestartHold() { holdCounter_ = holdLength_; }
    void SetHoldLength(int32_t ticks) { holdLength_ = ticks; }
    // For meters that stand upright: the level rises from the bottom.
    void SetVertical(bool vertical) { vertical_ = vertical; }

    float GetLevel() const { return level_; }
    float GetDisplayedLevel() const { return displayedLevel_; }
    int32_t GetHoldCounter() const { return holdCounter_; }
    bool IsVertical() const { return vertical_; }
    const OV::UIA::Rect& GetBarRect() const { return barRect_; }

private:
    void Tick();
    void ShowLight(bool on);
    // The bar child's rectangle for the displayed level; a level beyond
    // 0..1 fills or empties the bar's area and no more.
    OV::UIA::Rect BarRectFor(float level) const;

    float level_ = 0.0f;
    float displayedLevel_ = 0.0f;
    int32_t holdCounter_ = 0;
    int32_t holdLength_ = 10;
    bool firstUpdate_ = false;
    bool vertical_ = false;
    OV::VGX::Control* bar_ = nullptr;
    OV::VGX::Control* lightOn_ = nullptr;
    OV::VGX::Control* lightOff_ = nullptr;
    OV::UIA::Rect barRect_;
};

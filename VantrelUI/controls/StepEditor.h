#pragma once
// A row of up to 128 step values drawn as vertical bars and edited with the
// mouse: a left drag paints the steps under the pointer, a right drag draws
// a straight line across them (with Shift its start follows the pointer).
// The owner writes the values, the step count, the quantisation and the
// colours directly, and writes back every value the control reports; the
// editor knows nothing of the engine.

#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <string>

// The record of message 100001. A line ends with one summary record whose
// range flag is set and which names both of its ends.
struct StepEditorNotification {
    int32_t sourceMessage; // 1000 button, 1001 move
    void* sourceEvent;     // the window layer's record of that event
    int32_t step;          // the step changed, or the line's start
    float value;
    int32_t endStep; // with the range flag only
    float endValue;
    bool rangeFlag;
};

class StepEditor : public OV::VGX::Control {
public:
    static constexpr int32_t MaxSteps = 128;

    enum DragMode : int32_t {
        DragNone = 0,
        DragPaint = 1,
        // The line's end follows the pointer.
        DragLineEnd = 2,
        // The line's start follows the pointer (Shift held).
        DragLineStart = 3,
    };

    static OV::VGX::Control* Create() { return new StepEditor; }

    bool OnEvent(int32_t code, void* data) override;
    // Takes the font when an id is set and none is held.
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;

    // A value quantised to the resolution (when it is 0.001 or more) and
    // limited to the floor (-1 when bipolar, else 0) and 1.
    float Quantise(float value) const;
    float Limit(float value) const;
    // The step and value under a point; false when the point lies beside
    // the steps (unless clamped into them) or the editor has no steps or
    // no height to measure by.
    bool HitTest(int32_t x, int32_t y, bool clamp, int32_t& step, float& value) const;
    // Steps, a width and a height to measure a point by.
    bool Measurable() const;
    // The value text of the gesture in progress; empty when there is none
    // or the editor measures no point.
    std::string ValueText() const;
    // Between 1 and 128 steps; any other count shows nothing and takes no
    // mouse.
    bool HasSteps() const { return stepCount >= 1 && stepCount <= MaxSteps; }
    DragMode GetDragMode() const { return dragMode_; }

    float values[MaxSteps] = {};
    int32_t stepCount = 0;
    // Quantisation levels per unit value; below 0.001 none; 12 shows note
    // names.
    float resolution = 0.0f;
    // font.id is the font of the value text.
    OV::VGX::ResourceRef<OV::VGX::Font> font;
    bool bipolar = true;
    // Nothing is drawn and the mouse is ignored.
    bool inactive = false;
    // The integer scale of the value texts; below 1 they show percent.
    int32_t valueRange = -1;
    // The text's box takes this colour with alpha 0xA0.
    uint32_t textBackgroundColour = 0xFF000000;
    uint32_t centreLineColour = 0xFFFFFFFF;
    // The columns behind the bars take it with alpha 0x40.
    uint32_t barColour = 0xFFFFFFFF;

private:
    struct Geometry {
        int32_t left, top, bottom;
        int64_t width, height; // height: the half above the centre when bipolar
    };
    Geometry Measure() const;
    OV::UIA::Point LimitToRect(int32_t x, int32_t y) const;

    bool OnButton(OV::UIA::MouseButtonEvent& mouse);
    bool OnMove(OV::UIA::MouseMoveEvent& move);
    void PaintAt(int32_t code, void* event, int32_t x, int32_t y, uint32_t modifiers);
    void StartLine(OV::UIA::MouseButtonEvent& mouse);
    void FollowLine(OV::UIA::MouseMoveEvent& move);
    // Writes the line from start to end into the steps and reports each
    // step, then the summary.
    void WriteLine(OV::UIA::MouseButtonEvent& mouse);
    void EndGesture();
    // False when a listener deleted the editor.
    bool Report(const StepEditorNotification& record);

    void DrawGrid(OV::UIA::Image& image, const Geometry& g) const;
    void DrawSteps(OV::UIA::Image& image, const Geometry& g) const;
    void DrawValueText(OV::UIA::Image& image, const Geometry& g);

    int32_t currentStep_ = 0;
    float currentValue_ = 0.0f;
    DragMode dragMode_ = DragNone;
    OV::UIA::Point lineStart_;
    OV::UIA::Point lineEnd_;
};

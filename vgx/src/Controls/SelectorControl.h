#pragma once
// The continuous value control: a fader whose handle picture slides along
// the control, or a knob whose picture frames show the position. It keeps a
// position 0..1, maps it to a value between a minimum and a maximum
// quantised to a number of steps, and changes it by dragging (relative,
// absolute or rotary), by the wheel, by keys and by reset gestures; every
// change the user makes is reported with message 100001.
//
// Record after the control part, version 12: handle picture reference
// version (1) and id, background panel, minimum, maximum, step count, four
// flag bytes (frames mode, vertical, keyboard, has disabled frame), drag
// mode, drag speed, margin, rotary offsets, free rotation, fine factor,
// default value, reset mode. Versions 7 to 11 are also read.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/PanelItem.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>

namespace OV::VGX {

enum SelectorDragMode : int32_t {
    DragRelative = 0,
    DragAbsolute = 1,
    DragRotary = 2,
};

// The gesture that sets the reset value: 0 a left double-click sets 0 when
// the range holds it, 1 none, 2 a left double-click, 3 any mouse button
// with Ctrl, 4 the right button.
enum SelectorResetMode : int32_t {
    ResetDoubleClickToZero = 0,
    ResetNone = 1,
    ResetDoubleClick = 2,
    ResetCtrlClick = 3,
    ResetRightClick = 4,
};

// The record of message 100001. cause: 1000 mouse button, 1001 move, 1002
// wheel, 1100 key, with that event's record.
struct SelectorNotification {
    uint32_t cause;
    void* causeData;
    int32_t stepIndex;
    float value;
};

class SelectorControl : public Control {
public:
    static const char* TypeName() { return "Selector"; }
    static Control* Create() { return new SelectorControl; }

    SelectorControl();

    bool OnEvent(int32_t code, void* data) override;
    bool IsTransparent() const override;
    bool GetOpaqueArea(OV::GP::Region& region) const override;
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;

    float GetValue() const;
    // Not clamped and not reported.
    void SetValue(float value);
    // Held to the range.
    void SetDefaultValue(float value);
    // A count of 0 is held at 1: the value divides by it.
    void SetStepCount(int32_t count);
    void SetHandlePicture(int32_t pictureId);
    void SetDragSpeed(float speed) { dragSpeed = speed; }
    void SetFineFactor(float factor) { fineFactor = factor; }

    // The handle's top-left corner for a position.
    OV::UIA::Point GetHandlePosition(float p) const;
    int32_t GetStepIndex() const;
    float GetPosition() const { return position; }
    float GetDefaultValue() const { return defaultValue_; }
    int32_t GetStepCount() const { return stepCount_; }
    int32_t GetHandlePictureId() const { return handle_.id; }
    OV::UIA::Image* GetHandlePicture() const { return handle_.object; }

    // What a new selector starts with; a record's float that is no number
    // or infinite is held at these too.
    static constexpr float StartMinimum = 0.0f, StartMaximum = 1.0f, StartSpeed = 1.0f, StartFineFactor = 0.2f,
                           StartDefaultValue = 0.0f;

    PanelItem background;
    float position = 0.0f;
    float minimum = StartMinimum;
    float maximum = StartMaximum;
    bool framesMode = false;
    bool vertical = true;
    bool keyboard = false;
    bool hasDisabledFrame = false;
    int32_t dragMode = DragRelative;
    float dragSpeed = StartSpeed;
    int32_t margin = 8;
    uint32_t rotaryOffsetX = 2, rotaryOffsetY = 2;
    bool freeRotation = false;
    float fineFactor = StartFineFactor;
    int32_t resetMode = ResetDoubleClickToZero;

private:
    void FitToPicture();
    void UpdateHandle();
    // Each answers the new position.
    float DragRelativeTo(int32_t x, int32_t y, bool start, float speed);
    float DragAbsoluteTo(int32_t x, int32_t y, bool start);
    float DragRotaryTo(int32_t x, int32_t y) const;
    // By drag mode; a mode of no kind keeps the position.
    float DragTo(int32_t x, int32_t y, bool start, float speed);
    bool OnMouseButton(OV::UIA::MouseButtonEvent& mouse);
    bool OnMouseMove(OV::UIA::MouseMoveEvent& move);
    bool OnWheel(OV::UIA::MouseWheelEvent& wheel);
    bool OnKey(OV::UIA::KeyEvent& key, bool baseResult);
    void Notify(uint32_t cause, void* causeData);
    bool ReadCurrent(OV::GP::BinaryReader& reader, uint32_t version);
    bool ReadVersion9(OV::GP::BinaryReader& reader);
    bool ReadVersion8(OV::GP::BinaryReader& reader);
    bool ReadVersion7(OV::GP::BinaryReader& reader);
    float StepSize() const;

    ResourceRef<OV::UIA::Image> handle_;
    int32_t stepCount_ = 1;
    float defaultValue_ = StartDefaultValue;
    OV::UIA::Point handlePosition_;
    OV::UIA::Rect repaintBand_;
    float anchorPosition_ = 0.0f;
    int32_t anchorCoordinate_ = 0;
    int32_t absoluteOffset_ = 0;
};

void RegisterSelectorControl();

} // namespace OV::VGX

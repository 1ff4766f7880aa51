#pragma once
// The numeric field: one value of one of the five value types, shown as
// text through a printf-style format, held inside its minimum and maximum,
// and changed by a vertical drag, by keys while the field has the focus and
// no text is typed, by typing a new text, or by a double click that resets
// it to zero. Changes go to the listeners as 100001 with the value and
// whether it is final; a drag or an edit is framed by 100004 and 100005.
//
// Record after the control part, in the stream's byte order: version 4,
// the text panel item record, text entry, blank zero (bytes), drag mode
// (u32), drag sensitivity (f32), key stepping (byte), value type (i32),
// the minimum and maximum as the type stores them (f32 for floats, u32 for
// integers, notes and channels, f64 for doubles), the format. Version 3
// holds the item, the bounds as f32, the format, the flags and words above
// and the value type; version 2 the same without the type; version 1 only
// the item.

#include "vgx/src/Fields/ControlValue.h"
#include "vgx/src/Fields/LineEdit.h"
#include "vgx/src/Fields/ValueText.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <string>

namespace OV::VGX {

// 100001: final is 0 while a drag still runs, 1 for a finished change.
struct ValueChangedRecord {
    int32_t code;
    void* record;
    ControlValue value;
    uint8_t final;
};

enum ValueEditState : uint32_t {
    ValueIdle = 0,
    ValueTyping = 1,
    // A button is held in the text.
    ValueSelecting = 2,
    ValueDragging = 3,
};

class ValueEditControl : public Control {
public:
    // A float 0 in 0..1, shown with "%g".
    ValueEditControl();
    ~ValueEditControl() override;

    static Control* Create();
    static const char* GetTypeName() { return "ValueEdit"; }

    bool OnEvent(int32_t code, void* data) override;
    bool IsTransparent() const override { return item.PanelItem::IsTransparent(); }
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    // Ends a drag as its release does and commits typed text.
    void OnFocusLost() override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    virtual void FormatValue(char (&text)[ValueTextCapacity], const ControlValue& value);

    // Types other than the five are refused: the field keeps its type.
    void SetValueType(int32_t type);
    // Converted into the bound's own type; the value is clamped again.
    void SetMinimum(const ControlValue& bound);
    void SetMaximum(const ControlValue& bound);
    // Checked for the type (see CheckValueFormat); the value is shown again.
    void SetFormat(const std::string& format);
    // Clamps into the range and shows the value; with notify the listeners
    // get 100001 whether the value changed or not.
    void SetValue(const ControlValue& value, bool notify, int32_t code, void* record, bool final);
    // "???" while set.
    void SetUndefined(bool undefined);
    // The typed text as the new value; false when it does not read, the
    // current value then shown again.
    bool ParseText(const std::string& text, int32_t code, void* record);

    TextPanelItem item;
    std::string format = "%g";
    std::string savedText;
    uint32_t editState = ValueIdle;
    LineEdit edit;
    bool caretShown = false;
    bool timerStarted = false;
    bool keyStepping = false;
    bool textEntry = false;
    int32_t valueType = ValueFloat;
    ControlValue value{0.0f};
    ControlValue minimum{0.0f};
    ControlValue maximum{1.0f};
    // Shift held: one fifth of the sensitivity.
    bool fineDrag = false;
    int32_t dragStartX = 0, dragStartY = 0;
    ControlValue dragStartValue{0.0f};
    uint32_t dragMode = 1;
    bool blankZero = false;
    // Value units (linear) or decades (logarithmic) per pixel.
    float dragSensitivity = 0.2f;
    bool undefined = false;

private:
    void Redraw() { Invalidate(0); }
    void BeginTextEntry(int32_t code, void* record);
    void CancelTextEntry(int32_t code, void* record);
    void CommitTextEntry(int32_t code, void* record);
    // Starts selecting text at the point.
    void BeginSelecting(int32_t x);
    void EndDrag(int32_t code, void* record);
    void ResetToZero(void* record);
    bool OnMouseEvent(int32_t code, void* data);
    bool OnButton(OV::UIA::MouseButtonEvent& mouse);
    bool OnKeyEvent(int32_t code, void* data);
    bool OnStepKey(OV::UIA::KeyEvent& key);
    bool OnTypingKey(OV::UIA::KeyEvent& key);
    void CaretFromPoint(int32_t x);
    bool ReadBounds(OV::GP::BinaryReader& reader, int32_t type);
    void WriteBounds(OV::GP::BinaryWriter& writer, int32_t type);
    void Notify(int32_t message, int32_t code, void* record);
};

// Registers the field's type name.
void RegisterValueEditControl();

} // namespace OV::VGX

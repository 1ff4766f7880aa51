// The value field as the window manager drives it: drags (fine, re-anchored,
// by decades), the stepping keys of each type, the reset by double click,
// typed values committed and cancelled, what the listeners hear and in
// which order, the range conversions between types, and the records
// against the resource tools' compiler.
#include "tests/support/Commands.h"
#include "tests/vgx/Controls/FieldBench.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/RecordBytes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Fields/ValueDrag.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

using FieldTesting::Bench;
using FieldTesting::FontId;
using FieldTesting::Glyph;
using OV::VGX::ControlValue;
using OV::VGX::ValueEditControl;
using RecordTesting::Bytes;
using Log = std::vector<std::string>;

namespace ValueEditTesting {

using namespace OV::UIA;
using namespace OV::VGX;

// Fixture for one value field on the bench's form. The recorder keeps what listeners hear as text:
// a code, "@" and a number, and for 100001 also "=value/final". "100001@1000=0/1" is thus the
// value 0, sent as final. Take() hands over the entries so far and leaves the log empty, so a test
// can look at one action at a time.
class ValueFields : public Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        recorder.textField = false;
    }
    // A float field 0..1 at (10, 40), 60 × 16.
    ValueEditControl* Field(float value = 0.5f)
    {
        // Runs before the new field is added, because the table tests call this once per row on
        // the same form. A pointer from an earlier call should not be used afterwards.
        form.DeleteControl(7);
        auto* field = Add(new ValueEditControl, {10, 40, 70, 56});
        field->SetTextFont(field->item, FontId);
        // The arguments after the value are whether to notify, the number that listeners see after
        // "@", a pointer unused in these tests, and the final flag. With notify false the setup
        // leaves nothing in the log.
        field->SetValue(ControlValue(value), false, 0, nullptr, true);
        return field;
    }
    // Narrows to float, so that the value carries the float tag; 0.7 becomes 0.699999988, which is
    // why results are mostly compared with a tolerance.
    static ControlValue Float(double v) { return ControlValue(float(v)); }
};

TEST_F(ValueFields, RegistersUnderItsTypeName)
{
    // Starts from an empty registry, so that the type can be found only through the registration
    // below; the clearing at the end keeps these types from reaching later tests.
    ClearControlRegistry();
    RegisterBuiltinControlTypes();
    Control* made = CreateControlByTypeName("ValueEdit");
    // An assertion that stops the test, since the lines below dereference the pointer. The created
    // control belongs to the caller, hence the delete.
    ASSERT_NE(dynamic_cast<ValueEditControl*>(made), nullptr);
    EXPECT_EQ(made->typeName, "ValueEdit");
    EXPECT_TRUE(made->focusable);
    delete made;
    ClearControlRegistry();
}

TEST_F(ValueFields, DragsFollowThePointerVertically)
{
    // y is a position in the window, not a distance. The press below is at y 48, so 45 means 3
    // pixels up.
    struct Step {
        int32_t y;
        bool shift;
    };
    struct Case {
        const char* what;
        uint32_t mode;
        double minimum, maximum, start;
        float sensitivity;
        std::vector<Step> moves;
        double result;
    };
    // Worked rows: from 48 to 47 at 0.2 gives 0.7; Shift at 47 makes 0.7 the new anchor, and 5
    // more pixels at 0.2 * 0.2 add 0.2, giving 0.9. The move to -52 is 100 pixels up, one decade
    // at 0.01, so 100 becomes 1000. Over a range from 0 the same move adds 100 * 0.01 and gives
    // 101.
    const Case cases[] = {
        {"3 pixels up at 0.2 per pixel, clamped", DragLinear, 0, 1, 0.5, 0.2f, {{45, false}}, 1.0},
        {"with Shift the first move re-anchors, then a fifth of the sensitivity", DragLinear, 0, 1, 0.5, 0.2f,
         {{48, true}, {45, true}}, 0.62},
        {"Shift pressed during the drag re-anchors without a jump", DragLinear, 0, 1, 0.5, 0.2f,
         {{47, false}, {47, true}}, 0.7},
        {"and goes on finely", DragLinear, 0, 1, 0.5, 0.2f, {{47, false}, {47, true}, {42, true}}, 0.9},
        {"down lowers the value", DragLinear, -5, 5, 0, 0.2f, {{58, false}}, -2.0},
        {"one decade per 100 pixels", DragLogarithmic, 10, 10000, 100, 0.01f, {{-52, false}}, 1000},
        {"a logarithmic drag over a range from 0 runs linear", DragLogarithmic, 0, 10000, 100, 0.01f,
         {{-52, false}}, 101},
        {"no drag mode keeps the value", 7, 0, 1, 0.5, 0.2f, {{20, false}}, 0.5},
    };
    for (const Case& c : cases) {
        ValueEditControl* field = Field();
        field->dragMode = c.mode;
        field->dragSensitivity = c.sensitivity;
        field->SetMinimum(Float(c.minimum));
        field->SetMaximum(Float(c.maximum));
        // The start value goes in after the bounds, because SetValue clamps: a start of 100 would
        // be cut to 1 by the new field's range 0..1.
        field->SetValue(Float(c.start), false, 0, nullptr, true);
        // The last argument of Button is the kind of event: 1 a press, 2 a release, 3 a double
        // click.
        EXPECT_TRUE(Button(20, 48, 1));
        EXPECT_EQ(field->editState, ValueDragging) << c.what;
        EXPECT_EQ(form.GetCaptureControl(), field) << c.what;
        for (const Step& m : c.moves)
            EXPECT_TRUE(Move(20, m.y, m.shift ? ModifierShift : 0)) << c.what;
        EXPECT_NEAR(field->value.ToDouble(), c.result, 1e-4) << c.what;
        Log heard = recorder.Take();
        // One entry for the press and one for every move, including moves that leave the value
        // alone, such as the re-anchoring ones and those under mode 7.
        ASSERT_EQ(heard.size(), c.moves.size() + 1) << c.what;
        EXPECT_EQ(heard[0], "100004@1000") << c.what;
        for (size_t i = 1; i < heard.size(); ++i)
            EXPECT_EQ(heard[i].substr(0, 12), "100001@1001=") << c.what;
        // The suffix is the final flag. Listeners can follow the drag by the /0 entries and take
        // the /1 entry of the release as its end.
        EXPECT_EQ(heard.back().substr(heard.back().size() - 2), "/0") << c.what << ": not final while dragging";
        // The release sends the final value first and 100005 after it, so a listener that closes
        // its edit on 100005 already has the value. It also gives up the capture taken by the
        // press.
        EXPECT_TRUE(Button(20, 30, 2));
        heard = recorder.Take();
        ASSERT_EQ(heard.size(), 2u) << c.what;
        EXPECT_EQ(heard[0].substr(0, 12), "100001@1000=") << c.what;
        EXPECT_EQ(heard[0].substr(heard[0].size() - 2), "/1") << c.what;
        EXPECT_EQ(heard[1], "100005@1000") << c.what;
        EXPECT_EQ(field->editState, ValueIdle) << c.what;
        EXPECT_EQ(form.GetCaptureControl(), nullptr) << c.what;
    }
}

TEST_F(ValueFields, AFocusLossDuringADragEndsItAsItsReleaseWould)
{
    // Starts at 0.5; the move from 48 to 47 below adds one step of 0.2 and gives 0.7. The format
    // shows that as "1", so a field that read its text back would end at 1.
    ValueEditControl* field = Field();
    // A shown text that reads back as another value.
    field->SetFormat("%.0f");
    Button(20, 48, 1);
    Move(20, 47);
    // Throws away the entries of the press and the move, so that the comparison below sees just
    // what the focus loss sends.
    recorder.Take();
    // The event goes straight to the field. The entries it causes carry 0 after "@", where those
    // of a mouse release carry 1000.
    EXPECT_TRUE(field->HandleEvent(EventKeyFocusTaken, nullptr));
    EXPECT_EQ(recorder.Take(), (Log{"100001@0=0.699999988/1", "100005@0"}));
    EXPECT_NEAR(field->value.ToDouble(), 0.7, 1e-6) << "the shown text is not read back";
    EXPECT_EQ(field->editState, ValueIdle);
    EXPECT_EQ(form.GetCaptureControl(), nullptr);
    // The drag has already ended, so this release must not send a second final value or a second
    // 100005.
    Button(20, 30, 2);
    EXPECT_EQ(recorder.Take(), Log{}) << "the release that follows finds the field idle";
}

TEST_F(ValueFields, ChangingTheTypeConvertsTheRange)
{
    struct Case {
        const char* what;
        int32_t from;
        ControlValue minimum, maximum;
        int32_t to;
        int32_t type;
        double resultMinimum, resultMaximum;
        // The type tag expected on the minimum after the change; bounds have to be stored in the
        // field's own type, not just have the right number.
        int32_t boundTag;
    };
    // The range 0..1 is a special case on the way from float to integer: it becomes 0..100, where
    // plain conversion would leave two values. -5..5 stays -5..5. Notes and channels take their
    // fixed ranges whatever stood before, and an integer range going to float or double is
    // replaced by 0..1. Types run from 0 to 4, so 5 and -1 test both sides of that.
    const Case cases[] = {
        {"the new field's 0..1 becomes 0..100", ValueFloat, Float(0), Float(1), ValueInteger, ValueInteger, 0, 100,
         ValueInteger},
        {"other ranges keep their integer readings", ValueFloat, Float(-5), Float(5), ValueInteger, ValueInteger, -5,
         5, ValueInteger},
        {"double bounds beyond a float become the float's", ValueDouble, ControlValue(-DBL_MAX),
         ControlValue(DBL_MAX), ValueFloat, ValueFloat, -FLT_MAX, FLT_MAX, ValueFloat},
        {"double bounds inside a float stay", ValueDouble, ControlValue(-2.5), ControlValue(7.0), ValueFloat,
         ValueFloat, -2.5, 7, ValueFloat},
        {"the float's ends become the double's", ValueFloat, Float(-FLT_MAX), Float(FLT_MAX), ValueDouble,
         ValueDouble, -DBL_MAX, DBL_MAX, ValueDouble},
        {"an integer field's range to a double is 0..1", ValueInteger, ControlValue(-9, ValueInteger),
         ControlValue(9, ValueInteger), ValueDouble, ValueDouble, 0, 1, ValueDouble},
        {"notes", ValueFloat, Float(-3), Float(3), ValueMidiNote, ValueMidiNote, 0, 127, ValueMidiNote},
        {"channels", ValueFloat, Float(-3), Float(3), ValueMidiChannel, ValueMidiChannel, 0, 16, ValueMidiChannel},
        {"an integer field's range to a float is 0..1", ValueInteger, ControlValue(-9, ValueInteger),
         ControlValue(9, ValueInteger), ValueFloat, ValueFloat, 0, 1, ValueFloat},
        {"a type that is none of the five is refused", ValueFloat, Float(-3), Float(3), 5, ValueFloat, -3, 3,
         ValueFloat},
        {"so is a negative one", ValueInteger, ControlValue(-9, ValueInteger), ControlValue(9, ValueInteger), -1,
         ValueInteger, -9, 9, ValueInteger},
    };
    for (const Case& c : cases) {
        ValueEditControl* field = Field();
        field->SetValueType(c.from);
        // Written to the members directly, past SetMinimum and SetMaximum, so that the row's
        // bounds reach the conversion under test exactly as given.
        field->minimum = c.minimum;
        field->maximum = c.maximum;
        field->SetValueType(c.to);
        EXPECT_EQ(field->valueType, c.type) << c.what;
        // Exact equality is right here: the expected bounds are small whole numbers, -2.5 or the
        // limits of a type, which the target types hold without rounding.
        EXPECT_EQ(field->minimum.ToDouble(), c.resultMinimum) << c.what;
        EXPECT_EQ(field->maximum.ToDouble(), c.resultMaximum) << c.what;
        EXPECT_EQ(field->minimum.Tag(), c.boundTag) << c.what;
        // A refused type must leave the value as it was too, so for those rows the tag is still
        // that of the first type.
        EXPECT_EQ(field->value.Tag(), c.type) << c.what << ": the value takes the type";
    }
}

TEST_F(ValueFields, SteppingKeysByType)
{
    struct Case {
        const char* what;
        int32_t type;
        double minimum, maximum, start;
        uint32_t key;
        // Whether the field takes the key is separate from whether it notifies: Up at the maximum
        // is taken, though nothing changes and nothing is sent.
        bool taken;
        double result;
        bool notified;
    };
    // Steps behind the results: an octave is 12, so 60 goes to 72 or 48; a channel page is 10, so
    // 3 goes to 13; a float's Up is 5 * 0.02 = 0.1, so 0.5 goes to 0.6. Home goes to the maximum
    // and End to the minimum. Keypad 5 sets 0 only if 0 lies inside the range: on 0..1 it is the
    // bound itself, and the key is taken without effect.
    const Case cases[] = {
        {"note: PgUp an octave", ValueMidiNote, 0, 127, 60, KeyPageUp, true, 72, true},
        {"note: PgDn", ValueMidiNote, 0, 127, 60, KeyPageDown, true, 48, true},
        {"note: Home the maximum", ValueMidiNote, 0, 127, 60, KeyHome, true, 127, true},
        {"note: End the minimum", ValueMidiNote, 0, 127, 60, KeyEnd, true, 0, true},
        {"note: Up", ValueMidiNote, 0, 127, 60, KeyUp, true, 61, true},
        {"channel: PgUp by 10", ValueMidiChannel, 0, 16, 3, KeyPageUp, true, 13, true},
        {"integer: Down", ValueInteger, 0, 100, 50, KeyDown, true, 49, true},
        {"float: Up by five sensitivities", ValueFloat, 0, 1, 0.5, KeyUp, true, 0.6, true},
        {"float: PgUp clamped", ValueFloat, 0, 1, 0.5, KeyPageUp, true, 1, true},
        {"double: Up by 1", ValueDouble, 0, 10, 2, KeyUp, true, 3, true},
        {"keypad 5 on 0..1 does nothing", ValueFloat, 0, 1, 0.5, KeyKeypad5 | KeypadFlag, true, 0.5, false},
        {"keypad 5 on -1..1 sets 0", ValueFloat, -1, 1, 0.3, KeyKeypad5 | KeypadFlag, true, 0, true},
        {"at the maximum Up changes nothing", ValueInteger, 0, 100, 100, KeyUp, true, 100, false},
        {"other keys are left to others", ValueInteger, 0, 100, 50, KeyLeft, false, 50, false},
    };
    for (const Case& c : cases) {
        ValueEditControl* field = Field();
        // Small enough to see the float step: with 0.2, five sensitivities would be 1 and Up from
        // 0.5 would just hit the maximum.
        field->dragSensitivity = 0.02f;
        // The type comes first, since changing it converts or replaces the bounds; set earlier,
        // the row's range could be lost.
        field->SetValueType(c.type);
        field->SetMinimum(ControlValue(c.minimum));
        field->SetMaximum(ControlValue(c.maximum));
        field->SetValue(ControlValue(c.start), false, 0, nullptr, true);
        field->keyStepping = true;
        // keyStepping is already on here, so the refusal comes from the missing focus alone.
        EXPECT_FALSE(Key(c.key)) << c.what << ": not focused";
        manager.RequestKeyboardFocus(field, &form, true);
        EXPECT_EQ(Key(c.key), c.taken) << c.what;
        EXPECT_NEAR(field->value.ToDouble(), c.result, 1e-6) << c.what;
        Log heard = recorder.Take();
        // The size is tested before heard[0] is read, because a row without a change leaves the
        // log empty.
        EXPECT_EQ(!heard.empty() && heard[0].substr(0, 12) == "100001@1100=", c.notified) << c.what;
        // The field still has the focus, so this second refusal comes from the switch alone.
        field->keyStepping = false;
        EXPECT_FALSE(Key(c.key)) << c.what << ": without key stepping";
    }
}

TEST_F(ValueFields, ADoubleClickResetsARangeThatHoldsZero)
{
    struct Case {
        const char* what;
        int32_t type;
        double minimum, maximum, start;
        Log heard;
    };
    // Zero has to lie strictly between the bounds: -1..1 resets, 0..1 does not. A value already at
    // 0 sends nothing, and a note range, which starts at 0, never resets.
    const Case cases[] = {
        {"float", ValueFloat, -1, 1, 0.3, {"100001@1000=0/1"}},
        {"integer", ValueInteger, -10, 10, 4, {"100001@1000=0/1"}},
        {"double", ValueDouble, -1, 1, 0.25, {"100001@1000=0/1"}},
        {"a range from 0", ValueFloat, 0, 1, 0.3, {}},
        {"a value at 0 already", ValueFloat, -1, 1, 0, {}},
        {"notes never", ValueMidiNote, 0, 127, 60, {}},
    };
    for (const Case& c : cases) {
        ValueEditControl* field = Field();
        field->dragMode = DragNone;
        field->SetValueType(c.type);
        field->SetMinimum(ControlValue(c.minimum));
        field->SetMaximum(ControlValue(c.maximum));
        field->SetValue(ControlValue(c.start), false, 0, nullptr, true);
        // textEntry is off in a new field, so the double click resets; with it on, the same event
        // starts typing. It is taken even in the rows where nothing is reset, and a reset is sent
        // as one final value without 100004 or 100005 around it.
        EXPECT_TRUE(Button(20, 48, 3)) << c.what;
        EXPECT_EQ(recorder.Take(), c.heard) << c.what;
    }
}

TEST_F(ValueFields, SetValueClampsShowsAndNotifiesWhenAsked)
{
    ValueEditControl* field = Field(0.25f);
    EXPECT_EQ(field->item.GetText(), "0.25");
    // The 5 comes back after "@" and the last argument as the final flag, here 0.
    field->SetValue(Float(0.25), true, 5, nullptr, false);
    EXPECT_EQ(recorder.Take(), Log{"100001@5=0.25/0"}) << "an unchanged value still notifies";
    // 3 is clamped to the maximum 1, and with notify false not even that change is heard.
    field->SetValue(Float(3), false, 0, nullptr, true);
    EXPECT_EQ(field->value.ToDouble(), 1.0);
    EXPECT_EQ(recorder.Take(), Log{});
    field->SetUndefined(true);
    EXPECT_EQ(field->item.GetText(), "???");
    field->SetValue(Float(0.5), false, 0, nullptr, true);
    EXPECT_EQ(field->item.GetText(), "???") << "an undefined field keeps its question marks";
    field->SetUndefined(false);
    EXPECT_EQ(field->item.GetText(), "0.5");

    // The wheel event is placed over the field and sent through the manager, the way a real one
    // would arrive.
    OV::UIA::MouseWheelEvent wheel{20, 48, 0, 240};
    manager.HandleEvent(EventMouseWheel, &wheel);
    EXPECT_EQ(field->value.ToDouble(), 0.5) << "the wheel changes nothing";

    OV::UIA::Image image;
    // The text "0.5" starts with '0', so that glyph's colour just inside the field's corner (10,
    // 40) shows where drawing begins.
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(11, 42), Glyph('0')) << "the value shows at the text's origin";
}

TEST_F(ValueFields, TypedValuesCommitOrShowTheValueAgain)
{
    struct Case {
        const char* what;
        int32_t type;
        const char* format;
        double start;
        const char* typed;
        uint32_t endKey;
        double result;
        const char* shown;
        // The double click sends 100004 and the end of typing sends 100005, in every row. 100001
        // stands between them only if the text was read as a value.
        Log heard;
    };
    // 7 is readable but beyond 0..1, so it commits as 1, whereas "abc" and "12.5" for an integer
    // change nothing. "1e-1" is heard as 0.100000001 because the float nearest to 0.1 is printed
    // with nine digits. Names are read without regard to case: c#3 is note 61 and OMNI is channel
    // 0.
    const Case cases[] = {
        {"a typed float", ValueFloat, "%g", 0.5, "0.25", KeyEnter, 0.25, "0.25",
         {"100004@1000", "100001@1100=0.25/1", "100005@1100"}},
        {"Tab commits too", ValueFloat, "%g", 0.5, "1e-1", KeyTab, 0.1, "0.1",
         {"100004@1000", "100001@1100=0.100000001/1", "100005@1100"}},
        {"beyond the range: the bound", ValueFloat, "%g", 0.5, "7", KeyEnter, 1, "1",
         {"100004@1000", "100001@1100=1/1", "100005@1100"}},
        {"unreadable: the value shows again, only 100005", ValueFloat, "%g", 0.5, "abc", KeyEnter, 0.5, "0.5",
         {"100004@1000", "100005@1100"}},
        {"an empty text is unreadable", ValueFloat, "%g", 0.5, "", KeyEnter, 0.5, "0.5",
         {"100004@1000", "100005@1100"}},
        {"Esc restores the text", ValueFloat, "%g", 0.5, "0.9", KeyEscape, 0.5, "0.5",
         {"100004@1000", "100005@1100"}},
        {"a note by name", ValueMidiNote, "", 60, "c#3", KeyEnter, 61, "C#3",
         {"100004@1000", "100001@1100=61/1", "100005@1100"}},
        {"a channel: omni", ValueMidiChannel, "", 5, "OMNI", KeyEnter, 0, "omni",
         {"100004@1000", "100001@1100=0/1", "100005@1100"}},
        {"an integer text with a fraction is unreadable", ValueInteger, "%d", 50, "12.5", KeyEnter, 50, "50",
         {"100004@1000", "100005@1100"}},
    };
    for (const Case& c : cases) {
        ValueEditControl* field = Field();
        field->textEntry = true;
        field->SetValueType(c.type);
        if (c.type == ValueInteger)
            field->SetMaximum(ControlValue(100, ValueInteger));
        // Set after the type and before the value, so that SetValue shows the start value in the
        // row's format and the text is ready when typing begins.
        field->SetFormat(c.format);
        field->SetValue(ControlValue(c.start), false, 0, nullptr, true);
        EXPECT_TRUE(Button(20, 48, 3)) << c.what;
        EXPECT_EQ(field->editState, ValueTyping) << c.what;
        EXPECT_EQ(manager.GetKeyReceiver(), field) << c.what;
        // The double click selects the whole text, so typed characters replace it. An empty string
        // types nothing, and the old text has to be deleted by key instead.
        if (*c.typed == '\0')
            Key(KeyDelete);
        Type(c.typed);
        // The field takes characters that it cannot use, so that they do not travel on to other
        // controls; the text check below shows that they add nothing.
        EXPECT_TRUE(Char(0xE9)) << c.what << ": swallowed";
        EXPECT_TRUE(Char(0x07)) << c.what << ": swallowed";
        // Five bytes of UTF-8, each above 127, so the paste has nothing left to insert.
        screen->SetForeignClipboardText("\xC3\xA9\xE2\x80\xA0");
        EXPECT_TRUE(Key('V' | OV::UIA::CtrlFlag)) << c.what;
        // With nothing inserted the caret stays behind the last typed character, for example at 3
        // after "c#3".
        EXPECT_EQ(field->edit.caret, int32_t(strlen(c.typed))) << c.what << ": pasted bytes above 127 are dropped";
        EXPECT_EQ(field->item.GetText(), c.typed) << c.what;
        EXPECT_TRUE(Key(c.endKey)) << c.what;
        EXPECT_NEAR(field->value.ToDouble(), c.result, 1e-6) << c.what;
        EXPECT_EQ(field->item.GetText(), c.shown) << c.what;
        EXPECT_EQ(recorder.Take(), c.heard) << c.what;
        EXPECT_EQ(field->editState, ValueIdle) << c.what;
        // Each way of ending, Enter, Tab or Esc, must also give the keyboard back, or later keys
        // would still go to the idle field.
        EXPECT_EQ(manager.GetKeyReceiver(), nullptr) << c.what;
    }
}

TEST_F(ValueFields, CommittingAnUnchangedTextReadsTheShownTextBack)
{
    // 0.456 shows as "  0" with no decimals. Enter parses that text, leading blanks included, so
    // the value drops to 0 and is sent although nothing was typed. A drag ended by a focus loss,
    // in contrast, keeps the unrounded value.
    ValueEditControl* field = Field(0.456f);
    field->textEntry = true;
    field->SetFormat("%3.0f");
    EXPECT_EQ(field->item.GetText(), "  0");
    Button(20, 48, 3);
    Key(KeyEnter);
    EXPECT_EQ(field->value.ToDouble(), 0.0);
    EXPECT_EQ(recorder.Take(), (Log{"100004@1000", "100001@1100=0/1", "100005@1100"}));
}

TEST_F(ValueFields, WithoutDraggingAPressSelectsTextAndItsReleaseStartsTyping)
{
    ValueEditControl* field = Field(0.125f);
    // With dragging off a press cannot mean a drag, which leaves it free to place the caret and
    // select.
    field->dragMode = DragNone;
    field->textEntry = true;
    // "0.125" from x = 11: a press at the third character, a drag to the end.
    EXPECT_TRUE(Button(11 + 2 * 6, 48, 1));
    EXPECT_EQ(field->editState, ValueSelecting);
    // Characters are 6 wide, so 11 + 5 * 6 is the right edge of the fifth and last one.
    Move(11 + 5 * 6, 48);
    EXPECT_TRUE(Button(11 + 5 * 6, 48, 2));
    EXPECT_EQ(field->editState, ValueTyping);
    // The selection made with the button down survives the change to typing: positions 2 to 5, the
    // "125" of "0.125".
    EXPECT_EQ(field->edit.SelectionRange(), (std::pair<int32_t, int32_t>{2, 5}));
    // Replaces the selection and gives "0.5"; Home and Delete then remove the leading zero. ".5"
    // must still read as 0.5.
    Type("5");
    Key(KeyHome);
    Key(KeyDelete);
    EXPECT_EQ(field->item.GetText(), ".5");
    Key(KeyEnter);
    EXPECT_EQ(field->value.ToDouble(), 0.5);
    EXPECT_EQ(recorder.Take(), (Log{"100004@1000", "100001@1100=0.5/1", "100005@1100"}));
}

TEST_F(ValueFields, TheEditLineIsCentredWithItsCaretAndAnEmptyTextHasItsCaretAtTheLeft)
{
    // The box: x 11..68 (58 wide), y 41..54 (14 high); the font 10 high.
    ValueEditControl* field = Field(0.5f);
    field->textEntry = true;
    field->item.SetHorizontalAlignment(AlignCentre);
    field->item.SetVerticalAlignment(AlignCentre);
    OV::UIA::Image image;
    DrawOn(image, *field);
    // Three characters of 6 make 18, so the text starts at 11 + (58 - 18) / 2 = 31; the height
    // gives 41 + (14 - 10) / 2 = 43.
    EXPECT_EQ(image.PixelAt(31, 43), Glyph('0')) << "idle: the item's own centring";
    Button(20, 48, 3);
    // Set by hand so that the next drawing certainly includes the caret.
    field->caretShown = true;
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(31, 43), 0xFF000000u) << "the caret before the centred text";
    // The caret is as high as the font: rows 43 to 52, with paper again at 53. It takes column 31,
    // so the glyph is looked for at 32.
    EXPECT_EQ(image.PixelAt(31, 52), 0xFF000000u);
    EXPECT_EQ(image.PixelAt(31, 53), FieldTesting::Paper);
    EXPECT_EQ(image.PixelAt(32, 44), Glyph('0'));
    // Removes the whole selected text. Centring an empty line would put the caret at 11 + 58 / 2 =
    // 40; it belongs at the left edge, x 11, while its row stays centred at 43.
    Key(KeyDelete);
    DrawOn(image, *field);
    EXPECT_EQ(image.PixelAt(11, 43), 0xFF000000u) << "an empty text: the caret at the left";
    EXPECT_EQ(image.PixelAt(11, 42), FieldTesting::Paper);
    EXPECT_EQ(image.PixelAt(40, 43), FieldTesting::Paper);
}

// The field's records: what it writes equals what the tools compile for
// each type, and reads back to the same bytes; old versions read as they
// were.
TEST_F(ValueFields, RecordsMatchTheFormCompilerAndOldVersionsRead)
{
    // The schema the module's own forms are built with.
    const std::string schema = ReadBytes(VANTREL_SOURCE_DIR "/resources/forms/fields.schema");
    // Control 1 sets nothing but its font and so tests the defaults. The others cover integer,
    // note and double, and -1e300 is beyond a float, so it survives only if double bounds are
    // stored as doubles.
    const char* const source = R"(
form 6
size 200 100
control 1 ValueEdit
    rect 0 0 60 16
    look.font 41
control 2 ValueEdit
    rect 0 20 60 36
    valueType 1
    minimum -20
    maximum 300
    format "%d dB"
    textEntry 1
    keyStepping 1
control 3 ValueEdit
    rect 0 40 60 56
    valueType 2
    minimum 24
    maximum 96
    dragMode 2
    dragSensitivity 0.01
control 4 ValueEdit
    rect 0 60 60 76
    valueType 4
    minimum -1e300
    maximum 2.5
    blankZero 1
    format "%.3lf"
)";
    std::map<int, std::string> built =
        FormTesting::CompileForms({{"value.schema", schema}, {"value.form", source}}, "", "41");
    // Stops the test if the form was not built; operator[] below would otherwise add an empty
    // string and hide the reason.
    ASSERT_EQ(built.count(6), 1u);
    const std::string& bytes = built[6];
    std::vector<size_t> starts;
    for (int id = 1; id <= 4; ++id) {
        // These bytes stand in front of each control's record: a number, the id, the type name and
        // an empty text. Searching for them finds where the record begins.
        std::string head = Bytes().U32(1).I32(id).Text("ValueEdit").Text("").data;
        size_t at = bytes.find(head);
        ASSERT_NE(at, std::string::npos);
        starts.push_back(at + head.size());
    }
    // Only its length is used. Ids have a fixed width, so the head of control 1 is as long as the
    // other heads.
    const std::string headSize = Bytes().U32(1).I32(1).Text("ValueEdit").Text("").data;
    struct Expect {
        int32_t type;
        double minimum, maximum;
        const char* format;
    };
    const Expect expected[] = {
        {ValueFloat, 0, 1, "%g"}, {ValueInteger, -20, 300, "%d dB"}, {ValueMidiNote, 24, 96, "%g"},
        {ValueDouble, -1e300, 2.5, "%.3lf"}};
    for (size_t i = 0; i < 4; ++i) {
        // A record ends where the next head begins; the last one runs to the end of the form, so
        // nothing may follow control 4.
        size_t end = i + 1 < 4 ? starts[i + 1] - headSize.size() : bytes.size();
        std::string record = bytes.substr(starts[i], end - starts[i]);
        ValueEditControl field;
        auto read = RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& r) { return field.Read(r); });
        EXPECT_TRUE(read.result) << i;
        // Reading must use up the record exactly: a field that stopped short or ran over would put
        // the following control out of step.
        EXPECT_EQ(read.position, int64_t(record.size())) << i;
        EXPECT_EQ(field.valueType, expected[i].type) << i;
        EXPECT_EQ(field.minimum.ToDouble(), expected[i].minimum) << i;
        EXPECT_EQ(field.maximum.ToDouble(), expected[i].maximum) << i;
        EXPECT_EQ(field.format, expected[i].format) << i;
        EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& w) { return field.Write(w); }), record) << i;
    }

    // The part shared by all controls, which comes before the field's own version number in each
    // old record.
    const std::string control = Bytes().U32(6).I32(0).I32(0).I32(60).I32(16).U8(1).U32(0).U32(3).data;
    TextPanelItem item;
    item.SetText("7");
    // The item writes its own bytes, so the hand-made records follow its format without repeating
    // it here. Its text "7" is looked for again after reading.
    const std::string look = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& w) { return item.Write(w); });
    auto f32 = [](float v) { return std::bit_cast<uint32_t>(v); };
    // Writes the low half first: 1.0, whose bits are 0x3FF0000000000000, becomes U32(0) and then
    // U32(0x3FF00000).
    auto f64 = [](double v) {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        return Bytes().U32(uint32_t(bits)).U32(uint32_t(bits >> 32)).data;
    };
    // Version 4 up to the type. The bounds come after the type because their width depends on it:
    // 4 bytes for a float or an integer, 8 for a double. Versions 2 and 3 have float bounds right
    // after the item, whatever the type.
    const std::string version4 = Bytes().U32(4).Raw(look).U8(0).U8(0).U32(1).U32(f32(0.2f)).U8(0).data;
    struct Old {
        const char* what;
        std::string bytes;
        bool result;
        int32_t type;
        double minimum, maximum;
        const char* format;
        uint32_t dragMode;
        bool textEntry;
    };
    // For type 9 the format follows the type directly, so "%x" is read properly only if no bounds
    // are expected. The version 3 integer row stores 50 as a float and gets the integer 50. Note
    // bounds -5..200 are held to 0..127. A minimum or maximum that is NaN or infinite becomes the
    // end of the type's range on its own side. Later checks pick rows by index, so new rows belong
    // at the end.
    const Old olds[] = {
        {"version 1: the item", Bytes().U32(1).Raw(look).data, true, ValueFloat, 0, 1, "%g", 1, false},
        {"version 2: float bounds, no type",
         Bytes().U32(2).Raw(look).U32(f32(-2)).U32(f32(2)).Text("%.1f").U8(1).U8(0).U32(2).U32(f32(0.5f)).U8(1).data,
         true, ValueFloat, -2, 2, "%.1f", 2, true},
        {"version 3: and the type", Bytes().U32(3).Raw(look).U32(f32(0)).U32(f32(50)).Text("%d").U8(0).U8(0).U32(0)
                                        .U32(f32(0.5f)).U8(0).I32(1).data,
         true, ValueInteger, 0, 50, "%d", 0, false},
        {"version 4 with a type none of the five: refused, no bounds stored",
         Bytes().U32(4).Raw(look).U8(0).U8(0).U32(1).U32(f32(0.2f)).U8(0).I32(9).Text("%x").data, true, ValueFloat,
         0, 1, "%x", 1, false},
        {"version 4, note bounds held to the notes as the setters hold them",
         version4 + Bytes().I32(2).U32(uint32_t(-5)).U32(200).Text("").data, true, ValueMidiNote, 0, 127, "", 1,
         false},
        {"version 4, channel bounds held to 0..16",
         version4 + Bytes().I32(3).U32(uint32_t(-1)).U32(40).Text("").data, true, ValueMidiChannel, 0, 16, "", 1,
         false},
        {"version 4, a float NaN minimum and an infinite maximum: the float range",
         version4 + Bytes().I32(0).U32(f32(NAN)).U32(f32(INFINITY)).Text("").data, true, ValueFloat, -FLT_MAX, FLT_MAX,
         "", 1, false},
        {"version 3, float bounds infinite below and NaN above: the float range",
         Bytes().U32(3).Raw(look).U32(f32(-INFINITY)).U32(f32(NAN)).Text("").U8(0).U8(0).U32(1).U32(f32(0.2f)).U8(0)
             .I32(0).data,
         true, ValueFloat, -FLT_MAX, FLT_MAX, "", 1, false},
        {"version 4, a double NaN minimum and an infinite maximum: the double range",
         version4 + Bytes().I32(4).data + f64(NAN) + f64(INFINITY) + Bytes().Text("").data, true, ValueDouble,
         -DBL_MAX, DBL_MAX, "", 1, false},
        {"version 0", Bytes().U32(0).data, false, ValueFloat, 0, 1, "%g", 1, false},
        {"a cut record", Bytes().U32(3).Raw(look).U32(f32(0)).data, false, ValueFloat, 0, 1, "%g", 1, false},
    };
    for (const Old& old : olds) {
        ValueEditControl field;
        bool result =
            RecordTesting::ReadFrom(control + old.bytes, [&](OV::GP::BinaryReader& r) { return field.Read(r); })
                .result;
        EXPECT_EQ(result, old.result) << old.what;
        // After a failed read just the result counts; nothing is expected of the fields.
        if (!old.result)
            continue;
        EXPECT_EQ(field.valueType, old.type) << old.what;
        EXPECT_EQ(field.minimum.ToDouble(), old.minimum) << old.what;
        EXPECT_EQ(field.maximum.ToDouble(), old.maximum) << old.what;
        EXPECT_EQ(field.format, old.format) << old.what;
        EXPECT_EQ(field.dragMode, old.dragMode) << old.what;
        EXPECT_EQ(field.textEntry, old.textEntry) << old.what;
        // Reading does not format the value anew, so the item's stored text stays until a value is
        // set.
        EXPECT_EQ(field.item.GetText(), "7") << old.what << ": the text is shown as read";
    }

    // Values far outside stop at the bounds that stood for NaN and infinity.
    for (size_t row : {6u, 7u, 8u}) {
        ValueEditControl field;
        // Rows 6 to 8 are those with NaN or infinite bounds: float in version 4, float in version
        // 3, double in version 4.
        RecordTesting::ReadFrom(control + olds[row].bytes, [&](OV::GP::BinaryReader& r) { return field.Read(r); });
        // HUGE_VAL is infinity as a double. It can be clamped to a finite value only because the
        // bounds themselves were made finite on reading.
        field.SetValue(ControlValue(HUGE_VAL), false, 0, nullptr, true);
        EXPECT_EQ(field.value.ToDouble(), field.maximum.ToDouble()) << olds[row].what;
        field.SetValue(ControlValue(-HUGE_VAL), false, 0, nullptr, true);
        EXPECT_EQ(field.value.ToDouble(), field.minimum.ToDouble()) << olds[row].what;
        EXPECT_TRUE(std::isfinite(field.value.ToDouble())) << olds[row].what;
    }

    // A new field is a float field, so the setters turn these bounds into the float's limits, as
    // reading a record does.
    ValueEditControl set;
    set.SetMinimum(ControlValue(double(NAN)));
    set.SetMaximum(ControlValue(HUGE_VAL));
    EXPECT_EQ(set.minimum.ToDouble(), -FLT_MAX) << "a NaN minimum set";
    EXPECT_EQ(set.maximum.ToDouble(), FLT_MAX) << "an infinite maximum set";

    // A note field whose record asks for bounds beyond the notes keeps its
    // values among the notes: none shows as "???" or reaches a listener.
    ValueEditControl notes;
    // Row 4 asks for -5..200 and gets 0..127, so 250 must stop at 127, not at 200, and -5 at 0.
    RecordTesting::ReadFrom(control + olds[4].bytes, [&](OV::GP::BinaryReader& r) { return notes.Read(r); });
    for (int32_t given : {250, -5}) {
        notes.SetValue(ControlValue(given, ValueInteger), false, 0, nullptr, true);
        EXPECT_EQ(notes.value.ToInt(), given > 0 ? 127 : 0) << given;
        EXPECT_NE(notes.item.GetText(), "???") << given;
    }
}

TEST(ValueFieldRecordDeathTest, AVersionAboveFourIsFatal)
{
    // The record ends with version 5 and has nothing behind it, so the process has to stop at the
    // number itself and not at missing data.
    const std::string record = Bytes().U32(6).I32(0).I32(0).I32(60).I32(20).U8(1).U32(0).U32(3).U32(5).data;
    ValueEditControl field;
    // The read runs in a child process, which must exit with code 1 and print the message; the
    // test's own process goes on.
    EXPECT_EXIT(RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& r) { return field.Read(r); }),
                ::testing::ExitedWithCode(1), "Invalid ValueEdit control resource version!");
}

} // namespace ValueEditTesting

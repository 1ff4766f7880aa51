// The labelled value field on the module's form 28: its ranges, formats
// and drag steps by divisor (an unusable divisor acting as 1), its caption,
// the step arrows at the top of the range, text entry left alone, and the
// final-only hosts.
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <limits>
#include <string>

namespace ValueEditExTesting {

using namespace ParameterControlsTesting;

// Shows one ValueEditEx in a headless window and checks it from two sides: the state SetRange
// leaves in its inner box, and the events a listener hears from mouse input. The fixture looks up
// the control, its own form and that form's box, then subscribes heard. Each test sets a range
// first, then reads the box or sends the mouse to points converted by X and Y. Events pile up in
// heard, so tests that count them clear the records just before the gesture.
const char* const FieldForm = R"(
form 61103
size 160 40

control 5 ValueEditEx
    rect 10 10 110 24
)";

struct FieldWindow : public ParameterControlsWindow {
    void SetUp() override
    {
        ParameterControlsWindow::SetUp();
        // A fatal assertion only leaves the function it stands in, so SetUp has to look for one
        // after each call before it uses what that call prepared.
        if (HasFatalFailure())
            return;
        Show(61103, FieldForm);
        if (HasFatalFailure())
            return;
        field = Find<ValueEditEx>(5);
        ASSERT_NE(field, nullptr);
        ASSERT_NE(field->GetFieldForm(), nullptr);
        box = field->GetFieldForm()->box;
        ASSERT_NE(box, nullptr);
        field->AddListener(&heard);
    }
    // The window point of a point of the field.
    int32_t X(int32_t x) const { return 10 + x; }
    // The 10 in X and Y is the left and top of the control's rect in FieldForm; the three must
    // change together.
    int32_t Y(int32_t y) const { return 10 + y; }

    ValueEditEx* field = nullptr;
    OV::VGX::ValueEditControl* box = nullptr;
    Heard<ValueEditExEvent> heard;
};


TEST_F(FieldWindow, RangesFormatsAndDragStepsFollowTheDivisor)
{
    EXPECT_EQ(field->GetFormId(), 28);
    EXPECT_EQ(field->GetFieldForm()->GetSize().width, 100) << "the field's form takes the control's size";
    struct Case {
        float divisor;
        int32_t minimum, maximum;
        int32_t type;
        const char* format;
        double shownMinimum, shownMaximum;
        // Expected to be 0.004 of the shown range: -12 to 12 spans 24, and 24 * 0.004 = 0.096.
        float step;
    };
    // NaN compares false with everything, so a plain "divisor <= 0" test would not catch it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Divisors 10, 100 and 1000 give one, two and three decimals. With 0, -100 and NaN the limits
    // come through undivided, as with 1.
    for (Case c : {Case{100, -1200, 1200, OV::VGX::ValueFloat, "%5.2f", -12.0, 12.0, 0.096f},
                   Case{1, 0, 127, OV::VGX::ValueInteger, "%5d", 0, 127, 0.508f},
                   Case{10, 0, 1000, OV::VGX::ValueFloat, "%5.1f", 0, 100, 0.4f},
                   Case{1000, 0, 2000, OV::VGX::ValueFloat, "%5.3f", 0, 2, 0.008f},
                   Case{0, -24, 24, OV::VGX::ValueInteger, "%5d", -24, 24, 0.192f},
                   Case{-100, -24, 24, OV::VGX::ValueInteger, "%5d", -24, 24, 0.192f},
                   Case{nan, 16, 4096, OV::VGX::ValueInteger, "%5d", 16, 4096, 16.32f}}) {
        SCOPED_TRACE(c.divisor);
        field->SetRange(nullptr, c.minimum, c.maximum, c.divisor);
        EXPECT_EQ(box->valueType, c.type);
        EXPECT_EQ(box->format, c.format);
        EXPECT_DOUBLE_EQ(box->minimum.ToDouble(), c.shownMinimum);
        EXPECT_DOUBLE_EQ(box->maximum.ToDouble(), c.shownMaximum);
        EXPECT_FLOAT_EQ(box->dragSensitivity, c.step);
    }
    // A ratio just above 1 shows whole numbers.
    for (float divisor : {1.001f, 1.05f}) {
        SCOPED_TRACE(divisor);
        field->SetRange(nullptr, 0, 1000, divisor);
        EXPECT_EQ(box->valueType, OV::VGX::ValueInteger);
        EXPECT_EQ(box->format, "%5d");
    }
    // A caption reads "caption: "; none keeps the one there.
    field->SetRange("t(ms)", 0, 25000, 1);
    EXPECT_EQ(field->GetFieldForm()->caption->GetText(), "t(ms): ");
    field->SetRange(nullptr, 0, 100, 1);
    field->SetRange("", 0, 100, 1);
    EXPECT_EQ(field->GetFieldForm()->caption->GetText(), "t(ms): ");
    // The caption's width moves the box; the arrows stay at the right.
    const OV::UIA::Rect& boxRect = box->GetRect();
    EXPECT_GT(boxRect.left, 2 + 4);
    // This is 89, four pixels short of the arrows' left edge at 93.
    EXPECT_EQ(boxRect.right, 100 - 3 - 8);
    EXPECT_EQ(field->GetFieldForm()->upArrow->GetRect(), (OV::UIA::Rect{93, 2, 96, 5}));
    EXPECT_EQ(field->GetFieldForm()->downArrow->GetRect(), (OV::UIA::Rect{93, 9, 96, 12}));
}

TEST_F(FieldWindow, ArrowsStepInShownUnitsAndTellOnceAsFinal)
{
    field->SetRange(nullptr, -1200, 1200, 100);
    const OV::UIA::Rect arrows = field->GetFieldForm()->upArrow->GetRect();
    EXPECT_FALSE(field->GetFieldForm()->upArrow->IsVisible()) << "hidden until the mouse is over the field";
    Move(X(20), Y(5));
    EXPECT_TRUE(field->GetFieldForm()->hover);
    EXPECT_TRUE(field->GetFieldForm()->upArrow->IsVisible());
    struct Case {
        double start;
        int32_t y;
        uint32_t state;
        double after;
    };
    // Rows 2 and 3 hit the up arrow, row 10 the down arrow. A click moves the shown value by 1, or
    // by 10 with Shift: 0.5 becomes -9.5. At 12 and -12 the limit holds it.
    for (Case c : {Case{12.0, 2, 0, 12.0}, Case{12.0, 10, 0, 11.0}, Case{0.5, 10, window::StateShift, -9.5},
                   Case{-12.0, 10, 0, -12.0}, Case{-3.0, 3, window::StateShift, 7.0}}) {
        SCOPED_TRACE(testing::Message() << c.start << " at " << c.y);
        box->SetValue(OV::VGX::ControlValue(c.start), false, 0, nullptr, true);
        // Cleared after SetValue, so that the count below covers the click alone.
        heard.records.clear();
        Press(Left, X(arrows.left + 1), Y(c.y), c.state);
        Release(Left, X(arrows.left + 1), Y(c.y), c.state);
        EXPECT_NEAR(box->value.ToDouble(), c.after, 1e-6);
        // Fatal, because the lines below index the first record.
        ASSERT_EQ(heard.records.size(), 1u) << "one notice, even where the range holds the value";
        EXPECT_EQ(heard.records[0].code, 0);
        EXPECT_EQ(heard.records[0].record, nullptr);
        EXPECT_EQ(heard.records[0].control, field);
        EXPECT_TRUE(heard.records[0].final);
    }
    // Window point (130, 30), outside the field, which ends at (110, 24).
    Move(X(120), Y(20));
    EXPECT_FALSE(field->GetFieldForm()->upArrow->IsVisible());
}

TEST_F(FieldWindow, TextEntryIsLeftAloneUnlessTheFieldAlwaysUpdates)
{
    field->SetRange(nullptr, 0, 100, 1);
    box->textEntry = true;
    const int32_t x = X(box->GetRect().left + 3);
    screen->AdvanceClock(1000);
    // No tick runs between the two clicks, so they can count as a double-click, which opens the
    // text entry asserted below.
    for (int i = 0; i < 2; ++i) {
        screen->InjectButton(window->GetHandle(), Left, true, x, Y(5));
        screen->InjectButton(window->GetHandle(), Left, false, x, Y(5));
    }
    Ticks(1);
    ASSERT_TRUE(field->IsEditing());
    // Ignored during editing: the format and the maximum of 100 stay from the first SetRange.
    field->SetRange(nullptr, -1200, 1200, 100);
    EXPECT_EQ(box->format, "%5d");
    EXPECT_DOUBLE_EQ(box->maximum.ToDouble(), 100);
    field->GetFieldForm()->alwaysUpdate = true;
    field->SetRange(nullptr, -1200, 1200, 100);
    EXPECT_EQ(box->format, "%5.2f");
    EXPECT_DOUBLE_EQ(box->maximum.ToDouble(), 12);
}

TEST_F(FieldWindow, AFinalOnlyHostHearsNoIntermediateDragChanges)
{
    field->SetRange(nullptr, 0, 1000, 1);
    // The false pass proves that this drag does produce intermediate events; without it, a count
    // of zero in the true pass would show nothing.
    for (bool finalOnly : {false, true}) {
        SCOPED_TRACE(finalOnly);
        field->finalOnly = finalOnly;
        heard.records.clear();
        const int32_t x = X(box->GetRect().left + 5);
        Press(Left, x, Y(5));
        Move(x + 10, Y(5), LeftHeld);
        Move(x + 20, Y(5), LeftHeld);
        Release(Left, x + 20, Y(5));
        // Fatal, since back() on an empty vector is undefined.
        ASSERT_FALSE(heard.records.empty());
        EXPECT_TRUE(heard.records.back().final);
        size_t intermediate = 0;
        for (const ValueEditExEvent& event : heard.records)
            intermediate += !event.final;
        if (finalOnly)
            EXPECT_EQ(intermediate, 0u);
        else
            EXPECT_GT(intermediate, 0u) << "the drag is heard as it goes";
    }
}

} // namespace ValueEditExTesting

// The plain bars of scrolling controls inside a form: which bars show, the
// wheel by orientation, page repeats on the control's timer until the thumb
// reaches the mouse, thumb drags with Shift, the plus and minus buttons and
// their hooks, and what the bars draw.
#include "gp/src/Screen/RectNodePool.h"
#include "vgx/src/Controls/ScrollControl.h"
#include "vgx/src/Framework/Form.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using OV::UIA::Point;
using OV::UIA::Rect;

namespace {
namespace ScrollControlTesting {

// Modifier bits as the form's mouse events carry them; they are combined with | when both keys are
// held.
constexpr uint32_t Shift = 0x10000000, Ctrl = 0x20000000;

// Gives the control a content size chosen by the test and records the calls of its hooks, so a
// test can check which ones ran, in what order and with what amounts.
class Pane : public OV::VGX::ScrollControl {
public:
    void GetContentSize(int32_t& width, int32_t& height) override
    {
        width = content.x;
        height = content.y;
        // Counted because the layout test checks how often the size is asked for, not just the
        // bars that result.
        ++contentAsks;
    }
    bool OnHorizontalPlus() override
    {
        hooks.push_back("horizontal plus");
        return true;
    }
    bool OnHorizontalMinus() override
    {
        hooks.push_back("horizontal minus");
        return false;
    }
    bool OnVerticalScaleDrag(float amount) override
    {
        // Keeps every amount instead of applying it, so the test can compare successive calls and
        // see that the scroll offset stays untouched.
        scaled.push_back(amount);
        return true;
    }
    void OnScaleDragEnd() override { hooks.push_back("scale end"); }
    std::vector<float> scaled;
    Point content;
    int contentAsks = 0;
    std::vector<std::string> hooks;
};

// A pane of the size in a form, its content given.
struct Placed {
    // The content is set before the pane joins the form and the form is realized, so a layout made
    // on the way already sees the right size. The pane is made with new and handed to the form;
    // nothing here deletes it.
    Placed(Rect rect, Point content)
    {
        pane = new Pane;
        pane->SetRect(rect);
        pane->content = content;
        form.AddControl(pane);
        form.Realize();
    }
    // Button 1 with action 1. Presses, releases and moves go through the form, not straight to the
    // pane, so capture is exercised: a release outside the pane still reaches it while it holds
    // the mouse.
    bool Press(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent event{x, y, modifiers, 1, 1};
        return form.HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    bool Release(int32_t x, int32_t y)
    {
        OV::UIA::MouseButtonEvent event{x, y, 0, 1, 2};
        return form.HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    bool MoveTo(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveEvent event{x, y, modifiers};
        return form.HandleEvent(OV::UIA::EventMouseMove, &event);
    }
    // Each pass hands the form one tick. The form's timers count these, so repeats are tested
    // without waiting for real time.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            form.HandleEvent(OV::UIA::EventTimerTick, nullptr);
    }
    OV::VGX::Form form;
    Pane* pane;
};

// The region pool must be up before any form or control is made. Locals of a test body are
// destroyed before TearDown runs, so no form is left when the pool goes.
struct Regions : public ::testing::Test {
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override { OV::GP::ExitRegions(); }
};

using ScrollControlLayout = Regions;
using ScrollControlInput = Regions;

TEST_F(ScrollControlLayout, BarsShowForTheContentAndTheViewLosesTheirRoom)
{
    // One bar can force the other. Content of 100 × 65 is wider than 94, so the horizontal bar
    // shows and cuts the height from 74 to 59; 65 no longer fits and the vertical bar follows. In
    // the same way 85 × 200 first loses 15 of its 94 pixels of width, and 85 exceeds the 79 left.
    struct Case {
        const char* what;
        Point content;
        bool forceHorizontal, forceVertical;
        bool horizontal, vertical;
        Rect view;
    };
    // 100 × 80 with a border of 3: 94 × 74 inside, a bar takes 15.
    const Case cases[] = {
        {"content that fits", {94, 74}, false, false, false, false, {3, 3, 97, 77}},
        {"too high", {50, 200}, false, false, false, true, {3, 3, 82, 77}},
        {"too wide", {200, 50}, false, false, true, false, {3, 3, 97, 62}},
        {"the horizontal bar leaves it too high", {100, 65}, false, false, true, true, {3, 3, 82, 62}},
        {"the vertical bar leaves it too wide", {85, 200}, false, false, true, true, {3, 3, 82, 62}},
        {"forced vertical", {10, 10}, false, true, false, true, {3, 3, 82, 77}},
        {"both forced, whatever the content", {0, 0}, true, true, true, true, {3, 3, 82, 62}},
    };
    for (const Case& c : cases) {
        Placed placed({0, 0, 100, 80}, c.content);
        placed.pane->forceHorizontalBar = c.forceHorizontal;
        placed.pane->forceVerticalBar = c.forceVertical;
        // Joining the form may already have asked for the size, so the count starts again here and
        // covers this one Layout. The forced bars are set after that too, which is why Layout is
        // called by hand.
        placed.pane->contentAsks = 0;
        placed.pane->Layout();
        // Both bars forced: which bars show is decided without the content
        // size. The offset is still held to the content afterwards, and that
        // asks once.
        EXPECT_EQ(placed.pane->contentAsks, c.forceHorizontal && c.forceVertical ? 1 : 2) << c.what;
        EXPECT_EQ(placed.pane->IsHorizontalBarShown(), c.horizontal) << c.what;
        EXPECT_EQ(placed.pane->IsVerticalBarShown(), c.vertical) << c.what;
        EXPECT_EQ(placed.pane->GetViewRect(), c.view) << c.what;
    }
    Placed placed({0, 0, 100, 80}, {50, 200});
    // The bar itself takes 12 pixels and the gap between it and the view takes 3.
    EXPECT_EQ(placed.pane->GetBarSpace(), 15);
    // The width of 50 fits the view of 79, so x goes back to 0. The height allows 74 − 200 = −126,
    // so −500 stops there.
    EXPECT_EQ(placed.pane->SetScrollOffset(-5, -500), (Point{0, -126})) << "held to the content";

    // A view of negative extent under the largest content: the end lies
    // past −2^31 + 1, and the offset stops where it can be negated.
    constexpr int32_t Most = std::numeric_limits<int32_t>::max();
    // A border of 3 on both sides of 4 pixels already leaves −2, before any bar takes its room.
    // Subtracting a content of 2^31 − 1 from that goes below the 32-bit range, so the end must be
    // worked out wider and then held to −(2^31 − 1).
    Placed tiny({0, 0, 4, 4}, {Most, Most});
    ASSERT_LT(tiny.pane->GetViewRect().Width(), 0);
    EXPECT_EQ(tiny.pane->SetScrollOffset(-Most - 1, -Most - 1), (Point{-Most, -Most}));
}

// Border and bar thickness are the derived control's to choose: at their
// extremes the bars are laid out, drawn, pressed and wheeled within 32 bits
// (UBSan watches).
TEST_F(ScrollControlLayout, ExtremeBordersAndThicknessesStayWithinThirtyTwoBits)
{
    constexpr int32_t Most = std::numeric_limits<int32_t>::max(), Least = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* what;
        int32_t border, thickness;
    };
    const Case cases[] = {
        {"a border of 2^31 − 1", Most, 12},
        {"a border of −2^31", Least, 12},
        {"a bar thickness of 2^31 − 1", 3, Most},
        {"a bar thickness of −2^31", 3, Least},
        {"both at −2^31", Least, Least},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Placed placed({0, 0, 100, 80}, {400, 400});
        placed.pane->border = c.border;
        placed.pane->barThickness = c.thickness;
        // With the buttons on, their rectangles are worked out from the extreme values as well.
        placed.pane->horizontalButtons = placed.pane->verticalButtons = true;
        placed.pane->Layout();
        // The result is dropped on purpose: the call only runs the arithmetic under the sanitizer.
        placed.pane->GetBarSpace();
        OV::UIA::Image image;
        image.Resize(100, 80, true);
        placed.pane->Draw(image);
        // The two presses are aimed at the right and the lower edge, where the bars lie with
        // ordinary settings. What they hit at these extremes is left open, so their results are
        // not checked.
        placed.Press(90, 40);
        placed.Release(90, 40);
        placed.Press(40, 70);
        placed.Release(40, 70);
        OV::UIA::MouseWheelEvent wheel{10, 10, 0, -240};
        placed.pane->HandleEvent(OV::UIA::EventMouseWheel, &wheel);
        const Point offset = placed.pane->GetScrollOffset();
        // The lower limit is −(2^31 − 1) and not −2^31, because an offset must stay negatable.
        EXPECT_TRUE(offset.x <= 0 && offset.x >= -Most && offset.y <= 0 && offset.y >= -Most);
    }
}

TEST_F(ScrollControlInput, TheWheelScrollsByOrientation)
{
    // A notch is 120, so a delta of 240 is two steps of 1. With Ctrl the step becomes the view's
    // width, 2 × 79 = 158, even though the scrolling is vertical. Shift swaps the axis, and
    // orientation 5 still handles the event but leaves the offset at 0.
    struct Case {
        const char* what;
        int32_t orientation;
        int32_t delta;
        uint32_t modifiers;
        Point offset;
    };
    // Both bars: the view is 79 × 59; the line step is 1.
    const Case cases[] = {
        {"down two notches", 1, -240, 0, {0, -2}},
        {"Shift: sideways, the other way round", 1, 240, Shift, {-2, 0}},
        {"Ctrl: by view widths", 1, -240, Ctrl, {0, -158}},
        {"orientation 0", 0, 240, 0, {-2, 0}},
        {"orientation 0 with Shift", 0, -240, Shift, {0, -2}},
        {"no wheel scrolling", 5, -240, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        Placed placed({0, 0, 100, 80}, {400, 400});
        placed.pane->wheelOrientation = c.orientation;
        OV::UIA::MouseWheelEvent wheel{10, 10, c.modifiers, c.delta};
        EXPECT_TRUE(placed.pane->HandleEvent(OV::UIA::EventMouseWheel, &wheel)) << c.what;
        EXPECT_EQ(placed.pane->GetScrollOffset(), c.offset) << c.what;
    }
}

TEST_F(ScrollControlInput, PagingRepeatsOnTheControlsTimerUntilTheThumbReachesTheMouse)
{
    // View 79 × 94 over 1000: a page is 79 pixels, the thumb 8 long.
    Placed placed({0, 0, 100, 100}, {50, 1000});
    OV::UIA::Image image;
    image.Resize(100, 100, true);
    placed.pane->Draw(image);
    ASSERT_EQ(placed.pane->GetVerticalThumb(), (Rect{87, 5, 95, 13}));
    EXPECT_TRUE(placed.Press(90, 60));
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -79}));
    EXPECT_EQ(placed.form.GetCaptureControl(), placed.pane);
    // The second page is due after 5 × 6 = 30 ticks. Stopping at 29 shows that the first pause is
    // really kept, and the one tick after it sets the page off.
    placed.Ticks(29);
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -79})) << "five timer events of every sixth tick";
    placed.Ticks(1);
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -158}));
    placed.Ticks(400);
    // Seven pages of 79 make 553. After six the thumb still lies above the mouse at 60, after
    // seven it covers it, and the paging ends there although far more ticks were sent.
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -553})) << "stopped with the button still held";
    placed.pane->Draw(image);
    const Rect thumb = placed.pane->GetVerticalThumb();
    EXPECT_TRUE(thumb.top <= 60 && 60 < thumb.bottom) << thumb.top << " " << thumb.bottom;
    EXPECT_TRUE(placed.Release(90, 60));
    EXPECT_FALSE(placed.pane->IsRepeating());
    EXPECT_EQ(placed.form.GetCaptureControl(), nullptr);
    // The release must give back the capture and also remove the timer from the form, or ticks
    // would go on reaching the pane.
    EXPECT_TRUE(placed.form.GetTimers().empty());
}

TEST_F(ScrollControlInput, ThumbDragsReanchorOnShiftAndStayInsideTheContent)
{
    // 400 high in a view of 94: a pixel of drag moves 400 / 94 pixels.
    Placed placed({0, 0, 100, 100}, {50, 400});
    OV::UIA::Image image;
    image.Resize(100, 100, true);
    placed.pane->Draw(image);
    ASSERT_EQ(placed.pane->GetVerticalThumb(), (Rect{87, 5, 95, 26}));
    EXPECT_TRUE(placed.Press(90, 10));
    EXPECT_TRUE(placed.MoveTo(90, 20));
    // Ten pixels of drag are 10 × 400 / 94 = 42.55, cut to 42.
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -42}));
    // The change of Shift takes the present place as the new start of the drag. Applying the
    // slower speed to the whole way since the press would throw the offset back to about −4.
    EXPECT_TRUE(placed.MoveTo(90, 20, Shift));
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -42})) << "no jump";
    EXPECT_TRUE(placed.MoveTo(90, 30, Shift));
    // Ten more pixels at a tenth of the speed add 4.26 to the 42 already reached.
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -46})) << "a tenth of the speed";
    EXPECT_TRUE(placed.MoveTo(90, 3000, Shift));
    // The end is 94 − 400 = −306.
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, -306})) << "held to the content's end";
    EXPECT_TRUE(placed.Release(90, 3000));
    EXPECT_EQ(placed.form.GetCaptureControl(), nullptr);
}

TEST_F(ScrollControlInput, CtrlOnAThumbScalesByTheViewsExtent)
{
    Placed placed({0, 0, 100, 100}, {50, 400});
    OV::UIA::Image image;
    image.Resize(100, 100, true);
    placed.pane->Draw(image);
    EXPECT_TRUE(placed.Press(90, 10, Ctrl));
    EXPECT_TRUE(placed.MoveTo(90, 57, Ctrl));
    EXPECT_TRUE(placed.MoveTo(90, 57, Ctrl | Shift));
    ASSERT_EQ(placed.pane->scaled.size(), 2u);
    EXPECT_FLOAT_EQ(placed.pane->scaled[0], -0.5f) << "47 pixels of a view 94 high";
    // The amount is measured from the press, not from the last move. The second move stays at 57
    // and still reports the whole way: −0.5 × 0.05 = −0.025.
    EXPECT_FLOAT_EQ(placed.pane->scaled[1], -0.025f) << "no re-anchoring in a scale drag; Shift scales by 0.05";
    EXPECT_EQ(placed.pane->GetScrollOffset(), (Point{0, 0}));
    EXPECT_TRUE(placed.Release(90, 57));
    // The end is reported once, on the release, and no button hook runs beside it.
    EXPECT_EQ(placed.pane->hooks, (std::vector<std::string>{"scale end"}));
}

TEST_F(ScrollControlInput, PlusAndMinusButtonsReportAReleaseOverThemselves)
{
    Placed placed({0, 0, 100, 80}, {400, 50});
    placed.pane->horizontalButtons = true;
    OV::UIA::Image image;
    image.Resize(100, 80, true);
    // A known opaque ground, so that a pixel the pane leaves alone can be told from one it draws.
    image.FillRect(0, 0, 100, 80, 0xFF000000);
    placed.pane->Draw(image);
    // The horizontal bar's view is 94 wide: minus at 97 − 24 + 1, plus at
    // 97 − 12, both below the view at 77 − 15 + 3 = 65.
    EXPECT_EQ(placed.pane->GetButtonRect(1), (Rect{74, 65, 86, 77}));
    EXPECT_EQ(placed.pane->GetButtonRect(0), (Rect{85, 65, 97, 77}));
    EXPECT_EQ(image.PixelAt(90, 70), 0xFF516861u) << "the plus glyph across";
    // Pixel (87, 67) lies in the button's corner, off the glyph. It shows the fill alone, while
    // (90, 70) shows the glyph.
    EXPECT_EQ(image.PixelAt(87, 67), 0xFF000000u) << "an unpressed button is not filled";

    EXPECT_TRUE(placed.Press(90, 70));
    placed.pane->Draw(image);
    EXPECT_EQ(image.PixelAt(87, 67), 0xFF516861u) << "pressed: filled";
    EXPECT_EQ(image.PixelAt(90, 70), 0xFFD0D0E0u) << "with the glyph in the highlight colour";
    EXPECT_TRUE(placed.Release(90, 70));
    EXPECT_EQ(placed.pane->hooks, (std::vector<std::string>{"horizontal plus"}));
    EXPECT_TRUE(placed.Press(80, 70));
    EXPECT_TRUE(placed.Release(10, 10)) << "released elsewhere: the press ends without its hook";
    EXPECT_EQ(placed.pane->hooks.size(), 1u);
    EXPECT_EQ(placed.form.GetCaptureControl(), nullptr);
    // A page repeat begun on the bar and let go over the plus button stops
    // without the button's action.
    EXPECT_TRUE(placed.Press(60, 70));
    EXPECT_TRUE(placed.pane->IsRepeating());
    EXPECT_TRUE(placed.Release(90, 70));
    EXPECT_FALSE(placed.pane->IsRepeating());
    EXPECT_EQ(placed.pane->hooks.size(), 1u);
}

} // namespace ScrollControlTesting
} // namespace

// The skinnable scroll bars: which bars show for a content size and how the
// view shrinks for them, where tracks, buttons and the corner go, thumb
// sizes, drags with Shift and Ctrl, page and line repeats on the host's
// timer, the wheel, what is drawn, and the library's default style.
#include "gp/src/Screen/RectNodePool.h"
#include "vgx/src/Detail/ScrollView.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using OV::UIA::Point;
using OV::UIA::Rect;
using OV::VGX::ScrollPart;
using OV::VGX::ScrollView;

namespace {
namespace ScrollViewTesting {

// Bits for the modifiers field of the mouse events. They are or-ed together where a test holds
// both keys.
constexpr uint32_t Shift = 0x10000000, Ctrl = 0x20000000;

// A host that logs what the bars ask of it.
class Bars : public ScrollView {
public:
    // The base constructor runs before frame is initialised, so it receives the address of a
    // member that gets its values just afterwards. Left and top are 0, so right and bottom equal
    // the size, which DrawnAt relies on.
    Bars(int32_t width, int32_t height) : ScrollView(&frame), frame{0, 0, width, height} {}
    void GetContentSize(int32_t& width, int32_t& height) override
    {
        width = content.x;
        height = content.y;
        ++contentAsks;
    }
    // Capture is a plain flag here. The tests read it to see that a press takes the mouse and that
    // the release gives it back.
    void BeginCapture() override { captured = true; }
    bool HasCapture() const override { return captured; }
    void EndCapture() override { captured = false; }
    // No real timer runs. The request is written down as "start id,period", and the test plays the
    // host's part by calling Ticks.
    void StartTimer(int32_t id, int32_t period) override { log.push_back("start " + Pair(id, period)); }
    void StopTimer(int32_t id) override { log.push_back("stop " + std::to_string(id)); }
    void Invalidate() override { ++invalidations; }
    // The horizontal hook answers true and the vertical one false. The scaling test ties the true
    // answer to one Invalidate for each scaled move.
    bool OnHorizontalScaleDrag(float amount) override
    {
        scaled.push_back(amount);
        return true;
    }
    bool OnVerticalScaleDrag(float amount) override
    {
        scaled.push_back(amount);
        return false;
    }
    void OnScaleDragEnd() override { log.push_back("scale end"); }
    int32_t OnButton1Action() override { return Action(1); }
    int32_t OnButton2Action() override { return Action(2); }
    int32_t OnButton3Action() override { return Action(3); }
    int32_t OnButton4Action() override { return Action(4); }

    // The size must be stored before Layout runs, because GetContentSize answers from content and
    // Layout decides from it which bars to show.
    void Show(Point size)
    {
        content = size;
        Layout();
    }
    // Press and Release send the same kind of event and differ in its last field, 1 for down and 2
    // for up. Both return what HandleMessage answers, so a test can also check whether the bars
    // took the event.
    bool Press(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent event{x, y, modifiers, 1, 1};
        return HandleMessage(OV::UIA::EventMouseButton, &event);
    }
    bool Release(int32_t x, int32_t y)
    {
        OV::UIA::MouseButtonEvent event{x, y, 0, 1, 2};
        return HandleMessage(OV::UIA::EventMouseButton, &event);
    }
    bool MoveTo(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveEvent event{x, y, modifiers};
        return HandleMessage(OV::UIA::EventMouseMove, &event);
    }
    bool Wheel(int32_t delta, uint32_t modifiers = 0)
    {
        OV::UIA::MouseWheelEvent event{0, 0, modifiers, delta};
        return HandleMessage(OV::UIA::EventMouseWheel, &event);
    }
    // Each call stands for one period of the timer started in StartTimer. The tick message carries
    // no event data.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            HandleMessage(OV::UIA::EventTimerTick, nullptr);
    }
    Rect RectOf(ScrollPart part) const { return GetPart(part).rect; }

    Rect frame;
    Point content;
    int contentAsks = 0;
    bool captured = false;
    int invalidations = 0;
    std::vector<std::string> log;
    std::vector<float> scaled;

private:
    static std::string Pair(int32_t a, int32_t b) { return std::to_string(a) + "," + std::to_string(b); }
    // The four button hooks end here, so the log shows which action was reported and in what order
    // with the timer and scale entries.
    int32_t Action(int n)
    {
        log.push_back("action " + std::to_string(n));
        return 0;
    }
};

// The frame is 100 × 80 and a bar is 12 thick, so one vertical bar leaves a view 88 wide. Margins
// do not shrink the view further: with margins of 3 the track spans 85 to 97, three pixels of it
// over the view.
TEST(ScrollViewLayout, BarsShowByModeAndContentAndTheViewGivesThemRoom)
{
    struct Case {
        const char* what;
        int32_t margins;
        // As the cases show, bar mode 0 hides a bar, 1 shows it when the content does not fit, and
        // 2 shows it regardless.
        int32_t horizontalMode, verticalMode, cornerMode;
        Point content;
        bool horizontal, vertical;
        // A track left as {} belongs to a bar that is not shown. The loop skips the comparison for
        // it.
        Rect view, horizontalTrack, verticalTrack;
    };
    const Case cases[] = {
        {"content smaller than the view: no bar", 3, 1, 1, 1, {50, 40}, false, false, {0, 0, 100, 80}, {}, {}},
        {"always shown although the content fits", 3, 1, 2, 1, {50, 40}, false, true, {0, 0, 88, 80}, {},
         {85, 3, 97, 77}},
        {"too high: the vertical bar", 0, 1, 1, 1, {50, 200}, false, true, {0, 0, 88, 80}, {}, {88, 0, 100, 80}},
        {"too wide only by the vertical bar's width", 0, 1, 1, 1, {95, 200}, true, true, {0, 0, 88, 68},
         {0, 68, 88, 80}, {88, 0, 100, 68}},
        // The horizontal bar takes 12 pixels of height, and 75 no longer
        // fits: the vertical bar shows in turn and narrows the view.
        {"the horizontal bar brings the vertical one", 0, 1, 1, 1, {150, 75}, true, true, {0, 0, 88, 68},
         {0, 68, 88, 80}, {88, 0, 100, 68}},
        {"vertical bar never shown", 0, 1, 0, 1, {150, 75}, true, false, {0, 0, 100, 68}, {0, 68, 100, 80}, {}},
        {"corner kept with a lone vertical bar", 3, 1, 1, 2, {50, 200}, false, true, {0, 0, 88, 80}, {},
         {85, 3, 97, 62}},
        {"corner kept with a lone horizontal bar", 3, 1, 1, 2, {150, 40}, true, false, {0, 0, 100, 68},
         {3, 65, 82, 77}, {}},
    };
    for (const Case& c : cases) {
        Bars bars(100, 80);
        bars.SetBarMargins(c.margins);
        bars.SetHorizontalBarMode(c.horizontalMode);
        bars.SetVerticalBarMode(c.verticalMode);
        // A plain field, unlike the modes set through methods above, so it has to be in place
        // before Show runs the layout. With mode 2 the track ends before the corner: 80 − 12 − 2 ×
        // 3 = 62.
        bars.cornerSquareMode = c.cornerMode;
        bars.Show(c.content);
        EXPECT_EQ(bars.IsHorizontalBarShown(), c.horizontal) << c.what;
        EXPECT_EQ(bars.IsVerticalBarShown(), c.vertical) << c.what;
        EXPECT_EQ(bars.GetViewRect(), c.view) << c.what;
        if (c.horizontal)
            EXPECT_EQ(bars.RectOf(OV::VGX::HorizontalTrackPart), c.horizontalTrack) << c.what;
        if (c.vertical)
            EXPECT_EQ(bars.RectOf(OV::VGX::VerticalTrackPart), c.verticalTrack) << c.what;
        // The corner has the same rectangle in all cases, with or without bars and whatever the
        // margins. Whether it is drawn is a separate matter, tested with the drawing.
        EXPECT_EQ(bars.RectOf(OV::VGX::CornerPart), (Rect{88, 68, 100, 80})) << c.what;
    }
}

TEST(ScrollViewLayout, ContentInsetsFreeTheFrameEdgesAndViewInsetsOnlyTheView)
{
    // Content insets of 2 turn the frame into (2, 2, 98, 78). The bar takes 12 from the right,
    // leaving 86, and the view insets of 1 then give (3, 3, 85, 77).
    Bars bars(100, 80);
    bars.SetContentInsets(2);
    bars.viewInsets = {1, 1, 1, 1};
    bars.Show({50, 200});
    EXPECT_TRUE(bars.IsVerticalBarShown());
    EXPECT_EQ(bars.GetViewRect(), (Rect{3, 3, 85, 77}));
    // The track is measured from the inset edge at 98: less the margin of 3 is 95, less the
    // thickness of 12 is 83. The view insets play no part in it.
    EXPECT_EQ(bars.RectOf(OV::VGX::VerticalTrackPart), (Rect{83, 5, 95, 75})) << "margins inside the insets";
    EXPECT_EQ(bars.RectOf(OV::VGX::CornerPart), (Rect{86, 66, 98, 78})) << "no margins for the corner";
}

TEST(ScrollViewLayout, ContentThatFitsStaysAtTheOriginAndALongOneGetsAThumbOfFourPixels)
{
    Bars fits(100, 80);
    fits.Show({50, 40});
    // Scrolled positions are zero or negative, since they are offsets of the content. With nothing
    // to scroll the request is pulled back to 0 on both axes.
    fits.SetScrollPosition(-10, -10);
    EXPECT_EQ(fits.GetScrollPosition(), (Point{0, 0}));
    // The setter is enough to bring the bar up; no Layout call follows. The track is (85, 3, 97,
    // 77), and the thumb margin of 2 on each side gives (87, 5, 95, 75).
    fits.SetVerticalBarMode(2);
    EXPECT_EQ(fits.RectOf(OV::VGX::VerticalThumbPart), (Rect{87, 5, 95, 75})) << "the thumb fills its track";

    // Exactly as high as the view, the bar forced on: full length, at the
    // start.
    Bars equal(100, 80);
    equal.SetBarMargins(0);
    equal.SetVerticalBarMode(2);
    equal.Show({50, 80});
    EXPECT_EQ(equal.RectOf(OV::VGX::VerticalThumbPart), (Rect{90, 2, 98, 78}));

    // A thousand times the view: 4 pixels long, hit over 16 centred on it.
    Bars tall(100, 100);
    tall.SetBarMargins(0);
    // In proportion the thumb would be 96 × 100 / 100000, less than a tenth of a pixel, so the
    // minimum of 4 applies.
    tall.Show({50, 100000});
    EXPECT_EQ(tall.RectOf(OV::VGX::VerticalThumbPart), (Rect{90, 2, 98, 6}));
    // The thumb covers 2 to 6 with its centre at 4, and 16 pixels around that reach down to 12. So
    // 11 still hits the thumb and 13 counts as below it.
    EXPECT_TRUE(tall.Press(92, 11));
    EXPECT_EQ(tall.GetPressedPart(), OV::VGX::VerticalThumbPressed) << "inside the enlarged hit area";
    tall.Release(92, 11);
    EXPECT_TRUE(tall.Press(92, 13));
    EXPECT_EQ(tall.GetPressedPart(), OV::VGX::BelowThumbPressed) << "below it";
    tall.Release(92, 13);

    // Content that shrinks pulls the position back to its end.
    tall.SetScrollPosition(0, -5000);
    tall.Show({50, 1000});
    EXPECT_EQ(tall.GetScrollPosition(), (Point{0, -900}));
}

// Each button is a square of 12 and the gap of 2 stands both between the buttons and before the
// track. Both at the start thus gives 0 to 12, 14 to 26, and a track from 28.
TEST(ScrollViewLayout, ButtonsTakeTheirPlacesByArrangementWithTheGapBetween)
{
    struct Case {
        const char* what;
        int32_t buttonMode, arrangement;
        Rect up, down, track;
    };
    const Case cases[] = {
        {"both at the start", 1, 1, {88, 0, 100, 12}, {88, 14, 100, 26}, {88, 28, 100, 100}},
        {"both at the end", 1, 2, {88, 74, 100, 86}, {88, 88, 100, 100}, {88, 0, 100, 72}},
        {"one at each end", 1, 3, {88, 0, 100, 12}, {88, 88, 100, 100}, {88, 14, 100, 86}},
        {"the library default is one at each end", 1, 0, {88, 0, 100, 12}, {88, 88, 100, 100},
         {88, 14, 100, 86}},
        {"plus and minus buttons always sit at the end", 2, 1, {88, 74, 100, 86}, {88, 88, 100, 100},
         {88, 0, 100, 72}},
    };
    for (const Case& c : cases) {
        Bars bars(100, 100);
        bars.SetBarMargins(0);
        bars.SetButtonGap(2);
        // The arrangement is a plain field, so it is set before Show lays the bars out.
        // Arrangement 0 defers to the library's choice, and button mode 2 overrides arrangement 1.
        bars.buttonArrangement = c.arrangement;
        bars.SetButtonMode(c.buttonMode);
        bars.Show({50, 1000});
        EXPECT_EQ(bars.RectOf(OV::VGX::Button3Part), c.up) << c.what;
        EXPECT_EQ(bars.RectOf(OV::VGX::Button4Part), c.down) << c.what;
        EXPECT_EQ(bars.RectOf(OV::VGX::VerticalTrackPart), c.track) << c.what;
    }

    // The horizontal bar alike along x.
    Bars wide(100, 100);
    wide.SetBarMargins(0);
    wide.SetButtonGap(2);
    wide.SetButtonMode(1);
    wide.Show({1000, 50});
    EXPECT_EQ(wide.RectOf(OV::VGX::Button1Part), (Rect{0, 88, 12, 100}));
    EXPECT_EQ(wide.RectOf(OV::VGX::Button2Part), (Rect{88, 88, 100, 100}));
    EXPECT_EQ(wide.RectOf(OV::VGX::HorizontalTrackPart), (Rect{14, 88, 86, 100}));
}

// 400 high in a view of 100: the thumb is a quarter of its 96-pixel
// track, and a pixel of drag moves the content by four.
TEST(ScrollViewDrag, ShiftMidDragReanchorsAndGoesOnAtATenthOfTheSpeed)
{
    Bars bars(100, 100);
    bars.SetBarMargins(0);
    bars.Show({50, 400});
    // The thumb's length is 96 × 100 / 400 = 24, starting at the thumb margin of 2.
    ASSERT_EQ(bars.RectOf(OV::VGX::VerticalThumbPart), (Rect{90, 2, 98, 26}));
    EXPECT_TRUE(bars.Press(92, 5));
    EXPECT_TRUE(bars.captured);
    EXPECT_TRUE(bars.MoveTo(92, 15));
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -40}));
    // The mouse has not moved, but the speed has changed. Measured from the first anchor, the ten
    // pixels at a tenth of the speed would throw the content back to −4, so the drag must take a
    // new anchor here.
    EXPECT_TRUE(bars.MoveTo(92, 15, Shift));
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -40})) << "no jump when Shift goes down";
    // Ten pixels × 4 × 0.1 = 4 on top of the −40 reached before.
    EXPECT_TRUE(bars.MoveTo(92, 25, Shift));
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -44})) << "ten pixels at a tenth of the speed";
    EXPECT_TRUE(bars.MoveTo(92, 25));
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -44})) << "no jump when Shift goes up";
    // The mouse is far outside the frame, yet the move is handled because the press still holds.
    // The 475 pixels would ask for 1900 more, and the end lies at 100 − 400 = −300.
    EXPECT_TRUE(bars.MoveTo(92, 500));
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -300})) << "held to the content's end";
    EXPECT_TRUE(bars.Release(92, 500));
    EXPECT_FALSE(bars.captured);
    EXPECT_FALSE(bars.MoveTo(92, 10)) << "nothing pressed: moves are not the bars'";
}

TEST(ScrollViewDrag, CtrlOnTheThumbScalesInsteadOfScrolling)
{
    // The content is wide and low, so the horizontal bar shows and its thumb is the one pressed,
    // which leads to OnHorizontalScaleDrag.
    Bars bars(100, 100);
    bars.SetBarMargins(0);
    bars.Show({400, 50});
    const Rect thumb = bars.RectOf(OV::VGX::HorizontalThumbPart);
    EXPECT_TRUE(bars.Press(thumb.left + 2, 92, Ctrl));
    // Read after the press, so that a redraw asked for by the press itself does not count.
    int before = bars.invalidations;
    // A move to the left gives a positive amount. The second move stays at the same x and still
    // reports 50 pixels, 0.5 × 0.05 = 0.025, which shows that the anchor was not moved by the
    // first.
    bars.MoveTo(thumb.left + 2 - 50, 92, Ctrl);
    bars.MoveTo(thumb.left + 2 - 50, 92, Ctrl | Shift);
    ASSERT_EQ(bars.scaled.size(), 2u);
    EXPECT_FLOAT_EQ(bars.scaled[0], 0.5f) << "50 pixels of a 100-pixel view";
    EXPECT_FLOAT_EQ(bars.scaled[1], 0.025f) << "Shift: the anchor stays, the amount is scaled by 0.05";
    EXPECT_EQ(bars.invalidations, before + 2) << "the hook asked for a redraw each time";
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, 0}));
    // The release lies away from the thumb and still ends the scaling. The log then holds a single
    // entry, so no timer was started for this drag.
    bars.Release(0, 0);
    EXPECT_EQ(bars.log, (std::vector<std::string>{"scale end"}));
}

TEST(ScrollViewRepeat, PagingBelowTheThumbStopsOnceTheThumbHasPassedTheMouse)
{
    Bars bars(100, 100);
    bars.SetBarMargins(0);
    bars.Show({50, 1000});
    // At position 0 the thumb is at the top of the track, about 10 pixels long, so y = 60 lies
    // well below it.
    EXPECT_TRUE(bars.Press(92, 60));
    EXPECT_EQ(bars.GetPressedPart(), OV::VGX::BelowThumbPressed);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -100})) << "one page at once";
    EXPECT_TRUE(bars.captured);
    EXPECT_EQ(bars.log, (std::vector<std::string>{"start 0,1"}));
    // The press has already scrolled one page. The delay before the first repeat keeps a short
    // click from turning into several pages.
    bars.Ticks(9);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -100})) << "the first repeat waits ten ticks";
    bars.Ticks(1);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -200}));
    bars.Ticks(1);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -300})) << "then one a tick";
    // Three of these ticks scroll, to −600, and the others do nothing. At −500 the thumb ends just
    // short of 60; at −600 it starts at about 2 + 96 × 0.6 = 59.6 and reaches the mouse.
    bars.Ticks(20);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -600})) << "the button is still held";
    const Rect thumb = bars.RectOf(OV::VGX::VerticalThumbPart);
    EXPECT_TRUE(thumb.top <= 60 && 60 < thumb.bottom) << "the thumb lies under the mouse";
    // The release ends the timer and the capture together, even though the paging had come to rest
    // earlier.
    EXPECT_TRUE(bars.Release(92, 60));
    EXPECT_EQ(bars.log.back(), "stop 0");
    EXPECT_FALSE(bars.captured);
}

TEST(ScrollViewRepeat, LineButtonsRepeatAndActionButtonsReportTheirRelease)
{
    Bars bars(100, 100);
    bars.SetBarMargins(0);
    bars.SetButtonMode(1);
    bars.Show({50, 1000});
    // With one button at each end, y = 95 falls on the last 12 pixels, Button4Part. The press
    // scrolls one line of 10 at once.
    EXPECT_TRUE(bars.Press(92, 95));
    EXPECT_EQ(bars.GetPressedPart(), OV::VGX::Button4Pressed);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -10}));
    // The tenth, eleventh and twelfth ticks each add a line: 10 + 3 × 10 = 40.
    bars.Ticks(12);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -40}));
    bars.Release(92, 95);
    bars.Press(92, 5);
    EXPECT_EQ(bars.GetPressedPart(), OV::VGX::Button3Pressed);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -30}));
    // The capture lost ends the repeat like a release.
    EXPECT_TRUE(bars.HandleMessage(OV::VGX::EventCaptureCancelled, nullptr));
    EXPECT_EQ(bars.GetPressedPart(), OV::VGX::NothingPressed);
    EXPECT_EQ(bars.log.back(), "stop 0");

    // In mode 3 the same button reports an action in place of scrolling. The log is emptied so
    // that the entries of the line repeat do not mix with it.
    bars.SetButtonMode(3);
    bars.log.clear();
    EXPECT_TRUE(bars.Press(92, 95));
    EXPECT_EQ(bars.GetPressedPart(), OV::VGX::Action4Pressed);
    EXPECT_TRUE(bars.captured);
    EXPECT_EQ(bars.GetScrollPosition(), (Point{0, -30})) << "an action button does not scroll";
    // The action is reported although the mouse has left the button. As it is the log's sole
    // entry, the press started no timer.
    bars.Release(50, 50);
    EXPECT_EQ(bars.log, (std::vector<std::string>{"action 4"}));
}

// A notch is 120 units, so −240 is two notches: 2 × 10 pixels by lines or 2 × 88 = 176 by views.
// The content of 400 allows 312, so none of the downward cases is cut short by the end.
TEST(ScrollViewWheel, NotchesScrollByLineStepsOrViewSizesByMode)
{
    struct Case {
        const char* what;
        int32_t mode;
        int32_t delta;
        uint32_t modifiers;
        Point position;
    };
    // Both bars show: the view is 88 × 88.
    const Case cases[] = {
        {"two notches down, step 10", 1, -240, 0, {0, -20}},
        {"Ctrl: two view heights", 1, -240, Ctrl, {0, -176}},
        {"Shift: sideways", 1, -240, Shift, {-20, 0}},
        {"Ctrl and Shift: two view widths", 1, -240, Ctrl | Shift, {-176, 0}},
        {"mode 2 the reverse", 2, -240, 0, {-20, 0}},
        {"mode 2 with Shift", 2, -240, Shift, {0, -20}},
        {"mode 0 does not scroll", 0, -240, 0, {0, 0}},
        {"half a notch of step 10", 1, -60, 0, {0, -5}},
        {"up at the top stays", 1, 240, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so each starts at position 0 and the expected value is the
        // whole movement.
        Bars bars(100, 100);
        bars.SetBarMargins(0);
        bars.wheelMode = c.mode;
        bars.Show({400, 400});
        EXPECT_TRUE(bars.Wheel(c.delta, c.modifiers)) << c.what << ": handled in every mode";
        EXPECT_EQ(bars.GetScrollPosition(), c.position) << c.what;
    }
}

// Paints the bars over black and answers the pixel at a point.
uint32_t DrawnAt(Bars& bars, int32_t x, int32_t y)
{
    // The image is as large as the frame and opaque black, so a pixel the bars do not paint comes
    // back as 0xFF000000. The region covers the whole frame, which keeps clipping out of the
    // result. Callers ask for regions with InitRegions first.
    OV::UIA::Image image;
    image.Resize(bars.frame.right, bars.frame.bottom, true);
    image.FillRect(0, 0, bars.frame.right, bars.frame.bottom, 0xFF000000);
    OV::GP::Region everything;
    everything.SetRect(0, 0, bars.frame.right, bars.frame.bottom);
    bars.Draw(image, everything);
    return image.PixelAt(x, y);
}

TEST(ScrollViewDrawing, ThumbsTracksButtonsAndTheCornerWhereTheUserSeesThem)
{
    // DrawnAt builds a Region, so the drawing runs between InitRegions and ExitRegions.
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        constexpr uint32_t Black = 0xFF000000, Thumb = 0xFF516861, Grey = 0xFFB0B0B0;
        // A lone vertical bar, margins 3: its track (85, 3, 97, 77) is not
        // painted, the solid thumb outlines it and fills itself.
        Bars bars(100, 80);
        bars.Show({50, 200});
        struct Probe {
            const char* what;
            int32_t x, y;
            uint32_t expected;
        };
        // The thumb here is 70 × 80 / 200 = 28 high, from 5 to 33, so y = 10 is on it and y = 60
        // below it. The point (94, 74) lies within both the track and the corner's rectangle, and
        // stays black while no corner is drawn.
        const Probe lone[] = {
            {"thumb", 90, 10, Thumb},
            {"the track's outline", 85, 60, Thumb},
            {"the outline leaves the corner pixel", 85, 3, Black},
            {"inside the track below the thumb", 90, 60, Black},
            {"no corner square with one bar", 94, 74, Black},
        };
        for (const Probe& probe : lone)
            EXPECT_EQ(DrawnAt(bars, probe.x, probe.y), probe.expected) << probe.what;
        bars.cornerSquareMode = 2;
        // Changing the field has no effect on the rectangles by itself. This layout shortens the
        // track to end at 62, clear of the corner square.
        bars.Layout();
        EXPECT_EQ(DrawnAt(bars, 94, 74), Grey) << "corner mode 2 draws the square";

        // Solid tracks and plus/minus buttons: the glyph in the button's
        // colour on the track's; a pressed button swaps them.
        Bars buttons(100, 100);
        buttons.SetBarMargins(0);
        buttons.SetButtonGap(0);
        buttons.SetVerticalTrackMode(OV::VGX::PanelColour);
        buttons.SetHorizontalTrackMode(OV::VGX::PanelColour);
        buttons.SetButtonMode(2);
        buttons.Show({50, 1000});
        const Rect plus = buttons.RectOf(OV::VGX::Button3Part);
        // Mode 2 puts both buttons at the end, and without a gap they are 76 to 88 and 88 to 100.
        ASSERT_EQ(plus, (Rect{88, 76, 100, 88}));
        // The plus is centred on (94, 82) and the minus on (94, 94), each with thin bars, so the
        // probes sit a few pixels off centre. The track is probed at x = 89, left of the thumb,
        // which starts at 90.
        const Probe glyphs[] = {
            {"plus: the bar across", 92, 81, Thumb},
            {"plus: the bar down", 93, 83, Thumb},
            {"plus: beside its bars", 91, 79, Grey},
            {"minus: across", 92, 93, Thumb},
            {"minus: no bar down", 93, 97, Grey},
            {"track", 89, 50, Grey},
        };
        for (const Probe& probe : glyphs)
            EXPECT_EQ(DrawnAt(buttons, probe.x, probe.y), probe.expected) << probe.what;
        // The button is left pressed on purpose, since the swapped colours belong to the pressed
        // state and both following draws need it.
        buttons.Press(92, 80);
        EXPECT_EQ(buttons.GetPressedPart(), OV::VGX::Action3Pressed);
        EXPECT_EQ(DrawnAt(buttons, 92, 81), Grey) << "pressed: the glyph in the track's colour";
        EXPECT_EQ(DrawnAt(buttons, 91, 79), Thumb) << "on the button's";
    }
    OV::GP::ExitRegions();
}

// Insets, margins, gaps and thicknesses are the host's to choose: at their
// extremes the bars are laid out, drawn, pressed and wheeled within 32 bits
// (UBSan watches), and a thumb stays inside its track even for a position
// set beyond the content.
TEST(ScrollViewLayout, ExtremeInsetsMarginsAndThicknessesStayWithinThirtyTwoBits)
{
    constexpr int32_t Most = std::numeric_limits<int32_t>::max(), Least = std::numeric_limits<int32_t>::min();
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        struct Case {
            const char* what;
            // A function, since some cases use setters, one writes a plain field and others need
            // two calls.
            std::function<void(Bars&)> set;
        };
        const Case cases[] = {
            {"content insets of 2^31 − 1", [](Bars& bars) { bars.SetContentInsets(Most); }},
            {"content insets of −2^31", [](Bars& bars) { bars.SetContentInsets(Least); }},
            {"view insets at both extremes", [](Bars& bars) { bars.viewInsets = {Least, Most, Least, Most}; }},
            {"bar margins of 2^31 − 1", [](Bars& bars) { bars.SetBarMargins(Most); }},
            {"a button gap of 2^31 − 1",
             [](Bars& bars) {
                 bars.SetButtonMode(1);
                 bars.SetButtonGap(Most);
             }},
            {"plus and minus buttons, a button gap of 2^31 − 1",
             [](Bars& bars) {
                 bars.SetButtonMode(2);
                 bars.SetButtonGap(Most);
             }},
            {"thumb margins −2^31 along, 2^31 − 1 across", [](Bars& bars) { bars.SetThumbMargin(Least, Most); }},
            {"thumb margins 2^31 − 1 along, −2^31 across", [](Bars& bars) { bars.SetThumbMargin(Most, Least); }},
            {"a bar thickness of 2^31 − 1", [](Bars& bars) { bars.SetBarThickness(Most, true); }},
            {"a bar thickness of −2^31", [](Bars& bars) { bars.SetBarThickness(Least, true); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Bars bars(100, 80);
            // The content is stored without Show, so that the one explicit Layout runs after the
            // setting under test, which the viewInsets case needs.
            bars.content = {400, 400};
            c.set(bars);
            bars.Layout();
            bars.SetScrollPosition(-50, -50);
            DrawnAt(bars, 10, 10);
            // With ordinary settings these two points lie on the vertical and the horizontal bar.
            // At the extremes they may hit something else, so the answers are not checked; the
            // calls just have to finish within range.
            bars.Press(90, 40);
            bars.Release(90, 40);
            bars.Press(40, 75);
            bars.Release(40, 75);
            bars.Wheel(-240);
            const Point position = bars.GetScrollPosition();
            // The lower bound is −(2^31 − 1) and not −2^31, so the position can still be negated
            // in 32 bits.
            EXPECT_TRUE(position.x <= 0 && position.x >= -Most && position.y <= 0 && position.y >= -Most);
        }

        // Positions set beyond the content either way.
        for (int32_t beyond : {-Most, Most}) {
            SCOPED_TRACE(beyond);
            Bars bars(100, 80);
            bars.Show({400, 400});
            // The third argument is what sets this call apart from those above, which hold the
            // position to the content. The thumb has to stay in its track whatever the position
            // becomes.
            bars.SetScrollPosition(beyond, beyond, true);
            DrawnAt(bars, 10, 10);
            for (auto [track, thumb] : {std::pair{OV::VGX::VerticalTrackPart, OV::VGX::VerticalThumbPart},
                                        std::pair{OV::VGX::HorizontalTrackPart, OV::VGX::HorizontalThumbPart}}) {
                // Both axes get the same check, comparing all four edges, so a thumb that is
                // shifted or too long fails alike.
                const Rect outer = bars.RectOf(track), inner = bars.RectOf(thumb);
                EXPECT_TRUE(inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
                            inner.bottom <= outer.bottom)
                    << "thumb " << inner.left << "," << inner.top << "," << inner.right << "," << inner.bottom;
            }
        }
    }
    OV::GP::ExitRegions();
}

TEST(ScrollViewStyle, TheDefaultStyleLivesFromStartUpToShutDownAndRestoresTheDefaults)
{
    // The library may already be running when this test starts, and then a style would exist.
    // Shutting it down first makes the null check below meaningful.
    Shutdown_VGX();
    OV::GP::InitRegions();
    EXPECT_EQ(OV::VGX::GetDefaultScrollStyle(), nullptr);
    ASSERT_TRUE(Init_VGX(OV::VGX::LibraryVersion, OV::VGX::LibraryBuild));
    const ScrollView* style = OV::VGX::GetDefaultScrollStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetFrame(), Rect{}) << "over an empty frame";

    Bars bars(100, 100);
    // Each value set from here on differs from its default, for example margins of 0 against 3 and
    // a thickness of 15 against 12. A setting that ApplyDefaultStyle passed over would therefore
    // show up below.
    bars.SetBarMargins(0);
    bars.SetButtonGap(5);
    bars.SetButtonMode(2);
    bars.SetBarThickness(15, true);
    bars.SetThumbAndButtonColor(0xFFFF0000);
    bars.SetVerticalTrackPicture(472);
    bars.SetVerticalTrackMode(OV::VGX::PanelBorderedPicture);
    bars.SetThumbMargin(0, 0);
    bars.wheelMode = 0;
    bars.fineFactorVertical = 0.5f;
    bars.viewInsets.left = 4;
    bars.ApplyDefaultStyle();
    EXPECT_EQ(bars.GetBarMargins().left, 3);
    EXPECT_EQ(bars.GetButtonGap(), 3);
    EXPECT_EQ(bars.GetButtonMode(), 0);
    // The test calls neither Show nor Layout, so the thickness of 12 has to reach the rectangles
    // through ApplyDefaultStyle itself.
    EXPECT_EQ(bars.RectOf(OV::VGX::VerticalTrackPart).Width(), 12);
    EXPECT_EQ(bars.RectOf(OV::VGX::CornerPart).Height(), 12);
    EXPECT_EQ(bars.GetThumbColor(), 0xFF516861u);
    EXPECT_EQ(bars.GetPart(OV::VGX::Button2Part).panel.GetColor(), 0xFF516861u);
    // Mode and picture number are checked apart, because a mode reset alone would leave the old
    // picture 472 behind for the next picture mode.
    EXPECT_EQ(bars.GetPart(OV::VGX::VerticalTrackPart).panel.GetMode(), uint32_t(OV::VGX::PanelNone));
    EXPECT_EQ(bars.GetPart(OV::VGX::VerticalTrackPart).panel.GetPictureId(), 0);
    EXPECT_EQ(bars.GetThumbMargin(), (Point{2, 2}));
    EXPECT_EQ(bars.wheelMode, 1);
    EXPECT_FLOAT_EQ(bars.fineFactorVertical, 0.1f);
    EXPECT_EQ(bars.viewInsets.left, 0);

    Shutdown_VGX();
    EXPECT_EQ(OV::VGX::GetDefaultScrollStyle(), nullptr);
    // Mode 2 differs from the style's 0, so a style still being applied here would be noticed.
    bars.SetButtonMode(2);
    bars.ApplyDefaultStyle();
    EXPECT_EQ(bars.GetButtonMode(), 2) << "no style after the shut-down: nothing changes";
    OV::GP::ExitRegions();
}

} // namespace ScrollViewTesting
} // namespace

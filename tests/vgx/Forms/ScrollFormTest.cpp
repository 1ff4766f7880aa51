// A scrolling form placed in a window manager: its frame and content
// sizes, the bars it shows, events reaching its controls in content
// coordinates (or not at all, over the bars), drops, the bars driven by
// clicks, ticks, drags and the wheel through the manager, what the manager
// paints into its back buffer, and bars skinned with the module's own
// pictures.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/support/Commands.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>

using FormTesting::Log;
using FormTesting::Probe;
using OV::UIA::Point;
using OV::UIA::Rect;
using OV::UIA::Size;
using OV::VGX::ScrollForm;
using OV::VGX::ScrollView;

namespace {
namespace ScrollFormTesting {

// Thumb and Track are the colours the plain bars are expected to have in the painted buffer, while
// Red and Green belong to the test's own patches. None of the four is equal to another, so a pixel
// test cannot mistake a bar for content.
constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Thumb = 0xFF516861, Track = 0xFFB0B0B0;

// A solid rectangle that accepts what is dropped on it.
class Patch : public OV::VGX::Control {
public:
    Patch(Rect rect, uint32_t colour, uint32_t layer) : colour_(colour)
    {
        SetRect(rect);
        SetLayer(layer);
        // Draw fills the whole rectangle, and the tests give it colours with a full alpha byte, so
        // the patch can declare that nothing beneath shows through.
        transparent = false;
    }
    void Draw(OV::UIA::Image& image) override
    {
        // The rectangle is in content coordinates and is used as it stands, with no allowance for
        // scrolling. The shift has to come from outside: a patch at content y 120 must show at y
        // 20 when the form is scrolled by 100.
        const Rect& rect = GetRect();
        image.FillRect(rect.left, rect.top, rect.Width(), rect.Height(), colour_);
    }
    bool OnEvent(int32_t code, void* data) override
    {
        // The drag-over message is the one a patch answers itself; the others, the drop included,
        // go to the base class.
        if (code != OV::UIA::EventDragOver)
            return Control::OnEvent(code, data);
        const auto* drag = static_cast<const OV::UIA::DragEvent*>(data);
        // Keeps the point as the control received it. The test compares it with the frame point it
        // sent, and so sees whether the scroll position was added on the way.
        dropPoint = {drag->x, drag->y};
        return true;
    }
    // This value lies outside the patches the tests create, so it means that no drag has arrived
    // yet.
    Point dropPoint{-1, -1};

private:
    uint32_t colour_;
};

// A realized form with 400 × 300 of content in a 200 × 150 frame, so both bars show. They are 12
// thick and leave a view of 188 × 138, which allows positions from (0, 0) down to (-212, -162).
// The probe covers the whole content and logs the messages it gets as "name:code@x,y", or without
// a point for keys.
struct Placed : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        form = new ScrollForm;
        // On a scrolling form SetSize sets the content's size, while GetSize answers with the
        // frame's. The frame is set by AddForm below.
        form->SetSize({400, 300});
        form->Realize();
        probe = new Probe(log, "probe", {0, 0, 400, 300}, 1);
        form->AddControl(probe);
        // The last two numbers are the right and bottom edges, not a width and height. With the
        // origin at (0, 0) the two look the same here; other tests place forms elsewhere.
        manager.AddForm(form, 0, 0, 200, 150, true);
    }
    void TearDown() override
    {
        // The form leaves the manager before it is deleted, so the manager is not left with a
        // pointer to a dead form. When SetUp stops at its assertion, TearDown still runs, and
        // deleting the null form does nothing.
        manager.RemoveAllForms();
        delete form;
        OV::GP::ExitRegions();
    }
    // Sends a button message in manager coordinates, which are also the form's frame coordinates
    // because the form lies at (0, 0). Action 1 presses and 2 releases. The result says whether
    // something took the message; a probe that merely logs it leaves it false.
    bool Button(int32_t x, int32_t y, int32_t action, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent event{x, y, modifiers, 1, action};
        return manager.HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    bool MoveTo(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveEvent event{x, y, modifiers};
        return manager.HandleEvent(OV::UIA::EventMouseMove, &event);
    }
    void Ticks(int count)
    {
        // Repeats of the bar buttons are counted in ticks and not in elapsed time, so the tests
        // run them as fast as they like and always get the same positions.
        for (int i = 0; i < count; ++i)
            manager.HandleEvent(OV::UIA::EventTimerTick, nullptr);
    }
    bool Heard(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    Point Position() { return form->GetScrollView().GetScrollPosition(); }

    OV::VGX::WindowManager manager;
    ScrollForm* form = nullptr;
    Probe* probe = nullptr;
    Log log;
};

TEST(ScrollFormSizes, TheFrameIsTheSizeTowardsTheWindowAndTheBarsFollowTheContent)
{
    // The regions are set up before the first form exists. The inner block ends the life of the
    // forms before ExitRegions takes the regions down again.
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        struct Case {
            const char* what;
            Size content;
            bool horizontal, vertical;
            Rect view;
        };
        // The second case needs the layout to look twice. A width of 400 exceeds 200, so a
        // horizontal bar of 12 appears and leaves a height of 138, which is now too small for 150.
        // In the third the vertical bar leaves a width of 188, still enough for 150, so no second
        // bar follows.
        const Case cases[] = {
            {"content as large as the frame", {200, 150}, false, false, {0, 0, 200, 150}},
            {"wider: the horizontal bar, whose height brings the vertical one", {400, 150}, true, true,
             {0, 0, 188, 138}},
            {"higher", {150, 400}, false, true, {0, 0, 188, 150}},
        };
        for (const Case& c : cases) {
            ScrollForm form;
            form.SetSize(c.content);
            EXPECT_EQ(form.GetSize(), (Size{200, 150})) << c.what << ": a new form's frame";
            EXPECT_EQ(form.GetDefaultSize(), c.content) << c.what;
            EXPECT_EQ(form.GetScrollView().IsHorizontalBarShown(), c.horizontal) << c.what;
            EXPECT_EQ(form.GetScrollView().IsVerticalBarShown(), c.vertical) << c.what;
            EXPECT_EQ(form.GetScrollView().GetViewRect(), c.view) << c.what;
        }
    }
    OV::GP::ExitRegions();
}

TEST_F(Placed, ClicksOnTheBarsReachNoControlAndTheViewDeliversContentCoordinates)
{
    // The hover must be established first. Without it the press on the bar would have no control
    // to send the mouse-left message to, and the log compared below would be empty.
    MoveTo(50, 50);
    EXPECT_TRUE(Heard("probe:1003@50,50")) << "the mouse entered the control";
    log.clear();
    // The vertical bar's track, below its thumb: a page down.
    EXPECT_TRUE(Button(194, 100, 1));
    EXPECT_EQ(log, (Log{"probe:1004@194,100"})) << "only the mouse-left message";
    // A page is the height of the view, 138, and not that of the frame, 150. Positions are zero or
    // negative: they give the place of the content's origin relative to the view.
    EXPECT_EQ(Position(), (Point{0, -138}));
    // Ends the press on the track before the position is set by hand, so that the next press
    // starts afresh.
    Button(194, 100, 2);
    form->GetScrollView().SetScrollPosition(0, -100);
    log.clear();
    EXPECT_FALSE(Button(30, 20, 1));
    EXPECT_TRUE(Heard("probe:1000@30,120")) << "y = 20 scrolled by 100";
    log.clear();
    // Outside the view (the corner) nothing reaches the controls...
    EXPECT_TRUE(MoveTo(195, 145));
    // The leave message carries the frame point unchanged, although the content is scrolled by
    // 100. The captured move further down goes to the same point and arrives as y = 145 + 100 =
    // 245, so the two kinds of message must not be treated alike.
    EXPECT_EQ(log, (Log{"probe:1004@195,145"}));
    // ...unless one holds the capture: a drag goes on outside the view.
    probe->CaptureMouse();
    log.clear();
    MoveTo(195, 145);
    EXPECT_EQ(log, (Log{"probe:1001@195,245"}));
    // The capture is given back so that it does not outlast the test and reach into the fixture's
    // tear-down.
    probe->ReleaseMouse();
}

TEST_F(Placed, KeysReachTheControlsAsInAnyForm)
{
    // The position is put between the two ends, 0 and -162, so that a key taken by the bars would
    // show as a change in either direction.
    form->GetScrollView().SetScrollPosition(0, -50);
    OV::UIA::KeyEvent key{};
    key.keyCode = 0x26;
    manager.HandleEvent(OV::UIA::EventKeyDown, &key);
    EXPECT_EQ(log, (Log{"probe:1100"}));
    EXPECT_EQ(Position(), (Point{0, -50})) << "the bars take no keys";
}

TEST_F(Placed, TheMouseLeavingTheFormReachesTheControlThatHadIt)
{
    ScrollForm below;
    below.SetSize({200, 50});
    // The second form lies directly beneath the first, from y 150 to 200. Its content of 200 × 50
    // fits its frame exactly, so it shows no bars of its own.
    manager.AddForm(&below, 0, 150, 200, 200, true);
    MoveTo(50, 50);
    log.clear();
    MoveTo(50, 170);
    EXPECT_TRUE(Heard("probe:1004@50,170")) << "the hover ends although the point is outside the view";
    // The second form is a local and dies before the fixture's manager does, so it has to be taken
    // out here.
    manager.RemoveForm(&below);
}

TEST_F(Placed, DropsOnTheBarsAreRefusedAndOnTheViewArriveInContentCoordinates)
{
    // Layer 5 puts the patch above the fixture's probe on layer 1, so the drag finds the patch
    // first.
    auto* target = new Patch({0, 0, 400, 300}, Green, 5);
    form->AddControl(target);
    form->GetScrollView().SetScrollPosition(-30, -10);
    OV::UIA::DragEvent drag{};
    drag.x = 194;
    drag.y = 50;
    EXPECT_FALSE(manager.HandleEvent(OV::UIA::EventDragOver, &drag)) << "over the vertical bar";
    EXPECT_EQ(target->dropPoint, (Point{-1, -1}));
    drag.x = 20;
    EXPECT_TRUE(manager.HandleEvent(OV::UIA::EventDragOver, &drag));
    // The frame point (20, 50) less the scroll position (-30, -10) gives the content point (50,
    // 60).
    EXPECT_EQ(target->dropPoint, (Point{50, 60}));
    // The form changes the caller's own record while a control looks at it. It must restore it, or
    // whoever reads the record next would find a content point in place of a manager point.
    EXPECT_EQ(drag.x, 20) << "the point is put back";
    EXPECT_FALSE(manager.HandleEvent(OV::UIA::EventDrop, &drag)) << "the drop itself is not the form's";
}

TEST_F(Placed, ButtonsRepeatOnTheFormsTicksThumbsDragAndTheWheelScrolls)
{
    // One button at each end of the vertical track (188, 0, 200, 138).
    EXPECT_TRUE(Button(194, 130, 1));
    // The press itself makes one step of 10, before any tick has come.
    EXPECT_EQ(Position(), (Point{0, -10}));
    EXPECT_TRUE(form->IsMouseHeld());
    EXPECT_EQ(manager.GetCaptureForm(), form);
    EXPECT_EQ(form->GetTimerPeriod(), 1);
    // Nine ticks are a delay without movement. The three after them give a step each, so twelve
    // ticks after the press the position is -10 - 3 × 10 = -40.
    Ticks(9);
    EXPECT_EQ(Position(), (Point{0, -10}));
    Ticks(3);
    EXPECT_EQ(Position(), (Point{0, -40}));
    // The point lies in the view, over the probe, yet the release belongs to the bar button
    // because the form holds the capture. The probe would have logged it at y = 10 + 40 = 50,
    // which is checked to be absent below.
    EXPECT_TRUE(Button(10, 10, 2)) << "released wherever the mouse is";
    EXPECT_FALSE(form->IsMouseHeld());
    EXPECT_EQ(manager.GetCaptureForm(), nullptr);
    // The form asks for ticks while a bar button is held; -1 shows that it stops asking once the
    // button is released.
    EXPECT_EQ(form->GetTimerPeriod(), -1);
    EXPECT_FALSE(Heard("probe:1000@10,50"));

    // Back up by the up button, then drag the thumb: the track between
    // the buttons is 114 long, the thumb 138 / 300 of its 110 pixels.
    Button(194, 5, 1);
    Button(194, 5, 2);
    EXPECT_EQ(Position(), (Point{0, -30}));
    form->GetScrollView().SetScrollPosition(0, 0);
    const Rect thumb = form->GetScrollView().GetPart(OV::VGX::VerticalThumbPart).rect;
    // The thumb starts at 14, after the button of 12 and a margin of 2. Its length is 110 × 138 /
    // 300 = 50.6, cut to 50, which gives the end at 64. The same margin of 2 narrows it from the
    // bar's 188 to 200 down to 190 to 198.
    EXPECT_EQ(thumb, (Rect{190, 14, 198, 64}));
    Button(194, 20, 1);
    MoveTo(194, 40);
    // The mouse moved the thumb by 20. The expected 43 is 20 × 300 / 138 = 43.5 cut to a whole
    // number, that is, the move scaled by content over view.
    EXPECT_EQ(Position(), (Point{0, -43}));
    MoveTo(194, 1000);
    // The last position brings the content's bottom edge to the view's: 138 - 300 = -162. A mouse
    // far outside the frame may not take it further.
    EXPECT_EQ(Position(), (Point{0, -162})) << "the end of the content";
    Button(194, 1000, 2);

    OV::UIA::MouseWheelEvent wheel{50, 50, 0, 240};
    EXPECT_TRUE(manager.HandleEvent(OV::UIA::EventMouseWheel, &wheel));
    // A wheel turn of 240 moves the content back by 20, from -162 to -142, as much as two steps of
    // a bar button. The sign matters: a positive turn goes towards the start.
    EXPECT_EQ(Position(), (Point{0, -142}));
}

TEST_F(Placed, TheManagerPaintsTheScrolledContentInsideTheViewAndTheBarsBeside)
{
    form->AddControl(new Patch({0, 0, 400, 300}, Green, 0));
    // Layer 4 puts the red patch above the green one on layer 0. At a scroll of 100 its content
    // rows 120 to 140 fall on the frame rows 20 to 40.
    form->AddControl(new Patch({0, 120, 50, 140}, Red, 4));
    form->GetScrollView().SetScrollPosition(0, -100);
    OV::UIA::Image& buffer = manager.GetBackBuffer();
    ASSERT_TRUE(manager.Paint(buffer, false));
    // This Probe is a pixel to look at. Within the test it hides the control class of the same
    // name.
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t expected;
    };
    // The two track points lie in the margin of 2 beside the thumbs: x 189 is left of the vertical
    // thumb's edge at 190, and y 139 is in the bar's second row. They therefore show track
    // wherever the thumbs stand. The x of 187 is the last column of the view.
    const Probe probes[] = {
        {"the red patch scrolled up by 100", 10, 30, Red},
        {"above it the green", 10, 15, Green},
        {"content stops at the vertical bar", 187, 30, Green},
        {"the vertical bar's track", 189, 110, Track},
        {"its thumb", 194, 70, Thumb},
        {"the horizontal bar's track", 120, 139, Track},
        {"the corner", 194, 144, Track},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(buffer.PixelAt(probe.x, probe.y), probe.expected) << probe.what;

    // Scrolling dirties the form; a partial paint shows the new place.
    form->GetScrollView().SetScrollPosition(0, -110);
    ASSERT_TRUE(manager.Paint(buffer, true));
    // Scrolled by 110, the red patch covers the frame rows 10 to 30. Row 15 is content row 125 and
    // red, while row 30 is content row 140, the first one past the patch, and green again.
    EXPECT_EQ(buffer.PixelAt(10, 15), Red);
    EXPECT_EQ(buffer.PixelAt(10, 30), Green);
    // A control made dirty is repainted where it shows.
    buffer.PixelAt(10, 15) = 0xFF123456;
    // The last control is the red patch, which was added last and has the highest layer. The pixel
    // was spoiled by hand just before, so the red can come back only if the patch is really drawn
    // again.
    form->GetControls().back()->Invalidate(0);
    ASSERT_TRUE(manager.Paint(buffer, true));
    EXPECT_EQ(buffer.PixelAt(10, 15), Red);
}

TEST_F(Placed, ResizingMovesTheFrameAndLeavesTheControlsInTheirContentPlaces)
{
    EXPECT_TRUE(manager.ResizeForm(form, 300, 200));
    EXPECT_EQ(form->GetSize(), (Size{300, 200}));
    EXPECT_EQ(form->GetDefaultSize(), (Size{400, 300}));
    EXPECT_EQ(probe->GetRect(), (Rect{0, 0, 400, 300}));
    EXPECT_EQ(form->GetScrollView().GetViewRect(), (Rect{0, 0, 288, 188}));
    // This changes the content and not the frame. The height of 190 would not fit the view of 188
    // that the old bars had left, but it fits the whole frame of 200. The layout must therefore
    // start from the frame, or bars once shown would keep each other alive.
    form->SetSize({250, 190});
    EXPECT_FALSE(form->GetScrollView().IsHorizontalBarShown());
    EXPECT_FALSE(form->GetScrollView().IsVerticalBarShown());
    EXPECT_EQ(form->GetScrollView().GetViewRect(), (Rect{0, 0, 300, 200}));
}

// Scrolled by (−30, −10) in a form given the rectangle (40, 20, 200, 150)
// in its manager, a frame of 160 × 130: content points and
// rectangles leave through the scroll position, frame points come in through
// it, and what the form reports as dirty or opaque is in frame coordinates.
// A sign slip would misplace popups and hints of controls in scrolled views.
TEST(ScrollFormConversions, PointsRectanglesHintsAndAreasPassThroughTheScrollPosition)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        // The log is declared before the form, so it is destroyed after it and stays valid for as
        // long as the probes hold a reference to it.
        Log log;
        OV::VGX::WindowManager manager;
        ScrollForm form;
        form.SetSize({400, 300});
        form.Realize();
        auto* probe = new Probe(log, "probe", {50, 60, 90, 80}, 1);
        probe->SetTag(7);
        probe->answer = true;
        form.AddControl(probe);
        // Only part of this control is in view. Scrolled, it starts at the frame point (140, 110)
        // and runs on past the view's end at (148, 118), which the dirty area below has to
        // respect.
        auto* edge = new Probe(log, "edge", {170, 120, 260, 200}, 2);
        form.AddControl(edge);
        manager.AddForm(&form, 40, 20, 200, 150, true);
        form.GetScrollView().SetScrollPosition(-30, -10);
        ASSERT_EQ(form.GetScrollView().GetViewRect(), (Rect{0, 0, 148, 118}));

        // Where the manager put the form, and the content point (50, 60)
        // scrolled to frame (20, 50) beyond it.
        Rect placed{};
        // The place is asked from the manager and not written as (40, 20), so the expected points
        // hold wherever the manager actually put the form.
        manager.FormRectToManager(&form, placed);
        const Point shown{placed.left + 20, placed.top + 50};
        Point point{50, 60};
        EXPECT_TRUE(form.PointToWindow(point));
        EXPECT_EQ(point, shown);
        point = {50, 60};
        EXPECT_TRUE(form.PointToScreen(point));
        EXPECT_EQ(point, shown) << "no host window: the screen is the manager's";
        const Rect shownRect{shown.x, shown.y, shown.x + 40, shown.y + 20};
        Rect rect{50, 60, 90, 80};
        EXPECT_TRUE(form.RectToWindow(rect));
        EXPECT_EQ(rect, shownRect);
        rect = {50, 60, 90, 80};
        EXPECT_TRUE(form.RectToScreen(rect));
        EXPECT_EQ(rect, shownRect);

        // The probe shows at frame (20, 50) to (60, 70).
        struct Find {
            int32_t x, y;
            OV::VGX::Control* control;
        };
        // The points lie on both sides of the probe's edges: left and top belong to it, right and
        // bottom do not. So x 59 finds it and x 60 finds nothing.
        const Find finds[] = {{20, 50, probe}, {59, 69, probe}, {19, 50, nullptr}, {60, 69, nullptr}};
        for (const Find& find : finds) {
            // The tag starts at -1 to show that a search that finds nothing leaves the caller's
            // value as it was.
            int32_t tag = -1;
            EXPECT_EQ(form.FindTaggedControlAt(find.x, find.y, tag), find.control) << find.x << "," << find.y;
            EXPECT_EQ(tag, find.control != nullptr ? 7 : -1) << find.x << "," << find.y;
        }

        // Hints: in the view the request goes on at the content point and
        // comes back unchanged; over a bar nobody is asked.
        OV::VGX::HintRequest hint{25, 55, {}};
        EXPECT_TRUE(form.HandleEvent(OV::VGX::EventHintRequest, &hint));
        EXPECT_EQ(log, (Log{"probe:100003"}));
        EXPECT_EQ(hint.x, 25);
        EXPECT_EQ(hint.y, 55);
        log.clear();
        hint = {5, 5, {}};
        EXPECT_FALSE(form.HandleEvent(OV::VGX::EventHintRequest, &hint)) << "content (35, 15): nothing there";
        hint = {154, 55, {}};
        EXPECT_FALSE(form.HandleEvent(OV::VGX::EventHintRequest, &hint)) << "over the vertical bar";
        EXPECT_TRUE(log.empty());

        OV::GP::Region area;
        EXPECT_TRUE(form.GetOpaqueArea(area));
        EXPECT_EQ((Rect{area.Left(), area.Top(), area.Right(), area.Bottom()}), (Rect{0, 0, 160, 130}));

        // Dirty controls come back in frame coordinates, cut to the view.
        ASSERT_TRUE(manager.Paint(manager.GetBackBuffer(), false));
        struct Dirty {
            OV::VGX::Control* control;
            Rect frame;
        };
        // The second rectangle is that of the edge control alone. The probe dirtied in the round
        // before must not count any more, so asking for the dirty area also uses it up.
        const Dirty dirties[] = {{probe, {20, 50, 60, 70}}, {edge, {140, 110, 148, 118}}};
        for (const Dirty& dirty : dirties) {
            dirty.control->Invalidate(0);
            EXPECT_TRUE(form.GetDirtyArea(area, 0));
            EXPECT_EQ((Rect{area.Left(), area.Top(), area.Right(), area.Bottom()}), dirty.frame);
        }
        form.GetScrollView().SetScrollPosition(0, 0);
        edge->Invalidate(0);
        // Setting the position above has dirtied the whole form. Clearing that first makes sure
        // that the full frame expected below comes from the scroll after it and not from this one.
        form.ClearDirty();
        edge->Invalidate(0);
        form.GetScrollView().SetScrollPosition(-30, -10);
        EXPECT_TRUE(form.GetDirtyArea(area, 0));
        EXPECT_EQ((Rect{area.Left(), area.Top(), area.Right(), area.Bottom()}), (Rect{0, 0, 160, 130}))
            << "scrolled: the whole frame";
        manager.RemoveForm(&form);
    }
    OV::GP::ExitRegions();
}

// A form whose content grows with every look at it, as one whose content
// follows its own view might and never settle: laying the bars out stores
// the content size, which lays them out again, and must not do so for ever.
class Restless : public ScrollForm {
public:
    OV::UIA::Size GetDefaultSize() const override
    {
        // The layout looks at the size through a const method, so the counter has to be mutable.
        // Each look gives a content one larger both ways: 401 × 301, then 402 × 302, and so on.
        ++asks;
        return {400 + asks, 300 + asks};
    }
    mutable int32_t asks = 0;
};

TEST(ScrollFormSizes, AContentSizeThatNeverSettlesEndsTheLayoutAfterOneRound)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        Restless form;
        // Looks taken while the form was being constructed are not counted; the limit below is for
        // a single call of Layout.
        form.asks = 0;
        form.GetScrollView().Layout();
        EXPECT_LT(form.asks, 10) << "a bounded number of looks";
        form.ResizeTo({150, 100});
        EXPECT_EQ(form.GetSize(), (Size{150, 100}));
        EXPECT_TRUE(form.GetScrollView().IsHorizontalBarShown());
        EXPECT_TRUE(form.GetScrollView().IsVerticalBarShown());
    }
    OV::GP::ExitRegions();
}

// A content of 2^31 − 1 in a view of negative extent: the content's end
// lies past −2^31 − 1, and the position must stop where it can still be
// negated. A probe reaching into negative content coordinates is dirtied and
// repainted there, and with the capture it gets a move outside the empty
// view, its point held to 32 bits.
TEST(ScrollFormExtremes, AHugeContentInAViewOfNoExtentScrollsToItsEndWithinThirtyTwoBits)
{
    constexpr int32_t Most = std::numeric_limits<int32_t>::max();
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    {
        struct Case {
            const char* what;
            int32_t side;
            // The view loses this much at each of its edges.
            int32_t inset;
            std::function<void(OV::VGX::WindowManager&, ScrollForm&)> scroll;
        };
        // The record is taken by value, so callers can pass a temporary and the manager still gets
        // the address of an object it may write to.
        auto event = [](OV::VGX::WindowManager& manager, int32_t code, auto record) {
            manager.HandleEvent(code, &record);
        };
        auto press = [&](OV::VGX::WindowManager& manager, int32_t x, int32_t y, int32_t action) {
            event(manager, OV::UIA::EventMouseButton, OV::UIA::MouseButtonEvent{x, y, 0, 1, action});
        };
        auto move = [&](OV::VGX::WindowManager& manager, int32_t x, int32_t y) {
            event(manager, OV::UIA::EventMouseMove, OV::UIA::MouseMoveEvent{x, y, 0});
        };
        const Case cases[] = {
            {"the wheel in a 5 × 5 frame", 5, 0,
             [&](OV::VGX::WindowManager& manager, ScrollForm&) {
                 // A turn of 240 scrolls by 20, so 12 units make one pixel and the largest turn
                 // makes 178956970. Twelve of them reach 2147483640, which is 7 short of the end,
                 // so a thirteenth is needed. The two events differ just in their modifiers, and
                 // both axes have to arrive at the end.
                 for (int i = 0; i < 13; ++i) {
                     event(manager, OV::UIA::EventMouseWheel,
                           OV::UIA::MouseWheelEvent{2, 2, 0, std::numeric_limits<int32_t>::min()});
                     event(manager, OV::UIA::EventMouseWheel,
                           OV::UIA::MouseWheelEvent{2, 2, 0x10000000, std::numeric_limits<int32_t>::min()});
                 }
             }},
            // Tracks from 12 to 76 between their buttons; near the end the
            // thumbs lie at their far ends, and a press at the tracks' start
            // pages by the view's (negative) extent.
            {"a page along each bar, the view inset past the frame", 100, 60,
             [&](OV::VGX::WindowManager& manager, ScrollForm& form) {
                 // Five short of the limit, so that a page by the view's negative extent has to
                 // run into the limit on each axis, where unguarded arithmetic would overflow.
                 form.GetScrollView().SetScrollPosition(-Most + 5, -Most + 5);
                 press(manager, 94, 13, 1);
                 press(manager, 94, 13, 2);
                 press(manager, 13, 94, 1);
                 press(manager, 13, 94, 2);
             }},
            {"a drag of each thumb far past its track", 100, 60,
             [&](OV::VGX::WindowManager& manager, ScrollForm&) {
                 press(manager, 94, 15, 1);
                 move(manager, 94, -1000);
                 press(manager, 94, -1000, 2);
                 press(manager, 15, 94, 1);
                 move(manager, -1000, 94);
                 press(manager, -1000, 94, 2);
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Log log;
            OV::VGX::WindowManager manager;
            ScrollForm form;
            form.SetSize({Most, Most});
            form.Realize();
            auto* probe = new Probe(log, "probe", {-100, -100, 400, 300}, 1);
            form.AddControl(probe);
            // With a frame of 100 the two insets of 60 exceed the side by themselves, so the
            // view's width and height become negative.
            form.GetScrollView().viewInsets = {c.inset, c.inset, c.inset, c.inset};
            manager.AddForm(&form, 0, 0, c.side, c.side, true);
            // The insets are a plain field, so the bars are laid out explicitly to make sure that
            // the new values count.
            form.GetScrollView().Layout();
            ASSERT_LT(form.GetScrollView().GetViewRect().Width(), 0);
            c.scroll(manager, form);
            EXPECT_EQ(form.GetScrollView().GetScrollPosition(), (Point{-Most, -Most}));
            ASSERT_TRUE(manager.Paint(manager.GetBackBuffer(), false));
            probe->Invalidate(0);
            manager.Paint(manager.GetBackBuffer(), true);
            // The view is empty and contains no point at all, so without the capture the move
            // could not reach the probe.
            probe->CaptureMouse();
            log.clear();
            move(manager, 3, 3);
            // The content point would be 3 + 2147483647, which does not fit into 32 bits. It is
            // held at the largest value and must not wrap round to a negative one.
            EXPECT_EQ(log, (Log{"probe:1001@" + std::to_string(Most) + "," + std::to_string(Most)}));
            probe->ReleaseMouse();
            manager.RemoveForm(&form);
        }
    }
    OV::GP::ExitRegions();
}

} // namespace ScrollFormTesting
} // namespace

namespace {
namespace ScrollFormSkinTesting {

// Publishes the files of one folder as module resources of the type the folder is named after. The
// file name gives the id, read from its leading digits, and std::stoi throws for a name that does
// not start with a number. Records already published are not cleared here, so the caller does that
// first.
void PublishBuiltRecords(const char* type)
{
    const std::string records = VANTREL_RESOURCE_RECORDS;
    for (const auto& file : std::filesystem::directory_iterator(records + "/" + type))
        SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
}

// Skinned as the views skin their scrolling forms, with the module's own
// pictures: stretching tracks and thumbs, and square buttons whose second
// frame shows them pressed.
TEST(ScrollFormSkin, TheModulesBarPicturesFitThePartsAndAreDrawnWhereTheyLie)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    ClearModuleResources();
    for (const char* type : {"PM", "PICTURE"})
        PublishBuiltRecords(type);
    {
        OV::VGX::ResourceContainer resources;
        ASSERT_TRUE(resources.Open(1, 0));
        OV::VGX::PictureLibrary& library = *resources.GetPictureLibrary();
        OV::VGX::WindowManager manager;
        ScrollForm form;
        form.SetResourceContainer(&resources);
        form.SetSize({400, 300});
        OV::VGX::ScrollView& bars = form.GetScrollView();
        bars.SetVerticalThumbMode(OV::VGX::PanelBorderedPicture);
        bars.SetVerticalTrackMode(OV::VGX::PanelBorderedPicture);
        bars.SetHorizontalThumbMode(OV::VGX::PanelBorderedPicture);
        bars.SetHorizontalTrackMode(OV::VGX::PanelBorderedPicture);
        bars.SetVerticalThumbPicture(471);
        bars.SetVerticalTrackPicture(470);
        bars.SetHorizontalThumbPicture(473);
        bars.SetHorizontalTrackPicture(472);
        // Button 1 is at the left, 2 at the right, 3 at the top and 4 at the bottom, and the
        // picture ids do not follow that order. The pixel tests below rely on this pairing, such
        // as 399 for the up button.
        const int32_t buttons[] = {397, 396, 399, 398};
        bars.SetButton1Picture(buttons[0]);
        bars.SetButton2Picture(buttons[1]);
        bars.SetButton3Picture(buttons[2]);
        bars.SetButton4Picture(buttons[3]);
        for (bool (ScrollView::*setMode)(uint32_t) : {&ScrollView::SetButton1Mode, &ScrollView::SetButton2Mode,
                                                      &ScrollView::SetButton3Mode, &ScrollView::SetButton4Mode})
            (bars.*setMode)(OV::VGX::PanelPicture);
        bars.SetBarThickness(15, true);
        bars.SetButtonMode(2);
        bars.SetVerticalBarMode(2);
        bars.SetHorizontalBarMode(2);
        // Without a margin the thumbs take the full thickness of the bars, so the vertical one
        // spans 185 to 200 like its track.
        bars.SetThumbMargin(0, 0);
        form.Realize();
        // Realizing the form takes the pictures from the library. One user each shows that a
        // picture is not taken twice.
        EXPECT_EQ(LookTesting::UsersOf(library, 471), 1);
        EXPECT_EQ(LookTesting::UsersOf(library, 398), 1);
        manager.AddForm(&form, 0, 0, 200, 150, true);

        // Both buttons at the end of each bar: the vertical track is
        // 105 long and its thumb 135 / 300 of it.
        EXPECT_EQ(bars.GetViewRect(), (Rect{0, 0, 185, 135}));
        EXPECT_EQ(bars.GetPart(OV::VGX::VerticalTrackPart).rect, (Rect{185, 0, 200, 105}));
        // 105 × 135 / 300 is 47.25, cut to 47. The horizontal track is 185 - 30 = 155 long, so its
        // thumb is 155 × 185 / 400 = 71.7, cut to 71.
        EXPECT_EQ(bars.GetPart(OV::VGX::VerticalThumbPart).rect, (Rect{185, 0, 200, 47}));
        EXPECT_EQ(bars.GetPart(OV::VGX::Button3Part).rect, (Rect{185, 105, 200, 120}));
        EXPECT_EQ(bars.GetPart(OV::VGX::HorizontalThumbPart).rect, (Rect{0, 135, 71, 150}));

        OV::UIA::Image& buffer = manager.GetBackBuffer();
        // The picture is released again after the pixel has been read, so looking at it does not
        // disturb the user counts checked at the end. A picture that cannot be had gives 0.
        auto pictureAt = [&](int32_t id, int32_t x, int32_t y) {
            OV::UIA::Image* picture = library.Acquire(uint32_t(id), 0);
            uint32_t pixel = picture != nullptr ? picture->PixelAt(x, y) : 0;
            library.Release(uint32_t(id));
            return pixel;
        };
        ASSERT_TRUE(manager.Paint(buffer, false));
        struct Probe {
            const char* what;
            int32_t x, y;
            int32_t picture, pictureX, pictureY;
        };
        // Button pixels are taken one to one: the up button starts at (185, 105), so (192, 110) is
        // the picture's (7, 5). Thumbs and tracks are stretched, but their ends must keep the
        // picture's own ends: the thumb's last row 46 shows picture row 15.
        const Probe probes[] = {
            {"vertical thumb, top end", 192, 1, 471, 7, 1},
            {"vertical thumb, bottom end", 192, 46, 471, 7, 15},
            {"vertical track below the thumb, its bottom end", 186, 104, 470, 1, 15},
            {"horizontal thumb, right end", 70, 142, 473, 15, 7},
            {"up button, the plus", 192, 110, 399, 7, 5},
            {"down button, the minus", 189, 127, 398, 4, 7},
            {"left button, the plus", 162, 140, 397, 7, 5},
        };
        for (const Probe& probe : probes)
            EXPECT_EQ(buffer.PixelAt(probe.x, probe.y), pictureAt(probe.picture, probe.pictureX, probe.pictureY))
                << probe.what;

        // A pressed button shows its second frame.
        OV::UIA::MouseButtonEvent press{192, 110, 0, 1, 1};
        EXPECT_TRUE(manager.HandleEvent(OV::UIA::EventMouseButton, &press));
        EXPECT_EQ(bars.GetPressedPart(), OV::VGX::Action3Pressed);
        ASSERT_TRUE(manager.Paint(buffer, true));
        // The frames lie side by side, each 15 wide, so the second one's pixel (1, 1) is at x 16
        // in the picture.
        EXPECT_EQ(buffer.PixelAt(186, 106), pictureAt(399, 15 + 1, 1));
        // Without a difference at this place the check above would also pass for a button that is
        // still drawn unpressed.
        EXPECT_NE(pictureAt(399, 15 + 1, 1), pictureAt(399, 1, 1)) << "the frames differ there";
        OV::UIA::MouseButtonEvent release{192, 110, 0, 1, 2};
        manager.HandleEvent(OV::UIA::EventMouseButton, &release);

        manager.RemoveForm(&form);
        EXPECT_EQ(LookTesting::UsersOf(library, 471), 0) << "unrealized: the pictures go back";
        EXPECT_EQ(LookTesting::UsersOf(library, 398), 0);
        // The form can be realized again outside a manager and takes its pictures anew, which is
        // what lets the direct way of unrealizing be tested by itself.
        form.Realize();
        EXPECT_EQ(LookTesting::UsersOf(library, 471), 1);
        form.Unrealize();
        EXPECT_EQ(LookTesting::UsersOf(library, 471), 0) << "unrealized directly";
        EXPECT_EQ(LookTesting::UsersOf(library, 397), 0);
        // The container closes while the form object still exists. That works out because the form
        // was unrealized just before and holds no pictures.
        resources.Close();
    }
    ClearModuleResources();
    OV::GP::ExitRegions();
}

} // namespace ScrollFormSkinTesting
} // namespace

namespace {
namespace ScrollFormResourceTesting {

using ScrollFormTesting::Green;
using ScrollFormTesting::Red;

// Content of 400 × 300: green beneath, a red plate near its bottom.
const char* const Tall = R"(
form 950
size 400 300
background colour 0xFF000000

control 1 Plate
    rect 0 0 400 300
    layer 0
    look.mode colour
    look.colour 0xFF00FF00

control 2 Plate
    rect 10 250 60 290
    look.mode colour
    look.colour 0xFFFF0000
)";

// A second size and a form without controls, with a minimum size for resizing that the round trip
// has to keep. At 300 × 200 it is still larger than the default frame, so the vertical bar shows
// for it too.
const char* const Stretching = R"(
form 951
size 300 200
resizable 100 80
background colour 0xFF000000
)";

TEST(ScrollFormResource, AFormResourceGivesTheContentAndWritesItBackWhateverTheFrame)
{
    ASSERT_EQ(OV::GP::InitRegions(), 1);
    // The name must be the one the form text uses for its controls, as the loader finds the
    // factory by it. The registry is shared, so it is cleared at the end of the test.
    OV::VGX::RegisterControlType("Plate", []() -> OV::VGX::Control* { return new FormTesting::Plate; });
    static const std::map<int, std::string> compiled = FormTesting::CompileForms(
        {{"plate.schema", FormTesting::PlateSchema}, {"tall.form", Tall}, {"stretching.form", Stretching}}, "", "");
    ClearModuleResources();
    for (const auto& [id, bytes] : compiled)
        SetModuleResource("FRM", id, bytes);
    {
        LookTesting::MemoryResources resources;
        // Each form is loaded into a default frame that differs from its content in both
        // directions. Writing the frame's size by mistake would therefore change the bytes.
        for (int32_t id : {950, 951}) {
            SCOPED_TRACE(id);
            ScrollForm form;
            form.SetResourceContainer(&resources);
            ASSERT_TRUE(form.LoadFromResource(id));
            EXPECT_EQ(form.GetSize(), (Size{200, 150})) << "the frame";
            EXPECT_EQ(form.GetDefaultSize(), id == 950 ? (Size{400, 300}) : (Size{300, 200})) << "the content";
            EXPECT_TRUE(form.GetScrollView().IsVerticalBarShown());
            std::string back =
                RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form.Write(writer); });
            EXPECT_EQ(back, compiled.at(id)) << "the content's size is stored, not the frame's";
        }

        // Scrolled to the end, the red plate shows above the bottom bar.
        OV::VGX::WindowManager manager;
        ScrollForm form;
        form.SetResourceContainer(&resources);
        ASSERT_TRUE(form.LoadFromResource(950));
        manager.AddForm(&form, 0, 0, 200, 150, true);
        form.GetScrollView().SetScrollPosition(0, -1000);
        // The request of -1000 is held at 138 - 300 = -162. The red plate's content rows 250 to
        // 290 then show in the frame rows 88 to 128.
        EXPECT_EQ(form.GetScrollView().GetScrollPosition(), (Point{0, -162}));
        ASSERT_TRUE(manager.Paint(manager.GetBackBuffer(), false));
        EXPECT_EQ(manager.GetBackBuffer().PixelAt(20, 100), Red) << "content y 262";
        EXPECT_EQ(manager.GetBackBuffer().PixelAt(20, 80), Green) << "content y 242";
        manager.RemoveForm(&form);
    }
    ClearModuleResources();
    OV::VGX::ClearControlRegistry();
    OV::GP::ExitRegions();
}

} // namespace ScrollFormResourceTesting
} // namespace

// The wave editor's mouse editing through the headless window: the sample
// markers, the loop bands and a new loop drawn with the right button, each
// drag live while it moves with exactly one undo step when it ends (or is
// cut short), the slice tools, the notices and their order, nothing at
// all without a current zone or in the loop view, and the presses, drags
// and hovers taking turns with a load of their instrument.
#include "tests/VantrelUI/controls/WaveEditorTesting.h"

#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/support/ReturnsWithin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace WaveEditorTesting;

namespace {

// 4000 silent frames at 10 frames per pixel: zone position p at pixel
// p / 10. The start flag lies over (0..7, 20..27), the end flag over
// (391..398, 112..119).
constexpr int32_t Frames = 4000;
constexpr int32_t Mid = 60;

using Kinds = std::vector<int32_t>;

} // namespace

class WaveDisplayEditing : public WaveWindow {
protected:
    void SetUp() override
    {
        WaveWindow::SetUp();
        if (HasFatalFailure())
            return;
        ShowZone(Frames, 1, Silence);
    }
};

TEST_F(WaveDisplayEditing, WithoutACurrentZoneEveryPressIsIgnored)
{
    instrument()->masterZoneIdx = -1;
    Press(2, 22);
    Drag(52, 22);
    Release(52, 22);
    RightPress(100, Mid);
    RightDrag(200, Mid);
    RightRelease(200, Mid);
    EXPECT_EQ(zone->sampleStart, 0);
    EXPECT_EQ(loop(0).mode, SampleLoopOff);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(StepCount(), 0);
}

TEST_F(WaveDisplayEditing, TheSampleMarkersFollowTheMouseLiveAndRecordOneStepOnRelease)
{
    struct Case {
        const char* name;
        int32_t pressX, pressY, toX;
        bool shift;
        int32_t wantStart, wantEnd;
    } cases[] = {
        {"the start flag, 50 pixels right", 2, 22, 52, false, 500, 0},
        {"the start flag with Shift, a quarter", 2, 22, 42, true, 100, 0},
        {"the end flag, 50 pixels left", 395, 115, 345, false, 0, -500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zone->SetSampleStart(0);
        zone->SetSampleEnd(0);
        listener.heard.clear();
        Pause();
        MarkHistory();
        Press(c.pressX, c.pressY);
        EXPECT_EQ(display->GetDragMode(), c.pressX < 200 ? WaveFormDisplay::DragSampleStart
                                                         : WaveFormDisplay::DragSampleEnd);
        if (c.shift)
            ShiftDrag(c.toX, c.pressY);
        else
            Drag(c.toX, c.pressY);
        EXPECT_EQ(zone->sampleStart, c.wantStart) << "live";
        EXPECT_EQ(zone->sampleEnd, c.wantEnd) << "live";
        EXPECT_EQ(ActionsSinceMark(), Kinds{}) << "no step while dragging";
        screen->InjectButton(id, 1, false, c.toX, c.pressY, LeftHeld | (c.shift ? ShiftHeld : 0));
        Ticks(1);
        EXPECT_EQ(zone->sampleStart, c.wantStart);
        EXPECT_EQ(zone->sampleEnd, c.wantEnd);
        EXPECT_EQ(ActionsSinceMark(), (Kinds{c.pressX < 200 ? 8 : 9}));
        EXPECT_EQ(display->GetDragMode(), WaveFormDisplay::DragNone);
        EXPECT_FALSE(display->HasMouseCapture());
        EXPECT_EQ(listener.Kinds(), (Kinds{1, 5, 6}));
    }
}

TEST_F(WaveDisplayEditing, ARightDragFromFourPixelsOnDrawsALoopFromThePressPoint)
{
    struct Case {
        const char* name;
        int32_t toX;
        uint32_t state;
        bool made;
        int32_t start, length;
    } cases[] = {
        {"3 pixels make none", 103, 0, false, 0, 0},
        {"3 pixels left make none", 97, 0, false, 0, 0},
        {"4 pixels right", 104, 0, true, 1000, 40},
        {"dragged left it ends at the press point", 60, 0, true, 600, 400},
        {"200 pixels right", 300, 0, true, 1000, 2000},
        // Shift slows the length alone: the loop still starts at the press.
        {"with Shift", 300, ShiftHeld, true, 1000, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < Zone::LoopCount; ++i)
            loop(i).SetDefaults();
        zone->selectedLoopIdx = -1;
        listener.heard.clear();
        Pause();
        MarkHistory();
        RightPress(100, Mid);
        EXPECT_EQ(display->GetContextLoop(), 0) << "the first free loop";
        RightDrag(c.toX, Mid, c.state);
        if (c.made) {
            EXPECT_EQ(loop(0).mode, SampleLoopUntilEnd);
            EXPECT_EQ(loop(0).loopStart, c.start) << "live";
            EXPECT_EQ(loop(0).loopLength, c.length) << "live";
            EXPECT_EQ(zone->selectedLoopIdx, 0);
        }
        screen->InjectButton(id, 3, false, c.toX, Mid, RightHeld | c.state);
        Ticks(1);
        EXPECT_EQ(display->GetContextLoop(), -1);
        EXPECT_EQ(display->GetDragMode(), WaveFormDisplay::DragNone);
        if (!c.made) {
            EXPECT_EQ(loop(0).mode, SampleLoopOff);
            EXPECT_EQ(ActionsSinceMark(), Kinds{});
            EXPECT_TRUE(listener.heard.empty());
            continue;
        }
        EXPECT_EQ(loop(0).loopStart, c.start);
        EXPECT_EQ(loop(0).loopLength, c.length);
        EXPECT_EQ(loop(0).loopCount, 0);
        EXPECT_FALSE(loop(0).alternatingLoop);
        EXPECT_FLOAT_EQ(loop(0).loopTuning, 1.0f);
        EXPECT_EQ(ActionsSinceMark(), Kinds{12}) << "one step, of a new loop";
        EXPECT_EQ(listener.Kinds(), (Kinds{2, 3}));
    }
}

TEST_F(WaveDisplayEditing, ARightPressTakesTheSelectedLoopOrTheFirstFreeOne)
{
    SetLoop(0, 0, 100);
    SetLoop(1, 200, 100, SampleLoopOneShot);
    zone->selectedLoopIdx = -1;
    RightPress(300, Mid);
    EXPECT_EQ(display->GetContextLoop(), 2) << "loops 0 (sustained) and 1 (one-shot) are taken";
    RightRelease(300, Mid);
    EXPECT_EQ(display->GetContextLoop(), -1);
    zone->selectedLoopIdx = 0;
    RightPress(300, Mid);
    EXPECT_EQ(display->GetContextLoop(), 0);
    RightDrag(350, Mid);
    EXPECT_EQ(loop(0).loopStart, 3000) << "the selected loop is drawn anew";
    EXPECT_EQ(loop(0).loopLength, 500);
    RightRelease(350, Mid);
}

TEST_F(WaveDisplayEditing, LoopEndsKeepFourFramesBetweenThem)
{
    struct Case {
        const char* name;
        int32_t pressX, toX;
        int32_t mode;
        int32_t start, length;
        int32_t action;
    } cases[] = {
        // The loop spans pixels 100..150: start band 96..103, middle
        // 104..145, end band 146..153.
        {"the end dragged far left", 150, 0, WaveFormDisplay::DragLoopEnd, 1000, 4, 2},
        {"the end dragged right", 150, 170, WaveFormDisplay::DragLoopEnd, 1000, 700, 2},
        {"the start dragged far right", 100, 399, WaveFormDisplay::DragLoopStart, 1496, 4, 1},
        {"the start dragged left keeps the end", 100, 40, WaveFormDisplay::DragLoopStart, 400, 1100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLoop(0, 1000, 500);
        listener.heard.clear();
        Pause();
        MarkHistory();
        Press(c.pressX, Mid);
        EXPECT_EQ(display->GetDragMode(), c.mode);
        EXPECT_EQ(zone->selectedLoopIdx, 0);
        Drag(c.toX, Mid);
        EXPECT_EQ(loop(0).loopStart, c.start) << "live";
        EXPECT_EQ(loop(0).loopLength, c.length) << "live";
        Release(c.toX, Mid);
        EXPECT_EQ(loop(0).loopStart, c.start);
        EXPECT_EQ(loop(0).loopLength, c.length);
        EXPECT_EQ(ActionsSinceMark(), Kinds{c.action});
        EXPECT_EQ(listener.Kinds(), (Kinds{1, 2, 3}));
    }
}

TEST_F(WaveDisplayEditing, ALoopMovesFromFivePixelsOnAndNeverPassesTheSamplesEnd)
{
    SetLoop(0, 1000, 500);
    MarkHistory();
    Press(125, Mid);
    ASSERT_EQ(display->GetDragMode(), WaveFormDisplay::DragLoopMove);
    Drag(129, Mid);
    EXPECT_EQ(loop(0).loopStart, 1000) << "4 pixels do not move it";
    Drag(130, Mid);
    EXPECT_EQ(loop(0).loopStart, 1050);
    EXPECT_EQ(loop(0).loopLength, 500);
    Drag(399, Mid);
    EXPECT_EQ(loop(0).loopStart, Frames - 500);
    EXPECT_EQ(loop(0).loopLength, 500);
    Drag(127, Mid);
    EXPECT_EQ(loop(0).loopStart, 1020) << "once moving, it follows the mouse back";
    Drag(399, Mid);
    Release(399, Mid);
    EXPECT_EQ(loop(0).loopStart, Frames - 500);
    EXPECT_EQ(ActionsSinceMark(), Kinds{1});
}

TEST_F(WaveDisplayEditing, ADragCutShortReturnsToItsValueAtPressWithOneStepAndNoNotice)
{
    struct Case {
        const char* name;
        int32_t pressX, pressY;
        int32_t action;
    } cases[] = {
        {"the start flag", 2, 22, 8},
        {"a loop's end", 150, Mid, 2},
        {"a loop moved", 125, Mid, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLoop(0, 1000, 500);
        zone->SetSampleStart(0);
        Pause();
        MarkHistory();
        Press(c.pressX, c.pressY);
        Drag(c.pressX + 30, c.pressY);
        ASSERT_TRUE(zone->sampleStart != 0 || loop(0).loopStart != 1000 || loop(0).loopLength != 500);
        listener.heard.clear();
        form->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
        EXPECT_EQ(display->GetDragMode(), WaveFormDisplay::DragNone);
        EXPECT_FALSE(display->HasMouseCapture());
        EXPECT_EQ(zone->sampleStart, 0);
        EXPECT_EQ(loop(0).loopStart, 1000);
        EXPECT_EQ(loop(0).loopLength, 500);
        EXPECT_EQ(ActionsSinceMark(), Kinds{c.action});
        Release(c.pressX + 30, c.pressY);
        EXPECT_TRUE(listener.heard.empty());
        EXPECT_EQ(ActionsSinceMark(), Kinds{c.action});
    }
}

TEST_F(WaveDisplayEditing, InTheLoopViewNothingCanBeGrabbed)
{
    SetLoop(0, 1000, 500);
    SetSlices({{0, 0}, {2000, 0}, {Frames, 0}});
    zone->selectedLoopIdx = 0;
    instrument()->loopEditMode = true;
    Redraw();
    for (auto [x, y] : {std::pair{2, 22}, {395, 115}, {100, Mid}, {125, Mid}, {150, Mid}}) {
        EXPECT_EQ(display->HitTest(x, y).mode, WaveFormDisplay::DragNone) << x;
        Pause();
        Press(x, y);
        EXPECT_EQ(display->GetDragMode(), WaveFormDisplay::DragNone) << x;
        EXPECT_EQ(zone->selectedLoopIdx, 0) << "the press keeps the loop and its view";
        Release(x, y);
    }
    RightPress(300, Mid);
    EXPECT_EQ(display->GetContextLoop(), -1);
    RightDrag(350, Mid);
    RightRelease(350, Mid);
    EXPECT_EQ(loop(0).loopStart, 1000) << "no loop is drawn in the seam";
    EXPECT_EQ(loop(0).loopLength, 500);
    display->sliceTool = WaveFormDisplay::SliceToolRemove;
    Hover(200, 22);
    EXPECT_EQ(display->GetHoveredSlice(), -1);
    display->sliceTool = WaveFormDisplay::SliceToolAdd;
    Hover(210, 22);
    EXPECT_EQ(display->GetPendingSlicePosition(), -1);
    Press(210, 22);
    Release(210, 22);
    EXPECT_EQ(zone->slices.markers.GetCount(), 3);
    EXPECT_EQ(loop(0).loopStart, 1000);
    EXPECT_EQ(zone->sampleStart, 0);
}

TEST_F(WaveDisplayEditing, ADoubleClickSendsItsPressAtOnceAndKindSevenTwoTicksLater)
{
    Press(200, Mid);
    Release(200, Mid);
    EXPECT_EQ(listener.Kinds(), (Kinds{1}));
    listener.heard.clear();
    screen->InjectButton(id, 1, true, 200, Mid);
    screen->Dispatch();
    EXPECT_EQ(listener.Kinds(), (Kinds{1})) << "the double-click is a press first";
    Ticks(1);
    EXPECT_EQ(listener.Kinds(), (Kinds{1}));
    Ticks(1);
    EXPECT_EQ(listener.Kinds(), (Kinds{1, 7}));
    Ticks(3);
    EXPECT_EQ(listener.Kinds(), (Kinds{1, 7}));
    Release(200, Mid);
}

TEST_F(WaveDisplayEditing, TheSliceToolsRemoveAddAndFlagTheSliceUnderTheMouse)
{
    SetSlices({{0, 0}, {1500, 0}, {2500, 0}, {Frames, 0}});
    ASSERT_EQ(engine().GetZoneSliceCount(0, 0), 4);
    auto positions = [&] {
        std::vector<int32_t> found;
        for (int32_t k = 0; k < zone->slices.markers.GetCount(); ++k)
            found.push_back(zone->slices.markers.GetPosition(k));
        return found;
    };

    MarkHistory();
    display->sliceTool = WaveFormDisplay::SliceToolFlag;
    Hover(148, 22);
    EXPECT_EQ(display->GetHoveredSlice(), 1) << "6 pixels left of the line to 3 right";
    Hover(153, 22);
    EXPECT_EQ(display->GetHoveredSlice(), 1);
    Hover(154, 22);
    EXPECT_EQ(display->GetHoveredSlice(), -1);
    Hover(143, 22);
    EXPECT_EQ(display->GetHoveredSlice(), -1);
    Hover(150, 40);
    EXPECT_EQ(display->GetHoveredSlice(), -1) << "below the flag's 16 rows";
    Hover(252, 30);
    EXPECT_EQ(display->GetHoveredSlice(), 2);
    Press(252, 30);
    Release(252, 30);
    EXPECT_EQ(zone->slices.markers.GetValue(2) & 1, 1u);
    EXPECT_EQ(ActionsSinceMark(), Kinds{6});
    MarkHistory();

    display->sliceTool = WaveFormDisplay::SliceToolRemove;
    Hover(150, 22);
    EXPECT_EQ(display->GetHoveredSlice(), 1);
    // Leaving the display clears the highlight.
    Hover(410, 22);
    EXPECT_EQ(display->GetHoveredSlice(), -1);
    Hover(150, 22);
    Pause();
    Press(150, 22);
    Release(150, 22);
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 2500, Frames}));
    EXPECT_EQ(display->GetHoveredSlice(), -1);
    EXPECT_EQ(ActionsSinceMark(), Kinds{6});
    MarkHistory();

    display->sliceTool = WaveFormDisplay::SliceToolAdd;
    Hover(123, 60);
    EXPECT_EQ(display->GetPendingSlicePosition(), 1230);
    Redraw();
    EXPECT_EQ(Pixel(123, Top + 50), SliceYellow) << "the pending slice";
    Pause();
    Press(123, 60);
    Release(123, 60);
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 1230, 2500, Frames}));
    EXPECT_EQ(ActionsSinceMark(), Kinds{6});
    Hover(410, 60);
    EXPECT_EQ(display->GetPendingSlicePosition(), -1);
}

TEST_F(WaveDisplayEditing, TheHitTestFindsTheFlagsAndTheLoopBands)
{
    SetLoop(0, 1000, 500);
    struct Case {
        int32_t x, y, mode;
    } cases[] = {
        {2, 22, WaveFormDisplay::DragSampleStart},  {395, 115, WaveFormDisplay::DragSampleEnd},
        {98, Mid, WaveFormDisplay::DragLoopStart},  {125, Mid, WaveFormDisplay::DragLoopMove},
        {152, Mid, WaveFormDisplay::DragLoopEnd},   {300, Mid, WaveFormDisplay::DragNone},
        {8, 22, WaveFormDisplay::DragNone},         {395, 111, WaveFormDisplay::DragNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display->HitTest(c.x, c.y).mode, c.mode) << c.x << ", " << c.y;
    // A loop too short for its bands: its middle band is 4 pixels wide
    // about its middle, its start band moved right so the end band stays.
    SetLoop(1, 2000, 30);
    EXPECT_EQ(display->HitTest(201, Mid).mode, WaveFormDisplay::DragLoopMove);
    EXPECT_EQ(display->HitTest(201, Mid).loop, 1);
}

TEST_F(WaveDisplayEditing, ADragWhoseMouseTheFormLetGoOfEndsAsIfCutShort)
{
    MarkHistory();
    Press(2, 22);
    Drag(52, 22);
    ASSERT_EQ(zone->sampleStart, 500);
    listener.heard.clear();
    // Hidden and shown again while dragging, the form lets go of the mouse
    // without a word: the next move finds the drag over.
    display->SetVisible(false);
    display->SetVisible(true);
    Hover(80, 22);
    EXPECT_EQ(display->GetDragMode(), WaveFormDisplay::DragNone);
    EXPECT_EQ(zone->sampleStart, 0);
    EXPECT_EQ(ActionsSinceMark(), Kinds{8});
    Release(80, 22);
    EXPECT_EQ(zone->sampleStart, 0);
    EXPECT_EQ(ActionsSinceMark(), Kinds{8});
    EXPECT_TRUE(listener.heard.empty());
}

// The display's presses, drags and hovers show program 1 of slot 0 while a
// load on another thread (a script's, on the worker) fills it with a zone
// on the sample and frees it again: each press, step and hover takes its
// turn with the load and finds the zone whole or not at all. The events go
// to the display itself, with no paint between them.
class WaveDisplayThreads : public WaveDisplayEditing {
protected:
    void Button(int32_t button, int32_t action, int32_t x, int32_t y)
    {
        OV::UIA::MouseButtonEvent event{x, y, 0, button, action};
        display->OnEvent(OV::UIA::EventMouseButton, &event);
    }
    void MoveTo(int32_t x, int32_t y)
    {
        OV::UIA::MouseMoveEvent event{x, y, 0};
        display->OnEvent(OV::UIA::EventMouseMove, &event);
    }
};

TEST_F(WaveDisplayThreads, PressesDragsAndHoversAndALoadOfTheirZoneTakeTurns)
{
    constexpr int32_t Left = 1, Right = 2, Down = 1, Up = 2;
    address = 1;
    const int32_t rounds = rack_load_loop::TurnsWhileLoading(
        engine(), [&](int32_t turn) {
            // The start flag dragged; a loop drawn with the right button; the
            // hovers over the flag and a loop band.
            Button(Left, Down, 2, 22);
            MoveTo(12 + turn % 8, 22);
            Button(Left, Up, 12 + turn % 8, 22);
            Button(Right, Down, 250, Mid);
            MoveTo(300, Mid);
            Button(Right, Up, 300, Mid);
            MoveTo(2, 22);
            MoveTo(152, Mid);
            listener.heard.clear();
        },
        [&](Instrument& loaded) {
            loaded.EnsureGroup();
            Zone& loadedZone = *loaded.GetZone(loaded.AddZone(0));
            loadedZone.sample = engine().samplePool.AddReference(sample);
            loadedZone.zoomScaleX = 10;
            loadedZone.loops[1].SetDefaults();
            loadedZone.loops[1].loopStart = 1000;
            loadedZone.loops[1].loopLength = 500;
            loadedZone.loops[1].mode = SampleLoopUntilEnd;
            loaded.masterZoneIdx = 0;
        });
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(display->GetDragMode(), WaveFormDisplay::DragNone);
    EXPECT_EQ(engine().rack.GetInstrument(1), nullptr);
}

// A hover while a load on another thread holds the lock skips its turn
// rather than wait, and cannot tell which slice is under the mouse: it keeps
// none of where the mouse was before, so the press that follows the load
// removes, flags or adds no slice the mouse has left.
TEST_F(WaveDisplayThreads, AHoverThatSkipsItsTurnLeavesNoSliceForThePressAfterTheLoad)
{
    struct Case {
        const char* name;
        int32_t tool;
        int32_t x, y;
    } cases[] = {
        {"remove", WaveFormDisplay::SliceToolRemove, 150, 22},
        {"flag", WaveFormDisplay::SliceToolFlag, 150, 22},
        {"add", WaveFormDisplay::SliceToolAdd, 123, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSlices({{0, 0}, {1500, 0}, {2500, 0}, {Frames, 0}});
        display->sliceTool = c.tool;
        MoveTo(c.x, c.y);
        if (c.tool == WaveFormDisplay::SliceToolAdd)
            ASSERT_EQ(display->GetPendingSlicePosition(), 1230);
        else
            ASSERT_EQ(display->GetHoveredSlice(), 1);
        MarkHistory();
        {
            HeldOnThread load([this] { engine().loadMutex.lock(); }, [this] { engine().loadMutex.unlock(); },
                              "the load lock was never free");
            // It does not wait for the load.
            ReturnsWithin([&] { MoveTo(300, Mid); });
        }
        Pause();
        Button(1, 1, 300, Mid);
        Button(1, 2, 300, Mid);
        const SliceList& list = zone->slices.markers;
        std::vector<int32_t> positions;
        uint32_t flagged = 0;
        for (int32_t k = 0; k < list.GetCount(); ++k) {
            positions.push_back(list.GetPosition(k));
            flagged |= list.GetValue(k) & 1;
        }
        EXPECT_EQ(positions, (std::vector<int32_t>{0, 1500, 2500, Frames}));
        EXPECT_EQ(flagged, 0u);
        EXPECT_EQ(ActionsSinceMark(), Kinds{});
    }
}

// The listeners read the zone a press or drag edited, after the press has
// let the lock go: each notice is heard under the load lock, so that a load
// on another thread finds it taken. A double-click's notice comes on a tick
// and waits for a tick no load holds.
TEST_F(WaveDisplayThreads, TheNoticesAreHeardUnderTheLoadLockAndADoubleClickWaitsForALoad)
{
    struct LockWitness : OV::VGX::ControlListener {
        explicit LockWitness(Engine& e) : engine(e) {}
        bool OnControlMessage(int32_t, int32_t message, void*) override
        {
            if (message != OV::VGX::MessageCommitted)
                return false;
            bool free = false;
            std::thread other([&] {
                std::unique_lock<std::recursive_mutex> tried(engine.loadMutex, std::try_to_lock);
                free = tried.owns_lock();
            });
            other.join();
            taken.push_back(!free);
            return false;
        }
        Engine& engine;
        std::vector<bool> taken;
    } witness(engine());
    display->AddListener(&witness);
    // A press and drag of the start flag, a loop drawn with the right button.
    Button(1, 1, 2, 22);
    MoveTo(12, 22);
    Button(1, 2, 12, 22);
    Button(2, 1, 250, Mid);
    MoveTo(300, Mid);
    Button(2, 2, 300, Mid);
    ASSERT_FALSE(witness.taken.empty());
    EXPECT_EQ(witness.taken, std::vector<bool>(witness.taken.size(), true));

    auto doubleClicks = [this] {
        const Kinds kinds = listener.Kinds();
        return std::count(kinds.begin(), kinds.end(), int32_t(WaveFormDisplay::NoticeDoubleClick));
    };
    Button(1, 3, 200, Mid);
    Button(1, 2, 200, Mid);
    {
        HeldOnThread load([this] { engine().loadMutex.lock(); }, [this] { engine().loadMutex.unlock(); },
                          "the load lock was never free");
        for (int i = 0; i < 4; ++i)
            display->OnEvent(OV::UIA::EventTimerTick, nullptr);
        EXPECT_EQ(doubleClicks(), 0) << "the double-click waits for the load";
    }
    display->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(doubleClicks(), 1);
    display->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(doubleClicks(), 1);
    display->RemoveListener(&witness);
}

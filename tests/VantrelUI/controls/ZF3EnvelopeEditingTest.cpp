// The multi-stage envelope editor's model and mouse, driven through a
// headless window: breakpoint drags with and without the following
// breakpoints moving, the start point, curve bends, insertion and
// deletion with the right button and their limits, loop normalisation and
// marker drags, and panning and zooming in the time strip.
#include "tests/VantrelUI/controls/ZF3EnvelopeTesting.h"

#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <cmath>
#include <memory>

using ZF3EnvelopeTesting::EnvelopeEditor;
using ZF3EnvelopeTesting::Heard;

namespace ZF3EnvelopeTesting {
// ByPress and ByMove are compared with `Heard::cause`, which the listener copies from the report's
// own `message` field. Edited is compared with the message number that the listener receives as an
// argument. The two kinds of number sit side by side in each `Heard`, so swapping them still
// compiles.
constexpr int32_t ByPress = 1000, ByMove = 1001, Edited = OV::VGX::MessageCommitted;
} // namespace ZF3EnvelopeTesting

// Builds a second control through the registry instead of using the fixture's, so the values are
// those of an object that no form description and no Load has touched. -1 stands for no selection
// and for an unset loop end.
TEST_F(EnvelopeEditor, MadeByItsTypeNameWithItsDefaults)
{
    // `made` owns the control; `fresh` is only a typed view of it and must not be deleted.
    std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName("ZF3Envelope"));
    auto* fresh = dynamic_cast<ZF3Envelope*>(made.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetStageCount(), 0);
    EXPECT_EQ(fresh->GetZoom(), 4.0f);
    EXPECT_EQ(fresh->GetScroll(), 0.0f);
    EXPECT_EQ(fresh->GetSelected(), -1);
    EXPECT_EQ(fresh->GetLoopStart(), -1);
    EXPECT_EQ(fresh->GetLoopEnd(), -1);
    EXPECT_EQ(fresh->GetGridStepMs(), 500.0f);
    EXPECT_EQ(fresh->GetGridDivision(), 4.0f);
    EXPECT_EQ(fresh->moveFollowing, 0);
    EXPECT_EQ(fresh->defaultCurve, 0.5f);
    // The form's layout: the editing area 4 pixels inside the control, or
    // 15 above its bottom with the time strip below.
    EXPECT_EQ(envelope->GetInnerRect(), (OV::UIA::Rect{24, 24, 425, 137}));
    EXPECT_TRUE(envelope->GetStripRect().IsEmpty());
    Load(ZF3EnvelopeTesting::ThreeStages(), ZF3Envelope::FlagTimeStrip);
    // The control's rectangle ends at (429, 141): 141 - 4 gives the bottom edge 137 without the
    // strip, and 141 - 15 gives 126 with it. Load calls UpdateLayout after SetFlags, so the new
    // flag is already reflected here.
    EXPECT_EQ(envelope->GetInnerRect(), (OV::UIA::Rect{24, 24, 425, 126}));
    EXPECT_EQ(envelope->GetStripRect(), (OV::UIA::Rect{26, 130, 425, 147}));
}

// Stage times are durations, so a breakpoint lies at the sum of the times up to it: 100, 200, 300
// puts them at 100, 300 and 600 ms. Each row drags one breakpoint and checks how the durations
// around it are shared out.
TEST_F(EnvelopeEditor, DraggingABreakpointMovesItsTimeAndLevel)
{
    using namespace ZF3EnvelopeTesting;
    struct Case {
        const char* what;
        // With 0 the later breakpoints keep their absolute times, so the next stage absorbs the
        // change. With 1 the later durations stay as they are, so those breakpoints shift along.
        int32_t moveFollowing;
        bool tempoGrid;
        bool fixed;
        int32_t fromX, fromY, toX, toY;
        std::vector<float> times;
        // Serves both as the expected selection and as the index of the stage whose level is
        // checked.
        int32_t point;
        float level;
    };
    // In the first row x 36 means (36 - 24) × 4 = 48 ms, before the predecessor at 100. The stage
    // is held at 1 ms and the next gets 600 - 101 = 499; y 80 gives the level (136 - 80) / 112 =
    // 0.5. In the third row x 199 means 700 ms, past the breakpoint at 600, so the moved stage
    // stops at 599 - 100 = 499.
    const Case cases[] = {
        {"left of its predecessor, the next breakpoint kept: 1 ms, the next stage takes the rest", 0, false, false,
         99, 24, 36, 80, {100, 1, 499}, 1, 0.5f},
        {"left of its predecessor, the later ones following: 1 ms, the next stage as it was", 1, false, false, 99,
         24, 36, 80, {100, 1, 300}, 1, 0.5f},
        {"past the next breakpoint, kept: the next stage stays 1 ms, the moved one takes only what remains", 0,
         false, false, 99, 24, 199, 24, {100, 499, 1}, 1, 1.0f},
        {"within its neighbours, kept: the next breakpoint stays at 600 ms", 0, false, false, 99, 24, 74, 24,
         {100, 100, 400}, 1, 1.0f},
        {"the last breakpoint, later ones kept: it has no next stage to give", 0, false, false, 174, 108, 199, 108,
         {100, 200, 400}, 2, 0.25f},
        {"snapped to the tempo grid of 62.5 ms: 120 ms becomes 125", 1, true, false, 99, 24, 54, 24,
         {100, 25, 300}, 1, 1.0f},
        {"a fixed breakpoint changes its level only", 0, false, true, 99, 24, 36, 80, {100, 200, 300}, 1, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<EnvelopeStage> stages = ThreeStages();
        stages[1].fixed = c.fixed;
        Load(stages);
        // Load resets neither this nor the display flag, so both are set afresh in every row.
        envelope->moveFollowing = c.moveFollowing;
        envelope->SetDisplayFlag(c.tempoGrid);
        LeftDrag(c.fromX, c.fromY, c.toX, c.toY);
        EXPECT_EQ(envelope->GetSelected(), c.point);
        EXPECT_EQ(Times(), c.times);
        EXPECT_FLOAT_EQ(envelope->GetStages()[size_t(c.point)].level, c.level);
        EXPECT_EQ(envelope->GetDragMode(), ZF3Envelope::DragNone);
        EXPECT_FALSE(envelope->HasMouseCapture());
        // The press reports 10; the move one edit.
        EXPECT_EQ(listener.heard, (std::vector<Heard>{{10, ByPress, true, -1}, {Edited, ByMove, true, -1}}));
        envelope->SetDisplayFlag(false);
    }
}

// The start point shows the level at which the last stage ends, so dragging it edits stage 2. Its
// time stays 0: the move to x 60 would be 144 ms but changes no duration, while y 40 gives the
// level (136 - 40) / 112.
TEST_F(EnvelopeEditor, TheStartPointChangesTheLastLevelOnly)
{
    using namespace ZF3EnvelopeTesting;
    Load(ThreeStages(), ZF3Envelope::FlagStartPoint);
    // At time 0 with the last stage's level 0.25.
    LeftDrag(24, 108, 60, 40);
    EXPECT_EQ(envelope->GetSelected(), 2);
    EXPECT_EQ(Times(), (std::vector<float>{100, 200, 300}));
    EXPECT_FLOAT_EQ(envelope->GetStages()[0].level, 0.5f);
    EXPECT_FLOAT_EQ(envelope->GetStages()[1].level, 1.0f);
    EXPECT_FLOAT_EQ(envelope->GetStages()[2].level, 96.0f / 112.0f);

    // Without the start point shown, a press there selects the segment
    // under the mouse and starts no drag.
    Load(ThreeStages());
    LeftDrag(24, 108, 60, 40);
    // x 24 is time 0, which lies in segment 0, the one running up to 100 ms.
    EXPECT_EQ(envelope->GetSelected(), 0);
    EXPECT_FLOAT_EQ(envelope->GetStages()[2].level, 0.25f);
    EXPECT_EQ(listener.Messages(), (std::vector<int32_t>{10}));
}

// One pixel changes the curve by 0.01, starting from 0.5. Upward movement adds on a rising segment
// and subtracts on a falling one, so the line bows upward either way.
TEST_F(EnvelopeEditor, DraggingUpBowsTheSegmentUpwardWithinTheCurveRange)
{
    using namespace ZF3EnvelopeTesting;
    struct Case {
        const char* what;
        // The handle positions are the middles of the segments: 74 lies halfway between x 49 and
        // 99, 136 between 99 and 174, and 36 between 24 and 49. A positive rise moves the mouse
        // up, toward smaller y.
        int32_t handleX, rise;
        int32_t stage;
        float curve;
    };
    // 100 pixels would carry the curve from 0.5 to 1.5 on the rising segment and to -0.5 on the
    // falling one, hence the limits 0.999 and 0.05. Segment 0 counts as rising because it goes
    // from the last level 0.25 to 0.5.
    const Case cases[] = {
        {"rising segment 1, 10 pixels up", 74, 10, 1, 0.6f},
        {"falling segment 2, 10 pixels up", 136, 10, 2, 0.4f},
        {"rising segment 1, 10 pixels down", 74, -10, 1, 0.4f},
        {"segment 0 rises from the last level, 100 pixels up: held at the top", 36, 100, 0, 0.999f},
        {"falling segment 2, 100 pixels up: held at the bottom", 136, 100, 2, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(ThreeStages());
        envelope->SetCurveRange(0.05f, 0.999f);
        // Away from every breakpoint and loop marker.
        LeftDrag(c.handleX, 120, c.handleX + 3, 120 - c.rise);
        EXPECT_EQ(envelope->GetSelected(), c.stage);
        EXPECT_NEAR(envelope->GetStages()[size_t(c.stage)].curve, c.curve, 1e-6);
        EXPECT_EQ(Times(), (std::vector<float>{100, 200, 300}));
        EXPECT_EQ(listener.Messages(), (std::vector<int32_t>{10, Edited}));
    }
}

// A right click on a breakpoint tries to delete it, and one elsewhere in the editing area tries to
// insert. Every row starts from three stages with the loop 0..1, so the expected loop ends show
// how the indices follow the edit.
TEST_F(EnvelopeEditor, RightClicksInsertAndDeleteBreakpoints)
{
    using namespace ZF3EnvelopeTesting;
    struct Case {
        const char* what;
        int32_t x, y;
        int32_t minStages, maxStages;
        bool fixedMiddle;
        int32_t flags;
        std::vector<float> times;
        int32_t selected;
        int32_t loopStart, loopEnd;
        std::vector<int32_t> messages;
    };
    // The order matters. An applied edit sends 12 even where the loop indices end up the same, as
    // when appending. A refused one drops 12 and 11 but still sends Edited. Message 10 comes last
    // here, whereas a left press sends it first.
    const std::vector<int32_t> changed = {12, 11, Edited, 10}, refused = {Edited, 10};
    // In the first row x 99 is 300 ms, exactly breakpoint 1. The new stage takes index 1 and the
    // full 200 ms, the old stage 1 moves to index 2 with 0 ms left, and the loop end moves with it
    // from 1 to 2.
    const Case cases[] = {
        {"insertion at a breakpoint's time splits off a stage of 0 ms", 99, 120, 1, 64, false, 0,
         {100, 200, 0, 300}, 1, 0, 2, changed},
        {"insertion within stage 2", 124, 120, 1, 64, false, 0, {100, 200, 100, 200}, 2, 0, 1, changed},
        {"insertion before breakpoint 0", 34, 120, 1, 64, false, 0, {40, 60, 200, 300}, 0, 1, 2, changed},
        {"insertion beyond the last breakpoint appends", 199, 120, 1, 64, false, 0, {100, 200, 300, 100}, 3, 0, 1,
         changed},
        {"no insertion at maxStages - 1 stages, still reported", 124, 120, 1, 4, false, 0, {100, 200, 300}, -1, 0,
         1, refused},
        {"deletion merges the time into the next stage", 99, 24, 1, 64, false, 0, {100, 500}, 1, 0, 1, changed},
        {"deleting the last breakpoint", 174, 108, 1, 64, false, 0, {100, 200}, 1, 0, 1, changed},
        {"a right click at minStages deletes nothing and still reports", 99, 24, 3, 64, false, 0,
         {100, 200, 300}, 1, 0, 1, refused},
        {"a fixed breakpoint is not deleted", 99, 24, 1, 64, true, 0, {100, 200, 300}, 1, 0, 1, refused},
        {"the start point counts as fixed and selects the last", 24, 108, 1, 64, false,
         ZF3Envelope::FlagStartPoint, {100, 200, 300}, 2, 0, 1, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<EnvelopeStage> stages = ThreeStages();
        stages[1].fixed = c.fixedMiddle;
        Load(stages, c.flags, 0, 1);
        envelope->SetStageLimits(c.minStages, c.maxStages);
        // Differs from the 0.5 of the loaded stages, so the curve check below can tell the
        // inserted stage from an old one.
        envelope->defaultCurve = 0.3f;
        RightClick(c.x, c.y);
        EXPECT_EQ(Times(), c.times);
        EXPECT_EQ(envelope->GetSelected(), c.selected);
        EXPECT_EQ(envelope->GetLoopStart(), c.loopStart);
        EXPECT_EQ(envelope->GetLoopEnd(), c.loopEnd);
        EXPECT_EQ(listener.Messages(), c.messages);
        for (const Heard& heard : listener.heard)
            EXPECT_EQ(heard.cause, ByPress);
        EXPECT_EQ(envelope->GetDragMode(), ZF3Envelope::DragNone);
        // Only an insertion leaves four stages, and it selects the new one, so `selected` is its
        // index. Its level comes from the click's height: (136 - 120) / 112.
        if (c.times.size() == 4) {
            const EnvelopeStage& added = envelope->GetStages()[size_t(c.selected)];
            EXPECT_FLOAT_EQ(added.level, 16.0f / 112.0f);
            EXPECT_EQ(added.curve, 0.3f);
            EXPECT_FALSE(added.fixed);
        }
        // Puts wide limits back before the next row's Load empties and refills the list.
        envelope->SetStageLimits(1, 64);
    }

    // The owner's reload during the report is refused; afterwards it goes
    // through.
    struct Reloader : OV::VGX::ControlListener {
        bool OnControlMessage(int32_t, int32_t, void*) override
        {
            // A refused BeginUpdate opens nothing, so this path must return without EndUpdate;
            // only an accepted one is paired with it.
            if (!envelope->BeginUpdate()) {
                ++refused;
                return true;
            }
            envelope->EndUpdate();
            ++accepted;
            return true;
        }
        ZF3Envelope* envelope = nullptr;
        int32_t refused = 0, accepted = 0;
    } reloader;
    // Must be set before the listener is added, since OnControlMessage uses the pointer unchecked.
    // Adding the listener after Load keeps the counts to the click alone.
    reloader.envelope = envelope;
    Load(ThreeStages());
    envelope->AddListener(&reloader);
    RightClick(124, 120);
    EXPECT_EQ(reloader.refused, 3) << "12, 11 and 100001 come while the edit is applied";
    EXPECT_EQ(reloader.accepted, 1) << "10 comes after it";
    // The click has left no update open, so the first call succeeds. The second fails because
    // updates do not nest.
    EXPECT_TRUE(envelope->BeginUpdate());
    EXPECT_FALSE(envelope->BeginUpdate());
    envelope->EndUpdate();
    // `reloader` is local to this test while the control lives on in the fixture, so it has to be
    // taken off before it goes out of scope.
    envelope->RemoveListener(&reloader);
}

// The loop end has to stay before the last breakpoint, so with three stages it is at most 1: the
// reversed 2..0 becomes 0..1. Coinciding ends are separated by moving the start back where
// possible, 3..3 to 2..3, and at 0 by moving the end on. The return value tells whether either
// index changed.
TEST_F(EnvelopeEditor, NormaliseLoopOrdersAndLimitsTheLoop)
{
    struct Case {
        const char* what;
        int32_t stages, start, end;
        int32_t wantStart, wantEnd;
        bool changed;
    };
    // Unset ends on four stages become 0..0 in one call, whereas 0..0 on three stages becomes
    // 0..1.
    const Case cases[] = {
        {"an empty list", 0, -1, -1, 0, 0, true},
        {"an empty list at 0..0", 0, 0, 0, 0, 0, false},
        {"ends that coincide at 0", 3, 0, 0, 0, 1, true},
        {"ends that coincide further on", 5, 3, 3, 2, 3, true},
        {"reversed and past the end", 3, 2, 0, 0, 1, true},
        {"unset on a list", 4, -1, -1, 0, 0, true},
        {"one stage", 1, 0, 0, 0, 0, false},
        {"already in order", 5, 1, 3, 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(std::vector<EnvelopeStage>(size_t(c.stages), EnvelopeStage{100.0f, 0.5f, 0.5f, false}), 0, c.start,
             c.end);
        EXPECT_EQ(envelope->NormaliseLoop(), c.changed);
        EXPECT_EQ(envelope->GetLoopStart(), c.wantStart);
        EXPECT_EQ(envelope->GetLoopEnd(), c.wantEnd);
    }
}

TEST_F(EnvelopeEditor, DraggingALoopMarkerMovesTheLoopToTheNearestBreakpoint)
{
    using namespace ZF3EnvelopeTesting;
    // Breakpoints at x 49, 99, 174 and 224.
    std::vector<EnvelopeStage> stages = ThreeStages();
    // With a fourth stage breakpoint 2 is no longer the last, so a loop end at 2 is allowed.
    stages.push_back({200.0f, 0.0f, 0.5f, false});
    struct Case {
        const char* what;
        int32_t fromX, toX;
        int32_t loopStart, loopEnd;
        std::vector<int32_t> messages;
    };
    // The drop point picks the nearest breakpoint: x 110 is 11 pixels from 99 and 64 from 174, so
    // the end goes to 1. The last row leaves the loop at 0..2 yet still reports 12, while the
    // start dropped on the end reports only the press.
    const Case cases[] = {
        {"the end marker to near breakpoint 1", 174, 110, 0, 1, {10, 12}},
        {"the start marker to breakpoint 1", 49, 95, 1, 2, {10, 12}},
        {"the start marker onto the end: no change", 49, 170, 0, 2, {10}},
        {"the end marker beyond the last breakpoint: held before it", 174, 300, 0, 2, {10, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(stages, ZF3Envelope::FlagLoop, 0, 2);
        // Below the breakpoints and away from the curve handles.
        LeftDrag(c.fromX, 130, c.toX, 130);
        EXPECT_EQ(envelope->GetLoopStart(), c.loopStart);
        EXPECT_EQ(envelope->GetLoopEnd(), c.loopEnd);
        EXPECT_EQ(listener.Messages(), c.messages);
        EXPECT_EQ(Times(), (std::vector<float>{100, 200, 300, 200}));
    }
}

TEST_F(EnvelopeEditor, TheTimeStripPansAndZoomsAndNeverScrollsBeforeZero)
{
    using namespace ZF3EnvelopeTesting;
    Load(ThreeStages(), ZF3Envelope::FlagTimeStrip);
    // Panning: dragging right shows earlier times, never before 0.
    Press(200, 135);
    EXPECT_EQ(envelope->GetDragMode(), ZF3Envelope::DragPan);
    Drag(250, 135);
    EXPECT_EQ(envelope->GetScroll(), 0.0f);
    // Panning counts from the previous mouse position, not from the press: 250 to 150 is 100
    // pixels at 4 ms, hence 400. Measured from the press at 200 it would be 200.
    Drag(150, 135);
    EXPECT_EQ(envelope->GetScroll(), 400.0f);
    Drag(300, 135);
    EXPECT_EQ(envelope->GetScroll(), 0.0f);
    Release(300, 135);
    Pause();
    EXPECT_EQ(listener.heard.front(), (Heard{10, ByPress, true, -1}));
    // One press and three moves. The first move reports 13 although the scroll was held at 0, and
    // the release adds nothing.
    EXPECT_EQ(listener.heard.size(), 4u);
    for (size_t i = 1; i < listener.heard.size(); ++i)
        EXPECT_EQ(listener.heard[i], (Heard{13, ByMove, true, -1}));
    EXPECT_EQ(Times(), (std::vector<float>{100, 200, 300}));

    // Zooming with the right button: 1 % per pixel, the anchor (1800 ms,
    // under x 224) kept under the mouse and drawn 5 % toward the centre.
    envelope->SetScroll(1000.0);
    listener.heard.clear();
    // Sent by hand because RightClick releases at the point of the press, leaving no room for a
    // motion between.
    screen->InjectButton(id, 3, true, 224, 135);
    Ticks(1);
    EXPECT_EQ(envelope->GetDragMode(), ZF3Envelope::DragZoom);
    screen->InjectMotion(id, 274, 135, 0x400);
    Ticks(1);
    EXPECT_FLOAT_EQ(envelope->GetZoom(), 6.0f);
    // Holding 1800 ms exactly at x 224 would give 1800 - 200 × 6 = 600; the pull toward the centre
    // accounts for the other 1.9 ms.
    EXPECT_NEAR(envelope->GetScroll(), 598.1, 1e-3);
    screen->InjectButton(id, 3, false, 274, 135, 0x400);
    Ticks(1);
    Pause();
    EXPECT_EQ(listener.Messages(), (std::vector<int32_t>{10, 13}));
    EXPECT_EQ(Times(), (std::vector<float>{100, 200, 300})) << "the right button in the strip inserts nothing";

    // The limits of zoom and scroll.
    struct Case {
        double zoom, scroll;
        float wantZoom, wantScroll;
    };
    // NaN must end at the lower limits too. Comparisons with NaN are false, so a clamp written as
    // plain comparisons can let it through.
    for (const Case& c : {Case{0.0, -5.0, 0.1f, 0.0f}, Case{1e9, 1e3, 999999.0f, 1000.0f},
                          Case{-3.0, -1e30, 0.1f, 0.0f}, Case{std::nan(""), std::nan(""), 0.1f, 0.0f}}) {
        envelope->SetZoom(c.zoom);
        envelope->SetScroll(c.scroll);
        EXPECT_EQ(envelope->GetZoom(), c.wantZoom) << c.zoom;
        EXPECT_EQ(envelope->GetScroll(), c.wantScroll) << c.scroll;
    }
}

// Zoom is in milliseconds per pixel, so a larger value shows more time and a factor of 2 leaves
// the stages about half the width. The raw quotient 600 / 401 is about 1.496, which
// EXPECT_FLOAT_EQ would not accept as 1.5.
TEST_F(EnvelopeEditor, ZoomToFitShowsAllStages)
{
    using namespace ZF3EnvelopeTesting;
    struct Case {
        const char* what;
        std::vector<EnvelopeStage> stages;
        double factor;
        float zoom;
    };
    const Case cases[] = {
        {"an empty list: the closest zoom", {}, 1.0, 0.1f},
        {"600 ms over 401 pixels", ThreeStages(), 1.0, 1.5f},
        {"600 ms, twice that", ThreeStages(), 2.0, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.stages);
        // A scroll other than 0 beforehand, so that the 0 expected afterwards proves that fitting
        // resets it.
        envelope->SetScroll(250.0);
        listener.heard.clear();
        envelope->ZoomToFit(c.factor);
        EXPECT_FLOAT_EQ(envelope->GetZoom(), c.zoom);
        EXPECT_EQ(envelope->GetScroll(), 0.0f);
        // A direct call carries no mouse event, yet its report has the same cause number as a
        // press.
        EXPECT_EQ(listener.heard, (std::vector<Heard>{{13, ByPress, false, -1}}));
    }

    // A left double click zooms to fit.
    Load(ThreeStages());
    // No Pause between the two presses, since that wait would keep them from counting as a double
    // click. The point lies right of the last breakpoint at x 174. The second press yields 13 in
    // place of another 10.
    Press(300, 60);
    Release(300, 60);
    Press(300, 60);
    Release(300, 60);
    EXPECT_FLOAT_EQ(envelope->GetZoom(), 1.5f);
    EXPECT_EQ(listener.Messages(), (std::vector<int32_t>{10, 13}));
}

// The editors' loop, start and end operations on a zone: loops kept inside
// the sample, snapping with the unsnapped point kept when no crossing
// exists, refusals that change nothing, alternation refused where voices
// cannot play it, the start and end range, drags that hold back what voices
// cannot follow, and the positions' rounding when a sample's scale changes.
#include "tests/engine/SoundingEngine.h"

#include "engine/model/GroupSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The tests drive the engine's zone loop, start and end setters on a small in-memory sample, then
// read the zone's fields back to see what was stored. Each case builds a fresh rig, since edits
// leave marks (the instrument's modified flag, a loop's changed flag) that would hide the next
// case's result. The setters are addressed by program, zone and loop index, and where they take a
// closing drag flag, true means the drag goes on and false commits it. The last test needs no
// engine: it scales the positions of bare zones up and back.
constexpr int32_t EditFrames = 1000;

// One zone on keys 0..127 playing a 1000-frame sample whose channel 0 holds
// value(frame); zone 1 of the same group has no sample.
struct LoopEditRig {
    // The default wave has a period of 50 frames, and the 0.3 shift keeps every frame off an exact
    // zero. Rising crossings lie at 49.7, 99.7, 149.7 and falling ones at 24.7, 74.7, 124.7, so
    // the snapping test can name the frame on either side of a crossing.
    explicit LoopEditRig(const std::function<float(int32_t)>& value = [](int32_t f) {
        return float(std::sin(2.0 * M_PI * (f + 0.3) / 50.0));
    })
    {
        sample = s.LoadSample(1, EditFrames, [&](int32_t f, int32_t) { return value(f); });
        zone = s.AddZone(sample, 0, 127, 60);
        empty = s.instrument->GetZone(s.instrument->AddZone(0));
        // Cleared last, after the zones are added, so that a true flag later can only come from
        // the edit under test.
        s.instrument->modified = false;
    }
    Engine& engine() { return *s.engine; }
    SampleLoop& loop(int32_t i = 0) { return zone->loops[i]; }

    SoundingEngine s;
    // Plain pointers to what the calls on s returned; the rig never frees them itself, and they
    // are of no use once s is gone.
    Sample* sample = nullptr;
    Zone* zone = nullptr;
    Zone* empty = nullptr;
};

} // namespace

// Each case seeds a loop, makes one edit and checks all three fields, because a limit on one may
// move another. A start of 1200 with length 100 lies past frame 1000, so it backs up to 1000 - 100
// = 900 and keeps its length. A start of 950 is inside, so it stays and the length shrinks to 50.
TEST(ZoneLoopEdits, LoopsStayInsideTheSample)
{
    enum Op { Start, Length, Crossfade };
    struct Case {
        const char* name;
        Op op;
        int32_t start, length, value;
        int32_t wantStart, wantLength, wantFade;
    } cases[] = {
        {"a negative start becomes 0", Start, 100, 100, -10, 0, 100, 0},
        {"a start past the end moves back with its length", Start, 100, 100, 1200, 900, 100, 0},
        {"a start at the frame count moves back", Start, 100, 100, 1000, 900, 100, 0},
        {"a start inside keeps its place, the length shrinks", Start, 100, 100, 950, 950, 50, 0},
        {"a loop longer than the sample starts at 0", Start, 0, 1500, 1200, 0, 1000, 0},
        {"a length of 1 becomes 4", Length, 100, 100, 1, 100, 4, 0},
        {"a length past the end ends at the end", Length, 100, 100, 2000, 100, 900, 0},
        {"a cross-fade longer than the start is cut to it", Crossfade, 200, 100, 500, 200, 100, 200},
        {"a negative cross-fade is none", Crossfade, 200, 100, -5, 200, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopEditRig rig;
        // Written straight into the record, past the setters' limits, which is how a case can
        // begin with a 1500-frame loop on a 1000-frame sample.
        rig.loop().loopStart = c.start;
        rig.loop().loopLength = c.length;
        int32_t result = 0;
        switch (c.op) {
        case Start: result = rig.engine().SetZoneLoopStart(0, 0, 0, c.value, true, false); break;
        case Length: result = rig.engine().SetZoneLoopLength(0, 0, 0, c.value, true, false); break;
        case Crossfade: result = rig.engine().SetZoneLoopCrossfade(0, 0, 0, c.value); break;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(rig.loop().loopStart, c.wantStart);
        EXPECT_EQ(rig.loop().loopLength, c.wantLength);
        EXPECT_EQ(rig.loop().xfadeLength, c.wantFade);
        EXPECT_TRUE(rig.s.instrument->modified);
        // Voices of a sample in memory take the edit up as they play.
        EXPECT_EQ(rig.loop().changed, c.op == Crossfade ? 0 : 1);
    }
}

// Return values alone do not tell a refusal: the whole-loop, start, length and mode setters give
// -1, while count, cross-fade and tuning give 0 either way. The stored state is therefore compared
// as well.
TEST(ZoneLoopEdits, RefusedEditsChangeNothing)
{
    struct Target {
        const char* name;
        int32_t address, zone, loop;
    } targets[] = {
        {"loop index 8", 0, 0, 8},
        {"loop index -1", 0, 0, -1},
        {"a zone without sample", 0, 1, 0},
        {"an empty program", 1, 0, 0},
        {"a zone index past the list", 0, 7, 0},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        LoopEditRig rig;
        // The record differs from the rig's loop in mode and length, so a write that slipped
        // through would show in the byte comparison below.
        SampleLoop record;
        record.SetDefaults();
        record.mode = SampleLoopUntilEnd;
        record.loopLength = 400;
        const SampleLoop before = rig.loop();
        Engine& e = rig.engine();
        EXPECT_EQ(e.SetZoneLoop(t.address, t.zone, t.loop, record), -1);
        EXPECT_EQ(e.SetZoneLoopStart(t.address, t.zone, t.loop, 10, true, false), -1);
        EXPECT_EQ(e.SetZoneLoopLength(t.address, t.zone, t.loop, 10, true, false), -1);
        EXPECT_EQ(e.SetZoneLoopMode(t.address, t.zone, t.loop, SampleLoopUntilEnd, true), -1);
        EXPECT_EQ(e.SetZoneLoopCount(t.address, t.zone, t.loop, 3), 0);
        EXPECT_EQ(e.SetZoneLoopCrossfade(t.address, t.zone, t.loop, 3), 0);
        EXPECT_EQ(e.SetZoneLoopTuning(t.address, t.zone, t.loop, 0.9f), 0);
        // A refused tuning query answers the middle of the control: 0.5 of the -12..12 range is 0
        // semitones.
        EXPECT_FLOAT_EQ(e.GetZoneLoopTuning(t.address, t.zone, t.loop, ValueForm::Normalized).AsFloat(), 0.5f);
        EXPECT_EQ(std::memcmp(&before, &rig.loop(), sizeof before), 0);
        // Must be checked before the sample start and end calls below, which are valid for the two
        // bad loop indices and do edit zone 0 there.
        EXPECT_FALSE(rig.s.instrument->modified);
        for (const SampleLoop& l : rig.empty->loops)
            EXPECT_EQ(l.loopLength, 0);
        EXPECT_EQ(e.SetZoneSampleStart(t.address, t.zone, 100, false), 0);
        EXPECT_EQ(e.SetZoneSampleEnd(t.address, t.zone, -100, false), 0);
        // The start and end setters take no loop index, so the targets that are wrong only in
        // their loop still name a real zone and change it. Just the targets with a wrong zone or
        // program must leave everything alone.
        if (t.zone != 0 || t.address != 0) {
            EXPECT_EQ(rig.zone->sampleStart, 0);
            EXPECT_EQ(rig.zone->sampleEnd, 0);
            EXPECT_EQ(rig.empty->sampleStart, 0);
            EXPECT_FALSE(rig.s.instrument->modified);
        }
        EXPECT_EQ(e.SnapLoopPoint(t.address, 1, true, 77, 5), 77) << "no sample, no snapping";
    }
}

// Loop 3 is used rather than loop 0, so a setter that ignored its index would be caught.
TEST(ZoneLoopEdits, WholeLoopsCountsAndTuning)
{
    LoopEditRig rig;
    Engine& e = rig.engine();
    SampleLoop record;
    record.SetDefaults();
    record.mode = SampleLoopUntilRelease;
    record.loopStart = 120;
    record.loopLength = 300;
    record.loopCount = 2;
    record.xfadeLength = 50;
    // Handed over as 0 and expected back as 1: the engine raises the flag itself and does not take
    // the caller's value.
    record.changed = 0;
    ASSERT_EQ(e.SetZoneLoop(0, 0, 3, record), 0);
    EXPECT_EQ(rig.loop(3).loopStart, 120);
    EXPECT_EQ(rig.loop(3).loopLength, 300);
    EXPECT_EQ(rig.loop(3).loopCount, 2);
    EXPECT_EQ(rig.loop(3).xfadeLength, 50);
    EXPECT_EQ(rig.loop(3).changed, 1);
    EXPECT_EQ(e.SetZoneLoopCount(0, 0, 3, 5), 0);
    EXPECT_EQ(rig.loop(3).loopCount, 5);

    // The control 0.75 of the -12..12 semitone range is 6 semitones up.
    EXPECT_EQ(e.SetZoneLoopTuning(0, 0, 3, 0.75f), 0);
    // The stored tuning is a frequency ratio, not semitones: 6 semitones give 2^(6/12) = 1.41421.
    // The Native form returns that ratio, Normalized the control position and Display the
    // semitones as text.
    EXPECT_NEAR(rig.loop(3).loopTuning, std::sqrt(2.0), 1e-5);
    EXPECT_NEAR(e.GetZoneLoopTuning(0, 0, 3, ValueForm::Normalized).AsFloat(), 0.75f, 1e-5);
    EXPECT_NEAR(e.GetZoneLoopTuning(0, 0, 3, ValueForm::Native).AsFloat(), std::sqrt(2.0), 1e-5);
    EXPECT_STREQ(e.GetZoneLoopTuning(0, 0, 3, ValueForm::Display).AsText(), "6.00");
}

TEST(ZoneLoopEdits, AlternationOnlyWhereVoicesCanPlayIt)
{
    struct Case {
        const char* name;
        int32_t playback;
        bool streamed;
        bool stored;
    } cases[] = {
        {"sampler, in memory", PlaybackSampler, false, true},
        {"sampler, streamed", PlaybackSampler, true, false},
        {"streaming group, sample in memory", PlaybackStreaming, false, true},
        {"tone machine", PlaybackToneMachine, false, false},
        {"time machine", PlaybackTimeMachine, false, false},
        {"slice machine", PlaybackSliceMachine, false, false},
        {"time machine 2", PlaybackTimeMachine2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopEditRig rig;
        rig.s.group->playbackMode.type = c.playback;
        // Only the flag is asked: the sample stays in memory.
        rig.sample->streamed = c.streamed;
        // The call succeeds and stores the mode even where alternation is not possible; only the
        // alternating flag is dropped. The two in-memory and streamed sampler rows, set against
        // the streaming group's row, show that the sample's flag decides there and not the group's
        // type.
        EXPECT_EQ(rig.engine().SetZoneLoopMode(0, 0, 2, SampleLoopUntilEnd, true), 0);
        EXPECT_EQ(rig.loop(2).alternatingLoop, c.stored);
        EXPECT_EQ(rig.loop(2).mode, SampleLoopUntilEnd);
        // Whatever the call suspended must be resumed by the time it returns, or the program would
        // stay silent.
        EXPECT_EQ(rig.engine().rack.GetSlot(0)->suspendCount, 0);
        // Put back before the rig is torn down, since the sample's data really is in memory.
        rig.sample->streamed = 0;
    }
    // A refused call in a slice-machine group suspends nothing.
    LoopEditRig rig;
    rig.s.group->playbackMode.type = PlaybackSliceMachine;
    EXPECT_EQ(rig.engine().SetZoneLoopMode(0, 0, 9, SampleLoopUntilEnd, false), -1);
    EXPECT_EQ(rig.engine().rack.GetSlot(0)->suspendCount, 0);
}

TEST(ZoneLoopEdits, SnappingAndTheUnsnappedPointWithoutCrossing)
{
    LoopEditRig rig;
    Engine& e = rig.engine();
    EXPECT_EQ(e.SnapLoopPoint(0, 0, true, 333, -1), 333) << "snap mode 0";
    rig.zone->snapMode = 2;
    // The answer is the last valid frame, 999, and neither the requested 5000 nor the reference
    // 1000.
    EXPECT_EQ(e.SnapLoopPoint(0, 0, true, 5000, EditFrames), EditFrames - 1) << "reference past the end";
    rig.zone->snapMode = 7;
    EXPECT_EQ(e.SnapLoopPoint(0, 0, false, 333, -1), 333) << "an unknown mode";
    // sin(2π(f + 0.3)/50) rises through 0 between frames 49 and 50.
    rig.zone->snapMode = 1;
    // The third argument picks the direction. Around the crossing at 49.7, the forward search from
    // 30 gives the frame after it, 50, and the backward search from 70 the frame before it, 49.
    EXPECT_EQ(e.SnapLoopPoint(0, 0, true, 30, -1), 50);
    EXPECT_EQ(e.SnapLoopPoint(0, 0, false, 70, -1), 49);
    ASSERT_EQ(e.SetZoneLoopStart(0, 0, 0, 130, true, false), 0);
    // From 130 the next rising crossing is at 149.7, so the start becomes 150.
    EXPECT_EQ(rig.loop().loopStart, 150);

    // A sample that never crosses 0: the points stay where they were put.
    LoopEditRig flat([](int32_t) { return 0.5f; });
    flat.zone->snapMode = 1;
    // Here -1 means that no crossing was found. The setters below must treat it as such and keep
    // the requested point, not store it as a position.
    EXPECT_EQ(flat.engine().SnapLoopPoint(0, 0, true, 300, -1), -1);
    ASSERT_EQ(flat.engine().SetZoneLoopStart(0, 0, 0, 300, true, false), 0);
    EXPECT_EQ(flat.loop().loopStart, 300);
    ASSERT_EQ(flat.engine().SetZoneLoopLength(0, 0, 0, 200, false, false), 0);
    EXPECT_EQ(flat.loop().loopLength, 200);
}

// The end is an offset of 0 or less from the frame count, so the highest start is 1000 + end - 4:
// 996 with no offset, 896 with -100. From the other side, start 500 with end -498 would leave 2
// frames, so the end becomes -496.
TEST(ZoneLoopEdits, SampleStartAndEndKeepFourFrames)
{
    struct Case {
        const char* name;
        int32_t start, end;
        bool setEnd;
        int32_t value;
        int32_t wantStart, wantEnd;
    } cases[] = {
        {"a start of frame count - 2 ends 4 frames before the end", 0, 0, false, EditFrames - 2, EditFrames - 4, 0},
        {"the same before an end offset", 0, -100, false, 990, EditFrames - 104, -100},
        {"a negative start is 0", 50, 0, false, -7, 0, 0},
        {"a positive end offset is 0", 0, -20, true, 5, 0, 0},
        {"an end that leaves fewer than 4 frames leaves exactly 4", 500, 0, true, -498, 500, -496},
        {"an end offset within the range", 500, 0, true, -300, 500, -300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopEditRig rig;
        // Both starts are seeded alike because a committed edit must leave them equal, and an end
        // edit must move neither.
        rig.zone->sampleStart = rig.zone->playStart = c.start;
        rig.zone->sampleEnd = c.end;
        if (c.setEnd)
            rig.engine().SetZoneSampleEnd(0, 0, c.value, false);
        else
            rig.engine().SetZoneSampleStart(0, 0, c.value, false);
        EXPECT_EQ(rig.zone->sampleStart, c.wantStart);
        EXPECT_EQ(rig.zone->playStart, c.wantStart);
        EXPECT_EQ(rig.zone->sampleEnd, c.wantEnd);
        EXPECT_TRUE(rig.s.instrument->modified);
    }
}

// A sliced zone's start follows a drag only in the editor's drawing; the
// last call moves it with its boundary slice and the loops on the slices.
TEST(ZoneLoopEdits, DraggingASlicedStartWaitsForTheLastCall)
{
    // The loop runs from 260 to 490, close to the slices at 250 and 500 but on neither, so landing
    // on them is visible.
    LoopEditRig rig;
    SliceList& list = rig.zone->slices.markers;
    ASSERT_TRUE(list.Reset(4, EditFrames));
    const int32_t positions[] = {0, 250, 500, 750};
    for (int32_t k = 0; k < 4; ++k)
        list.SetSlicePosition(k, positions[k]);
    SampleLoop& loop = rig.loop();
    loop.mode = SampleLoopUntilEnd;
    loop.loopStart = 260;
    loop.loopLength = 230;

    Engine& e = rig.engine();
    for (int32_t step : {50, 80, 120}) {
        e.SetZoneSampleStart(0, 0, step, true);
        EXPECT_EQ(rig.zone->playStart, step);
        EXPECT_EQ(rig.zone->sampleStart, 0);
    }
    // Repeats the last dragged value with the flag off; only now does sampleStart leave 0, and the
    // boundary slice goes to 120 with it.
    e.SetZoneSampleStart(0, 0, 120, false);
    EXPECT_EQ(rig.zone->sampleStart, 120);
    EXPECT_EQ(rig.zone->playStart, 120);
    EXPECT_EQ(list.GetPosition(rig.zone->slices.startSlice), 120);
    EXPECT_FALSE(e.IsSuspended());
    // A loop dragged between slices lands on them with the last call.
    e.SetZoneLoopStart(0, 0, 0, 370, true, true);
    EXPECT_EQ(loop.loopStart, 370);
    e.SetZoneLoopStart(0, 0, 0, 370, true, false);
    // 370 lies 120 frames from the slice at 250 and 130 from the one at 500, so the start goes to
    // 250. The end lands on 500, and the loop fills that slice.
    EXPECT_EQ(loop.loopStart, 250);
    EXPECT_EQ(loop.loopStart + loop.loopLength, 500);
}

// Positions scaled to another sample scale and back come back as they were,
// negative end offsets too; a scale within 0.99999..1.000001 moves nothing.
TEST(ZoneLoopEdits, ScaledPositionsComeBack)
{
    // The negative rows guard the rounding: -3 doubled is -6, but adding 0.5 and cutting toward
    // zero would make it -5, and the way back would then miss -3.
    struct Case {
        double scale;
        int32_t position, scaled;
    } cases[] = {
        {2.0, 1001, 2002},
        {2.0, -3, -6},
        {2.0, -1, -2},
        {1.0000005, -3, -3},
        {1.0000005, 1001, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.position);
        Zone zone;
        zone.sampleStart = std::abs(c.position);
        zone.sampleEnd = -std::abs(c.position);
        zone.loops[5].loopStart = c.position;
        // With true the positions are multiplied by the scale, with false divided by it, so the
        // second pair of calls undoes the first.
        zone.ScaleSamplePositions(c.scale, true);
        zone.ScaleLoopPositions(c.scale, true);
        EXPECT_EQ(zone.sampleStart, std::abs(c.scaled));
        EXPECT_EQ(zone.sampleEnd, -std::abs(c.scaled));
        EXPECT_EQ(zone.loops[5].loopStart, c.scaled);
        zone.ScaleSamplePositions(c.scale, false);
        zone.ScaleLoopPositions(c.scale, false);
        EXPECT_EQ(zone.sampleStart, std::abs(c.position));
        EXPECT_EQ(zone.sampleEnd, -std::abs(c.position));
        EXPECT_EQ(zone.loops[5].loopStart, c.position);
    }
    // Halves of positive positions go up as before: 5 × 0.5 = 2.5 → 3.
    Zone zone;
    zone.sampleStart = 5;
    zone.ScaleSamplePositions(0.5, true);
    EXPECT_EQ(zone.sampleStart, 3);
}

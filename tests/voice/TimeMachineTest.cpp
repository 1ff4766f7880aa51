// The time machine: grain scheduling, duration and pitch against numpy's
// FFT, one signal in three formats, and degenerate settings.

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/voice/SliceTestSupport.h"
#include "voice/GrainKernel.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <type_traits>

namespace {

// A voice of either time machine with its own exactly sized fade buffers.
template <typename Format, typename Cursor = TimeMachineSource>
struct GrainVoice : SourceVoice<Format, Cursor> {
    static constexpr int32_t Mode = std::is_same_v<Cursor, TimeMachineSource> ? 2 : 5;

    GrainVoice(int32_t channels, int32_t frames) : SourceVoice<Format, Cursor>(channels, frames)
    {
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 1e30f);
            this->cursor.scratch[b] = scratch[b].data();
        }
        this->cursor.classId = SourceCursorClassId(Mode, false);
        this->cursor.SetSampleRate(44100.0f);
        this->cursor.sliceSource = &this->slices;
        SetBoundaries(this->slices, {0, frames}, frames);
    }

    void Start(double speed, float grainMs)
    {
        if constexpr (Mode == 2)
            this->cursor.SetGrainSize(grainMs);
        this->cursor.SetRateBase(speed);
        this->cursor.SetPosition(0.0);
        this->Begin();
    }

    // The frames rendered before the voice finished (all when it did not).
    static int32_t Duration(const std::vector<float>& out)
    {
        int32_t end = int32_t(out.size());
        while (end > 0 && out[size_t(end - 1)] == 0.0f)
            --end;
        return end;
    }

    std::vector<float> scratch[SourceCursor::ScratchBuffers];
};

TEST(TimeMachineSourceTest, GrainSizesAndTheGrainGrid)
{
    GrainVoice<FloatSamples> v(1, 4000);
    TimeMachineSource& c = v.cursor;
    c.SetGrainSize(0.1f);
    EXPECT_EQ(16, c.baseGrainSize) << "0.3 ms, at least 16 frames";
    c.SetGrainSize(500.0f);
    EXPECT_EQ(4410, c.baseGrainSize);
    c.SetGrainSize(std::nanf(""));
    EXPECT_EQ(16, c.baseGrainSize);

    c.SetGrainSize(10.0f);
    c.SetPosition(0.0);
    ASSERT_TRUE(c.NextGrain(1.0f));
    EXPECT_EQ(4409, c.grainSize) << "offset 1: 100 ms";
    ASSERT_TRUE(c.NextGrain(-1.0f));
    EXPECT_EQ(16, c.grainSize) << "offset -1: 0.3 ms";
    ASSERT_TRUE(c.NextGrain(0.0f));
    EXPECT_EQ(441, c.grainSize);

    c.grainSize = 400;
    c.timePosition = 1000.7;
    c.sampleFrames = 4000;
    ASSERT_TRUE(c.NextGrain(0.0f));
    EXPECT_EQ(800, c.lanes[0].aPosition);
    EXPECT_EQ(400.0f, c.lanes[0].aRemaining);
    c.timePosition = 3700.0;
    ASSERT_TRUE(c.NextGrain(0.0f));
    EXPECT_EQ(3600, c.lanes[0].aPosition);
    EXPECT_EQ(400.0f, c.lanes[0].aRemaining);
    c.sampleFrames = 3900;
    c.timePosition = 3700.0;
    ASSERT_TRUE(c.NextGrain(0.0f));
    EXPECT_EQ(300.0f, c.lanes[0].aRemaining) << "a grain past the sample's end is shortened to it";
    c.grainLengthFactor = 1e-6f;
    ASSERT_TRUE(c.NextGrain(0.0f));
    EXPECT_EQ(1.0f, c.lanes[0].bRemaining) << "the fade lasts at least one frame";
    c.timePosition = 4000.0;
    EXPECT_FALSE(c.NextGrain(0.0f)) << "no grain at the end position";
}

// Marks 0, 100, 200, 300, 400, 500 over 600 frames; strengths as given
// (as floats in the value words).
void SetMarks(SliceSet& set, const std::vector<float>& strengths, int32_t end = 600)
{
    std::vector<int32_t> marks;
    for (size_t k = 0; k < strengths.size(); ++k)
        marks.push_back(int32_t(100 * k));
    SetBoundaries(set, marks, end);
    for (size_t k = 0; k < strengths.size(); ++k) {
        uint32_t word;
        std::memcpy(&word, &strengths[k], sizeof word);
        set.markers.SetSliceFlags(int32_t(k), word);
    }
}

TEST(TimeMachineSourceTest, SliceGrainsLeadBySliceStrengthAndRate)
{
    // Marks every 100 frames up to the end at 600; slices 1 to 5 of
    // strength 0.4. A
    // grain starts at the slice holding the position moved on by
    // F × slice length × strength (F = 0.5 − r/2, 0.5/r² − 0.5, or 8 below
    // r = 1/4) and runs to the first mark at least a grain size past that.
    struct Case {
        double position, rate;
        int32_t grain, frames, previous;
        bool result;
        int32_t start;
        float source, output;
    };
    const Case cases[] = {
        {120.0, 1.0, 150, 600, 0, true, 100, 100.0f, 100.0f},  // F 0
        {150.0, 0.5, 150, 600, 0, true, 200, 100.0f, 100.0f},  // F 1.5: p 210
        {150.0, 0.2, 150, 600, 0, true, 400, 200.0f, 200.0f},  // F 8: p 470, to the end
        {210.0, 2.0, 150, 600, 0, true, 100, 200.0f, 200.0f},  // F −0.5: p 190, to the mark past 340
        {120.0, 1.0, 16, 600, 0, true, 100, 100.0f, 100.0f},   // the next mark at least one on
        {220.0, 1.0, 16, 250, 220, true, 200, 50.0f, 30.0f},   // both grains end at the sample's end
        {220.0, 1.0, 16, 250, 100, true, 200, 50.0f, 100.0f},  // only the incoming one
        {120.0, 1.0, 16, 250, 220, true, 100, 100.0f, 30.0f},  // only the outgoing one
        {550.0, 0.2, 16, 600, 0, false, 0, 0.0f, 0.0f},        // p 870 is in the last slice: no grain
    };
    for (const Case& c : cases) {
        GrainVoice<FloatSamples> v(1, 600);
        SetMarks(v.slices, {0.0f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.0f});
        TimeMachineSource& cursor = v.cursor;
        cursor.sliceGrains = true;
        cursor.SetRateBase(c.rate);
        cursor.SetPosition(c.position);
        cursor.grainSize = c.grain;
        cursor.sampleFrames = c.frames;
        cursor.lanes[0].aPosition = c.previous;
        SCOPED_TRACE(testing::Message() << c.position << " at " << c.rate);
        ASSERT_EQ(c.result, cursor.NextGrain(0.0f));
        EXPECT_EQ(c.previous, cursor.lanes[0].bPosition);
        if (!c.result)
            continue;
        EXPECT_EQ(c.start, cursor.lanes[0].aPosition);
        EXPECT_EQ(c.source, cursor.lanes[0].aRemaining);
        EXPECT_EQ(c.output, cursor.lanes[0].bRemaining);
        EXPECT_FLOAT_EQ(1.0f / c.output, cursor.lanes[0].fadeStep);
    }
    // No grain once the end position is not beyond the position.
    GrainVoice<FloatSamples> v(1, 600);
    SetMarks(v.slices, {0.0f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.0f});
    v.cursor.sliceGrains = true;
    v.cursor.SetPosition(260.0);
    v.cursor.endPosition = 260;
    v.cursor.sampleFrames = 600;
    EXPECT_FALSE(v.cursor.NextGrain(0.0f));
}

TEST(TimeMachineSourceTest, SettingsCopyKeepsTheGrainSizeUnlessTheBaseChanged)
{
    TimeMachineSource group;
    group.SetSampleRate(44100.0f);
    group.SetGrainSize(10.0f);
    group.grainLengthFactor = 0.5f;
    group.sliceGrains = true;
    TimeMachineSource voice = group;
    voice.grainSize = 900;
    voice.lastGrainSizeOffset = 0.25f;
    voice.grainLengthFactor = 1.0f;
    voice.sliceGrains = false;
    // The same base: the size the voice's offset made stays.
    voice.CopySettings(group);
    EXPECT_EQ(900, voice.grainSize);
    EXPECT_EQ(0.25f, voice.lastGrainSizeOffset);
    EXPECT_EQ(0.5f, voice.grainLengthFactor);
    EXPECT_TRUE(voice.sliceGrains);
    // A new base replaces it, and the next offset is measured from 0.
    group.SetGrainSize(20.0f);
    voice.CopySettings(group);
    EXPECT_EQ(group.baseGrainSize, voice.baseGrainSize);
    EXPECT_EQ(group.baseGrainSize, voice.grainSize);
    EXPECT_EQ(0.0f, voice.lastGrainSizeOffset);
}

TEST(TimeMachine2CursorTest, TransientsAndTheirGrains)
{
    GrainVoice<FloatSamples, TimeMachine2Cursor> v(1, 600);
    TimeMachine2Cursor& c = v.cursor;
    SetMarks(v.slices, {0.0f, 0.7f, 0.2f, 0.1f, 0.9f, 0.0f});
    c.transientSize = 150;
    c.SetPosition(0.0);
    EXPECT_TRUE(c.IsTransient(1)) << "a strength of exactly 0.7 is a transient";
    EXPECT_FALSE(c.IsTransient(2));
    EXPECT_EQ(100, c.GetGrainLength(0));
    EXPECT_EQ(200, c.GetGrainLength(1)) << "to the first mark at or past the transient size";
    c.transientSize = 2000;
    EXPECT_EQ(300, c.GetGrainLength(1)) << "a later transient cuts the grain short";
    EXPECT_EQ(100, c.GetGrainLength(4)) << "past the table's end value: to its last mark";
    c.transientCopy = false;
    EXPECT_FALSE(c.IsTransient(1));
    EXPECT_EQ(100, c.GetGrainLength(1));

    c.SetRateBase(0.001);
    EXPECT_EQ(0.01f, c.rateBase);
    c.SetRateBase(std::nan(""));
    EXPECT_EQ(0.01f, c.rateBase);
    TimeMachine2Cursor other;
    other.rateBase = 0.005f;
    c.CopySettings(other);
    EXPECT_EQ(0.01f, c.rateBase);
}

TEST(TimeMachine2CursorTest, NextGrainsAroundTransients)
{
    GrainVoice<FloatSamples, TimeMachine2Cursor> v(1, 600);
    TimeMachine2Cursor& c = v.cursor;
    SetMarks(v.slices, {0.0f, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f});
    c.SetRateBase(1.0);
    c.SetPosition(0.0);
    c.lanes[0].aPosition = 37;
    ASSERT_TRUE(c.StartNextGrain());
    EXPECT_EQ(0, c.lanes[0].bPosition) << "the slice after next is a transient: the outgoing grain restarts here";
    EXPECT_EQ(0, c.lanes[0].aPosition);
    c.timePosition = 100.0;
    ASSERT_TRUE(c.StartNextGrain());
    EXPECT_FALSE(c.transientGrain);
    EXPECT_EQ(100, c.lanes[0].aPosition) << "one grain before the transient: it ends where the transient begins";
    EXPECT_EQ(400.0f, c.lanes[0].aRemaining) << "its run-up plus the transient's grain";
    c.timePosition = 200.0;
    ASSERT_TRUE(c.StartNextGrain());
    EXPECT_TRUE(c.transientGrain);
    EXPECT_EQ(300.0f, c.lanes[0].aRemaining) << "the transient size, to the table's last mark";
    EXPECT_EQ(6.0f, c.lanes[0].bRemaining) << "a sixteenth of the slice";
    c.timePosition = 600.0;
    c.lanes[0].aPosition = 321;
    EXPECT_FALSE(c.StartNextGrain());
    EXPECT_EQ(321, c.lanes[0].bPosition);
}

TEST(TimeMachine2CursorTest, RunUpsBeforeATransient)
{
    // Slice 1 is played before the transient at mark 2. At a quarter speed
    // the stretch would play three plain grains of it: the grain starts
    // that far back (at 0), unless a transient lies in that run-up, which
    // moves the start halfway between it and the current mark.
    const struct {
        float firstStrength;
        int32_t start;
        float remaining;
    } cases[] = {{0.0f, 0, 500.0f}, {0.9f, 150, 350.0f}};
    for (const auto& c : cases) {
        GrainVoice<FloatSamples, TimeMachine2Cursor> v(1, 600);
        TimeMachine2Cursor& cursor = v.cursor;
        SetMarks(v.slices, {c.firstStrength, 0.0f, 0.9f, 0.0f, 0.0f, 0.0f});
        cursor.SetRateBase(0.25);
        cursor.SetPosition(100.0);
        ASSERT_TRUE(cursor.StartNextGrain());
        EXPECT_FALSE(cursor.transientGrain);
        EXPECT_EQ(c.start, cursor.lanes[0].aPosition) << c.firstStrength;
        EXPECT_EQ(c.remaining, cursor.lanes[0].aRemaining) << "to the transient, and its grain to the table's end";
    }

    // A transient slice of under 16 frames: the outgoing grain has no frames.
    GrainVoice<FloatSamples, TimeMachine2Cursor> v(1, 600);
    SetBoundaries(v.slices, {0, 100, 110, 300}, 600);
    const float strength = 0.9f;
    uint32_t word;
    std::memcpy(&word, &strength, sizeof word);
    v.slices.markers.SetSliceFlags(1, word);
    v.cursor.SetRateBase(1.0);
    v.cursor.SetPosition(100.0);
    ASSERT_TRUE(v.cursor.StartNextGrain());
    EXPECT_TRUE(v.cursor.transientGrain);
    EXPECT_EQ(0.0f, v.cursor.lanes[0].bRemaining);
    EXPECT_EQ(200.0f, v.cursor.lanes[0].aRemaining);
}

TEST(TimeMachineSourceTest, FadeWeightIsAnSCurve)
{
    const float cases[][2] = {{0.25f, 0.0625f}, {0.5f, 0.5f}, {0.75f, 0.9375f}, {1.2f, 1.0f}, {-0.5f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c[1], TimeMachineSource::IncomingWeight(c[0])) << c[0];
}

// One call of a grain kernel on a grain pair set by hand: grain A plays
// frames 0 … holding 0.25, grain B frames 500 … holding 1.0, its fade from
// 0 by 0.01 per step; 50 frames, all grain A's. The time machine weighs A
// by the S-curve and B by 1 − it (silent while the fresh-start flag is
// set), its fade advancing per output frame or, with the flag, per source
// frame read; time machine 2 weighs linearly per source frame, B always
// audible. Without the started flag B is read and moves on but is not
// heard; B shorter than a frame is not read at all. The time position
// moves by grain A's frames only.
template <typename Cursor>
void ExpectGrainPairCrossfades()
{
    constexpr bool tm2 = std::is_same_v<Cursor, TimeMachine2Cursor>;
    struct Case {
        const char* name;
        bool started, fresh, sourceFrames;
        float step, bRemaining;
    } cases[] = {
        {"crossfade", true, false, false, 1.0f, 60.0f},
        {"fresh start", true, true, false, 1.0f, 60.0f},
        {"not started", false, false, false, 1.0f, 60.0f},
        {"B under a frame", true, false, false, 1.0f, 0.5f},
        {"B of one frame", true, false, false, 1.0f, 1.0f},
        {"step 2 per output frame", true, false, false, 2.0f, 200.0f},
        {"step 2 per source frame", true, false, true, 2.0f, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (tm2 ? "time machine 2, " : "time machine, ") << c.name);
        GrainVoice<FloatSamples, Cursor> v(1, 1000);
        for (int32_t f = 0; f < 1000; ++f)
            v.data.SetFloat(0, f, f < 500 ? 0.25f : 1.0f);
        v.Start(1.0, 10.0f);
        Cursor& cursor = v.cursor;
        cursor.started = c.started;
        cursor.freshStart = c.fresh;
        if constexpr (!tm2)
            cursor.fadeInSourceFrames = c.sourceFrames;
        GrainLane& lane = cursor.lanes[0];
        lane.aPosition = 0;
        lane.aRemaining = 200.0f;
        lane.bPosition = 500;
        lane.bRemaining = c.bRemaining;
        lane.fadePosition = 0.0f;
        lane.fadeStep = 0.01f;
        std::vector<float> out(50, -9.0f);
        int32_t frames = 50;
        const ChannelRunCall<FloatSamples> call{0, v.data.Segments(), out.data(), nullptr, c.step};
        if (c.step == 1.0f)
            GrainKernel<FloatSamples, Step::Unity, Cursor>::Render(cursor, call, frames);
        else
            GrainKernel<FloatSamples, Step::Const, Cursor>::Render(cursor, call, frames);
        EXPECT_EQ(0, frames);
        EXPECT_EQ(50.0, cursor.timePosition) << "grain A's frames at speed 1";
        // B renders while its read lies below its whole remaining frames.
        const int32_t bFrames =
            c.bRemaining >= 1.0f ? std::min(50, int32_t(std::ceil(std::trunc(c.bRemaining) / c.step))) : 0;
        EXPECT_EQ(500 + int32_t(float(bFrames) * c.step), lane.bPosition);
        const float gain = c.fresh && !tm2 ? 0.0f : 1.0f;
        // The fade advances by the step per source frame: always in time
        // machine 2, with the flag in the time machine.
        const float m = tm2 || c.sourceFrames ? c.step : 1.0f;
        float fade = 0.0f;
        for (int32_t k = 0; k < 50; ++k) {
            const bool heard = c.started && k < bFrames;
            const float w = tm2 ? fade : GrainFadeWeight(fade);
            const float expected = heard ? w * 0.25f + (1.0f - w) * 1.0f * gain : 0.25f;
            ASSERT_NEAR(expected, out[size_t(k)], 1e-6f) << "frame " << k;
            if (heard)
                fade += 0.01f * m;
        }
        EXPECT_NEAR(fade, lane.fadePosition, 1e-6f);
        EXPECT_EQ(c.started, cursor.started) << "a call that ends inside grain A leaves the flags";
    }
}

TEST(TimeMachineTest, GrainPairsCrossfadeByTheModesCurve)
{
    ExpectGrainPairCrossfades<TimeMachineSource>();
    ExpectGrainPairCrossfades<TimeMachine2Cursor>();
}

// A pass that rendered grain A's frames and has frames left clears the
// fresh-start flag and sets the started flag before the next grain.
TEST(TimeMachineTest, AGrainThatSoundedLetsTheNextOneFadeOverIt)
{
    GrainVoice<FloatSamples> v(1, 4000);
    v.Start(1.0, 10.0f);
    ASSERT_TRUE(v.cursor.freshStart);
    ASSERT_FALSE(v.cursor.started);
    v.Render(1024, 1024);
    EXPECT_FALSE(v.cursor.freshStart);
    EXPECT_TRUE(v.cursor.started);
}

// The next grain's size takes the grain-size modulation at the frame where
// the last grain ended: −1 (0.3 ms) before frame 100, +1 (100 ms) from it;
// the call ends one frame into the next grain.
TEST(TimeMachineTest, TheNextGrainTakesTheGrainSizeWhereTheLastOneEnded)
{
    GrainVoice<FloatSamples> v(1, 8000);
    v.Start(1.0, 10.0f);
    std::vector<float> sizes(150, -1.0f);
    std::fill(sizes.begin() + 100, sizes.end(), 1.0f);
    v.cursor.grainSizeModulation = sizes.data();
    v.cursor.sampleFrames = 8000;
    v.cursor.lanes[0].aRemaining = 100.0f;
    std::vector<float> out(150, -9.0f);
    int32_t frames = 101;
    GrainKernel<FloatSamples, Step::Unity, TimeMachineSource>::Render(
        v.cursor, {0, v.data.Segments(), out.data(), nullptr, 1.0f}, frames);
    EXPECT_EQ(0, frames);
    EXPECT_EQ(4409, v.cursor.grainSize);
}

// The voice's output on a sine of f0 cycles per frame, frames long, at a
// speed and a step; grain: the longest grain the cursor may play.
template <typename Cursor>
std::vector<float> StretchSine(int32_t frames, double f0, double speed, float pitch, int32_t& grain, int32_t& state)
{
    GrainVoice<FloatSamples, Cursor> v(1, frames);
    ChannelSegment<FloatSamples> analysed;
    EXPECT_EQ(0, analysed.AllocateFrames(frames));
    for (int32_t f = 0; f < frames; ++f) {
        const float x = float(0.5 * std::sin(2.0 * M_PI * f0 * f));
        v.data.SetFloat(0, f, x);
        std::memcpy(analysed.GetFramePointer() + 4 * f, &x, sizeof x);
    }
    if constexpr (std::is_same_v<Cursor, TimeMachineSource>) {
        // Grains start at the sample's grain marks, where the signal repeats.
        v.slices.rate = 44100.0;
        v.slices.AnalyseGrains(&analysed);
    } else {
        // Marks every ten periods, none strong enough for a transient.
        std::vector<int32_t> marks;
        for (int32_t f = 0; f < frames; f += 1000)
            marks.push_back(f);
        marks.push_back(frames);
        SetBoundaries(v.slices, marks, frames);
    }
    EXPECT_GT(v.slices.markers.GetCount(), 10);
    v.Start(speed, 20.0f);
    if constexpr (std::is_same_v<Cursor, TimeMachineSource>)
        v.cursor.sliceGrains = true;
    std::vector<float> out = v.Render(int32_t(frames / speed) + 8192, 512, pitch)[0];
    // A grain spans the marks from its start to the first at least the
    // grain size further on.
    int32_t spacing = 0;
    for (int32_t k = 1; k < v.slices.markers.GetCount(); ++k)
        spacing = std::max(spacing, v.slices.markers.GetPosition(k) - v.slices.markers.GetPosition(k - 1));
    grain = spacing;
    if constexpr (std::is_same_v<Cursor, TimeMachineSource>)
        grain += v.cursor.baseGrainSize;
    state = v.voice.state;
    return out;
}

TEST(TimeMachineTest, DurationFollowsTheSpeedAndPitchTheKey)
{
    const int32_t frames = 44100;
    const double f0 = 0.01; // cycles per stored frame
    struct Case {
        int32_t mode;
        double speed;
        float pitch;
    };
    const Case cases[] = {{2, 0.5, 1.0f}, {2, 1.0, 1.0f}, {2, 2.0, 1.0f}, {2, 1.0, 2.0f},
                          {5, 0.5, 1.0f}, {5, 1.0, 1.0f}, {5, 2.0, 1.0f}, {5, 1.0, 2.0f}};
    ScratchFolder folder;
    std::ostringstream pitches;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " speed " << c.speed << " pitch " << c.pitch);
        int32_t grain = 0, state = 0;
        const std::vector<float> out =
            c.mode == 2 ? StretchSine<TimeMachineSource>(frames, f0, c.speed, c.pitch, grain, state)
                        : StretchSine<TimeMachine2Cursor>(frames, f0, c.speed, c.pitch, grain, state);
        EXPECT_NEAR(double(frames) / c.speed, double(GrainVoice<FloatSamples>::Duration(out)), double(grain));
        EXPECT_EQ(VoiceFinished, state);
        // The steady middle, away from the first grain and the end.
        const size_t from = size_t(2 * grain);
        const size_t to = size_t(double(frames) / c.speed) - size_t(2 * grain);
        ASSERT_LT(from + 4096, to);
        std::ofstream(folder / ("case" + std::to_string(i)), std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data() + from), std::streamsize((to - from) * sizeof(float)));
        pitches << c.pitch << ",";
    }
    std::string cents = RunPython("import numpy as np\n"
                                  "f0 = " + std::to_string(f0) + "\n"
                                  "for i, r in enumerate([" + pitches.str() + "]):\n"
                                  "    x = np.fromfile('" + folder.Path() + "/case%d' % i, dtype='<f4')\n"
                                  "    n = len(x) * 16\n"
                                  "    s = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))\n"
                                  "    k = int(np.argmax(s))\n"
                                  "    a, b, c = np.log(s[k - 1:k + 2])\n"
                                  "    f = (k + 0.5 * (a - c) / (a - 2 * b + c)) / n\n"
                                  "    print(abs(1200 * np.log2(f / (f0 * r))))\n");
    std::istringstream in(cents);
    for (const Case& c : cases) {
        double error = -1.0;
        in >> error;
        EXPECT_GE(error, 0.0);
        EXPECT_LT(error, 2.0) << "mode " << c.mode << " speed " << c.speed << " pitch " << c.pitch;
    }
}

// The same noise stored in the three formats, through every step and a
// loop, in blocks of two sizes: every output is the same float.
template <typename Format, typename Cursor>
std::vector<std::vector<float>> RenderGrainNoise(int32_t step, int32_t block)
{
    GrainVoice<Format, Cursor> v(2, 6000);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t f = 0; f < 6000; ++f)
            v.data.SetInt16(c, f, int16_t(value(random)));
    SetBoundaries(v.slices, {0, 700, 1300, 2500, 2510, 4100, 6000}, 6000);
    // Strong marks make transients in time machine 2.
    v.slices.markers.SetSliceFlags(2, 0x3f800000u);
    v.slices.markers.SetSliceFlags(4, 0x3f800000u);
    v.loops.Set(0, SampleLoopUntilEnd, 2000, 1500, 3);
    std::vector<float> factors(12000);
    std::uniform_real_distribution<float> factor(0.5f, 2.0f);
    for (float& f : factors)
        f = factor(random);
    v.Start(step == 0 ? 0.7 : 1.3, 5.0f);
    if constexpr (std::is_same_v<Cursor, TimeMachineSource>) {
        v.cursor.sliceGrains = step == 1;
        v.cursor.fadeInSourceFrames = step == 2;
    }
    v.voice.currentLoop = 0;
    v.voice.ApplyCurrentLoop();
    if (step == 0)
        return v.Render(12000, block);
    if (step == 1)
        return v.Render(12000, block, 1.37f);
    return v.Render(12000, block, 0.9f, &factors);
}

TEST(TimeMachineTest, OneSignalInEveryFormatAndBlockSizeRendersTheSameOnEveryStep)
{
    for (int32_t step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const auto reference = RenderGrainNoise<Int16Samples, TimeMachineSource>(step, 97);
        EXPECT_EQ(reference, (RenderGrainNoise<Int24Samples, TimeMachineSource>(step, 97)));
        EXPECT_EQ(reference, (RenderGrainNoise<FloatSamples, TimeMachineSource>(step, 97)));
        EXPECT_EQ(reference, (RenderGrainNoise<FloatSamples, TimeMachineSource>(step, 512)));
        const auto second = RenderGrainNoise<Int16Samples, TimeMachine2Cursor>(step, 97);
        EXPECT_EQ(second, (RenderGrainNoise<Int24Samples, TimeMachine2Cursor>(step, 97)));
        EXPECT_EQ(second, (RenderGrainNoise<FloatSamples, TimeMachine2Cursor>(step, 97)));
        EXPECT_EQ(second, (RenderGrainNoise<FloatSamples, TimeMachine2Cursor>(step, 512)));
        for (const auto& output : {reference, second})
            for (const auto& channel : output)
                for (float x : channel)
                    ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(TimeMachineTest, LoopPassesCountOncePerBlock)
{
    GrainVoice<FloatSamples> v(2, 8000);
    v.loops.Set(0, SampleLoopUntilEnd, 1000, 2000, 3);
    v.Start(1.0, 2.0f);
    v.voice.currentLoop = 0;
    v.voice.ApplyCurrentLoop();
    int32_t blocks = 0;
    while (v.voice.currentLoop == 0 && blocks < 100) {
        v.Render(256, 256);
        ++blocks;
    }
    // Two passes from the start to the loop end at 3000, then two more
    // loop lengths: about (3000 + 2 × 2000) / 256 blocks, whatever the
    // channel count.
    EXPECT_NEAR(7000.0 / 256.0, double(blocks), 2.0);
}

template <typename Cursor>
void RenderDegenerateGrains()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<int32_t> marks;
        uint32_t strength;
        double speed;
        int32_t grainSize;
        bool sliceGrains;
        float pitch;
    } cases[] = {
        {"grain length 0", {0, 3000}, 0, 1.0, 0, false, 1.0f},
        {"coincident marks", {0, 0, 0, 0, 0}, 0, 1.0, 64, true, 1.0f},
        {"NaN-valued marks", {0, 100, 200, 3000}, 0x7fc00000u, 0.5, 64, true, 1.0f},
        {"transient marks everywhere", {0, 1, 2, 3, 1500, 1501, 3000}, 0x3f800000u, 0.5, 64, true, 1.0f},
        {"rate 0", {0, 3000}, 0, 0.0, 64, false, 1.0f},
        {"NaN rate", {0, 3000}, 0, nan, 64, true, 1.0f},
        {"many short grains", {0, 3000}, 0, 1.0, 16, false, 200.0f},
        {"marks past the sample", {0, 9000, 90000}, 0, 2.0, 64, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrainVoice<Int16Samples, Cursor> v(2, 3000);
        for (int32_t f = 0; f < 3000; ++f) {
            v.data.SetInt16(0, f, int16_t(f * 7));
            v.data.SetInt16(1, f, int16_t(-f * 5));
        }
        SetBoundaries(v.slices, c.marks, 3000);
        for (int32_t k = 0; k < int32_t(c.marks.size()); ++k)
            v.slices.markers.SetSliceFlags(k, c.strength);
        v.Start(c.speed, 1.0f);
        if constexpr (std::is_same_v<Cursor, TimeMachineSource>) {
            v.cursor.grainSize = v.cursor.baseGrainSize = c.grainSize;
            v.cursor.sliceGrains = c.sliceGrains;
        }
        std::vector<std::vector<float>> out;
        ReturnsWithin([&] { out = v.Render(20480, 1024, c.pitch); });
        for (const auto& channel : out)
            for (float x : channel)
                ASSERT_TRUE(std::isfinite(x));
    }
}

TEST(TimeMachineTest, DegenerateSettingsEndInBoundedTimeInsideTheBuffers)
{
    RenderDegenerateGrains<TimeMachineSource>();
    RenderDegenerateGrains<TimeMachine2Cursor>();
}

} // namespace

// An LFO advanced without its signal may leave the steps for later; whatever
// reads or changes it next must find it exactly where an LFO that rendered
// every block stands: its signal, phase and running state bit for bit,
// through every waveform, rate, fade, phase, restart, free-running sync,
// speed signal and settings change, at block lengths of 1, 33, 1024 and
// runs long enough to reach the bound on what may wait.
#include "modulation/LfoMultiModulator.h"
#include "modulation/LfoSineModulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct alignas(16) DeferBlock {
    float v[Modulator::BlockFrames];
};

// What the script does next to both LFOs: `waiting` advances without its
// signal, `rendering` renders the same frames into a scratch block.
enum DeferStep : uint8_t {
    DeferPass,         // a block passed without the signal
    DeferRender,       // a block rendered by both and compared
    DeferReadPhase,    // both phases compared
    DeferCopyState,    // each copied into a fresh LFO, then rendered
    DeferFrequency,    // a new frequency (a new tempo for a synced rate)
    DeferSpeedChange,  // a new speed setting, picked up by the next block
    DeferPhaseSet,     // a phase set from outside
    DeferSync,         // free-running sync: advanced by frames, then taken over
    DeferRestart,      // a new voice
    DeferSpeedSignal,  // a speed signal attached or removed
    DeferShapeSetting, // smoothing, fade and pulse width changed
    DeferSampleRate,   // a new sample rate
    DeferSteps,
};

struct DeferCase {
    const char* name;
    float hertz;
    float fadeMs;
    float smoothing;
    double phase;
    // Retriggered voices restart now and then; free-running ones are synced.
    bool retriggered;
    // A speed signal is attached from the start.
    bool speedModulated;
    // The block lengths the script draws from.
    std::vector<int32_t> lengths;
};

constexpr int32_t Limit = LfoModulator::PendingAdvance::FrameLimit;

void ExpectSameBits(const float* expected, const float* actual, int32_t n, const std::string& where)
{
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(expected[i]), std::bit_cast<uint32_t>(actual[i]))
            << where << " sample " << i;
}

template <typename Lfo>
void Prepare(Lfo& lfo, const DeferCase& c)
{
    lfo.SetSampleRate(44100.0f);
    lfo.SetFrequency(c.hertz);
    lfo.rate = Modulator::HertzToSpeed(c.hertz);
    lfo.SetFadeIn(c.fadeMs);
    lfo.SetSmoothing(c.smoothing);
    lfo.SetPulseWidth(0.3f);
    lfo.StartVoice();
    ModulatorPhase start;
    start.phase = c.phase;
    start.word = 12345;
    lfo.SetPhase(start);
}

// The whole state the steps move, through the class's own readers.
template <typename Lfo>
void ExpectSameState(const Lfo& rendering, const Lfo& waiting, const std::string& where)
{
    ModulatorPhase r, w;
    rendering.GetPhase(r);
    waiting.GetPhase(w);
    ASSERT_EQ(std::bit_cast<uint64_t>(r.phase), std::bit_cast<uint64_t>(w.phase)) << where;
    ASSERT_EQ(r.word, w.word) << where;
    ASSERT_EQ(rendering.chunkCounter, waiting.chunkCounter) << where;
    ASSERT_EQ(std::bit_cast<uint32_t>(rendering.GetFrequencyValue()), std::bit_cast<uint32_t>(waiting.GetFrequencyValue()))
        << where;
}

// body.operator()<Lfo>(w) for the six waveforms, w counting them: rectangle,
// triangle, sawtooth, random, sine, multi.
template <typename Body>
void ForEachWaveform(Body&& body)
{
    body.template operator()<LfoRectangleModulator>(0);
    body.template operator()<LfoTriangleModulator>(1);
    body.template operator()<LfoSawtoothModulator>(2);
    body.template operator()<LfoRandomModulator>(3);
    body.template operator()<LfoSineModulator>(4);
    body.template operator()<LfoMultiModulator>(5);
}

template <typename Lfo>
void RunScript(const DeferCase& c, uint32_t seed, int32_t& passedFrames)
{
    std::mt19937 random(seed);
    auto draw = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const std::string name = std::string(c.name) + " seed " + std::to_string(seed);

    Lfo rendering, waiting;
    Prepare(rendering, c);
    Prepare(waiting, c);
    // The random waveforms seed from the clock at a restart.
    rendering.CopyRunningState(waiting);
    DeferBlock speed;
    for (int32_t i = 0; i < Modulator::BlockFrames / Modulator::ControlPeriod; ++i)
        speed.v[i] = uniform(-0.3f, 0.3f);
    if (c.speedModulated)
        rendering.speedSignal = waiting.speedSignal = speed.v;

    DeferBlock expected, actual;
    for (int32_t step = 0; step < 150; ++step) {
        const std::string where = name + " step " + std::to_string(step);
        // Mostly passes, in runs of one length, now and then long enough to
        // reach the bound on what may wait.
        const int32_t pick = draw(0, 9);
        const DeferStep kind = pick < 6 ? DeferPass : DeferStep(draw(DeferRender, DeferSteps - 1));
        const int32_t n = c.lengths[draw(0, int32_t(c.lengths.size()) - 1)];
        switch (kind) {
        case DeferPass: {
            const bool toTheBound = n >= 33 && draw(0, 7) == 0;
            const int32_t times = toTheBound ? draw(Limit / n, 2 * Limit / n + 1) : draw(1, 40);
            for (int32_t t = 0; t < times; ++t) {
                rendering.ProcessBlock(expected.v, n);
                // The sine and the multi LFO always render.
                if (waiting.AdvanceWithoutSignal(n))
                    passedFrames += n;
                else
                    waiting.ProcessBlock(actual.v, n);
            }
            break;
        }
        case DeferRender:
            rendering.ProcessBlock(expected.v, n);
            waiting.ProcessBlock(actual.v, n);
            ExpectSameBits(expected.v, actual.v, n, where + " render");
            break;
        case DeferReadPhase:
            ExpectSameState(rendering, waiting, where);
            break;
        case DeferCopyState: {
            Lfo fromRendering, fromWaiting;
            Prepare(fromRendering, c);
            Prepare(fromWaiting, c);
            fromRendering.CopyRunningState(rendering);
            fromWaiting.CopyRunningState(waiting);
            fromRendering.ProcessBlock(expected.v, n);
            fromWaiting.ProcessBlock(actual.v, n);
            ExpectSameBits(expected.v, actual.v, n, where + " copied state");
            break;
        }
        case DeferFrequency: {
            const float hz = uniform(0.05f, 40.0f);
            rendering.SetFrequency(hz);
            waiting.SetFrequency(hz);
            break;
        }
        case DeferSpeedChange: {
            const float to = uniform(0.0f, 1.0f);
            rendering.rate = waiting.rate = to;
            rendering.changed = waiting.changed = true;
            break;
        }
        case DeferPhaseSet: {
            ModulatorPhase p;
            p.phase = uniform(0.0f, 1.0f);
            p.word = int32_t(random());
            rendering.SetPhase(p);
            waiting.SetPhase(p);
            break;
        }
        case DeferSync:
            if (c.retriggered) {
                rendering.StartVoice();
                waiting.StartVoice();
                rendering.CopyRunningState(waiting);
            } else {
                rendering.AdvanceBy(n);
                waiting.AdvanceBy(n);
                Lfo group;
                Prepare(group, c);
                group.CopyRunningState(waiting);
                waiting.CopyRunningState(group);
                group.CopyRunningState(rendering);
                rendering.CopyRunningState(group);
            }
            break;
        case DeferRestart:
            rendering.StartVoice();
            waiting.StartVoice();
            rendering.CopyRunningState(waiting);
            break;
        case DeferSpeedSignal:
            rendering.speedSignal = waiting.speedSignal = rendering.speedSignal == nullptr ? speed.v : nullptr;
            break;
        case DeferShapeSetting: {
            const float smoothing = uniform(0.001f, 1.0f);
            const float fade = uniform(0.0f, 200.0f);
            const float width = uniform(0.0f, 1.0f);
            for (Lfo* lfo : {&rendering, &waiting}) {
                lfo->SetSmoothing(smoothing);
                lfo->SetFadeIn(fade);
                lfo->SetPulseWidth(width);
            }
            break;
        }
        case DeferSampleRate:
            rendering.SetSampleRate(48000.0f);
            waiting.SetSampleRate(48000.0f);
            rendering.CopyRunningState(waiting);
            break;
        case DeferSteps: break;
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
    ExpectSameState(rendering, waiting, name + " end");
    rendering.ProcessBlock(expected.v, Modulator::BlockFrames);
    waiting.ProcessBlock(actual.v, Modulator::BlockFrames);
    ExpectSameBits(expected.v, actual.v, Modulator::BlockFrames, name + " last render");
}

TEST(LfoDeferredAdvance, EveryReaderFindsTheStateOfAnLfoThatRenderedEveryBlock)
{
    const std::vector<int32_t> mixed = {1, 33, 1024, 7, 64, 100, 255, 512, 999, 3, 17};
    const DeferCase cases[] = {
        {"slow, long fade, retriggered", 0.3f, 400.0f, 0.025f, 0.0, true, false, mixed},
        {"fast, no fade, free-running", 31.0f, 0.0f, 0.05f, 0.7, false, false, mixed},
        {"one-frame blocks", 5.0f, 3.0f, 0.015f, 0.25, true, false, {1}},
        {"odd blocks", 2.0f, 20.0f, 0.2f, 0.5, false, false, {33}},
        {"whole blocks to the bound", 7.0f, 150.0f, 0.05f, 0.9, true, false, {1024}},
        {"unsmoothed", 13.0f, 0.0f, 1.0f, 0.1, false, false, {1, 33, 1024}},
        {"speed modulated", 4.0f, 10.0f, 0.05f, 0.3, true, true, mixed},
    };
    int32_t passed[6] = {};
    for (const DeferCase& c : cases) {
        for (uint32_t seed = 1; seed <= 2; ++seed) {
            ForEachWaveform([&]<typename Lfo>(int32_t w) { RunScript<Lfo>(c, seed, passed[w]); });
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    // The four waveforms that step one sample at a time within −1 … 1 pass
    // their blocks; the sine and the multi render them.
    for (int32_t w = 0; w < 4; ++w)
        EXPECT_GT(passed[w], 10 * Limit) << "waveform " << w;
    EXPECT_EQ(0, passed[4]);
    EXPECT_EQ(0, passed[5]);
}

// A wait of one length, then a read: the state must be the rendering LFO's.
struct LongWaitCase {
    const char* name;
    float hertz;
    float fadeMs;
    float smoothing;
    // Each wait passes blocks of these lengths in turn.
    std::vector<int32_t> lengths;
    // Frames passed before each read.
    std::vector<int32_t> waits;
};

template <typename Lfo>
void ExpectSameSmoothedState(const Lfo& rendering, Lfo& waiting, const std::string& where)
{
    waiting.Settle();
    if constexpr (requires { waiting.y; })
        ASSERT_EQ(std::bit_cast<uint32_t>(rendering.y), std::bit_cast<uint32_t>(waiting.y)) << where << " smoothed";
    ASSERT_EQ(std::bit_cast<uint64_t>(rendering.fadeLevel), std::bit_cast<uint64_t>(waiting.fadeLevel)) << where;
    ASSERT_EQ(rendering.fadeCounter, waiting.fadeCounter) << where;
    ExpectSameState(rendering, waiting, where);
}

template <typename Lfo>
void RunLongWaits(const LongWaitCase& c, double phase, int32_t& passedFrames)
{
    const std::string name = std::string(c.name) + " phase " + std::to_string(phase);
    const DeferCase settings{c.name, c.hertz, c.fadeMs, c.smoothing, phase, true, false, {}};
    Lfo rendering, waiting;
    Prepare(rendering, settings);
    Prepare(waiting, settings);
    rendering.CopyRunningState(waiting);
    DeferBlock expected, actual;
    size_t next = 0;
    for (size_t w = 0; w < c.waits.size(); ++w) {
        const std::string where = name + " wait " + std::to_string(c.waits[w]);
        for (int32_t left = c.waits[w]; left > 0;) {
            const int32_t n = std::min(left, c.lengths[next++ % c.lengths.size()]);
            rendering.ProcessBlock(expected.v, n);
            if (waiting.AdvanceWithoutSignal(n))
                passedFrames += n;
            else
                waiting.ProcessBlock(actual.v, n);
            left -= n;
        }
        // Every other read is a render, which settles for itself.
        if (w % 2 == 0) {
            ExpectSameSmoothedState(rendering, waiting, where);
        } else {
            rendering.ProcessBlock(expected.v, 64);
            waiting.ProcessBlock(actual.v, 64);
            ExpectSameBits(expected.v, actual.v, 64, where + " render");
        }
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(LfoDeferredAdvance, ALongWaitEndsWhereAnLfoThatRenderedEveryBlockStands)
{
    // Short waits, waits of about the stretch that decides the smoothed
    // value, up to the bound on what may wait and past it.
    const std::vector<int32_t> waits = {5, 700, 3001, 1280, 9000, Limit - 128, Limit, Limit + 77, 5 * Limit / 2, 40000};
    const std::vector<int32_t> odd = {1, 3, 4, 33, 1024, 128, 7};
    const LongWaitCase cases[] = {
        {"no smoothing", 5.0f, 0.0f, 0.0f, {128}, waits},
        {"just below the least smoothing that waits", 5.0f, 0.0f, 0.0149f, {128}, waits},
        {"the least smoothing that waits", 2.0f, 0.0f, 0.015f, {128, 4, 300}, waits},
        {"the least frequency that waits", 0.5f, 0.0f, 0.015f, {128}, waits},
        {"just below the least frequency that waits", 0.49f, 0.0f, 0.025f, {128}, waits},
        {"slowly, whole groups", 0.6f, 0.0f, 0.02f, {4}, waits},
        {"a converted vibrato", 5.3f, 10.0f, 0.025f, {128}, waits},
        {"a vibrato with a long fade", 6.0f, 1000.0f, 0.025f, {128, 33}, waits},
        {"slow, smoothed", 0.07f, 0.0f, 0.015f, {128}, waits},
        {"one-frame blocks", 3.0f, 0.0f, 0.05f, {1}, {5, 700, 3001, 9000}},
        {"three-frame blocks", 0.7f, 0.0f, 0.02f, {3}, {5, 700, 3001, 9000, Limit + 5}},
        {"odd blocks of every kind", 0.8f, 5.0f, 0.025f, odd, waits},
        {"engine blocks", 12.0f, 0.0f, 0.2f, {1024}, waits},
        {"fast", 40.0f, 0.0f, 0.05f, {33, 128}, waits},
        {"almost unsmoothed", 9.0f, 0.0f, 0.999f, {128, 3}, waits},
        {"unsmoothed", 9.0f, 0.0f, 1.0f, {128, 3}, waits},
        // Blocks that end in single steps wait when they end a quarter of the
        // stretch (240 frames at 0.025, 30 at 0.2) or more after the last that
        // did: either side of that spacing.
        {"odd blocks about the least spacing that waits", 5.0f, 0.0f, 0.025f, {241, 239, 128, 243, 245, 237}, waits},
        {"odd splits of engine blocks", 5.0f, 0.0f, 0.025f, {128, 128, 37, 91, 128, 37, 204, 37, 199, 128}, waits},
        {"short odd blocks, strongly smoothed", 3.0f, 0.0f, 0.2f, {29, 31, 33, 30, 4, 8, 17}, waits},
    };
    int32_t passed[6] = {};
    for (const LongWaitCase& c : cases) {
        for (double phase : {0.0, 0.37, 0.81, 0.13, 0.55}) {
            ForEachWaveform([&]<typename Lfo>(int32_t w) { RunLongWaits<Lfo>(c, phase, passed[w]); });
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    // Every stepping waveform passed its blocks, waiting or at once.
    for (int32_t w = 0; w < 4; ++w)
        EXPECT_GT(passed[w], 100 * Limit) << "waveform " << w;
}

} // namespace

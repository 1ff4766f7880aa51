// The reads of a streamed voice through a read slot that views a ring:
// every frame a ring read gives is the frame the same run gives over the
// ring's frames laid out in a line, copy after copy, whether it comes from
// the linear bodies in the ring's middle or from wrapped fetches near its
// ends; a slot that views a line (the resident head) reads its guard frames
// and never wraps; a run stops at its limit.

#include "dsp/src/SimdFlag.h"
#include "tests/voice/KernelFixture.h"
#include "voice/RingKernel.h"
#include "voice/SincTable.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace ring_reads_test {

constexpr int32_t RingFrames = 64;
constexpr int32_t Copies = 9;

// A ring of 64 frames of noise, and the same frames laid out Copies times
// in a line, frame k of copy c at line frame c × 64 + k.
struct Ring {
    Ring() : ring(1, RingFrames), line(1, Copies * RingFrames)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-0.5f, 0.5f);
        for (int32_t f = 0; f < RingFrames; ++f) {
            const float v = value(random);
            // The ring's guard frames hold what no wrapped read may see.
            ring.SetFloat(0, f, v);
            for (int32_t c = 0; c < Copies; ++c)
                line.SetFloat(0, c * RingFrames + f, v);
        }
        for (int32_t g = 1; g <= 16; ++g) {
            ring.SetFloat(0, -g, 7.0f);
            ring.SetFloat(0, RingFrames - 1 + g, 7.0f);
        }
    }

    KernelSample<FloatSamples> ring;
    KernelSample<FloatSamples> line;
};

struct RingRun {
    std::vector<float> out;
    RunState state;
};

// A run through the ring's read slot from slot frame w, index 1 and the
// phase, with the step (per-frame: the factors times the step); linear: the
// slot views a line.
template <Step S, Interp I>
RingRun ThroughRing(Ring& r, int32_t w, float phase, float step, const std::vector<float>& factors, int32_t count,
                    int32_t limit, bool linear, SincSource sinc = {}, int32_t margin = 8)
{
    ChannelSegment<FloatSamples>& slot = r.ring.Segments()[0];
    slot.wrappedPosition[0] = w;
    slot.startFlag[0] = linear ? 1 : 0;
    RingRun run{std::vector<float>(size_t(count), -9.0f), {count, 1, phase}};
    const RingCall<FloatSamples> call{
        {0, &slot, run.out.data(), S == Step::PerFrame ? factors.data() : nullptr, step}, limit, sinc, nullptr,
        margin};
    RingKernel<FloatSamples, S, I>::Render(call, run.state);
    return run;
}

// The same run over the line from the copy of slot frame w in its middle.
template <Step S, Interp I>
RingRun AlongLine(Ring& r, int32_t w, float phase, float step, const std::vector<float>& factors, int32_t count,
                  int32_t limit, SincSource sinc = {})
{
    RunInputs in{};
    in.readPointer = r.line.Frame(0, 2 * RingFrames + w);
    RingRun run{std::vector<float>(size_t(count), -9.0f), {count, 1, phase}};
    in.output = run.out.data();
    in.pitchFactors = S == Step::PerFrame ? factors.data() : nullptr;
    in.step = SplitStep(_mm_set_ss(step));
    in.stepFactor = step;
    in.limit = limit;
    in.sinc = sinc;
    ResamplingKernel<FloatSamples, S, Dir::Fwd, I, Xfade::None, LoopMod::None>::Render(in, run.state);
    return run;
}

void ExpectSameRun(const RingRun& ring, const RingRun& line)
{
    EXPECT_EQ(line.out, ring.out);
    EXPECT_EQ(line.state.framesLeft, ring.state.framesLeft);
    EXPECT_EQ(line.state.index, ring.state.index);
    EXPECT_EQ(line.state.phase, ring.state.phase);
}

// Both paths of the bodies, with and without SseAvailable.
template <typename Check>
void WithAndWithoutSse(Check check)
{
    const bool sse = SseAvailable;
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "four lanes" : "frame by frame");
        SseAvailable = on;
        check();
    }
    SseAvailable = sse;
}

TEST(RingReads, ARingReadsAsItsFramesLaidOutInALine)
{
    struct Case {
        const char* name;
        int32_t w;
        float phase, step;
        int32_t count, limit;
    } cases[] = {
        // The first frame's earliest node is the ring's last frame.
        {"from slot frame 0", 0, 1.5f, 1.0f, 40, 1000},
        {"across the ring's end", 40, 1.25f, 1.3f, 100, 1000},
        {"across the end twice", 60, 1.0f, 2.75f, 100, 1000},
        {"from the ring's last frame", 63, 1.75f, 0.6f, 50, 1000},
        {"up to a limit before the count", 20, 1.0f, 1.5f, 100, 61},
        {"a limit inside the end margin", 50, 1.0f, 1.0f, 30, 12},
    };
    std::vector<float> factors(100);
    for (size_t k = 0; k < factors.size(); ++k)
        factors[k] = 0.5f + float(k % 7) * 0.25f;
    Ring r;
    WithAndWithoutSse([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ExpectSameRun(
                ThroughRing<Step::Const, Interp::Cubic>(r, c.w, c.phase, c.step, {}, c.count, c.limit, false),
                AlongLine<Step::Const, Interp::Cubic>(r, c.w, c.phase, c.step, {}, c.count, c.limit));
            // Per-frame steps take each frame's own factor, in the end
            // stretch too.
            ExpectSameRun(
                ThroughRing<Step::PerFrame, Interp::Cubic>(r, c.w, c.phase, c.step, factors, c.count, c.limit, false),
                AlongLine<Step::PerFrame, Interp::Cubic>(r, c.w, c.phase, c.step, factors, c.count, c.limit));
            ExpectSameRun(ThroughRing<Step::Unity, Interp::Copy>(r, c.w, 1.0f, 1.0f, {}, c.count, c.limit, false),
                          AlongLine<Step::Unity, Interp::Copy>(r, c.w, 1.0f, 1.0f, {}, c.count, c.limit));
        }
    });
}

TEST(RingReads, FromSlotFrame0TheFirstFrameReadsTheRingsLastFrame)
{
    Ring r;
    const RingRun run = ThroughRing<Step::Const, Interp::Cubic>(r, 0, 1.5f, 1.0f, {}, 1, 1000, false);
    const float* f = reinterpret_cast<const float*>(r.ring.Frame(0, 0));
    EXPECT_EQ(Cubic(f[RingFrames - 1], f[0], f[1], f[2], 1.5f), run.out[0]);
}

// A slot that views a line reads the guard frames before its frame 0 and
// after its last one and stops at its end: no frame comes from a wrapped
// fetch.
TEST(RingReads, ALinearSlotReadsItsGuardFramesAndNeverWraps)
{
    Ring r;
    WithAndWithoutSse([&] {
        for (int32_t w : {0, 30}) {
            SCOPED_TRACE(w);
            RunInputs in{};
            in.readPointer = r.ring.Frame(0, w);
            RingRun line{std::vector<float>(100, -9.0f), {100, 1, 1.5f}};
            in.output = line.out.data();
            in.step = SplitStep(_mm_set_ss(1.25f));
            in.stepFactor = 1.25f;
            in.limit = RingFrames - w + 1;
            ResamplingKernel<FloatSamples, Step::Const, Dir::Fwd, Interp::Cubic, Xfade::None, LoopMod::None>::Render(
                in, line.state);
            const RingRun ring = ThroughRing<Step::Const, Interp::Cubic>(r, w, 1.5f, 1.25f, {}, 100, 1000, true);
            ExpectSameRun(ring, line);
            EXPECT_GT(ring.state.framesLeft, 0) << "the run stops at the line's end";
            if (w == 0) {
                const float wrapped =
                    ThroughRing<Step::Const, Interp::Cubic>(r, 0, 1.5f, 1.25f, {}, 1, 1000, false).out[0];
                EXPECT_NE(wrapped, ring.out[0]) << "the guard frame, not the ring's last frame";
            }
        }
    });
}

// With sinc tables: at a constant step of 1 through the up table, of 2
// through the down table with a margin that grows with the step, and at
// per-frame steps frame by frame; either way the ring reads as its line.
TEST(RingReads, SincReadsOfARingReadAsItsLine)
{
    BuildSincTables();
    Ring r;
    // Steps on both sides of 1.
    std::vector<float> factors(48);
    for (size_t k = 0; k < factors.size(); ++k)
        factors[k] = k % 3 == 0 ? 0.75f : k % 3 == 1 ? 1.0f : 1.5f;
    for (const SincTablePair tables : {SincTablesForQuality(QualityHigh), SincTablesForQuality(QualityPerfect)}) {
        // Every tap lies in the line's copies.
        const SincSource sinc{tables.down, tables.up, -2 * RingFrames, 3 * RingFrames};
        for (float step : {1.0f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << tables.down->zeroCrossings << " zero crossings, step " << step);
            const int32_t margin = step > 1.0f ? int32_t(float((tables.down->zeroCrossings - 1) >> 1) * step + 1.0f)
                                               : (tables.up->zeroCrossings - 1) >> 1;
            WithAndWithoutSse([&] {
                for (int32_t w : {0, 30, 60}) {
                    SCOPED_TRACE(w);
                    ExpectSameRun(
                        ThroughRing<Step::Const, Interp::Sinc>(r, w, 1.25f, step, {}, 48, 1000, false, sinc, margin),
                        AlongLine<Step::Const, Interp::Sinc>(r, w, 1.25f, step, {}, 48, 1000, sinc));
                    // Per-frame steps read every frame from wrapped fetches,
                    // each through the table of its own step.
                    ExpectSameRun(
                        ThroughRing<Step::PerFrame, Interp::Sinc>(r, w, 1.25f, step, factors, 48, 1000, false, sinc),
                        AlongLine<Step::PerFrame, Interp::Sinc>(r, w, 1.25f, step, factors, 48, 1000, sinc));
                }
            });
        }
    }
}

} // namespace ring_reads_test

/*
 * Checks how a modulator's signal becomes gains, offsets and pitch factors in an output buffer,
 * and when the signal is rendered anew. Most tests build a Rig, whose modulator renders a chosen
 * pattern into its own area and counts the renders. A call renders once per set and stamp, maps
 * the samples through an amount and overwrites or combines the output. The signal position,
 * control counter and current amount carry over between calls, so their order matters within a
 * test. Results are held against worked values, exp2, or a second route through the kernels, bit
 * for bit.
 */
#include "dsp/src/SimdFlag.h"
#include "effects/base/ModuleClassId.h"
#include "modulation/OctaveTable.h"
#include "tests/modulation/TestModulators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Sixteen bytes is the width of an SSE register, so a buffer starts aligned unless a test shifts
// its pointer on purpose.
struct alignas(16) Block {
    float v[Modulator::BlockFrames];
};

// A modulator of one kind with a constant signal, rendering into its own
// signal area.
struct Rig {
    // The modulator keeps pointers to this rig's render counter, constant and area, so a rig must
    // stay where it was built. The atomic member already rules out copying it.
    explicit Rig(uint8_t kind, float value = 0.0f) : modulator(kind, &renders)
    {
        modulator.SetSignalBuffers(area.get());
        SetSignal(value);
        // Starting the voice last means the first call renders whatever its stamp is, with the
        // buffers and pattern already in place.
        modulator.StartVoice();
    }
    // Takes effect at the next render only: a block already rendered for a stamp keeps the old
    // value. A pattern of length one gives the same value for each sample.
    void SetSignal(float value)
    {
        constant = value;
        modulator.pattern = &constant;
        modulator.patternLength = 1;
    }

    // The floats start uninitialised, so what a kernel reads must come from a render.
    std::unique_ptr<float[]> area{new float[AreaFloats]};
    std::atomic<int32_t> renders{0};
    float constant = 0.0f;
    TestModulator modulator;
    int32_t stamp = 0;
};

// The SIMD test counts through these values as integers from the first to the last, so KernelD
// must stay at the end and the values must stay consecutive.
enum Kernel { KernelA, KernelBOffset, KernelB, KernelC, KernelD };

// One kernel call at a fresh stamp, writing n values (control rate: step 32).
void CallKernel(Rig& rig, Kernel kernel, float intensity, float* out, int32_t n, bool overwrite = true)
{
    Modulator& m = rig.modulator;
    // A new stamp forces a render, so a signal set since the last call is seen. The count starts
    // at 1 and knows nothing of stamps a test passes directly; a test that mixes both must keep
    // them apart.
    int32_t stamp = ++rig.stamp;
    switch (kernel) {
    case KernelA: m.ApplyGain(0, stamp, intensity, out, n, overwrite); break;
    case KernelBOffset: m.ApplyToIntensity(0, stamp, intensity, out, n, 32, true, overwrite); break;
    case KernelB: m.ApplyToIntensity(0, stamp, intensity, out, n, 32, false, overwrite); break;
    case KernelC: m.ApplyAdditive(0, stamp, intensity, out, n, 32, overwrite); break;
    case KernelD: m.ApplyPitch(0, stamp, intensity, out, n, overwrite); break;
    }
}

// One row holds a constant signal and the single value that an overwriting call at this intensity
// must write in each place.
struct KernelCase {
    Kernel kernel;
    uint8_t kind;
    bool unipolarOffset;
    bool bipolarSource;
    float intensity;
    float signal;
    float expected;
};

TEST(ModulatorKernels, MapSignalByKindAmountAndOffsetFlag)
{
    // Kernel B shows best what the offset mode does. For an envelope at A = −0.5 the scale is
    // −0.5; with the mode the offset is 1, so signal 1 gives 0.5, and without it the offset is
    // 0.5, so signal 1 gives 0. The results thus span 1 − |A| to 1 with the mode, and 0 to |A|
    // without.
    const KernelCase cases[] = {
        // Intensity 0 leaves the target alone.
        {KernelA, SignalEnvelope, false, false, 0.0f, 0.7f, 1.0f},
        {KernelA, SignalLfo, false, false, 0.0f, -0.7f, 1.0f},
        {KernelA, SignalStep, false, false, 0.0f, 1.0f, 1.0f},
        {KernelA, SignalExternal, false, true, 0.0f, 0.3f, 1.0f},
        {KernelC, SignalEnvelope, false, false, 0.0f, 0.7f, 0.0f},
        {KernelC, SignalLfo, false, false, 0.0f, -0.7f, 0.0f},
        {KernelD, SignalEnvelope, false, false, 0.0f, 0.7f, 1.0f},
        {KernelD, SignalLfo, false, false, 0.0f, -1.0f, 1.0f},
        // Unipolar kinds: scale A, offset 1 − A (A ≥ 0) or 1.
        {KernelA, SignalEnvelope, false, false, -1.0f, 0.0f, 1.0f},
        {KernelA, SignalEnvelope, false, false, -1.0f, 1.0f, 0.0f},
        {KernelA, SignalEnvelope, false, false, 1.0f, 0.0f, 0.0f},
        {KernelA, SignalEnvelope, false, false, 0.5f, 0.0f, 0.5f},
        {KernelA, SignalEnvelope, false, false, 0.5f, 1.0f, 1.0f},
        {KernelA, SignalFollower, false, false, -0.5f, 1.0f, 0.5f},
        {KernelA, SignalExternal, false, false, 0.5f, 0.0f, 0.5f},
        // The envelope's unipolar offset: offset 0 (A ≥ 0) or 1 + A.
        {KernelA, SignalEnvelope, true, false, 0.5f, 1.0f, 0.5f},
        {KernelA, SignalEnvelope, true, false, 0.5f, 0.0f, 0.0f},
        {KernelA, SignalEnvelope, true, false, -0.5f, 1.0f, 0.0f},
        {KernelA, SignalEnvelope, true, false, -0.5f, 0.0f, 0.5f},
        {KernelA, SignalEnvelope, true, false, 0.0f, 1.0f, 0.0f},
        // The flag is the envelope's alone.
        {KernelA, SignalFollower, true, false, 0.5f, 0.0f, 0.5f},
        // Bipolar kinds: scale A/2, offset 1 − |A|/2.
        {KernelA, SignalLfo, false, false, 1.0f, -1.0f, 0.0f},
        {KernelA, SignalLfo, false, false, 1.0f, 1.0f, 1.0f},
        {KernelA, SignalLfo, false, false, -1.0f, 1.0f, 0.0f},
        {KernelA, SignalStep, false, false, 0.5f, 0.0f, 0.75f},
        {KernelA, SignalExternal, false, true, 1.0f, -1.0f, 0.0f},
        // Kernel B with and without the offset mode.
        {KernelBOffset, SignalEnvelope, false, false, 0.0f, 0.3f, 1.0f},
        {KernelB, SignalEnvelope, false, false, 0.0f, 0.3f, 0.0f},
        {KernelBOffset, SignalEnvelope, false, false, 0.5f, 1.0f, 1.0f},
        {KernelBOffset, SignalEnvelope, false, false, 0.5f, 0.0f, 0.5f},
        {KernelB, SignalEnvelope, false, false, 0.5f, 1.0f, 0.5f},
        {KernelBOffset, SignalEnvelope, false, false, -0.5f, 1.0f, 0.5f},
        {KernelB, SignalEnvelope, false, false, -0.5f, 1.0f, 0.0f},
        {KernelB, SignalEnvelope, false, false, -0.5f, 0.0f, 0.5f},
        {KernelB, SignalEnvelope, true, false, 0.5f, 0.0f, 0.0f},
        {KernelBOffset, SignalLfo, false, false, 1.0f, -1.0f, 0.0f},
        {KernelB, SignalLfo, false, false, 1.0f, -1.0f, 0.0f},
        {KernelB, SignalLfo, false, false, -1.0f, -1.0f, 1.0f},
        {KernelBOffset, SignalLfo, false, false, 0.5f, 0.0f, 0.75f},
        {KernelB, SignalLfo, false, false, 0.5f, 0.0f, 0.25f},
        // Kernel C: signal × A whatever the kind.
        {KernelC, SignalLfo, false, false, -0.5f, 0.5f, -0.25f},
        {KernelC, SignalEnvelope, true, false, 0.5f, 0.5f, 0.25f},
        // Kernel D: 2^(signal × A) by its series.
        {KernelD, SignalLfo, false, false, 1.0f, 1.0f, 2.0f},
        {KernelD, SignalEnvelope, false, false, -1.0f, 1.0f, 0.5f},
        {KernelD, SignalLfo, false, false, 0.5f, 1.0f, std::sqrt(2.0f)},
        // Amounts are clamped to [-1, 1].
        {KernelC, SignalEnvelope, false, false, 3.0f, 1.0f, 1.0f},
        {KernelC, SignalEnvelope, false, false, -3.0f, 1.0f, -1.0f},
    };
    for (const KernelCase& c : cases) {
        Rig rig(c.kind, c.signal);
        rig.modulator.unipolarOffset = c.unipolarOffset;
        rig.modulator.bipolarSource = c.bipolarSource;
        Block out;
        // The value −7 is expected by no row, so it marks places not written. It fills 65 places,
        // one more than the longest output.
        std::fill(out.v, out.v + 65, -7.0f);
        CallKernel(rig, c.kernel, c.intensity, out.v, 64);
        // Kernels A and D write one value per sample, 64 here. B and C are called with step 32 and
        // write 64 / 32 = 2.
        int32_t values = c.kernel == KernelA || c.kernel == KernelD ? 64 : 2;
        SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << " kind " << int(c.kind) << " intensity "
                                        << c.intensity << " signal " << c.signal);
        for (int32_t i = 0; i < values; ++i) {
            // The series is only near to the power of two, hence a relative tolerance. A factor of
            // 1 must come out exactly, so that an idle modulator does not alter the pitch.
            if (c.kernel == KernelD && c.expected != 1.0f)
                EXPECT_NEAR(c.expected, out.v[i], 1e-6 * c.expected);
            else
                EXPECT_EQ(c.expected, out.v[i]) << i;
        }
        EXPECT_EQ(-7.0f, out.v[values]) << "one value per started step, no more";
    }
}

TEST(ModulatorKernels, CombineWithWhatTheOutputHolds)
{
    Rig rig(SignalEnvelope, 0.5f);
    Block out;
    // Kernel B: two contributions of 0.5 give 1 − 0.5 × 0.5.
    CallKernel(rig, KernelB, 1.0f, out.v, 32, true);
    // Not overwriting here means 1 − (1 − a)(1 − b), which keeps contributions between 0 and 1
    // inside that range.
    CallKernel(rig, KernelB, 1.0f, out.v, 32, false);
    EXPECT_EQ(0.75f, out.v[0]);
    // Kernel A and D multiply, kernel C adds.
    CallKernel(rig, KernelA, 1.0f, out.v, 8, true);
    // At intensity 1 the envelope's offset is 0, so each call's factor is the signal itself: 0.5 ×
    // 0.5 = 0.25.
    CallKernel(rig, KernelA, 1.0f, out.v, 8, false);
    EXPECT_EQ(0.25f, out.v[7]);
    CallKernel(rig, KernelC, 1.0f, out.v, 32, true);
    // The first call left 0.5 × 1 = 0.5 and this one adds 0.5 × −0.5, which leaves 0.25.
    CallKernel(rig, KernelC, -0.5f, out.v, 32, false);
    EXPECT_EQ(0.25f, out.v[0]);
    rig.SetSignal(1.0f);
    CallKernel(rig, KernelD, 1.0f, out.v, 8, true);
    // The factors 2 and 0.5 cancel. Two series results are multiplied, so the tolerance is twice
    // that of a single one.
    CallKernel(rig, KernelD, -1.0f, out.v, 8, false);
    EXPECT_NEAR(1.0f, out.v[7], 2e-6f);
}

TEST(ModulatorKernels, ControlRateValuesTakeEveryStepthSample)
{
    Rig rig(SignalLfo);
    TestModulator& m = rig.modulator;
    m.pattern = nullptr; // the ramp 0, 1, 2 …
    Block out;
    std::fill(out.v, out.v + 64, -7.0f);
    // For 100 samples at step 32, samples 0, 32, 64 and 96 are taken: four values, the last from a
    // period cut short. The fifth place keeps its −7.
    m.ApplyAdditive(0, 1, 1.0f, out.v, 100, 32, true);
    EXPECT_EQ((std::vector<float>{0.0f, 32.0f, 64.0f, 96.0f, -7.0f}), std::vector<float>(out.v, out.v + 5));
    // The ramp goes on at 100, not at 128: the call before rendered exactly the 100 samples asked
    // for, without rounding up to whole steps.
    m.ApplyAdditive(0, 2, 1.0f, out.v, 5, 1, true);
    EXPECT_EQ((std::vector<float>{100.0f, 101.0f, 102.0f, 103.0f, 104.0f}), std::vector<float>(out.v, out.v + 5));
}

TEST(ModulatorKernels, NothingForAnEmptyBlock)
{
    Rig rig(SignalEnvelope, 0.5f);
    Block out;
    out.v[0] = -7.0f;
    // A negative count is treated like zero.
    for (int32_t n : {0, -5}) {
        rig.modulator.ApplyGain(0, 1, 1.0f, out.v, n, true);
        rig.modulator.ApplyToIntensity(0, 1, 1.0f, out.v, n, 32, true, true);
        rig.modulator.ApplyAdditive(0, 1, 1.0f, out.v, n, 32, true);
        rig.modulator.ApplyPitch(0, 1, 1.0f, out.v, n, true);
    }
    EXPECT_EQ(-7.0f, out.v[0]);
    // The count shows that the calls give up before rendering, so an empty block does not move the
    // signal on.
    EXPECT_EQ(0, rig.renders.load());
}

TEST(ModulatorKernels, RenderOncePerSetAndStamp)
{
    Rig rig(SignalEnvelope, 0.5f);
    Modulator& m = rig.modulator;
    // The slot picks the block within a set. Set 1 with slot 5 is expected at block 53, and 53 − 5
    // leaves 48 blocks to a set.
    m.slotIndex = 5;
    Block a, b;
    m.ApplyGain(0, 100, 1.0f, a.v, 64, true);
    m.ApplyPitch(0, 100, 1.0f, b.v, 64, true);
    // Three different kernels at one set and stamp share the block that the first of them
    // rendered.
    m.ApplyAdditive(0, 100, 1.0f, b.v, 64, 32, true);
    EXPECT_EQ(1, rig.renders.load());
    m.ApplyGain(1, 100, 1.0f, a.v, 64, true);
    EXPECT_EQ(2, rig.renders.load()) << "each partition has its own buffer";
    m.ApplyGain(0, 164, 1.0f, a.v, 64, true);
    EXPECT_EQ(3, rig.renders.load());
    // Slot 5 of set 1 is block 53 of the area.
    EXPECT_EQ(m.GetSignalBlock(1, 100, 64), rig.area.get() + 53 * 1024);
    // Set 1 still holds the block of stamp 100 although set 0 has moved on to 164, so asking for
    // its address renders nothing.
    EXPECT_EQ(3, rig.renders.load());
    // A new voice renders its first block whatever stamp it comes at.
    m.StartVoice();
    // Set 0 already holds stamp 164, so without the new voice this call would reuse that block and
    // the count would stay at 3.
    m.ApplyGain(0, 164, 1.0f, a.v, 64, true);
    EXPECT_EQ(4, rig.renders.load());
}

// Kernel C with intensity 0.5 and an intensity signal m per control period:
// the amount is 1 − 0.5 (1 − m) (depth 0), so a signal of 1 adds that amount.
TEST(ModulatorKernels, AmountFollowsTheIntensitySignalPerControlPeriod)
{
    Rig rig(SignalEnvelope, 1.0f);
    Modulator& m = rig.modulator;
    Block control;
    // These are multiples of 1/32, so the amounts computed from them are exact in float and can be
    // compared for equality.
    for (int32_t k = 0; k < 33; ++k)
        control.v[k] = float(k) / 32.0f;
    auto amount = [](float c) { return 1.0f - 0.5f * (1.0f - c); };
    Block out;

    m.intensitySignal = control.v;
    m.ApplyAdditive(0, 1, 0.5f, out.v, 1024, 1, true);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(amount(control.v[i / 32]), out.v[i]) << i;
    // With an intensity signal connected the counter moves on by the samples processed, here 32
    // periods of 32.
    EXPECT_EQ(1024, m.chunkCounter);

    // Off the grid: the run up to the next grid point takes the next
    // period's value without using it up.
    m.chunkCounter = 5;
    // From counter 5 the next grid point is 27 samples away. Samples 0 to 26 use value 0, samples
    // 27 to 58 use value 0 again as their own, and value 1 starts at sample 59.
    m.ApplyAdditive(0, 2, 0.5f, out.v, 100, 1, true);
    for (int32_t i = 0; i < 27; ++i)
        ASSERT_EQ(amount(control.v[0]), out.v[i]) << i;
    for (int32_t i = 27; i < 100; ++i)
        ASSERT_EQ(amount(control.v[(i - 27) / 32]), out.v[i]) << i;
    EXPECT_EQ(105, m.chunkCounter);

    // Without a signal the counter stands and one amount serves the block.
    m.intensitySignal = nullptr;
    m.intensityDepth = 0.5f;
    // The depth now takes the signal's place in the formula: 1 − (1 − 0.5)(1 − 0.5) = 0.75.
    m.ApplyAdditive(0, 3, 0.5f, out.v, 1024, 1, true);
    EXPECT_EQ(105, m.chunkCounter);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(0.75f, out.v[i]) << i;
}

TEST(ModulatorKernels, EachCallTakesItsOwnTargetsIntensity)
{
    Rig rig(SignalEnvelope, 1.0f);
    Modulator& m = rig.modulator;
    Block control, first, second;
    std::fill(control.v, control.v + 64, 0.0f);
    m.intensitySignal = control.v;
    // The first call's 64 samples take the counter to 69, and 69 modulo 32 is 5 again, so the
    // second call starts off the grid too. That is where an amount left over from the first call
    // would show.
    m.chunkCounter = 5;
    // Two targets of one block, off the grid: the second call's first run
    // uses its own intensity, not the amount the first call left.
    m.ApplyAdditive(0, 1, 0.5f, first.v, 64, 1, true);
    m.ApplyAdditive(0, 1, -1.0f, second.v, 64, 1, true);
    // With a control value of 0 the amount is the plain intensity, so each output shows directly
    // which intensity was used.
    EXPECT_EQ(0.5f, first.v[0]);
    EXPECT_EQ(-1.0f, second.v[0]);
    EXPECT_EQ(-1.0f, second.v[63]);
}

TEST(ModulatorKernels, SettingsChangedRecomputesAndMultiplyIntensityScales)
{
    Rig rig(SignalEnvelope, 1.0f);
    Modulator& m = rig.modulator;
    Block out;
    // The counter stands off the grid to show that, without an intensity signal, the amount does
    // not wait for a grid point to be worked out.
    m.chunkCounter = 7;
    CallKernel(rig, KernelC, 0.5f, out.v, 32);
    EXPECT_EQ(0.5f, out.v[0]);
    // The depth of intensity modulation raises the amount: 1 − (1 − 0.5)(1 − 0.5).
    m.intensityDepth = 0.5f;
    m.changed = true;
    CallKernel(rig, KernelC, 0.5f, out.v, 32);
    EXPECT_EQ(0.75f, out.v[0]);
    // The call itself clears the flag once it has taken the new settings.
    EXPECT_FALSE(m.changed);
    // A depth changed without the flag counts as well.
    m.intensityDepth = 0.0f;
    CallKernel(rig, KernelC, 0.5f, out.v, 32);
    EXPECT_EQ(0.5f, out.v[0]);
    m.intensityDepth = 0.5f;
    // Multiplying: A = I × factor without a signal, I × (1 − (1 − d)(1 − m)) with one.
    m.multiplyIntensity = true;
    m.intensityFactor = 0.5f;
    // Depth 0.5 is still set but has no part here: 0.5 × 0.5 = 0.25.
    CallKernel(rig, KernelC, 0.5f, out.v, 32);
    EXPECT_EQ(0.25f, out.v[0]);
    Block control;
    // One value is enough, since 32 samples from counter 0 make a single period.
    control.v[0] = 0.5f;
    m.intensitySignal = control.v;
    m.chunkCounter = 0;
    // With the signal connected the depth counts again and the factor does not: −1 × (1 − 0.5 ×
    // 0.5) = −0.75.
    CallKernel(rig, KernelC, -1.0f, out.v, 32);
    EXPECT_EQ(-0.75f, out.v[0]);
    m.Reset();
    // After a reset, depth 0 and factor 1 are the neutral values that leave an intensity as it is.
    EXPECT_EQ(0.0f, m.intensityDepth);
    EXPECT_EQ(1.0f, m.intensityFactor);
}

TEST(ModulatorKernels, PitchFollowsExp2WithinTheSeriesError)
{
    Rig rig(SignalLfo);
    std::vector<float> signal(1024);
    // Dividing by 1023 puts both ends, −1 and 1, on samples, so the whole octave either way is
    // covered.
    for (int32_t i = 0; i < 1024; ++i)
        signal[i] = -1.0f + 2.0f * float(i) / 1023.0f;
    rig.modulator.pattern = signal.data();
    rig.modulator.patternLength = 1024;
    Block out;
    rig.modulator.ApplyPitch(0, 1, 1.0f, out.v, 1024, true);
    for (int32_t i = 0; i < 1024; ++i) {
        // The expected value is computed in double, so its own rounding does not use up the
        // tolerance.
        double expected = std::exp2(double(signal[i]));
        if (std::fabs(signal[i] * 0.6931472f) < 0.00001f)
            EXPECT_EQ(1.0f, out.v[i]) << signal[i];
        else
            ASSERT_NEAR(expected, out.v[i], 1e-6 * expected) << signal[i];
    }
}

TEST(ModulatorKernels, GlidePitchStartsFromThePreviousNote)
{
    Rig rig(SignalGlide, 0.0f);
    // One octave of glide: at amount 1 the exponent is p × g − g, which runs from −1 (factor 0.5)
    // at p = 0 to 0 (factor 1) at p = 1.
    rig.modulator.glideOctaves = 1.0f;
    Block out;
    // Signal p × g: at p = 0 a full interval below, at p = 1 the note itself.
    CallKernel(rig, KernelD, 1.0f, out.v, 16);
    EXPECT_NEAR(0.5f, out.v[0], 1e-6f);
    rig.SetSignal(1.0f);
    CallKernel(rig, KernelD, 1.0f, out.v, 16);
    EXPECT_EQ(1.0f, out.v[0]);
}

TEST(ModulatorKernels, DbdPitchFollowsTheOctaveTableUpToNineOctaves)
{
    Rig rig(SignalEnvelope);
    TestModulator& m = rig.modulator;
    // The signal kind alone does not select the table: the class id must also name the DBD
    // envelope. The table has to be filled before such a call.
    m.classId = IntModClassId(IntModEnvelope, EnvelopeDbd);
    std::vector<float> signal(1024);
    for (int32_t i = 0; i < 1024; ++i)
        signal[i] = 3.5f * float(i) / 1023.0f; // to 10.5 octaves
    m.pattern = signal.data();
    m.patternLength = 1024;
    for (float intensity : {1.0f, -1.0f, 0.37f}) {
        Block out;
        // The intensities give the stamps 100, −100 and 37 on a counter that stands still, so each
        // renders afresh. The pattern is exactly one block long, so each block starts at its
        // beginning.
        m.ApplyPitch(0, m.chunkCounter + int32_t(intensity * 100), intensity, out.v, 1024, true);
        for (int32_t i = 0; i < 1024; ++i) {
            // A signal of 1 is three octaves, so 3.5 asks for 10.5 and is held at 9. At intensity
            // 0.37 the peak is about 3.9 octaves and the limit is not met. The interpolation error
            // comes to about 6e-6, just inside the tolerance.
            double octaves = std::clamp(3.0 * double(signal[i]) * double(intensity), -9.0, 9.0);
            double expected = std::exp2(octaves);
            // Linear interpolation over 1/100 octave: (ln 2 / 100)² / 8.
            ASSERT_NEAR(expected, out.v[i], 7e-6 * expected) << signal[i] << " " << intensity;
        }
    }
    // x = −1: signal 1 at amount −1/3 is one octave down.
    rig.SetSignal(1.0f);
    Block out;
    CallKernel(rig, KernelD, -1.0f / 3.0f, out.v, 4);
    EXPECT_NEAR(0.5f, out.v[0], 1e-6f);
}

// With unityLeft a block whose factors would all be exactly 1 is left as it
// is and the call answers false; the modulator runs on as a written block
// leaves it. Every other block is written as without the flag.
TEST(ModulatorKernels, PitchLeavesABlockOfUnitFactorsUnwritten)
{
    InitOctaveTable();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The control field connects an intensity signal, and written is the answer expected from the
    // call that passes unityLeft.
    struct Case {
        const char* name;
        uint8_t kind;
        bool dbd;
        float intensity;
        float signal;
        bool control;
        bool multiply;
        float glideOctaves;
        bool written;
    };
    // A zero intensity wins over an intensity signal. Raising it by the usual formula, 1 − (1 −
    // 0)(1 − m), would give m, yet the row expects the block to stay unwritten.
    const Case cases[] = {
        {"zero intensity", SignalLfo, false, 0.0f, -0.7f, false, false, 0.0f, false},
        {"negative zero intensity", SignalLfo, false, -0.0f, 1.0f, false, false, 0.0f, false},
        {"zero intensity raised by an intensity signal", SignalLfo, false, 0.0f, 0.4f, true, false, 0.0f, false},
        {"zero intensity scaled by an intensity signal", SignalLfo, false, 0.0f, 0.4f, true, true, 0.0f, false},
        {"zero intensity of a glide", SignalGlide, false, 0.0f, 0.3f, false, false, 2.0f, false},
        {"zero intensity of a DBD envelope", SignalEnvelope, true, 0.0f, 0.8f, false, false, 0.0f, false},
        {"an intensity", SignalLfo, false, 0.25f, -0.7f, false, false, 0.0f, true},
        {"an intensity signal over an intensity", SignalLfo, false, 0.5f, 0.4f, true, false, 0.0f, true},
        {"a glide", SignalGlide, false, 0.5f, 0.3f, false, false, 2.0f, true},
        {"a DBD envelope", SignalEnvelope, true, 0.5f, 0.8f, false, false, 0.0f, true},
        // A signal that is no finite number makes NaN factors even at 0.
        {"a NaN signal", SignalLfo, false, 0.0f, nan, false, false, 0.0f, true},
        {"an infinite signal", SignalLfo, false, 0.0f, inf, false, false, 0.0f, true},
        {"a NaN signal of a DBD envelope", SignalEnvelope, true, 0.0f, nan, false, false, 0.0f, true},
    };
    for (const Case& c : cases) {
        for (bool overwrite : {true, false}) {
            // Both rigs get the same settings and differ only in the flag passed to the call, so
            // what differs afterwards comes from the flag.
            Rig left(c.kind, c.signal), plain(c.kind, c.signal);
            Block control;
            for (int32_t k = 0; k < 33; ++k)
                control.v[k] = float(k % 5) / 4.0f;
            for (Rig* rig : {&left, &plain}) {
                TestModulator& m = rig->modulator;
                if (c.dbd)
                    m.classId = IntModClassId(IntModEnvelope, EnvelopeDbd);
                m.glideOctaves = c.glideOctaves;
                m.multiplyIntensity = c.multiply;
                m.intensitySignal = c.control ? control.v : nullptr;
                m.chunkCounter = 7;
            }
            Block unwritten, written;
            // With 3 in the buffer, a factor of 1 written over it, one multiplied into it and no
            // write at all can be told apart.
            std::fill(unwritten.v, unwritten.v + 1000, 3.0f);
            std::fill(written.v, written.v + 1000, 3.0f);
            const bool answer = left.modulator.ApplyPitch(0, 1, c.intensity, unwritten.v, 1000, overwrite, true);
            EXPECT_TRUE(plain.modulator.ApplyPitch(0, 1, c.intensity, written.v, 1000, overwrite)) << c.name;
            EXPECT_EQ(c.written, answer) << c.name;
            for (int32_t i = 0; i < 1000; ++i) {
                if (answer) {
                    // The bytes are compared because the NaN rows would fail under ==, where NaN
                    // does not equal itself.
                    ASSERT_EQ(0, std::memcmp(&written.v[i], &unwritten.v[i], sizeof(float))) << c.name << " " << i;
                } else {
                    // This holds even when overwriting was asked for: the buffer keeps its old
                    // content, so the caller must take false as a block of ones.
                    ASSERT_EQ(3.0f, unwritten.v[i]) << c.name << " " << i;
                    // Left unwritten, the block's factors are the plain call's.
                    ASSERT_EQ(overwrite ? 1.0f : 3.0f, written.v[i]) << c.name << " " << i;
                }
            }
            // An unwritten block must still render, move the counter and position and leave the
            // same amount, or the blocks after it would drift away from the plain call's.
            EXPECT_EQ(plain.renders.load(), left.renders.load()) << c.name;
            EXPECT_EQ(plain.modulator.chunkCounter, left.modulator.chunkCounter) << c.name;
            EXPECT_EQ(0, std::memcmp(&plain.modulator.currentAmount, &left.modulator.currentAmount, sizeof(float)))
                << c.name;
            EXPECT_EQ(plain.modulator.position, left.modulator.position) << c.name;
        }
    }
}

// One call over many control periods gives the factors that one call per
// period gives, whether neighbouring periods share their amount or not.
TEST(ModulatorKernels, PitchOverControlPeriodsGivesEachPeriodsOwnFactors)
{
    InitOctaveTable();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> signal(1024);
    uint32_t seed = 777;
    for (float& v : signal) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly, giving values from −1 to just below 1. The fixed
        // seed makes each run of the test see the same signal.
        v = float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
    }
    struct Controls {
        const char* name;
        float first, second;
        int32_t changeEvery;
        // The control block below gets 40 values, so the default of 40 means this switch never
        // happens.
        int32_t secondFrom = 40;
    };
    // Values from the first, switching to the other every changeEvery
    // periods (0: never), and the other from value secondFrom on. The
    // 32nd value is the last that a call of 1000 samples reads from
    // counters 0 and 30, and one past it from counter 7.
    const Controls controls[] = {
        {"one value", 0.25f, 0.25f, 0},
        {"zero throughout", 0.0f, 0.0f, 0},
        {"zero up to the last value read", 0.0f, 0.5f, 0, 31},
        {"one value but the last read", 0.25f, -0.0f, 0, 31},
        {"a change after five periods", 0.25f, 0.75f, 5},
        {"a change every period", 0.0f, 1.0f, 1},
        {"signed zeros", 0.0f, -0.0f, 2},
        {"NaN between values", nan, 0.5f, 3},
    };
    struct Kind {
        const char* name;
        uint8_t kind;
        bool dbd;
        bool multiply;
        float glideOctaves;
    };
    const Kind kinds[] = {
        {"LFO", SignalLfo, false, false, 0.0f},
        {"LFO, multiplying", SignalLfo, false, true, 0.0f},
        {"glide", SignalGlide, false, false, 1.5f},
        {"DBD envelope", SignalEnvelope, true, false, 0.0f},
    };
    for (const Controls& c : controls) {
        Block control;
        // With changeEvery 5, values 0 to 4 take the first, 5 to 9 the second and 10 to 14 the
        // first again.
        for (int32_t k = 0; k < 40; ++k)
            control.v[k] =
                (c.changeEvery > 0 && (k / c.changeEvery) % 2 == 1) || k >= c.secondFrom ? c.second : c.first;
        for (const Kind& kind : kinds) {
            // Counter 0 starts on the grid, 7 leaves 25 samples to the next grid point and 30
            // leaves just 2.
            for (int32_t counter : {0, 7, 30}) {
                for (bool overwrite : {true, false}) {
                    Rig whole(kind.kind), periods(kind.kind);
                    for (Rig* rig : {&whole, &periods}) {
                        TestModulator& m = rig->modulator;
                        if (kind.dbd)
                            m.classId = IntModClassId(IntModEnvelope, EnvelopeDbd);
                        m.glideOctaves = kind.glideOctaves;
                        m.multiplyIntensity = kind.multiply;
                        m.intensityDepth = 0.25f;
                        m.pattern = signal.data();
                        m.patternLength = 1024;
                        m.chunkCounter = counter;
                    }
                    Block expected, actual;
                    // Each place starts with a different value, so a factor multiplied into the
                    // wrong place shows in the non-overwriting calls.
                    for (int32_t i = 0; i < Modulator::BlockFrames; ++i)
                        expected.v[i] = actual.v[i] = 0.5f + 0.001f * float(i);
                    whole.modulator.intensitySignal = control.v;
                    whole.modulator.ApplyPitch(0, 1, 0.6f, actual.v, 1000, overwrite);
                    // A start off the grid takes the first value up to the
                    // grid point, and the period after it that value again.
                    int32_t done = 0, stamp = 1, k = 0;
                    while (done < 1000) {
                        // From counter 7 the runs are 25, then thirty of 32, then the 15 that
                        // remain of the 1000.
                        const int32_t run =
                            std::min(1000 - done, Modulator::ControlPeriod - periods.modulator.chunkCounter % 32);
                        // This is read before the call because the call moves the counter.
                        const bool onGrid = periods.modulator.chunkCounter % 32 == 0;
                        // Each call reads its intensity signal from the start, so the pointer is
                        // moved to the period's own value.
                        periods.modulator.intensitySignal = control.v + k;
                        // A fresh stamp renders the next run samples of the pattern, so the short
                        // calls together see the same signal as the single long one.
                        periods.modulator.ApplyPitch(0, stamp++, 0.6f, expected.v + done, run, overwrite);
                        k += onGrid ? 1 : 0;
                        done += run;
                    }
                    // The whole block is compared, so the 24 places after sample 1000 must be
                    // untouched as well.
                    EXPECT_EQ(0, std::memcmp(expected.v, actual.v, sizeof expected.v))
                        << c.name << ", " << kind.name << ", counter " << counter << ", overwrite " << overwrite;
                    EXPECT_EQ(periods.modulator.chunkCounter, whole.modulator.chunkCounter) << c.name;
                    EXPECT_EQ(counter + 1000, whole.modulator.chunkCounter) << c.name;
                    // A later call may begin in the middle of a period, so both routes must also
                    // leave the same amount behind.
                    EXPECT_EQ(0, std::memcmp(&periods.modulator.currentAmount, &whole.modulator.currentAmount,
                                             sizeof(float)))
                        << c.name << ", " << kind.name;
                }
            }
        }
    }
}

TEST(ModulatorKernels, OctaveTableHoldsPowersOfTwoInHundredthsOfAnOctave)
{
    // Each entry must equal the power computed in long double and then rounded to float, with no
    // tolerance.
    for (int32_t k = 0; k < OctaveTableSize; ++k)
        ASSERT_EQ(float(std::exp2l((long double)k / 100.0L)), OctaveTable[k]) << k;
    EXPECT_EQ(2.0f, OctaveTable[100]);
    // Nine octaves are the limit of the DBD pitch range, and 2 to the 9th is 512.
    EXPECT_EQ(512.0f, OctaveTable[900]);
}

// Every kernel through the SSE flag on and off, runs on and off the control
// grid (so starting at each place within four samples), the output aligned
// with the signal or one sample off it: the same bits.
TEST(ModulatorKernels, SimdFormsEqualTheScalarForms)
{
    std::vector<float> signal(1024), control(40);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * 2.0f - 1.0f;
    };
    for (float& v : signal)
        v = next();
    // Moves the values from −1 … 1 into 0 … 1, the range of an intensity signal.
    for (float& v : control)
        v = next() * 0.5f + 0.5f;
    // The DBD envelope's table path: beyond nine octaves either way, and
    // NaN.
    std::vector<float> dbdSignal = signal;
    // Every seventh value may now reach a size of 5, and at three octaves per unit that asks for
    // up to 15, well past the limit of nine.
    for (size_t i = 0; i < dbdSignal.size(); i += 7)
        dbdSignal[i] *= 5.0f;
    dbdSignal[5] = std::nanf("");
    bool saved = SseAvailable;
    // Counter -1: no intensity signal, one run; control-rate values from
    // consecutive samples and from samples 32 apart.
    for (uint8_t kind : {uint8_t(SignalEnvelope), uint8_t(SignalLfo), uint8_t(0)}) {
        // The first runs are 32, 19, 2 and 1 samples long, so the second run starts at remainder
        // 0, 3, 2 and 1 of a group of four.
        for (int32_t counter : {0, 13, 30, 31, -1}) {
            for (int32_t step : {1, 32}) {
                // A shift of 1 puts the output one float off the alignment of the signal. The 1000
                // samples still end inside the block.
                for (auto [overwrite, shift] : {std::pair{true, 0}, {false, 0}, {true, 1}, {false, 1}}) {
                    // Kind 0: the DBD envelope, kernel D only.
                    const bool dbd = kind == 0;
                    for (int kernel = dbd ? int(KernelD) : int(KernelA); kernel <= KernelD; ++kernel) {
                        Block result[2];
                        for (int simd = 0; simd < 2; ++simd) {
                            SseAvailable = simd == 1;
                            // Each form gets a new rig, so both start from the same signal
                            // position, counter and amount.
                            Rig rig(dbd ? uint8_t(SignalEnvelope) : kind);
                            if (dbd)
                                rig.modulator.classId = IntModClassId(IntModEnvelope, EnvelopeDbd);
                            rig.modulator.pattern = dbd ? dbdSignal.data() : signal.data();
                            rig.modulator.patternLength = 1024;
                            rig.modulator.intensitySignal = counter < 0 ? nullptr : control.data();
                            // The marker −1 is no counter value; it becomes 0 once it has chosen
                            // to run without an intensity signal.
                            rig.modulator.chunkCounter = std::max(counter, 0);
                            for (int32_t i = 0; i < 1024; ++i)
                                result[simd].v[i] = 0.25f + 0.001f * float(i);
                            Modulator& m = rig.modulator;
                            float* out = result[simd].v + shift;
                            switch (kernel) {
                            case KernelA: m.ApplyGain(0, 1, 0.7f, out, 1000, overwrite); break;
                            case KernelBOffset: m.ApplyToIntensity(0, 1, -0.6f, out, 1000, step, true, overwrite); break;
                            case KernelB: m.ApplyToIntensity(0, 1, 0.6f, out, 1000, step, false, overwrite); break;
                            case KernelC: m.ApplyAdditive(0, 1, -0.8f, out, 1000, step, overwrite); break;
                            case KernelD: m.ApplyPitch(0, 1, 0.9f, out, 1000, overwrite); break;
                            }
                        }
                        if (dbd) {
                            // Equal bits alone would also pass if both forms turned the NaN into a
                            // number, so its survival is checked separately.
                            EXPECT_TRUE(std::isnan(result[1].v[5 + shift]));
                        }
                        // The comparison takes in the places before the shifted start and after
                        // the last sample, so a write outside the range by one form shows up.
                        EXPECT_EQ(0, std::memcmp(result[0].v, result[1].v, sizeof result[0].v))
                            << "kernel " << kernel << " kind " << int(kind) << " counter " << counter
                            << " step " << step << " shift " << shift;
                    }
                }
            }
        }
    }
    // The loops use only EXPECT checks, which do not leave the test, so a failure still gets here
    // and restores the flag.
    SseAvailable = saved;
}

} // namespace

// The block kernels: both builds against each other (bit for bit) and against
// a plain double-precision loop, on aligned and misaligned blocks of odd and
// even lengths, plus the cases the mixing code relies on.
#include "engine/kernels/BlockKernelForms.h"
#include "engine/kernels/BlockKernels.h"
#include "tests/engine/KernelBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Feeds the sample-block kernels seeded random or constant input and compares the output with
// reference loops, closed forms or fixed numbers. The two-buffer and in-place gain tests call
// GenericKernels and SseKernels by namespace on identical copies of a block, so both results can
// be compared byte by byte. Tests of the unqualified kernels go through ForBothBuilds, which picks
// a build and then runs the whole check under it. Blocks are made afresh inside the tests, and a
// copy taken before the kernel runs supplies the old destination values where a reference needs
// them.
constexpr int32_t Capacity = 1100;
// Lies far outside the random range of -1 to 1 and is exact in float, so untouched floats can be
// compared with ==.
constexpr float Guard = 12345.0f;

// A 16-byte aligned buffer filled with guard values; the block under test
// starts at a float offset into it.
struct alignas(16) Block {
    // Must hold the largest offset plus the longest block: 3 + 1027 = 1030 floats for the layouts
    // and 4 + 1031 = 1035 for the channel pairs. The rest stays free to show writes past the end.
    float data[Capacity];
    Block() { std::fill(std::begin(data), std::end(data), Guard); }
};

void FillRandom(float* p, int32_t n, uint32_t seed)
{
    // The generator is seeded anew on each call, so the same seed and length give the same
    // samples. Callers use different seeds to keep source and destination unlike each other.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int32_t i = 0; i < n; ++i)
        p[i] = value(random);
}

struct Layout {
    // Offsets count floats from a 16-byte boundary, so 1 means 4 bytes past it and 0 to 3 cover
    // every float position within 16 bytes.
    int32_t dstOffset, srcOffset, frames;
};

// Builds 4 x 4 x 12 = 192 layouts. The lengths include blocks shorter than four frames and every
// remainder by four, such as 1021 = 4 * 255 + 1 and 1027 = 4 * 256 + 3.
std::vector<Layout> Layouts()
{
    std::vector<Layout> layouts;
    for (int32_t d = 0; d < 4; ++d)
        for (int32_t s = 0; s < 4; ++s)
            for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 13, 64, 1021, 1024, 1027})
                layouts.push_back({d, s, n});
    return layouts;
}

using TwoBufferForm = std::function<void(float* dst, const float* src, int32_t n)>;
using Reference = std::function<double(double dst, double src, int32_t i)>;

// Runs one two-buffer kernel in both builds on the same input and checks
// that they agree bit for bit, match the reference loop and write nothing
// outside the block.
void CheckTwoBufferKernel(const char* name, const TwoBufferForm& generic, const TwoBufferForm& sse,
                          const Reference& reference)
{
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(testing::Message() << name << " dst+" << layout.dstOffset << " src+" << layout.srcOffset
                                        << " n=" << layout.frames);
        Block src, dstGeneric, dstSse;
        float* s = src.data + layout.srcOffset;
        FillRandom(s, layout.frames, 1);
        FillRandom(dstGeneric.data + layout.dstOffset, layout.frames, 2);
        // Copies the whole block, guards included, so that the two destinations can differ later
        // only through what the kernels wrote.
        dstSse = dstGeneric;
        // The kernels overwrite their destination, and the mixing references need the value each
        // frame held before.
        Block before = dstGeneric;

        generic(dstGeneric.data + layout.dstOffset, s, layout.frames);
        sse(dstSse.data + layout.dstOffset, s, layout.frames);

        // Compares all 1100 floats as bytes, so even 0.0 against -0.0 would fail. Once this holds,
        // checking the SSE result alone below covers both builds. A failure leaves only this
        // helper, and the calling test goes on to its next kernel.
        ASSERT_EQ(std::memcmp(dstGeneric.data, dstSse.data, sizeof dstGeneric.data), 0);
        for (int32_t i = 0; i < Capacity; ++i) {
            // Turns a buffer index into a frame number. With an offset of 3, index 2 gives -1 and
            // must still hold the guard, while index 3 is frame 0.
            int32_t frame = i - layout.dstOffset;
            if (frame < 0 || frame >= layout.frames) {
                ASSERT_EQ(dstSse.data[i], Guard) << "written outside the block at " << i;
                continue;
            }
            double expected = reference(before.data[i], s[frame], frame);
            // The kernels compute in float and the reference in double, so the tolerance leaves
            // room for rounding.
            ASSERT_NEAR(dstSse.data[i], expected, 2e-6) << "frame " << frame;
        }
    }
}

constexpr float RampStart = 0.8f;
// Over the longest block the gain falls from 0.8 to 0.8 - 1026 * 0.0007 = 0.0818, so it stays
// positive throughout.
constexpr float RampStep = -0.0007f;

TEST(BlockKernels, GainAndMixKernelsAgreeAcrossBuildsAndWithAPlainLoop)
{
    // The kernels take the step by address. A null pointer in its place selects a constant gain,
    // which is what the "constant" cases pass.
    const float step = RampStep;
    CheckTwoBufferKernel(
        "ApplyGainRamp with step",
        [&](float* d, const float* s, int32_t n) { GenericKernels::ApplyGainRamp(d, s, RampStart, &step, n); },
        [&](float* d, const float* s, int32_t n) { SseKernels::ApplyGainRamp(d, s, RampStart, &step, n); },
        [](double, double s, int32_t i) { return s * (double(RampStart) + i * double(RampStep)); });
    // The reference widens 0.3f rather than using the double 0.3, so both sides multiply by
    // exactly the same gain.
    CheckTwoBufferKernel(
        "ApplyGainRamp constant",
        [](float* d, const float* s, int32_t n) { GenericKernels::ApplyGainRamp(d, s, 0.3f, nullptr, n); },
        [](float* d, const float* s, int32_t n) { SseKernels::ApplyGainRamp(d, s, 0.3f, nullptr, n); },
        [](double, double s, int32_t) { return s * double(0.3f); });
    // Unlike ApplyGainRamp, whose references ignore the old destination, the mixing kernel adds to
    // it.
    CheckTwoBufferKernel(
        "MixSamplesWithGain with step",
        [&](float* d, const float* s, int32_t n) { GenericKernels::MixSamplesWithGain(d, s, RampStart, &step, n); },
        [&](float* d, const float* s, int32_t n) { SseKernels::MixSamplesWithGain(d, s, RampStart, &step, n); },
        [](double d, double s, int32_t i) { return d + s * (double(RampStart) + i * double(RampStep)); });
    CheckTwoBufferKernel(
        "MixSamplesWithGain constant",
        [](float* d, const float* s, int32_t n) { GenericKernels::MixSamplesWithGain(d, s, -0.6f, nullptr, n); },
        [](float* d, const float* s, int32_t n) { SseKernels::MixSamplesWithGain(d, s, -0.6f, nullptr, n); },
        [](double d, double s, int32_t) { return d + s * double(-0.6f); });
    CheckTwoBufferKernel("MultiplySamples", GenericKernels::MultiplySamples, SseKernels::MultiplySamples,
                         [](double d, double s, int32_t) { return d * s; });
    CheckTwoBufferKernel("AddSamples", GenericKernels::AddSamples, SseKernels::AddSamples,
                         [](double d, double s, int32_t) { return d + s; });
}

TEST(BlockKernels, GainInPlaceAgreesAcrossBuildsFromEveryAlignment)
{
    const float step = RampStep;
    for (const Layout& layout : Layouts()) {
        // There is no separate source here, so only the layouts with a source offset of 0 are
        // kept: 48 of the 192, each run with and without a step.
        if (layout.srcOffset != 0)
            continue;
        for (bool withStep : {false, true}) {
            SCOPED_TRACE(testing::Message() << "buf+" << layout.dstOffset << " n=" << layout.frames
                                            << (withStep ? " ramp" : " constant"));
            Block generic;
            float* g = generic.data + layout.dstOffset;
            FillRandom(g, layout.frames, 3);
            // Both copies have to be taken before the generic kernel changes its block in place.
            Block sse = generic;
            Block before = generic;
            const float* stepPointer = withStep ? &step : nullptr;
            GenericKernels::ApplyGainInPlace(g, RampStart, stepPointer, layout.frames);
            SseKernels::ApplyGainInPlace(sse.data + layout.dstOffset, RampStart, stepPointer, layout.frames);
            ASSERT_EQ(std::memcmp(generic.data, sse.data, sizeof generic.data), 0);
            for (int32_t i = 0; i < Capacity; ++i) {
                int32_t frame = i - layout.dstOffset;
                if (frame < 0 || frame >= layout.frames) {
                    ASSERT_EQ(sse.data[i], Guard);
                    continue;
                }
                // Frame 10 of the ramp, for example, expects 0.8 - 10 * 0.0007 = 0.793.
                double gain = double(RampStart) + (withStep ? frame * double(RampStep) : 0.0);
                ASSERT_NEAR(sse.data[i], before.data[i] * gain, 2e-6);
            }
        }
    }
}

// Runs a check once with each build chosen by the dispatching kernels.
void ForBothBuilds(const std::function<void()>& check)
{
    for (bool sse : {false, true}) {
        SCOPED_TRACE(sse ? "SSE build" : "generic build");
        // Has to be a named local: it lives until check has returned, whereas an unnamed temporary
        // would be gone before the check began.
        KernelBuild build(sse);
        // A failed ASSERT inside the check returns only from the check itself, so the other build
        // is still tried.
        check();
    }
}

TEST(BlockKernels, ZeroOrNegativeFrameCountsTouchNothing)
{
    ForBothBuilds([] {
        // Zero and a negative multiple of four: a loop that ran until the count was exactly zero,
        // or took it as unsigned, would run away on -4.
        for (int32_t n : {0, -4}) {
            Block a, b;
            float step = 0.5f;
            float state = 0.25f;
            float* dst[1] = {a.data};
            const float* src[1] = {b.data};
            ApplyGainRamp(a.data, b.data, 2.0f, &step, n);
            ApplyGainInPlace(a.data, 2.0f, &step, n);
            MixSamplesWithGain(a.data, b.data, 2.0f, nullptr, n);
            MultiplySamples(a.data, b.data, n);
            AddSamples(a.data, b.data, n);
            CopySamples(a.data, b.data, n);
            MixChannelsWithGain(dst, src, 1, 1, n, 0.5f, true);
            // The target 0 is far from the state's 0.25, so this asks for a real gain change. With
            // no frames to play, the state must not move either.
            MixWithSmoothedGain(a.data, b.data, &state, 0.0f, nullptr, n, true);
            for (float v : a.data)
                ASSERT_EQ(v, Guard);
            EXPECT_EQ(state, 0.25f);
        }
    });
}

TEST(BlockKernels, RampContinuesThroughTheFramesAfterTheLastGroupOfFour)
{
    ForBothBuilds([] {
        Block src, dst;
        std::fill(src.data, src.data + 7, 1.0f);
        float step = -0.1f;
        // The source is all ones, so the output is the gain itself. Seven frames make one group of
        // four and three more, and frame 6 must reach 1.0 - 6 * 0.1 = 0.4.
        ApplyGainRamp(dst.data, src.data, 1.0f, &step, 7);
        const float expected[7] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(dst.data[i], expected[i], 1e-6f) << i;
        EXPECT_EQ(dst.data[7], Guard);
    });
}

TEST(BlockKernels, GainInPlaceSkipsGainsWithinOneHundredThousandthOfUnity)
{
    ForBothBuilds([] {
        Block buf;
        FillRandom(buf.data, 9, 4);
        Block before = buf;
        // This gain is 0.000005 away from 1, inside the limit, so the buffer must keep its exact
        // bits. The next gain is 0.00002 away and must be applied.
        ApplyGainInPlace(buf.data, 1.000005f, nullptr, 9);
        EXPECT_EQ(std::memcmp(buf.data, before.data, sizeof buf.data), 0);
        ApplyGainInPlace(buf.data, 1.00002f, nullptr, 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(buf.data[i], before.data[i] * 1.00002f) << i;
        // A step always applies, also a zero step with a unity gain.
        float zero = 0.0f;
        // The previous call scaled the buffer, so the original samples are put back first.
        buf = before;
        ApplyGainInPlace(buf.data, 1.000005f, &zero, 9);
        EXPECT_EQ(buf.data[0], before.data[0] * 1.000005f);
    });
}

TEST(BlockKernels, ChangeTests)
{
    // The cases place the limit near 1 between a difference of 0.0009 and one of 0.0011, whichever
    // argument is larger. Gains of equal size and opposite sign, -1 and 1, count as no change.
    struct Case {
        float a, b;
        bool gainsDiffer;
    } gainCases[] = {
        {0.0f, 0.0f, false}, {0.001f, 0.0f, true}, {1.0f, 1.0009f, false}, {1.0f, 1.0011f, true},
        {1.0011f, 1.0f, true}, {1.0f, 0.9991f, false}, {-1.0f, 1.0f, false}, {0.5f, 0.25f, true},
    };
    for (const Case& c : gainCases)
        EXPECT_EQ(GainsDiffer(c.a, c.b), c.gainsDiffer) << c.a << " vs " << c.b;

    // The limit here lies between 0.0000005 and 0.000002, and unlike with GainsDiffer a change of
    // sign counts.
    EXPECT_FALSE(ValuesDiffer(0.5f, 0.5000005f));
    EXPECT_TRUE(ValuesDiffer(0.5f, 0.500002f));
    EXPECT_TRUE(ValuesDiffer(-0.5f, 0.5f));
    EXPECT_FALSE(ValuesDiffer(-0.25f, -0.25f));
}

// The source channel mixed into each destination channel, as a reference:
// which sources (in order) reach destination d.
std::vector<std::vector<int>> ExpectedSources(int dstCount, int srcCount)
{
    std::vector<std::vector<int>> reach(dstCount);
    // Leaves every list empty when a side has no channels, and keeps the remainders below from
    // dividing by zero.
    if (dstCount == 0 || srcCount == 0)
        return reach;
    // When the counts differ, the shorter side is reused in turn. Two sources into six give 0, 1,
    // 0, 1, 0, 1, and five into three give {0, 3}, {1, 4} and {2}.
    if (dstCount == srcCount)
        for (int i = 0; i < dstCount; ++i)
            reach[i] = {i};
    else if (srcCount == 1)
        for (int i = 0; i < dstCount; ++i)
            reach[i] = {0};
    else if (dstCount == 1)
        for (int i = 0; i < srcCount; ++i)
            reach[0].push_back(i);
    else if (dstCount > srcCount)
        for (int i = 0; i < dstCount; ++i)
            reach[i] = {i % srcCount};
    else
        for (int i = 0; i < srcCount; ++i)
            reach[i % dstCount].push_back(i);
    return reach;
}

TEST(BlockKernels, ChannelMixingPairsChannelsByCount)
{
    // Source channel c holds the value c + 1 in every frame, so each
    // destination frame shows which sources reached it.
    constexpr int32_t Frames = 11;
    struct Case {
        int dst, src;
    } cases[] = {{2, 2}, {1, 4}, {4, 1}, {6, 2}, {2, 6}, {5, 3}, {3, 5}, {0, 2}, {2, 0}};
    ForBothBuilds([&] {
        for (const Case& c : cases) {
            for (float gain : {1.0f, 0.5f}) {
                for (bool replace : {false, true}) {
                    for (int32_t misalign : {0, 1}) {
                        SCOPED_TRACE(testing::Message() << c.src << " into " << c.dst << " gain " << gain
                                                        << (replace ? " replace" : " add") << " offset " << misalign);
                        // Six of each are always made, so destinations beyond the case's count can
                        // be checked as untouched.
                        std::vector<Block> sources(6), destinations(6);
                        const float* src[6];
                        float* dst[6];
                        for (int i = 0; i < 6; ++i) {
                            // Fills the whole buffer, so a source pointer moved by one float still
                            // reads the same value in every frame.
                            std::fill(sources[i].data, sources[i].data + Capacity, float(i + 1));
                            src[i] = sources[i].data + misalign;
                            dst[i] = destinations[i].data;
                            // Starting at 100 separates adding from replacing. The floats after
                            // these frames keep the guard.
                            std::fill(dst[i], dst[i] + Frames, 100.0f);
                        }
                        MixChannelsWithGain(dst, src, c.dst, c.src, Frames, gain, replace);

                        auto reach = ExpectedSources(c.dst, c.src);
                        for (int d = 0; d < 6; ++d) {
                            // Stays at 100 for a destination that no source reaches.
                            float expected = 100.0f;
                            if (d < c.dst && c.src > 0) {
                                // When replacing, each source overwrites the one before, so the
                                // last one wins. Six sources into two at gain 0.5 leave 5 * 0.5 =
                                // 2.5 in destination 0, while adding gives 100 + (1 + 3 + 5) * 0.5
                                // = 104.5.
                                for (int s : reach[d])
                                    expected = replace ? float(s + 1) * gain : expected + float(s + 1) * gain;
                            }
                            for (int32_t i = 0; i < Frames; ++i)
                                ASSERT_FLOAT_EQ(dst[d][i], expected) << "destination " << d << " frame " << i;
                            ASSERT_EQ(dst[d][Frames], Guard);
                        }
                    }
                }
            }
        }
    });
}

// Channel mixing on random samples, bit for bit against one pair after
// another in a plain loop, in both builds: aligned and misaligned blocks,
// lengths that end in every kind of remainder, and channel lists in which a
// destination is also a source or appears twice.
TEST(BlockKernels, ChannelMixingMatchesOnePairAfterAnotherBitForBit)
{
    struct Case {
        int dst, src;
        // Sharing an index makes the pair order audible. With one source into two and buffer 0 on
        // both sides, replacing at gain 0.7 scales buffer 0 first, and buffer 1 then gets 0.7 of
        // the already scaled samples.
        int dstBuffer[8], srcBuffer[8]; // indexes into one pool of buffers
    } cases[] = {
        {6, 2, {2, 3, 4, 5, 6, 7}, {0, 1}}, {2, 6, {6, 7}, {0, 1, 2, 3, 4, 5}},
        {8, 1, {0, 1, 2, 3, 4, 5, 6, 7}, {8}}, {1, 5, {7}, {0, 1, 2, 3, 4}},
        {5, 3, {3, 4, 5, 6, 7}, {0, 1, 2}}, {3, 5, {5, 6, 7}, {0, 1, 2, 3, 4}},
        {2, 1, {0, 1}, {0}}, {4, 2, {2, 3, 3, 4}, {0, 1}}, {2, 4, {0, 5}, {0, 1, 2, 3}},
    };
    auto reference = [](std::vector<Block>& pool, const Case& c, int32_t offset, int32_t n, float gain, bool replace) {
        // Runs as many pairs as the longer list has and wraps the shorter one. Each pair finishes
        // all its frames before the next starts, so a later pair reads what an earlier one wrote.
        for (int i = 0; i < std::max(c.dst, c.src); ++i) {
            float* d = pool[c.dstBuffer[i % c.dst]].data + offset;
            const float* s = pool[c.srcBuffer[i % c.src]].data + offset;
            for (int32_t f = 0; f < n; ++f) {
                float product = gain == 1.0f ? s[f] : s[f] * gain;
                d[f] = replace ? product : d[f] + product;
            }
        }
    };
    ForBothBuilds([&] {
        for (const Case& c : cases)
            for (int32_t offset : {0, 1, 4})
                for (int32_t n : {13, 1031})
                    for (float gain : {1.0f, 0.7f})
                        for (bool replace : {false, true}) {
                            SCOPED_TRACE(testing::Message() << c.src << " into " << c.dst << " offset " << offset
                                                            << " frames " << n << " gain " << gain
                                                            << (replace ? " replace" : " add"));
                            std::vector<Block> pool(9);
                            // Random values fill each buffer to its end instead of guards; a write
                            // outside the block shows up as a difference from the expected pool.
                            for (int b = 0; b < 9; ++b)
                                FillRandom(pool[b].data, Capacity, uint32_t(40 + b));
                            // Copied before the kernel runs, so the reference and the kernel start
                            // from the same samples.
                            std::vector<Block> expected = pool;
                            reference(expected, c, offset, n, gain, replace);
                            float* dst[8];
                            const float* src[8];
                            for (int i = 0; i < c.dst; ++i)
                                dst[i] = pool[c.dstBuffer[i]].data + offset;
                            for (int i = 0; i < c.src; ++i)
                                src[i] = pool[c.srcBuffer[i]].data + offset;
                            MixChannelsWithGain(dst, src, c.dst, c.src, n, gain, replace);
                            // Covers all nine buffers, so sources that are not also destinations
                            // must come through unchanged.
                            for (int b = 0; b < 9; ++b)
                                ASSERT_EQ(std::memcmp(pool[b].data, expected[b].data, sizeof pool[b].data), 0)
                                    << "buffer " << b;
                        }
    });
}

TEST(BlockKernels, ChannelMixingFromTwoIntoSixAndBack)
{
    Block s0, s1, d[6];
    std::fill(s0.data, s0.data + 4, 1.0f);
    std::fill(s1.data, s1.data + 4, 10.0f);
    const float* two[2] = {s0.data, s1.data};
    float* six[6];
    for (int i = 0; i < 6; ++i) {
        six[i] = d[i].data;
        std::fill(six[i], six[i] + 4, 0.0f);
    }
    MixChannelsWithGain(six, two, 6, 2, 4, 1.0f, false);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(six[i][0], i % 2 == 0 ? 1.0f : 10.0f) << i;

    const float* sixSources[6];
    for (int i = 0; i < 6; ++i) {
        // Each source is a different power of two, so a sum tells exactly which sources went into
        // it: 21 is 1 + 4 + 16 and 42 is 2 + 8 + 32.
        std::fill(six[i], six[i] + 4, float(1 << i));
        sixSources[i] = six[i];
    }
    float* twoDestinations[2] = {s0.data, s1.data};
    // The two former sources now serve as destinations and must be cleared, since this mix adds.
    std::fill(s0.data, s0.data + 4, 0.0f);
    std::fill(s1.data, s1.data + 4, 0.0f);
    MixChannelsWithGain(twoDestinations, sixSources, 2, 6, 4, 1.0f, false);
    EXPECT_EQ(s0.data[3], 1.0f + 4.0f + 16.0f);
    EXPECT_EQ(s1.data[3], 2.0f + 8.0f + 32.0f);
}

TEST(BlockKernels, SmoothedGainFollowsTheOnePoleStepOrStaysWhenTheChangeIsSmall)
{
    constexpr int32_t Frames = 1000;
    Block src, mod, dst;
    FillRandom(src.data, Frames, 5);
    for (int32_t i = 0; i < Frames; ++i)
        mod.data[i] = 0.5f + 0.25f * float(i % 3);

    // A change below 0.1 %: the state's gain for the whole block, state kept.
    float state = 1.0f;
    MixWithSmoothedGain(dst.data, src.data, &state, 1.0005f, nullptr, Frames, true);
    EXPECT_EQ(state, 1.0f);
    for (int32_t i = 0; i < Frames; ++i)
        ASSERT_EQ(dst.data[i], src.data[i]) << i;

    // Towards 0: a decay by 1799/1800 per frame, the state holding the last
    // gain; checked in double precision against the closed form.
    state = 1.0f;
    // A known level under the mix shows that the call adds, as its last argument is false.
    std::fill(dst.data, dst.data + Frames, 0.25f);
    MixWithSmoothedGain(dst.data, src.data, &state, 0.0f, mod.data, Frames, false);
    for (int32_t i = 0; i < Frames; ++i) {
        // Frame 0 plays the starting gain of 1, and the first step takes effect from frame 1.
        double g = std::pow(1799.0 / 1800.0, i);
        ASSERT_NEAR(dst.data[i], 0.25 + double(src.data[i]) * mod.data[i] * g, 1e-5) << i;
    }
    // The state is one step past the gain of the last frame, exponent 1000 against 999, and comes
    // to about 0.574.
    EXPECT_NEAR(state, std::pow(1799.0 / 1800.0, Frames), 1e-5);
    EXPECT_EQ(dst.data[Frames], Guard);

    // Upwards from 0.2 to 0.8, frame by frame the same float steps as the
    // plain loop.
    state = 0.2f;
    MixWithSmoothedGain(dst.data, src.data, &state, 0.8f, nullptr, Frames, true);
    float g = 0.2f;
    for (int32_t i = 0; i < Frames; ++i) {
        ASSERT_EQ(dst.data[i], src.data[i] * g) << i;
        // Must keep this order of float operations, because the results are compared exactly. The
        // first step goes from 0.2 to about 0.2 + 0.6 / 1800 = 0.20033; the tiny addend vanishes
        // in rounding at this size.
        g = (g + 1e-28f) + 0.000555555569f * (0.8f - g);
    }
    EXPECT_EQ(state, g);
}

TEST(BlockKernels, SmoothedGainStaysOutOfTheDenormalRange)
{
    // Starts below the floor expected at the end, so the steps have to lift the gain and not
    // merely stop its fall.
    float g = 1e-30f;
    // With the step written out in the previous test, the added 1e-28 balances the loss of 1/1800
    // near 1.8e-25. Without it, this many steps towards 0 would shrink the gain below what a float
    // can hold.
    for (int i = 0; i < 100000; ++i)
        g = SmoothGainStep(g, 0.0f);
    EXPECT_GE(g, 1e-28f);
    EXPECT_EQ(std::fpclassify(g), FP_NORMAL);
}

TEST(BlockKernels, CopyCopiesExactlyTheFrames)
{
    Block src, dst;
    FillRandom(src.data + 1, 13, 6);
    // Source and destination sit at different offsets from a 16-byte boundary. Thirteen frames
    // from index 3 end at 15, so indexes 2 and 16 are the neighbours that must keep the guard.
    CopySamples(dst.data + 3, src.data + 1, 13);
    EXPECT_EQ(std::memcmp(dst.data + 3, src.data + 1, 13 * sizeof(float)), 0);
    EXPECT_EQ(dst.data[2], Guard);
    EXPECT_EQ(dst.data[16], Guard);
}

} // namespace

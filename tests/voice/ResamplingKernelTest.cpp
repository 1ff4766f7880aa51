// The resampling kernel as one template: every body of its variant table
// renders the same signal identically from the three stored formats, the
// frames never depend on how playback is cut into calls, and the vector
// paths give the scalar floats.

#include "tests/engine/KernelBuild.h"
#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

// A voice and its sample in one format, built from one seed: random frames
// (full scale included), loops of every mode (alternating, counted, until
// release, some of them a few frames long, half of them cross-faded), a
// position and playable range, a direction, and a step either fixed or per
// frame.
template <typename Format>
struct RandomScene {
    RandomScene(uint32_t seed, int32_t channels, int32_t frames) : data(channels, frames), random(seed)
    {
        std::vector<float> first(static_cast<size_t>(frames));
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t f = 0; f < frames; ++f) {
                int16_t v = f % 97 == 0 ? int16_t(f % 2 ? -32768 : 32767) : int16_t(random());
                data.SetInt16(c, f, v);
                if (c == 0)
                    first[size_t(f)] = float(v);
            }
        static const uint8_t Modes[] = {SampleLoopOff, SampleLoopOneShot, SampleLoopUntilEnd, SampleLoopUntilRelease};
        for (int32_t i = 0; i < Voice::NoLoop; ++i) {
            SampleLoop& loop = table[i];
            loop.mode = Modes[random() % 4];
            loop.alternatingLoop = random() % 3 == 0;
            loop.loopStart = int32_t(random() % uint32_t(frames));
            // One draw per statement where two would meet in one
            // expression: their order there is the compiler's choice, and
            // the scene would differ from one build to the next.
            const uint32_t lengthDraw = random();
            loop.loopLength = 4 + int32_t(lengthDraw % (random() % 4 == 0 ? 5u : uint32_t(frames / 2)));
            loop.loopCount = int32_t(random() % 4);
            loop.loopTuning = random() % 2 ? 1.0f : 0.75f;
            loop.xfadeLength = random() % 2 ? int32_t(random() % uint32_t(frames / 3)) : 0;
        }
        const int32_t direction = random() % 2 ? 1 : -1;
        const int32_t position = int32_t(random() % uint32_t(frames));
        StartVoice(voice, data.sample, table, int32_t(random() % 9), position, direction);
        voice.endBound = -int32_t(random() % uint32_t(frames / 4));
        voice.keyHeld = uint8_t(random() % 2);
        // Loop modulation of either end or both, the same all through, with
        // or without snapping to the zero crossings.
        BuildZeroCrossings(crossings, first);
        voice.zeroCrossings = &crossings;
        voice.loopSnapToZero = uint8_t(random() % 2);
        if (uint32_t kind = random() % 4; kind != 0) {
            if (kind & 1)
                loopStartEntries.assign(256, float(int32_t(random() % 601) - 300) / 1000.0f);
            if (kind & 2)
                loopLengthEntries.assign(256, float(int32_t(random() % 601) - 300) / 1000.0f);
        }
        static const float Steps[] = {1.0f, 0.5f, 0.71f, 1.5f, 2.25f, 3.3f, 17.0f};
        pitchFactor = Steps[random() % 7];
        if (random() % 3 == 0) {
            pitchFactors.resize(8192);
            for (float& factor : pitchFactors)
                factor = 0.2f + float(random() % 1000) / 400.0f;
        }
    }

    KernelSample<Format> data;
    std::minstd_rand random;
    LoopTable table;
    Voice voice;
    float pitchFactor;
    std::vector<float> pitchFactors;
    SliceList crossings;
    std::vector<float> loopStartEntries;
    std::vector<float> loopLengthEntries;
};

// The loop modulation a block beginning at a frame brings: bit 1 its start
// entries, bit 2 its length entries, of those the scene has.
using ModulationAt = std::function<uint32_t(int32_t frame)>;

// Renders frames of a scene in blocks of the given sizes, every block with
// the scene's loop modulation or with what modulationAt gives it.
template <typename Format>
KernelOutputs Play(RandomScene<Format>& scene, const std::vector<int32_t>& blocks,
                   const ModulationAt& modulationAt = {})
{
    int32_t total = 0;
    for (int32_t n : blocks)
        total += n;
    KernelOutputs out(scene.data.sample.channelCount, total);
    for (int32_t n : blocks) {
        const uint32_t kinds = modulationAt ? modulationAt(out.done) : 3u;
        out.Render(scene.data, scene.voice, n, scene.pitchFactor,
                   scene.pitchFactors.empty() ? nullptr : scene.pitchFactors.data(),
                   scene.loopStartEntries.empty() || !(kinds & 1) ? nullptr : scene.loopStartEntries.data(),
                   scene.loopLengthEntries.empty() || !(kinds & 2) ? nullptr : scene.loopLengthEntries.data());
    }
    return out;
}

void ExpectSameFrames(const KernelOutputs& a, const KernelOutputs& b, const std::string& what)
{
    ASSERT_EQ(a.channels.size(), b.channels.size());
    for (size_t c = 0; c < a.channels.size(); ++c)
        for (size_t f = 0; f < a.channels[c].size(); ++f)
            ASSERT_EQ(std::memcmp(&a.channels[c][f], &b.channels[c][f], sizeof(float)), 0)
                << what << ": channel " << c << " frame " << f << ": " << a.channels[c][f] << " and "
                << b.channels[c][f];
}

void ExpectSameVoice(const Voice& a, const Voice& b, const std::string& what)
{
    EXPECT_EQ(a.position, b.position) << what;
    EXPECT_EQ(a.playFraction, b.playFraction) << what;
    EXPECT_EQ(a.direction, b.direction) << what;
    EXPECT_EQ(a.currentLoop, b.currentLoop) << what;
    EXPECT_EQ(a.loopCount, b.loopCount) << what;
    EXPECT_EQ(a.loopStart, b.loopStart) << what;
    EXPECT_EQ(a.loopLength, b.loopLength) << what;
    EXPECT_EQ(a.loopWrapped, b.loopWrapped) << what;
    EXPECT_EQ(a.loopTurned, b.loopTurned) << what;
    EXPECT_EQ(a.state, b.state) << what;
}

TEST(ResamplingKernel, EveryTableWordRendersTheThreeFormatsIdentically)
{
    BuildSincTables();
    int32_t words = 0;
    for (uint32_t word = 0; word < VariantTableSize; ++word) {
        bool hasBody = VariantTable<Int16Samples>[word] != nullptr;
        ASSERT_EQ(VariantTable<Int24Samples>[word] != nullptr, hasBody) << word;
        ASSERT_EQ(VariantTable<FloatSamples>[word] != nullptr, hasBody) << word;
        if (!hasBody)
            continue;
        ++words;
        // A voice whose segments all form this word.
        auto setUp = [word](auto& scene) {
            scene.voice.direction = word & VariantBackward ? -1 : 1;
            scene.voice.ApplyCurrentLoop();
            scene.pitchFactor = word & VariantResample ? 0.71f : 1.0f;
            if (!(word & VariantPitchModulated))
                scene.pitchFactors.clear();
            else if (scene.pitchFactors.empty())
                scene.pitchFactors.assign(8192, 1.3f);
            const SincTablePair tables =
                SincTablesForQuality(word & VariantHighQuality ? (scene.random() % 2 ? QualityHigh : QualityPerfect)
                                                               : QualityStandard);
            scene.voice.interpolationTables[0] = tables.down;
            scene.voice.interpolationTables[1] = tables.up;
            const float entry = float(int32_t(scene.random() % 601) - 300) / 1000.0f;
            if (!(word & VariantLoopStartModulated))
                scene.loopStartEntries.clear();
            else if (scene.loopStartEntries.empty())
                scene.loopStartEntries.assign(256, entry);
            if (!(word & VariantLoopLengthModulated))
                scene.loopLengthEntries.clear();
            else if (scene.loopLengthEntries.empty())
                scene.loopLengthEntries.assign(256, entry);
        };
        // The bodies are those of the words without the loop modulation
        // bits: one seed shows that the frame's refreshes keep the formats
        // alike.
        const uint32_t seeds = word & (VariantLoopStartModulated | VariantLoopLengthModulated) ? 1 : 3;
        for (uint32_t seed = 1; seed <= seeds; ++seed) {
            RandomScene<Int16Samples> int16(seed, 2, 3000);
            RandomScene<Int24Samples> int24(seed, 2, 3000);
            RandomScene<FloatSamples> floats(seed, 2, 3000);
            setUp(int16);
            setUp(int24);
            setUp(floats);
            const std::vector<int32_t> blocks(6, 1024);
            KernelOutputs a = Play(int16, blocks);
            std::string what = "word " + std::to_string(word) + " seed " + std::to_string(seed);
            ExpectSameFrames(a, Play(int24, blocks), what + " 24-bit");
            ExpectSameFrames(a, Play(floats, blocks), what + " float");
            ExpectSameVoice(int16.voice, int24.voice, what);
            ExpectSameVoice(int16.voice, floats.voice, what);
        }
    }
    // Unity, fixed and per-frame steps in both directions, with and without
    // a cross-fade, with and without the high-quality bit; each without loop
    // modulation, with start or length modulation, and both.
    EXPECT_EQ(words, 96);
}

TEST(ResamplingKernel, SincVoicesRenderWhatOneCallRendersInCallsOfAnySize)
{
    // Voices of the high and perfect qualities: the same frames however a
    // stretch is cut into calls, on either path; the grouped reads of the
    // vector path within rounding of the scalar ones, on the same frames.
    BuildSincTables();
    std::mt19937 cuts(7);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const int32_t total = 4096;
        std::vector<int32_t> split;
        for (int32_t left = total; left > 0;) {
            int32_t n = std::min(left, cuts() % 4 == 0 ? 1 : 1 + int32_t(cuts() % 300));
            split.push_back(n);
            left -= n;
        }
        auto run = [&](bool vectorPaths, const std::vector<int32_t>& blocks) {
            KernelBuild build(vectorPaths);
            RandomScene<Int24Samples> scene(seed, 1 + int32_t(seed % 2), 200 + int32_t(seed * 37 % 2800));
            const SincTablePair tables = SincTablesForQuality(seed % 2 ? QualityHigh : QualityPerfect);
            scene.voice.interpolationTables[0] = tables.down;
            scene.voice.interpolationTables[1] = tables.up;
            KernelOutputs out = Play(scene, blocks);
            return std::make_pair(out, scene.voice);
        };
        const std::string what = "seed " + std::to_string(seed);
        for (bool vectorPaths : {true, false}) {
            auto [whole, voice] = run(vectorPaths, {total});
            auto [cut, cutVoice] = run(vectorPaths, split);
            ExpectSameFrames(whole, cut, what + (vectorPaths ? " vector" : " scalar"));
            ExpectSameVoice(voice, cutVoice, what);
        }
        auto [grouped, groupedVoice] = run(true, split);
        auto [scalar, scalarVoice] = run(false, split);
        ExpectSameVoice(groupedVoice, scalarVoice, what);
        for (size_t c = 0; c < grouped.channels.size(); ++c)
            for (size_t f = 0; f < grouped.channels[c].size(); ++f)
                ASSERT_NEAR(grouped.channels[c][f], scalar.channels[c][f], 1e-6f) << what << " frame " << f;
    }
}

TEST(ResamplingKernel, CallsOfAnySizeRenderWhatOneCallRenders)
{
    std::mt19937 cuts(99);
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        const int32_t total = 4096;
        auto run = [&](auto format, bool vectorPaths, const std::vector<int32_t>& blocks) {
            KernelBuild build(vectorPaths);
            RandomScene<decltype(format)> scene(seed, 1 + int32_t(seed % 2), 200 + int32_t(seed * 37 % 2800));
            KernelOutputs out = Play(scene, blocks);
            return std::make_pair(out, scene.voice);
        };
        std::vector<int32_t> split;
        for (int32_t left = total; left > 0;) {
            int32_t n = std::min(left, cuts() % 4 == 0 ? 1 : 1 + int32_t(cuts() % 300));
            split.push_back(n);
            left -= n;
        }
        auto check = [&](auto format, const char* name) {
            auto [whole, voice] = run(format, true, {total});
            std::string what = std::string(name) + " seed " + std::to_string(seed);
            auto [cut, cutVoice] = run(format, true, split);
            ExpectSameFrames(whole, cut, what + " cut");
            ExpectSameVoice(voice, cutVoice, what + " cut");
            auto [scalar, scalarVoice] = run(format, false, split);
            ExpectSameFrames(whole, scalar, what + " scalar");
            ExpectSameVoice(voice, scalarVoice, what + " scalar");
        };
        check(Int16Samples{}, "16-bit");
        check(Int24Samples{}, "24-bit");
        check(FloatSamples{}, "float");
    }
}

// Loop modulation that moves the window at every tick, or in steps, on a
// swing of 23 ticks that no block size divides, of either end or both, over
// random voices (cross-faded, alternating, snapped, backward, stepped, some
// with sinc tables): cut into blocks of 1, 7, 64, 128 or 300 frames, every
// voice renders the frames of one call and ends as it leaves the voice, its
// tick count included. So too where one end's modulation joins the other's
// between two ticks, leaves it, or is away for a while (a bypassed
// modulator), at a block start that every cut has.
TEST(ResamplingKernel, MovingLoopWindowsRenderTheSameInBlocksOfAnySize)
{
    BuildSincTables();
    constexpr int32_t Total = 6000;
    const struct {
        const char* what;
        std::vector<int32_t> blocks;
    } cuts[] = {
        {"1", std::vector<int32_t>(Total, 1)},   {"7", std::vector<int32_t>(Total / 7, 7)},
        {"64", std::vector<int32_t>(Total / 64, 64)}, {"128", std::vector<int32_t>(Total / 128, 128)},
        {"300", std::vector<int32_t>(Total / 300, 300)},
    };
    // Blocks beginning at Change bring the other end's entries, or stop or
    // resume bringing them; every cut above but 64 and 128 begins a block
    // there.
    constexpr int32_t Change = 2100;
    const struct {
        const char* what;
        bool (*other)(int32_t frame);
    } changes[] = {
        {"the other end joining", [](int32_t frame) { return frame >= Change; }},
        {"the other end leaving", [](int32_t frame) { return frame < Change; }},
        {"the other end away for a while", [](int32_t frame) { return frame < Change || frame >= 2 * Change; }},
    };
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const uint32_t kind = 1 + seed % 3;
        auto scene = [&](auto& s, bool bothEnds) {
            std::minstd_rand random(seed);
            const double swing = double(20 + random() % 200) / 1000.0;
            const double phase = double(random() % 23);
            // Half the voices swing in steps: runs of ticks bring the same
            // entries.
            const double steps = seed / 3 % 2 ? 4.0 : 0.0;
            auto ticks = [&](double centre) {
                std::vector<float> entries(Total / LoopModPeriod + 2);
                for (size_t k = 0; k < entries.size(); ++k) {
                    double at = std::sin(2.0 * M_PI * (double(k) + phase) / 23.0);
                    if (steps != 0.0)
                        at = std::round(at * steps) / steps;
                    entries[k] = float(centre + swing * at);
                }
                return entries;
            };
            // Most voices start in a loop of their own (endless or counted,
            // then on through the others).
            if (seed % 5 != 0) {
                s.table[0].mode = SampleLoopUntilEnd;
                s.voice.currentLoop = 0;
                s.voice.ApplyCurrentLoop();
            }
            s.loopStartEntries.clear();
            s.loopLengthEntries.clear();
            if ((kind & 1) || bothEnds)
                s.loopStartEntries = ticks(0.0);
            if ((kind & 2) || bothEnds)
                s.loopLengthEntries = ticks(-0.05);
            if (seed % 4 == 0) {
                const SincTablePair tables = SincTablesForQuality(seed % 8 ? QualityHigh : QualityPerfect);
                s.voice.interpolationTables[0] = tables.down;
                s.voice.interpolationTables[1] = tables.up;
            }
        };
        const int32_t frames = 300 + int32_t(seed * 61 % 2700);
        auto blocksOf = [&](const std::vector<int32_t>& cut) {
            std::vector<int32_t> blocks = cut;
            if (int32_t rest = Total % (cut.front()); rest != 0)
                blocks.push_back(rest);
            return blocks;
        };
        RandomScene<Int16Samples> whole(seed, 1 + int32_t(seed % 2), frames);
        scene(whole, false);
        const KernelOutputs one = Play(whole, {Total});
        for (const auto& cut : cuts) {
            RandomScene<Int16Samples> cutScene(seed, 1 + int32_t(seed % 2), frames);
            scene(cutScene, false);
            const std::string what = "seed " + std::to_string(seed) + " blocks of " + cut.what;
            ExpectSameFrames(one, Play(cutScene, blocksOf(cut.blocks)), what);
            ExpectSameVoice(whole.voice, cutScene.voice, what);
            EXPECT_EQ(whole.voice.tickCounter, cutScene.voice.tickCounter) << what;
        }
        // The end that stays: the scene's own, or either when it has both.
        const uint32_t kept = kind == 3 ? 1 + seed % 2 : kind;
        for (const auto& change : changes) {
            const ModulationAt modulationAt = [&](int32_t frame) { return change.other(frame) ? 3u : kept; };
            RandomScene<Int16Samples> changed(seed, 1 + int32_t(seed % 2), frames);
            scene(changed, true);
            const KernelOutputs calls = Play(changed, {Change, Change, Total - 2 * Change}, modulationAt);
            for (const auto& cut : cuts) {
                if (Change % cut.blocks.front() != 0)
                    continue;
                RandomScene<Int16Samples> cutScene(seed, 1 + int32_t(seed % 2), frames);
                scene(cutScene, true);
                const std::string what =
                    "seed " + std::to_string(seed) + " " + change.what + " in blocks of " + cut.what;
                ExpectSameFrames(calls, Play(cutScene, blocksOf(cut.blocks), modulationAt), what);
                ExpectSameVoice(changed.voice, cutScene.voice, what);
                EXPECT_EQ(changed.voice.tickCounter, cutScene.voice.tickCounter) << what;
            }
        }
    }
}

// Pitch factors that are all exactly 1 may be left unwritten (no buffer):
// the bodies of a constant step then render every frame, and move the
// voice, as the per-frame bodies do over a buffer of ones, steps within the
// unity tolerance of 1 included (they interpolate either way), in both
// forms, from every format, with and without the sinc tables.
TEST(ResamplingKernel, UnwrittenUnitFactorsRenderAsWrittenOnes)
{
    BuildSincTables();
    const std::vector<float> ones(8192, 1.0f);
    const float steps[] = {1.0f, 1.0f + 5e-7f, 1.0f - 5e-7f, 0.5f, 0.71f, 1.5f, 3.3f, 17.0f};
    const int32_t blocks[] = {512, 1, 300, 1024, 77, 2000};
    auto play = [&](auto format, auto& scene, bool written) {
        KernelOutputs out(scene.data.sample.channelCount, 3914);
        for (int32_t n : blocks) {
            float* channels[Sample::MaxChannels] = {};
            for (size_t c = 0; c < out.channels.size(); ++c)
                channels[c] = out.channels[c].data() + out.done;
            const int32_t entry = out.done / LoopModPeriod;
            auto entries = [&](const std::vector<float>& e) { return e.empty() ? nullptr : e.data() + entry; };
            ResampleVoice<decltype(format)>({0, &scene.voice, scene.data.Segments(), channels, written ? ones.data() + out.done : nullptr,
                           n, true, scene.pitchFactor, entries(scene.loopStartEntries),
                           entries(scene.loopLengthEntries), out.sincRing.data()});
            out.done += n;
        }
        return out;
    };
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        auto check = [&](auto format, const char* name) {
            for (bool vectorPaths : {true, false}) {
                KernelBuild build(vectorPaths);
                using Scene = RandomScene<decltype(format)>;
                Scene plain(seed, 1 + int32_t(seed % 2), 200 + int32_t(seed * 53 % 2800));
                Scene unit(seed, 1 + int32_t(seed % 2), 200 + int32_t(seed * 53 % 2800));
                const SincTablePair tables = SincTablesForQuality(seed % 3 == 0   ? QualityHigh
                                                                  : seed % 3 == 1 ? QualityPerfect
                                                                                  : QualityStandard);
                for (Scene* scene : {&plain, &unit}) {
                    scene->pitchFactor = steps[seed % 8];
                    scene->voice.interpolationTables[0] = tables.down;
                    scene->voice.interpolationTables[1] = tables.up;
                }
                std::string what = std::string(name) + " seed " + std::to_string(seed) +
                                   (vectorPaths ? " vector" : " scalar");
                ExpectSameFrames(play(format, plain, true), play(format, unit, false), what);
                ExpectSameVoice(plain.voice, unit.voice, what);
                EXPECT_EQ(plain.voice.effectiveStep, unit.voice.effectiveStep) << what;
            }
        };
        check(Int16Samples{}, "16-bit");
        check(Int24Samples{}, "24-bit");
        check(FloatSamples{}, "float");
    }
}

} // namespace

// Constant steps on the 2^-23 grid move in integer units: every position
// and phase is the one the float step reaches, carries and their rounding
// above 2 included, from any phase; fractions off the grid are refused.
TEST(ResamplingKernel, IntegerPhaseStepsMoveAsTheFloatStepsDo)
{
    std::mt19937 random(7);
    const float unit = PhaseGrid::Unit;
    std::vector<float> steps = {1.0f,          1.5f,          0.5f,         0.75f,        2.0f - unit, 1.0f + unit,
                                1.0f + 3 * unit, 1.0f + 2 * unit, 255.99998f, 256.0f,       unit,        3 * unit,
                                0.5f + unit,   1.0f - unit,   0.0f};
    for (int32_t n = 0; n < 200; ++n) {
        const float whole = float(1 + random() % 255);
        steps.push_back(whole + float(random() % (1u << 23)) * unit);
        steps.push_back(float(random() % (1u << 23)) * unit);
    }
    for (float step : steps) {
        StepParts parts = SplitStep(HoldStep(_mm_set_ss(step)));
        int32_t units = 0;
        ASSERT_TRUE(PhaseGrid::Fits(parts, units)) << step;
        for (float start : {1.0f, 2.0f - unit, 1.5f + unit, 1.0f + float(random() % (1u << 23)) * unit}) {
            int32_t index = 1, gridIndex = 1;
            __m128 phase = _mm_set_ss(start);
            int32_t p = 0;
            ASSERT_TRUE(PhaseGrid::From(start, p));
            for (int32_t k = 0; k < 3000; ++k) {
                AdvancePosition(index, phase, parts);
                PhaseGrid::Advance(gridIndex, p, parts.whole, units);
                ASSERT_EQ(gridIndex, index) << step << " from " << start << " frame " << k;
                ASSERT_EQ(PhaseGrid::Phase(p), _mm_cvtss_f32(phase)) << step << " from " << start << " frame " << k;
            }
        }
    }
    int32_t units = 0;
    for (float step : {0.71f, 1e-9f, 0.3f, 0.5f + unit / 2})
        EXPECT_FALSE(PhaseGrid::Fits(SplitStep(_mm_set_ss(step)), units)) << step;
    int32_t p = 0;
    EXPECT_FALSE(PhaseGrid::From(2.0f, p));
    EXPECT_FALSE(PhaseGrid::From(0.5f, p));
}

// Constant steps on the line (fractions on the 2^-22 grid, or odd counts
// of 2^-24) from phases on the 2^-22 grid add one count per frame: every
// position and phase is the one the float step reaches, rounding of the
// odd counts included; the kernel's four-frame path reads what the float
// positions read. Other fractions and phases are refused.
TEST(ResamplingKernel, LineStepsMoveAndReadAsTheFloatStepsDo)
{
    std::mt19937 random(11);
    const float count = 1.0f / 16777216.0f;
    std::vector<float> steps = {0.5f + count, 1.0f - count, 0.75f + 3 * count, 0.25f, 0.5f, 1.5f, 2.25f, 17.0f,
                                255.99998f, 256.0f, 4 * count, 0.0f, 0.3f + count};
    for (int32_t n = 0; n < 150; ++n) {
        steps.push_back(0.5f + float(random() % (1u << 23)) * count);
        const float whole = float(1 + random() % 255);
        steps.push_back(whole + float(random() % (1u << 21)) * 4 * count);
    }
    int32_t tested = 0;
    for (float step : steps) {
        StepParts parts = SplitStep(HoldStep(_mm_set_ss(step)));
        int32_t units = 0, r = 0;
        const float f = _mm_cvtss_f32(parts.fraction) / count;
        if (!PhaseLine::Fits(parts, 1.0f, units, r)) {
            EXPECT_TRUE(f != std::floor(f) || int64_t(f) % 4 == 2) << step;
            continue;
        }
        ++tested;
        for (float start : {1.0f, 2.0f - 4 * count, 1.5f + 4 * count, 1.0f + float(random() % (1u << 22)) * 4 * count}) {
            int32_t index = 1, lineIndex = 1;
            __m128 phase = _mm_set_ss(start);
            ASSERT_TRUE(PhaseLine::Fits(parts, start, units, r)) << start;
            for (int32_t k = 0; k < 3000; ++k) {
                AdvancePosition(index, phase, parts);
                PhaseLine::Advance(lineIndex, r, parts.whole, units);
                ASSERT_EQ(lineIndex, index) << step << " from " << start << " frame " << k;
                ASSERT_EQ(PhaseLine::Phase(r), _mm_cvtss_f32(phase)) << step << " from " << start << " frame " << k;
            }
        }
    }
    EXPECT_GT(tested, 250);
    int32_t units = 0, r = 0;
    for (float step : {1e-9f, 0.3f + count, 1.0f + 2 * count, 1.0f + 6 * count, 0.5f + 2 * count})
        EXPECT_FALSE(PhaseLine::Fits(SplitStep(_mm_set_ss(step)), 1.0f, units, r)) << step;
    for (float phase : {1.0f + 2 * count, 1.0f + 6 * count, 2.0f, 0.5f})
        EXPECT_FALSE(PhaseLine::Fits(SplitStep(_mm_set_ss(1.5f)), phase, units, r)) << phase;

    // The kernel at such steps, four frames at a time, against the float
    // positions read one by one.
    KernelBuild build(true);
    const int32_t frames = 60000;
    KernelSample<FloatSamples> data(1, frames);
    for (int32_t i = 0; i < frames; ++i)
        data.SetFloat(0, i, float(int32_t(random() % 65536) - 32768) / 32768.0f);
    LoopTable table;
    for (float step : {0.5f + count, 0.75f + 3 * count, 1.25f, 3.5f, 0.625f + 5 * count}) {
        Voice voice;
        StartVoice(voice, data.sample, table, Voice::NoLoop, 3);
        KernelOutputs out(1, 4000);
        for (int32_t block = 0; block < 4; ++block)
            out.Render(data, voice, 1000, step);
        const uint8_t* read = data.Frame(0, 3);
        int32_t index = 1;
        __m128 phase = _mm_set_ss(1.0f);
        StepParts parts = SplitStep(_mm_set_ss(step));
        for (int32_t k = 0; k < 4000; ++k) {
            float expected = FrameRead<FloatSamples, Dir::Fwd, Interp::Cubic>::One(read, index, _mm_cvtss_f32(phase));
            ASSERT_EQ(expected, out.channels[0][size_t(k)]) << step << " frame " << k;
            AdvancePosition(index, phase, parts);
        }
    }
}

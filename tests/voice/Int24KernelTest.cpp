// The resampling kernel on 24-bit samples that use every bit of their
// frames: the extreme codes decode exactly in every read, and every body of
// the variant table, on the scalar and the four-lane paths, renders a
// 24-bit sample as it renders the same values stored as floats, each
// channel of a voice alike. Also the worked windows of the loop refreshes,
// an edited loop during a fade, the tunings a step is made of, the unity
// tolerance and a call of no frames.

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "tests/engine/KernelBuild.h"
#include "tests/voice/KernelFixture.h"
#include "voice/Int24FamilyNames.h"
#include "voice/LoopWindow.h"
#include "voice/SincTable.h"
#include "voice/VoiceStep.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// A 24-bit code (−2^23 … 2^23 − 1) in a format that holds it exactly: three
// bytes least significant first, or the float code × 2^-23.
template <typename Format>
void StoreInt24Code(KernelSample<Format>& data, int32_t channel, int32_t frame, int32_t code)
{
    uint8_t* p = data.Frame(channel, frame);
    if constexpr (Format::BytesPerSample == 3) {
        p[0] = uint8_t(code);
        p[1] = uint8_t(code >> 8);
        p[2] = uint8_t(code >> 16);
    } else {
        static_assert(Format::BytesPerSample == 4, "only 24-bit and float frames hold every 24-bit code");
        const float value = float(code) / 8388608.0f;
        std::memcpy(p, &value, sizeof value);
    }
}

TEST(Int24Kernel, ExtremeCodesDecodeExactlyInEveryCopy)
{
    // Frames 0 … 7 from 0 upward; played forward from 0 and backward from
    // the last frame, one frame at a time and four at a time.
    const int32_t codes[] = {-8388608, 8388607, -1, 1, 0x123456, -0x123457, 0x0000FF, -0x7FFF01};
    const float values[] = {-1.0f, 8388607.0f / 8388608.0f, -1.0f / 8388608.0f, 1.0f / 8388608.0f,
                            float(0x123456) / 8388608.0f, float(-0x123457) / 8388608.0f, 255.0f / 8388608.0f,
                            float(-0x7FFF01) / 8388608.0f};
    KernelSample<Int24Samples> data(1, 8);
    for (int32_t f = 0; f < 8; ++f)
        StoreInt24Code(data, 0, f, codes[f]);
    LoopTable table;
    for (bool lanes : {false, true})
        for (int32_t direction : {1, -1}) {
            KernelBuild build(lanes);
            Voice voice;
            StartVoice(voice, data.sample, table, Voice::NoLoop, 0, direction);
            KernelOutputs out(1, 10);
            out.Render(data, voice, 10);
            for (int32_t k = 0; k < 8; ++k)
                EXPECT_EQ(out.channels[0][size_t(k)], values[direction > 0 ? k : 7 - k])
                    << (lanes ? "lanes" : "scalar") << " direction " << direction << " frame " << k;
            EXPECT_EQ(out.channels[0][8], 0.0f);
            EXPECT_EQ(voice.state, VoiceFinished);
        }
    // The 4-point read at a whole frame is that frame, in either direction.
    EXPECT_EQ((FrameRead<Int24Samples, Dir::Fwd, Interp::Cubic>::One(data.Frame(0, 0), 2, 1.0f)), values[1]);
    EXPECT_EQ((FrameRead<Int24Samples, Dir::Bwd, Interp::Cubic>::One(data.Frame(0, 7), 3, 1.0f)), values[5]);
}

// A stereo voice of one configuration whose two channels hold the same
// 24-bit codes: the extremes, −1 and 1 at fixed frames, random codes with
// random low bytes elsewhere. The loop is cross-faded over 300 frames or
// not faded, and modulated at either end or both or not at all.
template <typename Format>
struct WideCodeScene {
    static constexpr int32_t Frames = 4000;

    WideCodeScene(uint32_t seed, int32_t direction, float step, bool perFrame, int32_t quality, int32_t xfade,
                  uint32_t loopModulation)
        : data(2, Frames), pitchFactor(step)
    {
        std::minstd_rand random(seed);
        for (int32_t f = 0; f < Frames; ++f) {
            int32_t code = int32_t(uint32_t(random() & 0xFFFFFF) << 8) >> 8;
            if (f % 97 == 0)
                code = f % 2 ? -8388608 : 8388607;
            else if (f % 89 == 0)
                code = f % 2 ? -1 : 1;
            StoreInt24Code(data, 0, f, code);
            StoreInt24Code(data, 1, f, code);
        }
        table.Set(0, SampleLoopUntilEnd, 1700, 1500);
        table[0].xfadeLength = xfade;
        StartVoice(voice, data.sample, table, 0, 1000, direction);
        const SincTablePair tables = SincTablesForQuality(quality);
        voice.interpolationTables[0] = tables.down;
        voice.interpolationTables[1] = tables.up;
        if (perFrame) {
            pitchFactors.resize(8192);
            for (float& factor : pitchFactors)
                factor = 0.3f + float(random() % 1000) / 400.0f;
        }
        const float entry = float(int32_t(random() % 301) - 150) / 1000.0f;
        if (loopModulation & 1)
            loopStartEntries.assign(256, entry);
        if (loopModulation & 2)
            loopLengthEntries.assign(256, -entry);
    }

    KernelOutputs Play()
    {
        KernelOutputs out(2, 4096);
        for (int32_t n : {1024, 700, 1372, 1000})
            out.Render(data, voice, n, pitchFactor, pitchFactors.empty() ? nullptr : pitchFactors.data(),
                       loopStartEntries.empty() ? nullptr : loopStartEntries.data(),
                       loopLengthEntries.empty() ? nullptr : loopLengthEntries.data());
        return out;
    }

    KernelSample<Format> data;
    LoopTable table;
    Voice voice;
    float pitchFactor;
    std::vector<float> pitchFactors;
    std::vector<float> loopStartEntries;
    std::vector<float> loopLengthEntries;
};

bool SameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Unity, fixed and per-frame steps (1, 0.71, 2.3 and factors per frame),
// forward and backward, through a loop with and without its cross-fade,
// every interpolation quality and every loop modulation: every body of the
// table runs on some segments.
TEST(Int24Kernel, EveryBodyRendersEveryBitOfA24BitFrame)
{
    BuildSincTables();
    uint32_t seed = 1;
    for (int32_t direction : {1, -1})
        for (int32_t steps = 0; steps < 4; ++steps)
            for (int32_t quality : {QualityStandard, QualityHigh, QualityPerfect})
                for (int32_t xfade : {0, 300})
                    for (uint32_t loopModulation = 0; loopModulation < 4; ++loopModulation, ++seed) {
                        const float step = steps == 0 ? 1.0f : steps == 1 ? 0.71f : steps == 2 ? 2.3f : 1.0f;
                        const bool perFrame = steps == 3;
                        const std::string what = "direction " + std::to_string(direction) + " step " +
                                                 std::to_string(steps) + " quality " + std::to_string(quality) +
                                                 " xfade " + std::to_string(xfade) + " loop modulation " +
                                                 std::to_string(loopModulation);
                        auto play = [&](auto format, bool lanes) {
                            KernelBuild build(lanes);
                            WideCodeScene<decltype(format)> scene(seed, direction, step, perFrame, quality, xfade,
                                                                  loopModulation);
                            KernelOutputs out = scene.Play();
                            return std::make_pair(out, scene.voice);
                        };
                        // The sinc reads of the four-lane path sum in another
                        // order: each path is held to its own floats.
                        for (bool lanes : {true, false}) {
                            const auto [floats, floatVoice] = play(FloatSamples{}, lanes);
                            ASSERT_TRUE(SameFloats(floats.channels[0], floats.channels[1])) << what;
                            const auto [wide, wideVoice] = play(Int24Samples{}, lanes);
                            for (size_t c = 0; c < 2; ++c)
                                ASSERT_TRUE(SameFloats(wide.channels[c], floats.channels[c]))
                                    << what << (lanes ? " lanes" : " scalar") << " channel " << c;
                            EXPECT_EQ(wideVoice.position, floatVoice.position) << what;
                            EXPECT_EQ(wideVoice.playFraction, floatVoice.playFraction) << what;
                            EXPECT_EQ(wideVoice.loopStart, floatVoice.loopStart) << what;
                            EXPECT_EQ(wideVoice.loopLength, floatVoice.loopLength) << what;
                        }
                    }
}

// The worked windows of the three refreshes, each applied to a voice whose
// window is the record's: the start refresh keeps the length and holds the
// start to 0 … N − length − 1 (backward, from the record's end mirrored);
// the end refresh keeps the start and takes the record's length plus the
// offset; the window refresh does both from the same pair of offsets.
TEST(Int24Kernel, TheRefreshesPlaceTheWorkedWindows)
{
    const struct {
        const char* what;
        LoopMod kind;
        int32_t direction, n, recordStart, recordLength;
        float startEntry, lengthEntry;
        int32_t start, length;
    } cases[] = {
        {"start +0.5", LoopMod::Start, 1, 1000, 100, 200, 0.5f, 0.0f, 600, 200},
        {"start +0.8 held at N - W - 1", LoopMod::Start, 1, 1000, 100, 200, 0.8f, 0.0f, 799, 200},
        {"start -0.0015 truncated to -1", LoopMod::Start, 1, 1000, 100, 200, -0.0015f, 0.0f, 99, 200},
        {"start -0.0005 truncated to 0", LoopMod::Start, 1, 1000, 100, 200, -0.0005f, 0.0f, 100, 200},
        {"start -1.0 held at 0", LoopMod::Start, 1, 1000, 100, 200, -1.0f, 0.0f, 0, 200},
        {"backward start 0 is the record's end", LoopMod::Start, -1, 1000, 100, 200, 0.0f, 0.0f, 700, 200},
        {"backward start +0.05", LoopMod::Start, -1, 1000, 100, 200, 0.05f, 0.0f, 750, 200},
        {"backward start +0.2 held", LoopMod::Start, -1, 1000, 100, 200, 0.2f, 0.0f, 799, 200},
        {"backward start -0.8 held at 0", LoopMod::Start, -1, 1000, 100, 200, -0.8f, 0.0f, 0, 200},
        {"backward start near the end of a short sample", LoopMod::Start, -1, 100, 98, 10, 0.0f, 0.0f, 0, 5},
        {"length +0.0625", LoopMod::Length, 1, 10000, 1000, 1000, 0.0f, 0.0625f, 1000, 1625},
        {"backward length +0.0625", LoopMod::Length, -1, 10000, 1000, 1000, 0.0f, 0.0625f, 8000, 1625},
        {"length -0.00015 truncated to -1", LoopMod::Length, 1, 10000, 1000, 1000, 0.0f, -0.00015f, 1000, 999},
        {"length +0.9 held at N - 1", LoopMod::Length, 1, 10000, 1000, 1000, 0.0f, 0.9f, 1000, 8999},
        {"length of a negative record", LoopMod::Length, 1, 10000, 1000, -5, 0.0f, 0.0f, 1000, 4},
        {"window, head entries", LoopMod::Window, 1, 1024, 128, 256, 0.0625f, 0.03125f, 192, 288},
        {"window, second entries", LoopMod::Window, 1, 1024, 128, 256, 0.125f, 0.0625f, 256, 320},
        {"window, entries 0", LoopMod::Window, 1, 1024, 128, 256, 0.0f, 0.0f, 128, 256},
        {"backward window, entries 0", LoopMod::Window, -1, 100, 20, 30, 0.0f, 0.0f, 50, 30},
        {"backward window +100 frames", LoopMod::Window, -1, 10000, 1000, 500, 0.01f, 0.0f, 8600, 500},
        {"window end before its start", LoopMod::Window, 1, 1024, 128, 256, 0.0f, -0.5f, 128, 4},
    };
    for (const auto& c : cases) {
        KernelSample<Int24Samples> data(1, c.n);
        LoopTable table;
        table.Set(0, SampleLoopUntilEnd, c.recordStart, c.recordLength);
        Voice voice;
        StartVoice(voice, data.sample, table, 0, 0, c.direction);
        const int32_t startOffset = LoopModOffset(c.startEntry, c.n);
        const int32_t lengthOffset = LoopModOffset(c.lengthEntry, c.n);
        if (c.kind == LoopMod::Start)
            RefreshLoopStart(voice, startOffset);
        else if (c.kind == LoopMod::Length)
            RefreshLoopEnd(voice, lengthOffset);
        else
            RefreshLoopWindow(voice, startOffset, lengthOffset);
        EXPECT_EQ(voice.loopStart, c.start) << c.what;
        EXPECT_EQ(voice.loopLength, c.length) << c.what;
    }
}

// A loop record edited while the voice cross-fades into its loop start is
// taken up only once the fade has ended: the fade runs on to the loop end
// it began with and wraps by the old length, and the next segment starts
// the looped voice at the edited start. The loop is 500 … 699, faded over
// 100 from 600; the fade's own frames hold 0 and their partners 0.5, so
// every faded frame sounds half its weight; other frames hold their code f.
TEST(Int24Kernel, AnEditedLoopWaitsForARunningFadeToEnd)
{
    KernelSample<Int24Samples> data(1, 1000);
    for (int32_t f = 0; f < 1000; ++f)
        StoreInt24Code(data, 0, f, f >= 400 && f < 500 ? 0x400000 : f >= 600 && f < 700 ? 0 : f);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 500, 200);
    table[0].xfadeLength = 100;
    Voice voice;
    StartVoice(voice, data.sample, table, 0, 600);
    KernelOutputs out(1, 105);
    out.Render(data, voice, 50);
    table[0].changed = 1;
    table[0].loopStart = 520;
    table[0].loopLength = 150;
    out.Render(data, voice, 55);
    for (int32_t k = 0; k < 100; ++k)
        EXPECT_EQ(out.channels[0][size_t(k)], float(k) / 100.0f * 0.5f) << k;
    for (int32_t k = 100; k < 105; ++k)
        EXPECT_EQ(out.channels[0][size_t(k)], float(520 + k - 100) / 8388608.0f) << k;
    EXPECT_EQ(voice.loopStart, 520);
    EXPECT_EQ(voice.loopLength, 150);
    EXPECT_EQ(voice.positionBeforeJump, 700);
}

// The step is one product of every tuning that reaches the voice, formed in
// double precision and rounded once: the key's ratio, the voice's own tune,
// the block's factor, the sample's rate ratio, the master tuning and the
// tune of the group, the instrument and the zone (each where the voice has
// it), then the loop's tuning once the loop has wrapped. A preview takes the
// sample's rate ratio alone (then the loop's tuning). Factors apart from
// one another by primes, so that a factor left out or taken twice shows.
TEST(Int24Kernel, TheStepIsOneProductOfEveryTuning)
{
    KernelSample<Int24Samples> data(1, 1000);
    data.sample.playbackRatio = 1.03;
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 100, 200);
    table[0].loopTuning = 0.89f;
    Group group;
    group.tune = 1.07f;
    Instrument instrument;
    instrument.tune = 0.97f;
    Zone zone;
    zone.zoneTune = 1.11f;
    const float master = 0.99f;
    const float key = 1.13f, tune = 0.93f, block = 1.17f;
    const struct {
        const char* what;
        bool group, instrument, zone, wrapped, preview;
    } cases[] = {
        {"no objects", false, false, false, false, false},
        {"group", true, false, false, false, false},
        {"instrument", false, true, false, false, false},
        {"zone", false, false, true, false, false},
        {"all three", true, true, true, false, false},
        {"all three, wrapped", true, true, true, true, false},
        {"preview", true, true, true, false, true},
        {"preview, wrapped", true, true, true, true, true},
    };
    const float before = MasterTuningFactor.load();
    MasterTuningFactor.store(master);
    for (const auto& c : cases) {
        Voice voice;
        StartVoice(voice, data.sample, table, 0, 150);
        voice.pitchFactor = key;
        voice.tuneFactor = tune;
        voice.group = c.group ? &group : nullptr;
        voice.instrument = c.instrument ? &instrument : nullptr;
        voice.zone = c.zone ? &zone : nullptr;
        voice.loopWrapped = c.wrapped;
        voice.preview = c.preview;
        double step = 1.03;
        if (!c.preview) {
            step = double(key) * double(tune) * double(block) * 1.03 * double(master);
            if (c.group)
                step *= double(group.tune);
            if (c.instrument)
                step *= double(instrument.tune);
            if (c.zone)
                step *= double(zone.zoneTune);
        }
        if (c.wrapped)
            step *= double(table[0].loopTuning);
        KernelOutputs out(1, 4);
        out.Render(data, voice, 4, block);
        EXPECT_EQ(voice.effectiveStep, float(step)) << c.what;
        EXPECT_EQ(VoiceStep(voice, block), float(step)) << c.what;
    }
    MasterTuningFactor.store(before);
}

// A step within 1e-6 of 1.0, as floats, copies the frames and drops the
// voice's fraction; the floats either side of that band resample. Below 1.0
// floats lie 2^-24 apart, above it 2^-23.
TEST(Int24Kernel, StepsWithinTheUnityToleranceCopy)
{
    KernelSample<Int24Samples> data(1, 1000);
    for (int32_t f = 0; f < 1000; ++f)
        StoreInt24Code(data, 0, f, f * 1000);
    LoopTable table;
    const struct {
        float step;
        bool copies;
    } cases[] = {
        {1.0f + 8.0f / 8388608.0f, true},
        {1.0f + 9.0f / 8388608.0f, false},
        {1.0f - 16.0f / 16777216.0f, true},
        {1.0f - 17.0f / 16777216.0f, false},
    };
    for (const auto& c : cases) {
        Voice voice;
        StartVoice(voice, data.sample, table, Voice::NoLoop, 100);
        voice.playFraction = 0.5f;
        KernelOutputs out(1, 3);
        out.Render(data, voice, 3, c.step);
        EXPECT_EQ(voice.playFraction == 0.0f, c.copies) << c.step;
        EXPECT_EQ(out.channels[0][0] == float(100 * 1000) / 8388608.0f, c.copies) << c.step;
    }
}

// A call of no frames writes nothing, but still holds the position to the
// sample, takes up an edited loop, sets the step and finishes a voice at
// the end of its range.
TEST(Int24Kernel, ACallOfNoFramesStillSetsTheVoiceUp)
{
    KernelSample<Int24Samples> data(1, 1000);
    LoopTable table;
    Voice voice;
    KernelOutputs out(1, 1);

    StartVoice(voice, data.sample, table, Voice::NoLoop, 1500);
    out.Render(data, voice, 0, 1.5f);
    EXPECT_EQ(voice.position, 1000);
    EXPECT_EQ(voice.effectiveStep, 1.5f);
    EXPECT_EQ(voice.state, VoiceFinished);

    table.Set(0, SampleLoopUntilEnd, 400, 200);
    StartVoice(voice, data.sample, table, 0, -20);
    table[0].changed = 1;
    table[0].loopStart = 300;
    table[0].loopLength = 50;
    out.Render(data, voice, 0, 0.5f);
    EXPECT_EQ(voice.position, 0);
    EXPECT_EQ(voice.loopStart, 300);
    EXPECT_EQ(voice.loopLength, 50);
    EXPECT_EQ(voice.effectiveStep, 0.5f);
    EXPECT_EQ(voice.state, VoicePlaying);
    EXPECT_EQ(out.channels[0][0], -9.0f);
}

} // namespace

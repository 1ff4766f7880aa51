// Loop cross-fades of the resampling kernel: over the last frames before the
// loop end the output moves from the frames played towards the frames one
// loop length earlier, by the exact position's share of the fade, and the
// wrap then goes on where the partner reads were. Backward loops fade as
// the mirror of forward ones.

#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr int32_t SampleFrames = 1000;

// A mono float sample whose frames are set in a direction's coordinates:
// position m is frame m forward and frame N − 1 − m backward.
struct DirectedSample {
    explicit DirectedSample(int32_t direction) : data(1, SampleFrames), direction(direction) {}
    void Set(int32_t m, float v) { data.SetFloat(0, direction > 0 ? m : SampleFrames - 1 - m, v); }
    // The loop record whose window starts at m in this direction.
    void Loop(LoopTable& table, int32_t m, int32_t length, int32_t xfade)
    {
        table.Set(0, SampleLoopUntilEnd, direction > 0 ? m : SampleFrames - m - length, length);
        table[0].xfadeLength = xfade;
    }

    KernelSample<FloatSamples> data;
    int32_t direction;
};

std::vector<float> Play(KernelSample<FloatSamples>& data, Voice& voice, const std::vector<int32_t>& blocks,
                        float pitchFactor = 1.0f)
{
    int32_t total = 0;
    for (int32_t n : blocks)
        total += n;
    KernelOutputs out(1, total);
    for (int32_t n : blocks)
        out.Render(data, voice, n, pitchFactor);
    return out.channels[0];
}

// Unity steps: position m holds (m + 1) / 65536 except the fade's own last
// frames, which hold 0, and their partners one loop earlier, which hold 1:
// frame k of a D-frame fade then sounds exactly its weight k / D.
TEST(LoopCrossfade, AFadeWeighsEachFrameByItsShareOfTheFade)
{
    const struct {
        int32_t start, length, xfade;
        // The fade that plays.
        int32_t fade;
    } cases[] = {
        {600, 200, 50, 50},
        // Longer than the loop: the whole loop fades, with the frames before it.
        {600, 200, 800, 200},
        // Longer than the frames before the loop: as many as there are.
        {100, 300, 250, 100},
        // A loop at frame 0 and a length of 0 or below: no fade.
        {0, 300, 50, 0},
        {600, 200, 0, 0},
        {600, 200, -5, 0},
    };
    for (int32_t direction : {1, -1}) {
        for (const auto& c : cases) {
            // A loop holds no sample's last frame, so no backward window
            // starts at position 0.
            if (direction < 0 && c.start == 0)
                continue;
            DirectedSample sample(direction);
            std::vector<float> value(SampleFrames);
            for (int32_t m = 0; m < SampleFrames; ++m)
                value[size_t(m)] = float(m + 1) / 65536.0f;
            const int32_t end = c.start + c.length;
            for (int32_t k = 0; k < c.fade; ++k) {
                value[size_t(end - c.fade + k)] = 0.0f;
                value[size_t(end - c.fade + k - c.length)] = 1.0f;
            }
            for (int32_t m = 0; m < SampleFrames; ++m)
                sample.Set(m, value[size_t(m)]);
            LoopTable table;
            sample.Loop(table, c.start, c.length, c.xfade);
            Voice voice;
            const int32_t from = end - c.fade - 3;
            StartVoice(voice, sample.data.sample, table, 0, from, direction);

            std::vector<float> expected;
            for (int32_t m = from; m < end - c.fade; ++m)
                expected.push_back(value[size_t(m)]);
            for (int32_t k = 0; k < c.fade; ++k)
                expected.push_back(float(k) / float(c.fade));
            // The wrap goes on from the frame after the last partner (a loop
            // that fades whole fades again from there).
            for (int32_t m = c.start; m < c.start + 5; ++m)
                expected.push_back(c.fade == c.length ? float(m - c.start) / float(c.fade) : value[size_t(m)]);

            const int32_t total = int32_t(expected.size());
            // Cut inside the fade: the second block goes on with the weights.
            const int32_t cut = 3 + c.fade / 2;
            std::vector<float> first = Play(sample.data, voice, {cut});
            std::string what = "direction " + std::to_string(direction) + " start " + std::to_string(c.start) +
                               " xfade " + std::to_string(c.xfade);
            if (c.fade > 0) {
                EXPECT_EQ(voice.crossfading, 1) << what;
                EXPECT_EQ(voice.crossfadePosition, float(c.fade / 2) / float(c.fade)) << what;
            }
            std::vector<float> rest = Play(sample.data, voice, {total - cut});
            first.insert(first.end(), rest.begin(), rest.end());
            EXPECT_EQ(first, expected) << what;
            EXPECT_EQ(voice.crossfading, c.fade == c.length) << what;
            EXPECT_EQ(voice.loopWrapped, 1) << what;
        }
    }
}

// A fade that begins with the voice already past the fade start (it starts
// there, or the loop start modulation moved the window back onto it) rises
// from 0 at that position to 1 at the loop end, instead of jumping in at the
// weight of its place in the fade. Own frames hold 0 and their partners 1,
// so every frame sounds its weight; the loop is 500 … 699, faded over 100.
TEST(LoopCrossfade, AFadeBegunPastItsStartRisesFromZero)
{
    const struct {
        const char* what;
        int32_t from;
        // Entry 1 on: the loop start offset in frames.
        int32_t moved;
        // The frames before the fade, where it begins, and the loop end.
        int32_t before, origin, end;
    } cases[] = {
        {"started at the fade start", 560, 0, 40, 600, 700},
        {"started inside the fade", 650, 0, 0, 650, 700},
        // The window of entry 1, from the tick at frame 32 with the voice
        // at 582, fades from 570 to 670, so the fade begins at 582.
        {"window moved onto the voice", 550, -30, 32, 582, 670},
    };
    for (const auto& c : cases) {
        KernelSample<FloatSamples> data(1, SampleFrames);
        for (int32_t f = 300; f < 500; ++f)
            data.SetFloat(0, f, 1.0f);
        LoopTable table;
        table.Set(0, SampleLoopUntilEnd, 500, 200);
        table[0].xfadeLength = 100;
        Voice voice;
        StartVoice(voice, data.sample, table, 0, c.from);
        // One entry per 32 frames of the block.
        std::vector<float> entries(8, float(c.moved) / float(SampleFrames));
        entries[0] = 0.0f;
        const int32_t fade = c.end - c.origin;
        KernelOutputs out(1, c.before + fade);
        out.Render(data, voice, c.before + fade, 1.0f, nullptr, entries.data());
        std::vector<float> expected;
        for (int32_t k = 0; k < fade; ++k)
            expected.push_back(float(k) / float(fade));
        EXPECT_EQ(std::vector<float>(out.channels[0].begin() + c.before, out.channels[0].end()), expected) << c.what;
    }
}

// A fade that a step carries the voice into past its start rises from the
// fade start all the same: at steps of 2.5 from 561 the first frame of the
// fade of 600 … 699 is read at 601 with the weight 0.01. Own frames read 0
// and partners 1.
TEST(LoopCrossfade, AFadeSteppedIntoRisesFromItsStart)
{
    KernelSample<FloatSamples> data(1, SampleFrames);
    for (int32_t f = 380; f < 520; ++f)
        data.SetFloat(0, f, 1.0f);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 500, 200);
    table[0].xfadeLength = 100;
    Voice voice;
    StartVoice(voice, data.sample, table, 0, 561);
    // Cut where the step crosses the fade start, and inside the fade.
    KernelOutputs out(1, 56);
    for (int32_t n : {16, 20, 20})
        out.Render(data, voice, n, 2.5f);
    for (int32_t k = 16; k < 56; ++k)
        EXPECT_NEAR(out.channels[0][size_t(k)], (601.0f + 2.5f * float(k - 16) - 600.0f) / 100.0f, 1e-6f) << k;

    // So does a fade as long as the loop (500 … 599) that the wrap carries
    // the voice into, after a first fade begun inside it: at steps of 1.5
    // from 550 that fade rises from 550, the wrap lands at 501, and the next
    // fade weighs 501 with 0.01. On a ramp of frame / 65536 a read at p of
    // weight w sounds p − 100 w.
    KernelSample<FloatSamples> ramp(1, SampleFrames);
    for (int32_t f = 0; f < SampleFrames; ++f)
        ramp.SetFloat(0, f, float(f) / 65536.0f);
    table.Set(0, SampleLoopUntilEnd, 500, 100);
    table[0].xfadeLength = 100;
    StartVoice(voice, ramp.sample, table, 0, 550);
    KernelOutputs whole(1, 54);
    whole.Render(ramp, voice, 54, 1.5f);
    for (int32_t k = 0; k < 54; ++k) {
        const float p = k < 34 ? 550.0f + 1.5f * float(k) : 501.0f + 1.5f * float(k - 34);
        const float w = k < 34 ? (p - 550.0f) / 50.0f : (p - 500.0f) / 100.0f;
        EXPECT_NEAR(whole.channels[0][size_t(k)] * 65536.0f, p - 100.0f * w, 1e-3f) << k;
    }
}

// A fade once begun runs on to the loop end when the loop's fade length is
// edited meanwhile.
TEST(LoopCrossfade, AFadeRunsOnWhenItsLengthIsEdited)
{
    KernelSample<FloatSamples> data(1, SampleFrames);
    for (int32_t f = 400; f < 500; ++f)
        data.SetFloat(0, f, 1.0f);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 500, 200);
    table[0].xfadeLength = 100;
    Voice voice;
    StartVoice(voice, data.sample, table, 0, 600);
    KernelOutputs out(1, 100);
    out.Render(data, voice, 50);
    table[0].xfadeLength = 20;
    out.Render(data, voice, 50);
    for (int32_t k = 0; k < 100; ++k)
        EXPECT_EQ(out.channels[0][size_t(k)], float(k) / 100.0f) << k;
}

// Loop modulation that changes while a fade runs moves nothing until the
// fade has ended at the loop end it began with, in both channels and across
// blocks; the segment after the wrap takes the entry of the frame it starts
// at. The loop is 500 … 699, faded over 100 from 600; a ramp, except that
// the fade's own frames hold 0 and their partners 1. Entries from frame 64
// (inside the fade) move the start, the end or both by 50.
TEST(LoopCrossfade, LoopModulationWaitsForTheFadeToEnd)
{
    const struct {
        const char* what;
        float start, length;
        // Where the voice goes on after the wrap.
        int32_t after;
    } cases[] = {
        {"start", 0.05f, 0.0f, 550},
        {"length", 0.0f, 0.05f, 500},
        {"both", 0.05f, 0.05f, 550},
    };
    for (const auto& c : cases) {
        KernelSample<FloatSamples> data(2, SampleFrames);
        std::vector<float> value(SampleFrames);
        for (int32_t f = 0; f < SampleFrames; ++f)
            value[size_t(f)] = f >= 600 && f < 700 ? 0.0f : f >= 400 && f < 500 ? 1.0f : float(f + 1) / 65536.0f;
        for (int32_t f = 0; f < SampleFrames; ++f) {
            data.SetFloat(0, f, value[size_t(f)]);
            data.SetFloat(1, f, -value[size_t(f)]);
        }
        LoopTable table;
        table.Set(0, SampleLoopUntilEnd, 500, 200);
        table[0].xfadeLength = 100;
        Voice voice;
        StartVoice(voice, data.sample, table, 0, 560);
        std::vector<float> starts(8, c.start), lengths(8, c.length);
        starts[0] = starts[1] = lengths[0] = lengths[1] = 0.0f;
        KernelOutputs out(2, 180);
        // The first block ends inside the fade, at 640.
        out.Render(data, voice, 80, 1.0f, nullptr, c.start != 0.0f ? starts.data() : nullptr,
                   c.length != 0.0f ? lengths.data() : nullptr);
        EXPECT_EQ(voice.crossfading, 1) << c.what;
        EXPECT_EQ(voice.loopStart, 500) << c.what;
        EXPECT_EQ(voice.loopLength, 200) << c.what;
        out.Render(data, voice, 100, 1.0f, nullptr, c.start != 0.0f ? starts.data() : nullptr,
                   c.length != 0.0f ? lengths.data() : nullptr);
        std::vector<float> expected;
        for (int32_t f = 560; f < 600; ++f)
            expected.push_back(value[size_t(f)]);
        for (int32_t k = 0; k < 100; ++k)
            expected.push_back(float(k) / 100.0f);
        for (int32_t f = c.after; f < c.after + 40; ++f)
            expected.push_back(value[size_t(f)]);
        EXPECT_EQ(out.channels[0], expected) << c.what;
        for (float& v : expected)
            v = -v;
        EXPECT_EQ(out.channels[1], expected) << c.what;
        EXPECT_EQ(voice.crossfading, 0) << c.what;
        EXPECT_EQ(voice.loopStart, c.after) << c.what;
        EXPECT_EQ(voice.loopLength, c.start != 0.0f ? 200 + (c.length != 0.0f ? 50 : 0) : 250) << c.what;
    }
}

TEST(LoopCrossfade, AlternatingLoopsTurnWithoutAFade)
{
    DirectedSample sample(1);
    for (int32_t m = 0; m < SampleFrames; ++m)
        sample.Set(m, float(m + 1) / 65536.0f);
    LoopTable table;
    sample.Loop(table, 600, 200, 50);
    table[0].alternatingLoop = true;
    Voice voice;
    StartVoice(voice, sample.data.sample, table, 0, 790);
    // Frames 790 … 799, then from 798 down.
    std::vector<float> out = Play(sample.data, voice, {20});
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(out[size_t(k)], float(791 + k) / 65536.0f) << k;
        EXPECT_EQ(out[size_t(10 + k)], float(799 - k) / 65536.0f) << k;
    }
}

// Through a fade a constant stays what it is, exactly at unity and within
// the interpolation's rounding when stepped; with two channels both fade
// alike.
TEST(LoopCrossfade, ConstantsStayPut)
{
    KernelSample<FloatSamples> data(2, SampleFrames);
    for (int32_t f = 0; f < SampleFrames; ++f) {
        data.SetFloat(0, f, 0.3f);
        data.SetFloat(1, f, -0.7f);
    }
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 300, 400);
    table[0].xfadeLength = 250;
    for (int32_t direction : {1, -1}) {
        for (float step : {1.0f, 0.71f, 1.5f, 3.3f}) {
            Voice voice;
            StartVoice(voice, data.sample, table, 0, 250, direction);
            KernelOutputs out(2, 3000);
            for (int32_t n : {700, 1, 1299, 1000})
                out.Render(data, voice, n, step);
            for (int32_t k = 0; k < 3000; ++k) {
                if (step == 1.0f) {
                    ASSERT_EQ(out.channels[0][size_t(k)], 0.3f) << direction << " frame " << k;
                    ASSERT_EQ(out.channels[1][size_t(k)], -0.7f) << direction << " frame " << k;
                } else {
                    ASSERT_NEAR(out.channels[0][size_t(k)], 0.3f, 1e-6) << direction << " " << step << " " << k;
                    ASSERT_NEAR(out.channels[1][size_t(k)], -0.7f, 1e-6) << direction << " " << step << " " << k;
                }
            }
        }
    }
}

// A backward voice on the reversed sample through the mirrored loop renders
// what the forward voice renders, bit for bit, at every step: the backward
// fade is the forward one mirrored. At unity the backward render of the
// sample itself is the forward render reversed.
TEST(LoopCrossfade, BackwardFadesMirrorForwardOnes)
{
    std::mt19937 random(7);
    KernelSample<FloatSamples> forward(1, SampleFrames);
    KernelSample<FloatSamples> reversed(1, SampleFrames);
    for (int32_t f = 0; f < SampleFrames; ++f) {
        float v = float(int32_t(random() % 65536) - 32768) / 32768.0f;
        forward.SetFloat(0, f, v);
        reversed.SetFloat(0, SampleFrames - 1 - f, v);
    }
    const struct {
        int32_t start, length, xfade;
    } loops[] = {{400, 300, 120}, {150, 90, 500}, {37, 500, 1000}};
    for (const auto& loop : loops) {
        for (float step : {1.0f, 0.71f, 1.5f, 2.25f}) {
            LoopTable forwardTable;
            forwardTable.Set(0, SampleLoopUntilEnd, loop.start, loop.length);
            forwardTable[0].xfadeLength = loop.xfade;
            LoopTable mirroredTable;
            mirroredTable.Set(0, SampleLoopUntilEnd, SampleFrames - loop.start - loop.length, loop.length);
            mirroredTable[0].xfadeLength = loop.xfade;
            Voice a;
            Voice b;
            StartVoice(a, forward.sample, forwardTable, 0, 10);
            StartVoice(b, reversed.sample, mirroredTable, 0, 10, -1);
            std::vector<float> x = Play(forward, a, {512, 3, 1509, 1000}, step);
            std::vector<float> y = Play(reversed, b, {1000, 1, 2023}, step);
            ASSERT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0)
                << loop.start << " " << step;
            EXPECT_EQ(a.position, b.position);
            EXPECT_EQ(a.playFraction, b.playFraction);
        }
    }
    // No loop at unity: backward is the forward render reversed.
    LoopTable none;
    Voice a;
    Voice b;
    StartVoice(a, forward.sample, none, Voice::NoLoop, 0);
    StartVoice(b, forward.sample, none, Voice::NoLoop, 0, -1);
    std::vector<float> x = Play(forward, a, {SampleFrames});
    std::vector<float> y = Play(forward, b, {SampleFrames});
    std::reverse(y.begin(), y.end());
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
}

// A backward loop over frames [S, S + L) plays S + L − 1 down to S, then
// again from S + L − 1.
TEST(LoopCrossfade, BackwardLoopsPlayTheirFramesDownwards)
{
    KernelSample<FloatSamples> data(1, SampleFrames);
    for (int32_t f = 0; f < SampleFrames; ++f)
        data.SetFloat(0, f, float(f + 1) / 65536.0f);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 300, 50);
    Voice voice;
    // Mirrored position 640 is frame 359.
    StartVoice(voice, data.sample, table, 0, 640, -1);
    std::vector<float> out = Play(data, voice, {10 + 50 + 5});
    std::vector<float> expected;
    for (int32_t f = 359; f >= 300; --f)
        expected.push_back(float(f + 1) / 65536.0f);
    for (int32_t f = 349; f >= 345; --f)
        expected.push_back(float(f + 1) / 65536.0f);
    EXPECT_EQ(out, expected);
}

} // namespace

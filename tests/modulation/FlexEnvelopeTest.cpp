#include "modulation/FlexEnvelope.h"
#include "modulation/FlexEnvelopeLanes.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <xmmintrin.h>

namespace {

// Renders n samples, releasing before sample `release` (negative: never).
std::vector<float> RenderFlex(FlexEnvelope& envelope, int32_t n, int32_t release)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (int32_t done = 0; done < n;) {
        int32_t count = std::min(1024, n - done);
        if (release > done && release < done + count)
            count = release - done;
        if (done == release)
            envelope.Release(0);
        envelope.ProcessBlock(out.data() + done, count);
        done += count;
    }
    return out;
}

// The chunk law, written out again from its description in double
// precision: segment set-up with lead-in, entry scaling, rounding carry and
// step law; V ← V·m + a per 32 frames, straight within the chunk, 0.1
// smoothing; loops, release and one-shot.
const char* const FlexModel = R"(
import math
import numpy as np
def run(rate, last, ls, le, oneshot, release, n, pts):
    tim = [p[0] for p in pts]; lvl = [p[1] for p in pts]; cur = [p[2] for p in pts]
    st = {'carry': 0.0}
    def setup(k, V, shot):
        i = max(k, 0)
        T = lvl[i]; P = lvl[i - 1] if i > 0 else lvl[last]; c = cur[i]; t = tim[i]
        if k < 0 and t > float(np.float32(0.1)):
            T = P; c = 1.0; t = 0.005; i = -1
        elif i == le + 1:
            if V == T:
                t = 0.0
            else:
                falling = V > T
                A = 1.05 if falling else -1.05
                outside = (V >= 1.05 or T >= 1.05) if falling else (V <= -1.05 or T <= -1.05)
                if not outside:
                    if c >= 1.0:
                        t *= (T - V) / (T - A)
                    else:
                        t *= 1 - math.log(1 + (V - A) * (c - 1) / (T - A)) / math.log(c)
        x = max(t * rate * 0.03125 - st['carry'], 0.0)
        nn = int(x + 0.5); st['carry'] = nn - x; nn = max(nn, 1)
        if 0.99999 < c < 1.00001:
            m = 1.0; a = (T - V) / nn
        else:
            if c * V > 1000: c = 1000 / V
            elif c * V < -1000: c = -1000 / V
            m = c ** (1.0 / nn); a = (T - V * c) * (1 - m) / (1 - c)
        if -1e-30 < a < 1e-30: a = 0.0
        nxt = ls + 1 if (i == le and not shot) else i + 1
        return m, a, nn, nxt
    V = s = y = lvl[last]; d = 0.0
    # The voice starts with the one-shot flag off; it is set afterwards, so
    # the first segment's next point is chosen with the loop in force.
    m, a, chunks, nxt = setup(-1, V, False)
    left = 0; released = False; finished = False
    out = np.empty(n)
    for k in range(n):
        if k == release:
            if not released and not finished:
                nxt = le + 1; chunks = 1
            released = True
        if left == 0:
            left = 32; V = V * m + a; chunks -= 1
            if chunks <= 0:
                if nxt > last or finished:
                    m = 1.0; a = 0.0; finished = True; chunks = 65535
                else:
                    m, a, chunks, nxt = setup(nxt, V, oneshot)
            d = (V - s) / 32
        left -= 1; s += d; y += 0.1 * (s - y); out[k] = y
    return out
)";

TEST(FlexEnvelope, SeededPointListsFollowNumpysChunkLaw)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const std::string file = ProcessScratchFile("flex_envelope.f32");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string cases;
    for (int32_t c = 0; c < 14; ++c) {
        FlexEnvelope envelope;
        const float rate = c % 2 ? 48000.0f : 44100.0f;
        envelope.SetSampleRate(rate);
        const int32_t last = int32_t(random() % 7);
        for (int32_t i = 0; i <= last; ++i) {
            const float slopes[] = {0.0f, 0.5f, 0.25f, 0.75f, unit(random)};
            const float time = random() % 5 == 0 ? 0.0f : 2.0f + 250.0f * unit(random);
            const float level = 2.0f * unit(random) - 1.0f;
            envelope.SetPoint(i, time, level, slopes[random() % 5]);
        }
        envelope.SetLastPoint(last);
        int32_t loopEnd = -1, loopStart = -1;
        if (last > 0 && c % 3 != 0) {
            loopEnd = int32_t(random() % uint32_t(last));
            loopStart = int32_t(random() % uint32_t(loopEnd + 2)) - 1;
        }
        envelope.SetLoop(loopStart, loopEnd);
        envelope.StartVoice();
        const bool oneShot = c % 4 == 3;
        envelope.SetOneShot(oneShot);
        const int32_t n = 30000;
        const int32_t release = c % 5 == 4 ? -1 : 3000 + int32_t(random() % 20000);
        const std::vector<float> out = RenderFlex(envelope, n, release);
        std::fwrite(out.data(), sizeof(float), out.size(), f);
        char text[160];
        std::snprintf(text, sizeof text, "(%.17g,%d,%d,%d,%d,%d,%d,[", double(rate), last, loopStart, loopEnd,
                      oneShot ? 1 : 0, release, n);
        cases += text;
        for (int32_t i = 0; i <= last; ++i) {
            const FlexEnvelope::Point& p = envelope.points[i];
            std::snprintf(text, sizeof text, "(%.17g,%.17g,%.17g),", double(p.time), double(p.level),
                          double(p.curve));
            cases += text;
        }
        cases += "]),";
    }
    std::fclose(f);
    const std::string result = RunPython(std::string(FlexModel) +
                                         "x = np.fromfile('" + file + "', dtype=np.float32).astype(np.float64)\n"
                                         "at = 0; worst = 0.0\n"
                                         "for c in [" + cases + "]:\n"
                                         "    y = run(*c)\n"
                                         "    worst = max(worst, np.max(np.abs(y - x[at:at + len(y)]))); at += len(y)\n"
                                         "print(worst)\n");
    EXPECT_LT(std::stod(result), 1e-5) << result;
}

FlexEnvelope MakeFlex(std::initializer_list<FlexEnvelope::Point> points, int32_t loopStart, int32_t loopEnd)
{
    FlexEnvelope envelope;
    envelope.SetSampleRate(44100.0f);
    int32_t i = 0;
    for (const FlexEnvelope::Point& p : points)
        envelope.SetPoint(i++, p.time, p.level, p.curve);
    envelope.SetLastPoint(i - 1);
    envelope.SetLoop(loopStart, loopEnd);
    envelope.StartVoice();
    return envelope;
}

TEST(FlexEnvelope, PointSettingsBecomeTimesLevelsAndCurves)
{
    struct Case {
        float ms, level, slope;
        float time, storedLevel, curve;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0.5f, 0.001f, 0.5f, 1.0f},      {250.0f, 0.0f, 0.0f, 0.25f, 1e-12f, 1.0f},
        {-3.0f, -1e-13f, 0.25f, 0.001f, 1e-12f, 49.0f}, {NAN, NAN, 0.75f, 0.001f, 1e-12f, 0.0204082f},
        {40.0f, -0.7f, 1.0f, 0.04f, -0.7f, float(std::pow(1.0 / (0.999 * (4.0 - 2.0 * 0.999) - 1.0) - 1.0, 2.0))},
    };
    for (const Case& c : cases) {
        FlexEnvelope envelope;
        envelope.SetPoint(2, c.ms, c.level, c.slope);
        EXPECT_FLOAT_EQ(c.time, envelope.points[2].time) << c.ms;
        EXPECT_FLOAT_EQ(c.storedLevel, envelope.points[2].level) << c.level;
        EXPECT_NEAR(c.curve, envelope.points[2].curve, 1e-5 * c.curve) << c.slope;
    }
    FlexEnvelope envelope;
    envelope.SetPoint(-1, 5.0f, 0.5f, 0.5f);
    envelope.SetPoint(32, 5.0f, 0.5f, 0.5f);
    envelope.SetLastPoint(99);
    EXPECT_EQ(31, envelope.lastPoint);
    envelope.SetLoop(-7, 40);
    EXPECT_EQ(-1, envelope.loopStart);
    EXPECT_EQ(31, envelope.loopEnd);
}

TEST(FlexEnvelope, LeadInEntryScalingReleaseAndTheEnd)
{
    // A first point above 100 ms: 7 chunks of lead-in at 44.1 kHz hold the
    // last point's level.
    FlexEnvelope lead = MakeFlex({{1000.0f, 1.0f, 0.5f}, {10.0f, 0.0f, 0.5f}}, -1, -1);
    EXPECT_EQ(7, lead.chunksLeft);
    std::vector<float> out = RenderFlex(lead, 7 * 32, -1);
    EXPECT_FLOAT_EQ(1e-12f, out.back());
    // Then the segment into point 0 lasts 1 s / 2.05 (no loop: entry scaled).
    RenderFlex(lead, 32, -1);
    EXPECT_NEAR(1.0 / 2.05 * 44100.0 / 32.0, double(lead.chunksLeft + 1), 1.0);

    // 100 ms or less: no lead-in; 0.1 s / 2.05.
    FlexEnvelope quick = MakeFlex({{100.0f, 1.0f, 0.5f}, {10.0f, 0.0f, 0.5f}}, -1, -1);
    EXPECT_NEAR(0.1 / 2.05 * 44100.0 / 32.0, double(quick.chunksLeft), 1.0);

    // Release while rising from 0 towards a sustained loop point at 1, at
    // 0.5: the release to 0 (straight, 1 s) takes 1 s × 0.5 / 1.05.
    FlexEnvelope rise = MakeFlex({{1.0f, 0.0f, 0.5f}, {1000.0f, 1.0f, 0.5f}, {1000.0f, 0.0f, 0.5f}}, 0, 1);
    RenderFlex(rise, 64, -1);
    while (rise.value < 0.5)
        RenderFlex(rise, 32, -1);
    const double at = rise.value;
    rise.Release(0);
    EXPECT_TRUE(rise.IsReleased());
    RenderFlex(rise, 32, -1);
    EXPECT_NEAR(1.0 * at / 1.05 * 44100.0 / 32.0, double(rise.chunksLeft + 1), 1.5);
    // Sustain: loop start one below the loop end holds the loop point.
    FlexEnvelope hold = MakeFlex({{1.0f, 0.0f, 0.5f}, {10.0f, 0.8f, 0.3f}, {10.0f, 0.0f, 0.5f}}, 0, 1);
    out = RenderFlex(hold, 44100, -1);
    EXPECT_NEAR(0.8, out.back(), 1e-6);
    EXPECT_FALSE(hold.IsFinished());
    // A release from the level the release heads for lasts one chunk; a
    // second release only marks the group object again.
    FlexEnvelope group = MakeFlex({{1.0f, 0.5f, 0.5f}, {10.0f, 0.5f, 0.5f}, {10.0f, 0.5f, 0.5f}}, 0, 1);
    FlexEnvelope flat = group;
    RenderFlex(flat, 320, -1);
    flat.Release(0);
    EXPECT_TRUE(group.IsReleased());
    const int32_t next = flat.nextPoint, chunks = flat.chunksLeft;
    group.SetReleased(false);
    flat.Release(0);
    EXPECT_TRUE(group.IsReleased());
    EXPECT_EQ(next, flat.nextPoint);
    EXPECT_EQ(chunks, flat.chunksLeft);
    RenderFlex(flat, 32, -1);
    EXPECT_EQ(1, flat.chunksLeft);
    out = RenderFlex(flat, 640, -1);
    EXPECT_TRUE(flat.IsFinished());
    EXPECT_NEAR(0.5, out.back(), 1e-5);
    // After the end the value stays; a release then changes nothing.
    flat.Release(0);
    out = RenderFlex(flat, 640, -1);
    EXPECT_TRUE(flat.IsFinished());
    EXPECT_NEAR(0.5, out.back(), 1e-5);
}

TEST(FlexEnvelope, AnEndedEnvelopeIgnoresTheReleaseAndARestartForgetsIt)
{
    // Without a loop the release segment is the one into point 0: once the
    // envelope ended, a release must not send it there again.
    FlexEnvelope once = MakeFlex({{10.0f, 1.0f, 0.5f}, {10.0f, 0.3f, 0.5f}}, -1, -1);
    std::vector<float> out = RenderFlex(once, 4410, -1);
    ASSERT_TRUE(once.IsFinished());
    EXPECT_NEAR(0.3, out.back(), 1e-6);
    once.Release(0);
    EXPECT_TRUE(once.IsReleased());
    out = RenderFlex(once, 4410, -1);
    EXPECT_TRUE(once.IsFinished());
    for (float v : out)
        ASSERT_NEAR(0.3, v, 1e-6);
    // A new note starts unreleased, so its own release ends its sustain.
    FlexEnvelope hold = MakeFlex({{1.0f, 0.0f, 0.5f}, {10.0f, 0.8f, 0.5f}, {10.0f, 0.1f, 0.5f}}, 0, 1);
    RenderFlex(hold, 4410, 2000);
    hold.StartVoice();
    EXPECT_FALSE(hold.IsReleased());
    out = RenderFlex(hold, 44100, 4410);
    EXPECT_TRUE(hold.IsFinished());
    EXPECT_NEAR(0.1, out.back(), 1e-6);
}

TEST(FlexEnvelope, SettingsCopyCarriesThePointsUpToTheLastAndTheLoop)
{
    FlexEnvelope group = MakeFlex({{1.0f, 0.0f, 0.3f}, {20.0f, 0.9f, 0.7f}, {15.0f, 0.4f, 0.5f}, {30.0f, 0.2f, 0.2f}},
                                  1, 2);
    group.bypass = true;
    FlexEnvelope voice;
    voice.SetSampleRate(44100.0f);
    voice.points[4] = {9.0f, 9.0f, 9.0f};
    voice.CopySettings(group);
    EXPECT_TRUE(voice.bypass);
    EXPECT_EQ(3, voice.lastPoint);
    EXPECT_EQ(1, voice.loopStart);
    EXPECT_EQ(2, voice.loopEnd);
    EXPECT_EQ(9.0f, voice.points[4].time);
    // (The rounding carry is running state: a voice's byte copy has it.)
    voice.carry = group.carry;
    voice.StartVoice();
    group.StartVoice();
    const std::vector<float> a = RenderFlex(group, 20000, 9000);
    const std::vector<float> b = RenderFlex(voice, 20000, 9000);
    EXPECT_EQ(a, b);
}

TEST(FlexEnvelope, OneShotRunsThroughTheLoopAndNoPointsHoldZero)
{
    FlexEnvelope loop = MakeFlex({{1.0f, 0.2f, 0.5f}, {5.0f, 0.9f, 0.5f}, {5.0f, 0.4f, 0.5f}}, 0, 1);
    loop.SetOneShot(true);
    std::vector<float> out = RenderFlex(loop, 44100, -1);
    EXPECT_TRUE(loop.IsFinished());
    EXPECT_NEAR(0.4, out.back(), 1e-6);
    loop.StartVoice();
    out = RenderFlex(loop, 44100, -1);
    EXPECT_FALSE(loop.IsFinished());

    FlexEnvelope empty;
    empty.SetSampleRate(44100.0f);
    empty.StartVoice();
    out = RenderFlex(empty, 4096, 100);
    for (float v : out)
        ASSERT_EQ(0.0f, v);
    // The phase record carries the next point, the chunks left and the step
    // law.
    FlexEnvelope a = MakeFlex({{1.0f, 0.2f, 0.5f}, {50.0f, 0.9f, 0.3f}, {50.0f, 0.4f, 0.5f}}, -1, -1);
    RenderFlex(a, 1000, -1);
    ModulatorPhase phase;
    a.GetPhase(phase);
    FlexEnvelope b = MakeFlex({{1.0f, 0.2f, 0.5f}, {50.0f, 0.9f, 0.3f}, {50.0f, 0.4f, 0.5f}}, -1, -1);
    b.SetPhase(phase);
    EXPECT_EQ(a.nextPoint, b.nextPoint);
    EXPECT_EQ(a.chunksLeft, b.chunksLeft);
    EXPECT_FLOAT_EQ(float(a.value), float(b.value));
    EXPECT_FLOAT_EQ(float(a.multiplier), float(b.multiplier));
    EXPECT_FLOAT_EQ(float(a.addend), float(b.addend));
}

} // namespace

namespace {

// The samples after which the envelope first tells it has fallen silent for
// good, rendering n samples in blocks of 32 and releasing after `release`
// (a multiple of 32; negative: never); -1 when it never does. From then on it must go
// on telling so, and its output stay within the floor.
int32_t FallenSilentAt(FlexEnvelope& envelope, int32_t n, int32_t release)
{
    int32_t at = -1;
    std::vector<float> out(32);
    for (int32_t done = 0; done < n; done += 32) {
        if (done == release)
            envelope.Release(0);
        envelope.ProcessBlock(out.data(), 32);
        for (float v : out)
            if (at >= 0 && std::fabs(v) >= FlexEnvelope::SilenceFloor)
                ADD_FAILURE() << "the output came back above the floor at " << done;
        if (at >= 0 && !envelope.HasFallenSilent())
            ADD_FAILURE() << "the silence ended at " << done;
        if (at < 0 && envelope.HasFallenSilent())
            at = done + 32;
    }
    return at;
}

} // namespace

TEST(FlexEnvelope, AReleaseFallenBelowTheFloorWithNothingLeftAboveItIsSilentForGood)
{
    // A release as a SoundFont conversion writes it: straight attack, decay
    // to the sustain held by a loop, and a release of 1 s to 0 along the
    // curve 1e-10, whose time is a full swing down from 1.05.
    const float slope = 0.997764f;
    const double c = FlexEnvelope::SlopeToCurve(slope);
    // The release's value from v after t seconds: v c^(t / (T s(v))), with
    // the entry scaling s(v) = 1 - ln(1 + (v - 1.05)(c - 1) / -1.05) / ln c;
    // a fall from v along the whole curve over T crosses the floor after
    // T ln(floor / v) / ln c.
    auto scaled = [&](double v) { return 1.0 - std::log(1.0 + (v - 1.05) * (c - 1.0) / -1.05) / std::log(c); };
    auto fall = [&](double v) { return std::log(FlexEnvelope::SilenceFloor / v) / std::log(c); };
    auto floorTime = [&](double v) { return scaled(v) * fall(v); };
    constexpr int32_t Rate = 44100, ReleaseAt = 32 * 300;
    for (const double sustain : {1.0, 0.1, 0.001}) {
        SCOPED_TRACE(testing::Message() << "sustain " << sustain);
        FlexEnvelope envelope =
            MakeFlex({{1.0f, 1.0f, 0.5f}, {10.0f, float(sustain), 0.5f}, {1000.0f, 0.0f, slope}}, 0, 1);
        // (The release lasts 0.7 to 1 s from these levels.)
        const int32_t at = FallenSilentAt(envelope, ReleaseAt + Rate * 6 / 10, ReleaseAt);
        // The release starts at the note-off's chunk; the output lags the
        // chunk values by up to two chunks with the smoothing.
        const double expected = ReleaseAt + 32 + floorTime(sustain) * Rate;
        EXPECT_GE(at, expected - 32);
        EXPECT_LE(at, expected + 96);
        EXPECT_FALSE(envelope.IsFinished()) << "the envelope itself runs on to its end";
    }

    struct Case {
        const char* name;
        std::vector<FlexEnvelope::Point> points;
        int32_t loopStart, loopEnd, release;
        bool oneShot;
        // Where it falls silent, in seconds (negative: never).
        double silentAt;
    };
    const Case cases[] = {
        // Down to 0 and up again before the last fall: silent only once
        // the last fall crosses the floor.
        {"a release rising again",
         {{1.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 0.5f}, {200.0f, 0.0f, slope}, {100.0f, 0.5f, 0.5f},
          {400.0f, 0.0f, slope}},
         0, 1, 32 * 138, false, 32 * 138.0 / Rate + 0.2 * scaled(1.0) + 0.1 + 0.4 * fall(0.5)},
        // A loop falling to 0 and rising again, never released.
        {"a loop through silence", {{1.0f, 1.0f, 0.5f}, {100.0f, 0.0f, slope}, {50.0f, 1.0f, 0.5f}, {10.0f, 0.0f, 0.5f}},
         0, 2, -1, false, -1.0},
        // A sustain held at 0, never released.
        {"a sustain held at 0", {{1.0f, 1.0f, 0.5f}, {100.0f, 0.0f, slope}, {100.0f, 0.0f, slope}}, 0, 1, -1, false,
         -1.0},
        // One-shot runs through the loop into the release part unreleased.
        {"one-shot through the release part",
         {{1.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 0.5f}, {300.0f, 0.0f, slope}}, 0, 1, -1, true, -1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FlexEnvelope envelope;
        envelope.SetSampleRate(float(Rate));
        for (size_t i = 0; i < k.points.size(); ++i)
            envelope.SetPoint(int32_t(i), k.points[i].time, k.points[i].level, k.points[i].curve);
        envelope.SetLastPoint(int32_t(k.points.size()) - 1);
        envelope.SetLoop(k.loopStart, k.loopEnd);
        envelope.StartVoice();
        envelope.SetOneShot(k.oneShot);
        const int32_t at = FallenSilentAt(envelope, Rate * 3, k.release);
        if (k.silentAt < 0.0) {
            EXPECT_EQ(-1, at);
        } else {
            // Segment by segment the chunk counts round, a chunk each.
            EXPECT_NEAR(k.silentAt * Rate, double(at), 32.0 * 6);
        }
    }
}

namespace {

// The rendering written as plain steps, sample by sample, over the
// envelope's own chunk starts: a chunk starts where no samples are left in
// the last one; then s ← s + d and y ← y + 0.1 (s − y), and the sample is y.
void RenderPlainSteps(FlexEnvelope& envelope, float* out, int32_t n)
{
    for (int32_t k = 0; k < n; ++k) {
        if (envelope.samplesLeft <= 0)
            envelope.StartChunk();
        --envelope.samplesLeft;
        envelope.interpolated += envelope.increment;
        envelope.y += 0.1f * (envelope.interpolated - envelope.y);
        out[k] = envelope.y;
    }
}

// A random envelope: up to 32 points with times from under 1 ms to
// seconds, levels that repeat (holds), sit at 0 or its signs, beyond the
// swing's start or anywhere, every kind of curve; no loop, a sustain, a
// loop or one that passes straight on; now and then another chunk size.
FlexEnvelope RandomFlex(std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float rates[] = {44100.0f, 48000.0f, 22050.0f, 96000.0f, 8000.0f};
    FlexEnvelope envelope;
    envelope.SetSampleRate(rates[random() % 5]);
    const int32_t last = random() % 20 == 0 ? -1 : random() % 8 == 0 ? int32_t(random() % 32) : int32_t(random() % 6);
    // Now and then only zeros of either sign: the first chunk turns a start
    // at −0 into +0.
    const bool zeros = random() % 8 == 0;
    for (int32_t i = 0; i <= last; ++i) {
        const float times[] = {0.0f, 0.5f, 1.0f + 4.0f * unit(random), 300.0f * unit(random), 100.0f, 105.0f,
                               3000.0f * unit(random)};
        const float previous = i > 0 ? envelope.points[i - 1].level : 1.0f;
        const float levels[] = {2.0f * unit(random) - 1.0f, unit(random), 1.0f, previous, 0.0f,
                                float(std::pow(10.0, -60.0 * unit(random) / 20.0)), 1.2f, -1.3f};
        const float slopes[] = {0.0f, 0.5f, 0.25f, 0.75f, unit(random), 0.001f, 0.999f, 0.997764f, 0.591429f};
        const float time = times[random() % 7];
        const float level = levels[random() % 8];
        const float slope = slopes[random() % 9];
        envelope.SetPoint(i, time, level, slope);
        // Levels of exactly 0, of either sign, only by hand.
        if (zeros || random() % 16 == 0)
            envelope.points[i].level = random() % 2 ? 0.0f : -0.0f;
    }
    envelope.SetLastPoint(last);
    if (last >= 0) {
        const int32_t end = int32_t(random() % uint32_t(last + 1));
        switch (random() % 4) {
        case 0:
            envelope.SetLoop(-1, -1);
            break;
        case 1:
            envelope.SetLoop(end - 1, end);
            break;
        case 2:
            envelope.SetLoop(int32_t(random() % uint32_t(end + 2)) - 1, end);
            break;
        default:
            envelope.SetLoop(end, end);
            break;
        }
    }
    if (random() % 10 == 0) {
        envelope.chunkSize = int32_t(random() % 40);
        envelope.chunkFactor = envelope.chunkSize > 0 ? 1.0f / float(envelope.chunkSize) : 1.0f;
    }
    envelope.StartVoice();
    envelope.SetOneShot(random() % 5 == 0);
    return envelope;
}

struct FlexEvent {
    int32_t at;
    enum { Release, Restart, OneShot } what;
};

void ApplyFlexEvent(FlexEnvelope& envelope, const FlexEvent& event)
{
    if (event.what == FlexEvent::Release)
        envelope.Release(0);
    else if (event.what == FlexEvent::Restart)
        envelope.StartVoice();
    else
        envelope.SetOneShot(!envelope.oneShot);
}

template <typename T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A render and the state it leaves against the plain steps' of a twin.
void ExpectPlainSteps(const FlexEnvelope& plain, const std::vector<float>& expected, const FlexEnvelope& rendered,
                      const std::vector<float>& out)
{
    const size_t n = expected.size();
    size_t first = 0;
    while (first < n && SameBits(expected[first], out[first]))
        ++first;
    ASSERT_EQ(n, first) << "differs from sample " << first << " on: " << out[first] << " for " << expected[first];
    EXPECT_TRUE(SameBits(plain.value, rendered.value) && SameBits(plain.interpolated, rendered.interpolated) &&
                SameBits(plain.y, rendered.y) && SameBits(plain.increment, rendered.increment));
    EXPECT_EQ(plain.samplesLeft, rendered.samplesLeft);
    EXPECT_EQ(plain.chunksLeft, rendered.chunksLeft);
    EXPECT_EQ(plain.nextPoint, rendered.nextPoint);
    EXPECT_EQ(plain.finished, rendered.finished);
}

} // namespace

TEST(FlexEnvelope, BlocksOfAnySizeRenderThePlainStepsBitForBit)
{
    const uint32_t csr = _mm_getcsr();
    std::mt19937 random(20261219);
    for (int32_t c = 0; c < 400; ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        // As on the audio thread (flush-to-zero) or not.
        _mm_setcsr(c % 2 ? csr | 0x8040 : csr & ~0x8040u);
        // Two of the same, each its own group object.
        std::mt19937 twin = random;
        FlexEnvelope blocks = RandomFlex(random);
        FlexEnvelope plain = RandomFlex(twin);
        const int32_t n = 1000 + int32_t(random() % 80000);
        std::vector<FlexEvent> events;
        for (int32_t e = int32_t(random() % 4); e > 0; --e) {
            const auto what = random() % 4 == 0 ? FlexEvent::Restart : random() % 6 == 0 ? FlexEvent::OneShot
                                                                                         : FlexEvent::Release;
            events.push_back({int32_t(random() % uint32_t(n)), what});
        }
        std::sort(events.begin(), events.end(), [](const FlexEvent& a, const FlexEvent& b) { return a.at < b.at; });
        std::vector<float> expected(static_cast<size_t>(n)), out(static_cast<size_t>(n));
        size_t next = 0;
        for (int32_t done = 0; done < n;) {
            for (; next < events.size() && events[next].at <= done; ++next) {
                ApplyFlexEvent(blocks, events[next]);
                ApplyFlexEvent(plain, events[next]);
            }
            const int32_t sizes[] = {0, 1, 2, 3, 7, 31, 32, 33, 64, 100, 255, 512, 1024, 1 + int32_t(random() % 1024)};
            int32_t count = std::min(sizes[random() % 14], n - done);
            if (next < events.size())
                count = std::min(count, events[next].at - done);
            blocks.ProcessBlock(out.data() + done, count);
            RenderPlainSteps(plain, expected.data() + done, count);
            done += count;
        }
        ExpectPlainSteps(plain, expected, blocks, out);
        if (HasFatalFailure())
            break;
    }
    _mm_setcsr(csr);
}

namespace {

// One envelope of a pair: the one rendered beside the other, its twin
// rendered alone by plain steps, its events.
struct FlexLane {
    explicit FlexLane(std::mt19937& random, int32_t n) : twinRandom(random), paired(RandomFlex(random)),
        plain(RandomFlex(twinRandom)), out(size_t(n)), expected(size_t(n))
    {
        for (int32_t e = int32_t(random() % 4); e > 0; --e) {
            const auto what = random() % 4 == 0 ? FlexEvent::Restart : random() % 6 == 0 ? FlexEvent::OneShot
                                                                                         : FlexEvent::Release;
            events.push_back({int32_t(random() % uint32_t(n)), what});
        }
        std::sort(events.begin(), events.end(), [](const FlexEvent& a, const FlexEvent& b) { return a.at < b.at; });
    }
    // Applies the events due at done; answers the samples to the next one.
    int32_t ApplyEventsAt(int32_t done, int32_t n)
    {
        for (; next < events.size() && events[next].at <= done; ++next) {
            ApplyFlexEvent(paired, events[next]);
            ApplyFlexEvent(plain, events[next]);
        }
        return next < events.size() ? events[next].at - done : n - done;
    }
    std::mt19937 twinRandom;
    FlexEnvelope paired;
    FlexEnvelope plain;
    std::vector<FlexEvent> events;
    size_t next = 0;
    std::vector<float> out;
    std::vector<float> expected;
};

} // namespace

// Two envelopes rendered side by side each give what they give alone, bit
// for bit, whatever their chunk sizes, phases within their chunks, holds
// and events; so does a modulator that renders a flexible companion beside
// its own block, and the companion's own request then takes that block.
TEST(FlexEnvelope, PairsRenderedSideBySideGiveWhatEachGivesAlone)
{
    const uint32_t csr = _mm_getcsr();
    std::mt19937 random(20261220);
    for (int32_t c = 0; c < 300; ++c) {
        SCOPED_TRACE(testing::Message() << "case " << c);
        _mm_setcsr(c % 2 ? csr | 0x8040 : csr & ~0x8040u);
        const int32_t n = 1000 + int32_t(random() % 40000);
        FlexLane a(random, n), b(random, n);
        for (int32_t done = 0; done < n;) {
            const int32_t sizes[] = {1, 2, 3, 7, 31, 32, 33, 64, 100, 512, 1024, 1 + int32_t(random() % 1024)};
            const int32_t count =
                std::min({sizes[random() % 12], a.ApplyEventsAt(done, n), b.ApplyEventsAt(done, n)});
            FlexEnvelope::ProcessBlocks(a.paired, a.out.data() + done, b.paired, b.out.data() + done, count);
            RenderPlainSteps(a.plain, a.expected.data() + done, count);
            RenderPlainSteps(b.plain, b.expected.data() + done, count);
            done += count;
        }
        ExpectPlainSteps(a.plain, a.expected, a.paired, a.out);
        ExpectPlainSteps(b.plain, b.expected, b.paired, b.out);
        if (HasFatalFailure())
            break;
    }
    _mm_setcsr(csr);

    // Through the signal blocks: a block asked of the first renders the
    // companion's beside it, once, and the companion's request reads it.
    std::vector<float> area(size_t(Modulator::SignalSets * Modulator::Slots * Modulator::BlockFrames));
    // Two envelopes that move all through the blocks: a rise and a fall
    // along curves of their own.
    const auto moving = [](float milliseconds, float slope) {
        FlexEnvelope envelope;
        envelope.SetSampleRate(44100.0f);
        envelope.SetPoint(0, milliseconds, 1.0f, slope);
        envelope.SetPoint(1, milliseconds, 0.0f, 1.0f - slope);
        envelope.SetLastPoint(1);
        envelope.StartVoice();
        return envelope;
    };
    FlexEnvelope first = moving(300.0f, 0.3f), second = moving(250.0f, 0.8f);
    FlexEnvelope alone = moving(300.0f, 0.3f), companionAlone = moving(250.0f, 0.8f);
    first.slotIndex = 0;
    second.slotIndex = 1;
    first.SetSignalBuffers(area.data());
    second.SetSignalBuffers(area.data());
    std::vector<float> expected(512), companionExpected(512);
    for (int32_t stamp = 0; stamp < 20 * 512; stamp += 512) {
        first.companion = &second;
        const float* block = first.GetSignalBlock(1, stamp, 512, 32);
        first.companion = nullptr;
        const float* companionBlock = second.GetSignalBlock(1, stamp, 512);
        alone.ProcessBlock(expected.data(), 512);
        companionAlone.ProcessBlock(companionExpected.data(), 512);
        ASSERT_EQ(0, std::memcmp(block, expected.data(), 512 * sizeof(float))) << "at " << stamp;
        ASSERT_EQ(0, std::memcmp(companionBlock, companionExpected.data(), 512 * sizeof(float))) << "at " << stamp;
    }
    // A companion that has its block already is left as it is.
    second.GetSignalBlock(1, 20 * 512, 512);
    first.companion = &second;
    first.GetSignalBlock(1, 20 * 512, 512);
    first.companion = nullptr;
    companionAlone.ProcessBlock(companionExpected.data(), 512);
    EXPECT_EQ(0, std::memcmp(second.SignalBuffer(1, 1), companionExpected.data(), 512 * sizeof(float)));
    EXPECT_TRUE(SameBits(second.y, companionAlone.y));
}

// Envelopes rendered ahead side by side, each lane with its own block
// length (0 among them) and events, give what each gives alone, bit for
// bit, in vectors of four lanes and (where the processor has them) of
// eight, lane counts that fill them, half fill them and spill over into
// the next. A block is taken once, by its own envelope standing where it
// stood and asking for as many samples: after an event in between, another
// length, a forgetting or a block passed over, the envelope renders itself.
TEST(FlexEnvelope, LanesRenderedAheadGiveWhatEachGivesAlone)
{
    enum Between { Take, TakeThroughBlock, Event, OtherLength, Forget, PassOver };
    struct Case {
        int32_t lanes;
        Between between[3];
    };
    const Case cases[] = {
        {2, {Take, TakeThroughBlock, Take}},     {3, {TakeThroughBlock, Event, Take}},
        {4, {Take, OtherLength, TakeThroughBlock}}, {5, {Take, Forget, PassOver}},
        {7, {TakeThroughBlock, PassOver, Event}}, {8, {Take, TakeThroughBlock, OtherLength}},
        {1, {Take, Event, PassOver}},            {11, {Take, Event, TakeThroughBlock}},
        {13, {OtherLength, Take, PassOver}},      {16, {Take, Forget, Event}},
    };
    const uint32_t csr = _mm_getcsr();
    std::mt19937 random(20261221);
    FlexEnvelopeLanes renderer;
    for (const bool wide : {false, true}) {
        if (wide && !FlexEnvelopeLanes::WideAvailable()) {
            std::printf("no eight-lane vectors on this processor: the four-lane form alone\n");
            break;
        }
        renderer.wide = wide;
        for (const Case& table : cases)
            for (int32_t c = 0; c < 40; ++c) {
                SCOPED_TRACE(testing::Message() << table.lanes << " lanes of " << (wide ? 8 : 4) << " a vector, case "
                                                << c);
                _mm_setcsr(c % 2 ? csr | 0x8040 : csr & ~0x8040u);
                const int32_t n = 2000 + int32_t(random() % 30000);
                std::vector<FlexLane> lanes;
                lanes.reserve(size_t(table.lanes));
                for (int32_t i = 0; i < table.lanes; ++i)
                    lanes.emplace_back(random, n);
                std::vector<int32_t> done(size_t(table.lanes), 0);
                for (int32_t block = 0;; ++block) {
                    std::vector<FlexEnvelope*> envelopes;
                    std::vector<int32_t> counts;
                    for (int32_t i = 0; i < table.lanes; ++i) {
                        FlexLane& lane = lanes[size_t(i)];
                        const int32_t sizes[] = {0, 1, 5, 31, 32, 33, 64, 100, 512, 1024, 1 + int32_t(random() % 1024)};
                        counts.push_back(std::min(sizes[random() % 11], lane.ApplyEventsAt(done[size_t(i)], n)));
                        envelopes.push_back(&lane.paired);
                    }
                    renderer.Render(envelopes.data(), counts.data(), table.lanes);
                    const Between between = table.between[block % 3];
                    for (int32_t i = 0; i < table.lanes; ++i) {
                        FlexLane& lane = lanes[size_t(i)];
                        int32_t count = counts[size_t(i)];
                        float* out = lane.out.data() + done[size_t(i)];
                        // Chunks of another size do not line up: such an
                        // envelope renders itself.
                        const bool inLanes = lane.paired.chunkSize == FlexEnvelopeLanes::ChunkFrames;
                        ASSERT_EQ(inLanes ? &renderer : nullptr, lane.paired.lanes);
                        // Every other lane takes the turn's way (the last lane
                        // forgets), the others their blocks.
                        const bool turn = between == Forget ? i == table.lanes - 1 : i % 2 == 0;
                        const Between way = turn ? between : Take;
                        if (!inLanes) {
                            EXPECT_FALSE(renderer.Adopt(lane.paired, out, count));
                            lane.paired.ProcessBlock(out, count);
                        } else if (way == Take) {
                            ASSERT_TRUE(renderer.Adopt(lane.paired, out, count));
                            lane.paired.lanes = nullptr;
                        } else if (way == TakeThroughBlock) {
                            lane.paired.ProcessBlock(out, count);
                            ASSERT_EQ(nullptr, lane.paired.lanes);
                        } else if (way == PassOver) {
                            count = 0;
                        } else {
                            // Whether the envelope still stands where it stood
                            // and asks for as many samples.
                            bool same = false;
                            if (way == Event) {
                                const FlexEvent event{done[size_t(i)],
                                                      random() % 2 ? FlexEvent::Release : FlexEvent::Restart};
                                const FlexEnvelope::RunningState before = lane.paired.Capture();
                                ApplyFlexEvent(lane.paired, event);
                                ApplyFlexEvent(lane.plain, event);
                                same = lane.paired.Capture() == before;
                            } else if (way == OtherLength) {
                                const int32_t other = std::max(count - 1 - int32_t(random() % 3), 0);
                                same = other == count;
                                count = other;
                            } else {
                                // Forgetting leaves the envelope pointing nowhere.
                                renderer.Clear();
                                ASSERT_EQ(nullptr, lane.paired.lanes);
                            }
                            ASSERT_EQ(same, renderer.Adopt(lane.paired, out, count));
                            lane.paired.lanes = nullptr;
                            if (!same)
                                lane.paired.ProcessBlock(out, count);
                        }
                        RenderPlainSteps(lane.plain, lane.expected.data() + done[size_t(i)], count);
                        done[size_t(i)] += count;
                    }
                    // A block not taken is left for good: the next rendering
                    // forgets it.
                    bool all = true;
                    for (int32_t i = 0; i < table.lanes; ++i)
                        all = all && done[size_t(i)] >= n;
                    if (all || HasFatalFailure())
                        break;
                }
                // Blocks passed over are forgotten with the rest: no envelope is
                // left pointing at the renderer.
                renderer.Clear();
                for (const FlexLane& lane : lanes)
                    ASSERT_EQ(nullptr, lane.paired.lanes);
                for (FlexLane& lane : lanes)
                    ExpectPlainSteps(lane.plain, lane.expected, lane.paired, lane.out);
                if (HasFatalFailure())
                    break;
            }
    }
    _mm_setcsr(csr);
}

// An envelope of the lanes' chunk size that took over the running state of
// one of another size may stand in a chunk longer than the lanes' own: its
// block, rendered ahead beside another, is still what it gives alone.
TEST(FlexEnvelope, LanesKeepARunningChunkTakenOverFromAnotherSize)
{
    struct Case {
        int32_t chunk;
        int32_t rendered;  // samples of the source before the take-over
    } cases[] = {{32, 10}, {64, 10}, {64, 32}, {64, 1}, {128, 70}};
    for (const Case& c : cases) {
        auto make = [] { return MakeFlex({{1.0f, 0.0f, 0.5f}, {200.0f, 1.0f, 0.3f}, {200.0f, 0.0f, 0.5f}}, 0, 1); };
        FlexEnvelope source = make();
        source.chunkSize = c.chunk;
        source.chunkFactor = 1.0f / float(c.chunk);
        std::vector<float> scratch(size_t(c.rendered));
        source.ProcessBlock(scratch.data(), c.rendered);
        FlexEnvelope paired = make(), plain = make(), beside = make();
        paired.CopyRunningState(source);
        plain.CopyRunningState(source);
        SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << ", samples left " << paired.samplesLeft);
        FlexEnvelopeLanes renderer;
        FlexEnvelope* envelopes[] = {&paired, &beside};
        const int32_t counts[] = {512, 512};
        renderer.Render(envelopes, counts, 2);
        std::vector<float> out(512), expected(512), besideOut(512);
        paired.ProcessBlock(out.data(), 512);
        beside.ProcessBlock(besideOut.data(), 512);
        RenderPlainSteps(plain, expected.data(), 512);
        ExpectPlainSteps(plain, expected, paired, out);
        renderer.Clear();
    }
}

// A released envelope's level ceiling bounds everything it gives from then
// on and never rises; before the release, and after a phase is set from a
// record, it is unbounded. A release that rises again keeps the level it
// rises to in its ceiling while falling to 0 first.
TEST(FlexEnvelope, AReleasedLevelCeilingBoundsEverythingAfterIt)
{
    const float slope = 0.997764f;
    struct Case {
        const char* name;
        std::vector<FlexEnvelope::Point> points;
        int32_t loopStart, loopEnd;
        // The highest level a point after the release's first reaches.
        float laterLevel;
    };
    const Case cases[] = {
        {"a release into silence", {{1.0f, 1.0f, 0.5f}, {10.0f, 0.8f, 0.5f}, {300.0f, 0.0f, slope}}, 0, 1, 0.0f},
        {"a release rising again",
         {{1.0f, 1.0f, 0.5f}, {10.0f, 1.0f, 0.5f}, {50.0f, 0.0f, slope}, {100.0f, 0.5f, 0.5f},
          {200.0f, 0.0f, slope}},
         0, 1, 0.5f},
        {"a release to a level held", {{1.0f, 1.0f, 0.5f}, {10.0f, 0.3f, 0.5f}, {30.0f, 0.1f, 0.5f}}, 0, 1, 0.1f},
        {"a negative release", {{1.0f, -1.0f, 0.5f}, {10.0f, -0.5f, 0.5f}, {100.0f, 0.0f, slope}}, 0, 1, 0.0f},
    };
    constexpr int32_t ReleaseAt = 32 * 100, Frames = 44100;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FlexEnvelope envelope;
        envelope.SetSampleRate(44100.0f);
        for (size_t i = 0; i < k.points.size(); ++i)
            envelope.SetPoint(int32_t(i), k.points[i].time, k.points[i].level, k.points[i].curve);
        envelope.SetLastPoint(int32_t(k.points.size()) - 1);
        envelope.SetLoop(k.loopStart, k.loopEnd);
        envelope.StartVoice();
        std::vector<float> out(32);
        double ceiling = Modulator::Unbounded;
        bool laterSeen = false;
        for (int32_t done = 0; done < Frames; done += 32) {
            if (done == ReleaseAt)
                envelope.Release(0);
            envelope.ProcessBlock(out.data(), 32);
            for (float v : out)
                ASSERT_LE(std::fabs(double(v)), ceiling) << "at " << done;
            const double now = envelope.ReleasedLevelCeiling();
            if (done < ReleaseAt) {
                EXPECT_EQ(Modulator::Unbounded, now) << "at " << done;
                continue;
            }
            ASSERT_LE(now, ceiling) << "the ceiling rose at " << done;
            ceiling = now;
            // The release's segment starts at the next chunk.
            if (done == ReleaseAt + 32)
                EXPECT_GE(ceiling, double(k.laterLevel));
            laterSeen = laterSeen || ceiling < 1.0;
        }
        EXPECT_TRUE(laterSeen) << "the ceiling fell after the release";
        EXPECT_LT(ceiling, std::fabs(double(k.points.back().level)) + 1e-3) << "it ends at the last level";
        ModulatorPhase phase;
        envelope.GetPhase(phase);
        envelope.SetPhase(phase);
        EXPECT_EQ(Modulator::Unbounded, envelope.ReleasedLevelCeiling()) << "a record does not tell the segment";
    }
}

// The sinc reads of the high and perfect qualities against independent
// references: the tables against scipy's Kaiser-windowed sinc; the reads'
// tap counts, impulse weights and constants; the point read and the three
// run forms against one another; tone gains against the tabulated
// prototype's frequency response (numpy) and tones past the output's
// Nyquist frequency; band-limited signals, also across loop wraps, against
// their exact values.

#include "tests/engine/KernelBuild.h"
#include "tests/support/Commands.h"
#include "tests/voice/KernelFixture.h"
#include "voice/SincTable.h"

#include <gtest/gtest.h>
#include <samplerate.h>
#include <soxr.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

namespace {

int64_t SincUlpsApart(float a, float b)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    // Negative floats to a scale that continues the positive one downward.
    int64_t la = ia < 0 ? int64_t(INT32_MIN) - ia : ia;
    int64_t lb = ib < 0 ? int64_t(INT32_MIN) - ib : ib;
    return la > lb ? la - lb : lb - la;
}

// The four shared tables, as the voice start builds them.
const SincTable* const SincTablesInBuildOrder[] = {&PerfectDownTable, &PerfectUpTable, &HighDownTable, &HighUpTable};

TEST(SincTables, EntriesAreTheKaiserWindowedSinc)
{
    BuildSincTables();
    std::istringstream reference(RunPython(
        "import numpy as np\n"
        "from scipy.special import i0\n"
        "for Z, c, b in [(25, 0.9, 5.6), (25, 1.03, 9.0), (9, 0.82, 6.6), (9, 1.03, 9.0)]:\n"
        "    c = float(np.float32(c)); b = float(np.float32(b))\n"
        "    W = 128 * ((Z - 1) // 2); m = np.arange(1, W + 1); x = np.pi * m / 128\n"
        "    v = np.empty(W + 1); v[0] = c\n"
        "    v[1:] = np.sin(c * x) / x * i0(b * np.sqrt(np.maximum(0, 1 - (m / W) ** 2))) / i0(b)\n"
        "    print(Z, W, ' '.join(str(int(w)) for w in v.astype(np.float32).view(np.uint32)))\n"));
    for (const SincTable* table : SincTablesInBuildOrder) {
        int32_t crossings = 0, wing = 0;
        reference >> crossings >> wing;
        ASSERT_EQ(table->zeroCrossings, crossings);
        ASSERT_EQ(table->wingLength, wing);
        EXPECT_EQ(table->wingLength, crossings == 25 ? 1536 : 512);
        EXPECT_EQ(table->entriesPerZeroCrossing, 128);
        const size_t w = size_t(wing);
        ASSERT_EQ(table->values.size(), w + 1 + 512);
        ASSERT_EQ(table->deltas.size(), w + 512);
        ASSERT_EQ(table->pairs.size(), w + 512);
        for (size_t m = 0; m <= w; ++m) {
            uint32_t bits = 0;
            reference >> bits;
            float expected;
            std::memcpy(&expected, &bits, sizeof expected);
            ASSERT_LE(SincUlpsApart(table->values[m], expected), 2) << crossings << " " << m;
        }
        for (size_t m = 0; m < w; ++m) {
            ASSERT_EQ(table->deltas[m], table->values[m + 1] - table->values[m]) << m;
            ASSERT_EQ(table->pairs[m].value, table->values[m]) << m;
            ASSERT_EQ(table->pairs[m].delta, table->deltas[m]) << m;
        }
        // The slack past the wing reads zero, with no spare entry at all.
        for (size_t m = w + 1; m < table->values.size(); ++m)
            ASSERT_EQ(table->values[m], 0.0f) << m;
        for (size_t m = w; m < table->deltas.size(); ++m) {
            ASSERT_EQ(table->deltas[m], 0.0f) << m;
            ASSERT_EQ(table->pairs[m].value, 0.0f) << m;
            ASSERT_EQ(table->pairs[m].delta, 0.0f) << m;
        }
    }
}

TEST(SincTables, TheVoiceQualityPicksItsPair)
{
    BuildSincTables();
    struct Case {
        int32_t group;
        bool offline;
        int32_t preference;
        int32_t quality;
    } cases[] = {
        {0, false, 2, 0}, {1, false, 0, 1}, {2, false, 0, 2}, {0, true, 2, 2}, {2, true, 3, 2},
        {2, true, 0, 0},  {1, true, 9, 1},  {1, true, -4, 0}, {0, true, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceInterpolationQuality(c.group, c.offline, c.preference), c.quality)
            << c.group << " " << c.offline << " " << c.preference;
    EXPECT_EQ(SincTablesForQuality(QualityHigh).down, &HighTableA);
    EXPECT_EQ(SincTablesForQuality(QualityHigh).up, &HighTableB);
    EXPECT_EQ(SincTablesForQuality(QualityPerfect).down, &PerfectTableA);
    EXPECT_EQ(SincTablesForQuality(QualityPerfect).up, &PerfectTableB);
    EXPECT_EQ(SincTablesForQuality(QualityStandard).down, nullptr);
    EXPECT_EQ(SincTablesForQuality(7).up, nullptr);
}

// A mono float sample for point reads from frame 0.
struct SincPointSample {
    explicit SincPointSample(int32_t frames) : data(1, frames), frames(frames) {}
    float Read(SincTablePair pair, int32_t index, float phase, float r)
    {
        return SincRead<FloatSamples, Dir::Fwd>::One(data.Frame(0, 0), {pair.down, pair.up, 0, frames}, index,
                                                     phase, r);
    }
    // The frames that weigh in a read: those an impulse shows through.
    int32_t Taps(SincTablePair pair, int32_t index, float phase, float r)
    {
        int32_t taps = 0;
        for (int32_t q = 0; q < frames; ++q) {
            data.SetFloat(0, q, 1.0f);
            taps += Read(pair, index, phase, r) != 0.0f;
            data.SetFloat(0, q, 0.0f);
        }
        return taps;
    }
    KernelSample<FloatSamples> data;
    int32_t frames;
};

TEST(SincReads, TapsImpulsesAndConstantsFollowTheTables)
{
    BuildSincTables();
    const SincTablePair high = SincTablesForQuality(QualityHigh);
    const SincTablePair perfect = SincTablesForQuality(QualityPerfect);
    SincPointSample probe(300);
    struct TapCase {
        SincTablePair pair;
        float r;
        int32_t index;
        float phase;
        int32_t taps;
    } tapCases[] = {
        {perfect, 1.0f, 150, 1.0f, 23},  {perfect, 1.0f, 150, 1.5f, 24}, {perfect, 0.5f, 150, 1.0f, 23},
        {perfect, 0.5f, 150, 1.25f, 24}, {perfect, 2.0f, 150, 1.0f, 47}, {perfect, 2.0f, 150, 1.5f, 48},
        {high, 1.0f, 150, 1.0f, 7},      {high, 1.0f, 150, 1.75f, 8},    {high, 0.5f, 150, 1.0f, 7},
        {high, 2.0f, 150, 1.0f, 15},     {high, 2.0f, 150, 1.5f, 16},
        // Wings cut at the data's ends: at frame 0 the left wing keeps the
        // frame itself; at the last frame the right wing keeps only it.
        {perfect, 1.0f, 1, 1.0f, 12},    {perfect, 1.0f, 299, 1.5f, 13}, {high, 2.0f, 1, 1.0f, 8},
        {high, 2.0f, 300, 1.0f, 8},
    };
    for (const TapCase& c : tapCases)
        EXPECT_EQ(probe.Taps(c.pair, c.index, c.phase, c.r), c.taps)
            << c.pair.down->zeroCrossings << " r " << c.r << " index " << c.index << " phase " << c.phase;

    // An impulse v under the read position at phase 0 weighs the up table's
    // cutoff, or the down table's times the gain 1 / r; the switch lies at
    // exactly 1.0.
    struct ImpulseCase {
        SincTablePair pair;
        float r;
        float weight;
    } impulseCases[] = {
        {perfect, 1.0f, 1.03f},  {high, 1.0f, 1.03f},  {perfect, 0.25f, 1.03f},
        {high, 2.0f, 0.41f},     {perfect, 2.0f, 0.45f}, {perfect, std::nextafter(1.0f, 2.0f), 0.9f},
        {high, std::nextafter(1.0f, 2.0f), 0.82f},
    };
    probe.data.SetFloat(0, 149, 0.5f);
    for (const ImpulseCase& c : impulseCases)
        EXPECT_NEAR(probe.Read(c.pair, 150, 1.0f, c.r), 0.5f * c.weight, 1e-7f)
            << c.pair.down->zeroCrossings << " r " << c.r;

    // A constant away from the ends, at every table, phase and step up to 8.
    for (int32_t f = 0; f < 300; ++f)
        probe.data.SetFloat(0, f, 0.5f);
    for (SincTablePair pair : {high, perfect})
        for (float r : {0.05f, 0.5f, 0.77f, 1.0f, 1.01f, 1.5f, 2.0f, 3.3f, 4.0f, 8.0f})
            for (float phase : {1.0f, 1.125f, 1.5f, 1.9f})
                EXPECT_NEAR(probe.Read(pair, 150, phase, r), 0.5f, 0.0005f)
                    << pair.down->zeroCrossings << " r " << r << " phase " << phase;
}

// One run of a sinc body on a segment's read from position, and the state
// it leaves.
struct SincRun {
    std::vector<float> out;
    RunState state;
};

enum class SincForm { Direct, Ring, Grouped };

template <typename Format, Step S, Dir D>
SincRun RunSincForm(KernelSample<Format>& data, SincTablePair pair, SincForm form, int32_t position, float step,
                    const float* factors, int32_t limit, float phase)
{
    const int32_t frames = data.sample.frameCount;
    static std::vector<float> ring(SincRingSize);
    SincRun run{std::vector<float>(400, -9.0f), {400, 1, phase}};
    const uint8_t* readPointer = data.Frame(0, D == Dir::Fwd ? position : frames - 1 - position);
    RunInputs in{readPointer, run.out.data(), factors, SplitStep(_mm_set_ss(step)), step, limit, 0, 0, 1.0f,
                 {pair.down, pair.up, -position, frames - position},
                 form == SincForm::Ring ? ring.data() : nullptr};
    KernelBuild build(form == SincForm::Grouped);
    ResamplingKernel<Format, S, D, Interp::Sinc, Xfade::None, LoopMod::None>::Render(in, run.state);
    return run;
}

template <typename Format, Step S, Dir D>
void ExpectSincFormsAgree(SincTablePair pair, uint32_t seed)
{
    std::minstd_rand random(seed);
    // Long enough that the ring form's window goes back to the start of its
    // buffer several times at the largest steps.
    const int32_t frames = 12000;
    KernelSample<Format> data(1, frames);
    for (int32_t f = 0; f < frames; ++f)
        data.SetInt16(0, f, f % 61 == 0 ? int16_t(f % 2 ? -32768 : 32767) : int16_t(random()));
    std::vector<float> factors(400);
    for (float& factor : factors)
        factor = 0.3f + float(random() % 1000) / 300.0f;
    for (int32_t position : {0, 7, 1000, frames - 15, frames - 1})
        for (float step : {0.5f, 0.77f, 1.0f, 1.25f, 1.7f, 8.0f, 256.0f})
            // Limits as the kernel sets them: never past the data's end.
            for (int32_t limit : {frames - position + 1, std::min(40, frames - position + 1)})
                for (float phase : {1.0f, 1.37f}) {
                    const float* f = S == Step::PerFrame ? factors.data() : nullptr;
                    std::ostringstream what;
                    what << pair.down->zeroCrossings << " position " << position << " step " << step << " limit "
                         << limit << " phase " << phase;
                    SincRun direct = RunSincForm<Format, S, D>(data, pair, SincForm::Direct, position, step, f,
                                                               limit, phase);
                    // The point read at every index and phase the run passes.
                    int32_t index = 1;
                    __m128 p = _mm_set_ss(phase);
                    const int32_t written = 400 - direct.state.framesLeft;
                    const uint8_t* readPointer = data.Frame(0, D == Dir::Fwd ? position : frames - 1 - position);
                    for (int32_t k = 0; k < written; ++k) {
                        float r = S == Step::Const ? step : HoldStep(step * factors[size_t(k)]);
                        float expected = SincRead<Format, D>::One(readPointer, {pair.down, pair.up, -position,
                                                                                frames - position},
                                                                  index, _mm_cvtss_f32(p), r);
                        ASSERT_EQ(direct.out[size_t(k)], expected) << what.str() << " frame " << k;
                        AdvancePosition(index, p, SplitStep(_mm_set_ss(r)));
                    }
                    EXPECT_EQ(direct.state.index, index) << what.str();
                    EXPECT_GE(direct.state.index, std::min(limit, 1 + int32_t(400 * std::min(step, 0.5f))));
                    if constexpr (D == Dir::Fwd) {
                        std::vector<SincForm> others{SincForm::Grouped};
                        if (S == Step::Const)
                            others.push_back(SincForm::Ring);
                        for (SincForm form : others) {
                            SincRun other = RunSincForm<Format, S, D>(data, pair, form, position, step, f, limit,
                                                                      phase);
                            EXPECT_EQ(other.state.framesLeft, direct.state.framesLeft) << what.str();
                            EXPECT_EQ(other.state.index, direct.state.index) << what.str();
                            EXPECT_EQ(other.state.phase, direct.state.phase) << what.str();
                            for (size_t k = 0; k < other.out.size(); ++k) {
                                if (form == SincForm::Ring)
                                    ASSERT_EQ(other.out[k], direct.out[k]) << what.str() << " ring frame " << k;
                                else
                                    ASSERT_NEAR(other.out[k], direct.out[k], 1e-6f)
                                        << what.str() << " grouped frame " << k;
                            }
                        }
                    }
                }
}

TEST(SincReads, PointReadAndRunFormsAgreeAndStopAlike)
{
    BuildSincTables();
    for (int32_t quality : {QualityHigh, QualityPerfect}) {
        const SincTablePair pair = SincTablesForQuality(quality);
        ExpectSincFormsAgree<Int16Samples, Step::Const, Dir::Fwd>(pair, 1);
        ExpectSincFormsAgree<Int24Samples, Step::Const, Dir::Fwd>(pair, 2);
        ExpectSincFormsAgree<FloatSamples, Step::PerFrame, Dir::Fwd>(pair, 3);
        ExpectSincFormsAgree<Int24Samples, Step::Const, Dir::Bwd>(pair, 4);
        ExpectSincFormsAgree<Int16Samples, Step::PerFrame, Dir::Bwd>(pair, 5);
    }
    // A run that reaches its limit: from index 1 at step 1 with the limit
    // 40, every form writes 39 frames and stops at index 40.
    KernelSample<FloatSamples> data(1, 100);
    for (SincForm form : {SincForm::Direct, SincForm::Ring, SincForm::Grouped}) {
        SincRun run = RunSincForm<FloatSamples, Step::Const, Dir::Fwd>(data, SincTablesForQuality(QualityHigh),
                                                                       form, 0, 1.0f, nullptr, 40, 1.0f);
        EXPECT_EQ(run.state.framesLeft, 400 - 39);
        EXPECT_EQ(run.state.index, 40);
        EXPECT_EQ(run.out[39], -9.0f);
    }
    // Float data holding an infinity: frames whose wings reach it are not
    // finite, those beside them are; the ring form gives the same bits as
    // the point reads either way.
    data.SetFloat(0, 50, std::numeric_limits<float>::infinity());
    data.SetFloat(0, 61, 0.25f);
    for (int32_t quality : {QualityHigh, QualityPerfect})
        for (float step : {0.77f, 2.0f}) {
            const SincTablePair pair = SincTablesForQuality(quality);
            SincRun direct = RunSincForm<FloatSamples, Step::Const, Dir::Fwd>(data, pair, SincForm::Direct, 0, step,
                                                                              nullptr, 101, 1.0f);
            SincRun ring = RunSincForm<FloatSamples, Step::Const, Dir::Fwd>(data, pair, SincForm::Ring, 0, step,
                                                                            nullptr, 101, 1.0f);
            for (size_t k = 0; k < direct.out.size(); ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(ring.out[k]), std::bit_cast<uint32_t>(direct.out[k]))
                    << quality << " step " << step << " frame " << k;
        }
}

// Runs that have nothing to render: a count of 0 (or below), or a start
// at the limit. Every form writes nothing and hands the state back as it
// came.
TEST(SincReads, RunsWithNothingToRenderLeaveTheirStateAlone)
{
    BuildSincTables();
    KernelSample<FloatSamples> data(1, 100);
    for (int32_t f = 0; f < 100; ++f)
        data.SetFloat(0, f, 0.25f);
    static std::vector<float> ring(SincRingSize);
    const std::vector<float> factors(8, 1.5f);
    struct Case {
        int32_t count, limit;
    } cases[] = {{0, 50}, {-2, 50}, {8, 1}, {8, 0}};
    for (const Case& c : cases)
        for (bool sse : {false, true})
            for (bool useRing : {false, true}) {
                std::vector<float> out(8, -9.0f);
                RunInputs in{data.Frame(0, 20), out.data(), factors.data(), SplitStep(_mm_set_ss(1.5f)), 1.5f,
                             c.limit, 0, 0, 1.0f, {&HighDownTable, &HighUpTable, -20, 80},
                             useRing ? ring.data() : nullptr};
                KernelBuild build(sse);
                RunState constant{c.count, 1, 1.25f};
                ResamplingKernel<FloatSamples, Step::Const, Dir::Fwd, Interp::Sinc, Xfade::None,
                                 LoopMod::None>::Render(in, constant);
                RunState perFrame{c.count, 1, 1.25f};
                ResamplingKernel<FloatSamples, Step::PerFrame, Dir::Fwd, Interp::Sinc, Xfade::None,
                                 LoopMod::None>::Render(in, perFrame);
                RunState backward{c.count, 1, 1.25f};
                ResamplingKernel<FloatSamples, Step::Const, Dir::Bwd, Interp::Sinc, Xfade::None,
                                 LoopMod::None>::Render(in, backward);
                for (const RunState& state : {constant, perFrame, backward}) {
                    EXPECT_EQ(c.count, state.framesLeft) << c.count << " " << c.limit;
                    EXPECT_EQ(1, state.index);
                    EXPECT_EQ(1.25f, state.phase);
                }
                EXPECT_EQ(std::vector<float>(8, -9.0f), out) << c.count << " " << c.limit;
            }
}

// The positions a voice passes from a start at a step: each as its index
// and phase, exactly as the kernel steps them.
std::vector<double> SincPositions(double start, float step, int32_t frames)
{
    std::vector<double> positions;
    int32_t index = int32_t(std::floor(start));
    __m128 phase = _mm_set_ss(1.0f + float(start - std::floor(start)));
    for (int32_t k = 0; k < frames; ++k) {
        positions.push_back(double(index) + double(_mm_cvtss_f32(phase)) - 1.0);
        AdvancePosition(index, phase, SplitStep(_mm_set_ss(step)));
    }
    return positions;
}

// Plays frames output frames of a voice of the quality from start at the
// step; a step of exactly 1 is given as per-frame factors so that it is
// interpolated.
std::vector<float> PlaySinc(KernelSample<FloatSamples>& data, LoopTable& table, int32_t loop, int32_t quality,
                            int32_t start, float step, int32_t frames)
{
    Voice voice;
    StartVoice(voice, data.sample, table, loop, start);
    voice.interpolationTables[0] = SincTablesForQuality(quality).down;
    voice.interpolationTables[1] = SincTablesForQuality(quality).up;
    std::vector<float> ones(size_t(frames), 1.0f);
    KernelOutputs out(1, frames);
    while (out.done < frames)
        out.Render(data, voice, std::min(1024, frames - out.done), step, step == 1.0f ? ones.data() : nullptr);
    return out.channels[0];
}

// The amplitude of the tone of frequency f (cycles per frame) in values, by
// least squares.
double SincToneAmplitude(const std::vector<float>& values, double f)
{
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (size_t n = 0; n < values.size(); ++n) {
        double c = std::cos(2 * std::numbers::pi * f * double(n));
        double s = std::sin(2 * std::numbers::pi * f * double(n));
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += values[n] * c;
        xs += values[n] * s;
    }
    double det = cc * ss - cs * cs;
    double a = (xc * ss - xs * cs) / det;
    double b = (xs * cc - xc * cs) / det;
    return std::hypot(a, b);
}

TEST(SincAccuracy, ToneGainsFollowThePrototypeAndAliasesStayDown)
{
    BuildSincTables();
    struct Tone {
        int32_t quality;
        float ratio;
        // Stored cycles per frame.
        double f;
        bool down;
        double measuredDb;
    };
    std::vector<Tone> tones;
    for (int32_t quality : {QualityHigh, QualityPerfect})
        for (float ratio : {0.5f, 1.0f, 2.0f, 3.3f}) {
            std::vector<double> fractions;
            if (ratio <= 1.0f)
                fractions = {0.02, 0.1, 0.2, 0.3};
            else
                for (double q : {0.1, 0.4, 0.7, 0.85, 0.95, 1.1, 1.3, 1.5, 1.8})
                    fractions.push_back(q * 0.5 / ratio);
            for (double f : fractions)
                tones.push_back({quality, ratio, f, ratio > 1.0f, 0.0});
        }
    const int32_t outputFrames = 8192;
    // The tabulated prototype's response at the phases the voice passes:
    // a read at phase t weighs the tone by G(t), the sum over its taps at
    // distances d of g·h(|d|·s)·e^(−2πi·f·d), h the table linearly
    // interpolated; the tone in the output is the mean of G over the reads.
    std::ostringstream script;
    script << "import numpy as np\nfrom scipy.special import i0\n"
              "def wing(Z, c, b):\n"
              "    c = float(np.float32(c)); b = float(np.float32(b))\n"
              "    W = 128 * ((Z - 1) // 2); m = np.arange(1, W + 1); x = np.pi * m / 128\n"
              "    v = np.empty(W + 1); v[0] = c\n"
              "    v[1:] = np.sin(c * x) / x * i0(b * np.sqrt(np.maximum(0, 1 - (m / W) ** 2))) / i0(b)\n"
              "    return v.astype(np.float32).astype(np.float64)\n"
              "tables = {(1, 1): wing(9, 0.82, 6.6), (1, 0): wing(9, 1.03, 9.0),"
              " (2, 1): wing(25, 0.9, 5.6), (2, 0): wing(25, 1.03, 9.0)}\n"
              "def response(q, r, f, frames):\n"
              "    d = r > 1; v = tables[(q, int(d))]; W = len(v) - 1\n"
              "    s = 128 / r if d else 128.0; g = 1 / r if d else 1.0\n"
              "    p = np.arange(frames) * r; t = (p - np.floor(p))[:, None]\n"
              "    k = np.arange(int(W / s) + 2)[None, :]\n"
              "    G = 0\n"
              "    for dist in (t + k, -(1 - t + k)):\n"
              "        u = np.abs(dist) * s\n"
              "        h = np.where(u < W, np.interp(np.minimum(u, W), np.arange(W + 1), v), 0)\n"
              "        G = G + (g * h * np.exp(-2j * np.pi * f * dist)).sum(axis=1)\n"
              "    return abs(G.mean())\n";
    script << "tones = [";
    for (const Tone& t : tones)
        script << "(" << t.quality << "," << double(t.ratio) << "," << t.f << "),";
    script << "]\nfor q, r, f in tones:\n"
              "    print(20 * np.log10(max(response(q, r, f, " << outputFrames << "), 1e-30)))\n";
    std::istringstream reference(RunPython(script.str()));
    for (Tone& t : tones) {
        const int32_t frames = 4000 + int32_t(float(outputFrames) * t.ratio);
        KernelSample<FloatSamples> data(1, frames);
        for (int32_t n = 0; n < frames; ++n)
            data.SetFloat(0, n, float(0.5 * std::sin(2 * std::numbers::pi * t.f * n)));
        LoopTable table;
        std::vector<float> out = PlaySinc(data, table, Voice::NoLoop, t.quality, 2000, t.ratio, outputFrames);
        // Where the tone lands in the output, folded into 0 … 0.5.
        double fo = std::fmod(t.f * double(t.ratio), 1.0);
        fo = std::min(fo, 1.0 - fo);
        double measured = 20 * std::log10(SincToneAmplitude(out, fo) / 0.5);
        double expected = 0;
        reference >> expected;
        std::ostringstream what;
        what << "quality " << t.quality << " ratio " << t.ratio << " f " << t.f << ": " << measured << " dB, "
             << expected << " dB";
        if (expected >= -80.0) {
            EXPECT_NEAR(measured, expected, 0.5) << what.str();
        }
        const double outputNyquistShare = t.f * double(t.ratio) / 0.5;
        if (t.quality == QualityPerfect && outputNyquistShare >= 1.1) {
            EXPECT_LE(measured, -60.0) << what.str();
        }
        if (t.quality == QualityHigh && outputNyquistShare >= 1.3) {
            EXPECT_LE(measured, -45.0) << what.str();
        }
    }
}

// The signal-to-error ratio in dB of values against the exact ones.
double SincSnr(const std::vector<float>& values, const std::vector<double>& exact)
{
    double signal = 0, error = 0;
    for (size_t n = 0; n < values.size(); ++n) {
        signal += exact[n] * exact[n];
        error += (values[n] - exact[n]) * (values[n] - exact[n]);
    }
    return 10 * std::log10(signal / error);
}

TEST(SincAccuracy, BandLimitedSignalsAreReconstructed)
{
    BuildSincTables();
    std::minstd_rand random(11);
    const int32_t outputFrames = 4096;
    for (float ratio : {0.5f, 0.77f, 1.5f, 2.0f, 3.3f}) {
        // Seven tones below half the lower of the two Nyquist frequencies;
        // the sample lies far enough around the voice that no read reaches
        // its ends.
        std::vector<std::pair<double, double>> tones;
        const double top = 0.25 * std::min(1.0, 1.0 / double(ratio));
        for (int32_t k = 0; k < 7; ++k)
            tones.push_back({top * (0.05 + 0.95 * double(random() % 1000) / 1000.0), double(random() % 628) / 100});
        auto signal = [&](double p) {
            double v = 0;
            for (auto [f, phi] : tones)
                v += 0.12 * std::sin(2 * std::numbers::pi * f * p + phi);
            return v;
        };
        const int32_t frames = 4000 + int32_t(float(outputFrames) * ratio);
        KernelSample<FloatSamples> data(1, frames);
        for (int32_t n = 0; n < frames; ++n)
            data.SetFloat(0, n, float(signal(n)));
        std::vector<double> exact;
        for (double p : SincPositions(2000, ratio, outputFrames))
            exact.push_back(signal(p));
        for (int32_t quality : {QualityHigh, QualityPerfect}) {
            LoopTable table;
            double snr = SincSnr(PlaySinc(data, table, Voice::NoLoop, quality, 2000, ratio, outputFrames), exact);
            EXPECT_GE(snr, quality == QualityPerfect ? 70.0 : 30.0) << "quality " << quality << " ratio " << ratio;
        }
    }

    // A loop of whole periods in a periodic sample: the reads across its
    // seam are those of the signal, wrap after wrap.
    auto periodic = [](double p) {
        return 0.3 * std::sin(2 * std::numbers::pi * 3 * p / 1024) + 0.2 * std::sin(2 * std::numbers::pi * 61 * p / 1024 + 1);
    };
    KernelSample<FloatSamples> data(1, 8192);
    for (int32_t n = 0; n < 8192; ++n)
        data.SetFloat(0, n, float(periodic(n)));
    for (float ratio : {0.77f, 2.0f}) {
        std::vector<double> exact;
        for (double p : SincPositions(4100, ratio, outputFrames))
            exact.push_back(periodic(p));
        for (int32_t quality : {QualityHigh, QualityPerfect}) {
            LoopTable table;
            table.Set(0, SampleLoopUntilEnd, 4096, 1024);
            double snr = SincSnr(PlaySinc(data, table, 0, quality, 4100, ratio, outputFrames), exact);
            EXPECT_GE(snr, quality == QualityPerfect ? 70.0 : 30.0) << "looped quality " << quality << " ratio " << ratio;
        }
    }
}

TEST(SincAccuracy, VoicesAgreeWithTheResamplingLibraries)
{
    // libsamplerate's best sinc converter and soxr's very high quality on the
    // same band-limited signal from its first frame: the voice's frames
    // agree with theirs to the quality's bound, the first and last frames
    // (where the signal starts and ends) left out.
    BuildSincTables();
    std::minstd_rand random(23);
    const int32_t outputFrames = 4096;
    const int32_t edge = 200;
    for (float ratio : {0.5f, 0.77f, 1.5f, 2.0f, 3.3f}) {
        std::vector<std::pair<double, double>> tones;
        const double top = 0.25 * std::min(1.0, 1.0 / double(ratio));
        for (int32_t k = 0; k < 7; ++k)
            tones.push_back({top * (0.05 + 0.95 * double(random() % 1000) / 1000.0), double(random() % 628) / 100});
        const int32_t frames = int32_t(float(outputFrames) * ratio) + 2 * edge;
        std::vector<float> values(static_cast<size_t>(frames));
        KernelSample<FloatSamples> data(1, frames);
        for (int32_t n = 0; n < frames; ++n) {
            double v = 0;
            for (auto [f, phi] : tones)
                v += 0.12 * std::sin(2 * std::numbers::pi * f * n + phi);
            values[size_t(n)] = float(v);
            data.SetFloat(0, n, float(v));
        }
        std::vector<float> fromLibsamplerate(outputFrames), fromSoxr(outputFrames);
        SRC_DATA src{};
        src.data_in = values.data();
        src.input_frames = frames;
        src.data_out = fromLibsamplerate.data();
        src.output_frames = outputFrames;
        src.src_ratio = 1.0 / double(ratio);
        ASSERT_EQ(src_simple(&src, SRC_SINC_BEST_QUALITY, 1), 0);
        ASSERT_GE(src.output_frames_gen, outputFrames - edge);
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
        size_t made = 0;
        ASSERT_EQ(soxr_oneshot(double(ratio), 1.0, 1, values.data(), size_t(frames), nullptr, fromSoxr.data(),
                               size_t(outputFrames), &made, &io, &quality, nullptr),
                  nullptr);
        ASSERT_GE(made, size_t(outputFrames - edge));
        for (int32_t q : {QualityHigh, QualityPerfect}) {
            LoopTable table;
            std::vector<float> voice = PlaySinc(data, table, Voice::NoLoop, q, 0, ratio, outputFrames);
            const double bound = q == QualityPerfect ? 70.0 : 30.0;
            for (const std::vector<float>* peer : {&fromLibsamplerate, &fromSoxr}) {
                std::vector<float> mine(voice.begin() + edge, voice.end() - edge);
                std::vector<double> theirs(peer->begin() + edge, peer->end() - edge);
                EXPECT_GE(SincSnr(mine, theirs), bound)
                    << "quality " << q << " ratio " << ratio << (peer == &fromSoxr ? " soxr" : " libsamplerate");
            }
        }
    }
}

} // namespace

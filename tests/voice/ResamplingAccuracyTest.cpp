// What the resampling kernel plays, against independent references: the
// pitch of sines by numpy's FFT, and the 4-point interpolation against the
// analytic signal: cubic polynomials reproduced, sines within the
// interpolation's error bound, also across the wraps and cross-fades of
// whole-period loops, fixed or snapped while the modulation moves them.

#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// A mono float sample of frames frames holding value(frame).
template <typename Value>
std::unique_ptr<KernelSample<FloatSamples>> FloatSample(int32_t frames, Value value)
{
    auto data = std::make_unique<KernelSample<FloatSamples>>(1, frames);
    for (int32_t f = 0; f < frames; ++f)
        data->SetFloat(0, f, float(value(double(f))));
    return data;
}

// Plays frames frames of a voice of the sample from position (+ fraction),
// at a step of pitchFactor, or of pitchFactor × factors when given; one
// block of 1024 frames after the other.
std::vector<float> Play(KernelSample<FloatSamples>& data, LoopTable& table, int32_t loop, double start,
                        int32_t direction, int32_t frames, float pitchFactor, const std::vector<float>& factors = {})
{
    Voice voice;
    StartVoice(voice, data.sample, table, loop, int32_t(std::floor(start)), direction);
    voice.playFraction = float(start - std::floor(start));
    KernelOutputs out(1, frames);
    while (out.done < frames)
        out.Render(data, voice, std::min(1024, frames - out.done), pitchFactor,
                   factors.empty() ? nullptr : factors.data());
    return out.channels[0];
}

// The positions the frames are read at when every step is a multiple of
// 1/16 (so that the kernel's sums are exact): start, then each step added;
// a loop of the given start and length is wrapped at its end.
std::vector<double> Positions(double start, int32_t frames, float pitchFactor, const std::vector<float>& factors,
                              int64_t loopStart = 0, int64_t loopLength = 0)
{
    std::vector<double> positions;
    double x = start;
    for (int32_t k = 0; k < frames; ++k) {
        positions.push_back(x);
        x += double(pitchFactor) * (factors.empty() ? 1.0 : factors[size_t(k)]);
        if (loopLength > 0 && x >= double(loopStart + loopLength))
            x -= double(loopLength);
    }
    return positions;
}

// The frame a position of a backward voice stands for.
double Mirrored(double position, int32_t frames) { return double(frames) - 1.0 - position; }

TEST(ResamplingAccuracy, SinesPlayAtTheirRatioToATenthOfACent)
{
    const double f0 = 0.0123; // cycles per stored frame
    const int32_t frames = 16384;
    auto data = FloatSample(65536, [&](double x) { return 0.5 * std::sin(2.0 * M_PI * f0 * x); });
    LoopTable table;
    struct Case {
        float pitchFactor;
        float factor; // per frame; 0: none
        double ratio;
    };
    const Case cases[] = {{0.5f, 0.0f, 0.5}, {1.5f, 0.0f, 1.5}, {3.0f, 0.0f, 3.0},
                          {1.0f, 0.5f, 0.5}, {1.0f, 1.5f, 1.5}, {2.0f, 1.5f, 3.0}};
    ScratchFolder folder;
    std::ostringstream ratios;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::vector<float> factors;
        if (c.factor != 0.0f)
            factors.assign(size_t(frames), c.factor);
        std::vector<float> out = Play(*data, table, Voice::NoLoop, 7.0, 1, frames, c.pitchFactor, factors);
        std::ofstream(folder / ("case" + std::to_string(i)), std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size() * sizeof(float)));
        ratios << c.ratio << ",";
    }
    // The peak of the zero-padded Hann spectrum, refined by a parabola
    // through the log magnitudes around it, against f0 × ratio, in cents.
    std::string cents = RunPython("import numpy as np\n"
                                  "f0 = " + std::to_string(f0) + "\n"
                                  "for i, r in enumerate([" + ratios.str() + "]):\n"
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
        EXPECT_LT(error, 0.1) << "ratio " << c.ratio << (c.factor != 0.0f ? " per frame" : "");
    }
}

TEST(ResamplingAccuracy, CubicPolynomialsAreReproduced)
{
    const int32_t frames = 4096;
    auto p = [](double x) {
        double u = (x - 2048.0) / 2048.0;
        return 0.25 - 0.5 * u + 0.375 * u * u + 0.625 * u * u * u;
    };
    auto data = FloatSample(frames, p);
    LoopTable table;
    const std::vector<float> dyadic = {0.5f, 0.75f, 1.25f, 0.0625f, 2.5f};
    std::vector<float> factors(1500);
    for (size_t k = 0; k < factors.size(); ++k)
        factors[k] = dyadic[k % dyadic.size()];
    for (int32_t direction : {1, -1}) {
        for (float step : {0.375f, 1.25f, 2.5f, 0.0625f, -1.0f}) {
            std::vector<float> perFrame = step < 0.0f ? factors : std::vector<float>();
            float pitchFactor = step < 0.0f ? 1.0f : step;
            std::vector<float> out = Play(*data, table, Voice::NoLoop, 10.5, direction, 1500, pitchFactor, perFrame);
            std::vector<double> at = Positions(10.5, 1500, pitchFactor, perFrame);
            for (size_t k = 0; k < out.size(); ++k) {
                double x = direction > 0 ? at[k] : Mirrored(at[k], frames);
                ASSERT_NEAR(out[k], p(x), 1e-6) << "step " << step << " direction " << direction << " frame " << k;
            }
        }
    }
}

// The 4-point interpolation of sin(w x) errs by at most w^4 / 24 times the
// largest |(t + 1) t (t − 1) (t − 2)|, 9/16; the stored floats and the
// arithmetic add a few ulps.
TEST(ResamplingAccuracy, SinesStayWithinTheFourPointBound)
{
    const double w = 2.0 * M_PI / 16.0;
    const double bound = std::pow(w, 4) * (9.0 / 16.0) / 24.0 + 1e-6;
    const int32_t frames = 20000;
    auto data = FloatSample(frames, [&](double x) { return std::sin(w * x); });
    // Straight through, and round a loop of seven whole periods, wrapped
    // hard and cross-faded over three periods (the partner one loop earlier
    // holds the same sine).
    LoopTable table;
    table[0].mode = SampleLoopUntilEnd;
    table[0].loopStart = 1000;
    table[0].loopLength = 7 * 16;
    table[1] = table[0];
    table[1].xfadeLength = 3 * 16;
    for (int32_t loop : {Voice::NoLoop, 0, 1}) {
        for (int32_t direction : {1, -1}) {
            for (float step : {0.6875f, 1.3125f, 3.5625f}) {
                // A backward voice's loop starts where the forward loop ends;
                // the voice starts a little before it.
                int64_t loopStart = direction > 0 ? 1000 : frames - 1000 - 7 * 16;
                const bool looping = loop != Voice::NoLoop;
                const double start = looping ? double(loopStart) - 99.75 : 900.25;
                std::vector<float> out = Play(*data, table, loop, start, direction, 4000, step);
                std::vector<double> at = looping ? Positions(start, 4000, step, {}, loopStart, 7 * 16)
                                                 : Positions(start, 4000, step, {});
                double worst = 0.0;
                for (size_t k = 0; k < out.size(); ++k) {
                    double x = direction > 0 ? at[k] : Mirrored(at[k], frames);
                    worst = std::max(worst, std::fabs(out[k] - std::sin(w * x)));
                }
                EXPECT_LE(worst, bound) << "loop " << loop << " direction " << direction << " step " << step;
                EXPECT_GT(worst, 0.5 * bound) << "the bound is met, not far under";
            }
        }
    }
}

// Loop points snapped to the rising crossings of a sine of 16-frame periods
// (frame 16k is the first at or above 0) keep every window whole periods
// long however the modulation moves it, so a wrap, hard or cross-faded,
// lands on the phase it left: the frames stay within the 4-point bound of
// the sine at the unwrapped positions. The start entries only fall, so that
// the window never passes the voice, and by odd offsets: a start halfway
// between two crossings snaps to the one the search walks towards, and so
// would swing to and fro as ticks apply the entry again. The length entries
// swing both ways.
TEST(ResamplingAccuracy, SnappedModulatedLoopsOfWholePeriodsStayWithinTheFourPointBound)
{
    const double w = 2.0 * M_PI / 16.0;
    const double bound = std::pow(w, 4) * (9.0 / 16.0) / 24.0 + 1e-6;
    const int32_t frames = 20000;
    const int32_t played = 4000;
    auto sine = [&](double x) { return std::sin(w * (x + 0.5)); };
    auto data = FloatSample(frames, sine);
    std::vector<float> values(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f)
        values[size_t(f)] = float(sine(double(f)));
    SliceList crossings;
    BuildZeroCrossings(crossings, values);
    ASSERT_EQ(crossings.GetCount(), frames / 16 + 1);
    std::vector<float> starts(played / LoopModPeriod), lengths(played / LoopModPeriod);
    for (size_t j = 0; j < starts.size(); ++j) {
        starts[j] = -(float(2 * j) + 1.5f) / float(frames);
        lengths[j] = float(int32_t(j * 37 % 200) - 60) / float(frames);
    }
    struct Kind {
        bool start, length;
        // The record's length: whole periods where the start stays where the
        // record puts it (a backward voice's start is the record's end).
        int32_t loopLength;
    };
    for (const Kind kind : {Kind{true, false, 100}, Kind{false, true, 112}, Kind{true, true, 100}}) {
        LoopTable table;
        table.Set(0, SampleLoopUntilEnd, 1008, kind.loopLength);
        table[1] = table[0];
        table[1].xfadeLength = 40;
        for (int32_t loop : {0, 1}) {
            for (int32_t direction : {1, -1}) {
                for (float step : {0.6875f, 1.3125f, 3.5625f}) {
                    const int64_t loopStart = direction > 0 ? 1008 : frames - 1008 - kind.loopLength;
                    const double start = double(loopStart) - 99.75;
                    Voice voice;
                    StartVoice(voice, data->sample, table, loop, int32_t(std::floor(start)), direction);
                    voice.playFraction = 0.25f;
                    voice.zeroCrossings = &crossings;
                    voice.loopSnapToZero = 1;
                    KernelOutputs out(1, played);
                    while (out.done < played)
                        out.Render(*data, voice, std::min(1024, played - out.done), step, nullptr, kind.start ? starts.data() : nullptr,
                                   kind.length ? lengths.data() : nullptr);
                    std::vector<double> at = Positions(start, played, step, {});
                    double worst = 0.0;
                    for (size_t k = 0; k < at.size(); ++k) {
                        double x = direction > 0 ? at[k] : Mirrored(at[k], frames);
                        worst = std::max(worst, std::fabs(out.channels[0][k] - sine(x)));
                    }
                    const std::string what = "start " + std::to_string(kind.start) + " length " +
                                             std::to_string(kind.length) + " loop " + std::to_string(loop) +
                                             " direction " + std::to_string(direction) + " step " +
                                             std::to_string(step);
                    EXPECT_LE(worst, bound) << what;
                    EXPECT_GT(worst, 0.5 * bound) << what;
                    EXPECT_EQ(voice.loopStart % 16, 0) << what;
                    EXPECT_EQ(voice.loopLength % 16, 0) << what;
                    EXPECT_NE(kind.start ? voice.loopStart : voice.loopLength,
                              kind.start ? loopStart : int64_t(kind.loopLength))
                        << what << ": the window moved";
                }
            }
        }
    }
}

} // namespace

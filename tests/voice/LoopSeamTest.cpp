// Interpolating reads across a loop's wrap. A sine whose loop holds whole
// periods is one unbroken sine however the frames outside the loop differ
// from it: here the frames before the loop start are silent, and so are the
// frames after its end, or there are none (the loop ends on the sample's
// last frame, and the zero guard frames follow). Every frame played is
// checked against the sine at the position the voice steps to (the steps
// are exact in binary, so that position is exact too), for the 4-point and
// both sinc reads, at constant and per-frame steps, in both directions and
// the three stored formats; the error allowed is what the same read makes
// on a sine that runs on far from any edge.

#include "tests/voice/KernelFixture.h"
#include "voice/SincTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int32_t Period = 32;
constexpr int32_t LoopLength = Period * 5;
constexpr int32_t LoopStart = 4096;
constexpr double Amplitude = 0.75;

double Sine(double x) { return Amplitude * std::sin(2.0 * M_PI * x / Period); }

struct Mode {
    const char* name;
    int32_t quality;
    bool perFrame;
    float step;
};

const Mode Modes[] = {
    {"4-point", QualityStandard, false, 0.8125f},    {"4-point", QualityStandard, false, 2.5625f},
    {"4-point", QualityStandard, true, 1.4375f},     {"high sinc", QualityHigh, false, 0.8125f},
    {"high sinc", QualityHigh, false, 2.5625f},      {"high sinc", QualityHigh, true, 1.4375f},
    {"perfect sinc", QualityPerfect, false, 1.4375f}, {"perfect sinc", QualityPerfect, true, 2.5625f},
};

// A mono sample of frames frames: the sine in phase with the loop start
// inside the loop, and, unless open, silence outside it.
template <typename Format>
void FillSample(KernelSample<Format>& data, int32_t frames, bool open)
{
    for (int32_t f = 0; f < frames; ++f) {
        const bool outside = f < LoopStart || f >= LoopStart + LoopLength;
        const double v = outside && !open ? 0.0 : Sine(double(f - LoopStart));
        data.SetInt16(0, f, int16_t(std::lround(v * 32767.0)));
    }
}

// The largest distance from the sine over the frames of a voice that
// starts at start (direction coordinates) and steps through the sample,
// with the loop or without it (per-frame: factors of 1, the step as the
// factor of the block).
template <typename Format>
double WorstError(KernelSample<Format>& data, const Mode& mode, int32_t direction, bool looping, double start,
                  int32_t count)
{
    const int32_t frames = data.sample.frameCount;
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, LoopStart, LoopLength);
    Voice voice;
    StartVoice(voice, data.sample, table, looping ? 0 : Voice::NoLoop, int32_t(std::floor(start)), direction);
    voice.playFraction = float(start - std::floor(start));
    const SincTablePair tables = SincTablesForQuality(mode.quality);
    voice.interpolationTables[0] = tables.down;
    voice.interpolationTables[1] = tables.up;
    const std::vector<float> ones(size_t(count), 1.0f);
    KernelOutputs out(1, count);
    while (out.done < count)
        out.Render(data, voice, std::min(512, count - out.done), mode.step, mode.perFrame ? ones.data() : nullptr);
    double worst = 0.0;
    for (int32_t k = 0; k < count; ++k) {
        // Positions a whole loop apart stand for frames whole periods
        // apart: the wraps need not be followed.
        const double x = start + double(k) * double(mode.step);
        const double frame = direction > 0 ? x : double(frames) - 1.0 - x;
        worst = std::max(worst, std::fabs(double(out.channels[0][size_t(k)]) - Sine(frame - LoopStart)));
    }
    return worst;
}

template <typename Format>
class LoopSeam : public ::testing::Test {};
using Formats = ::testing::Types<Int16Samples, Int24Samples, FloatSamples>;
TYPED_TEST_SUITE(LoopSeam, Formats);

TYPED_TEST(LoopSeam, WholePeriodLoopsPlayAnUnbrokenSineInEveryInterpolation)
{
    BuildSincTables();
    // The sine running on through the whole sample: the error of each read
    // where no edge is near.
    KernelSample<TypeParam> open(1, 3 * LoopStart);
    FillSample(open, 3 * LoopStart, true);
    // Silence after the loop end, or none: the loop ends on the last frame.
    for (const int32_t after : {0, 200}) {
        const int32_t frames = LoopStart + LoopLength + after;
        KernelSample<TypeParam> looped(1, frames);
        FillSample(looped, frames, false);
        for (const Mode& mode : Modes) {
            for (const int32_t direction : {1, -1}) {
                const std::string what = std::string(mode.name) + " step " + std::to_string(mode.step) +
                                         (mode.perFrame ? " per frame" : "") + " direction " +
                                         std::to_string(direction) + " frames after the loop " + std::to_string(after);
                const int32_t loopStart = direction > 0 ? LoopStart : frames - LoopStart - LoopLength;
                // Inside the loop from its second period on, a little off the
                // frame grid, for dozens of wraps.
                const double interior = WorstError(open, mode, direction, false, LoopStart + 0.375, 1000);
                const double wrapped = WorstError(looped, mode, direction, true, loopStart + Period + 0.375, 6000);
                EXPECT_LE(wrapped, 1.5 * interior + 2.0 / 32768.0) << what << " (interior " << interior << ")";
            }
        }
    }
}

// A converted file's loop whose file frames after the end do not continue
// it: the last stored frames inside the loop lead into those frames (here
// silence), and the conversion keeps the same positions made for the loop
// going round beside the data. A forward voice playing that loop (its start
// rounded either way from where the file's start falls between stored
// frames) takes them and plays the unbroken sine, pass after pass.
TYPED_TEST(LoopSeam, AConvertedLoopGoesRoundThroughTheFramesHeldForIt)
{
    BuildSincTables();
    KernelSample<TypeParam> open(1, 3 * LoopStart);
    FillSample(open, 3 * LoopStart, true);
    constexpr int32_t Held = 3;
    const int32_t frames = LoopStart + LoopLength + 200;
    KernelSample<TypeParam> looped(1, frames);
    FillSample(looped, frames, false);
    LoopSeamFrames& seam = *looped.sample.loopSeam.Make();
    seam.from = LoopStart + LoopLength - Held;
    seam.to = LoopStart + LoopLength;
    seam.loopLength = LoopLength;
    for (int32_t f = seam.from; f < seam.to; ++f) {
        std::memcpy(seam.frames[0] + (f - seam.from) * TypeParam::BytesPerSample, looped.Frame(0, f),
                    TypeParam::BytesPerSample);
        looped.SetInt16(0, f, 0);
    }
    // Every read, and a copy at unity step (from a whole frame: a copy has
    // no fraction).
    std::vector<Mode> modes(std::begin(Modes), std::end(Modes));
    modes.push_back({"copy", QualityStandard, false, 1.0f});
    for (const double fileStart : {LoopStart - 0.25, LoopStart + 0.375}) {
        seam.loopStart = fileStart;
        for (const Mode& mode : modes) {
            const std::string what = std::string(mode.name) + " step " + std::to_string(mode.step) +
                                     (mode.perFrame ? " per frame" : "") + " file loop start " +
                                     std::to_string(fileStart);
            const double fraction = mode.step == 1.0f ? 0.0 : 0.375;
            const double interior = WorstError(open, mode, 1, false, LoopStart + fraction, 1000);
            const double wrapped = WorstError(looped, mode, 1, true, LoopStart + Period + fraction, 6000);
            EXPECT_LE(wrapped, 1.5 * interior + 2.0 / 32768.0) << what << " (interior " << interior << ")";
        }
    }
}

} // namespace

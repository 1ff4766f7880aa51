// The loop-end search: the refusals, the ranges that leave no room, the
// candidates' boundaries, crossings of the start's level in both
// directions, and the chosen end against a python model of the search on
// mono and stereo signals.
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "samples/core/StoredSampleFormat.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A float sample in memory whose channel c holds value(frame, c), on a zone
// with loop 0 at start for length frames.
struct SearchRig {
    SearchRig(int32_t channels, int32_t frames, const std::function<float(int32_t, int32_t)>& value)
    {
        sample.sampleRate = 44100;
        EXPECT_EQ(sample.AllocateData(SampleFormatFloat, channels, frames), 0);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t f = 0; f < frames; ++f)
                sample.SetSampleValue(f, c, value(f, c));
        zone.sample = &sample;
    }
    int32_t Search(int32_t start, int32_t length, int32_t range)
    {
        zone.loops[0].loopStart = start;
        zone.loops[0].loopLength = length;
        return zone.FindLoopEnd(true, true, 0, range);
    }

    Sample sample;
    Zone zone;
};

// -0.5 everywhere but 0 at the loop start and +0.5 from the step on: the
// step is the only frame where the waveform meets the start's level.
float Step(int32_t f, int32_t start, int32_t step) { return f == start ? 0.0f : f >= step ? 0.5f : -0.5f; }

} // namespace

TEST(ZoneLoopSearch, RefusalsAndRangesWithoutRoom)
{
    SearchRig rig(1, 5000, [](int32_t f, int32_t) { return float(std::sin(f * 0.0628)); });
    EXPECT_EQ(rig.zone.FindLoopEnd(false, true, 0, 3200), -1);
    EXPECT_EQ(rig.zone.FindLoopEnd(true, false, 0, 3200), -1);
    EXPECT_EQ(rig.zone.FindLoopEnd(true, true, 8, 3200), -1) << "the spare record is no loop";
    EXPECT_EQ(rig.zone.FindLoopEnd(true, true, -1, 3200), -1);
    Zone alone;
    EXPECT_EQ(alone.FindLoopEnd(true, true, 0, 3200), -1);

    struct Case {
        const char* name;
        int32_t start, length, range;
    } cases[] = {
        {"255 frames left after end and window", 1000, 3233, 3200},
        {"a range below 256", 1000, 1000, 255},
        {"a start within 512 frames of the end", 4600, 100, 3200},
        {"a start at the end", 5000, 0, 3200},
        {"a start beyond the end", 6000, 10, 3200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.Search(c.start, c.length, c.range), c.start + c.length);
    }
    EXPECT_NE(rig.Search(1000, 3232, 3200), 1000 + 3232) << "256 frames left is room enough";
}

TEST(ZoneLoopSearch, ARangeOf3200FromLength1000ExaminesLengths1001To4199)
{
    struct Case {
        int32_t step;
        int32_t want;
    } cases[] = {
        {100 + 1000, 100 + 1000}, {100 + 1001, 100 + 1001}, {100 + 4199, 100 + 4199}, {100 + 4200, 100 + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        SearchRig rig(1, 5000, [&](int32_t f, int32_t) { return Step(f, 100, c.step); });
        EXPECT_EQ(rig.Search(100, 1000, 3200), c.want);
    }
}

TEST(ZoneLoopSearch, APeriodicSignalLoopsWholePeriodsOnACrossingOfTheSameDirection)
{
    // Period 100, the start on a rising crossing of 0: every whole period
    // scores alike but for the rounding of the stored values.
    SearchRig rising(1, 8000, [](int32_t f, int32_t) { return float(std::sin(2.0 * M_PI * (f - 20) / 100.0)); });
    const int32_t start = 20;
    int32_t end = rising.Search(start, 1234, 3200);
    EXPECT_GT(end, start + 1234);
    EXPECT_EQ((end - start) % 100, 0) << end;
    EXPECT_LT(rising.sample.GetSampleFloat(end - 1, 0, false), rising.sample.GetSampleFloat(end, 0, false));

    // The start on a falling crossing of 0: rising crossings score in
    // opposite phase, so a falling one is chosen.
    SearchRig falling(1, 8000, [](int32_t f, int32_t) { return float(-std::sin(2.0 * M_PI * f / 100.0 + 1e-3)); });
    end = falling.Search(0, 950, 3200);
    const float level = falling.sample.GetSampleFloat(0, 0, false);
    const float a = falling.sample.GetSampleFloat(end - 1, 0, false);
    const float b = falling.sample.GetSampleFloat(end, 0, false);
    EXPECT_TRUE(a > level && level >= b) << a << " " << level << " " << b;
    EXPECT_EQ(end % 100, 0);
}

TEST(ZoneLoopSearch, TheChosenEndIsThePythonModels)
{
    const std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/loop-search-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        int32_t channels, start, length, range;
    } cases[] = {
        {"mono", 1, 300, 700, 3200},
        {"mono, a long search", 1, 2000, 400, 40000},
        {"stereo", 2, 300, 700, 3200},
        {"stereo, a long search", 2, 1500, 2500, 40000},
    };
    const int32_t frames = 30000;
    auto value = [](int32_t f, int32_t c) {
        // Two partials off any common period and a slow swell, so that ends
        // score differently.
        const double t = f + 97.0 * c;
        return float(0.4 * std::sin(t * 0.0731) + 0.3 * std::sin(t * 0.01937 + c) + 0.2 * std::sin(t * 0.00117));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchRig rig(c.channels, frames, value);
        std::string raw;
        for (int32_t ch = 0; ch < c.channels; ++ch)
            for (int32_t f = 0; f < frames; ++f) {
                const float v = rig.sample.GetSampleFloat(f, ch, false);
                raw.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
        const std::string file = folder + "/values.f32";
        WriteBytes(file, raw);
        std::ostringstream script;
        script << "import struct\n"
               << "ch, F, s, ln, R = " << c.channels << ", " << frames << ", " << c.start << ", " << c.length << ", "
               << c.range << "\n"
               << "d = open('" << file << "', 'rb').read()\n"
               << "x = [list(struct.unpack('<%df' % F, d[k * 4 * F:(k + 1) * 4 * F])) for k in range(ch)]\n"
               << R"(
v = lambda c, i: x[c][i] if 0 <= i < F else 0.0
W = min(512, F - s)
A = v(0, s)
R = min(R, F - (s + ln + W))
wt = [0.998 ** k for k in range(W)]
B = [[v(c, s + k) for k in range(W)] for c in range(ch)]
best, bestL = [-1e36, -1e36], None
for L in range(ln + 1, ln + R):
    e = s + L
    a, b = v(0, e - 1), v(0, e)
    if not ((a < A <= b) or (a > A >= b) or (a == A == b)):
        continue
    sc = [sum(v(c, e + k) * B[c][k] * wt[k] for k in range(W)) for c in range(ch)]
    if (ch != 2 and sc[0] > best[0]) or (ch == 2 and sc[1] > best[1] and sc[0] > best[0]):
        best, bestL = sc + [0.0], L
print(s + (bestL if bestL is not None else ln))
)";
        const int32_t want = std::stoi(RunPython(script.str()));
        EXPECT_EQ(rig.Search(c.start, c.length, c.range), want);
        EXPECT_NE(want, c.start + c.length) << "the model found a candidate";
    }
    std::filesystem::remove_all(folder);
}

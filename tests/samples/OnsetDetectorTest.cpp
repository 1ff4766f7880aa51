/*
 * Tests the onset detection parts first and then the whole detector, from list queries, strength
 * formula, filters and correlation up to the boundaries laid over a signal. Expected numbers are
 * worked out by hand or come from scipy, numpy or a python model fed the same input. Raw 32-bit
 * values pass between C++ and python through scratch files, so a script must finish before its
 * output is read. Detect is the common path for signals: the detector appends to an OnsetList, the
 * flush completes it, and the entries are copied out for comparison. Results must agree in both
 * spectrum orders.
 */
#include "samples/analysis/CrossCorrelator.h"
#include "samples/analysis/OnsetDetector.h"
#include "samples/analysis/OnsetFilters.h"
#include "samples/analysis/OnsetList.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string OracleFile(const std::string& name) { return ProcessScratchFile("onset_" + name); }

// The byte count is rounded down to whole values: 10 bytes read as float give 2 values and the
// tail is dropped. T must be trivially copyable, and memcpy avoids relying on the string's
// alignment. Bytes are taken in host order, which fits the '<f4' and '<i4' of the scripts on a
// little-endian machine.
template <typename T>
std::vector<T> ReadValues(const std::string& file)
{
    std::string bytes = ReadBytes(file);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

void WriteFloats(const std::string& file, const std::vector<float>& values)
{
    WriteBytes(file, std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
}

// Runs python with the detector model importable as onset_model.
std::string RunModel(const std::string& script)
{
    // The script is appended after the imports, so it can use sys, np and onset_model directly.
    // The path has to be extended before onset_model is imported.
    return RunPython("import sys\nsys.path.insert(0, '" + std::string(VANTREL_SOURCE_DIR) +
                     "/tests/samples')\nimport numpy as np\nimport onset_model\n" + script);
}

// A copy of one list entry, needed because the list itself is local to Detect. The position counts
// frames from the start of the input.
struct Boundary {
    int32_t position;
    float strength;
};

// Feeds the channels as the slice analysis does: blocks of 4096 frames, the
// last one filled up with zeros, then the flush.
std::vector<Boundary> Detect(const std::vector<float>& left, const std::vector<float>* right, float rate,
                             int32_t resolution, SpectrumOrder order, int32_t* finalWindow = nullptr)
{
    OnsetList list;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a vector.
    EXPECT_EQ(list.Reserve(8192), OnsetListOk);
    OnsetDetector detector(list, rate, resolution, right ? 2 : 1, order);
    std::vector<float> a(4096), b(4096);
    // The loop ends at the first block that is not full. An input of exactly 8192 frames therefore
    // gets a third block made of zeros only, and 10000 frames are fed as 12288. The start never
    // passes the end of the input, so the iterators stay valid; the right channel must be at least
    // as long as the left.
    for (size_t at = 0;; at += 4096) {
        size_t count = at < left.size() ? std::min<size_t>(4096, left.size() - at) : 0;
        // Both buffers are reused, so without clearing them a short last block would carry samples
        // of the block before it.
        std::fill(a.begin(), a.end(), 0.0f);
        std::fill(b.begin(), b.end(), 0.0f);
        std::copy_n(left.begin() + std::ptrdiff_t(at), count, a.begin());
        if (right)
            std::copy_n(right->begin() + std::ptrdiff_t(at), count, b.begin());
        const float* channels[2] = {a.data(), b.data()};
        detector.Process(channels, 4096);
        if (count < 4096)
            break;
    }
    detector.Flush();
    // Read after the flush, because the window can shrink while the signal is processed.
    if (finalWindow)
        *finalWindow = detector.GetWindow();
    std::vector<Boundary> boundaries;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        boundaries.push_back({list.GetPosition(i), list.GetStrength(i)});
    return boundaries;
}

TEST(OnsetList, OperationsAndTheirLimits)
{
    OnsetList list;
    const OnsetEntry* entries = nullptr;
    EXPECT_EQ(list.GetLastPosition(), -1);
    ASSERT_EQ(list.Reserve(2), OnsetListOk);
    EXPECT_EQ(list.Reserve(4), OnsetListAlreadyAllocated);
    // GetEntries returns the room, not the entries in use: it gives 2 here although nothing has
    // been appended yet.
    EXPECT_EQ(list.GetEntries(entries), 2);
    for (int32_t p : {0, 100, 250, 260, 600})
        ASSERT_EQ(list.Append(p, 7, float(p) / 1000.0f), OnsetListOk);
    EXPECT_EQ(list.GetEntries(entries), 5) << "past its room the array grows one entry at a time";
    EXPECT_EQ(entries[4].value, 7);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetLastPosition(), 600);

    struct Query {
        const char* what;
        int32_t actual, expected;
    };
    int32_t i = 1;
    // FindNextBeyond moves the index it is given. From entry 1 at 100, the entry at 250 is 150
    // away and too near for 155, while 260 is 160 away, so it returns 160 and leaves i at 3.
    int32_t gap = list.FindNextBeyond(i, 155);
    int32_t outside = 7;
    // Braced initializers run in order, so the last row reads the index after the failed search in
    // the row above it. For target 900 the distances keep shrinking up to the last entry, and with
    // no later entry to confirm a minimum the answer is -1.
    const Query queries[] = {
        {"position", list.GetPosition(2), 250},
        {"position outside", list.GetPosition(5), -1},
        {"position negative", list.GetPosition(-1), -1},
        {"distance", list.GetDistanceToNext(2), 10},
        {"distance from the last", list.GetDistanceToNext(4), -1},
        {"nearest from 0 to 240", list.FindNearestFrom(0, 240), 2},
        {"nearest from 0 to 255: tie goes to the earlier", list.FindNearestFrom(0, 255), 2},
        {"nearest when the distance shrinks to the end", list.FindNearestFrom(0, 900), -1},
        {"nearest from the last", list.FindNearestFrom(4, 0), -1},
        {"beyond: distance", gap, 160},
        {"beyond: index", i, 3},
        {"beyond: none", list.FindNextBeyond(outside, 1), -1},
        {"beyond: index kept", outside, 7},
    };
    for (const Query& q : queries)
        EXPECT_EQ(q.actual, q.expected) << q.what;
    int32_t last = 4;
    EXPECT_EQ(list.FindNextBeyond(last, 0), -1);
    EXPECT_EQ(list.GetStrength(1), 0.1f);
    EXPECT_EQ(list.GetStrength(9), -1.0f);

    // The kept entries move to the front: of 0, 100, 250, 260 and 600 the last two stay, and 260
    // becomes entry 0.
    list.KeepLast(2);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetPosition(0), 260);
    list.KeepLast(9);
    EXPECT_EQ(list.GetCount(), 2) << "no more than the entries in use";
    list.RemoveLast();
    list.RemoveLast();
    // The third removal meets an empty list and must leave the count at 0 instead of taking it
    // below.
    list.RemoveLast();
    EXPECT_EQ(list.GetCount(), 0);
    list.Clear();
    // Clearing keeps the room of 5 and zeroes the entries, so entry 0 no longer reads 260.
    EXPECT_EQ(list.GetEntries(entries), 5);
    EXPECT_EQ(entries[0].position, 0);

    const OnsetEntry source[3] = {{1, 0, 0.5f}, {2, 0, 0.25f}, {3, 0, 0.0f}};
    OnsetList copy;
    EXPECT_EQ(copy.Assign(source, 3), OnsetListOk);
    EXPECT_EQ(copy.GetPosition(1), 2);
    EXPECT_EQ(copy.Assign(source, 3), OnsetListAlreadyAllocated);
    OnsetList empty;
    empty.KeepLast(3);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.FindNearestFrom(0, 5), -1);
}

TEST(OnsetDetector, PathStrengthEdgeCases)
{
    // The nonzero expectations follow tanh((x - y) * x / y / (x + y)). For 0.5 from 0.1 that is
    // 0.4 * 5 / 0.6, or 2.0 / 0.6. In the last case y is 0 and 1e-31 takes its place as divisor,
    // so the result is 1 instead of a division by zero.
    struct Case {
        double x, y, floor;
        bool clear;
        double expected;
    };
    const Case cases[] = {
        {0.5, 0.1, 0.01, true, std::tanh(2.0 / 0.6)}, // 0.99746: a strong onset
        {0.2, 0.19, 0.01, true, 0.02698},
        {0.009, 0.0, 0.01, true, 0.0}, // below the high-pass floor
        {0.09, 0.0, 0.1, true, 0.0},   // below the low-pass floor
        {0.5, 0.1, 0.01, false, 0.0},  // held off after a strong onset
        {0.1, 0.5, 0.01, true, 0.0},   // a fall
        {0.3, 0.3, 0.01, true, 0.0},
        {0.3, 0.0, 0.01, true, std::tanh(0.3 * 0.3 / 1e-31 / 0.3)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(OnsetPathStrength(c.x, c.y, c.floor, c.clear), c.expected, 1e-5) << c.x << " from " << c.y;
    EXPECT_NEAR(std::tanh(2.0 / 0.6), 0.99746, 1e-5);
}

TEST(OnsetDetector, FiltersMatchScipy)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> x(300);
    for (float& v : x)
        v = value(random);
    // The input goes through a file so that both sides filter identical values; the standard does
    // not fix the numbers uniform_real_distribution draws from a seed.
    std::string in = OracleFile("filters");
    WriteFloats(in, x);
    RunPython("import numpy as np\nfrom scipy import signal\n"
              "x = np.fromfile('" + in + "', dtype='<f4').astype(np.float64)\n"
              "np.concatenate([signal.lfilter([0.5, -0.5], [1], x), signal.lfilter([0.1], [1, -0.9], x)])"
              ".astype('<f4').tofile('" + in + ".out')\n");
    std::vector<float> expected = ReadValues<float>(in + ".out");
    // The constructor arguments carry the signs of the scipy coefficients: 0.5 * x[n] - 0.5 * x[n
    // - 1] for the difference, and 0.1 * x[n] + 0.9 * y[n - 1] for the lowpass, whose denominator
    // is [1, -0.9].
    DifferenceFilter differentiator(-0.5f);
    OnePoleLowpass smoother(-0.9f);
    // State carries across calls: run in two halves.
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(differentiator.Run(x[i]), expected[i], 1e-6f) << i;
        // The script joins both outputs, so the lowpass values start at x.size(). Its tolerance is
        // wider, as rounding errors feed back into later values.
        EXPECT_NEAR(smoother.Run(x[i]), expected[x.size() + i], 1e-5f) << i;
    }
}

TEST(OnsetDetector, CorrelatorMatchesNumpyInBothOrders)
{
    const int32_t window = 128;
    std::mt19937 random(8);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> a(window), b(window);
    for (float& v : a)
        v = value(random);
    for (float& v : b)
        v = value(random);
    std::string in = OracleFile("correlation");
    WriteFloats(in, a);
    WriteFloats(in + ".b", b);
    RunPython("import numpy as np\n"
              "a = np.fromfile('" + in + "', dtype='<f4').astype(np.float64)\n"
              "b = np.fromfile('" + in + ".b', dtype='<f4').astype(np.float64)\n"
              "np.correlate(a, b, 'full').astype('<f4').tofile('" + in + ".out')\n");
    // full[m + window − 1] is the lag m; the transforms leave the factor N.
    std::vector<float> expected = ReadValues<float>(in + ".out");
    for (SpectrumOrder order : {SpectrumOrder::HalfComplex, SpectrumOrder::Perm}) {
        // Two blocks of 128 have 255 lags, which fit a transform of 256 points without wrapping
        // round. Lag -127 is read from c[1], lag 0 from c[128] and lag 127 from c[255]; c[0]
        // belongs to no lag and is not compared.
        CrossCorrelator correlator(2 * window, order);
        const float* c = correlator.Correlate(a.data(), b.data(), window);
        for (int32_t m = -(window - 1); m < window; ++m)
            ASSERT_NEAR(c[window + m] / float(2 * window), expected[size_t(m + window - 1)], 1e-5f) << "lag " << m;
    }
}

TEST(OnsetDetector, SilenceStepsByHalfAWindow)
{
    // At 44100 the window equals the resolution, 512, and half of it is 256. At 96000 the window
    // is twice the resolution, so 256 also gives steps of 256.
    for (auto [rate, resolution, half] : {std::tuple{44100.0f, 512, 256}, std::tuple{96000.0f, 256, 256}}) {
        std::vector<float> silence(10000, 0.0f);
        std::vector<Boundary> b = Detect(silence, nullptr, rate, resolution, PreferredSpectrumOrder());
        ASSERT_GE(b.size(), 2u);
        EXPECT_EQ(b[0].position, 0);
        EXPECT_EQ(b[0].strength, 0.0f);
        for (size_t i = 1; i < b.size(); ++i) {
            EXPECT_EQ(b[i].position - b[i - 1].position, half) << i;
            EXPECT_EQ(b[i].strength, 0.0f) << i;
        }
        // The flush stops at the real input, three blocks of 4096 here.
        EXPECT_LE(b.back().position, 12288);
        // Together with the limit above, this puts the last boundary within half a window of the
        // end. As 12288 is 48 * 256, it lands exactly there.
        EXPECT_GT(b.back().position + half, 12288);
    }
}

TEST(OnsetDetector, ResetAndAdvance)
{
    OnsetList list;
    OnsetDetector detector(list, 96000.0f, 512, 1, PreferredSpectrumOrder());
    std::vector<float> silence(9000, 0.0f);
    const float* channels[1] = {silence.data()};
    // One call with 9000 frames, without a flush: Process is not tied to blocks of 4096.
    detector.Process(channels, 9000);
    ASSERT_GT(list.GetCount(), 1);
    detector.Advance();
    EXPECT_EQ(list.GetPosition(list.GetCount() - 1) - list.GetPosition(list.GetCount() - 2), 2048)
        << "the advance step at high rates";
    // Reset takes the list back to the single boundary at 0, so the next advance counts from 0
    // again.
    detector.Reset();
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetPosition(0), 0);
    detector.Advance();
    EXPECT_EQ(list.GetLastPosition(), 2048);
    EXPECT_EQ(detector.GetWindow(), 1024) << "the window keeps its state";
}

// The signal is python code that must set x, and may use rng and rate. For stereo x needs two
// columns, matching the flag, or the samples are split wrongly. The name goes into file names and
// the gtest name, so it must be unique and hold only letters, digits and underscores.
struct ModelCase {
    const char* name;
    float rate;
    int32_t resolution;
    const char* signal;
    bool stereo;
};

class OnsetDetectorModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(OnsetDetectorModel, BoundariesMatchTheModel)
{
    const ModelCase& c = GetParam();
    std::string base = OracleFile(std::string("model_") + c.name);
    // The model gets the sum of the channels while the detector gets them apart, so the stereo
    // case also checks how the detector mixes them. The .in file is written after the cast to
    // float32, which gives both sides the same rounded samples.
    RunModel("rng = np.random.default_rng(17)\n"
             "rate = " + std::to_string(int(c.rate)) + "\n" + c.signal +
             "\nx = np.asarray(x, dtype=np.float32)\n"
             "x.tofile('" + base + ".in')\n"
             "mono = x.sum(1, dtype=np.float32) if x.ndim == 2 else x\n"
             "entries, window = onset_model.detect(mono, rate, " + std::to_string(c.resolution) + ")\n"
             "np.array([p for p, s in entries], dtype='<i4').tofile('" + base + ".positions')\n"
             "np.array([s for p, s in entries], dtype='<f4').tofile('" + base + ".strengths')\n"
             "print(window)\n");
    std::vector<float> input = ReadValues<float>(base + ".in");
    std::vector<float> left, right;
    if (c.stereo) {
        // numpy writes a two-column array row by row, so the channels alternate in the file.
        for (size_t i = 0; i + 1 < input.size(); i += 2) {
            left.push_back(input[i]);
            right.push_back(input[i + 1]);
        }
    } else {
        left = input;
    }
    std::vector<int32_t> positions = ReadValues<int32_t>(base + ".positions");
    std::vector<float> strengths = ReadValues<float>(base + ".strengths");
    for (SpectrumOrder order : {SpectrumOrder::HalfComplex, SpectrumOrder::Perm}) {
        int32_t window = 0;
        std::vector<Boundary> b = Detect(left, c.stereo ? &right : nullptr, c.rate, c.resolution, order, &window);
        // This must stop the test on a mismatch, because the loop below indexes the model's
        // vectors by b.size().
        ASSERT_EQ(b.size(), positions.size());
        for (size_t i = 0; i < b.size(); ++i) {
            ASSERT_EQ(b[i].position, positions[i]) << "boundary " << i;
            ASSERT_NEAR(b[i].strength, strengths[i], 1e-5f) << "boundary " << i;
        }
        // A strong onset holds the next two boundaries at 0.
        int strong = 0;
        // The bound leaves out onsets too near the end to have two boundaries after them.
        for (size_t i = 1; i + 2 < b.size(); ++i)
            if (b[i].strength > 0.7f) {
                ++strong;
                EXPECT_EQ(b[i + 1].strength, 0.0f) << i;
                EXPECT_EQ(b[i + 2].strength, 0.0f) << i;
            }
        // Without this the hold check would pass on a signal that has no strong onset at all.
        EXPECT_GT(strong, 0);
        if (std::string(c.name) == "high_rate") {
            // At 96000 the window starts at 512 for a resolution of 256, so ending at 256 shows
            // that it was halved along the way.
            EXPECT_EQ(window, c.resolution) << "a step below the minimum halved the window";
        }
    }
}

// The signals reach different paths: decaying tones in light noise, noise that jumps in level on
// two channels, and click pairs at a high rate. The 20480 stereo frames are five full blocks, so a
// block of zeros follows. The growing tones reach their cap of 0.4 after about 1674 frames, since
// 2.5 to the power of 6.54 is 400, and start to decay at 3000.
INSTANTIATE_TEST_SUITE_P(
    Signals, OnsetDetectorModel,
    ::testing::Values(
        ModelCase{"bursts", 44100.0f, 512,
                  "n = 50000; x = np.zeros(n)\n"
                  "for at in (3000, 11000, 20000, 33000):\n"
                  "    k = np.arange(n - at)\n"
                  "    x[at:] += 0.6 * np.sin(2 * np.pi * 330 * k / rate) * np.exp(-k / 3000)\n"
                  "x += 0.02 * rng.standard_normal(n)\n",
                  false},
        ModelCase{"stereo_noise", 44100.0f, 128,
                  "n = 20480; x = 0.05 * rng.standard_normal((n, 2))\n"
                  "x[7000:9000] *= 10\nx[15000:] *= 6\n",
                  true},
        ModelCase{"high_rate", 96000.0f, 256,
                  "n = 60000; x = np.zeros(n)\n"
                  "for at in range(2000, n - 100, 7919):\n"
                  "    x[at] = 0.9; x[at + 20] = 0.9\n"
                  "x[30000:40000] += 0.4 * rng.standard_normal(10000)\n",
                  false},
        // Tones that grow 2.5 times per 256 frames: onsets of a strength
        // between 0.7 and 0.9, each holding the rises after it at 0.
        ModelCase{"growing_tones", 44100.0f, 512,
                  "n = 40000; x = np.zeros(n)\n"
                  "for at in (4000, 20000):\n"
                  "    k = np.arange(n - at)\n"
                  "    x[at:] += np.sin(2 * np.pi * 330 * k / rate) * np.minimum(0.4, 1e-3 * 2.5 ** (k / 256.0))"
                  " * np.exp(-np.maximum(k - 3000, 0) / 2000)\n",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OnsetDetector, ToneBurstsGetStrongBoundaries)
{
    // Tone bursts after silence made by sox: the first boundary after a
    // burst's start (its segment holds the start) is strong, no other one is.
    std::string file = OracleFile("tone_bursts.f32");
    // Each burst starts without a fade-in and fades out over 0.09 s. With the padding a repeat
    // lasts 0.2 + 0.1 + 0.3 = 0.6 s, or 26460 frames, and three repeats make four copies. The
    // first tone starts at 0.2 s, frame 8820.
    RunCommand("sox -n -r 44100 -c 1 -e floating-point -b 32 -t raw " + file +
               " synth 0.1 sine 660 fade 0 0.1 0.09 pad 0.2 0.3 repeat 3 2>&1");
    std::vector<float> x = ReadValues<float>(file);
    ASSERT_EQ(x.size(), size_t(4 * 26460));
    std::vector<Boundary> b = Detect(x, nullptr, 44100.0f, 512, PreferredSpectrumOrder());
    const int32_t onsets[] = {8820, 8820 + 26460, 8820 + 2 * 26460, 8820 + 3 * 26460};
    size_t next = 0;
    for (size_t i = 1; i < b.size(); ++i) {
        // A segment includes its start but not its end: boundaries at 8704 and 8960 would hold the
        // onset at 8820. The test on next comes first, to keep the array index in range after the
        // fourth onset.
        bool holdsOnset = next < 4 && b[i - 1].position <= onsets[next] && b[i].position > onsets[next];
        if (holdsOnset) {
            EXPECT_GT(b[i].strength, 0.7f) << b[i].position;
            EXPECT_LE(b[i].position - onsets[next], 512);
            ++next;
        } else {
            EXPECT_LT(b[i].strength, 0.5f) << b[i].position;
        }
    }
    // An onset that no segment holds would stop next from advancing, and the loop alone would not
    // report it.
    EXPECT_EQ(next, 4u);
}

} // namespace

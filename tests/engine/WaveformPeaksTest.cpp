// The wave display's peaks of a zone's sample, from the file's frames and
// from the 128-frame overview, against the minima and maxima that numpy
// takes over the same columns of the file as soundfile reads it.
#include "tests/engine/SoundingEngine.h"
#include "tests/support/Commands.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A stereo signal with its extremes spread over the columns: two sines of
// unrelated periods plus a ramp, reaching past ±1 in the float file.
float PeakSignal(int32_t f, int32_t c)
{
    return float(0.7 * std::sin(f * (c == 0 ? 0.013 : 0.0071)) + 0.45 * std::sin(f * 0.31 + c) +
                 (f % 1000) * 1e-4 - 0.05);
}

int16_t PeakSignal16(int32_t f, int32_t c)
{
    return int16_t(std::clamp(PeakSignal(f, c), -1.0f, 32767.0f / 32768.0f) * 32767.0f);
}

// Below 128 frames per column the frames are read, from 128 on the overview.
// A zoom that is no multiple of 128, or a first frame off a block boundary,
// folds whole blocks: each column starts where the blocks of the one
// before left off.
struct PeakView {
    int32_t first, framesPerColumn, columns;
    bool blocks = false;
};

constexpr int32_t PeakFrames = 128 * 400;

std::vector<float> Peaks(Engine& engine, int32_t zone, const PeakView& view, int32_t channels, bool merge = false,
                         WaveformPeakRequest* done = nullptr)
{
    std::vector<float> peaks(size_t(2 * channels * view.columns), 99.0f);
    WaveformPeakRequest request;
    request.address = 0;
    request.zone = zone;
    request.firstFrame = view.first;
    request.columns = view.columns;
    request.framesPerColumn = view.framesPerColumn;
    request.mergeChannels = merge;
    request.peaks = peaks.data();
    EXPECT_EQ(0, engine.GetZoneWaveformPeaks(request));
    EXPECT_EQ(view.framesPerColumn, request.usedFramesPerColumn);
    EXPECT_EQ(view.columns, request.columnsDone);
    EXPECT_EQ(channels, request.channelsDone);
    if (done != nullptr)
        *done = request;
    return peaks;
}

TEST(WaveformPeaks, BothPathsEqualTheFilesColumnExtremes)
{
    SoundingEngine s;
    // Zones 0, 1, 2: the same signal as a 16-bit, a 24-bit and a float file.
    s.AddZone(s.LoadStoredSample(2, PeakFrames, 16, PeakSignal16), 0, 127, 60);
    s.AddZone(s.LoadStoredSample(2, PeakFrames, 24, PeakSignal16), 0, 127, 60);
    s.AddZone(s.LoadSample(2, PeakFrames, PeakSignal), 0, 127, 60);
    const PeakView views[] = {
        {1000, 37, 100},   // inside the sample
        {50000, 100, 20},  // the columns from the 12th on reach the end
        {0, 1, 64},        // one frame per column
        {1280, 256, 50},    // blocks 10 and 11, 12 and 13, ...
        {384, 384, 40},     // three blocks a column
        {0, 1024, 40},      // eight blocks a column
        {40960, 256, 50},   // the columns from the 40th on reach the end
        {1000, 200, 60, true},  // off a boundary, with a zoom of 1 9/16 blocks
        {77, 300, 40, true},
        {50000, 333, 10, true}, // the end reached inside the 5th column
    };

    std::ostringstream script;
    script << "import numpy as np, soundfile as sf\n"
              "def frames(path, kind):\n"
              "    if kind == 'float':\n"
              "        x = sf.read(path, dtype='float32', always_2d=True)[0].astype(np.float64)\n"
              "        return np.trunc(np.clip(x, -1.0, 1.0) * 32767.0).astype(np.int64)\n"
              "    if kind == '24':\n"
              "        return sf.read(path, dtype='int32', always_2d=True)[0].astype(np.int64) >> 16\n"
              "    return sf.read(path, dtype='int16', always_2d=True)[0].astype(np.int64)\n"
              "def block_walk(v, c, first, n, columns):\n"
              "    b = v[:len(v) // 128 * 128, c].reshape(-1, 128)\n"
              "    low, high = b.min(axis=1), b.max(axis=1)\n"
              "    s0, ended = 0, False\n"
              "    for t in range(columns):\n"
              "        s, lo, hi = s0, 32767, -32768\n"
              "        while s < n and not ended:\n"
              "            k = (s + first + n * t) // 128\n"
              "            if k >= len(low):\n"
              "                ended = True\n"
              "            else:\n"
              "                lo, hi = min(lo, low[k]), max(hi, high[k])\n"
              "            s += 128\n"
              "        print(*((0, 0) if ended else (lo, hi)))\n"
              "        s0 = n - s\n"
              "views = [";
    for (const PeakView& v : views)
        script << "(" << v.first << "," << v.framesPerColumn << "," << v.columns << "," << (v.blocks ? "True" : "False")
               << "),";
    script << "]\n"
              "for path, kind in [('" << s.folder << "/sample0.wav', '16'), ('" << s.folder
           << "/sample1.wav', '24'), ('" << s.folder << "/sample2.wav', 'float')]:\n"
              "    v = frames(path, kind)\n"
              "    assert v.shape == (" << PeakFrames << ", 2)\n"
              "    for first, n, columns, blocks in views:\n"
              "        for c in range(2):\n"
              "            if blocks:\n"
              "                block_walk(v, c, first, n, columns)\n"
              "                continue\n"
              "            for t in range(columns):\n"
              "                a = first + t * n\n"
              "                if a + n > len(v):\n"
              "                    print(0, 0)\n"
              "                else:\n"
              "                    print(v[a:a + n, c].min(), v[a:a + n, c].max())\n";
    std::istringstream oracle(RunPython(script.str()));

    for (int32_t zone = 0; zone < 3; ++zone) {
        for (const PeakView& view : views) {
            SCOPED_TRACE("zone " + std::to_string(zone) + " first " + std::to_string(view.first) + " zoom " +
                         std::to_string(view.framesPerColumn));
            const std::vector<float> peaks = Peaks(*s.engine, zone, view, 2);
            int32_t mismatches = 0;
            for (size_t i = 0; i < peaks.size(); i += 2) {
                double minimum = 0, maximum = 0;
                ASSERT_TRUE(oracle >> minimum >> maximum);
                const bool differs = peaks[i] != float(minimum / 32768.0) || peaks[i + 1] != float(maximum / 32768.0);
                if (differs && mismatches < 4)
                    ADD_FAILURE() << "pair " << i / 2 << ": " << peaks[i] * 32768 << " " << peaks[i + 1] * 32768
                                  << " against " << minimum << " " << maximum;
                mismatches += differs;
            }
            EXPECT_EQ(0, mismatches);
        }
    }
    double rest;
    EXPECT_FALSE(oracle >> rest) << "every value read";
}

TEST(WaveformPeaks, MergedChannelsFoldIntoTheFirst)
{
    SoundingEngine s;
    s.AddZone(s.LoadStoredSample(2, PeakFrames, 16, PeakSignal16), 0, 127, 60);
    s.AddZone(s.LoadStoredSample(1, PeakFrames, 16, PeakSignal16), 0, 127, 60);
    for (const PeakView& view : {PeakView{300, 50, 30}, PeakView{2560, 512, 30}}) {
        const std::vector<float> separate = Peaks(*s.engine, 0, view, 2);
        const std::vector<float> merged = Peaks(*s.engine, 0, view, 2, true);
        for (int32_t t = 0; t < view.columns; ++t) {
            const size_t a = size_t(2 * t), b = size_t(2 * (view.columns + t));
            EXPECT_EQ(std::min(separate[a], separate[b]), merged[a]) << t;
            EXPECT_EQ(std::max(separate[a + 1], separate[b + 1]), merged[a + 1]) << t;
            EXPECT_EQ(separate[b], merged[b]) << "the second channel stays";
        }
        const std::vector<float> mono = Peaks(*s.engine, 1, view, 1);
        EXPECT_EQ(mono, Peaks(*s.engine, 1, view, 1, true)) << "a mono sample does not change";
    }
}

TEST(WaveformPeaks, TheZoomIsLoweredUntilTheSampleFillsTheColumns)
{
    SoundingEngine s;
    s.AddZone(s.LoadStoredSample(1, 10000, 16, PeakSignal16), 0, 127, 60);
    struct Row {
        int32_t columns, wanted, used;
    } rows[] = {
        {100, 500, 100},  // 10000 / 99 = 101 > 100 stops the walk at m = 99
        {100, 50, 50},    // 10000 / 49 > 100 at once
        {100, 1, 1},
        {100, 0, 0},      // n <= 1 stays
        {20000, 300, 1},  // no m leaves more than the columns
        {10, 2000, 910},  // 10000 / 910 = 10 is not above 10; / 909 = 11 is
        {10, 2000000000, 910},  // found at once, not by two billion steps
        {0, 300, 300},    // any m leaves more than no column
    };
    for (const Row& r : rows) {
        std::vector<float> peaks(size_t(2 * r.columns), 5.0f);
        WaveformPeakRequest request;
        request.columns = r.columns;
        request.framesPerColumn = r.wanted;
        request.peaks = peaks.data();
        EXPECT_EQ(0, s.engine->GetZoneWaveformPeaks(request));
        EXPECT_EQ(r.used, request.usedFramesPerColumn) << r.columns << " columns, zoom " << r.wanted;
        // Every column is drawn from what was written; a zoom of 0 folds
        // no frame, and its columns are (0, 0).
        EXPECT_EQ(std::count(peaks.begin(), peaks.end(), 5.0f), 0) << r.columns << " columns, zoom " << r.wanted;
        if (r.used <= 0) {
            EXPECT_EQ(peaks, std::vector<float>(peaks.size(), 0.0f));
        }
    }

    WaveformPeakRequest none;
    none.zone = 5;
    none.usedFramesPerColumn = 77;
    EXPECT_EQ(-1, s.engine->GetZoneWaveformPeaks(none)) << "a zone without sample";
    EXPECT_EQ(77, none.usedFramesPerColumn) << "the request stays untouched";

    // A rate factor that gives the sample no length in frames is refused,
    // and nothing of the request or its peaks is written.
    Sample* broken = s.LoadStoredSample(1, 10000, 16, PeakSignal16);
    s.AddZone(broken, 0, 127, 60);
    const double rates[] = {std::nan(""), INFINITY, -INFINITY, 0.0, -1.0, 1.0e300};
    for (const double rate : rates) {
        broken->fileFramesPerStoredFrame = rate;
        std::vector<float> untouched(20, 5.0f);
        WaveformPeakRequest request;
        request.zone = 1;
        request.columns = 10;
        request.framesPerColumn = 200;
        request.usedFramesPerColumn = 77;
        request.peaks = untouched.data();
        EXPECT_EQ(-1, s.engine->GetZoneWaveformPeaks(request)) << "rate factor " << rate;
        EXPECT_EQ(77, request.usedFramesPerColumn) << "rate factor " << rate;
        EXPECT_EQ(0, request.columnsDone) << "rate factor " << rate;
        EXPECT_EQ(untouched, std::vector<float>(20, 5.0f)) << "rate factor " << rate;
    }

    // A column that reaches the end is (0, 0) though its first frames lie
    // inside; so is every later one.
    std::vector<float> peaks(8, 5.0f);
    WaveformPeakRequest end;
    end.firstFrame = 9990;
    end.columns = 4;
    end.framesPerColumn = 7;
    end.peaks = peaks.data();
    s.engine->GetZoneWaveformPeaks(end);
    ASSERT_EQ(7, end.usedFramesPerColumn);
    EXPECT_NE(0.0f, peaks[0]);
    for (size_t i = 2; i < 8; ++i)
        EXPECT_EQ(0.0f, peaks[i]) << i;
}

} // namespace

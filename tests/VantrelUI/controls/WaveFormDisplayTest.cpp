// The wave editor's sample view drawing a zone of a real engine: the
// columns the engine's peaks give, one lane per channel, the paint held to
// the column capacity, loops, markers and slices, the loop view's seam, and
// nothing at all without a current zone. Also the columns themselves: one
// that holds no frame is drawn as nothing. And a minute of real recordings:
// the overview cache its paint leaves and the columns it draws from it.
#include "tests/VantrelUI/controls/WaveEditorTesting.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace WaveEditorTesting;

namespace {

// Column c of 10 frames swings between ±a(c) × 32768, a(c) = (c % 4 + 1) / 8:
// its first five frames up, its last five down.
int16_t Amplitude(int32_t column) { return int16_t((column % 4 + 1) * 4096); }
int16_t Swing(int32_t frame, int32_t) { return int16_t((frame % 10 < 5 ? 1 : -1) * Amplitude(frame / 10)); }

std::vector<int32_t> Span(int32_t from, int32_t to)
{
    std::vector<int32_t> rows;
    for (int32_t y = from; y < to; ++y)
        rows.push_back(y);
    return rows;
}

} // namespace

using WaveDisplayDrawing = WaveWindow;

TEST_F(WaveDisplayDrawing, EachColumnSpansItsFramesPeaksAboutTheCentreOfOneLane)
{
    ShowZone(4000, 1, Swing);
    // Columns clear of the start and end markers (pixels 0..9, 390..399).
    for (int32_t x : {10, 11, 12, 13, 57, 389}) {
        // ±a at 50 pixels per unit: rows 70 − 50a to 70 + 50a, the last not.
        const int32_t reach = int32_t(Amplitude(x) / 32768.0f * 50.0f);
        EXPECT_EQ(RowsIn(x, Curve), Span(Centre - reach, Centre + reach)) << "column " << x;
        EXPECT_EQ(Pixel(x, Top), FormColour);
    }
}

TEST_F(WaveDisplayDrawing, FromOneBlockAPixelOnTheColumnsAreTheBlocksOfTheOverview)
{
    // Values spread over the whole range; each 128-frame block holds some
    // above and some below the centre, so no two columns need a join.
    auto value = [](int32_t f, int32_t) -> int16_t {
        const int32_t v = int32_t((int64_t(f) * 7919 + 13) % 60001) - 30000;
        return int16_t(f % 2 == 0 ? std::abs(v) : -std::abs(v));
    };
    ShowZone(128 * 400, 1, value);
    zone->zoomScaleX = 128;
    Redraw();
    for (int32_t x = 10; x < 390; ++x) {
        int32_t low = 32767, high = -32768;
        for (int32_t f = 128 * x; f < 128 * (x + 1); ++f) {
            low = std::min<int32_t>(low, value(f, 0));
            high = std::max<int32_t>(high, value(f, 0));
        }
        const int32_t top = Centre - int32_t(float(high) * (1.0f / 32768.0f) * 50.0f);
        const int32_t bottom = Centre - int32_t(float(low) * (1.0f / 32768.0f) * 50.0f);
        ASSERT_EQ(RowsIn(x, Curve), Span(top, bottom)) << "column " << x;
    }
}

TEST_F(WaveDisplayDrawing, AStereoSampleHasTwoLanesOfEqualHeightTwoPixelsApart)
{
    // Full scale: channel 0 fills its lane, channel 1 only its upper half.
    ShowZone(4000, 2, [](int32_t f, int32_t c) -> int16_t {
        const int16_t v = f % 2 == 0 ? 32767 : -32768;
        return c == 0 ? v : std::max<int16_t>(v, 0);
    });
    // Lanes of (100 + 2) / 2 − 2 = 49 rows, 20..68 and 71..119, with half
    // heights of 24.5 about rows 44 and 95: channel 0 covers rows 20..67,
    // channel 1 rows 71..94 above its centre line.
    std::vector<int32_t> rows = Span(20, 68);
    for (int32_t y : Span(71, 95))
        rows.push_back(y);
    EXPECT_EQ(RowsIn(15, Curve), rows);
    EXPECT_EQ(Pixel(15, 95), CentreLine);
    for (int32_t y : {68, 69, 70, 96, 119})
        EXPECT_EQ(Pixel(15, y), FormColour) << "row " << y;
}

TEST_F(WaveDisplayDrawing, APaintWiderThanTheCapacityStopsAtIt)
{
    ShowZone(4000, 1, Swing);
    display->SetColumnCapacity(100);
    Redraw();
    EXPECT_FALSE(RowsIn(99, Curve).empty());
    for (int32_t x : {100, 101, 250, 399})
        EXPECT_TRUE(ColumnIs(x, FormColour)) << "column " << x << ": no curve, marker or centre line";
}

TEST_F(WaveDisplayDrawing, WithoutACurrentZoneOrSampleNothingIsDrawn)
{
    ShowZone(4000, 1, Swing);
    struct Case {
        const char* name;
        std::function<void(WaveWindow&)> change;
    } cases[] = {
        {"no current zone", [](WaveWindow& w) { w.instrument()->masterZoneIdx = -1; }},
        {"a current zone past the list", [](WaveWindow& w) { w.instrument()->masterZoneIdx = 1; }},
        {"an empty program", [](WaveWindow& w) { w.address = 1; }},
        {"an address past the rack", [](WaveWindow& w) { w.address = 8192; }},
        {"a negative address", [](WaveWindow& w) { w.address = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        address = 0;
        instrument()->masterZoneIdx = 0;
        c.change(*this);
        Redraw();
        for (int32_t x : {0, 3, 200, 399})
            EXPECT_TRUE(ColumnIs(x, FormColour)) << "column " << x;
        // The ruler: its background, and the scale only with a zone.
        EXPECT_TRUE(ColumnIs(3, RulerBackground, 0, RulerHeight));
    }
}

TEST_F(WaveDisplayDrawing, LoopsMarkersAndSlicesShowAtTheirPixels)
{
    ShowZone(4000, 1, Silence);
    SetLoop(0, 1000, 500);
    SetLoop(1, 2500, 300, SampleLoopOneShot);
    zone->selectedLoopIdx = 0;
    zone->SetSampleStart(500);
    zone->SetSampleEnd(-1000);
    // A slice at the start (no line: the start marker stands there), a
    // plain, a kept (grey) and a hidden one, and one at the end.
    SetSlices({{500, 0}, {1800, 0}, {2200, 1}, {2400, 2}, {3000, 0}});
    Redraw();
    // Zone position p at pixel p / 10.
    EXPECT_EQ(RowsIn(50, StartGreen), Span(Top, Top + Height)) << "the start line";
    EXPECT_TRUE(RowsIn(50, SliceBlue).empty()) << "no slice line at the start";
    EXPECT_EQ(Pixel(58, Top + 3), StartGreen) << "the start flag's edge";
    EXPECT_EQ(RowsIn(299, EndRed), Span(Top, Top + Height)) << "the end line at frames + end offset − 1";
    EXPECT_EQ(Pixel(291, Top + Height - 5), EndRed) << "the end flag's edge";
    EXPECT_TRUE(RowsIn(300, SliceBlue).empty()) << "no slice line at the end";
    EXPECT_EQ(RowsIn(180, SliceBlue), Span(Top, Top + Height));
    EXPECT_EQ(Pixel(179, Top + 4), SliceBlue) << "the flag's first row";
    EXPECT_EQ(Pixel(175, Top), SliceBlue) << "the flag's widest row";
    EXPECT_EQ(RowsIn(220, SliceGrey), Span(Top, Top + Height));
    EXPECT_TRUE(RowsIn(240, SliceBlue).empty() && RowsIn(240, SliceGrey).empty()) << "hidden";
    // The selected sustained loop over 100..149, shaded; the one-shot loop
    // not drawn.
    const uint32_t loopShade = Pixel(120, Top + 30);
    EXPECT_NE(loopShade, FormColour);
    EXPECT_EQ(Pixel(99, Top + 30), FormColour);
    EXPECT_EQ(Pixel(150, Top + 30), FormColour);
    EXPECT_EQ(Pixel(260, Top + 30), FormColour) << "a one-shot loop has no band";
    zone->selectedLoopIdx = -1;
    Redraw();
    EXPECT_NE(Pixel(120, Top + 30), loopShade) << "an unselected loop is shaded fainter";
    EXPECT_NE(Pixel(120, Top + 30), FormColour);
}

TEST_F(WaveDisplayDrawing, TheLoopViewShowsTheSeamAndNothingElse)
{
    // One frame per pixel: each frame's value at a row of its own.
    auto value = [](int32_t f, int32_t) { return int16_t((f % 40 - 20) * 1024); };
    auto rowOf = [&](int32_t f) { return Centre - int32_t(value(f, 0) / 32768.0f * 50.0f); };
    ShowZone(4000, 1, value);
    struct Case {
        const char* name;
        int32_t start, length;
        // The left half's drawn columns, and the right half's.
        int32_t leftFrom, rightTo;
    } cases[] = {
        {"a loop in the middle", 1000, 1013, 0, 400},
        {"near the start the left half is shortened on its left", 0, 100, 100, 400},
        {"near the end the right half is shortened on its right", 3900, 50, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLoop(0, c.start, c.length);
        SetSlices({{1500, 0}});
        zone->selectedLoopIdx = 0;
        zone->SetSampleStart(0);
        instrument()->loopEditMode = true;
        Redraw();
        const int32_t end = c.start + c.length;
        for (int32_t x = 0; x < 200; ++x) {
            if (x < c.leftFrom) {
                ASSERT_TRUE(ColumnIs(x, FormColour)) << "column " << x;
                continue;
            }
            // The last column of the left half shows the loop's last frame.
            ASSERT_EQ(Pixel(x, rowOf(end - 200 + x)), Curve) << "column " << x;
        }
        for (int32_t x = 201; x < 400; ++x) {
            if (x >= c.rightTo) {
                ASSERT_TRUE(ColumnIs(x, FormColour)) << "column " << x;
                continue;
            }
            ASSERT_NE(Pixel(x, rowOf(c.start + x - 200)), FormColour) << "column " << x;
        }
        // Nothing of the normal view: no markers, loop band or slice.
        for (int32_t x = 0; x < 400; ++x)
            for (uint32_t colour : {StartGreen, EndRed, SliceBlue})
                ASSERT_TRUE(RowsIn(x, colour).empty()) << "column " << x;
        EXPECT_NE(Pixel(200, Top + 1), FormColour) << "the seam line";
        EXPECT_NE(Pixel(200, Top + 1), Curve);
    }
}

TEST(WaveColumns, AColumnWithoutFramesIsDrawnAsNothingAndJoinsNothing)
{
    OV::UIA::Image image;
    ASSERT_TRUE(image.Resize(6, 40, false));
    image.SelectRoutines();
    std::fill_n(image.GetPixels(), 6 * 40, FormColour);
    // Column 1 holds the empty peak the engine leaves past the sample's
    // end; its neighbours lie at rows 10 and 30, which a column between
    // them would reach by joins.
    const WaveColumn columns[] = {{0.5f, 0.5f}, {32767.0f / 32768.0f, -1.0f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}};
    DrawWaveColumns(image, 0, 20, 20.0f, columns, Curve);
    auto rows = [&](int32_t x) {
        std::vector<int32_t> found;
        for (int32_t y = 0; y < 40; ++y)
            if (image.PixelAt(x, y) == Curve)
                found.push_back(y);
        return found;
    };
    EXPECT_EQ(rows(0), std::vector<int32_t>{10});
    EXPECT_TRUE(rows(1).empty()) << "no line for the empty column, and no join into it";
    EXPECT_EQ(rows(2), std::vector<int32_t>{30}) << "no join out of it";
    EXPECT_EQ(rows(3), Span(10, 30));
}

TEST_F(WaveDisplayDrawing, StoredDivisorsOfZeroOrBrokenRatesDrawSafely)
{
    ShowZone(4000, 1, Swing);
    struct Case {
        const char* name;
        int32_t zoom;
        double rateFactor;
        // Pixel x then shows frame x alone.
        bool drawsAtOneFramePerPixel;
    } cases[] = {
        {"zoom 0 counts as 1", 0, 1.0, true},
        {"a negative zoom counts as 1", -7, 1.0, true},
        {"rate factor 0", 10, 0.0, false},
        {"rate factor NaN", 10, std::numeric_limits<double>::quiet_NaN(), false},
        {"rate factor infinite", 10, std::numeric_limits<double>::infinity(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zone->zoomScaleX = c.zoom;
        sample->fileFramesPerStoredFrame = c.rateFactor;
        Redraw();
        if (c.drawsAtOneFramePerPixel) {
            // Frames 0..4 lie 4096 up, 6 rows above the centre; frames
            // 5..9 as far down.
            EXPECT_EQ(RowsIn(2, Curve), std::vector<int32_t>{Centre - 6});
            EXPECT_EQ(RowsIn(7, Curve), std::vector<int32_t>{Centre + 6});
        } else {
            for (int32_t x : {0, 12, 200, 399})
                EXPECT_TRUE(ColumnIs(x, FormColour)) << "column " << x;
        }
    }
    sample->fileFramesPerStoredFrame = 1.0;
}

// Debian's alsa-utils recordings joined and repeated to a minute, shown at 56
// overview blocks a column: the display's first paint leaves the overview's
// cache file beside the recording, whose header and 128-frame entries
// Python reads with struct and numpy computes from the file, and each
// drawn column spans numpy's minimum and maximum of its frames.
TEST_F(WaveDisplayDrawing, AMinuteOfRecordingsLeavesItsOverviewBesideItAndDrawsEachColumnsFrames)
{
    // At the recordings' own rate, so that the sample's frames are the file's.
    engine().SetSampleRate(48000);
    const std::string wav = sounding->folder + "/recordings.wav", cache = sounding->folder + "/recordings.vqo";
    RunCommand("sox -D /usr/share/sounds/alsa/*.wav '" + wav + "' repeat 4 trim 0 60");
    ASSERT_FALSE(std::filesystem::exists(cache));
    ShowSample(engine().samplePool.Acquire(NativePath(wav), 0, 0, false, 0));
    ASSERT_TRUE(std::filesystem::exists(cache)) << "the display's paint left the overview beside the file";
    // The 400 columns end short of the minute, so this zoom is the one drawn.
    constexpr int32_t Zoom = 56 * 128;
    zone->zoomScaleX = Zoom;
    Redraw();

    const std::string out = RunPython(
        "import struct, numpy as np, soundfile as sf\n"
        "cache = open('" + cache + "', 'rb').read()\n"
        "magic, version, bits, channels, blocks, rate, per = struct.unpack('<IIiiifi', cache[:28])\n"
        "print('%#x %d %d %d %d %g %d %s' % (magic, version, bits, channels, blocks, rate, per,\n"
        "      cache[28:36].rstrip(b'\\0').decode()))\n"
        "data = sf.read('" + wav + "', dtype='int16', always_2d=True)[0]\n"
        "starts = np.arange(0, len(data), 128)\n"
        "entries = np.frombuffer(cache, '<i2', offset=36).reshape(-1, channels, 2)\n"
        "print(len(data), len(entries) == len(starts),\n"
        "      np.array_equal(entries[:, :, 0], np.minimum.reduceat(data, starts)),\n"
        "      np.array_equal(entries[:, :, 1], np.maximum.reduceat(data, starts)))\n"
        "columns = data[:" + std::to_string(Width * Zoom) + ", 0].reshape(" + std::to_string(Width) + ", -1)\n"
        "print(' '.join('%d %d' % pair for pair in zip(columns.min(axis=1), columns.max(axis=1))))\n");
    std::istringstream lines(out);
    std::string header, entries, pairs;
    std::getline(lines, header);
    std::getline(lines, entries);
    std::getline(lines, pairs);
    EXPECT_EQ(header, "0x40179f 272 16 1 22500 48000 128 wav");
    ASSERT_EQ(entries, "2880000 True True True") << "frames; one entry per block; their minima; their maxima";

    std::istringstream values(pairs);
    std::vector<WaveColumnRows> model;
    for (int32_t low = 0, high = 0; values >> low >> high;)
        model.push_back(RowsOfColumn({float(low) / 32768.0f, float(high) / 32768.0f}, Centre, 50.0f));
    ASSERT_EQ(int32_t(model.size()), Width) << pairs;
    // Two columns that leave rows between them are joined by a line over
    // both: there a column's own rows are only among those drawn.
    auto apart = [&](size_t a, size_t b) {
        return b < model.size() && (model[a].bottom < model[b].top || model[b].bottom < model[a].top);
    };
    // Columns clear of the start marker and its flag.
    for (int32_t x = 10; x < Width; ++x) {
        const size_t t = size_t(x);
        const std::vector<int32_t> drawn = RowsIn(x, Curve);
        const std::vector<int32_t> own = Span(int32_t(model[t].top), int32_t(model[t].bottom));
        if (apart(t - 1, t) || apart(t, t + 1))
            EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), own.begin(), own.end())) << "column " << x;
        else
            EXPECT_EQ(drawn, own) << "column " << x;
    }
}

// The frequency grid: its line columns against python's arithmetic, the
// grid as the headless window shows it (dotted lines, blended quarter
// lines, a line left of the grid on wide grids not drawn outside it), and
// grids whose size or clip leave little or nothing to draw.
#include "VantrelUI/controls/LogFreqGrid.h"
#include "tests/VantrelUI/controls/ShownForm.h"
#include "tests/support/Commands.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

namespace LogFreqGridTesting {

constexpr uint32_t Background = 0xFF0C2125, Grid = 0xFF325656, FormColour = 0xFF000000;
// The grid colour at alpha 0x80 over the background: each channel
// (grid × 128 + background × 128) / 256, alpha 0.
constexpr uint32_t HalfGrid = 0x001F3B3D;

constexpr int32_t Top = 5, Height = 60;

const char* const Grids = R"(
form 950
size 420 140
background colour 0xFF000000

control 1 LogFreqGrid
    rect 10 5 183 65

control 2 LogFreqGrid
    rect 200 5 340 65

control 3 LogFreqGrid
    rect 10 70 410 130
)";

// The line columns of grids of the widths, relative to the left edge, as
// python's own log2 gives them.
std::map<int32_t, std::set<int32_t>> PythonColumns(const std::vector<int32_t>& widths)
{
    std::ostringstream list;
    for (int32_t width : widths)
        list << width << ",";
    std::string out = RunPython("import math\n"
                                "for w in [" + list.str() + "]:\n"
                                "    for f in [20, 30, 40, 50, 100, 200, 300, 400, 500, 1000, 2000, 3000, 4000,"
                                " 5000, 10000, 20000]:\n"
                                "        print(w, 1 + math.trunc(w * (math.log2(f) - 4.4285) / 10 + 0.5))\n");
    std::map<int32_t, std::set<int32_t>> columns;
    std::istringstream lines(out);
    int32_t width = 0, column = 0;
    while (lines >> width >> column)
        columns[width].insert(column);
    return columns;
}

} // namespace LogFreqGridTesting


TEST(LogFreqGridColumns, LinesFallWherePythonPutsThemAndExtremesSaturate)
{
    using namespace LogFreqGridTesting;
    std::map<int32_t, std::set<int32_t>> python = PythonColumns({173, 140, 141, 1, 619});
    for (const auto& [width, columns] : python) {
        SCOPED_TRACE(width);
        std::set<int32_t> ours;
        for (double f : {20, 30, 40, 50, 100, 200, 300, 400, 500, 1000, 2000, 3000, 4000, 5000, 10000, 20000})
            ours.insert(LogFreqGridColumn(width, f));
        EXPECT_EQ(ours, columns);
    }
    struct Case {
        const char* what;
        int64_t width;
        double frequency;
        int32_t column;
    };
    constexpr int32_t Lowest = std::numeric_limits<int32_t>::min(), Highest = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"1000 Hz on 173 pixels", 173, 1000, 97},
        {"20 Hz on 173 pixels: slightly negative, truncated toward zero", 173, 20, 0},
        {"20 Hz on 140 pixels", 140, 20, 1},
        {"20 Hz on 141 pixels", 141, 20, 0},
        {"20000 Hz on 173 pixels: the last column", 173, 20000, 172},
        {"a grid of no width", 0, 1000, 1},
        {"a grid of 2^40 pixels, 20 kHz", int64_t(1) << 40, 20000, Highest},
        {"a grid of 2^40 pixels, 20 Hz", int64_t(1) << 40, 20, Lowest + 1},
        {"0 Hz: log2 is minus infinity", 173, 0.0, Lowest + 1},
        {"0 Hz on no width: NaN", 0, 0.0, 1},
        {"NaN Hz", 173, std::nan(""), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogFreqGridColumn(c.width, c.frequency), c.column) << c.what;
}

struct LogFreqGridShown : public ShownFormTesting::ShownForm {};

TEST_F(LogFreqGridShown, TheWindowShowsDottedLinesAtTheColumnsAndNothingOutsideTheGrid)
{
    using namespace LogFreqGridTesting;
    Show(950, Grids);
    EXPECT_NE(dynamic_cast<LogFreqGrid*>(form->FindControl(1)), nullptr) << "made by its registered type name";
    std::map<int32_t, std::set<int32_t>> python = PythonColumns({173, 140, 400});
    ASSERT_EQ(python[173].count(97), 1u) << "the 1000 Hz line at L + 97";
    ASSERT_EQ(python[400].count(-2), 1u) << "the 20 Hz line of the wide grid lies left of it";
    struct GridCase {
        int32_t left, top, width;
    };
    for (GridCase grid : {GridCase{10, Top, 173}, GridCase{200, Top, 140}, GridCase{10, 70, 400}}) {
        SCOPED_TRACE(grid.width);
        const std::set<int32_t>& lines = python[grid.width];
        int32_t left = grid.left, top = grid.top, right = left + grid.width;
        // The first row: the vertical lines' first points; beside the grid
        // the form.
        for (int32_t x = left - 3; x < right + 3; ++x) {
            uint32_t expected = x < left || x >= right ? FormColour
                                : lines.count(x - left) != 0 ? Grid
                                                             : Background;
            ASSERT_EQ(Pixel(x, top), expected) << "x " << x;
            ASSERT_EQ(Pixel(x, top + 1), x < left || x >= right ? FormColour : Background) << "x " << x;
        }
        // The middle row: every second pixel from the left, and the
        // vertical lines' points (their rows from the top are even too).
        // The quarter rows (odd from the top): every second pixel blended.
        for (int32_t x = left; x < right; ++x) {
            bool even = (x - left) % 2 == 0;
            ASSERT_EQ(Pixel(x, top + Height / 2), even || lines.count(x - left) != 0 ? Grid : Background)
                << "x " << x;
            ASSERT_EQ(Pixel(x, top + Height / 4), even ? HalfGrid : Background) << "x " << x;
            ASSERT_EQ(Pixel(x, top + Height - Height / 4), even ? HalfGrid : Background) << "x " << x;
        }
    }
    // Down the 1000 Hz line of the 173-pixel grid: a point on every
    // second row from the top to the bottom row.
    for (int32_t y = Top; y < Top + Height; ++y) {
        bool point = (y - Top) % 2 == 0;
        ASSERT_EQ(Pixel(10 + 97, y), point ? Grid : Background) << "y " << y;
    }
    EXPECT_EQ(Pixel(10 + 97, Top + Height), FormColour);
}

TEST(LogFreqGridDrawing, OnlyTheClipIsTouchedAndDegenerateRectanglesDrawSafely)
{
    using namespace LogFreqGridTesting;
    constexpr uint32_t Untouched = 0xFFABCDEF;
    auto image = std::make_unique<OV::UIA::Image>();
    ASSERT_TRUE(image->Resize(200, 80, true));
    auto clear = [&] { std::fill_n(image->GetPixels(), 200 * 80, Untouched); };

    // A clip over part of the 173-pixel grid: the 1000 Hz line's top inside
    // it, nothing outside.
    clear();
    LogFreqGrid grid;
    grid.SetRect({10, 5, 183, 65});
    {
        OV::UIA::ClipScope clip(*image, {100, 5, 110, 12});
        grid.Draw(*image);
    }
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            bool inside = x >= 100 && x < 110 && y >= 5 && y < 12;
            if (!inside) {
                ASSERT_EQ(image->PixelAt(x, y), Untouched) << x << "," << y;
            }
        }
    EXPECT_EQ(image->PixelAt(107, 5), Grid);
    EXPECT_EQ(image->PixelAt(107, 6), Background);
    EXPECT_EQ(image->PixelAt(106, 5), Background);

    struct Case {
        const char* what;
        OV::UIA::Rect rect;
        bool draws;
    };
    constexpr int32_t Lowest = std::numeric_limits<int32_t>::min(), Highest = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"no width", {10, 5, 10, 65}, false},
        {"no height", {10, 5, 183, 5}, false},
        {"reversed", {183, 65, 10, 5}, false},
        {"the whole 32-bit plane", {Lowest, Lowest, Highest, Highest}, true},
        {"wider than 32 bits can say, over the image", {-2000000000, 0, 2000000000, 80}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        LogFreqGrid big;
        big.SetRect(c.rect);
        big.Draw(*image);
        std::set<uint32_t> colours(image->GetPixels(), image->GetPixels() + 200 * 80);
        if (!c.draws) {
            EXPECT_EQ(colours, std::set<uint32_t>{Untouched});
            continue;
        }
        EXPECT_EQ(colours.count(Untouched), 0u) << "the background fills all of the image";
        for (uint32_t colour : colours)
            EXPECT_TRUE(colour == Background || colour == Grid || colour == HalfGrid) << std::hex << colour;
    }
    // The plane 4000000000 pixels wide over the image's 80 rows: its middle
    // row at 40 is dotted from the left edge, an even distance from x 0.
    EXPECT_EQ(image->PixelAt(0, 40), Grid);
    EXPECT_EQ(image->PixelAt(1, 40), Background);
}

TEST(LogFreqGridRegistration, TheCustomControlsAnswerToTheGridsName)
{
    RegisterFormsAndControls();
    std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName("LogFreqGrid"));
    EXPECT_NE(dynamic_cast<LogFreqGrid*>(made.get()), nullptr);
    OV::VGX::ClearControlRegistry();
}

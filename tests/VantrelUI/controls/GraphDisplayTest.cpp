// The point-list graph, shown in a window of the headless window system:
// the line's coverage of random and extreme sample lists pixel for pixel
// against a numpy model of its 5 × 5 supersampling, the zero list's row
// below the graph area, full coverage blending at 254, the bars from the
// bottom and from the middle, a narrow repaint giving exactly the pixels of
// a whole one without touching its surroundings, the buffers following the
// rectangle, and values and rectangles that leave nothing sound to compute.
#include "VantrelUI/controls/GraphDisplay.h"
#include "gp/src/Screen/Region.h"
#include "tests/VantrelUI/controls/ShownForm.h"
#include "tests/support/Commands.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace GraphDisplayTesting {

constexpr uint32_t Black = 0xFF000000, White = 0xFFFFFFFF;
// The graph: 48 × 30 at (20, 10), over a black form.
constexpr int32_t Left = 20, Top = 10, Width = 48, Height = 30, Bottom = Top + Height;
constexpr int32_t Graph = 18;

const char* const Source = R"(
form 952
size 90 50
background colour 0xFF000000

control 18 GraphDisplay
    rect 20 10 68 40
)";

// White blended over black at an alpha of the line: what the image's own
// blended fill leaves, alpha byte 0; alpha 0 leaves the black form.
uint32_t WhiteOverBlack(int32_t alpha)
{
    if (alpha == 0)
        return Black;
    uint32_t level = (255u * uint32_t(alpha)) >> 8;
    return level << 16 | level << 8 | level;
}

// The line's alpha at every pixel of the form, from numpy: the sub-pixel
// grid of the whole graph at once, each sub-column covering the run of
// sub-rows from its previous value's row to its own (or its own alone)
// widened by the brush's 3 sub-pixels and cut to the control's rows; each
// column's count drawn one pixel right of it, rows counted up from the
// graph area's bottom, which lies one pixel below the area.
std::vector<std::vector<int32_t>> ModelAlphas(const std::vector<float>& samples, const OV::UIA::Rect& area,
                                              int32_t formWidth, int32_t formHeight)
{
    std::ostringstream list;
    list.precision(9);
    for (float sample : samples)
        list << sample << ",";
    std::ostringstream script;
    script << "import numpy as np\n"
           << "s = np.array([" << list.str() << "], dtype=np.float32).astype(np.float64)\n"
           << "H, L, B, gw, gh, FW, FH = " << Height << ", " << area.left << ", " << area.bottom << ", "
           << area.right - area.left << ", " << area.bottom - area.top << ", " << formWidth << ", " << formHeight
           << "\n"
           << "sub = np.trunc(5.0 * gh * s[:5 * gw] + 0.5).astype(np.int64)\n"
           << "before = np.concatenate(([sub[0]], sub[:-1]))\n"
           << "low = np.minimum(sub, before)\n"
           << "high = np.where(sub == before, sub, np.maximum(sub, before) - 1)\n"
           << "grid = np.zeros((5 * gw + 10, 5 * H), dtype=np.int64)\n"
           << "for g in range(5 * gw):\n"
           << "    a = min(max(low[g] - 3, 0), 5 * H - 1)\n"
           << "    b = min(max(high[g] + 3, 0), 5 * H - 1)\n"
           << "    grid[g + 5 - 3:g + 5 + 4, a:b + 1] = 1\n"
           << "share = float(np.float32(0.04))\n"
           << "image = np.zeros((FH, FW), dtype=np.int64)\n"
           << "for c in range(-1, gw - 1):\n"
           << "    for y in range(gh):\n"
           << "        count = grid[5 * (c + 1):5 * (c + 2), 5 * y:5 * y + 5].sum()\n"
           << "        alpha = int(count * share * 255.0)\n"
           << "        x, row = L + c + 1, B - y\n"
           << "        if alpha >= 1 and Left <= x < Left + W and Top <= row < Top + H:\n"
           << "            image[row, x] = alpha\n"
           << "for row in image:\n"
           << "    print(' '.join(str(v) for v in row))\n";
    std::string text = script.str();
    // The control's own place, where the form clips it.
    std::string place = "Left, Top, W = " + std::to_string(Left) + ", " + std::to_string(Top) + ", " +
                        std::to_string(Width) + "\n";
    std::string out = RunPython(place + text);
    std::vector<std::vector<int32_t>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream values(line);
        rows.emplace_back();
        int32_t value = 0;
        while (values >> value)
            rows.back().push_back(value);
    }
    return rows;
}

std::vector<float> RandomSamples(uint32_t seed, float low, float high)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> samples(size_t(Width) * GraphDisplay::SamplesPerColumn);
    for (float& sample : samples)
        sample = value(random);
    return samples;
}

// A smooth curve that wanders over the whole height.
std::vector<float> SmoothSamples()
{
    std::vector<float> samples(size_t(Width) * GraphDisplay::SamplesPerColumn);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f + 0.45f * float(std::sin(double(i) * 0.05) * std::cos(double(i) * 0.013));
    return samples;
}

} // namespace GraphDisplayTesting

struct PointGraph : public ShownFormTesting::ShownForm {
    void SetUp() override
    {
        ShownForm::SetUp();
        Show(952, GraphDisplayTesting::Source);
        graph = dynamic_cast<GraphDisplay*>(form->FindControl(GraphDisplayTesting::Graph));
        ASSERT_NE(graph, nullptr);
    }
    void Write(const std::vector<float>& values)
    {
        std::span<float> samples = graph->GetSamples();
        ASSERT_EQ(samples.size(), values.size());
        std::copy(values.begin(), values.end(), samples.begin());
        graph->Invalidate(0);
        Ticks(1);
    }
    int32_t FormWidth() const { return screen->GetGeometry(id).Width(); }
    int32_t FormHeight() const { return screen->GetGeometry(id).Height(); }

    GraphDisplay* graph = nullptr;
};

TEST_F(PointGraph, TheLineCoversWhatTheSupersamplingModelCoversPixelForPixel)
{
    using namespace GraphDisplayTesting;
    // The line alone: white over black, no bars.
    graph->fillColor = 0;
    graph->lineColor = White;
    struct Case {
        const char* what;
        std::vector<float> samples;
        OV::UIA::Rect area;
    };
    const OV::UIA::Rect whole{Left, Top, Left + Width, Bottom}, inner{Left + 5, Top + 4, Left + 40, Bottom - 6};
    const Case cases[] = {
        {"random over the height", RandomSamples(1, 0.0f, 1.0f), whole},
        {"random, another list", RandomSamples(2, 0.0f, 1.0f), whole},
        {"random beyond both ends: rows held to the control's", RandomSamples(3, -0.3f, 1.3f), whole},
        {"random in a band", RandomSamples(4, 0.4f, 0.6f), whole},
        {"smooth", SmoothSamples(), whole},
        {"random in an inner area, its bottom row showing", RandomSamples(5, 0.0f, 1.0f), inner},
        {"smooth in an inner area", SmoothSamples(), inner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph->SetGraphArea(c.area);
        ASSERT_EQ(graph->GetGraphArea(), c.area);
        Write(c.samples);
        std::vector<std::vector<int32_t>> alphas = ModelAlphas(c.samples, c.area, FormWidth(), FormHeight());
        ASSERT_EQ(alphas.size(), size_t(FormHeight()));
        int32_t drawn = 0;
        for (int32_t y = 0; y < FormHeight(); ++y) {
            ASSERT_EQ(alphas[size_t(y)].size(), size_t(FormWidth()));
            for (int32_t x = 0; x < FormWidth(); ++x) {
                ASSERT_EQ(Pixel(x, y), WhiteOverBlack(alphas[size_t(y)][size_t(x)])) << x << "," << y;
                drawn += alphas[size_t(y)][size_t(x)] != 0;
            }
        }
        EXPECT_GT(drawn, Width) << "the model draws a line at all";
    }
}

TEST_F(PointGraph, TheZeroListAndAFullyCoveredRow)
{
    using namespace GraphDisplayTesting;
    graph->fillColor = 0;
    graph->lineColor = White;
    // The zero list: no bars; row 0 of the line lies just below the graph
    // area, with 20 of its 25 sub-pixels (those below 0 held at 0): alpha
    // 203. Below the whole control the form clips it; below an inner area
    // it shows, the first column's pixel with the first column's spill
    // alone (3 sub-columns × 4 sub-rows: alpha 122).
    Write(std::vector<float>(size_t(Width) * 5, 0.0f));
    for (int32_t x = 0; x < FormWidth(); ++x)
        for (int32_t y = 0; y < FormHeight(); ++y)
            ASSERT_EQ(Pixel(x, y), Black) << x << "," << y;
    graph->SetGraphArea({Left + 5, Top + 4, Left + 40, Bottom - 6});
    Write(std::vector<float>(size_t(Width) * 5, 0.0f));
    EXPECT_EQ(Pixel(Left + 5, Bottom - 6), WhiteOverBlack(122));
    for (int32_t x = Left + 6; x < Left + 40; ++x)
        ASSERT_EQ(Pixel(x, Bottom - 6), WhiteOverBlack(203)) << x;
    EXPECT_EQ(Pixel(Left + 40, Bottom - 6), Black) << "the last column's coverage is never drawn";
    EXPECT_EQ(Pixel(Left + 10, Bottom - 7), Black);

    // A flat line whose brush covers pixel row 15 whole (sub-rows 74..80
    // around sub-row 77 of the 30-row graph): alpha 254, so even a full
    // pixel is blended, never copied.
    graph->SetGraphArea({Left, Top, Left + Width, Bottom});
    Write(std::vector<float>(size_t(Width) * 5, 77.0f / 150.0f));
    for (int32_t x = Left + 1; x < Left + Width; ++x)
        ASSERT_EQ(Pixel(x, Bottom - 15), WhiteOverBlack(254)) << x;
    EXPECT_EQ(WhiteOverBlack(254), 0x00FDFDFDu);
}

TEST_F(PointGraph, BarsGrowFromTheBottomOrHangFromTheMiddle)
{
    using namespace GraphDisplayTesting;
    // Bars and line in one opaque red: where a bar lies the line blends red
    // into red, elsewhere it leaves a darker red.
    graph->fillColor = 0xFFFF0000;
    graph->lineColor = 0xFFFF0000;
    auto barRows = [&](int32_t column) {
        std::vector<int32_t> rows;
        for (int32_t y = 0; y < FormHeight(); ++y)
            if ((Pixel(Left + column, y) & 0x00FFFFFF) == 0x00FF0000)
                rows.push_back(y);
        return rows;
    };
    auto span = [](int32_t from, int32_t to) {
        std::vector<int32_t> rows;
        for (int32_t row = from; row < to; ++row)
            rows.push_back(row);
        return rows;
    };
    struct Case {
        const char* what;
        bool bipolar;
        float value;
        std::vector<int32_t> rows;
    };
    // 30 rows: a value v gives trunc(30 v + 0.5) pixels; the middle is row
    // Top + 15.
    const Case cases[] = {
        {"unipolar zero: no bar", false, 0.0f, {}},
        {"unipolar 0.5: 15 rows up from the bottom", false, 0.5f, span(Bottom - 15, Bottom)},
        {"unipolar 0.98, the top of the convention", false, 0.98f, span(Bottom - 29, Bottom)},
        {"unipolar 1: the whole height", false, 1.0f, span(Top, Bottom)},
        {"unipolar 0.2, rounded: 6 rows", false, 0.2f, span(Bottom - 6, Bottom)},
        {"bipolar 0.5: the middle, length 0", true, 0.5f, {}},
        {"bipolar 0.52, the stored zero: one row above the middle", true, 0.52f, {Top + 14}},
        {"bipolar 0.98: up from the middle", true, 0.98f, span(Top + 1, Top + 15)},
        {"bipolar 0.3: hangs below the middle, a row more", true, 0.3f, span(Top + 15, Top + 22)},
        {"bipolar 0: down to the row under the area, clipped", true, 0.0f, span(Top + 15, Bottom)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph->bipolar = c.bipolar;
        Write(std::vector<float>(size_t(Width) * 5, c.value));
        for (int32_t column : {0, 17, Width - 1})
            ASSERT_EQ(barRows(column), c.rows) << "column " << column;
        EXPECT_EQ(barRows(-1), std::vector<int32_t>{});
        EXPECT_EQ(barRows(Width), std::vector<int32_t>{});
    }

    // Each bar comes from its column's first sample only.
    graph->bipolar = false;
    std::vector<float> samples(size_t(Width) * 5, 0.0f);
    samples[5 * 3] = 0.5f;
    for (int32_t sub = 1; sub < 5; ++sub)
        samples[size_t(5 * 4 + sub)] = 1.0f;
    Write(samples);
    EXPECT_EQ(barRows(3), span(Bottom - 15, Bottom));
    EXPECT_EQ(barRows(4), std::vector<int32_t>{});
    EXPECT_EQ(graph->StoredValue(0.5f), 0.49f);
    graph->bipolar = true;
    EXPECT_EQ(graph->StoredValue(0.0f), 0.52f);
    EXPECT_NEAR(graph->StoredValue(-1.0f), 0.06f, 1e-6);
    EXPECT_NEAR(graph->StoredValue(1.0f), 0.98f, 1e-6);
}

TEST_F(PointGraph, ANarrowRepaintGivesTheWholePaintsPixelsAndLeavesTheRest)
{
    using namespace GraphDisplayTesting;
    // Painted by itself into an image with its origin moved and a clip set,
    // over grey: a repaint of a strip must give the strip exactly the
    // pixels a whole repaint gives it, the line's first pixel included
    // (whose coverage two columns to its left reach), and touch nothing
    // else; the image's origin and clip come back as they were.
    constexpr uint32_t Grey = 0xFF404040;
    GraphDisplay alone;
    alone.SetRect({Left, Top, Left + Width, Bottom});
    std::vector<float> steep = RandomSamples(7, 0.0f, 1.0f);
    std::copy(steep.begin(), steep.end(), alone.GetSamples().begin());
    auto paint = [&](OV::UIA::Image& image, const OV::UIA::Rect& strip) {
        image.Resize(100, 60, false);
        image.FillRect(0, 0, 100, 60, Grey);
        image.SetOrigin({3, 2});
        image.SetClipRect({0, 0, 90, 55});
        OV::GP::Region region;
        region.SetRect(strip.left, strip.top, strip.right, strip.bottom);
        EXPECT_TRUE(alone.Paint(image, region));
        EXPECT_EQ(image.GetOrigin(), (OV::UIA::Point{3, 2}));
        EXPECT_TRUE(image.IsClipping());
        EXPECT_EQ(image.GetClipRect(), (OV::UIA::Rect{0, 0, 90, 55}));
    };
    OV::UIA::Image whole;
    paint(whole, alone.GetRect());
    struct Case {
        const char* what;
        OV::UIA::Rect strip;
    };
    const Case cases[] = {
        {"a strip in the middle", {Left + 20, Top, Left + 26, Bottom}},
        {"one column", {Left + 9, Top, Left + 10, Bottom}},
        {"at the left edge", {Left, Top, Left + 3, Bottom}},
        {"the second column", {Left + 1, Top, Left + 2, Bottom}},
        {"at the right edge", {Left + Width - 4, Top, Left + Width, Bottom}},
        {"a box inside", {Left + 30, Top + 8, Left + 37, Top + 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OV::UIA::Image strip;
        paint(strip, c.strip);
        int32_t inside = 0;
        for (int32_t y = 0; y < 60; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                int32_t formX = x - 3, formY = y - 2;
                bool inStrip = formX >= c.strip.left && formX < c.strip.right && formY >= c.strip.top &&
                               formY < c.strip.bottom;
                ASSERT_EQ(strip.PixelAt(x, y), inStrip ? whole.PixelAt(x, y) : Grey) << formX << "," << formY;
                inside += inStrip && whole.PixelAt(x, y) != Grey;
            }
        EXPECT_GT(inside, 0) << "the strip shows part of the graph";
    }
}

TEST_F(PointGraph, TheBuffersFollowTheRectangleAndTheAreaStaysInside)
{
    using namespace GraphDisplayTesting;
    struct Case {
        const char* what;
        OV::UIA::Rect rect;
        size_t samples;
        OV::UIA::Rect area;
    };
    const Case cases[] = {
        {"narrower", {20, 10, 52, 40}, 160, {20, 10, 52, 40}},
        {"moved", {22, 12, 54, 30}, 160, {22, 12, 54, 30}},
        {"no width", {20, 10, 20, 40}, 0, {20, 10, 20, 40}},
        {"reversed", {68, 40, 20, 10}, 0, {68, 40, 68, 40}},
        {"wider and taller than the buffers keep",
         {-100000, -100000, 100000, 100000},
         size_t(GraphDisplay::MaxColumns) * 5,
         {-100000, -100000, -100000 + GraphDisplay::MaxColumns, -100000 + GraphDisplay::MaxRows}},
        {"at the ends of the coordinates",
         {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX},
         50,
         {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX}},
        {"as it was", {Left, Top, Left + Width, Bottom}, size_t(Width) * 5, {Left, Top, Left + Width, Bottom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        graph->SetGraphArea({graph->GetRect().left + 1, graph->GetRect().top + 1, graph->GetRect().left + 2,
                             graph->GetRect().top + 2});
        if (!graph->GetSamples().empty())
            graph->GetSamples()[0] = 0.7f;
        graph->SetRect(c.rect);
        ASSERT_EQ(graph->GetSamples().size(), c.samples);
        for (float sample : graph->GetSamples())
            ASSERT_EQ(sample, 0.0f);
        EXPECT_EQ(graph->GetGraphArea(), c.area);
        Ticks(1);
    }

    // An area reaching out of the control is cut to it; one wholly outside
    // leaves nothing to draw.
    graph->SetGraphArea({Left - 10, Top + 5, Left + 10, Bottom + 10});
    EXPECT_EQ(graph->GetGraphArea(), (OV::UIA::Rect{Left, Top + 5, Left + 10, Bottom}));
    graph->SetGraphArea({Left + Width + 5, Top, Left + Width + 20, Bottom});
    EXPECT_TRUE(graph->GetGraphArea().IsEmpty());
    Write(std::vector<float>(size_t(Width) * 5, 0.5f));
    for (int32_t x = 0; x < FormWidth(); ++x)
        for (int32_t y = 0; y < FormHeight(); ++y)
            ASSERT_EQ(Pixel(x, y), Black) << x << "," << y;

    // Attaching again clears what the owner wrote, and the area.
    graph->SetGraphArea({Left + 1, Top + 1, Left + 5, Top + 5});
    graph->GetSamples()[3] = 0.5f;
    graph->Attach(form.get());
    EXPECT_EQ(graph->GetSamples()[3], 0.0f);
    EXPECT_EQ(graph->GetGraphArea(), graph->GetRect());

    // Made by name, with the defaults.
    std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName("GraphDisplay"));
    auto* fresh = dynamic_cast<GraphDisplay*>(made.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->fillColor, 0x80457681u);
    EXPECT_EQ(fresh->lineColor, 0xFF95D4DCu);
    EXPECT_FALSE(fresh->bipolar);
    EXPECT_TRUE(fresh->GetSamples().empty());
}

TEST_F(PointGraph, ValuesBeyondAnyRangeDrawSafelyInsideTheControl)
{
    using namespace GraphDisplayTesting;
    graph->lineColor = White;
    const float NaN = std::nanf(""), Infinite = std::numeric_limits<float>::infinity();
    for (bool bipolar : {false, true}) {
        SCOPED_TRACE(bipolar);
        graph->bipolar = bipolar;
        std::vector<float> samples(size_t(Width) * 5, 0.5f);
        const float wild[] = {NaN, Infinite, -Infinite, 1e30f, -1e30f, 3e9f, -3e9f, 40.0f, -40.0f};
        for (size_t i = 0; i < samples.size(); ++i)
            if (i % 3 == 0)
                samples[i] = wild[(i / 3) % std::size(wild)];
        Write(samples);
        for (int32_t y = 0; y < FormHeight(); ++y)
            for (int32_t x = 0; x < FormWidth(); ++x)
                if (x < Left || x >= Left + Width || y < Top || y >= Bottom) {
                    ASSERT_EQ(Pixel(x, y), Black) << x << "," << y;
                }
    }
}

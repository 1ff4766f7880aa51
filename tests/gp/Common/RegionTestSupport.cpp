/*
 * Checks regions against a plain bitmap that is painted pixel by pixel and shares no code with the
 * region operations. RectsOf turns a region into rectangles, PixelsOf paints them, and SamePixels
 * compares two such paintings. IsWellFormed looks at the node list itself, because two lists can
 * cover the same pixels while one of them breaks the list's rules. The random rectangles come from
 * the caller's generator, so a fixed seed repeats the same shapes. The node pool is opened before
 * the first test runs and closed after the last.
 */
#include "tests/gp/Common/RegionTestSupport.h"

#include "gp/src/Screen/RectNodePool.h"

#include <algorithm>
#include <utility>

namespace RegionTesting {

using OV::GP::RectNode;
using OV::GP::Region;

namespace {

// The node pool lives as long as the test program, as it lives as long as
// the library in the program.
class RegionPoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override { OV::GP::ExitRegions(); }
};

// Registered while globals are constructed, before the tests start. GoogleTest takes ownership of
// the object and deletes it, so nothing here may do so.
const auto* environment = ::testing::AddGlobalTestEnvironment(new RegionPoolEnvironment);

// A start and a length along one axis, half the time on a grid of 8.
std::pair<int, int> Span(std::mt19937& random)
{
    // Grid starts run from -16 to 40 and lengths from 0 to 24, so an end reaches 64 at most; the
    // free form below ends at 63. A length of 0 makes an empty rectangle. Braces evaluate their
    // parts left to right, which keeps the draws in a fixed order.
    if (random() % 2)
        return {int(random() % 8) * 8 - 16, int(random() % 4) * 8};
    return {int(random() % 56) - 16, int(random() % 25)};
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Rect& rect)
{
    return out << "(" << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom << ")";
}

std::vector<Rect> RectsOf(const Region& region)
{
    std::vector<Rect> rects;
    // A region of one rectangle has no nodes, so a count of zero has two meanings and IsEmpty
    // tells them apart.
    if (region.Count() == 0) {
        if (!region.IsEmpty())
            rects.push_back({region.Left(), region.Top(), region.Right(), region.Bottom()});
        return rects;
    }
    for (const RectNode* node = region.Rects().First(); node; node = node->next)
        rects.push_back({node->left, node->top, node->right, node->bottom});
    return rects;
}

void PixelSet::Add(const Rect& rect)
{
    // Clipping matters because Index checks no range: x = 96 on row -64 gives index 160, which is
    // the pixel (-64,-63) one row further down.
    for (int y = std::max(rect.top, Min); y < std::min(rect.bottom, Max); ++y)
        for (int x = std::max(rect.left, Min); x < std::min(rect.right, Max); ++x)
            bits_.set(Index(x, y));
}

// The rectangle must lie inside the window, since the coordinates go to Has unclipped. An empty or
// inverted one counts zero.
int PixelSet::CountIn(const Rect& rect) const
{
    int count = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            count += Has(x, y);
    return count;
}

PixelSet PixelSet::Shifted(int dx, int dy) const
{
    PixelSet shifted;
    // Pixels moved out of the window are dropped, so shifting back does not bring them back.
    for (int y = Min; y < Max; ++y)
        for (int x = Min; x < Max; ++x)
            if (Has(x, y) && x + dx >= Min && x + dx < Max && y + dy >= Min && y + dy < Max)
                shifted.bits_.set(Index(x + dx, y + dy));
    return shifted;
}

PixelSet PixelsOf(const std::vector<Rect>& rects)
{
    PixelSet pixels;
    for (const Rect& rect : rects)
        pixels.Add(rect);
    return pixels;
}

testing::AssertionResult SamePixels(const PixelSet& actual, const PixelSet& expected)
{
    if (actual == expected)
        return testing::AssertionSuccess();
    for (int y = PixelSet::Min; y < PixelSet::Max; ++y)
        for (int x = PixelSet::Min; x < PixelSet::Max; ++x)
            if (actual.Has(x, y) != expected.Has(x, y))
                return testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << (actual.Has(x, y) ? "covered" : "not covered")
                       << " but should " << (expected.Has(x, y) ? "be" : "not be");
    return testing::AssertionFailure();
}

int ExpectedTestRect(const PixelSet& pixels, const Rect& rect)
{
    // An empty probe is outside by definition; without this test its zero area would have to be
    // compared with zero covered pixels.
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return Region::Outside;
    int covered = pixels.CountIn(rect);
    if (covered == 0)
        return Region::Outside;
    int area = (rect.right - rect.left) * (rect.bottom - rect.top);
    // A probe of 4 by 2 pixels has area 8: 8 covered pixels mean inside, 5 mean partly inside.
    return covered == area ? Region::Inside : Region::PartlyInside;
}

testing::AssertionResult IsWellFormed(const Region& region)
{
    const RectNode* previous = nullptr;
    int count = 0;
    for (const RectNode* node = region.Rects().First(); node; previous = node, node = node->next, ++count)
        if (node->previous != previous)
            return testing::AssertionFailure() << "node " << count << " has a wrong back link";
    if (previous != region.Rects().Last())
        return testing::AssertionFailure() << "the last node is not the list's end";
    if (count != region.Count())
        return testing::AssertionFailure() << count << " nodes but count " << region.Count();

    Rect box{region.Left(), region.Top(), region.Right(), region.Bottom()};
    if (count == 0) {
        // Without nodes the box is either all zeros, for an empty region, or a proper rectangle. A
        // box such as (5,5,5,9) is neither.
        bool zero = box == Rect{0, 0, 0, 0};
        bool single = box.left < box.right && box.top < box.bottom;
        if (!zero && !single)
            return testing::AssertionFailure() << "empty region with box " << box;
        return testing::AssertionSuccess();
    }

    std::vector<Rect> rects = RectsOf(region);
    Rect bounds = rects.front();
    const Rect* previousBand = nullptr;
    size_t previousBandSize = 0;
    for (size_t start = 0; start < rects.size();) {
        size_t end = start;
        while (end < rects.size() && rects[end].top == rects[start].top)
            ++end;
        for (size_t i = start; i < end; ++i) {
            const Rect& rect = rects[i];
            if (rect.left >= rect.right || rect.top >= rect.bottom)
                return testing::AssertionFailure() << "empty rectangle " << rect;
            if (rect.bottom != rects[start].bottom)
                return testing::AssertionFailure() << rect << " does not span its band " << rects[start];
            // Neighbours in a band need a gap: (0,0,8,8) and (8,0,16,8) must be stored as
            // (0,0,16,8).
            if (i > start && rects[i - 1].right >= rect.left)
                return testing::AssertionFailure() << rects[i - 1] << " and " << rect << " overlap, touch or are out of order";
            bounds = {std::min(bounds.left, rect.left), std::min(bounds.top, rect.top),
                      std::max(bounds.right, rect.right), std::max(bounds.bottom, rect.bottom)};
        }
        if (previousBand) {
            if (rects[start].top < previousBand->bottom)
                return testing::AssertionFailure() << "band " << rects[start] << " starts above the end of " << *previousBand;
            // The sizes are compared first because std::equal reads as many rectangles from the
            // previous band as this one has. Bands (0,0,8,8) and (0,8,8,16) touch with equal
            // edges, so they must be one rectangle (0,0,8,16).
            bool sameEdges = previousBandSize == end - start &&
                             std::equal(rects.begin() + start, rects.begin() + end, previousBand,
                                        [](const Rect& a, const Rect& b) { return a.left == b.left && a.right == b.right; });
            if (rects[start].top == previousBand->bottom && sameEdges)
                return testing::AssertionFailure() << "band " << rects[start] << " was not merged into " << *previousBand;
        }
        previousBand = &rects[start];
        previousBandSize = end - start;
        start = end;
    }
    if (box != bounds)
        return testing::AssertionFailure() << "box " << box << " but the nodes span " << bounds;
    return testing::AssertionSuccess();
}

Rect RandomRect(std::mt19937& random)
{
    auto [left, width] = Span(random);
    auto [top, height] = Span(random);
    return {left, top, left + width, top + height};
}

std::vector<Rect> RandomRects(std::mt19937& random, int maximum)
{
    std::vector<Rect> rects(random() % (maximum + 1));
    for (Rect& rect : rects)
        rect = RandomRect(random);
    return rects;
}

void Build(Region& region, const std::vector<Rect>& rects)
{
    region.Clear();
    Region one;
    for (const Rect& rect : rects) {
        one.SetRect(rect.left, rect.top, rect.right, rect.bottom);
        // The region is both operand and result, so every test that builds one also relies on the
        // union working in place.
        Region::Union(region, region, one);
    }
}

} // namespace RegionTesting

// Regions against two oracles: pixman's regions, whose canonical banded form
// is the same as ours so the rectangle lists must agree exactly, and a plain
// pixel set.
#include "gp/src/Screen/RectNodePool.h"
#include "gp/src/Screen/Region.h"
#include "tests/gp/Common/RegionTestSupport.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <random>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace RegionTestScope {

using OV::GP::Region;
using namespace RegionTesting;

// Owns one pixman region from init to fini. Its accessors are not const, so the helpers below take
// it by plain reference even where they only read it.
class PixmanRegion {
public:
    PixmanRegion() { pixman_region32_init(&region_); }
    // Delegates first, because pixman can only unite into a region that has been initialised.
    explicit PixmanRegion(const std::vector<Rect>& rects) : PixmanRegion()
    {
        // Uniting one by one merges overlaps into the banded form. Width and height are passed
        // unsigned, so right must not be less than left nor bottom less than top: {2, 3, 7, 5}
        // goes in as x 2, y 3, width 5, height 2, while a negative difference would turn into a
        // huge size.
        for (const Rect& rect : rects)
            pixman_region32_union_rect(&region_, &region_, rect.left, rect.top, unsigned(rect.right - rect.left),
                                       unsigned(rect.bottom - rect.top));
    }
    ~PixmanRegion() { pixman_region32_fini(&region_); }
    // A member-wise copy would share pixman's allocated rectangle data, and both destructors would
    // free it.
    PixmanRegion(const PixmanRegion&) = delete;
    PixmanRegion& operator=(const PixmanRegion&) = delete;

    pixman_region32_t* get() { return &region_; }
    std::vector<Rect> Rects()
    {
        int count = 0;
        // The boxes belong to the region and may be gone after its next change, so they are copied
        // out at once.
        const pixman_box32_t* boxes = pixman_region32_rectangles(&region_, &count);
        std::vector<Rect> rects;
        for (int i = 0; i < count; ++i)
            rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
        return rects;
    }

private:
    pixman_region32_t region_;
};

// The region is well formed, has exactly pixman's rectangles and covers
// exactly the model's pixels.
void ExpectRegion(const Region& region, PixmanRegion& reference, const PixelSet& pixels, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_TRUE(IsWellFormed(region));
    // The order and the cut of the rectangles count too: the right pixels split into other bands
    // fail here, though the pixel check below would pass.
    EXPECT_EQ(RectsOf(region), reference.Rects());
    EXPECT_TRUE(SamePixels(PixelsOf(region), pixels));
}

// The traces print these as numbers: 0 is Union, 1 Subtract, 2 Intersect.
enum class Operation { Union, Subtract, Intersect };

// Subtract takes b away from a. Returning the call itself compiles only while the Region
// operations return void.
void Apply(Operation operation, Region& target, const Region& a, const Region& b)
{
    switch (operation) {
    case Operation::Union: return Region::Union(target, a, b);
    case Operation::Subtract: return Region::Subtract(target, a, b);
    case Operation::Intersect: return Region::Intersect(target, a, b);
    }
}

// Takes its arguments in the same order as Apply. The pixman calls answer a success flag, so the
// return stands on its own.
void ApplyPixman(Operation operation, PixmanRegion& target, PixmanRegion& a, PixmanRegion& b)
{
    switch (operation) {
    case Operation::Union: pixman_region32_union(target.get(), a.get(), b.get()); return;
    case Operation::Subtract: pixman_region32_subtract(target.get(), a.get(), b.get()); return;
    case Operation::Intersect: pixman_region32_intersect(target.get(), a.get(), b.get()); return;
    }
}

PixelSet ApplyPixels(Operation operation, const PixelSet& a, const PixelSet& b)
{
    switch (operation) {
    case Operation::Union: return a | b;
    case Operation::Subtract: return a - b;
    case Operation::Intersect: return a & b;
    }
    // Not reached for the three operations; it gives the function a value on the path after the
    // switch.
    return a;
}

// Which objects the operation's target and operands are.
enum class Aliasing { Separate, TargetIsA, TargetIsB, SameOperands, AllSame };

TEST(Region, RandomOperationsMatchPixmanAndThePixelModel)
{
    // A fixed seed gives the same sequence on each run, so a round number in a failure can be
    // reproduced. An extra draw anywhere in the loop changes all inputs after it.
    std::mt19937 random(1351);
    const Operation operations[] = {Operation::Union, Operation::Subtract, Operation::Intersect};
    const Aliasing aliasings[] = {Aliasing::Separate, Aliasing::TargetIsA, Aliasing::TargetIsB, Aliasing::SameOperands,
                                  Aliasing::AllSame};
    for (int round = 0; round < 600; ++round) {
        // Asks for few rectangles in every third round for a and every fifth for b, so both are
        // small in rounds 0, 15, 30 and so on.
        std::vector<Rect> rectsA = RandomRects(random, round % 3 == 0 ? 2 : 14);
        std::vector<Rect> rectsB = RandomRects(random, round % 5 == 0 ? 2 : 14);
        Region a, b;
        Build(a, rectsA);
        Build(b, rectsB);
        PixmanRegion referenceA(rectsA), referenceB(rectsB);
        PixelSet pixelsA = PixelsOf(rectsA), pixelsB = PixelsOf(rectsB);
        // The operands are checked first, so that a fault in building them is not put down to an
        // operation.
        ExpectRegion(a, referenceA, pixelsA, "operand a");
        ExpectRegion(b, referenceB, pixelsB, "operand b");

        for (Operation operation : operations) {
            for (Aliasing aliasing : aliasings) {
                SCOPED_TRACE(testing::Message() << "round " << round << ", operation " << int(operation)
                                                << ", aliasing " << int(aliasing));
                // A target that already holds rectangles must lose them.
                Region target, copyA, copyB;
                // Drawn in all 15 combinations, even where the target goes unused, so the random
                // sequence does not depend on the aliasing.
                Build(target, RandomRects(random, 4));
                // Copy names its source first, while the set operations name their target first.
                // New copies for each combination let the aliased cases overwrite an operand and
                // leave a and b intact for the next one.
                Region::Copy(a, copyA);
                Region::Copy(b, copyB);
                PixmanRegion expected;
                PixelSet pixels = pixelsA;
                // Follows the object that the operation wrote to; the aliased cases point it at a
                // copy.
                Region* result = &target;
                switch (aliasing) {
                case Aliasing::Separate:
                    Apply(operation, target, a, b);
                    ApplyPixman(operation, expected, referenceA, referenceB);
                    pixels = ApplyPixels(operation, pixelsA, pixelsB);
                    break;
                // Here the operation overwrites the operand it is reading. Pixman still writes to
                // a separate region, so the expected answer does not rest on its own handling of
                // aliases.
                case Aliasing::TargetIsA:
                    Apply(operation, copyA, copyA, b);
                    ApplyPixman(operation, expected, referenceA, referenceB);
                    pixels = ApplyPixels(operation, pixelsA, pixelsB);
                    result = &copyA;
                    break;
                case Aliasing::TargetIsB:
                    Apply(operation, copyB, a, copyB);
                    ApplyPixman(operation, expected, referenceA, referenceB);
                    pixels = ApplyPixels(operation, pixelsA, pixelsB);
                    result = &copyB;
                    break;
                // With a on both sides, Union and Intersect must give a back and Subtract must
                // give an empty region.
                case Aliasing::SameOperands:
                    Apply(operation, target, a, a);
                    ApplyPixman(operation, expected, referenceA, referenceA);
                    pixels = ApplyPixels(operation, pixelsA, pixelsA);
                    break;
                case Aliasing::AllSame:
                    Apply(operation, copyA, copyA, copyA);
                    ApplyPixman(operation, expected, referenceA, referenceA);
                    pixels = ApplyPixels(operation, pixelsA, pixelsA);
                    result = &copyA;
                    break;
                }
                ExpectRegion(*result, expected, pixels, "result");
                // The later combinations read a again, so a change to it has to show at the step
                // that made it.
                ExpectRegion(a, referenceA, pixelsA, "a after the operation");
                // ExpectRegion only records failures and does not end the test. Stopping here
                // keeps one fault from being reported over up to 9000 combinations.
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST(Region, EdgeCases)
{
    const struct Case {
        const char* name;
        Operation operation;
        std::vector<Rect> a, b;
        // Listed band by band, top to bottom, and left to right within a band. The hole case gives
        // y 0 to 2 as one rectangle, y 2 to 8 as the two walls, and y 8 to 10 as one.
        std::vector<Rect> result;
        // The bounding box of the result. It is all zero when nothing is left, and an empty
        // operand such as {7, 7, 7, 9} must not stretch it: that union keeps {3, 4, 5, 6}.
        Rect box;
    } cases[] = {
        {"side by side unite into one rectangle", Operation::Union, {{0, 0, 10, 10}}, {{10, 0, 20, 10}},
         {{0, 0, 20, 10}}, {0, 0, 20, 10}},
        {"stacked bands coalesce", Operation::Union, {{0, 0, 10, 10}}, {{0, 10, 10, 20}}, {{0, 0, 10, 20}},
         {0, 0, 10, 20}},
        {"a hole leaves four rectangles in three bands", Operation::Subtract, {{0, 0, 10, 10}}, {{2, 2, 8, 8}},
         {{0, 0, 10, 2}, {0, 2, 2, 8}, {8, 2, 10, 8}, {0, 8, 10, 10}}, {0, 0, 10, 10}},
        {"touching rectangles do not intersect", Operation::Intersect, {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, {},
         {0, 0, 0, 0}},
        {"a rectangle minus itself is empty", Operation::Subtract, {{0, 0, 10, 10}, {20, 0, 30, 10}},
         {{0, 0, 30, 10}}, {}, {0, 0, 0, 0}},
        {"filling the hole gives the whole rectangle back", Operation::Union,
         {{0, 0, 10, 2}, {0, 2, 2, 8}, {8, 2, 10, 8}, {0, 8, 10, 10}}, {{2, 2, 8, 8}}, {{0, 0, 10, 10}},
         {0, 0, 10, 10}},
        {"an empty operand changes nothing", Operation::Union, {{3, 4, 5, 6}}, {{7, 7, 7, 9}}, {{3, 4, 5, 6}},
         {3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region a, b, target;
        Build(a, c.a);
        Build(b, c.b);
        Apply(c.operation, target, a, b);
        EXPECT_TRUE(IsWellFormed(target));
        EXPECT_EQ(RectsOf(target), c.result);
        // The outer parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ((Rect{target.Left(), target.Top(), target.Right(), target.Bottom()}), c.box);
    }
}

TEST(Region, TestRectEdgeCases)
{
    Region ring, a, b;
    a.SetRect(0, 0, 10, 10);
    b.SetRect(2, 2, 8, 8);
    // Leaves a frame two pixels thick around a hole from 2 to 8 in both directions.
    Region::Subtract(ring, a, b);
    Region single;
    single.SetRect(0, 0, 10, 10);
    Region empty;
    const struct Case {
        const char* name;
        const Region& region;
        Rect rect;
        int answer;
    } cases[] = {
        {"straddling the outer edge", ring, {8, 4, 12, 6}, Region::PartlyInside},
        {"inside the hole", ring, {3, 3, 7, 7}, Region::Outside},
        {"covering the hole", ring, {1, 1, 9, 9}, Region::PartlyInside},
        {"inside the left wall", ring, {0, 2, 2, 8}, Region::Inside},
        {"along the top band", ring, {1, 0, 9, 2}, Region::Inside},
        {"beside the box", ring, {10, 0, 20, 10}, Region::Outside},
        {"an empty rectangle", ring, {1, 1, 1, 5}, Region::Outside},
        {"in an empty region", empty, {0, 0, 5, 5}, Region::Outside},
        {"inside a single rectangle", single, {0, 0, 10, 10}, Region::Inside},
        {"over a single rectangle's edge", single, {-1, 0, 5, 5}, Region::PartlyInside},
    };
    // Right and bottom edges are exclusive. {0, 2, 2, 8} fills the left wall exactly and is
    // Inside, {10, 0, 20, 10} starts where the ring ends and is Outside, and {1, 1, 9, 9} meets
    // both wall and hole. An empty rectangle is Outside even when it lies in a wall.
    for (const Case& c : cases)
        EXPECT_EQ(c.region.TestRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom), c.answer) << c.name;
}

TEST(Region, RandomTestRectMatchesThePixels)
{
    std::mt19937 random(2073);
    for (int round = 0; round < 400; ++round) {
        std::vector<Rect> rects = RandomRects(random, 14);
        Region region;
        Build(region, rects);
        PixmanRegion reference(rects);
        PixelSet pixels = PixelsOf(rects);
        for (int probe = 0; probe < 25; ++probe) {
            Rect rect = RandomRect(random);
            // The sizes run from 0 to 3, so some probes are empty. Braces evaluate left to right,
            // which fixes the order of the two draws.
            if (probe % 3 == 0) // small rectangles land in holes and on edges
                rect = {rect.left, rect.top, rect.left + int(random() % 4), rect.top + int(random() % 4)};
            int answer = region.TestRect(rect.left, rect.top, rect.right, rect.bottom);
            ASSERT_EQ(answer, ExpectedTestRect(pixels, rect)) << "round " << round << " rectangle " << rect;
            // Pixman is asked only about rectangles with an area; for empty ones the pixel model
            // alone decides.
            if (rect.left < rect.right && rect.top < rect.bottom) {
                pixman_box32_t box{rect.left, rect.top, rect.right, rect.bottom};
                // Indexed by pixman's overlap result, whose values are 0 for out, 1 for in and 2
                // for part.
                static const int fromPixman[] = {Region::Outside, Region::Inside, Region::PartlyInside};
                ASSERT_EQ(answer, fromPixman[pixman_region32_contains_rectangle(reference.get(), &box)])
                    << "round " << round << " rectangle " << rect;
            }
        }
    }
}

TEST(Region, RandomOffsetMovesEveryRectangle)
{
    std::mt19937 random(1962);
    for (int round = 0; round < 300; ++round) {
        // Every fourth round asks for a single rectangle, the case that a region can hold as its
        // box alone.
        std::vector<Rect> rects = RandomRects(random, round % 4 == 0 ? 1 : 14);
        Region region;
        Build(region, rects);
        PixmanRegion reference(rects);
        PixelSet pixels = PixelsOf(rects);
        // Gives -16 to 16. The cast comes before the subtraction because the generator's values
        // are unsigned and would wrap below zero.
        int dx = int(random() % 33) - 16, dy = int(random() % 33) - 16;
        region.Offset(dx, dy);
        pixman_region32_translate(reference.get(), dx, dy);
        SCOPED_TRACE(testing::Message() << "round " << round);
        ExpectRegion(region, reference, pixels.Shifted(dx, dy), "offset");
        if (HasFailure())
            return;
    }
}

TEST(Region, OffsetOfAnEmptyRegionKeepsTheZeroBox)
{
    Region region;
    // Shifting the box regardless would give {5, -7, 5, -7}, which no longer matches the zero box
    // that other empty regions have.
    region.Offset(5, -7);
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_EQ((Rect{region.Left(), region.Top(), region.Right(), region.Bottom()}), (Rect{0, 0, 0, 0}));
}

TEST(Region, CopyReusesTheTargetsNodesAndKeepsSinglesAsBoxes)
{
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        std::vector<Rect> sourceRects = RandomRects(random, 9);
        Region source, target;
        Build(source, sourceRects);
        Build(target, RandomRects(random, 9));
        Region::Copy(source, target);
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_TRUE(IsWellFormed(target));
        EXPECT_EQ(RectsOf(target), RectsOf(source));
        EXPECT_EQ((Rect{target.Left(), target.Top(), target.Right(), target.Bottom()}),
                  (Rect{source.Left(), source.Top(), source.Right(), source.Bottom()}));
        // Count is not the number of rectangles: a region kept as its box alone has one rectangle
        // and a Count of 0. A source with a Count of 1 therefore copies to a target with 0.
        if (source.Count() <= 1)
            EXPECT_EQ(target.Count(), 0) << "a single rectangle is copied as the box alone";
        else
            EXPECT_EQ(target.Count(), source.Count());
    }
    Region self;
    Build(self, {{0, 0, 4, 4}, {2, 2, 8, 8}});
    std::vector<Rect> before = RectsOf(self);
    // Copying onto itself must keep the rectangles; emptying the target first would lose the
    // source.
    Region::Copy(self, self);
    EXPECT_EQ(RectsOf(self), before);
}

TEST(Region, MoveFromEmptiesTheSource)
{
    Region source, target;
    Build(source, {{0, 0, 4, 4}, {2, 2, 8, 8}});
    Build(target, {{20, 20, 30, 30}, {25, 25, 40, 40}});
    // Noted before the move, which empties the source. The target's own rectangles must not appear
    // in the result.
    std::vector<Rect> moved = RectsOf(source);
    target.MoveFrom(source);
    EXPECT_EQ(RectsOf(target), moved);
    EXPECT_TRUE(IsWellFormed(target));
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ((Rect{source.Left(), source.Top(), source.Right(), source.Bottom()}), (Rect{0, 0, 0, 0}));
    // Moving from itself must leave the region alone, although a move otherwise empties its
    // source.
    target.MoveFrom(target);
    EXPECT_EQ(RectsOf(target), moved);
}

TEST(Region, NodePoolIsUseCounted)
{
    // The test program holds one use for all tests.
    EXPECT_EQ(OV::GP::InitRegions(), 1);
    // Undoes the use just added: the count has gone from 1 to 2 and back to 1, so the pool stays.
    EXPECT_EQ(OV::GP::ExitRegions(), 1);
    EXPECT_EQ(OV::GP::ExitRegions(), 0) << "the last use releases the pool";
    EXPECT_EQ(OV::GP::ExitRegions(), 0) << "at count 0 nothing happens";
    // Also puts back the use that the test program holds, which the tests run after this one rely
    // on.
    EXPECT_EQ(OV::GP::InitRegions(), 1) << "a new first use sets the pool up again";
    // The regions are created only now, so none of them holds nodes across the release of the
    // pool.
    Region a, b, result;
    a.SetRect(0, 0, 10, 10);
    b.SetRect(5, 5, 15, 15);
    Region::Union(result, a, b);
    // The overlap makes three bands: {0, 0, 10, 5}, {0, 5, 15, 10} and {5, 10, 15, 15}. They need
    // nodes, so this shows that the new pool works.
    EXPECT_EQ(result.Count(), 3);
}

} // namespace RegionTestScope
} // namespace

/*
 * Checks slice cursors by their numbers alone, with no audio rendered: where a position lands
 * among a set's boundaries, how a speed becomes a rate or an output grid, and which slice follows
 * which. One fixture drives the shared base cursor through an empty subclass, the other the beat
 * machine's cursor. Each test fills its slice set first and then places the cursor, which keeps
 * the set's address and reads the set while being placed. Tests that save and restore state change
 * the cursor in between, so that a restore doing nothing would fail.
 */
#include "tests/voice/SliceTestSupport.h"

#include "voice/SourceCursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Adds no behaviour of its own, so what the tests see is PlayCursor's.
class MarkCursor final : public ModuleClass<MarkCursor, PlayCursor> {};

struct MarkCursorTest : ::testing::Test {
    // Entries 0, 100, 200, 300, end value 400.
    void SetUp() override
    {
        // Four starts and a separate end value: the last slice runs from 300 to 400.
        SetBoundaries(marks, {0, 100, 200, 300}, 400);
        cursor.sliceSource = &marks;
        cursor.SetPosition(0.0);
    }
    SliceSet marks;
    MarkCursor cursor;
};

TEST_F(MarkCursorTest, EntrySearchesChooseTheContainingOrTheNearestEntry)
{
    struct Case {
        int32_t position;
        int32_t containing;
        int32_t nearest;
    } cases[] = {
        {100, 0, 1},  // on a boundary: the slice that ends there, or the boundary itself
        {150, 1, 1},  // halfway: the lower entry
        {280, 2, 2},  // nearer the last entry than the one before: never the last
        {400, 3, 3},  // at the end value
        {999, 3, 3},  // beyond it
        {-5, 0, 0},   // below the first start
        {10, 0, 0},
    };
    for (const Case& c : cases) {
        // The hint is only where the search starts: the first and the last entry must lead to the
        // same answer.
        for (int32_t hint : {0, 3}) {
            EXPECT_EQ(c.containing, cursor.FindSliceIndex(c.position, hint, true)) << c.position << " hint " << hint;
            EXPECT_EQ(c.nearest, cursor.FindSliceIndex(c.position, hint, false)) << c.position << " hint " << hint;
        }
    }
}

TEST_F(MarkCursorTest, PositioningRateAndSavedState)
{
    // The fraction 0.75 is kept apart in lane 0, whose aPosition stays 0 instead of becoming 10;
    // GetPosition still answers 10.75 further down.
    cursor.SetPosition(10.75);
    EXPECT_EQ(0, cursor.sliceIndex);
    EXPECT_EQ(0, cursor.lanes[0].aPosition);
    EXPECT_EQ(0.75f, cursor.lanes[0].aFraction);
    EXPECT_TRUE(cursor.freshStart);
    EXPECT_EQ(400, cursor.endPosition);

    cursor.SetRateBase(1.0);
    // The rate is the base times 4 to the exponent: 4^0.5 = 2 and 4^-1 = 0.25. The repeated call
    // must give the same value from the cached power.
    cursor.speedExponent = 0.5f;
    EXPECT_DOUBLE_EQ(2.0, cursor.GetRate());
    EXPECT_DOUBLE_EQ(2.0, cursor.GetRate());
    cursor.speedExponent = -1.0f;
    EXPECT_DOUBLE_EQ(0.25, cursor.GetRate());
    cursor.speedExponent = std::numeric_limits<float>::quiet_NaN();
    EXPECT_DOUBLE_EQ(0.25, cursor.GetRate()) << "a NaN exponent keeps the cached power";
    cursor.speedExponent = 0.0f;

    cursor.sliceIndex = 2;
    cursor.lanes[0].bRemaining = 7.0f;
    cursor.looped = true;
    // SaveState also clears looped. The flag is not brought back by RestoreState either: set again
    // below, it reads false after the restore.
    cursor.SaveState();
    EXPECT_FALSE(cursor.looped);
    cursor.Advance(100);
    cursor.sliceIndex = 3;
    cursor.lanes[0].bRemaining = 1.0f;
    cursor.looped = true;
    cursor.RestoreState();
    EXPECT_EQ(10.75, cursor.GetPosition());
    EXPECT_EQ(2, cursor.sliceIndex);
    EXPECT_EQ(7.0f, cursor.lanes[0].bRemaining);
    EXPECT_FALSE(cursor.looped);
}

TEST_F(MarkCursorTest, SliceLengthsStopAtTheEndPosition)
{
    // Set after SetUp placed the cursor, since SetPosition put 400 here. Slice 2 now runs from 200
    // to 250, slice 1 is untouched, and slice 3's start of 300 is held to 250.
    cursor.endPosition = 250;
    EXPECT_EQ(50, cursor.GetSliceLength(2));
    EXPECT_EQ(100, cursor.GetSliceLength(1));
    EXPECT_EQ(100, cursor.GetSliceLength(3) + 100) << "past the table the start repeats: length 0";
    EXPECT_EQ(250, cursor.GetSliceStart(3));
    EXPECT_TRUE(cursor.IsLastSliceIndex(3));
}

TEST(MarkCursorEmptyTest, NoDataReadsAsZeroAndSearchesEnd)
{
    MarkCursor cursor;
    SliceSet none;
    cursor.sliceSource = &none;
    // With no entries, a NaN position must still give index 0, and a search with a hint beyond the
    // table must still return.
    cursor.SetPosition(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(0, cursor.sliceIndex);
    EXPECT_EQ(0, cursor.GetEntryStart(5));
    EXPECT_EQ(0, cursor.FindSliceIndex(12, 7, false));
}

TEST(SaturatingFramesTest, HoldsToTheIntRangeAndTakesNaNAsZero)
{
    // Converting a NaN or an out-of-range double to int directly is undefined in C++, hence the
    // saturation. In range, the fraction is dropped towards zero: -2.9 gives -2, not -3.
    EXPECT_EQ(0, SaturatingFrames(std::nan("")));
    EXPECT_EQ(INT32_MAX, SaturatingFrames(1e300));
    EXPECT_EQ(INT32_MIN, SaturatingFrames(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ(-2, SaturatingFrames(-2.9));
    EXPECT_EQ(2, SaturatingFrames(2.9));
}

struct SliceCursorTest : ::testing::Test {
    // The last boundary lies on the frame count, giving seven slices of 100 frames. The cursor is
    // left unplaced because placing it reads the start slice and loops that each test sets first.
    void SetUp() override { SetBoundaries(slices, {0, 100, 200, 300, 400, 500, 600, 700}, 700); }
    SliceSet slices;
    SliceCursor cursor;
};

TEST_F(SliceCursorTest, PositioningFollowsTheFirstSliceOrTheStartPosition)
{
    PlaceSliceCursor(cursor, slices, 1.0);
    EXPECT_EQ(0, cursor.sliceIndex);
    EXPECT_EQ(0, cursor.readPosition);
    EXPECT_EQ(0, cursor.outputPosition);
    EXPECT_EQ(SliceCursor::NoSliceLoop, cursor.loopIndex);

    // A start slice overrides the position passed in. At speed 0.5 the ratio is 1 / 0.5 = 2, so
    // reading at 300 means output at 600.
    slices.startSlice = 3;
    PlaceSliceCursor(cursor, slices, 0.5);
    EXPECT_EQ(3, cursor.sliceIndex);
    EXPECT_EQ(300, cursor.readPosition);
    EXPECT_EQ(300, cursor.previousReadPosition);
    EXPECT_EQ(600, cursor.outputPosition);

    // With -1 the position decides: 537 lies in slice 5, and 537 × 0.5 = 268.5 is cut to 268.
    slices.startSlice = -1;
    PlaceSliceCursor(cursor, slices, 2.0, 537.0);
    EXPECT_EQ(5, cursor.sliceIndex);
    EXPECT_EQ(537, cursor.readPosition);
    EXPECT_EQ(268, cursor.outputPosition);
    EXPECT_EQ(0.5, cursor.rateRatio);
}

TEST_F(SliceCursorTest, EndSliceEndsTheRunWhateverTheTableLength)
{
    // The end slice is exclusive: slice 3 is the last to play, and index 4 is already past the run
    // although the table goes on.
    slices.endSlice = 4;
    PlaceSliceCursor(cursor, slices, 1.0);
    cursor.sliceIndex = 3;
    EXPECT_TRUE(cursor.IsLastSlice());
    EXPECT_FALSE(cursor.IsPastLastSlice());
    cursor.sliceIndex = 4;
    EXPECT_TRUE(cursor.IsPastLastSlice());
}

TEST_F(SliceCursorTest, CountedLoopReturnsItsCountThenTheNextLoopTakesOver)
{
    // Slices 2 and 3, returning twice; the loop end is index 4.
    SetSliceLoop(slices, 0, SampleLoopUntilEnd, 2, 2, 2);
    // A one-shot loop is no slice loop: it is passed over.
    SetSliceLoop(slices, 1, SampleLoopOneShot, 0, 1, 0);
    SetSliceLoop(slices, 3, SampleLoopUntilRelease, 1, 1, 0);
    PlaceSliceCursor(cursor, slices, 1.0);
    EXPECT_EQ(0, cursor.loopIndex);
    EXPECT_EQ(2, cursor.remainingRepeats);
    std::vector<int32_t> visited{cursor.sliceIndex};
    for (int32_t k = 0; k < 9; ++k) {
        // At the loop end the segment ends at the loop's start, slice 2 at frame 200, as that is
        // where reading goes on. The later loop starts elsewhere, so it is kept out of this check.
        if (cursor.IsLoopEndReached() && cursor.loopIndex == 0) {
            EXPECT_EQ(200, cursor.GetSegmentEnd());
        }
        cursor.Advance();
        visited.push_back(cursor.sliceIndex);
    }
    // 0 1 2 3, the loop end at 4: back to 2, 3, 4, back to 2 (used up), then
    // the until-release loop over slice 1 holds from slice 2 on: back to 1.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 2, 3, 4, 2, 1}), visited);
    EXPECT_EQ(3, cursor.loopIndex);
    EXPECT_EQ(SliceCursor::EndlessRepeats, cursor.remainingRepeats);
    // Release turns the endless count of an until-release loop into one last repeat.
    cursor.Release();
    EXPECT_EQ(1, cursor.remainingRepeats);
}

TEST_F(SliceCursorTest, ReleaseLeavesAnUntilEndLoopAlone)
{
    // A count of 0 means endless, and in this mode Release must not shorten it.
    SetSliceLoop(slices, 0, SampleLoopUntilEnd, 1, 2, 0);
    PlaceSliceCursor(cursor, slices, 1.0);
    cursor.Release();
    EXPECT_EQ(SliceCursor::EndlessRepeats, cursor.remainingRepeats);
}

TEST_F(SliceCursorTest, ARestoredCursorTakesUpANewRatioAgainAtTheSameSlice)
{
    PlaceSliceCursor(cursor, slices, 1.0);
    cursor.SetRateBase(2.0);
    // Saved while the new speed is still pending: the ratio stays 1.0 until Advance reaches slice
    // 1, whose output position of 100 then becomes 100 × 0.5 = 50. Restoring brings back the ratio
    // but keeps the pending speed.
    cursor.SaveState();
    cursor.Advance();
    EXPECT_EQ(0.5, cursor.rateRatio);
    EXPECT_EQ(50, cursor.outputPosition) << "the output position moves onto the new grid";
    // The next channel starts from the ratio the first one started from,
    // and moves onto the new grid at the same slice.
    cursor.RestoreState();
    EXPECT_EQ(1.0, cursor.rateRatio);
    EXPECT_EQ(0, cursor.sliceIndex);
    cursor.Advance();
    EXPECT_EQ(0.5, cursor.rateRatio);
    EXPECT_EQ(1, cursor.sliceIndex);
    EXPECT_EQ(50, cursor.outputPosition);
}

TEST_F(SliceCursorTest, QueriesStayInsideDegenerateTables)
{
    SliceSet one;
    // A lone boundary makes a slice of length 0 at 40; it does not stretch to the frame count. The
    // start slice and the loop both point beyond the table, and the start falls back to index 0.
    SetBoundaries(one, {40}, 100);
    SetSliceLoop(one, 0, SampleLoopUntilEnd, 5, 9, 0);
    one.startSlice = 7;
    PlaceSliceCursor(cursor, one, 1.0);
    EXPECT_EQ(0, cursor.sliceIndex);
    EXPECT_EQ(0, cursor.GetSliceLength());
    EXPECT_EQ(40, cursor.GetNextSliceStart());
    // An index forced beyond the table still reads as the last boundary.
    cursor.sliceIndex = 12;
    EXPECT_EQ(40, cursor.GetSegmentEnd());
    EXPECT_EQ(40, cursor.Advance());

    // Without boundaries positions read as 0 and the cursor counts as past its last slice at once,
    // so a caller testing for the end stops.
    SliceSet empty;
    PlaceSliceCursor(cursor, empty, 1.0);
    EXPECT_EQ(0, cursor.GetSliceStart());
    EXPECT_EQ(0, cursor.Advance());
    EXPECT_TRUE(cursor.IsPastLastSlice());
}

} // namespace

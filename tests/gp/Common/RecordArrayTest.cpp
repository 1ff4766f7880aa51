// Record arrays in exact and doubling mode: which steps touch the block,
// which records are constructed, and what a failure leaves behind.
#include "MemoryTestSupport.h"

#include "gp/src/Memory/AutomationArrays.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/RecordArray.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A record whose constructor leaves a mark, so that constructed records can
// be told from bytes left behind.
struct Marked {
    uint32_t mark = 0xC0FFEE;
    int32_t value = -7;
    // Brings a record to 16 bytes, the size behind the byte counts in the tests below.
    uint64_t padding = 0;
};

using MarkedArray = RecordArray<Marked>;

std::vector<int32_t> Values(const MarkedArray& array)
{
    std::vector<int32_t> values;
    for (uint32_t i = 0; i < array.GetCount(); ++i)
        values.push_back(array.GetElement(i)->value);
    return values;
}

// Checks the half-open range from..to and reads the block directly, so the range must lie within
// the allocated records.
bool Fresh(const MarkedArray& array, uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to; ++i)
        if (array.GetElement(i)->mark != 0xC0FFEE || array.GetElement(i)->value != -7)
            return false;
    return true;
}

class RecordArrayOnHeap : public ::testing::Test {
protected:
    void SetUp() override { array.SetHeap(&heap); }
    void UseDoubling() { ASSERT_TRUE(array.SetDoubling(16)); }

    // Declared before the array, so it is destroyed after it: the array's destructor gives its
    // block back to a heap that still exists.
    MemoryHeap heap;
    MarkedArray array;
};

TEST_F(RecordArrayOnHeap, ExactArrayHoldsExactlyItsRecords)
{
    ASSERT_EQ(array.SetCount(3), ResultOk);
    ASSERT_EQ(array.GetCount(), 3u);
    EXPECT_EQ(array.GetSize(), int32_t(3 * sizeof(Marked)));
    EXPECT_TRUE(Fresh(array, 0, 3));
    for (uint32_t i = 0; i < 3; ++i)
        array.GetElement(i)->value = int32_t(10 * (i + 1));
    ASSERT_EQ(array.RemoveAt(1), ResultOk);
    EXPECT_EQ(Values(array), (std::vector<int32_t>{10, 30}));
    // Of 10, 20, 30 the first removal left 10, 30, so index 1 is now the last record and nothing
    // has to move down.
    ASSERT_EQ(array.RemoveAt(1), ResultOk);
    EXPECT_EQ(Values(array), (std::vector<int32_t>{10}));
    // In exact mode the block goes with the last record, while a doubling array keeps its block
    // when it is emptied this way.
    ASSERT_EQ(array.RemoveAt(0), ResultOk);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_FALSE(array.IsAllocated());
    EXPECT_EQ(heap.GetUsedSize(), 0);
}

TEST_F(RecordArrayOnHeap, DoublingArrayTouchesTheBlockOnlyWhenTheCapacityChanges)
{
    UseDoubling();
    void* block = nullptr;
    for (uint32_t n = 1; n <= 17; ++n) {
        ASSERT_EQ(array.SetCount(array.GetCount() + 1), ResultOk);
        array.GetElement(n - 1)->value = int32_t(n);
        if (n == 1)
            block = array.GetData();
        // Sixteen records fill 256 bytes; the seventeenth needs the next doubling, 32 records or
        // 512 bytes. GetSize reports the capacity in bytes, not the records in use.
        int32_t records = n <= 16 ? 16 : 32;
        EXPECT_EQ(array.GetSize(), int32_t(records * sizeof(Marked))) << n;
        EXPECT_EQ(array.GetCapacity(), records) << n;
        if (n <= 16) {
            EXPECT_EQ(array.GetData(), block) << "step " << n << " kept the block";
        } else {
            EXPECT_NE(array.GetData(), block) << "step 17 resized the block";
        }
    }
    EXPECT_EQ(array.GetCount(), 17u);
    EXPECT_EQ(array.GetElement(16)->value, 17);
    EXPECT_EQ(array.GetElement(0)->value, 1);
}

TEST_F(RecordArrayOnHeap, DoublingCapacityHalvesAtHalfButNeverBelowTheMinimum)
{
    UseDoubling();
    struct Step {
        uint32_t count;
        int32_t capacity;
    };
    // Growth goes to the first doubling that fits: 33 is one past 32 and gives 64, and 40 still
    // fits there.
    for (Step step : {Step{16, 16}, Step{17, 32}, Step{33, 64}, Step{40, 64}}) {
        ASSERT_EQ(array.SetCount(step.count), ResultOk);
        EXPECT_EQ(array.GetCapacity(), step.capacity) << "growing to " << step.count;
    }
    for (uint32_t i = 0; i < 40; ++i)
        array.GetElement(i)->value = int32_t(i);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 40; ++i)
        expected.push_back(i);
    // Removes 25 records from the front, leaving 15 with the values 25 to 39. The model vector
    // drops its first value in step, so a record lost while the block shrinks or the rest moves
    // down shows in the final comparison.
    for (uint32_t count = 40; count > 15; --count) {
        ASSERT_EQ(array.RemoveAt(0), ResultOk);
        expected.erase(expected.begin());
        // The capacity shrinks as soon as the remaining records fit in half of it: going from 33
        // to 32 records gives 32, from 17 to 16 gives 16, and from 16 to 15 changes nothing.
        int32_t capacity = count - 1 > 32 ? 64 : count - 1 > 16 ? 32 : 16;
        EXPECT_EQ(array.GetCapacity(), capacity) << "count " << count - 1;
        EXPECT_EQ(array.GetSize(), int32_t(capacity * sizeof(Marked))) << "count " << count - 1;
    }
    EXPECT_EQ(Values(array), expected);
    ASSERT_EQ(array.SetCount(3), ResultOk);
    EXPECT_EQ(array.GetCapacity(), 16);
}

TEST_F(RecordArrayOnHeap, AnEmptiedDoublingArrayKeepsItsBlockAndConstructsAfresh)
{
    UseDoubling();
    ASSERT_EQ(array.SetCount(1), ResultOk);
    array.GetElement(0)->value = 99;
    void* block = array.GetData();
    ASSERT_EQ(array.RemoveAt(0), ResultOk);
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetData(), block);
    EXPECT_EQ(array.GetSize(), int32_t(16 * sizeof(Marked)));
    // Index 1 is past the count of 0 but inside the 16-record block, so the write is within
    // allocated memory. Growing to 5 must construct over it, or Fresh finds the mark 0.
    array.GetElement(1)->mark = 0; // bytes left behind by no record
    ASSERT_EQ(array.SetCount(5), ResultOk);
    EXPECT_EQ(array.GetData(), block);
    EXPECT_TRUE(Fresh(array, 0, 5));

    // Clear, unlike removing the last record, does free the block; the capacity still answers the
    // minimum of 16 without one.
    array.Clear();
    EXPECT_FALSE(array.IsAllocated());
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetCapacity(), 16);
}

TEST_F(RecordArrayOnHeap, BlockOperationsOutsideTheRecordsAreRefusedOrIgnored)
{
    ASSERT_EQ(array.AllocateCount(2), ResultOk);
    void* block = array.GetData();
    EXPECT_EQ(array.AllocateCount(5), ResultAlreadyAllocated);
    EXPECT_FALSE(array.SetDoubling(16)) << "not while a block is allocated";
    MemoryBlock& asBlock = array;
    // Called through the base type, these answer ResultOk but change nothing. A block of 1000
    // bytes would be 62.5 records and no longer agree with the count.
    EXPECT_EQ(asBlock.Allocate(1000, true), ResultOk);
    EXPECT_EQ(asBlock.Resize(1000, true), ResultOk);
    EXPECT_EQ(array.GetData(), block);
    EXPECT_EQ(array.GetCount(), 2u);
}

TEST_F(RecordArrayOnHeap, TheDestructorFreesTheBlock)
{
    {
        // The inner scope ends the array's life before the heap, which outlives it, is asked for
        // its used size.
        MarkedArray scoped;
        scoped.SetHeap(&heap);
        ASSERT_TRUE(scoped.SetDoubling(16));
        ASSERT_EQ(scoped.SetCount(20), ResultOk);
        EXPECT_GT(heap.GetUsedSize(), 0);
    }
    EXPECT_EQ(heap.GetUsedSize(), 0);
}

TEST(RecordArray, AFailedGrowthLeavesCountCapacityAndRecordsAsTheyWere)
{
    struct Case {
        const char* mode;
        bool doubling;
        // 20 is past the 16 records that the doubling array has room for, so both modes have to
        // ask for memory. 0x10000000 records of 16 bytes are 2^32 bytes, which wraps to 0 in
        // 32-bit arithmetic and must be caught before the size is used.
        uint32_t wanted;
        bool refuseMemory; // else the size is beyond a 32-bit block
    } cases[] = {
        {"exact, no memory", false, 20, true},
        {"doubling, no memory", true, 20, true},
        {"exact, too many records", false, 0x10000000u, false},
        {"doubling, too many records", true, 0x10000000u, false},
    };
    for (const Case& c : cases) {
        FakeSystemMemory system;
        MarkedArray array;
        if (c.doubling) {
            ASSERT_TRUE(array.SetDoubling(16)) << c.mode;
        }
        ASSERT_EQ(array.SetCount(3), ResultOk) << c.mode;
        array.GetElement(2)->value = 42;
        void* block = array.GetData();
        int32_t capacity = array.GetCapacity();
        // Set only after the first three records are in place, so that the growth alone fails.
        system.refuseCommit = c.refuseMemory;
        EXPECT_EQ(array.SetCount(c.wanted), ResultNoMemory) << c.mode;
        EXPECT_EQ(array.GetCount(), 3u) << c.mode;
        EXPECT_EQ(array.GetCapacity(), capacity) << c.mode;
        EXPECT_EQ(array.GetData(), block) << c.mode;
        EXPECT_EQ(array.GetElement(2)->value, 42) << c.mode;
        system.refuseCommit = false;
    }
    // The first allocation takes the same size check, and a failure leaves no block behind.
    MarkedArray empty;
    EXPECT_EQ(empty.AllocateCount(0x10000000u), ResultNoMemory);
    EXPECT_FALSE(empty.IsAllocated());
}

TEST(RecordArray, ANewAutomationEntryPointsNowhere)
{
    AutomationEntryArray entries;
    ASSERT_TRUE(entries.SetDoubling(16));
    ASSERT_EQ(entries.SetCount(4), ResultOk);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(entries.GetElement(i)->object, nullptr);
        // Zero-filled memory would give 0 here, so -1 also shows that the growth constructed the
        // entries.
        EXPECT_EQ(entries.GetElement(i)->next, -1);
    }
}

} // namespace

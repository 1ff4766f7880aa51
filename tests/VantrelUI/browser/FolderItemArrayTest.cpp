// The browser's listing buffer: its count and capacity after each
// operation, with and without capacity management, and records whose paths
// survive every move of the block.
#include "VantrelUI/browser/FolderItemArray.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Checks a growable array of listing records, both with exact sizing and with a capacity that
// doubles and halves above a minimum. A table of operations runs on fresh arrays and compares
// count and capacity; the other tests cover refused calls, the empty state of new records and the
// survival of contents. For the last, each record gets its original index as path, name and size,
// so it can be recognised wherever it ends up.
Path NamedPath(int i)
{
    Path path;
    path.Parse(("/library/item" + std::to_string(i) + ".wav").c_str(), SlashSeparators);
    return path;
}

// Writes only to records that exist already, so the array must be created first. All three fields
// carry the same number, which exposes a record whose parts were separated by a move.
void Fill(FolderItemArray& array)
{
    for (int32_t i = 0; i < array.GetCount(); ++i) {
        BrowserListEntry* entry = array.GetItem(i);
        entry->path = NamedPath(i);
        std::snprintf(entry->name, sizeof entry->name, "item %d", i);
        entry->size = uint32_t(i);
    }
}

struct CapacityCase {
    const char* name;
    int32_t minimum; // 0: no capacity management
    std::function<void(FolderItemArray&)> operations;
    int32_t count;
    int32_t capacity;
};

TEST(FolderItemArray, CountAndCapacityAfterEachOperation)
{
    // With a minimum of 4, Create(9) goes 4, 8, 16. SetCount(5) on a block of 32 halves to 16 and
    // 8 and stops, as 4 would not hold 5. Remove follows the same rule: 11 records stay in 16, but
    // 8 fit in half of it. Without management the capacity equals the count.
    const CapacityCase cases[] = {
        {"unmanaged create", 0, [](FolderItemArray& a) { a.Create(2048); }, 2048, 2048},
        {"unmanaged remove", 0, [](FolderItemArray& a) { a.Create(5); a.Remove(1); }, 4, 4},
        {"unmanaged grow", 0, [](FolderItemArray& a) { a.Create(3); a.SetCount(7); }, 7, 7},
        {"unmanaged shrink", 0, [](FolderItemArray& a) { a.Create(7); a.SetCount(2); }, 2, 2},
        {"unmanaged clear", 0, [](FolderItemArray& a) { a.Create(7); a.Clear(); }, 0, 0},
        {"create doubles up to n", 4, [](FolderItemArray& a) { a.Create(9); }, 9, 16},
        {"create within the minimum", 4, [](FolderItemArray& a) { a.Create(3); }, 3, 4},
        {"create of none", 4, [](FolderItemArray& a) { a.Create(0); }, 0, 4},
        {"set count grows by doubling", 4, [](FolderItemArray& a) { a.Create(3); a.SetCount(17); }, 17, 32},
        {"set count halves while half holds", 4, [](FolderItemArray& a) { a.Create(17); a.SetCount(5); }, 5, 8},
        {"set count to half keeps half", 4, [](FolderItemArray& a) { a.Create(16); a.SetCount(8); }, 8, 8},
        {"set count never below minimum", 4, [](FolderItemArray& a) { a.Create(17); a.SetCount(1); }, 1, 4},
        {"set count from empty creates", 4, [](FolderItemArray& a) { a.SetCount(5); }, 5, 8},
        {"set count to zero clears", 4, [](FolderItemArray& a) { a.Create(40); a.SetCount(0); }, 0, 4},
        {"remove keeps a block more than half used", 4, [](FolderItemArray& a) { a.Create(12); a.Remove(0); }, 11, 16},
        {"remove halves once half is enough", 4, [](FolderItemArray& a) { a.Create(9); a.Remove(0); }, 8, 8},
        {"remove down to the minimum", 4,
         [](FolderItemArray& a) { a.Create(9); for (int i = 0; i < 9; ++i) a.Remove(0); }, 0, 4},
        {"remove out of range", 4, [](FolderItemArray& a) { a.Create(3); a.Remove(3); a.Remove(-1); }, 3, 4},
        {"clear resets to the minimum", 4, [](FolderItemArray& a) { a.Create(100); a.Clear(); }, 0, 4},
        {"create again after the last removal", 4,
         [](FolderItemArray& a) { a.Create(1); a.Remove(0); a.Create(6); }, 6, 8},
        {"a minimum of none still doubles", -1, [](FolderItemArray& a) { a.Create(3); }, 3, 4},
    };
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Since 0 in the table already means no management, -1 selects a managed array with a
        // minimum of 0. Its doubling still has to start somewhere: 3 records end in a capacity of
        // 4.
        FolderItemArray array = c.minimum == 0 ? FolderItemArray() : FolderItemArray(c.minimum > 0 ? c.minimum : 0);
        c.operations(array);
        EXPECT_EQ(array.GetCount(), c.count);
        EXPECT_EQ(array.GetCapacity(), c.capacity);
        for (int32_t i = 0; i < array.GetCount(); ++i)
            ASSERT_NE(array.GetItem(i), nullptr);
        // The limit is the count, not the capacity: with 9 records in a block of 16, item 9 is
        // null.
        EXPECT_EQ(array.GetItem(array.GetCount()), nullptr);
    }
}

TEST(FolderItemArray, CreateRefusesWhileRecordsExistAndBadCounts)
{
    FolderItemArray array(4);
    EXPECT_EQ(array.Create(-1), ResultNoMemory);
    // Doubling from 4 reaches 1073741824, and the next step no longer fits an int32_t, so such a
    // count must be refused and not wrap around.
    EXPECT_EQ(array.Create(0x7FFFFFFF), ResultNoMemory);
    EXPECT_EQ(array.GetCount(), 0);
    // The refused calls must leave the array empty and usable, so this Create succeeds. The next
    // one is refused because records exist, whatever room the block has.
    ASSERT_EQ(array.Create(3), ResultOk);
    EXPECT_EQ(array.Create(5), ResultAlreadyAllocated);
    EXPECT_EQ(array.SetCount(-2), ResultNoMemory);
    EXPECT_EQ(array.GetCount(), 3);
}

TEST(FolderItemArray, NewRecordsAreEmpty)
{
    FolderItemArray array;
    ASSERT_EQ(array.Create(2048), ResultOk);
    // First, middle and last record, so that a block initialised only in part is noticed.
    for (int32_t i : {0, 1000, 2047}) {
        const BrowserListEntry* entry = array.GetItem(i);
        EXPECT_EQ(entry->name[0], 0);
        EXPECT_TRUE(entry->path.IsEmpty());
        EXPECT_EQ(entry->size, 0u);
        EXPECT_EQ(entry->type, 0u);
    }
}

// Every operation that moves the block or the records keeps each record's
// path and name with it.
TEST(FolderItemArray, RecordsKeepTheirPathsThroughEveryMove)
{
    // The two modes move the block at different steps. Unmanaged, the capacity follows each count
    // exactly; with a minimum of 2 it runs 8, 8, 4, 64, 4 and finally 8.
    for (int32_t minimum : {0, 2}) {
        SCOPED_TRACE(minimum);
        FolderItemArray array = minimum == 0 ? FolderItemArray() : FolderItemArray(minimum);
        ASSERT_EQ(array.Create(6), ResultOk);
        Fill(array);
        array.Remove(0);
        // After the first removal the records are 1, 2, 3, 4, 5, so index 2 holds item 3 and 1, 2,
        // 4, 5 remain.
        array.Remove(2); // the record first made as item 3
        ASSERT_EQ(array.SetCount(40), ResultOk);
        // Cuts off item 5 together with the 36 empty records added by the growth, which leaves 1,
        // 2, 4.
        ASSERT_EQ(array.SetCount(3), ResultOk);
        const int expected[] = {1, 2, 4};
        for (int32_t i = 0; i < 3; ++i) {
            const BrowserListEntry* entry = array.GetItem(i);
            EXPECT_TRUE(entry->path.Equals(NamedPath(expected[i])));
            EXPECT_EQ(std::string(entry->name), "item " + std::to_string(expected[i]));
            EXPECT_EQ(entry->size, uint32_t(expected[i]));
        }
        // Growing again after a cut must give empty records, not remains of what the block held
        // before.
        ASSERT_EQ(array.SetCount(5), ResultOk);
        EXPECT_TRUE(array.GetItem(4)->path.IsEmpty());
        EXPECT_EQ(array.GetItem(4)->name[0], 0);
    }
}

} // namespace

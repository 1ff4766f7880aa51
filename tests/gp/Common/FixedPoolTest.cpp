/*
 * Exercises a pool that hands out fixed-size records from pages it allocates as needed. Init makes
 * the first page, Allocate opens a larger one when the pages are full, Free gives back a page that
 * becomes empty unless it is the first, and Release ends the pool's use. Page growth is watched
 * through PageCount, since the records themselves do not tell which page they came from.
 */
#include "gp/src/Common/FixedPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using OV::GP::FixedPool;

// Allocates until the pool has `pages` pages and answers the element count of
// each page in creation order, from the number of allocations each took.
std::vector<int> PageSizesWhileFilling(FixedPool& pool, int pages, std::vector<void*>& records)
{
    std::vector<int> sizes;
    int inPage = 0;
    int pageCount = pool.PageCount();
    while (int(sizes.size()) < pages) {
        records.push_back(pool.Allocate(0));
        // The allocation that opens a new page already belongs to it, so the old count is stored
        // and reset before the increment. The loop thus ends with one record in the page after the
        // last one measured.
        if (pool.PageCount() != pageCount) {
            sizes.push_back(inPage);
            inPage = 0;
            pageCount = pool.PageCount();
        }
        ++inPage;
    }
    return sizes;
}

TEST(FixedPool, PagesDoubleUpToTheByteLimit)
{
    // A word-sized element header: 24 + 8 = 32 bytes per element, as the
    // lock-record pool's 28 + 4 on a 32-bit machine; 20480 / 32 = 640.
    FixedPool pool;
    ASSERT_EQ(pool.Init(24, 40, 20480, 0), 1);
    EXPECT_EQ(pool.Stride(), 32);
    EXPECT_EQ(pool.MaximumPageCount(), 640);
    std::vector<void*> records;
    EXPECT_EQ(PageSizesWhileFilling(pool, 6, records), (std::vector<int>{40, 80, 160, 320, 640, 640}));
    for (void* record : records)
        pool.Free(record);
    EXPECT_EQ(pool.PageCount(), 1) << "only the first page stays";
    pool.Release();
}

// The stride is the element size plus 8, rounded up to a multiple of 8; the maximum divides the
// limit by the unrounded sum, so size 28 gives stride 40 but 20480 / 36 = 568. A limit of zero or
// less counts as 0x10000000, and the maximum is at least 1. Aligned adds 32 and rounds up to a
// multiple of 32: 40 + 32 = 72 becomes 96.
TEST(FixedPool, StrideAndLimitRules)
{
    struct Case {
        int elementSize, limit;
        uint32_t flags;
        int stride, maximum;
    } cases[] = {
        {24, 20480, 0, 32, 640},
        {28, 20480, 0, 40, 568},
        {0, 100, 0, 8, 12},
        {1, 0, 0, 16, 0x10000000 / 9},
        {24, -5, 0, 32, 0x10000000 / 32},
        {24, 10, 0, 32, 1},
        {24, 20480, FixedPool::Aligned, 64, 20480 / 56},
        {40, 20480, FixedPool::Aligned, 96, 20480 / 72},
    };
    for (const Case& c : cases) {
        FixedPool pool;
        pool.Init(c.elementSize, 4, c.limit, c.flags);
        EXPECT_EQ(pool.Stride(), c.stride) << c.elementSize;
        EXPECT_EQ(pool.MaximumPageCount(), c.maximum) << c.elementSize << " " << c.limit;
        pool.Release();
    }
}

TEST(FixedPool, EmptyPagesOtherThanTheFirstGoBackAtOnce)
{
    FixedPool pool;
    pool.Init(24, 2, 0, 0);
    void* a = pool.Allocate(0);
    void* b = pool.Allocate(0);
    void* c = pool.Allocate(0); // second page, 4 elements
    EXPECT_EQ(pool.PageCount(), 2);
    EXPECT_EQ(pool.NextPageCount(), 8);
    pool.Free(a);
    pool.Free(b);
    EXPECT_EQ(pool.PageCount(), 2) << "the first page stays when empty";
    pool.Free(c);
    EXPECT_EQ(pool.PageCount(), 1);
    // Pages of 2 and 4 had put the next size at 8; losing the page of 4 takes it back to 4.
    EXPECT_EQ(pool.NextPageCount(), 4) << "the largest page is made again at its size";
    pool.Release();
}

TEST(FixedPool, SinglePagePoolThrowsWhenFull)
{
    FixedPool pool;
    pool.Init(16, 3, 0, FixedPool::SinglePage);
    for (int i = 0; i < 3; ++i)
        pool.Allocate(0);
    try {
        pool.Allocate(0);
        FAIL() << "no exception";
    } catch (const std::bad_alloc& error) {
        // Catching by reference keeps the text of the exception that was thrown, which a copy to
        // the base class would lose.
        EXPECT_STREQ(error.what(), "bad allocation");
    }
    pool.Release();
}

TEST(FixedPool, AlignedRecordsSitOn32ByteBoundaries)
{
    FixedPool pool;
    pool.Init(40, 5, 0, FixedPool::Aligned);
    // Twelve records do not fit the first page's 5, so alignment is checked on a later page too.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.Allocate(0)) % 32, 0u);
    pool.Release();
}

TEST(FixedPool, RandomUseNeverHandsOutARecordTwice)
{
    // Each live record carries its own byte pattern; a record handed out
    // twice or overlapping another would overwrite one.
    FixedPool pool;
    pool.Init(20, 3, 2000, 0);
    // The fixed seed makes each run take the same steps. Two steps in three allocate, so the pool
    // keeps growing while records are also freed and reused.
    std::mt19937 random(7);
    std::map<unsigned char*, unsigned char> live;
    unsigned char next = 1;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            auto* record = static_cast<unsigned char*>(pool.Allocate(0));
            ASSERT_EQ(live.count(record), 0u);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(void*), 0u);
            std::memset(record, next, 20);
            live[record] = next++;
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            // The pattern has to be read before Free, after which the record's bytes belong to the
            // pool again.
            for (int i = 0; i < 20; ++i)
                ASSERT_EQ(it->first[i], it->second);
            pool.Free(it->first);
            live.erase(it);
        }
    }
    for (auto& [record, pattern] : live)
        pool.Free(record);
    EXPECT_EQ(pool.PageCount(), 1);
    pool.Release();
    EXPECT_EQ(pool.TotalBytes(), 0);
}

TEST(FixedPool, FreeOfNullIsIgnored)
{
    FixedPool pool;
    pool.Init(8, 1, 0, 0);
    pool.Free(nullptr);
    EXPECT_EQ(pool.PageCount(), 1);
    pool.Release();
}

} // namespace

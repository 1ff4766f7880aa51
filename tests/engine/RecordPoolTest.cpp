#include "script/EventRecords.h"
#include "engine/kernels/RecordPool.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> InUse(const RecordPool<NoteRecord>& pool)
{
    std::vector<int32_t> indexes;
    for (NoteRecord* r = pool.GetHead(); r != nullptr; r = r->next)
        indexes.push_back(r->poolIndex);
    return indexes;
}

TEST(RecordPool, ElementsStartFreeNumberedAndReset)
{
    RecordPool<NoteRecord> pool;
    ASSERT_TRUE(pool.Create(8192));
    EXPECT_EQ(8192, pool.GetCapacity());
    EXPECT_TRUE(pool.IsEmpty());
    NoteRecord* last = pool.ElementAt(8191);
    EXPECT_EQ(1, last->poolFree);
    EXPECT_EQ(8191, last->poolIndex);
    EXPECT_EQ(-1, last->key);
    EXPECT_EQ(1.0f, last->volume);
    EXPECT_EQ(1, last->killPriority);
    EXPECT_EQ(-1, last->outputOverride);
}

TEST(RecordPool, FullPoolAnswersNullAndReusesTheReleasedElementWhereverTheSearchStands)
{
    RecordPool<NoteRecord> pool;
    ASSERT_TRUE(pool.Create(8192));
    std::vector<NoteRecord*> taken;
    for (int i = 0; i < 8192; ++i)
        taken.push_back(pool.Allocate());
    EXPECT_EQ(8191, taken.back()->poolIndex);
    EXPECT_EQ(1, taken.back()->isNew);
    EXPECT_EQ(nullptr, pool.Allocate());
    EXPECT_EQ(8192, pool.GetCount());

    pool.Release(taken[4000]);
    EXPECT_EQ(taken[4000], pool.Allocate());
    EXPECT_EQ(taken[4000], pool.GetTail());
    EXPECT_EQ(4001, pool.GetSearchIndex());
}

// A record of the pool's shape whose free mark counts how often it is read:
// each read is one record visited by the search.
struct CountedMark {
    static inline long reads = 0;
    CountedMark& operator=(int v)
    {
        value = uint8_t(v);
        return *this;
    }
    operator bool() const
    {
        ++reads;
        return value != 0;
    }
    uint8_t value = 1;
};

struct CountedRecord {
    void Init(int32_t index)
    {
        poolFree = 1;
        poolIndex = index;
    }
    CountedMark poolFree;
    int32_t poolIndex = 0;
    CountedRecord* previous = nullptr;
    CountedRecord* next = nullptr;
};

// A script may ask a full note pool for a record again and again in one
// block: the pool refuses from its in-use count, visiting no record. A free
// mark set behind the pool's back, which a search would find, is not found,
// and the counted records show that no mark is read at all.
TEST(RecordPool, AFullPoolRefusesWithoutVisitingItsRecords)
{
    RecordPool<NoteRecord> notes;
    ASSERT_TRUE(notes.Create(8192));
    for (int i = 0; i < 8192; ++i)
        ASSERT_NE(nullptr, notes.Allocate());
    notes.ElementAt(100)->poolFree = 1;
    EXPECT_EQ(nullptr, notes.Allocate());
    EXPECT_EQ(8192, notes.GetCount());

    RecordPool<CountedRecord> pool;
    ASSERT_TRUE(pool.Create(8192));
    for (int i = 0; i < 8192; ++i)
        ASSERT_NE(nullptr, pool.Allocate());
    pool.ElementAt(4000)->poolFree = 1;
    CountedMark::reads = 0;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(nullptr, pool.Allocate());
    EXPECT_EQ(0, CountedMark::reads);
    pool.Release(pool.ElementAt(10));
    EXPECT_EQ(pool.ElementAt(10), pool.Allocate()) << "a released record is found by the search";
    EXPECT_GT(CountedMark::reads, 0);
}

TEST(RecordPool, RoundRobinSearchAndListOrder)
{
    RecordPool<NoteRecord> pool;
    ASSERT_TRUE(pool.Create(4));
    NoteRecord* r[4];
    for (auto& record : r)
        record = pool.Allocate();
    pool.Release(r[1]);
    pool.Release(r[3]);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), InUse(pool));
    // The search index stands at 0 after the fourth record: 1 comes first.
    EXPECT_EQ(r[1], pool.Allocate());
    EXPECT_EQ(r[3], pool.Allocate());
    EXPECT_EQ((std::vector<int32_t>{0, 2, 1, 3}), InUse(pool));

    pool.MoveBefore(r[3], r[0]);
    EXPECT_EQ((std::vector<int32_t>{3, 0, 2, 1}), InUse(pool));
    EXPECT_EQ(r[3], pool.GetHead());
    EXPECT_EQ(r[1], pool.GetTail());

    // A released record waits until the search has passed every later one.
    RecordPool<NoteRecord> wide;
    ASSERT_TRUE(wide.Create(8));
    NoteRecord* w[8];
    for (int i = 0; i < 5; ++i)
        w[i] = wide.Allocate();
    wide.Release(w[1]);
    std::vector<int32_t> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(wide.Allocate()->poolIndex);
    EXPECT_EQ((std::vector<int32_t>{5, 6, 7, 1}), taken);
}

TEST(RecordPool, ReleasingTheOnlyElementEmptiesTheListAndRestartsAtZero)
{
    RecordPool<NoteRecord> pool;
    ASSERT_TRUE(pool.Create(16));
    NoteRecord* a = pool.Allocate();
    NoteRecord* b = pool.Allocate();
    pool.Release(a);
    pool.Release(b);
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(0, pool.GetCount());
    EXPECT_EQ(a, pool.Allocate());
    pool.ReleaseAll();
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(1, a->poolFree);
    EXPECT_EQ(a, pool.Allocate());
}

TEST(RecordPool, ReleasingAFreeElementAgainChangesNothing)
{
    RecordPool<NoteRecord> pool;
    ASSERT_TRUE(pool.Create(4));
    NoteRecord* a = pool.Allocate();
    NoteRecord* b = pool.Allocate();
    NoteRecord* c = pool.Allocate();
    pool.Release(b);
    pool.Release(b);
    EXPECT_EQ(2, pool.GetCount());
    EXPECT_EQ((std::vector<int32_t>{0, 2}), InUse(pool));
    pool.Release(a);
    pool.Release(a);
    EXPECT_EQ(c, pool.GetHead());
    EXPECT_EQ(c, pool.GetTail());
    EXPECT_EQ(1, pool.GetCount());
    // The pool still fills to its capacity, no further.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(nullptr, pool.Allocate());
    EXPECT_EQ(4, pool.GetCount());
}

TEST(RecordPool, VoicePoolGrowsByBlocksAndShrinksWholeBlocks)
{
    RecordPool<Voice> pool;
    ASSERT_TRUE(pool.Resize(16));
    ASSERT_TRUE(pool.Resize(48));
    EXPECT_EQ(2, pool.GetBlockCount());
    EXPECT_EQ(16, pool.ElementAt(16)->poolIndex);
    EXPECT_EQ(47, pool.ElementAt(47)->poolIndex);
    EXPECT_EQ(Voice::NoLoop, pool.ElementAt(47)->currentLoop);

    ASSERT_TRUE(pool.Resize(20));
    EXPECT_EQ(2, pool.GetBlockCount());
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(nullptr, pool.Allocate());
    pool.ReleaseAll();

    ASSERT_TRUE(pool.Resize(10));
    EXPECT_EQ(1, pool.GetBlockCount());
    EXPECT_EQ(10, pool.GetCapacity());
}

TEST(RecordPool, AnEmptyCapacityGivesNothing)
{
    RecordPool<Voice> pool;
    ASSERT_TRUE(pool.Resize(0));
    EXPECT_EQ(nullptr, pool.Allocate());
}

// A visit of the new records walks those allocated since the last one,
// however many old ones the pool holds: releases of the first new one, of
// old ones and of records met in the walk keep the rest, and a move within
// the list makes the next visit walk it all.
TEST(RecordPool, AVisitOfTheNewRecordsWalksThoseAllocatedSinceTheLast)
{
    RecordPool<NoteRecord> pool;
    ASSERT_TRUE(pool.Create(16));
    auto visitNew = [&] {
        std::vector<int32_t> seen;
        pool.ForEachNew([&](NoteRecord* r) { seen.push_back(r->poolIndex); });
        return seen;
    };
    NoteRecord* r[8];
    for (auto& record : r)
        record = pool.Allocate();
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}), visitNew());
    EXPECT_TRUE(visitNew().empty()) << "nothing allocated since";

    NoteRecord* a = pool.Allocate();
    NoteRecord* b = pool.Allocate();
    pool.Release(r[2]);
    pool.Release(a);
    EXPECT_EQ((std::vector<int32_t>{9}), visitNew()) << "the first new one released";

    pool.Allocate();
    pool.Allocate();
    std::vector<int32_t> seen;
    pool.ForEachNew([&](NoteRecord* record) {
        seen.push_back(record->poolIndex);
        pool.Release(record);
    });
    EXPECT_EQ((std::vector<int32_t>{10, 11}), seen) << "each released as it was visited";
    EXPECT_TRUE(visitNew().empty());

    pool.Allocate();
    pool.ForgetNew();
    EXPECT_TRUE(visitNew().empty()) << "forgotten";

    pool.Allocate();
    pool.MoveBefore(b, r[0]);
    EXPECT_EQ(InUse(pool), visitNew()) << "after a move, the whole list";
    pool.ReleaseAll();
    EXPECT_TRUE(visitNew().empty());
}

} // namespace

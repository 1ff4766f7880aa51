/*
 * Compares the slice list's lookups and edits with hand-worked cases and with simple reference
 * versions run on random lists, then checks how slice loops follow zone loops and how the list's
 * block is laid out. The tests load lists through Fill or FillEntries and mostly read them back
 * through Entries, so whole lists compare in one step. ReferenceFind recomputes a lookup by plain
 * search, and both the lookup from a given index and the one from a proportional estimate are held
 * against it. Each test builds its own lists, and the random ones use fixed seeds.
 */
#include "samples/core/SliceList.h"
#include "samples/core/SliceSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// Gives the list one entry per position and leaves the values at the zero that Reset stores. The
// positions go in as given, so the caller passes them in ascending order. The ASSERT leaves only
// this helper, not the test that called it.
void Fill(SliceList& list, const std::vector<int32_t>& positions, int32_t frameCount)
{
    ASSERT_TRUE(list.Reset(int32_t(positions.size()), frameCount));
    for (size_t k = 0; k < positions.size(); ++k)
        list.SetSlicePosition(int32_t(k), positions[k]);
}

// The lookup without its walk: the pair around p on the side of the start
// index, found by binary search, and the mode's choice in that pair.
int32_t ReferenceFind(const std::vector<int32_t>& pos, int32_t p, int32_t h, int32_t mode)
{
    auto n = int32_t(pos.size());
    if (n == 0)
        return 0;
    // A start index outside the list counts as its nearest end: with three slices, 99 becomes 2
    // and -7 becomes 0. That also decides the side from which a tie is approached.
    h = std::clamp(h, 0, n - 1);
    if (p == pos[h])
        return h;
    if (p > pos[h]) {
        // The first index after h whose position is at least p, else the last.
        auto it = std::lower_bound(pos.begin() + h + 1, pos.end(), p);
        // When no later slice reaches p, the last one stands in as the upper half of the pair, so
        // the mode still chooses between the last two slices.
        int32_t i = it == pos.end() ? n - 1 : int32_t(it - pos.begin());
        // Only a list of one slice gets here with i at 0, and then there is no lower neighbour at
        // i - 1 to read.
        if (i == 0)
            return 0;
        // The differences are taken in 64 bits, as two 32-bit values far apart can differ by more
        // than 32 bits hold. Past the last slice, above turns negative: for p 250 and slices at
        // 100 and 200, below is 150 and above is -50, so the nearest is the upper one.
        int64_t below = int64_t(p) - pos[i - 1];
        int64_t above = int64_t(pos[i]) - p;
        // The strict comparison sends a tie upward: 150 between 100 and 200 has 50 on both sides
        // and gives the index of 200.
        if (mode == SliceLower || (mode == SliceNearest && below < above))
            return i - 1;
        return i;
    }
    // The last index before h whose position is at most p, else 0.
    int32_t i = 0;
    // Searching down from h - 1 finds the last of several equal positions, whereas the upward
    // search finds the first. If none is at most p, i stays 0 and the pair is the first two
    // slices.
    for (int32_t j = h - 1; j >= 0; --j)
        if (pos[j] <= p) {
            i = j;
            break;
        }
    // This holds only for a single slice that lies above p. With more slices, i is at most h - 1,
    // so i + 1 is still in the list.
    if (i + 1 >= n)
        return i;
    int64_t below = int64_t(p) - pos[i];
    int64_t above = int64_t(pos[i + 1]) - p;
    // Here a tie goes down, the mirror of the upward case: from start index 2, position 150
    // between 100 and 200 gives the index of 100.
    if (mode == SliceUpper || (mode == SliceNearest && above < below))
        return i + 1;
    return i;
}

// One entry as the tests see it. The defaulted comparison lets whole vectors of entries be
// compared with EXPECT_EQ.
struct Slice {
    int32_t position;
    uint32_t value;
    bool operator==(const Slice&) const = default;
};

// Like Fill, but also stores a value for each entry. It goes in through SetSliceFlags and comes
// back through GetValue, so both calls must reach the same field.
void FillEntries(SliceList& list, const std::vector<Slice>& slices, int32_t frameCount)
{
    ASSERT_TRUE(list.Reset(int32_t(slices.size()), frameCount));
    for (size_t k = 0; k < slices.size(); ++k) {
        list.SetSlicePosition(int32_t(k), slices[k].position);
        list.SetSliceFlags(int32_t(k), slices[k].value);
    }
}

std::vector<Slice> Entries(const SliceList& list)
{
    std::vector<Slice> slices;
    for (int32_t k = 0; k < list.GetCount(); ++k)
        slices.push_back({list.GetPosition(k), list.GetValue(k)});
    return slices;
}

// Walks the three modes over ties, exact hits and positions beyond either end. Outside the list
// the mode still picks from the outermost pair: 250 with SliceLower gives 1, although slice 2 at
// 200 is also below it, and -5 with SliceUpper gives 1.
TEST(SliceList, FindSliceEdgeCases)
{
    SliceList list;
    Fill(list, {0, 100, 200}, 300);
    struct Case {
        int32_t p, h, mode, expected;
    };
    const Case cases[] = {
        {150, 0, SliceNearest, 2}, // a tie goes up when the walk ran upward
        {150, 2, SliceNearest, 1}, // and down when it ran downward
        {120, 0, SliceNearest, 1}, {120, 0, SliceUpper, 2}, {120, 0, SliceLower, 1},
        {100, 1, SliceNearest, 1}, {100, 1, SliceUpper, 1}, {100, 1, SliceLower, 1},
        {250, 0, SliceNearest, 2}, {250, 0, SliceUpper, 2}, {250, 0, SliceLower, 1},
        {-5, 2, SliceNearest, 0},  {-5, 2, SliceLower, 0},  {-5, 2, SliceUpper, 1},
        // Start indexes outside the list are brought into it first.
        {150, 99, SliceNearest, 1}, {150, -7, SliceNearest, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.FindSlice(c.p, c.h, c.mode), c.expected) << "p " << c.p << " h " << c.h << " mode " << c.mode;

    // A single slice has no neighbour on either side, so index 0 is the answer for positions
    // below, at and above it in all three modes.
    SliceList one;
    Fill(one, {500}, 1000);
    for (int32_t p : {-1, 0, 499, 500, 501, 100000})
        for (int32_t mode : {0, 1, 2})
            EXPECT_EQ(one.FindSlice(p, 0, mode), 0);

    // A list that exists but holds no slices answers 0, unlike the missing list below, which hands
    // the position back.
    SliceList empty;
    ASSERT_TRUE(empty.Reset(0, 1000));
    EXPECT_EQ(empty.FindSlice(777, 3, SliceNearest), 0);

    SliceList missing;
    EXPECT_EQ(missing.FindSlice(777, 3, SliceNearest), 777) << "a list that does not exist gives the position";
}

// The walk starts at position / frames * count, cut to a whole number, and this start decides
// where a tie goes. Position 150 of 300 frames with four slices starts at 2, above it, and falls
// to 1; of 1000 frames it starts at 0 (0.6 cut) and rises to 2.
TEST(SliceList, FindMarkerEdgeCases)
{
    SliceList list;
    Fill(list, {0, 100, 200, 300}, 300);
    EXPECT_EQ(list.FindMarker(149, SliceNearest), 1);
    EXPECT_EQ(list.FindMarker(150, SliceNearest), 1) << "estimate 2 lies above: the walk moves down";
    EXPECT_EQ(list.FindMarker(150, SliceUpper), 2);
    EXPECT_EQ(list.FindMarker(150, SliceLower), 1);

    SliceList wide;
    Fill(wide, {0, 100, 200, 1000}, 1000);
    EXPECT_EQ(wide.FindMarker(150, SliceNearest), 2) << "estimate 0 lies below: the walk moves up";
    EXPECT_EQ(wide.FindMarker(999, SliceUpper), 3);
    EXPECT_EQ(wide.FindMarker(0, SliceUpper), 0);

    // Positions outside the frames still answer an index of the list.
    EXPECT_EQ(wide.FindMarker(-50, SliceNearest), 0);
    EXPECT_EQ(wide.FindMarker(5000, SliceNearest), 3);

    SliceList empty;
    // Without slices or without frames there is no estimate to start from, and the answer is -1,
    // where FindSlice gives 0 for an empty list.
    ASSERT_TRUE(empty.Reset(0, 1000));
    EXPECT_EQ(empty.FindMarker(10, SliceNearest), -1);
    SliceList noFrames;
    Fill(noFrames, {0, 5}, 0);
    EXPECT_EQ(noFrames.FindMarker(3, SliceNearest), -1);
}

TEST(SliceList, LookupsMatchTheReferenceOnRandomLists)
{
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round) {
        int32_t n = std::uniform_int_distribution<int32_t>(1, 40)(random);
        std::vector<int32_t> pos(static_cast<size_t>(n));
        int32_t at = std::uniform_int_distribution<int32_t>(-50, 50)(random);
        for (int32_t& p : pos) {
            // Steps of 0 make equal neighbours, which the lists may hold.
            at += std::uniform_int_distribution<int32_t>(0, 60)(random);
            p = at;
        }
        // One frame more than the last position puts every slice inside the frames. Positions may
        // all be negative, so the count is held to at least 1 to keep the division below valid.
        int32_t frames = std::max(pos.back() + 1, 1);
        SliceList list;
        Fill(list, pos, frames);
        for (int probe = 0; probe < 60; ++probe) {
            int32_t p = std::uniform_int_distribution<int32_t>(pos.front() - 30, pos.back() + 30)(random);
            // Reaches two below and two above the valid range on purpose, so that the clamping of
            // the start index is compared as well.
            int32_t h = std::uniform_int_distribution<int32_t>(-2, n + 2)(random);
            for (int32_t mode : {0, 1, 2}) {
                ASSERT_EQ(list.FindSlice(p, h, mode), ReferenceFind(pos, p, h, mode))
                    << "round " << round << " p " << p << " h " << h << " mode " << mode;
                // The estimate holds only for positions inside the frames. Those outside are
                // covered by the fixed cases of FindMarkerEdgeCases.
                if (p < 0 || p >= frames)
                    continue;
                // The proportional lookup is the same choice from its estimate.
                float estimate = float(p) * (1.0f / float(frames)) * float(n);
                // Rounding in float can lift the estimate to n itself, which is then the last
                // index. The start must agree with FindMarker's own, since a start one off can
                // turn a tie the other way.
                int32_t start = estimate < float(n) ? int32_t(estimate) : n - 1;
                ASSERT_EQ(list.FindMarker(p, mode), ReferenceFind(pos, p, start, mode))
                    << "round " << round << " p " << p << " mode " << mode;
            }
        }
    }
}

TEST(SliceList, InsertionEdgeCases)
{
    SliceList list;
    Fill(list, {0, 100, 200}, 300);
    // Starts as true so that the next check proves the call clears it for a new slice.
    bool existed = true;
    EXPECT_EQ(list.InsertSlice(150, existed, false), 2);
    EXPECT_FALSE(existed);
    EXPECT_EQ(Entries(list), (std::vector<Slice>{{0, 0}, {100, 0}, {150, 0}, {200, 0}}));
    EXPECT_EQ(list.GetFrameCount(), 300) << "the frame count survives the rebuild";
    EXPECT_EQ(list.InsertSlice(100, existed, false), 1);
    EXPECT_TRUE(existed);
    EXPECT_EQ(list.GetCount(), 4);

    // Boundary slices go first, also one at the very position inserted,
    // which then comes back new with value 0.
    FillEntries(list, {{0, 0}, {250, SliceBoundary}, {500, SliceKept}, {1000, SliceBoundary | SliceKept}}, 2000);
    // The slice at 1000 goes too, as SliceKept does not save an entry that also carries
    // SliceBoundary. Of the four entries, 0 and 500 stay, and 250 returns as a new one.
    EXPECT_EQ(list.InsertSlice(250, existed, true), 1);
    EXPECT_FALSE(existed);
    EXPECT_EQ(Entries(list), (std::vector<Slice>{{0, 0}, {250, 0}, {500, SliceKept}}));

    // Beyond every kept slice nothing is inserted, yet boundaries are gone.
    FillEntries(list, {{0, 0}, {500, 0}, {1000, SliceBoundary}}, 2000);
    EXPECT_EQ(list.InsertSlice(1500, existed, true), -1);
    EXPECT_EQ(Entries(list), (std::vector<Slice>{{0, 0}, {500, 0}}));
    EXPECT_EQ(list.InsertSlice(500, existed, false), 1);
    EXPECT_TRUE(existed);

    SliceList missing;
    // Inserting into a missing list does not create it, and existed, still true from the call
    // above, is cleared even though nothing was inserted.
    EXPECT_EQ(missing.InsertSlice(5, existed, false), -1);
    EXPECT_FALSE(existed);
    EXPECT_FALSE(missing.Exists());
}

// The result is the union of both lists in ascending order. At a position found in both, the
// second argument picks whose value stays: at 100 the values are 6 here and 1 in the other, so
// false keeps 6 and true takes 1.
TEST(SliceList, MergingEdgeCases)
{
    SliceList list;
    SliceList other;
    Fill(list, {10, 100}, 400);
    Fill(other, {20, 30, 40}, 999);
    list.MergeSlices(other, false);
    EXPECT_EQ(Entries(list), (std::vector<Slice>{{10, 0}, {20, 0}, {30, 0}, {40, 0}, {100, 0}}));
    // The list keeps its own 400 frames, not the 999 of the list merged in.
    EXPECT_EQ(list.GetFrameCount(), 400);

    FillEntries(list, {{0, 5}, {100, 6}, {200, 7}}, 400);
    FillEntries(other, {{100, 1}, {150, 2}, {300, 3}}, 400);
    list.MergeSlices(other, false);
    EXPECT_EQ(Entries(list), (std::vector<Slice>{{0, 5}, {100, 6}, {150, 2}, {200, 7}, {300, 3}}));
    // The first merge changed the list, so it is filled again before the same merge runs with the
    // other choice.
    FillEntries(list, {{0, 5}, {100, 6}, {200, 7}}, 400);
    list.MergeSlices(other, true);
    EXPECT_EQ(Entries(list), (std::vector<Slice>{{0, 5}, {100, 1}, {150, 2}, {200, 7}, {300, 3}}));

    SliceList fresh;
    fresh.MergeSlices(other, false);
    EXPECT_EQ(Entries(fresh), Entries(other)) << "a missing list takes the other's entries";
    EXPECT_EQ(fresh.GetFrameCount(), 0);
    SliceList none;
    list.MergeSlices(none, true);
    EXPECT_EQ(list.GetCount(), 5);
}

TEST(SliceList, EditsMatchTheReferenceOnRandomLists)
{
    std::mt19937 random(99);
    // Drawing into a map makes the positions unique and ascending, so fewer than n slices may
    // remain, or none. Values 0 to 3 cover each combination of the two flag bits.
    auto randomSlices = [&](int32_t most) {
        std::map<int32_t, uint32_t> chosen;
        int32_t n = std::uniform_int_distribution<int32_t>(0, most)(random);
        for (int32_t k = 0; k < n; ++k)
            chosen[std::uniform_int_distribution<int32_t>(0, 400)(random)] =
                std::uniform_int_distribution<uint32_t>(0, 3)(random);
        std::vector<Slice> slices;
        for (auto [p, v] : chosen)
            slices.push_back({p, v});
        return slices;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<Slice> a = randomSlices(20);
        std::vector<Slice> b = randomSlices(20);
        bool takeOther = round % 2 == 1;

        // Merge: the union of positions, values from this list unless taken
        // from the other.
        std::map<int32_t, uint32_t> merged;
        // The other list goes in first, and this list's values then overwrite it, except at shared
        // positions when the other's values are to be taken.
        for (const Slice& s : b)
            merged[s.position] = s.value;
        for (const Slice& s : a)
            if (!takeOther || !merged.count(s.position))
                merged[s.position] = s.value;
        std::vector<Slice> expected;
        for (auto [p, v] : merged)
            expected.push_back({p, v});
        SliceList list;
        SliceList other;
        FillEntries(list, a, 401);
        FillEntries(other, b, 401);
        list.MergeSlices(other, takeOther);
        ASSERT_EQ(Entries(list), expected) << "round " << round;

        // Insert: boundaries dropped when asked, then the position found or
        // placed before the first larger one, or nothing beyond the last.
        bool drop = round % 3 == 0;
        // Slices lie at 400 or below, so drawing up to 420 also produces positions beyond the last
        // slice, where nothing may be inserted.
        int32_t position = std::uniform_int_distribution<int32_t>(0, 420)(random);
        std::vector<Slice> kept;
        for (const Slice& s : a)
            if (!drop || !(s.value & SliceBoundary))
                kept.push_back(s);
        int32_t expectedIndex = -1;
        bool expectedExisted = false;
        auto at = std::lower_bound(kept.begin(), kept.end(), position,
                                   [](const Slice& s, int32_t p) { return s.position < p; });
        if (at != kept.end()) {
            // The index is taken before the insert below, which may move the vector's storage and
            // leave the iterator invalid.
            expectedIndex = int32_t(at - kept.begin());
            if (at->position == position)
                expectedExisted = true;
            else
                kept.insert(at, Slice{position, 0});
        }
        // The merge above changed the list, so the insertion starts again from the same entries as
        // kept.
        FillEntries(list, a, 401);
        bool existed = false;
        ASSERT_EQ(list.InsertSlice(position, existed, drop), expectedIndex) << "round " << round;
        ASSERT_EQ(existed, expectedExisted);
        ASSERT_EQ(Entries(list), kept) << "round " << round;
    }
}

// A zone loop in frames becomes a loop in slices, its length being the end slice less the start
// slice: 150 to 250 gives slices 2 and 3, so start 2 and length 1. A start beyond the last slice
// gives 0 and 0, an end beyond it gives length 0, and mode and count are still copied.
TEST(SliceSet, SliceLoopsFollowTheZoneLoops)
{
    SliceSet set;
    Fill(set.markers, {0, 100, 200, 300, 400}, 500);
    SampleLoop zoneLoops[9];
    for (SampleLoop& loop : zoneLoops)
        loop.SetDefaults();
    auto setLoop = [&](int i, uint8_t mode, int32_t start, int32_t length, int32_t count) {
        zoneLoops[i].mode = mode;
        zoneLoops[i].loopStart = start;
        zoneLoops[i].loopLength = length;
        zoneLoops[i].loopCount = count;
    };
    setLoop(0, SampleLoopUntilEnd, 150, 100, 3);   // slices 2 .. 3
    setLoop(1, SampleLoopOneShot, 0, 400, 0);      // slices 0 .. 4
    setLoop(2, 2, 0, 400, 7);                      // mode 2 stays default
    setLoop(3, SampleLoopUntilRelease, 450, 10, 2); // starts beyond the last slice
    setLoop(4, SampleLoopUntilEnd, 50, 1000, 1);    // ends beyond the last slice
    setLoop(5, 0x90, 0, 100, 1);                    // a negative mode
    setLoop(6, SampleLoopUntilEnd, 200, 0, 1);      // a loop of no length
    setLoop(8, SampleLoopUntilEnd, 0, 100, 1);      // the spare record is no loop
    // A leftover value in a record whose zone loop is off: building must put it back to 0, not
    // skip the record.
    set.loops[7].loopStart = 42;
    set.BuildSliceLoops(zoneLoops);

    struct Expected {
        uint8_t mode;
        int32_t start, length, count;
    };
    const Expected expected[9] = {
        {SampleLoopUntilEnd, 2, 1, 3}, {SampleLoopOneShot, 0, 4, 0}, {0, 0, 0, 0},
        {SampleLoopUntilRelease, 0, 0, 2}, {SampleLoopUntilEnd, 1, 0, 1}, {0, 0, 0, 0},
        {SampleLoopUntilEnd, 2, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
    };
    // Runs over all nine records, so the spare one is checked to stay at its defaults although its
    // zone record was filled in.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(set.loops[i].mode, expected[i].mode) << "loop " << i;
        EXPECT_EQ(set.loops[i].loopStart, expected[i].start) << "loop " << i;
        EXPECT_EQ(set.loops[i].loopLength, expected[i].length) << "loop " << i;
        EXPECT_EQ(set.loops[i].loopCount, expected[i].count) << "loop " << i;
        EXPECT_EQ(set.loops[i].loopTuning, 1.0f);
        EXPECT_EQ(set.loops[i].version, 0x60);
    }
}

TEST(SliceList, StorageIsSizedZeroedAndChecked)
{
    SliceList list;
    EXPECT_FALSE(list.Exists());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFrameCount(), 0);

    ASSERT_TRUE(list.Reset(5, 4410));
    // With five entries this is 40 bytes of entries, 8 of header and 8 for one spare entry, 56 in
    // all.
    EXPECT_EQ(list.GetSize(), 5 * 8 + 16) << "the entries, the header and the spare entry";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.GetData()) % 16, 0u);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetFrameCount(), 4410);
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(list.GetPosition(k), 0);
        EXPECT_EQ(list.GetValue(k), 0u);
    }

    // Indexes outside the entries are neither written nor read.
    list.SetSlicePosition(5, 99);
    list.SetSliceFlags(-1, 99);
    list.SetSlicePosition(4, 1234);
    list.SetSliceFlags(4, SliceKept | SliceBoundary);
    EXPECT_EQ(list.GetPosition(4), 1234);
    EXPECT_EQ(list.GetValue(4), 3u);
    EXPECT_EQ(list.GetPosition(5), 0);
    int32_t spare[2];
    // The spare entry begins after the 8-byte header and five 8-byte entries, at byte 48. It is
    // where the rejected write to index 5 would have landed, so it must still be zero.
    std::memcpy(spare, static_cast<char*>(list.GetData()) + 8 + 5 * 8, sizeof spare);
    EXPECT_EQ(spare[0], 0);
    EXPECT_EQ(spare[1], 0);

    // A header that claims more entries than the block holds is read as the
    // entries that fit.
    int32_t claimed = 1000000;
    // The entry count is the second 32-bit field of the header, at byte 4. The block's own size
    // limits it: (56 - 16) / 8 gives 5, and the lookup after it therefore stops at index 4.
    std::memcpy(static_cast<char*>(list.GetData()) + 4, &claimed, sizeof claimed);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.FindSlice(5000, 0, SliceUpper), 4);
    // A negative count in the header reads as no entries.
    claimed = -3;
    std::memcpy(static_cast<char*>(list.GetData()) + 4, &claimed, sizeof claimed);
    EXPECT_EQ(list.GetCount(), 0);

    // Sizes that do not fit 32 bits, and negative counts, leave no list.
    EXPECT_FALSE(list.Reset(INT32_MAX, 10));
    EXPECT_FALSE(list.Exists());
    EXPECT_FALSE(list.Reset(-1, 10));
    EXPECT_FALSE(list.Exists());
    // Zero entries is a valid size: the list exists and takes 16 bytes, the header and the spare
    // entry.
    ASSERT_TRUE(list.Reset(0, 10));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetSize(), 16);
}

} // namespace

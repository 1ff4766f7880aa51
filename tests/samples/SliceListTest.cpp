#include "samples/SliceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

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
    h = std::clamp(h, 0, n - 1);
    if (p == pos[h])
        return h;
    if (p > pos[h]) {
        // The first index after h whose position is at least p, else the last.
        auto it = std::lower_bound(pos.begin() + h + 1, pos.end(), p);
        int32_t i = it == pos.end() ? n - 1 : int32_t(it - pos.begin());
        if (i == 0)
            return 0;
        int64_t below = int64_t(p) - pos[i - 1];
        int64_t above = int64_t(pos[i]) - p;
        if (mode == SliceLower || (mode == SliceNearest && below < above))
            return i - 1;
        return i;
    }
    // The last index before h whose position is at most p, else 0.
    int32_t i = 0;
    for (int32_t j = h - 1; j >= 0; --j)
        if (pos[j] <= p) {
            i = j;
            break;
        }
    if (i + 1 >= n)
        return i;
    int64_t below = int64_t(p) - pos[i];
    int64_t above = int64_t(pos[i + 1]) - p;
    if (mode == SliceUpper || (mode == SliceNearest && above < below))
        return i + 1;
    return i;
}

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

    SliceList one;
    Fill(one, {500}, 1000);
    for (int32_t p : {-1, 0, 499, 500, 501, 100000})
        for (int32_t mode : {0, 1, 2})
            EXPECT_EQ(one.FindSlice(p, 0, mode), 0);

    SliceList empty;
    ASSERT_TRUE(empty.Reset(0, 1000));
    EXPECT_EQ(empty.FindSlice(777, 3, SliceNearest), 0);

    SliceList missing;
    EXPECT_EQ(missing.FindSlice(777, 3, SliceNearest), 777) << "a list that does not exist gives the position";
}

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
        int32_t frames = std::max(pos.back() + 1, 1);
        SliceList list;
        Fill(list, pos, frames);
        for (int probe = 0; probe < 60; ++probe) {
            int32_t p = std::uniform_int_distribution<int32_t>(pos.front() - 30, pos.back() + 30)(random);
            int32_t h = std::uniform_int_distribution<int32_t>(-2, n + 2)(random);
            for (int32_t mode : {0, 1, 2}) {
                ASSERT_EQ(list.FindSlice(p, h, mode), ReferenceFind(pos, p, h, mode))
                    << "round " << round << " p " << p << " h " << h << " mode " << mode;
                if (p < 0 || p >= frames)
                    continue;
                // The proportional lookup is the same choice from its estimate.
                float estimate = float(p) * (1.0f / float(frames)) * float(n);
                int32_t start = estimate < float(n) ? int32_t(estimate) : n - 1;
                ASSERT_EQ(list.FindMarker(p, mode), ReferenceFind(pos, p, start, mode))
                    << "round " << round << " p " << p << " mode " << mode;
            }
        }
    }
}

TEST(SliceList, StorageIsSizedZeroedAndChecked)
{
    SliceList list;
    EXPECT_FALSE(list.Exists());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetFrameCount(), 0);

    ASSERT_TRUE(list.Reset(5, 4410));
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
    std::memcpy(spare, static_cast<char*>(list.GetData()) + 8 + 5 * 8, sizeof spare);
    EXPECT_EQ(spare[0], 0);
    EXPECT_EQ(spare[1], 0);

    // A header that claims more entries than the block holds is read as the
    // entries that fit.
    int32_t claimed = 1000000;
    std::memcpy(static_cast<char*>(list.GetData()) + 4, &claimed, sizeof claimed);
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.FindSlice(5000, 0, SliceUpper), 4);
    claimed = -3;
    std::memcpy(static_cast<char*>(list.GetData()) + 4, &claimed, sizeof claimed);
    EXPECT_EQ(list.GetCount(), 0);

    // Sizes that do not fit 32 bits, and negative counts, leave no list.
    EXPECT_FALSE(list.Reset(INT32_MAX, 10));
    EXPECT_FALSE(list.Exists());
    EXPECT_FALSE(list.Reset(-1, 10));
    EXPECT_FALSE(list.Exists());
    ASSERT_TRUE(list.Reset(0, 10));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetSize(), 16);
}

} // namespace

// The audio thread's list of waiting writes: the order it gives them back
// in, the repeats it merges, the writes it keeps for the worker, and what
// a full list drops and refuses.
#include "engine/parametertable/DeferredParameterWrites.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace deferredwrites {

ParameterWriteCall Call(int32_t id, float value)
{
    ParameterWriteCall call;
    call.id = id;
    call.value = value;
    return call;
}

using Taken = std::vector<std::pair<int32_t, float>>;

Taken TakeAll(DeferredParameterWrites& list)
{
    Taken taken;
    while (list.HasNext()) {
        taken.emplace_back(list.Next().id, list.Next().value);
        list.DropNext();
    }
    return taken;
}

// A repeat of the last write's target replaces it; a repeat of an earlier
// one stays behind the writes in between (an envelope type switched
// between two writes of one of its times decides what each stores).
TEST(DeferredParameterWrites, WritesComeOutInTheOrderMade)
{
    struct Case {
        const char* what;
        std::vector<ParameterWriteCall> made;
        Taken taken;
    };
    ParameterWriteCall otherGroup = Call(15, 0.2f);
    otherGroup.group = 1;
    const Case cases[] = {
        {"a repeat of the last target replaces it", {Call(159, 0.1f), Call(159, 0.2f)}, {{159, 0.2f}}},
        {"a repeat past another write keeps both, in order",
         {Call(294, 1.0f), Call(159, 0.3f), Call(294, 2.0f)},
         {{294, 1.0f}, {159, 0.3f}, {294, 2.0f}}},
        {"other targets keep their order",
         {Call(15, 0.1f), Call(16, 0.2f), Call(15, 0.3f), Call(15, 0.4f)},
         {{15, 0.1f}, {16, 0.2f}, {15, 0.4f}}},
        {"another group is another target", {Call(15, 0.1f), otherGroup}, {{15, 0.1f}, {15, 0.2f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeferredParameterWrites list;
        for (const ParameterWriteCall& made : c.made)
            EXPECT_TRUE(list.Add(made));
        EXPECT_EQ(TakeAll(list), c.taken);
    }
}

// The writes handed on to the worker are the worker's copies: a repeat of
// the last one's target waits behind it, and they leave the list together
// once the worker has made them.
TEST(DeferredParameterWrites, HandedOnWritesStayWhole)
{
    DeferredParameterWrites list;
    ASSERT_TRUE(list.Add(Call(223, 1.0f)));
    list.HandOnNext();
    ASSERT_TRUE(list.Add(Call(233, 1.0f)));
    EXPECT_EQ(list.Next().id, 233);
    list.HandOnNext();
    EXPECT_FALSE(list.HasNext());
    ASSERT_TRUE(list.Add(Call(233, 2.0f)));
    ASSERT_TRUE(list.Add(Call(233, 3.0f)));
    EXPECT_EQ(list.HandedOn(), 2);
    list.DropHandedOn();
    EXPECT_EQ(list.HandedOn(), 0);
    EXPECT_EQ(TakeAll(list), (Taken{{233, 3.0f}}));
    EXPECT_TRUE(list.Empty());
}

// A full list keeps the last write of each target, at that write's place;
// only a list of writes to different targets refuses a new target.
TEST(DeferredParameterWrites, AFullListKeepsTheLastWriteOfEachTarget)
{
    constexpr int32_t N = DeferredParameterWrites::Capacity;
    // Automation of eight targets in turn, then a ninth target.
    auto automate = [](DeferredParameterWrites& list, int32_t writes) {
        for (int32_t i = 0; i < writes; ++i)
            ASSERT_TRUE(list.Add(Call(1 + i % 8, float(i)))) << i;
    };
    Taken lastOfEach;
    for (int32_t i = N - 8; i < N; ++i)
        lastOfEach.emplace_back(1 + i % 8, float(i));
    {
        SCOPED_TRACE("eight targets");
        DeferredParameterWrites list;
        automate(list, N);
        ASSERT_TRUE(list.Add(Call(100, 0.5f)));
        Taken expected = lastOfEach;
        expected.emplace_back(100, 0.5f);
        EXPECT_EQ(TakeAll(list), expected);
    }
    {
        SCOPED_TRACE("behind a handed-on head of the new write's target");
        DeferredParameterWrites list;
        ASSERT_TRUE(list.Add(Call(233, -1.0f)));
        list.HandOnNext();
        automate(list, N - 1);
        ASSERT_TRUE(list.Add(Call(233, -2.0f)));
        EXPECT_EQ(list.HandedOn(), 1);
        list.DropHandedOn();
        Taken expected;
        for (int32_t i = N - 9; i < N - 1; ++i)
            expected.emplace_back(1 + i % 8, float(i));
        expected.emplace_back(233, -2.0f);
        EXPECT_EQ(TakeAll(list), expected);
    }
    {
        SCOPED_TRACE("every target different");
        DeferredParameterWrites list;
        for (int32_t i = 0; i < N; ++i)
            ASSERT_TRUE(list.Add(Call(1 + i, float(i))));
        EXPECT_TRUE(list.Add(Call(1, -1.0f))) << "a repeat of the first takes the last place";
        EXPECT_FALSE(list.Add(Call(N + 1, 0.0f))) << "a new target finds no room";
        Taken expected;
        for (int32_t i = 1; i < N; ++i)
            expected.emplace_back(1 + i, float(i));
        expected.emplace_back(1, -1.0f);
        EXPECT_EQ(TakeAll(list), expected);
    }
    {
        SCOPED_TRACE("the ring wraps");
        DeferredParameterWrites list;
        automate(list, N / 2);
        for (int32_t i = 0; i < N / 2 - 3; ++i)
            list.DropNext();
        // Three left from the first round, then full again.
        automate(list, N - 3);
        ASSERT_TRUE(list.Add(Call(100, 0.5f)));
        Taken expected;
        for (int32_t i = N - 11; i < N - 3; ++i)
            expected.emplace_back(1 + i % 8, float(i));
        expected.emplace_back(100, 0.5f);
        EXPECT_EQ(TakeAll(list), expected);
    }
}

} // namespace deferredwrites

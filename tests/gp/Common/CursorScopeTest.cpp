// The process-wide cursor of a scope is shown only when the kind changes,
// and the end of any scope brings the arrow back.
#include "gp/src/Screen/CursorScope.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
namespace CursorScopeTestScope {

class Shown final : public CursorPresenter {
public:
    void ShowCursor(int32_t kind) override { kinds.push_back(kind); }
    std::vector<int32_t> kinds;
};

class CursorScopes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Whatever ran before ended its scopes: the arrow is current or
        // nothing was shown yet.
        ASSERT_TRUE(GetCurrentCursorKind() == 0 || GetCurrentCursorKind() == CursorArrow);
        { CursorScope settle(CursorArrow); }
        SetCursorPresenter(&shown);
    }
    void TearDown() override { SetCursorPresenter(nullptr); }
    Shown shown;
};

TEST_F(CursorScopes, NestedScopesOfOneKindShowItOnceAndTheInnerEndBringsTheArrowBack)
{
    {
        CursorScope outer(CursorWait);
        {
            CursorScope inner(CursorWait);
            EXPECT_EQ(shown.kinds, std::vector<int32_t>{CursorWait});
        }
        EXPECT_EQ(shown.kinds, (std::vector<int32_t>{CursorWait, CursorArrow})) << "the outer one is still open";
        EXPECT_EQ(GetCurrentCursorKind(), CursorArrow);
    }
    EXPECT_EQ(shown.kinds, (std::vector<int32_t>{CursorWait, CursorArrow})) << "the arrow is shown already";
}

TEST_F(CursorScopes, AnArrowScopeOverTheArrowShowsNothing)
{
    { CursorScope arrow(CursorArrow); }
    EXPECT_TRUE(shown.kinds.empty());
    {
        CursorScope cross(CursorCross);
        CursorScope hand(CursorModule502);
    }
    EXPECT_EQ(shown.kinds, (std::vector<int32_t>{CursorCross, CursorModule502, CursorArrow}));
}

// The presenter's thread alone shows cursors: a scope of another thread
// makes its kind current, and the presenter's thread shows it when it next
// looks (its tick) or changes the kind itself.
using CursorScopeThreads = CursorScopes;

TEST_F(CursorScopeThreads, AWorkersScopeCountsAndThePresentersThreadShowsIt)
{
    std::thread worker([] {
        CursorScope wait(CursorWait);
        EXPECT_EQ(GetCurrentCursorKind(), CursorWait);
    });
    worker.join();
    EXPECT_TRUE(shown.kinds.empty()) << "nothing shown off the presenter's thread";
    EXPECT_EQ(GetCurrentCursorKind(), CursorArrow);
    ShowCurrentCursor();
    EXPECT_TRUE(shown.kinds.empty()) << "the arrow was never replaced here";

    std::atomic<bool> open{false}, done{false};
    std::thread holder([&] {
        CursorScope wait(CursorWait);
        open = true;
        WaitUntil([&] { return done.load(); }, "the holder was never let go");
    });
    WaitUntil([&] { return open.load(); }, "the holder never opened its cursor");
    ShowCurrentCursor();
    ShowCurrentCursor();
    EXPECT_EQ(shown.kinds, std::vector<int32_t>{CursorWait}) << "shown once on the tick";
    done = true;
    holder.join();
    { CursorScope cross(CursorCross); }
    EXPECT_EQ(shown.kinds, (std::vector<int32_t>{CursorWait, CursorCross, CursorArrow}));
}

} // namespace CursorScopeTestScope
} // namespace

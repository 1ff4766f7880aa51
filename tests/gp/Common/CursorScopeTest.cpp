// The process-wide cursor of a scope is shown only when the kind changes,
// and the end of any scope brings the arrow back.
#include "gp/src/Common/CursorScope.h"

#include <gtest/gtest.h>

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

} // namespace CursorScopeTestScope
} // namespace

/*
 * Checks that start-up makes the default font and the drawing caches, that shutdown releases them
 * and may be repeated, and that a stock font is told by its exact face name and one style bit.
 */
#include "uia/src/graphics/DrawingSet.h"
#include "uia/src/Init_UIA.h"

#include <gtest/gtest.h>

using namespace OV::UIA;

TEST(DrawingSet, LivesFromStartUpToShutDownAndShutsDownTwiceSafely)
{
    ASSERT_TRUE(InitWindowLayer(LibraryVersion, LibraryBuild));
    EXPECT_TRUE(HasDefaultFont());
    EXPECT_TRUE(HasDrawingCaches());
    WindowLayerShutdown();
    EXPECT_FALSE(HasDefaultFont());
    EXPECT_FALSE(HasDrawingCaches());
    WindowLayerShutdown();
    EXPECT_FALSE(HasDefaultFont());

    // A start-up that stopped after the font releases just that.
    ASSERT_TRUE(CreateDefaultFont());
    WindowLayerShutdown();
    EXPECT_FALSE(HasDefaultFont());
    EXPECT_FALSE(HasDrawingCaches());
}

TEST(DrawingSet, OnlyTheExactFaceNameWithoutTheNoStockBitIsTheStockFont)
{
    struct Case {
        FontDescription font;
        bool stock;
    };
    // The second number does not matter, and style 0x3 still matches; 0x8 does not. Another case,
    // a trailing blank or a null face fails too.
    const Case cases[] = {
        {{"ANSI Var", 0, 0}, true},
        {{"ANSI Var", 12, 0x3}, true},
        {{"ansi var", 0, 0}, false},
        {{"ANSI VAR", 0, 0}, false},
        {{"ANSI Var ", 0, 0}, false},
        {{"ANSI Var", 0, 0x8}, false},
        {{"DejaVu Sans", 0, 0}, false},
        {{nullptr, 0, 0}, false},
    };
    // A null face is printed as text, since streaming a null character pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(IsStockFont(c.font), c.stock) << (c.font.face ? c.font.face : "(null)") << " style " << c.font.style;
}

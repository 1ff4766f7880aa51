// The progress bar on the headless window system: the fraction and text it
// keeps, the text shortened to the bar with its font, the filled part and
// the busy block as the window shows them, and the busy block's bounce.
#include "VantrelUI/controls/ProgressBar.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ProgressTesting {

// A 100-pixel bar, a wide one and one of no width, over a black form.
const char* const Host = R"(
form 61002
size 3020 80
background colour 0xFF000000

control 1 ProgressBar
    rect 10 10 110 24

control 2 ProgressBar
    rect 10 40 3010 54

control 3 ProgressBar
    rect 50 60 50 74
)";

constexpr int32_t Bar = 1, WideBar = 2, EmptyBar = 3;
constexpr int32_t Font = 2;
constexpr uint32_t Fill = 0xFF325459, Background = 0xFF000000;

} // namespace ProgressTesting

struct Progress : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Show(61002, ProgressTesting::Host, "", "2");
    }
    ProgressBar& Get(int32_t id)
    {
        auto* bar = Find<ProgressBar>(id);
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    // The pixel width of a text in the progress bars' font.
    int32_t Width(const std::string& text)
    {
        OV::VGX::FontLibrary* fonts = form->GetFontLibrary();
        OV::VGX::Font* font = fonts->Acquire(ProgressTesting::Font, form->GetResourceFlag());
        int32_t width = font != nullptr ? font->GetTextWidth(text.c_str(), -1) : -1;
        fonts->Release(ProgressTesting::Font);
        return width;
    }
    // The timer event of the bar comes every second form tick.
    void TimerEvents(int count) { Ticks(2 * count); }
};

// A fraction below 0 keeps the progress and still takes the text; no
// number keeps it too; an empty text clears the line, a null one keeps it.
TEST_F(Progress, SetProgressKeepsTheFractionForNegativeOnesAndTheTextForNull)
{
    ProgressBar& bar = Get(ProgressTesting::Bar);
    struct Step {
        float fraction;
        const char* text;
        float progress;
        const char* shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Step s : {Step{0.4f, "loading", 0.4f, "loading"}, Step{-1.0f, "reading", 0.4f, "reading"},
                   Step{nan, nullptr, 0.4f, "reading"}, Step{0.0f, nullptr, 0.0f, "reading"},
                   Step{1.5f, "", 1.5f, ""}, Step{-0.001f, "x", 1.5f, "x"}}) {
        bar.SetProgress(s.fraction, s.text);
        EXPECT_EQ(bar.GetProgress(), s.progress);
        EXPECT_STREQ(bar.GetText(), s.shown);
    }
}

// A text wider than the bar less 16 pixels keeps its first three
// characters, "..." and the longest tail that fits; one that fits whole
// yet is longer than 320 characters keeps its first 320; without a font
// nothing can be measured and only the length is held.
TEST_F(Progress, ALongTextIsShortenedInTheMiddleToTheBarThenHeldTo320Characters)
{
    std::string text = "abc" + std::string(394, 'x') + "end";
    ASSERT_EQ(text.size(), 400u);
    ASSERT_EQ(Get(ProgressTesting::Bar).GetFontId(), 0);
    Get(ProgressTesting::Bar).SetProgress(0.5f, text.c_str());
    EXPECT_EQ(std::string(Get(ProgressTesting::Bar).GetText()), text.substr(0, 320)) << "no font";

    for (int32_t id : {ProgressTesting::Bar, ProgressTesting::WideBar})
        Get(id).SetFontId(ProgressTesting::Font);
    Get(ProgressTesting::Bar).SetProgress(0.5f, text.c_str());
    std::string shown = Get(ProgressTesting::Bar).GetText();
    ASSERT_GT(shown.size(), 7u);
    EXPECT_EQ(shown.substr(0, 6), "abc...");
    EXPECT_EQ(shown.substr(shown.size() - 3), "end");
    EXPECT_LE(Width(shown), 100 - 16);
    // One more character of the tail would not fit.
    std::string longer = "abc...x" + shown.substr(6);
    EXPECT_GT(Width(longer), 100 - 16);

    ASSERT_LT(Width(text), 3000 - 16) << "the wide bar takes the text whole";
    Get(ProgressTesting::WideBar).SetProgress(0.5f, text.c_str());
    EXPECT_EQ(std::string(Get(ProgressTesting::WideBar).GetText()), text.substr(0, 320));

    // On a bar of no width not even the head fits, so the text is kept
    // whole, up to its 320 characters.
    Get(ProgressTesting::EmptyBar).SetFontId(ProgressTesting::Font);
    Get(ProgressTesting::EmptyBar).SetProgress(0.5f, text.c_str());
    EXPECT_STREQ(Get(ProgressTesting::EmptyBar).GetText(), text.substr(0, 320).c_str()) << "even the head does not fit: kept whole";
}

// The filled part ends at L + trunc(W × p) with p held to 0..1.
TEST_F(Progress, TheWindowShowsTheFilledPartUpToTheProgress)
{
    ProgressBar& bar = Get(ProgressTesting::Bar);
    struct Case {
        float progress;
        int32_t filledTo;
    };
    for (Case c : {Case{0.5f, 50}, Case{0.0f, 0}, Case{1.5f, 100}, Case{0.255f, 25}, Case{1.0f, 100}}) {
        SCOPED_TRACE(c.progress);
        bar.SetProgress(c.progress, "");
        Ticks(1);
        for (int32_t x = 0; x < 100; x += 1)
            ASSERT_EQ(Pixel(10 + x, 17), x < c.filledTo ? ProgressTesting::Fill : ProgressTesting::Background) << x;
        EXPECT_EQ(Pixel(110, 17), ProgressTesting::Background) << "nothing beyond the bar";
    }
}

// With step 3 from offset 0 the 20-pixel block on a 100-pixel bar turns
// when it reaches the right end at 81 and after it passed the left end at
// -3; the window shows it, cut to the bar.
TEST_F(Progress, TheBusyBlockBouncesBetweenOffsetsMinus3And81)
{
    ProgressBar& bar = Get(ProgressTesting::Bar);
    bar.SetBusy(true);
    bar.SetBusyOffset(0);
    bar.SetBusyStep(3);
    std::vector<int32_t> offsets;
    for (int i = 0; i < 90; ++i) {
        TimerEvents(1);
        offsets.push_back(bar.GetBusyOffset());
    }
    // One round from offset 0: up to 81, down to -3, and 0 again.
    std::vector<int32_t> round;
    for (int32_t at = 3; at <= 81; at += 3)
        round.push_back(at);
    for (int32_t at = 78; at >= 0; at -= 3)
        round.push_back(at);
    round.push_back(-3);
    round.push_back(0);
    std::vector<int32_t> expected;
    while (expected.size() < offsets.size())
        expected.push_back(round[expected.size() % round.size()]);
    EXPECT_EQ(offsets, expected);

    // Back at offset -3: the block covers x = -3 .. 16 of the bar, cut to
    // 0 .. 16.
    for (size_t i = 0; i < round.size() && bar.GetBusyOffset() != -3; ++i)
        TimerEvents(1);
    ASSERT_EQ(bar.GetBusyOffset(), -3);
    for (int32_t x = 0; x < 100; ++x)
        ASSERT_EQ(Pixel(10 + x, 17), x < 17 ? ProgressTesting::Fill : ProgressTesting::Background) << x;
    EXPECT_EQ(Pixel(9, 17), ProgressTesting::Background) << "nothing left of the bar";
    bar.SetBusy(false);
    bar.SetProgress(0.0f, nullptr);
    Ticks(1);
    EXPECT_EQ(Pixel(15, 17), ProgressTesting::Background) << "out of busy mode the progress shows again";
}

// Offsets and steps at the ends of the integer range, and a bar of no
// width, move and draw without overflow.
TEST_F(Progress, BusyValuesAtTheIntegerEndsAndABarOfNoWidthStayInRange)
{
    constexpr int32_t Max = std::numeric_limits<int32_t>::max(), Min = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t id, offset, step, offsetAfter, stepAfter;
    };
    for (Case c : {Case{ProgressTesting::Bar, Max, Max, Max - Max, -Max}, Case{ProgressTesting::Bar, 10, Min, Min + 10, Min}, Case{ProgressTesting::Bar, -5, Min, 2147483642, Max},
                   Case{ProgressTesting::EmptyBar, 0, 3, -3, -3}, Case{ProgressTesting::EmptyBar, -3, -3, 0, 3}}) {
        SCOPED_TRACE(testing::Message() << c.offset << " by " << c.step);
        ProgressBar& bar = Get(c.id);
        bar.SetBusy(true);
        bar.SetBusyOffset(c.offset);
        bar.SetBusyStep(c.step);
        TimerEvents(1);
        EXPECT_EQ(bar.GetBusyOffset(), c.offsetAfter);
        EXPECT_EQ(bar.GetBusyStep(), c.stepAfter);
        bar.SetBusy(false);
    }
    Get(ProgressTesting::EmptyBar).SetProgress(1.0f, "done");
    Ticks(1);
    EXPECT_EQ(Pixel(50, 67), ProgressTesting::Background);
}

// The text starts 2 pixels into the bar, centred on its height by the
// font's, over the filled part as over the rest, and stays inside the bar.
TEST_F(Progress, TheTextIsDrawnInTheBarFromTwoPixelsIn)
{
    ProgressBar& bar = Get(ProgressTesting::Bar);
    bar.SetFontId(ProgressTesting::Font);
    bar.SetProgress(0.3f, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    Ticks(1);
    int32_t leftmost = 1000, rightmost = -1, top = 1000, bottom = -1;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 130; ++x) {
            uint32_t pixel = Pixel(x, y);
            if (pixel == ProgressTesting::Fill || pixel == ProgressTesting::Background)
                continue;
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_GE(leftmost, 12);
    EXPECT_LE(leftmost, 13) << "a W begins at its left edge";
    EXPECT_LE(rightmost, 109);
    EXPECT_GT(rightmost, 80) << "the shortened text reaches across the bar";
    EXPECT_GE(top, 10);
    EXPECT_LE(bottom, 23);
    EXPECT_NEAR((top + bottom) / 2.0, 17.0, 2.0) << "about the bar's middle row";
}

// The text's cell starts h rows below the bar's top, h being half the bar
// less half the font's height, or 1 when half the font is not below half
// the bar; the cell's first inked row, measured on a text drawn alone,
// gives the top row the window shows.
TEST_F(Progress, TheTextCellStartsHalfTheFontAboveTheMiddleOrOneRowDownOnALowBar)
{
    ProgressBar& bar = Get(ProgressTesting::Bar);
    bar.SetFontId(ProgressTesting::Font);
    const char* const text = "Loading WAV";
    OV::VGX::FontLibrary* fonts = form->GetFontLibrary();
    OV::VGX::Font* font = fonts->Acquire(ProgressTesting::Font, form->GetResourceFlag());
    ASSERT_NE(font, nullptr);
    const int32_t fontHeight = font->GetHeight();
    OV::UIA::Image cell;
    ASSERT_TRUE(cell.Resize(200, fontHeight, false));
    std::fill(cell.GetPixels(), cell.GetPixels() + 200 * fontHeight, ProgressTesting::Background);
    font->DrawText(cell, 0, 0, 200, fontHeight, text);
    fonts->Release(ProgressTesting::Font);
    int32_t inked = -1;
    for (int32_t y = 0; y < fontHeight && inked < 0; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (cell.PixelAt(x, y) != ProgressTesting::Background) {
                inked = y;
                break;
            }
    ASSERT_GE(inked, 0) << "the text leaves ink in its cell";

    const int32_t fontHalf = fontHeight / 2;
    struct Case {
        const char* name;
        int32_t height, down;
    };
    const Case cases[] = {
        {"a bar 8 rows taller than the font", 2 * fontHalf + 8, 4},
        {"an odd height", 2 * fontHalf + 9, 4},
        {"half the bar one row over half the font", 2 * fontHalf + 2, 1},
        {"half the bar equal to half the font", 2 * fontHalf, 1},
        {"and with the odd row", 2 * fontHalf + 1, 1},
        {"a bar lower than the font", 2 * fontHalf - 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.down + inked, c.height) << "the first inked row lies inside the bar";
        bar.SetRect({10, 10, 110, 10 + c.height});
        bar.SetProgress(0.0f, text);
        form->SetDirtyFlag();
        Ticks(1);
        int32_t top = -1;
        for (int32_t y = 0; y < 36 && top < 0; ++y)
            for (int32_t x = 10; x < 110; ++x)
                if (Pixel(x, y) != ProgressTesting::Background) {
                    top = y;
                    break;
                }
        EXPECT_EQ(top, 10 + c.down + inked);
    }
}

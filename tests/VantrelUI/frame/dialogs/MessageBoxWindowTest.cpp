// The editor's message box on the headless window system: the frame's
// style codes reach a box of the right buttons and icon, and what the user
// does in it comes back as the frame's answer codes.
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/frame/dialogs/MessageBoxWindow.h"
#include "uia/src/windows/NativeDisplay.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Act { Return, Escape, ClickFirst, ClickSecond, ClickThird, Nothing };

struct Seen {
    std::string title;
    std::vector<uint32_t> pixels;
    window::Rect geometry;
};

} // namespace

class MessageBoxes : public DialogScreen {
protected:
    // Shows the box through the frame's function, or the caller's own box;
    // the script acts on the focused window (the box's form) once it is up.
    int Show(const char* text, uint8_t style, int defaultButton, Act act, Seen* seen = nullptr,
             const MessageBoxDialog* box = nullptr)
    {
        screen->ScriptModalLoop([=, this] {
            window::WindowId surface = screen->Focused();
            window::WindowId box = screen->Topmost();
            if (seen != nullptr) {
                seen->title = screen->GetTitle(box);
                seen->geometry = screen->GetGeometry(surface);
                screen->AdvanceClock(40);
                screen->Dispatch();
                seen->pixels = screen->GetPixels(surface);
            }
            // The buttons' row: 24 high, 16 above the bottom, centred.
            window::Rect area = screen->GetGeometry(surface);
            int32_t width = area.Width(), height = area.Height();
            int32_t y = height - 16 - 12;
            int count = (style >> 4) == 4 || (style >> 4) == 6 ? 3 : (style >> 4) >= 2 && (style >> 4) <= 5 ? 2 : 1;
            int32_t left = (width - (count * 80 + (count - 1) * 8)) / 2;
            auto clickButton = [&](int index) { Click(surface, left + index * 88 + 40, y); };
            switch (act) {
            case Act::Return:
                Key(surface, ReturnKeycode, ReturnKeysym);
                break;
            case Act::Escape:
                Key(surface, EscapeKeycode, EscapeKeysym);
                break;
            case Act::ClickFirst:
                clickButton(0);
                break;
            case Act::ClickSecond:
                clickButton(1);
                break;
            case Act::ClickThird:
                clickButton(2);
                break;
            case Act::Nothing:
                break;
            }
        });
        return box != nullptr ? box->ShowMessageBox(text, style, defaultButton)
                              : ShowMessageBox(text, style, defaultButton);
    }
};

TEST_F(MessageBoxes, StylesGiveTheirButtonsAndTheUsersActsTheirAnswers)
{
    struct Case {
        const char* what;
        uint8_t style;
        int defaultButton;
        Act act;
        int answer;
    };
    const Case cases[] = {
        {"0x12 confirmed", 0x12, 0, Act::Return, 1},
        {"0x12 clicked", 0x12, 0, Act::ClickFirst, 1},
        {"0x12 escaped answers OK", 0x12, 0, Act::Escape, 1},
        {"0x34 default No", 0x34, 1, Act::Return, 4},
        {"0x34 Yes", 0x34, 1, Act::ClickFirst, 3},
        {"0x34 No", 0x34, 1, Act::ClickSecond, 4},
        {"0x34 Escape is No", 0x34, 0, Act::Escape, 4},
        {"0x44 Escape is Cancel", 0x44, 0, Act::Escape, 2},
        {"0x44 default Cancel", 0x44, 2, Act::Return, 2},
        {"0x44 No", 0x44, 0, Act::ClickSecond, 4},
        {"0x23 Cancel", 0x23, 0, Act::ClickSecond, 2},
        {"0x25 Return", 0x25, 0, Act::Return, 1},
        {"0x55 Retry", 0x55, 0, Act::Return, 5},
        {"0x55 Escape", 0x55, 0, Act::Escape, 2},
        {"0x60 Ignore", 0x60, 2, Act::Return, 6},
        {"0x60 Abort", 0x60, 0, Act::ClickFirst, 0},
        {"0x60 Retry", 0x60, 0, Act::ClickSecond, 5},
        {"0x00 plain OK", 0x00, 0, Act::Return, 1},
        {"out-of-range default is the first", 0x34, 5, Act::Return, 3},
    };
    for (const Case& c : cases) {
        int failed = screen->FailedModalLoops();
        EXPECT_EQ(Show("Really replace? (changes will be lost)", c.style, c.defaultButton, c.act), c.answer)
            << c.what;
        EXPECT_EQ(screen->FailedModalLoops(), failed) << c.what;
    }
}

TEST_F(MessageBoxes, AnAbortRetryIgnoreBoxStaysOpenOnEscape)
{
    int failed = screen->FailedModalLoops();
    ::testing::internal::CaptureStderr();
    // The loop's one step cannot end it: the box answers its default.
    EXPECT_EQ(Show("disk error", 0x60, 1, Act::Escape), 5);
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(screen->FailedModalLoops(), failed + 1);
    EXPECT_NE(errors.find("[Orvale] disk error\n"), std::string::npos) << errors;
}

TEST_F(MessageBoxes, AnUnansweredBoxAnswersItsDefaultWithTheTextOnStandardError)
{
    struct Case {
        uint8_t style;
        int defaultButton;
        int answer;
    };
    for (const Case& c : {Case{0x34, 1, 4}, Case{0x44, 2, 2}, Case{0x15, 0, 1}}) {
        ::testing::internal::CaptureStderr();
        // No script: the headless window system has no user.
        EXPECT_EQ(ShowMessageBox("no one is here", c.style, c.defaultButton), c.answer);
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("[Orvale] no one is here\n"), std::string::npos) << errors;
    }
}

TEST_F(MessageBoxes, TheBoxShowsTheCaptionTheIconAndEveryLine)
{
    Seen error, plain;
    MessageBoxDialog untitled{String("")};
    EXPECT_EQ(Show("could not save patch!\nsecond line", 0x12, 0, Act::Return, &error, &untitled), 1);
    EXPECT_EQ(error.title, "Orvale") << "an empty caption shows the default one";
    ASSERT_FALSE(error.pixels.empty());
    int32_t width = error.geometry.Width();
    // The stop sign's red in the icon's place, 16 pixels in, above the
    // cross.
    EXPECT_EQ(error.pixels[size_t(16 + 5) * size_t(width) + 16 + 16] & 0xFFFFFF, 0xD82020u);

    SetMessageBoxCaption("Vantrel2");
    EXPECT_EQ(Show("could not save patch!\nsecond line", 0x10, 0, Act::Return, &plain), 1);
    SetMessageBoxCaption(nullptr);
    EXPECT_EQ(plain.title, "Vantrel2");
    ASSERT_FALSE(plain.pixels.empty());
    EXPECT_EQ(plain.pixels[size_t(16 + 16) * size_t(plain.geometry.Width()) + 16 + 16], 0xFFF0F0F0u)
        << "no icon";
    // Two lines of text: the box with the icon is no lower than the
    // 32-pixel icon, the one without it is as high as its text.
    EXPECT_GE(error.geometry.Height(), 16 + 32 + 16 + 24 + 16);
    // Dark text pixels in both lines' bands.
    auto inked = [](const Seen& seen, int32_t top, int32_t bottom) {
        int32_t w = seen.geometry.Width();
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((seen.pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFF) < 0x60)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(plain, 16, 16 + 15));
    EXPECT_TRUE(inked(plain, 16 + 15, 16 + 30));
}

TEST_F(MessageBoxes, ABoxOfItsOwnShowsItsCaption)
{
    struct Case {
        const char* what;
        MessageBoxDialog box;
        // The default caption set first; null keeps "Orvale".
        const char* defaultCaption;
        const char* shown;
    };
    const Case cases[] = {
        {"no caption", MessageBoxDialog(), nullptr, "Orvale"},
        {"empty caption", MessageBoxDialog(String("")), nullptr, "Orvale"},
        {"own caption", MessageBoxDialog(String("Instrument Options")), nullptr, "Instrument Options"},
        {"own caption over another default", MessageBoxDialog(String("Instrument Options")), "Vantrel2",
         "Instrument Options"},
        {"empty caption under another default", MessageBoxDialog(String("")), "Vantrel2", "Vantrel2"},
    };
    for (const Case& c : cases) {
        SetMessageBoxCaption(c.defaultCaption);
        Seen seen;
        EXPECT_EQ(Show("notice", 0x15, 0, Act::Return, &seen, &c.box), 1) << c.what;
        EXPECT_EQ(seen.title, c.shown) << c.what;
    }
    SetMessageBoxCaption(nullptr);
}

// A question nobody can be asked is refused: "Replace Multi?" (Yes, No,
// Cancel, Yes the default) must not replace the multi by itself. The text
// still reaches stderr, and no modal loop is taken for it.
TEST_F(MessageBoxes, ABoxThatCannotBeShownRefuses)
{
    // Yes, were the box shown: the first of three buttons. The script is
    // left for the box on the editor's own thread.
    screen->ScriptModalLoop([this] {
        window::WindowId surface = screen->Focused();
        window::Rect area = screen->GetGeometry(surface);
        Click(surface, (area.Width() - 256) / 2 + 40, area.Height() - 28);
    });
    const auto ask = [] { return MessageBoxDialog(String("Multi")).ShowMessageBox("Replace Multi?", 0x44, 0); };
    struct Case {
        const char* what;
        std::function<int()> run;
    };
    const Case cases[] = {
        {"a presenter that could not show it",
         [&] {
             OV::GP::SetMessagePresenter([](const char* caption, const char* text, const int*, int, int, int) {
                 std::fprintf(stderr, "[%s] %s\n", caption, text);
                 return int(OV::GP::AnswerNotShown);
             });
             const int answer = ask();
             OV::GP::SetMessagePresenter(&PresentMessageBox);
             return answer;
         }},
        {"a presenter answering what the box does not offer",
         [&] {
             OV::GP::SetMessagePresenter([](const char* caption, const char* text, const int*, int, int, int) {
                 std::fprintf(stderr, "[%s] %s\n", caption, text);
                 return int(OV::GP::AnswerRetry);
             });
             const int answer = ask();
             OV::GP::SetMessagePresenter(&PresentMessageBox);
             return answer;
         }},
        {"asked off the editor's thread",
         [&] {
             int answer = -1;
             std::thread worker([&] { answer = ask(); });
             worker.join();
             return answer;
         }},
    };
    for (const Case& c : cases) {
        int failed = screen->FailedModalLoops();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(c.run(), MessageAnswerNone) << c.what;
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("[Multi] Replace Multi?\n"), std::string::npos) << c.what << ": " << errors;
        EXPECT_EQ(screen->FailedModalLoops(), failed) << c.what;
    }
    EXPECT_EQ(ask(), MessageAnswerYes) << "the script was left for the editor's own box";

    // No window system at all: the connection gone, and none to open.
    const char* display = std::getenv("DISPLAY");
    const std::string kept = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    unsetenv("VANTREL_WINDOW");
    OV::UIA::SetNativeConnection(nullptr);
    screen = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ask(), MessageAnswerNone) << "no window system";
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("[Multi] Replace Multi?\n"), std::string::npos) << errors;
    if (display != nullptr)
        setenv("DISPLAY", kept.c_str(), 1);
}

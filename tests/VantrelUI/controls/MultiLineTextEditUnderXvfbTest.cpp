// The text editor's cut, copy and paste through the desktop's clipboard on
// this process's own Xvfb, with another program (xclip) at the other end:
// lines leave as CR LF in UTF-8, and another program's text arrives with
// single newlines and without the characters the editor does not keep.
#include "VantrelUI/controls/MultiLineTextEdit.h"
#include "platform/window/Connection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/XvfbSession.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/TextClipboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace MultiLineTextEditXvfbTesting {

class MultiLineTextEditUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("VANTREL_WINDOW");
        std::string error;
        std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
        ASSERT_NE(opened, nullptr) << error;
        ours = opened.get();
        OV::UIA::SetNativeConnection(std::move(opened));
        editor.SetVisible(true);
        editor.SetEnabled(true);
    }
    void TearDown() override { OV::UIA::SetNativeConnection(nullptr); }

    bool Key(uint32_t code)
    {
        OV::UIA::KeyEvent key{};
        key.keyCode = code;
        key.firstPress = 1;
        return editor.OnEvent(OV::UIA::EventKeyDown, &key);
    }

    // Runs a command that talks to our connection, which is dispatched
    // meanwhile as the program's loop would; its output.
    std::string WhileDispatching(const std::string& command)
    {
        FILE* pipe = popen(("DISPLAY=" + display + " " + command).c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (pipe == nullptr)
            return {};
        std::string output;
        auto end = std::chrono::steady_clock::now() + HangCeiling;
        for (;;) {
            pollfd descriptors[2] = {{fileno(pipe), POLLIN, 0}, {ours->Descriptor(), POLLIN, 0}};
            poll(descriptors, 2, 20);
            ours->Dispatch();
            if (descriptors[0].revents != 0) {
                char bytes[65536];
                ssize_t count = read(fileno(pipe), bytes, sizeof bytes);
                if (count <= 0)
                    break;
                output.append(bytes, size_t(count));
            }
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "still running: " << command;
                break;
            }
        }
        EXPECT_EQ(pclose(pipe), 0) << command;
        return output;
    }

    std::string display;
    window::Connection* ours = nullptr;
    MultiLineTextEdit editor;
};

TEST_F(MultiLineTextEditUnderXvfb, CopiedLinesReachAnotherProgramAsCrLf)
{
    editor.SetText("on init\n\tdeclare $x\nend on\n");
    EXPECT_TRUE(Key(uint32_t(OV::UIA::CtrlFlag) | 'A'));
    EXPECT_TRUE(Key(uint32_t(OV::UIA::CtrlFlag) | 'C'));
    EXPECT_EQ(WhileDispatching("xclip -o -selection clipboard"), "on init\r\n\tdeclare $x\r\nend on\r\n");

    EXPECT_TRUE(Key(uint32_t(OV::UIA::KeyUp)));
    EXPECT_TRUE(Key(uint32_t(OV::UIA::KeyHome)));
    EXPECT_TRUE(Key(uint32_t(OV::UIA::ShiftFlag) | OV::UIA::KeyEnd));
    EXPECT_TRUE(Key(uint32_t(OV::UIA::CtrlFlag) | 'X'));
    EXPECT_EQ(WhileDispatching("xclip -o -selection clipboard"), "end on");
    EXPECT_EQ(editor.Text(), "on init\n\tdeclare $x\n\n");
}

TEST_F(MultiLineTextEditUnderXvfb, AnotherProgramsTextPastesWithoutCarriageReturnsOrHighCharacters)
{
    std::string file = testing::TempDir() + "editor-clipboard-" + std::to_string(getpid());
    WriteBytes(file, "{caf\xC3\xA9}\r\n\tx := 1\r\n\xE2\x82\xAC\xE2\x9C\x93");
    // xclip stays behind to answer until another program takes the clipboard.
    RunCommand("DISPLAY=" + display + " xclip -i -selection clipboard < " + file + " > /dev/null 2>&1");
    std::remove(file.c_str());
    // Its background process takes the clipboard a moment after the command
    // returns.
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (!OV::UIA::IsClipboardTextAvailable() && std::chrono::steady_clock::now() < end)
        usleep(20000);
    editor.SetText("ab");
    EXPECT_TRUE(Key(uint32_t(OV::UIA::KeyRight)));
    EXPECT_TRUE(Key(uint32_t(OV::UIA::CtrlFlag) | 'V'));
    EXPECT_EQ(editor.Text(), "a{caf}\n\tx := 1\n_b") << "the euro sign has a form and goes; the tick has none";
    EXPECT_EQ(editor.LineTable(), (std::vector<int32_t>{7, 8, 2}));
    EXPECT_EQ(editor.GetCaret(), 16);
}

} // namespace MultiLineTextEditXvfbTesting

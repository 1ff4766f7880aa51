// The text clipboard between this program and another one (xclip) on this
// process's own Xvfb: our copies read back as UTF-8, other programs' texts
// paste as Windows-1252 with single line feeds, and a clipboard that nobody
// holds or whose holder does not answer leaves the text as it was.
#include "gp/src/Text/String.h"
#include "platform/window/Connection.h"
#include "tests/support/Commands.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/SilentClipboardHolder.h"
#include "tests/support/XvfbSession.h"
#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/TextClipboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace OV::UIA;

namespace {

class XvfbClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("VANTREL_WINDOW");
        std::unique_ptr<window::Connection> opened = Open();
        ASSERT_NE(opened, nullptr);
        ours = opened.get();
        SetNativeConnection(std::move(opened));
    }
    void TearDown() override { SetNativeConnection(nullptr); }

    std::unique_ptr<window::Connection> Open()
    {
        std::string error;
        std::unique_ptr<window::Connection> connection = window::Connection::Open(error);
        EXPECT_NE(connection, nullptr) << error;
        return connection;
    }

    // Runs a command that talks to our connection, which is dispatched
    // meanwhile as the program's loop would; its output and exit status.
    std::string WhileDispatching(const std::string& command, int* status = nullptr)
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
        int result = pclose(pipe);
        if (status != nullptr)
            *status = result;
        else
            EXPECT_EQ(result, 0) << command;
        return output;
    }

    std::string Pasted()
    {
        String text("unchanged");
        EXPECT_TRUE(PasteTextFromClipboard(text));
        return text.Text() != nullptr ? text.Text() : "";
    }

    std::string display;
    window::Connection* ours = nullptr;
};

} // namespace

TEST_F(XvfbClipboard, OurCopyReadsBackAsUtf8)
{
    const char* copied = "Caf\xE9 \x80 \x93quoted\x94\r\nline";
    CopyTextToClipboard(copied);
    EXPECT_EQ(WhileDispatching("xclip -o -selection clipboard"), "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D\r\nline");
    std::string targets = WhileDispatching("xclip -o -selection clipboard -t TARGETS");
    EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_NE(targets.find("STRING"), std::string::npos) << targets;
    EXPECT_EQ(WhileDispatching("xclip -o -selection clipboard -t STRING"), "Caf\xE9 _ _quoted_\r\nline")
        << "Latin-1 for the old target, '_' where it has no form";
    EXPECT_TRUE(IsClipboardTextAvailable());
    EXPECT_EQ(Pasted(), "Caf\xE9 \x80 \x93quoted\x94\nline") << "our own copy pastes without the carriage return";

    CopyTextToClipboard(nullptr);
    EXPECT_EQ(WhileDispatching("xclip -o -selection clipboard"), "");
    EXPECT_TRUE(IsClipboardTextAvailable()) << "the empty text is text";
    EXPECT_EQ(Pasted(), "");
}

TEST_F(XvfbClipboard, AnotherProgramsTextPastesWithLineFeedsInWindows1252)
{
    std::string file = testing::TempDir() + "clipboard-" + std::to_string(getpid());
    WriteBytes(file, "one\r\ntwo\r\n\xE2\x82\xAC \xC3\xA9 \xE2\x9C\x93 \xF0\x9D\x84\x9E.");
    // xclip stays behind to answer until another program takes the clipboard.
    RunCommand("DISPLAY=" + display + " xclip -i -selection clipboard < " + file + " > /dev/null 2>&1");
    std::remove(file.c_str());
    // Its background process takes the clipboard a moment after the command
    // returns.
    auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (!IsClipboardTextAvailable() && std::chrono::steady_clock::now() < end)
        usleep(20000);
    EXPECT_TRUE(IsClipboardTextAvailable());
    EXPECT_EQ(Pasted(), "one\ntwo\n\x80 \xE9 _ _.") << "characters without a form become '_'";
    // Taking the clipboard sends xclip away.
    CopyTextToClipboard("ours");
    EXPECT_EQ(Pasted(), "ours");
}

TEST_F(XvfbClipboard, NoHolderOrASilentOneLeavesTheTextUnchanged)
{
    // A holder that goes away leaves nobody holding the clipboard.
    std::unique_ptr<window::Connection> passing = Open();
    ASSERT_NE(passing, nullptr);
    ASSERT_TRUE(passing->SetClipboardText("gone"));
    passing.reset();
    String text("unchanged");
    EXPECT_FALSE(IsClipboardTextAvailable());
    EXPECT_FALSE(PasteTextFromClipboard(text));
    EXPECT_STREQ(text.Text(), "unchanged");

    // A holder that never answers: the paste gives up after its wait, having
    // asked once, not once per target.
    SilentClipboardHolder silent(display);
    ASSERT_TRUE(silent.Holds());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PasteTextFromClipboard(text));
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_STREQ(text.Text(), "unchanged");
    EXPECT_GE(waited.count(), window::ClipboardWaitMilliseconds);
    ours->Sync();
    EXPECT_EQ(silent.Requests(), 1) << "asked once, not once per target";
    EXPECT_FALSE(IsClipboardTextAvailable());
}

// The frame's message box and file chooser on a real X server: xdotool,
// another program, presses Return in the box and types a name into the
// chooser while the dialog's own modal loop runs.
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class DialogsUnderXvfb : public DialogScreen {
protected:
    void SetUp() override
    {
        underX = true;
        DialogScreen::SetUp();
    }
    // Runs xdotool beside the modal loop once a window of the title is
    // shown, once for each command line ("type" takes the rest of its line
    // as text), "WINDOW" standing for the window's id. Should the dialog
    // still be open ten seconds later, Escapes end it so that the test
    // fails instead of waiting for ever.
    std::thread Beside(const std::string& title, const std::vector<std::string>& lines)
    {
        return std::thread([this, title, lines] {
            std::string xdotool = "DISPLAY=" + display + " timeout 10 xdotool";
            std::string id = RunCommand(xdotool + " search --sync --onlyvisible --name '^" + title + "$' | head -1");
            while (!id.empty() && (id.back() == '\n'))
                id.pop_back();
            for (std::string line : lines) {
                for (std::size_t at; (at = line.find("WINDOW")) != std::string::npos;)
                    line.replace(at, 6, id);
                RunCommand(xdotool + " " + line);
            }
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (int i = 0; i < 3 && !done; ++i) {
                RunCommand(xdotool + " key Escape");
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
    }

    std::atomic<bool> done{false};
};

TEST_F(DialogsUnderXvfb, ReturnFromXdotoolAnswersTheDefaultButton)
{
    std::thread user = Beside("Orvale", {"windowfocus --sync WINDOW sleep 0.3 key Return"});
    int answer = ShowMessageBox("Really replace? (changes will be lost)", 0x34, 1);
    done = true;
    user.join();
    EXPECT_EQ(answer, 4) << "No, the default";
}

TEST_F(DialogsUnderXvfb, TheChooserReturnsTheNameTypedWithXdotool)
{
    ScratchFolder scratch;
    std::string root = scratch.Path() + "/samples";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/kick.wav") << "x";
    FileDialogRequest request(16);
    Path folder;
    folder.SetFromNativeText((root + "/").c_str());
    request.SetInitialFolder(folder);
    // Into the name field, then Return.
    std::thread user = Beside("Locate Sample", {"windowfocus --sync WINDOW sleep 0.3 mousemove --sync --window WINDOW "
                                                "300 319 click 1 sleep 0.2 type kick.wav",
                                                "sleep 0.2 key Return"});
    bool chosen = request.Run(Path());
    done = true;
    user.join();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(request.result.ToNativeText(), root + "/kick.wav");
}

// The frame's message box and file chooser on a real X server: xdotool,
// another program, presses Return in the box and types a name into the
// chooser while the dialog's own modal loop runs.
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/UserBeside.h"

#include <gtest/gtest.h>

#include <atomic>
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
    std::atomic<bool> done{false};
};

// The box takes the keys as it shows, the pointer off it. Its default is
// Yes, so that Return's answer is not the No that Escape gives.
TEST_F(DialogsUnderXvfb, ReturnFromXdotoolAnswersTheDefaultButton)
{
    std::thread user = UserBeside(display, "Orvale", {"mousemove --sync 5 5", "settle", "key Return"}, done);
    int answer = ShowMessageBox("Really replace? (changes will be lost)", 0x34, 0);
    done = true;
    user.join();
    EXPECT_EQ(answer, 3) << "Yes, the default";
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
    std::thread user = UserBeside(display, "Locate Sample",
                                  {"settle", "mousemove --sync --window WINDOW 300 319 click 1", "settle",
                                   "type kick.wav", "settle", "key Return"},
                                  done);
    bool chosen = request.Run(Path());
    done = true;
    user.join();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(request.result.ToNativeText(), root + "/kick.wav");
}

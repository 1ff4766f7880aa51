// The about box over the module's built resources, run modally on this
// process's own Xvfb while another thread acts as the user: xdotool clicks
// the second page's switch, ImageMagick's import shows the second page and
// its lit switches, and the close box (the window manager's close request)
// or the close switch ends the dialog.
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/Connection.h"
#include "tests/support/Commands.h"
#include "tests/support/WindowPing.h"
#include "tests/support/XvfbSession.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Forms/StandardAboutDialog.h"
#include "vgx/src/Framework/Init_VGX.h"

// Xlib's macros (None, Bool) must come after the test framework's headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace AboutOnXTesting {

const std::string Records = VANTREL_RESOURCE_RECORDS;

class App : public OV::UIA::Application {};

// Tells another thread its window and when the window goes.
class WatchedAbout : public OV::VGX::StandardAboutDialog {
public:
    bool HandleWindowEvent(int32_t code, void* data) override
    {
        bool answer = StandardAboutDialog::HandleWindowEvent(code, data);
        if (code == OV::UIA::EventWindowCreated)
            handle = GetHandle();
        if (code == OV::UIA::EventWindowDestroying)
            gone = true;
        return answer;
    }
    std::atomic<unsigned long> handle = 0;
    std::atomic<bool> gone = false;
};

// A point of the dialog's client area and the colour the about box's
// pictures give it.
struct Probe {
    const char* what;
    int32_t x, y;
    uint32_t rgb;
};

// The about form places the switch panel at (0, 64) and the page area at
// (150, 64); page i's icon switch at (10, 16 + 36i), its caption plate at
// (34, 12 + 36i) and its marker at (142, 12 + 36i) in the panel; a page's
// badge at (16, 14) in the page.
const Probe SecondPageShown[] = {
    {"the second page's badge, in its accent", 150 + 16 + 12, 64 + 14 + 4, 0x4CB050},
    {"the second page's icon, lit", 10 + 10, 64 + 52 + 12, 0x4CB050},
    {"the first page's icon, dim", 10 + 10, 64 + 16 + 12, 0x5A626C},
    {"the second page's plate edge, lit", 34 + 50, 64 + 48, 0x6FA0E0},
    {"the first page's plate edge, unlit", 34 + 50, 64 + 12, 0x343B44},
    {"the second page's marker, lit", 142 + 2, 64 + 48 + 14, 0x3C78C8},
    {"the first page's marker, unlit", 142 + 2, 64 + 12 + 14, 0x1E2228},
};

class AboutOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = XvfbDisplay();
        ASSERT_FALSE(display.empty());
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        ClearModuleResources();
        const char* backend = std::getenv("VANTREL_WINDOW");
        savedBackend = backend != nullptr ? backend : "";
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("VANTREL_WINDOW");
        std::string error;
        std::unique_ptr<window::Connection> opened = window::Connection::Open(error);
        ASSERT_NE(opened, nullptr) << error;
        ASSERT_GE(opened->Descriptor(), 0) << "not the headless one";
        OV::UIA::SetNativeConnection(std::move(opened));
        OV::GP::SetMessagePresenter(&AnswerBox);
        module = OV::UIA::GetModule();
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(module->Open());
        ASSERT_TRUE(module->SetApplication(new App));
        ASSERT_TRUE(InitWindowLayer(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild));
        OV::VGX::RegisterBuiltinControlTypes();
        for (const char* type : {"PM", "FM", "PICTURE", "FNT", "FRM"})
            for (const auto& file : std::filesystem::directory_iterator(Records + "/" + type))
                SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
        ASSERT_TRUE(resources.Open(10000, 10000));
    }
    void TearDown() override
    {
        if (module == nullptr)
            return;
        resources.Close();
        WindowLayerShutdown();
        module->DeleteApplication();
        module->Close();
        OV::GP::SetMessagePresenter(nullptr);
        OV::UIA::SetNativeConnection(nullptr);
        if (!savedBackend.empty())
            setenv("VANTREL_WINDOW", savedBackend.c_str(), 1);
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    static int AnswerBox(const char*, const char*, const int* buttons, int, int preset, int)
    {
        return buttons[preset];
    }
    std::string Tool(const std::string& command) { return RunCommand("DISPLAY=" + display + " " + command); }
    // The window's pixels as another program reads them, 0xRRGGBB each.
    std::vector<uint32_t> Shot(unsigned long id, int32_t width, int32_t height)
    {
        std::string rgb = Tool("import -silent -window " + std::to_string(id) + " -depth 8 rgb:-");
        std::vector<uint32_t> pixels;
        if (rgb.size() != size_t(width) * size_t(height) * 3)
            return pixels;
        for (size_t i = 0; i < rgb.size(); i += 3)
            pixels.push_back(uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[i + 1])) << 8 |
                             uint8_t(rgb[i + 2]));
        return pixels;
    }
    // What a window manager sends when the user presses the close box.
    void SendCloseRequest(unsigned long id)
    {
        Display* other = XOpenDisplay(display.c_str());
        ASSERT_NE(other, nullptr);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = id;
        message.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
        XSendEvent(other, id, False, NoEventMask, &message);
        XSync(other, False);
        XCloseDisplay(other);
    }
    // Waits for the condition, at most the time given.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }
    // Runs the about box modally while `user` acts on its window in another
    // thread; the box is closed with the close box should it still be open
    // when the user is done.
    void RunWhile(WatchedAbout& dialog, const std::function<void(unsigned long)>& user)
    {
        std::thread acting([&] {
            if (!WaitFor([&] { return dialog.handle != 0; }, HangCeiling))
                return;
            unsigned long id = dialog.handle;
            // Mapped and painted before anyone looks: the box's loop answers
            // a window manager's ping after its next tick and paints.
            EXPECT_EQ(PingWindow(display, id), Ping::Answered);
            user(id);
            if (!WaitFor([&] { return dialog.gone.load(); }, HangCeiling))
                SendCloseRequest(id);
        });
        EXPECT_EQ(dialog.OpenForm(OV::UIA::WindowParams{}, 0), 1);
        acting.join();
    }

    std::string display, savedBackend;
    OV::UIA::Module* module = nullptr;
    OV::VGX::ResourceContainer resources;
};

} // namespace AboutOnXTesting

using AboutOnXTesting::AboutOnX;

TEST_F(AboutOnX, AClickedPageSwitchShowsItsPageLitAndTheCloseBoxEndsTheBox)
{
    AboutOnXTesting::WatchedAbout dialog;
    dialog.Setup(&resources);
    ASSERT_EQ(dialog.GetPageCount(), 5);
    std::vector<uint32_t> before, after;
    bool closedByBox = false;
    const size_t badge = size_t(64 + 14 + 4) * 560 + 150 + 16 + 12;
    RunWhile(dialog, [&](unsigned long id) {
        // Painted once the window has appeared.
        WaitFor(
            [&] {
                before = Shot(id, 560, 360);
                return !before.empty() && before[badge] == 0x4A90E2;
            },
            HangCeiling);
        Tool("xdotool mousemove --window " + std::to_string(id) + " 88 126 click 1");
        // Shown on the next tick or two.
        WaitFor(
            [&] {
                after = Shot(id, 560, 360);
                return !after.empty() && after[badge] == 0x4CB050;
            },
            HangCeiling);
        SendCloseRequest(id);
        closedByBox = WaitFor([&] { return dialog.gone.load(); }, HangCeiling);
    });
    ASSERT_EQ(before.size(), size_t(560 * 360)) << "the dialog's client area is the about form's size";
    ASSERT_EQ(after.size(), size_t(560 * 360));
    EXPECT_EQ(before[badge], 0x4A90E2u) << "the first page's badge before the click";
    for (const AboutOnXTesting::Probe& probe : AboutOnXTesting::SecondPageShown)
        EXPECT_EQ(after[size_t(probe.y) * 560 + size_t(probe.x)], probe.rgb) << probe.what;
    EXPECT_TRUE(closedByBox);
    EXPECT_EQ(dialog.GetResult(), -1) << "the close box leaves the result word as it was";
    EXPECT_EQ(dialog.GetSelectedPage(), 1);
}

TEST_F(AboutOnX, TheCloseSwitchEndsTheBoxWithResultOne)
{
    AboutOnXTesting::WatchedAbout dialog;
    dialog.Setup(&resources);
    bool ended = false;
    RunWhile(dialog, [&](unsigned long id) {
        // The close switch, from (20, 256) in the panel.
        Tool("xdotool mousemove --window " + std::to_string(id) + " 75 333 click 1");
        ended = WaitFor([&] { return dialog.gone.load(); }, HangCeiling);
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(dialog.GetResult(), 1);
}

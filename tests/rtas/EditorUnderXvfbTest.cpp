// An instance's editor in a host window on this process's own X server,
// run by the host's idle calls as a host runs it, while a worker thread
// asks the editor something through the engine's GUI services: xdotool,
// another program, answers the question with Return and types a name into
// the file chooser.
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Common/ProductName.h"
#include "platform/window/Connection.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/rtas/KitHost.h"
#include "tests/support/UserBeside.h"
#include "tests/support/WindowPing.h"
#include "tests/support/XvfbSession.h"
#include "uia/src/windows/NativeDisplay.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class EditorUnderXvfb : public ::testing::Test {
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
        connection = opened.get();
        OV::UIA::SetNativeConnection(std::move(opened));
        window::WindowRequest request;
        request.rect = {0, 0, 908, 640};
        request.title = "host";
        hostWindow = connection->Create(request);
        ASSERT_NE(hostWindow, 0u);
        connection->Show(hostWindow, true);
        host = std::make_unique<KitHost>();
        process = host->Create();
        ASSERT_NE(process, nullptr);
        host->kit.SetSampleRate(process, 44100);
        ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
        // Until the editor's timer has ticked: from then on requests of
        // other threads wait for the editor's thread. The window layer
        // answers a window manager's ping after its next tick.
        std::future<Ping> ticked =
            std::async(std::launch::async, [this] { return PingWindow(display, hostWindow); });
        Pump([&] { return Ready(ticked); });
        ASSERT_TRUE(Ready(ticked)) << "the editor never ticked";
        ASSERT_EQ(ticked.get(), Ping::Answered);
    }
    void TearDown() override
    {
        if (host != nullptr && process != nullptr)
            host->kit.CloseView(process);
        host.reset();
        if (connection != nullptr && hostWindow != 0)
            connection->Destroy(hostWindow);
        OV::UIA::SetNativeConnection(nullptr);
    }

    GuiServices& Services() { return *KitHost::EngineOf(process)->guiServices; }

    // The host's idle calls until done answers true, up to a ceiling only a
    // hang reaches.
    template <class Done>
    void Pump(Done done)
    {
        auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (!done() && std::chrono::steady_clock::now() < end) {
            pollfd descriptor{host->kit.GetViewDescriptor(process), POLLIN, 0};
            poll(&descriptor, 1, 20);
            host->kit.DispatchView(process);
        }
    }

    template <class Result>
    static bool Ready(const std::future<Result>& result)
    {
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    std::string display;
    window::Connection* connection = nullptr;
    window::WindowId hostWindow = 0;
    std::unique_ptr<KitHost> host;
    KitProcessHandle* process = nullptr;
    std::atomic<bool> done{false};
};

// The worker waits while the editor's tick shows the question; the box
// takes the keys as it shows, the pointer off it on the editor, and Return
// from xdotool presses the default button, Yes.
TEST_F(EditorUnderXvfb, AWorkersQuestionIsAnsweredWithReturn)
{
    std::future<bool> answer =
        std::async(std::launch::async, [this] { return Services().AskYesNo("Load the remaining zones?"); });
    std::thread user = UserBeside(display, ProductName, {"mousemove --sync 5 5", "settle", "key Return"}, done);
    Pump([&] { return Ready(answer); });
    done = true;
    user.join();
    ASSERT_TRUE(Ready(answer)) << "the worker is still waiting";
    EXPECT_TRUE(answer.get());
}

// A worker's file chooser opens on the editor's thread; the name typed into
// it comes back to the worker.
TEST_F(EditorUnderXvfb, AWorkersFileChooserReturnsTheNameTypedIntoIt)
{
    ScratchFolder scratch;
    std::string root = scratch.Path() + "/samples";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/kick.wav") << "x";
    Path start;
    start.SetFromNativeText((root + "/").c_str());
    std::future<Path> chosen = std::async(std::launch::async, [this, start] { return Services().ChooseFile(start); });
    std::thread user = UserBeside(display, "Locate Sample",
                                  {"settle", "mousemove --sync --window WINDOW 300 319 click 1", "settle",
                                   "type kick.wav", "settle", "key Return"},
                                  done);
    Pump([&] { return Ready(chosen); });
    done = true;
    user.join();
    ASSERT_TRUE(Ready(chosen)) << "the worker is still waiting";
    EXPECT_EQ(chosen.get().ToNativeText(), root + "/kick.wav");
}

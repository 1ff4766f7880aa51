#include "tests/support/XvfbSession.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

// The test's own server lives until the test ends it, also when the thread
// that started it has ended (the death signal of the server's process
// follows a thread), and it holds none of the test process's descriptors.
TEST(XvfbServerThreads, OutlivesTheThreadThatStartedItAndHoldsNoneOfTheTestsDescriptors)
{
    const std::string marker = testing::TempDir() + "xvfb-marker-" + std::to_string(getpid());
    const int held = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(held, 0);
    std::unique_ptr<XvfbServer> server;
    std::thread([&] { server = std::make_unique<XvfbServer>(); }).join();
    ASSERT_FALSE(server->Display().empty());
    // A death signal would be on its way by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Display* display = XOpenDisplay(server->Display().c_str());
    EXPECT_NE(display, nullptr) << "the server ended with the thread";
    if (display != nullptr)
        XCloseDisplay(display);

    const std::string descriptors = "/proc/" + std::to_string(server->Pid()) + "/fd";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors)) {
        ++count;
        std::error_code error;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), error).string(), marker) << entry.path();
    }
    EXPECT_GT(count, 0);
    close(held);
    std::remove(marker.c_str());
}

// However the test's own server ends, ended with its object or killed as a
// crash would kill it, it leaves no socket file of its display behind (the
// server started with a display descriptor makes no lock file).
TEST(XvfbServer, LeavesNoSocketFileOnceEnded)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended with its object");
        auto server = std::make_unique<XvfbServer>();
        const std::string display = server->Display();
        ASSERT_FALSE(display.empty());
        const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
        ASSERT_TRUE(std::filesystem::exists(socket));
        if (killed)
            server->Kill();
        else
            server.reset();
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

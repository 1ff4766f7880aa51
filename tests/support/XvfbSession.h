#pragma once
// This test process's own X server: Xvfb started at the first call, on a
// display number the server picks itself among the free ones (so test
// processes running side by side never share or fight over one), and ended
// when the process exits.

#include <sys/types.h>

#include <string>

// The display name (":N"); the calling test fails when Xvfb cannot start.
std::string XvfbDisplay();
// The server's process id while it runs (a child of this process that
// lives until the process exits), else -1.
int XvfbServerProcess();

// A further server of one test's own, for a test that ends it on purpose
// (a server that goes away under its clients); ended with the object at the
// latest.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or "" when Xvfb did not start.
    const std::string& Display() const { return display_; }
    // Ends it at once, as a crash would: its clients' connections break.
    // It leaves no socket file behind.
    void Kill();
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int keeper_ = -1;
    std::string display_;
};

#pragma once
// This test process's own X server: Xvfb started at the first call, on a
// display number the server picks itself among the free ones (so test
// processes running side by side never share or fight over one), and ended
// when the process exits.

#include <string>

// The display name (":N"); the calling test fails when Xvfb cannot start.
std::string XvfbDisplay();
// The server's process id while it runs (a child of this process that
// lives until the process exits), else -1.
int XvfbServerProcess();

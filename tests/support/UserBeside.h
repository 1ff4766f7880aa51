#pragma once
// xdotool, another program, as the user beside a test's own loop: once a
// window of the title shows it runs a command line at a time, "WINDOW"
// standing for the window's id; a line "settle" waits until the window's
// program has taken what came before and ticked (its answer to a window
// manager's ping). Should the test still not be done once a hang's ceiling
// has passed after the last line, Escapes go to the window until it is, so
// that the test fails instead of waiting for ever.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

std::thread UserBeside(const std::string& display, const std::string& title, const std::vector<std::string>& lines,
                       const std::atomic<bool>& done);

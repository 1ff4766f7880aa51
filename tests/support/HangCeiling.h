#pragma once
// What only a hung program keeps a test waiting for: far more than any step
// of a sanitized build takes on a machine with every core busy (a program's
// start on its own X server, an editor's first paint, a conversion). A test
// waits on a condition; this bounds the wait.

#include <chrono>

inline constexpr std::chrono::seconds HangCeiling{300};

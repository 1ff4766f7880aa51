#pragma once
// Runs a check in a child process under conditions the test process itself
// should not take on. Each answers 1 when the check held, 0 when it did
// not, or ChildCannotStart when the child could not set up its conditions.

#include <functional>
#include <string>

constexpr int ChildCannotStart = 77;

// Without the superuser's override of file permissions, so that files and
// folders without read permission cannot be read (even when the tests run
// as root).
int RunUnprivileged(const std::function<bool()>& check);
// With a 64 KB memory volume mounted over the folder, in a mount namespace
// of the child's own.
int RunOnSmallVolume(const std::string& folder, const std::function<bool()>& check);

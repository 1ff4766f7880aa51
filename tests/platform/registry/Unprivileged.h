#pragma once
// Runs part of a test in a child process that the permission bits bind, so
// that a settings root made read-only stays read-only for it: a child of
// root takes the rights of "nobody".

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace testing_support {

constexpr uid_t Nobody = 65534;

// Answers the child's exit status: 0 when none of its expectations failed,
// 77 when it could not give up its rights.
inline int RunUnprivileged(const std::function<void()>& body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0))
            _exit(77);
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

} // namespace testing_support

/*
 * Spawns xdg-open, blocks until that child exits and reports success only for a normal exit with
 * status 0.
 */
#include "platform/os/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace os {

bool OpenWithDesktop(const std::string& text)
{
    if (text.empty() || text[0] == '-')
        return false;
    std::string program = "xdg-open";
    std::string argument = text;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    // A signal may interrupt the wait; retrying still collects the child and its status.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace os

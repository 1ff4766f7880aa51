#include "platform/os/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace os {

bool OpenWithDesktop(const char* text)
{
    if (text == nullptr || text[0] == '\0' || text[0] == '-')
        return false;
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(text), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace os

#include "platform/os/Shell.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace os {

namespace {

// A reaper may still wait when the host unloads the library that started
// it; the library stays mapped for good so that the thread never returns
// into unmapped code.
void KeepThisLibraryLoaded()
{
    static const bool kept = [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&KeepThisLibraryLoaded), &info) != 0 && info.dli_fname != nullptr)
            if (void* handle = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
                ::dlclose(handle);
        return true;
    }();
    (void)kept;
}

bool WaitForSuccess(pid_t child)
{
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Answers the child's success once it has ended, from a detached thread
// that reaps it; when no thread can be started, it is waited for here.
std::future<bool> ReapApart(pid_t child)
{
    std::promise<bool> answer;
    std::future<bool> result = answer.get_future();
    KeepThisLibraryLoaded();
    try {
        std::thread([child, answer = std::move(answer)]() mutable { answer.set_value(WaitForSuccess(child)); })
            .detach();
    } catch (const std::system_error&) {
        std::promise<bool> here;
        here.set_value(WaitForSuccess(child));
        return here.get_future();
    }
    return result;
}

bool Spawn(const char* text, pid_t& child)
{
    if (text == nullptr || text[0] == '\0' || text[0] == '-')
        return false;
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(text), nullptr};
    return ::posix_spawnp(&child, program, nullptr, nullptr, argv, environ) == 0;
}

} // namespace

bool StartWithDesktop(const char* text)
{
    pid_t child = 0;
    if (!Spawn(text, child))
        return false;
    ReapApart(child);
    return true;
}

bool OpenWithDesktop(const char* text)
{
    pid_t child = 0;
    if (!Spawn(text, child))
        return false;
    std::future<bool> answer = ReapApart(child);
    if (answer.wait_for(std::chrono::seconds(DesktopAnswerSeconds)) != std::future_status::ready)
        return true;
    return answer.get();
}

bool StartProgram(const char* program, const char* argument, std::future<bool>& ended)
{
    if (program == nullptr || program[0] == '\0' || argument == nullptr)
        return false;
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    pid_t child = 0;
    if (::posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    ended = ReapApart(child);
    return true;
}

} // namespace os

/*
 * Runs a check in a forked child that first gives up file overrides or mounts a small volume, so
 * the test process keeps its own state. Both entry points hand InChild a setup and the check; the
 * setup runs first, and the exit code carries the answer back.
 */
#include "tests/converter/Unprivileged.h"

#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int InChild(const std::function<bool()>& setUp, const std::function<bool()>& check)
{
    // Output still buffered here would be copied into the child and could appear twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0)
        return ChildCannotStart;
    // _exit skips the exit handlers and static destructors inherited from the test process.
    if (child == 0)
        ::_exit(!setUp() ? ChildCannotStart : check() ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : ChildCannotStart;
}

bool DropFileOverrides()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // The quotient picks the word and the remainder the bit: capability 1 is bit 1 of word 0.
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[capability / 32].effective &= ~(1u << (capability % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool WriteFile(const char* path, const std::string& text)
{
    int descriptor = ::open(path, O_WRONLY);
    if (descriptor < 0)
        return false;
    bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    return written;
}

bool EnterMountNamespace()
{
    if (::geteuid() == 0)
        return ::unshare(CLONE_NEWNS) == 0;
    // Read before unshare, since the new namespace has no mapping for these ids yet.
    const std::string user = std::to_string(::geteuid()), group = std::to_string(::getegid());
    // Without the superuser, gid_map can be written only after setgroups is denied.
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", "0 " + user + " 1") && WriteFile("/proc/self/gid_map", "0 " + group + " 1");
}

} // namespace

int RunUnprivileged(const std::function<bool()>& check) { return InChild(DropFileOverrides, check); }

int RunOnSmallVolume(const std::string& folder, const std::function<bool()>& check)
{
    return InChild(
        [&] {
            return EnterMountNamespace() && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
        },
        check);
}

#include "platform/os/VirtualMemory.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace os {

void* CommitMemory(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

void ReleaseMemory(void* memory, std::size_t bytes)
{
    if (memory)
        ::munmap(memory, bytes);
}

LockResult LockMemory(const void* memory, std::size_t bytes)
{
    if (::mlock(memory, bytes) == 0)
        return LockResult::Locked;
    // ENOMEM on mapped pages and EPERM mean the locked-memory limit said no;
    // EAGAIN is the one answer that means the pages could not be had.
    return errno == EAGAIN ? LockResult::Failed : LockResult::Refused;
}

void UnlockMemory(const void* memory, std::size_t bytes) { ::munlock(memory, bytes); }

uint64_t InstalledMemory()
{
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

bool AllowLockedMemory(uint64_t bytes)
{
    rlimit limit;
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0)
        return false;
    auto enough = [bytes](rlim_t value) { return value == RLIM_INFINITY || uint64_t(value) >= bytes; };
    if (enough(limit.rlim_cur))
        return true;
    limit.rlim_cur = rlim_t(bytes);
    // Up to the hard limit any process may raise its own; beyond it only a
    // privileged one.
    if (!enough(limit.rlim_max))
        limit.rlim_max = rlim_t(bytes);
    return ::setrlimit(RLIMIT_MEMLOCK, &limit) == 0;
}

} // namespace os

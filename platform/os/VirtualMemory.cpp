#include "platform/os/VirtualMemory.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace os {

namespace {

constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

std::size_t PageBytes()
{
    static const std::size_t bytes = std::size_t(::sysconf(_SC_PAGESIZE));
    return bytes;
}

void* MapPages(std::size_t bytes)
{
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

// Pages that start on a huge-page boundary, with the system asked to back
// them with huge pages: a reservation one huge page longer, trimmed to the
// aligned part, so that ReleaseMemory gives back exactly what it is told.
void* MapHugePageAligned(std::size_t bytes)
{
    const std::size_t mapped = (bytes + PageBytes() - 1) / PageBytes() * PageBytes();
    auto* reserved = static_cast<char*>(MapPages(mapped + HugePageBytes));
    if (!reserved)
        return nullptr;
    auto* aligned = reinterpret_cast<char*>((uintptr_t(reserved) + HugePageBytes - 1) & ~uintptr_t(HugePageBytes - 1));
    char* end = reserved + mapped + HugePageBytes;
    if (aligned > reserved)
        ::munmap(reserved, std::size_t(aligned - reserved));
    if (aligned + mapped < end)
        ::munmap(aligned + mapped, std::size_t(end - (aligned + mapped)));
    // Only advice: a system without huge pages serves small ones.
    ::madvise(aligned, mapped, MADV_HUGEPAGE);
    return aligned;
}

} // namespace

bool MakeResident(void* memory, std::size_t bytes)
{
    if (bytes == 0)
        return true;
    // The whole pages around the range: they belong to the same mapping.
    const uintptr_t page = PageBytes();
    const uintptr_t start = uintptr_t(memory) / page * page;
    const uintptr_t end = (uintptr_t(memory) + bytes + page - 1) / page * page;
    if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A kernel without that call: a write per page of the value it holds
    // faults it in and leaves it as it was.
    for (uintptr_t at = start; at < end; at += page) {
        auto* p = reinterpret_cast<volatile unsigned char*>(at);
        *p = *p;
    }
    return true;
}

void* CommitMemory(std::size_t bytes, bool resident)
{
    if (bytes == 0)
        return nullptr;
    if (!resident)
        return MapPages(bytes);
    void* memory = bytes >= HugePageBytes ? MapHugePageAligned(bytes) : MapPages(bytes);
    if (memory && !MakeResident(memory, bytes)) {
        ReleaseMemory(memory, bytes);
        return nullptr;
    }
    return memory;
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

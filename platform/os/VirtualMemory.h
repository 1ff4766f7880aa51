#pragma once
// Memory straight from the system: committed read-write pages, locking them
// in RAM, the installed memory and the limit on locked memory.

#include <cstddef>
#include <cstdint>

namespace os {

// Fresh zero-filled read-write pages (page-aligned); null when refused.
// Resident pages are all faulted in before the call returns, a region of 2
// MiB or more in huge pages where the system offers them, so that their
// first touch later costs nothing; otherwise each page arrives on its first
// touch. Either way the system has cleared them: nobody needs to again.
void* CommitMemory(std::size_t bytes, bool resident);
// Faults in, writable, the pages that hold the bytes, a range inside what
// CommitMemory returned; their contents stay as they are. False when the
// system has no memory for them.
bool MakeResident(void* memory, std::size_t bytes);
// Gives back what CommitMemory returned, with the same byte count.
void ReleaseMemory(void* memory, std::size_t bytes);

enum class LockResult {
    Locked,
    // The system does not let this process lock that much (its limit on
    // locked memory): a normal answer, not a sign of low memory.
    Refused,
    // The pages could not be locked although locking is allowed.
    Failed,
};

LockResult LockMemory(const void* memory, std::size_t bytes);
void UnlockMemory(const void* memory, std::size_t bytes);

// Physical memory of the machine in bytes; 0 when unknown.
uint64_t InstalledMemory();

// Makes sure at least `bytes` may be locked, raising the process limit when
// that is allowed. Never lowers a limit that is already large enough.
bool AllowLockedMemory(uint64_t bytes);

} // namespace os

#pragma once
// The heaps cut their blocks out of pages the process maps itself, which the
// leak checker neither tracks nor scans: to it, a text or buffer that only a
// live heap block points to has no owner, and a check run while the block
// lives (a fuzzer's check after each input) calls it leaked. So each chunk a
// heap takes is shown to the checker as a region to scan for as long as the
// heap holds it, and a freed block is cleared, so that what a block freed
// without its destructor still owned stays a leak. Both happen only when the
// process carries the leak checker; otherwise these do nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_LEAK_CHECK 1
#endif
#endif

#ifdef VANTREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

#include <cstring>
#endif

namespace LeakCheck {

// The checker must be told the same start and size when the region goes.
inline void AddRegion([[maybe_unused]] const void* start, [[maybe_unused]] std::size_t bytes)
{
#ifdef VANTREL_LEAK_CHECK
    __lsan_register_root_region(start, bytes);
#endif
}

inline void RemoveRegion([[maybe_unused]] const void* start, [[maybe_unused]] std::size_t bytes)
{
#ifdef VANTREL_LEAK_CHECK
    __lsan_unregister_root_region(start, bytes);
#endif
}

// Forgets the pointers a freed block held: in a scanned region they would
// keep alive what the block's owner should have freed.
inline void ClearFreed([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes)
{
#ifdef VANTREL_LEAK_CHECK
    std::memset(start, 0, bytes);
#endif
}

} // namespace LeakCheck

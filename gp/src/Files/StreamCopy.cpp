/*
 * Copies a byte range from one stream to another through a buffer, on the stack for small copies
 * and on the heap for larger ones.
 */
#include "gp/src/Files/Stream.h"

#include <algorithm>
#include <memory>
#include <new>

int Stream::CopyFrom(Stream& source, int32_t n)
{
    if (!IsOpen() || !source.IsOpen())
        return 0;
    if (n <= 0)
        return 1;
    static constexpr uint32_t SmallCopy = 1024;
    static constexpr uint32_t LargeCopy = 524'288;
    char small[SmallCopy];
    std::unique_ptr<char[]> large;
    char* buffer = small;
    uint32_t bufferSize = SmallCopy;
    if (static_cast<uint32_t>(n) > SmallCopy) {
        large.reset(new (std::nothrow) char[LargeCopy]);
        if (!large)
            return 0;
        buffer = large.get();
        bufferSize = LargeCopy;
    }
    for (uint32_t remaining = static_cast<uint32_t>(n); remaining > 0;) {
        uint32_t wanted = std::min(bufferSize, remaining);
        uint32_t got = source.Read(buffer, wanted);
        // A short read ends the copy without writing the bytes it did get, but buffers copied
        // before it stay written.
        if (got < wanted)
            return 0;
        if (Write(buffer, got) != got)
            return 0;
        remaining -= got;
    }
    return 1;
}

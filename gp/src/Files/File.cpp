/*
 * Carries a File's stream operations onto one native handle. The handle holds the position, so
 * every read, write and seek carries on from where the last one ended. Open fills in the path,
 * block size and cache mode only once the handle is open, and Close clears the path and the mode
 * again. Positions and sizes are handled in 64 bits and narrowed only when a 32-bit answer is due.
 * A failed read or write is answered as 0 bytes, so callers have to compare counts.
 */
#include "gp/src/Files/File.h"

#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Shared by all Files and consulted only during a direct open; a change leaves files that are
// already open in the mode they have.
std::atomic<bool> diskCacheDisabled{false};

constexpr uint32_t CountLinesLimit = 134'217'727;

// Caps instead of truncating: 0x100000001 would be cut to 1, but is answered as 0xFFFFFFFF, so a
// huge file cannot pass for a tiny one.
uint32_t AnswerIn32Bits(int64_t value) { return value > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

} // namespace

void File::SetDiskCacheDisabled(bool disabled) { diskCacheDisabled = disabled; }

// Virtual calls no longer reach a derived class here, so a subclass with its own Close must do its
// cleanup in its own destructor.
File::~File() { File::Close(); }

int File::Open(const Path& path, bool write, bool create, bool direct, uint32_t)
{
    // Refused before any member changes, so the file that is open keeps its path and position.
    if (IsOpen())
        return ResultAlreadyOpen;
    lastError_ = 0;
    path_.Clear();
    if (path.GetKind() != PathKind::FileSystem)
        return ResultNotPlainPath;
    os::FileAccess access = os::FileAccess::Sequential;
    if (direct)
        access = diskCacheDisabled ? os::FileAccess::RandomUncached : os::FileAccess::Random;
    int error = handle_.Open(path.ToNativeText().c_str(), write, create, access);
    if (error) {
        lastError_ = error;
        return ResultRefusedBySystem;
    }
    path_ = path;
    sectorSize_ = path.IsAbsolute() ? handle_.BlockSize() : 512;
    direct_ = direct;
    uncached_ = access == os::FileAccess::RandomUncached;
    return ResultOk;
}

bool File::IsOpen() const { return handle_.IsOpen(); }

uint32_t File::Tell()
{
    if (!IsOpen())
        return 0xFFFFFFFFu;
    return AnswerIn32Bits(handle_.Position());
}

int File::Seek(int32_t offset, bool relative)
{
    if (!IsOpen())
        return ResultSeekFailed;
    // The sum is made in 64 bits, so a relative step also works from a position beyond 4 GB.
    int64_t target = relative ? handle_.Position() + offset : offset;
    return handle_.SetPosition(target) ? ResultOk : ResultSeekFailed;
}

int File::Seek64(int64_t position)
{
    if (!IsOpen() || position < 0)
        return ResultSeekFailed;
    return handle_.SetPosition(position) ? ResultOk : ResultSeekFailed;
}

int64_t File::Tell64() const { return IsOpen() ? handle_.Position() : -1; }

uint32_t File::GetSize()
{
    int64_t size = handle_.Size();
    return size < 0 ? 0 : AnswerIn32Bits(size);
}

void File::Close()
{
    path_.Clear();
    handle_.Close();
    direct_ = false;
    uncached_ = false;
}

bool File::IsAtEnd()
{
    int64_t size = handle_.Size();
    // A size that cannot be read counts as the end, so a loop waiting for the end stops.
    return size < 0 || handle_.Position() >= size;
}

uint32_t File::Read(void* buffer, uint32_t n)
{
    if (n == 0)
        return 0;
    int64_t got = handle_.Read(buffer, n);
    return got < 0 ? 0 : static_cast<uint32_t>(got);
}

uint32_t File::Write(const void* buffer, uint32_t n)
{
    if (n == 0)
        return 0;
    int64_t put = handle_.Write(buffer, n);
    return put < 0 ? 0 : static_cast<uint32_t>(put);
}

uint32_t File::WriteText(const char* text)
{
    char line[1024];
    // Leaves one byte for the zero: "abc" writes 4 bytes, and a text of 2000 characters writes
    // 1024.
    std::size_t length = strnlen(text, sizeof line - 1);
    std::memcpy(line, text, length);
    line[length] = 0;
    return Write(line, static_cast<uint32_t>(length + 1));
}

uint32_t File::CountLines(uint32_t start, uint32_t)
{
    if (!IsOpen())
        return 0;
    int64_t remembered = handle_.Position();
    handle_.SetPosition(start);
    uint32_t lines = 0;
    char block[1024];
    for (uint32_t total = 0; total < CountLinesLimit;) {
        // Trims the last block to the limit: after 131,071 full blocks, 1,023 bytes remain.
        uint32_t wanted = std::min<uint32_t>(sizeof block, CountLinesLimit - total);
        int64_t got = handle_.Read(block, wanted);
        if (got <= 0)
            break;
        lines += static_cast<uint32_t>(std::count(block, block + got, '\n'));
        total += static_cast<uint32_t>(got);
        if (got < wanted)
            break;
    }
    handle_.SetPosition(remembered);
    return lines;
}

void File::SetIndentWidth(int width) { indentWidth_ = std::clamp(width, 0, 64); }

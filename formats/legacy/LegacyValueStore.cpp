/*
 * Hands out memory by bumping a pointer through chunks, and keeps a stack of pointers to texts
 * copied there. Strings are pushed, then popped singly or joined into a pair whose name and value
 * point at those same copies. Freeing happens only in bulk, so Clear and Release invalidate
 * whatever was handed out before.
 */
#include "formats/legacy/LegacyValueStore.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr const char* AbortedText = "<aborted>";

} // namespace

void LegacyValueStore::Clear()
{
    chunks_.clear();
    next_ = end_ = nullptr;
    allocated_ = 0;
    stack_.clear();
    aborted_ = false;
    failure_ = nullptr;
}

// Rewinds into the first chunk, so later requests overwrite the old texts. That chunk's size is
// remembered because a large first request can make it bigger than ChunkSize.
void LegacyValueStore::Release()
{
    stack_.clear();
    if (chunks_.empty())
        return;
    chunks_.resize(1);
    next_ = chunks_[0].get();
    end_ = next_ + firstChunkSize_;
    allocated_ = firstChunkSize_;
}

char* LegacyValueStore::Take(std::size_t n)
{
    if (failure_ != nullptr)
        return nullptr;
    constexpr std::size_t align = alignof(std::max_align_t);
    // Rounding up keeps next_ aligned for the following request: with an alignment of 16, 17 bytes
    // take 32.
    n = (n + align - 1) / align * align;
    if (std::size_t(end_ - next_) < n) {
        std::size_t size = std::max(ChunkSize, n);
        // The limit counts whole chunks, not the bytes used in them.
        if (allocated_ + size > loadLimit_) {
            failure_ = "too much text in one patch";
            return nullptr;
        }
        std::unique_ptr<char[]> chunk(new (std::nothrow) char[size]);
        if (!chunk) {
            failure_ = "out of memory";
            return nullptr;
        }
        if (chunks_.empty())
            firstChunkSize_ = size;
        next_ = chunk.get();
        end_ = next_ + size;
        allocated_ += size;
        chunks_.push_back(std::move(chunk));
    }
    char* room = next_;
    next_ += n;
    return room;
}

void* LegacyValueStore::Allocate(std::size_t bytes) { return Take(bytes); }

void LegacyValueStore::PushString(const char* text)
{
    if (Aborted())
        return;
    std::size_t n = std::strlen(text) + 1;
    char* copy = Take(n);
    if (copy == nullptr)
        return;
    std::memcpy(copy, text, n);
    stack_.push_back(copy);
}

LegacyPair* LegacyValueStore::MakePair()
{
    void* room = Take(sizeof(LegacyPair));
    if (room == nullptr)
        return nullptr;
    // A failed store has already returned null, so only the aborted flag leads here.
    if (Aborted())
        return new (room) LegacyPair{AbortedText, AbortedText};
    // The value was pushed last: after "lowKey" and "36", "36" comes off first.
    const char* value = PopString();
    const char* name = PopString();
    return new (room) LegacyPair{name, value};
}

const char* LegacyValueStore::PopString()
{
    if (Aborted() || stack_.empty())
        return "";
    const char* text = stack_.back();
    stack_.pop_back();
    return text;
}

int32_t LegacyValueStore::PopInt()
{
    const char* text = PopString();
    long n = std::strtol(text, nullptr, 10);
    return int32_t(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

uint16_t LegacyValueStore::PopVersion()
{
    const char* text = PopString();
    char* end = nullptr;
    unsigned long major = std::strtoul(text, &end, 16);
    if (end == text)
        return 0;
    unsigned long minor = 0;
    if (*end == '.')
        minor = std::strtoul(end + 1, nullptr, 16);
    // Both parts are hexadecimal, so "10.5" gives 0x1005.
    return uint16_t(((major & 0xFFFF) << 8 | (minor & 0xFFFF)) & 0xFFFF);
}

/*
 * Collects one value at a time between valueStart_ and writePos_ in the newest chunk. When space
 * runs out, Append and Finish have NewChunk carry the unfinished value into a larger space.
 * Finished texts never move; they stay valid until their chunk is freed.
 */
#include "formats/xml/XmlValueArena.h"

#include <algorithm>
#include <cstring>
#include <new>

bool XmlValueArena::Start()
{
    Release();
    return NewChunk(0);
}

void XmlValueArena::Release()
{
    chunks_.clear();
    chunkEnd_ = valueStart_ = writePos_ = nullptr;
    allocated_ = 0;
}

bool XmlValueArena::NewChunk(std::size_t needed)
{
    // Room for the value collected so far and what comes: a chunk, or for a
    // long value twice what it needs, so that it moves only a few times.
    std::size_t collected = std::size_t(writePos_ - valueStart_);
    // A need of 200,000 bytes asks for 400,000; the cap still holds the longest value and its zero
    // byte.
    std::size_t size = std::max(ChunkSize, std::min(2 * needed, ValueLimit + 1));
    if (allocated_ + size > LoadLimit) {
        failure_ = "too much text in one object";
        return false;
    }
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[size]);
    if (!chunk) {
        failure_ = "out of memory";
        return false;
    }
    if (collected > 0)
        std::memcpy(chunk.get(), valueStart_, collected);
    valueStart_ = chunk.get();
    writePos_ = valueStart_ + collected;
    chunkEnd_ = valueStart_ + size;
    allocated_ += size;
    // Older chunks stay listed because finished texts still point into them.
    chunks_.push_back({std::move(chunk), size});
    return true;
}

void XmlValueArena::ReleaseFinishedChunks()
{
    if (chunks_.size() <= 1)
        return;
    // Lowering allocated_ here lets later chunks use that share of the load limit.
    for (auto chunk = chunks_.begin(); chunk + 1 != chunks_.end(); ++chunk)
        allocated_ -= chunk->size;
    chunks_.erase(chunks_.begin(), chunks_.end() - 1);
}

bool XmlValueArena::Append(const char* bytes, std::size_t n)
{
    std::size_t length = std::size_t(writePos_ - valueStart_) + n;
    if (length > ValueLimit) {
        failure_ = "value too long";
        return false;
    }
    if (std::size_t(chunkEnd_ - writePos_) < n && !NewChunk(length + 1))
        return false;
    std::memcpy(writePos_, bytes, n);
    writePos_ += n;
    return true;
}

const char* XmlValueArena::Finish()
{
    // A value that exactly fills its chunk moves whole to gain one byte for the zero.
    if (writePos_ == chunkEnd_ && !NewChunk(std::size_t(writePos_ - valueStart_) + 1))
        return nullptr;
    *writePos_++ = 0;
    const char* text = valueStart_;
    valueStart_ = writePos_;
    return text;
}

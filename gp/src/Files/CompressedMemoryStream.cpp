/*
 * Keeps the stored bytes of a compressed stream in a heap buffer by replacing the raw ends and the
 * position methods of CompressedFile. OpenMemory sets up zlib and the buffer, after which the
 * inherited Read and Write work as on a file. One cursor serves reading and writing, and used_
 * marks the end of the valid bytes. Close ends the zlib data but keeps the buffer for GetBuffer.
 */
#include "gp/src/Files/CompressedMemoryStream.h"

#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t InitialWriteSize = 8'192;
constexpr uint32_t MaximumSize = 0x7FFFFFFF;

} // namespace

CompressedMemoryStream::~CompressedMemoryStream()
{
    // Needed here: in the base destructor the overridden RawWrite is gone, and the pending data
    // could no longer reach the buffer.
    CompressedMemoryStream::Close();
}

int CompressedMemoryStream::Open(const Path&, bool, bool, bool, uint32_t) { return ResultNotSupported; }

bool CompressedMemoryStream::IsOpen() const { return open_ && buffer_ != nullptr; }

uint32_t CompressedMemoryStream::Tell() { return IsOpen() ? cursor_ : 0; }

int CompressedMemoryStream::Seek(int32_t offset, bool relative)
{
    if (!IsOpen())
        return ResultSeekFailed;
    int64_t target = (relative ? int64_t(cursor_) : 0) + offset;
    if (target < 0) {
        cursor_ = 0;
        return ResultSeekFailed;
    }
    if (target > used_) {
        cursor_ = used_;
        return ResultSeekFailed;
    }
    cursor_ = static_cast<uint32_t>(target);
    return ResultOk;
}

int CompressedMemoryStream::Seek64(int64_t position)
{
    // Clamped to fit Seek's 32 bit offset. Any negative position becomes -1, which Seek refuses
    // after moving the cursor to 0.
    return Seek(static_cast<int32_t>(std::clamp<int64_t>(position, -1, MaximumSize)), false);
}

int64_t CompressedMemoryStream::Tell64() const { return IsOpen() ? int64_t(cursor_) : -1; }

void CompressedMemoryStream::Close()
{
    if (!IsOpen())
        return;
    // Must run while open_ is still set, because RawWrite takes nothing from a closed stream.
    FinishCompression();
    open_ = false;
    cursor_ = 0;
}

bool CompressedMemoryStream::IsAtEnd() { return !IsOpen() || cursor_ >= used_; }

int CompressedMemoryStream::OpenMemory(const void* data, uint32_t size, bool write)
{
    Close();
    if (!InitCompression(write))
        return ResultRefusedBySystem;
    // The old buffer is freed before the new bytes are copied, so data must not point into this
    // stream's own buffer.
    buffer_.reset();
    capacity_ = 0;
    open_ = false;
    cursor_ = 0;
    used_ = 0;
    memoryWriteMode_ = write;
    // A block holds at least one byte, also for an empty stream.
    uint32_t capacity = write ? InitialWriteSize : std::max<uint32_t>(size, 1);
    if (size <= MaximumSize)
        buffer_.reset(static_cast<unsigned char*>(std::malloc(capacity)));
    if (buffer_ == nullptr) {
        // Nothing has been written yet, so this only frees the zlib states.
        FinishCompression();
        return ResultNoMemory;
    }
    capacity_ = capacity;
    if (!write) {
        if (size)
            std::memcpy(Data(), data, size);
        used_ = size;
    }
    open_ = true;
    return ResultOk;
}

uint32_t CompressedMemoryStream::RawRead(void* buffer, uint32_t n)
{
    if (!IsOpen())
        return 0;
    // Cannot wrap, since the cursor never passes used_.
    n = std::min(n, used_ - cursor_);
    if (n)
        std::memcpy(buffer, Data() + cursor_, n);
    cursor_ += n;
    return n;
}

uint32_t CompressedMemoryStream::RawWrite(const void* buffer, uint32_t n)
{
    if (!IsAtEnd() || !memoryWriteMode_ || !IsOpen() || n == 0)
        return 0;
    // Written as a subtraction so that the sum below cannot overflow.
    if (n > MaximumSize - cursor_)
        return 0;
    uint32_t needed = cursor_ + n;
    if (capacity_ < needed) {
        // Counted in 64 bits, as doubling may pass the 32 bit range before it is cut to the
        // maximum. For 20,000 bytes needed, 8,192 grows to 16,384 and then 32,768.
        uint64_t capacity = capacity_;
        while (capacity < needed)
            capacity *= 2;
        capacity = std::min<uint64_t>(capacity, MaximumSize);
        // On failure realloc leaves the old block valid and still owned by buffer_. On success
        // that block is gone, so buffer_ lets go of it without freeing it.
        void* grown = std::realloc(buffer_.get(), std::size_t(capacity));
        if (grown == nullptr)
            return 0;
        (void)buffer_.release();
        buffer_.reset(static_cast<unsigned char*>(grown));
        capacity_ = uint32_t(capacity);
    }
    std::memcpy(Data() + cursor_, buffer, n);
    cursor_ += n;
    used_ += n;
    return n;
}

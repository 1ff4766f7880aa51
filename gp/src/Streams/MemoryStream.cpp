/*
 * Moves bytes between callers and one memory block through a position shared by Read, Write and
 * Seek. The position stays between 0 and the size, so size minus position is the room left and
 * cannot wrap. Write asks Grow for a larger block when the room is too small; after a transfer is
 * cut short, further ones are refused until a Seek succeeds or the stream is reopened.
 */
#include "gp/src/Streams/MemoryStream.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace OV::GP {

int MemoryStream::OpenOnData(int mode, void* data, size_t size)
{
    Close();
    data_ = static_cast<unsigned char*>(data);
    // A null block counts as empty, so no transfer touches it.
    size_ = data_ ? size : 0;
    mode_ = mode;
    state_ = StreamOpen;
    return 1;
}

int MemoryStream::OpenGrowable(int mode, size_t capacity, float growthFactor)
{
    Close();
    // A failed allocation leaves an empty owned block, which a later write may still grow when the
    // factor allows.
    data_ = capacity ? static_cast<unsigned char*>(std::calloc(capacity, 1)) : nullptr;
    size_ = data_ ? capacity : 0;
    owned_ = true;
    growthFactor_ = growthFactor;
    mode_ = mode;
    state_ = StreamOpen;
    return 1;
}

void MemoryStream::Close()
{
    if (owned_)
        std::free(data_);
    owned_ = false;
    data_ = nullptr;
    size_ = 0;
    growthFactor_ = 0;
    position_ = 0;
    mode_ = StreamModeClosed;
    state_ = StreamClosed;
}

void MemoryStream::MarkEnd()
{
    // A transfer that was cut also stops at the end, and its error state must win.
    if (position_ == size_ && state_ != StreamError)
        state_ = StreamAtEnd;
}

size_t MemoryStream::Read(void* buffer, size_t count)
{
    if (!CanTransfer())
        return 0;
    if (count > size_ - position_) {
        state_ = StreamError;
        count = size_ - position_;
    }
    if (count)
        std::memcpy(buffer, data_ + position_, count);
    position_ += count;
    MarkEnd();
    return count;
}

bool MemoryStream::Grow(size_t needed)
{
    if (!owned_ || !(growthFactor_ > 0))
        return false;
    // capacity + capacity × factor, truncated, until the block holds what is
    // needed. A step that adds nothing (an empty block, a tiny factor) or
    // leaves the address range goes straight to what is needed.
    size_t capacity = size_;
    while (capacity < needed) {
        // From 100 bytes with factor 0.5 and 200 needed, the capacity goes to 150 and then 225.
        double grown = double(capacity) + double(capacity) * double(growthFactor_);
        if (!(grown < double(std::numeric_limits<size_t>::max())) || size_t(grown) <= capacity) {
            capacity = needed;
            break;
        }
        capacity = size_t(grown);
    }
    auto* block = static_cast<unsigned char*>(std::calloc(capacity, 1));
    if (!block)
        return false;
    // Only the bytes before the position are kept, because the write that caused the growth
    // replaces everything from there to the old end. Pointers taken from Data() earlier are stale
    // once the old block is freed.
    if (position_)
        std::memcpy(block, data_, position_);
    std::free(data_);
    data_ = block;
    size_ = capacity;
    state_ = StreamOpen;
    return true;
}

size_t MemoryStream::Write(const void* buffer, size_t count)
{
    if (!CanTransfer())
        return 0;
    // The sum of position and count is tested for wrap-around before Grow gets it.
    if (count > size_ - position_ &&
        (count > std::numeric_limits<size_t>::max() - position_ || !Grow(position_ + count))) {
        state_ = StreamError;
        count = size_ - position_;
    }
    if (count)
        std::memcpy(data_ + position_, buffer, count);
    position_ += count;
    MarkEnd();
    return count;
}

int64_t MemoryStream::Tell() { return state_ == StreamClosed ? -1 : int64_t(position_); }

void MemoryStream::Seek(int64_t offset, int origin)
{
    if (state_ == StreamClosed)
        return;
    if (origin == SeekFromCurrent && !CanTransfer())
        return;
    // With size 10, an offset of -3 from the end gives position 7 and the open state; an offset of
    // 0 gives 10 and the at-end state.
    int64_t base = origin == SeekFromStart ? 0 : origin == SeekFromEnd ? int64_t(size_) : int64_t(position_);
    int64_t target = base;
    if (origin >= SeekFromStart && origin <= SeekFromEnd && __builtin_add_overflow(base, offset, &target)) {
        state_ = StreamError;
        return;
    }
    if (target < 0 || uint64_t(target) > size_) {
        state_ = StreamError;
        return;
    }
    position_ = size_t(target);
    state_ = position_ == size_ ? StreamAtEnd : StreamOpen;
}

} // namespace OV::GP

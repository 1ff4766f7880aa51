/*
 * Holds a block of raw bytes and reads and writes numbers and text of either byte order in it.
 * Allocate, Resize, appending, Replace and padding come down to Reallocate, which decides whether
 * the block is kept or exchanged and zeroes what is new. Numbers pass through Load and Store,
 * which ask At for a pointer and do nothing when it answers null. The block copies clip their
 * ranges themselves and do not pass through At, so they are not counted as typed accesses. A
 * pointer into the bytes may be stale after any change of size.
 */
#include "converter/files/ByteBuffer.h"

#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"
#include "platform/os/Windows1252.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr int64_t MaximumSize = INT32_MAX;

// One counter per thread, so counting needs no lock and a thread sees its own accesses alone.
thread_local uint64_t typedAccesses = 0;

} // namespace

// Moving the pointer empties only data_; size and capacity have to be zeroed by hand, or the
// source would claim bytes it no longer owns.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0))
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

uint64_t ByteBuffer::TypedAccesses() { return typedAccesses; }

const uint8_t* ByteBuffer::At(int64_t offset, int64_t count) const
{
    // Counted before the check, so refused accesses count too.
    ++typedAccesses;
    // Comparing with size_ - offset avoids a sum that could overflow. An offset equal to the size
    // passes only with a count of 0.
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset)
        return nullptr;
    return data_.get() + offset;
}

uint8_t* ByteBuffer::At(int64_t offset, int64_t count)
{
    // Going through the const form keeps a single bounds check and counts the access once.
    return const_cast<uint8_t*>(std::as_const(*this).At(offset, count));
}

void ByteBuffer::Reallocate(int64_t size, int64_t keep)
{
    // Callers add sizes in 64 bits, so a sum past the limit arrives here intact and is refused
    // before it is narrowed to 32 bits.
    if (size > MaximumSize)
        throw std::bad_alloc();
    if (size <= 0) {
        Free();
        return;
    }
    // No more can be kept than was held or than fits the new size; a keep above 0 therefore also
    // means that data_ is not null.
    keep = std::clamp<int64_t>(keep, 0, std::min<int64_t>(size, size_));
    // With a capacity of 100, sizes 50 to 100 stay in the same block. The bytes after keep must be
    // cleared here, because the block may still hold old ones: cut from 10 to 6 and grown to 9,
    // bytes 6 to 8 read as zero.
    if (data_ && size <= capacity_ && size >= capacity_ / 2) {
        std::memset(data_.get() + keep, 0, static_cast<std::size_t>(size - keep));
        size_ = static_cast<int32_t>(size);
        return;
    }
    // Zeroed allocation: large buffers get fresh pages from the system,
    // which cost nothing until written (a volume image of 500 MB is not
    // cleared only to be filled).
    Bytes bytes(static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1)));
    if (!bytes)
        throw std::bad_alloc();
    if (keep > 0)
        std::memcpy(bytes.get(), data_.get(), static_cast<std::size_t>(keep));
    // The old block is released only now, after its bytes were copied; had the allocation thrown,
    // the buffer would be unchanged.
    data_ = std::move(bytes);
    size_ = static_cast<int32_t>(size);
    capacity_ = size_;
}

void ByteBuffer::Allocate(int32_t size) { Reallocate(size, 0); }

void ByteBuffer::Resize(int32_t size) { Reallocate(size, size_); }

namespace {

// The count of bytes both ranges hold inside their buffers; 0 when either
// offset or the count is negative.
int64_t BoundedCount(int32_t sourceSize, int32_t sourceOffset, int32_t count, int32_t targetSize, int32_t targetOffset)
{
    if (sourceOffset < 0 || targetOffset < 0 || count <= 0)
        return 0;
    // The differences are taken in 64 bits and may be negative for an offset past the end, which
    // the outer max turns into 0. Ten bytes from offset 8 of a 12-byte source leave 4.
    return std::max<int64_t>(0, std::min({int64_t(count), int64_t(sourceSize) - sourceOffset,
                                          int64_t(targetSize) - targetOffset}));
}

} // namespace

void ByteBuffer::CopyBytes(const ByteBuffer& source, int32_t sourceOffset, int32_t count, ByteBuffer& target,
                           int32_t targetOffset)
{
    const int64_t n = BoundedCount(source.size_, sourceOffset, count, target.size_, targetOffset);
    // The count is above 0 only when both buffers hold bytes, so memcpy is not handed a null
    // pointer.
    if (n > 0)
        std::memcpy(target.data_.get() + targetOffset, source.data_.get() + sourceOffset, static_cast<std::size_t>(n));
}

// The count comes first and the target before the source, unlike in CopyBytes.
void ByteBuffer::MoveBytes(int32_t count, int32_t sourceOffset, ByteBuffer& target, int32_t targetOffset,
                           const ByteBuffer& source)
{
    const int64_t n = BoundedCount(source.size_, sourceOffset, count, target.size_, targetOffset);
    if (n > 0)
        std::memmove(target.data_.get() + targetOffset, source.data_.get() + sourceOffset, static_cast<std::size_t>(n));
}

void ByteBuffer::Free()
{
    data_.reset();
    size_ = 0;
    capacity_ = 0;
}

void ByteBuffer::AppendTo(ByteBuffer& target) const { AppendPaddedTo(target, false); }

void ByteBuffer::AppendPaddedTo(ByteBuffer& target, bool padToEven) const
{
    const int64_t count = size_;
    // The parity is that of the bytes appended, not of the target's size: 3 bytes are added as 4,
    // even to a target of odd size. The pad byte is not written below; it is the zero Reallocate
    // leaves.
    const int64_t added = padToEven && count % 2 != 0 ? count + 1 : count;
    if (added == 0)
        return;
    // Appending a buffer to itself copies the bytes it held before.
    ByteBuffer copy;
    const uint8_t* source = data_.get();
    // Growing the target may free the very block source points to, so a buffer appended to itself
    // is copied first.
    if (&target == this) {
        copy.Reallocate(count, 0);
        std::memcpy(copy.data_.get(), source, static_cast<std::size_t>(count));
        source = copy.data_.get();
    }
    const int64_t start = target.size_;
    target.Reallocate(start + added, start);
    std::memcpy(target.data_.get() + start, source, static_cast<std::size_t>(count));
}

void ByteBuffer::RemoveRange(int32_t offset, int32_t count)
{
    if (offset < 0 || offset >= size_ || count < 0)
        return;
    if (int64_t(offset) + count <= size_) {
        // The tail moves down before the size shrinks, since Resize keeps only the front. Removing
        // 3 bytes at 2 from 10 moves bytes 5 to 9 to 2 to 6 and leaves 7.
        std::memmove(data_.get() + offset, data_.get() + offset + count,
                     static_cast<std::size_t>(size_ - offset - count));
        Resize(size_ - count);
    } else
        Resize(offset);
}

void ByteBuffer::Replace(const ByteBuffer& replacement, int32_t offset, int32_t count)
{
    offset = std::clamp(offset, 0, size_);
    // Depends on the offset clamped just before: the count can then reach the end at most. A
    // negative offset becomes 0 without shortening the count.
    count = std::clamp(count, 0, size_ - offset);
    const int64_t tail = int64_t(size_) - offset - count;
    const int64_t newSize = int64_t(size_) - count + replacement.size_;
    // The result is built apart and moved in at the end, so the replacement may be this buffer
    // itself, and a failed allocation leaves the old bytes in place.
    ByteBuffer result;
    result.Reallocate(newSize, 0);
    if (newSize == 0) {
        *this = std::move(result);
        return;
    }
    if (offset > 0)
        std::memcpy(result.data_.get(), data_.get(), static_cast<std::size_t>(offset));
    if (replacement.size_ > 0)
        std::memcpy(result.data_.get() + offset, replacement.data_.get(), static_cast<std::size_t>(replacement.size_));
    if (tail > 0)
        std::memcpy(result.data_.get() + offset + replacement.size_, data_.get() + offset + count,
                    static_cast<std::size_t>(tail));
    *this = std::move(result);
}

void ByteBuffer::PadToMultiple(int32_t unit)
{
    if (unit > 0 && size_ % unit != 0)
        Reallocate(int64_t(size_) + unit - size_ % unit, size_);
}

void ByteBuffer::PutTextAtOffset(std::string_view text, int32_t offset)
{
    // The text ends at its first zero character, if it has one. No terminator is written, and
    // bytes behind a shorter text keep their old values.
    text = text.substr(0, text.find('\0'));
    if (text.empty() || offset < 0 || offset >= size_)
        return;
    std::size_t count = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size_ - offset));
    std::memcpy(data_.get() + offset, text.data(), count);
}

void ByteBuffer::PutAnsiText(std::u16string_view text, int32_t offset)
{
    PutTextAtOffset(os::Utf16ToWindows1252(text), offset);
}

void ByteBuffer::PutAnsiTextFixed(std::u16string_view text, int32_t offset, int32_t length)
{
    PutWideAsAnsi(text, offset, length);
}

void ByteBuffer::PutWideAsAnsi(std::u16string_view text, int32_t offset, int32_t length)
{
    if (length <= 0)
        return;
    std::string bytes = os::Utf16ToWindows1252(text);
    // Cuts or pads to the field: five characters in a field of 8 are followed by three zeros,
    // while a text that fills the field has no zero after it.
    bytes.resize(static_cast<std::size_t>(length), '\0');
    for (int32_t i = 0; i < length; ++i)
        if (uint8_t* p = At(int64_t(offset) + i, 1))
            *p = static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]);
}

void ByteBuffer::Put7BitText(std::u16string_view text, int32_t offset)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (uint8_t* p = At(int64_t(offset) + 2 * int64_t(i), 1))
            *p = static_cast<uint8_t>(text[i] & 0x7F);
}

std::u16string ByteBuffer::GetText(int32_t stride, int32_t offset, int32_t length) const
{
    return ReadText(stride, offset, length, false, false);
}

std::u16string ByteBuffer::ReadText(int32_t stride, int32_t offset, int32_t length, bool keepTrailingSpaces,
                                    bool validFileName) const
{
    std::u16string text;
    if (size_ == 0 || offset < 0 || offset >= size_ || length <= 0)
        return text;
    stride = std::max(stride, 1);
    for (int64_t i = 0; i < length; ++i) {
        // The position is computed in 64 bits, so a long text with a wide stride cannot wrap;
        // running off the end finishes the text like a zero byte.
        const uint8_t* p = At(offset + i * stride, 1);
        if (!p || *p == 0)
            break;
        text.push_back(*p == 127 ? u'-' : *p < 32 ? u' ' : os::Windows1252ToUnicode(*p));
    }
    // Control bytes have become spaces by now, so those at the end are trimmed as well: A, B, 9
    // reads as "AB".
    if (!keepTrailingSpaces)
        text = TextUtil::TrimRight(text);
    return validFileName ? PathUtil::MakeValidFileName(text) : text;
}

uint32_t ByteBuffer::Load(int32_t offset, int width, bool bigEndian) const
{
    const uint8_t* p = At(offset, width);
    if (!p)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | p[bigEndian ? i : width - 1 - i];
    return value;
}

void ByteBuffer::Store(int32_t offset, uint32_t value, int width, bool bigEndian)
{
    if (uint8_t* p = At(offset, width))
        for (int i = 0; i < width; ++i)
            p[bigEndian ? width - 1 - i : i] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t ByteBuffer::GetInt32LE(int32_t offset) const { return GetIntLE(offset, 4); }

int32_t ByteBuffer::GetIntLE(int32_t offset, int width) const
{
    if (width < 1 || width > 4)
        return 0;
    uint32_t value = Load(offset, width, false);
    // Copies bit 23 into the top byte: FF FF FF reads as -1, and 00 00 80 as -8388608.
    if (width == 3 && (value & 0x800000))
        value |= 0xFF000000u;
    return static_cast<int32_t>(value);
}

uint32_t ByteBuffer::GetUInt32BE(int32_t offset) const { return Load(offset, 4, true); }

int16_t ByteBuffer::GetInt16BE(int32_t offset) const { return static_cast<int16_t>(GetUInt16BE(offset)); }

int16_t ByteBuffer::GetInt16LE(int32_t offset) const { return static_cast<int16_t>(GetUInt16LE(offset)); }

uint16_t ByteBuffer::GetUInt16BE(int32_t offset) const { return static_cast<uint16_t>(Load(offset, 2, true)); }

uint16_t ByteBuffer::GetUInt16LE(int32_t offset) const { return static_cast<uint16_t>(Load(offset, 2, false)); }

// Reinterprets the bits and converts nothing: 3F 80 00 00 reads as 1.0.
float ByteBuffer::GetFloatBE(int32_t offset) const { return std::bit_cast<float>(GetUInt32BE(offset)); }

float ByteBuffer::GetFloatLE(int32_t offset) const { return std::bit_cast<float>(Load(offset, 4, false)); }

double ByteBuffer::GetDoubleBE(int32_t offset) const
{
    // All eight bytes are checked first; otherwise a value cut by the end would combine a real
    // upper half with a zero lower one.
    if (!At(offset, 8))
        return 0;
    return std::bit_cast<double>(uint64_t(Load(offset, 4, true)) << 32 | Load(offset + 4, 4, true));
}

void ByteBuffer::PutInt32LE(int32_t offset, int32_t value) { Store(offset, static_cast<uint32_t>(value), 4, false); }

void ByteBuffer::PutInt32BE(int32_t offset, int32_t value) { Store(offset, static_cast<uint32_t>(value), 4, true); }

void ByteBuffer::PutInt16LE(int32_t offset, int16_t value) { Store(offset, static_cast<uint16_t>(value), 2, false); }

void ByteBuffer::PutInt16BE(int32_t offset, int16_t value) { Store(offset, static_cast<uint16_t>(value), 2, true); }

int32_t ByteBuffer::GetPacked20(int32_t offset) const
{
    const uint8_t* b = At(offset, 4);
    // Bytes 12 34 56 78 (hex) give 0x567923; the low four bits of the second byte are dropped.
    return b ? b[0] * 16 + b[3] * 256 + b[2] * 65536 + b[1] / 16 : 0;
}

int32_t ByteBuffer::GetPackedShifted(int32_t offset) const
{
    const uint8_t* b = At(offset, 4);
    // Bytes 12 34 56 78 (hex) give 0x792560; the second byte plays no part.
    return b ? ((b[0] + b[3] * 16) * 256 + b[2]) * 16 : 0;
}

int64_t ByteBuffer::GetClusterPosition(int32_t offset) const
{
    const uint8_t* b = At(offset, 8);
    // An exponent beyond any medium's cluster size reads as no position.
    if (!b || b[7] > 40)
        return 0;
    const int64_t cluster = Load(offset, 2, false), block = Load(offset + 2, 2, false), inBlock = Load(offset + 4, 2, false);
    // With exponent 9 a cluster has 32768 bytes, so cluster 4, block 4, byte 160 is 3 * 32768 + 3
    // * 512 + 160 = 100000. The limit of 40 keeps the product within 64 bits.
    return (cluster - 1) * (int64_t(1) << (b[7] + 6)) + (block - 1) * 512 + inBlock;
}

void ByteBuffer::PutClusterPosition(int32_t offset, int64_t position, int exponent)
{
    // The whole record is checked before the first store, so it is not left half written. Byte 6
    // is neither read nor changed.
    uint8_t* b = At(offset, 8);
    if (!b || exponent < 0 || exponent > 40 || position < 0)
        return;
    // The exact inverse of the reading: the cluster and the block that hold
    // the position, counted from 1, and the byte inside the block.
    const int64_t clusterSize = int64_t(1) << (exponent + 6);
    const int64_t inCluster = position % clusterSize;
    Store(offset, static_cast<uint32_t>(position / clusterSize + 1), 2, false);
    Store(offset + 2, static_cast<uint32_t>(inCluster / 512 + 1), 2, false);
    Store(offset + 4, static_cast<uint32_t>(inCluster % 512), 2, false);
    b[7] = static_cast<uint8_t>(exponent);
}

void ByteBuffer::SwapSampleByteOrder(int bitsPerSample)
{
    if (bitsPerSample < 16)
        return;
    const int width = bitsPerSample == 24 ? 3 : bitsPerSample == 32 ? 4 : 2;
    // The 64-bit position keeps at + width from overflowing near the largest size. Seven bytes of
    // 24-bit data have two groups reversed and the last byte left.
    for (int64_t at = 0; at + width <= size_; at += width)
        std::reverse(data_.get() + at, data_.get() + at + width);
}

void ByteBuffer::SwapByteOrder16() { SwapSampleByteOrder(16); }

/*
 * Builds numbers and texts from raw stream bytes. The numeric readers go through ReadUnsigned,
 * which assembles bytes in the chosen order, then narrow or reinterpret the result; the two text
 * readers get their length that way and fetch the characters in bulk. A 0 can be a stored value or
 * a failed read, so the stream's state tells them apart.
 */
#include "gp/src/Streams/BinaryReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace OV::GP {

size_t BinaryReader::ReadBytes(void* buffer, size_t count)
{
    return stream_ ? stream_->Read(buffer, count) : 0;
}

int64_t BinaryReader::RemainingBytes()
{
    if (stream_ == nullptr)
        return 0;
    int64_t position = stream_->Tell();
    if (position < 0)
        return -1;
    // The end is found by seeking there, so the old position has to be restored before anything
    // else reads.
    stream_->Seek(0, SeekFromEnd);
    int64_t end = stream_->Tell();
    stream_->Seek(position, SeekFromStart);
    if (end < position || stream_->Tell() != position)
        return -1;
    return end - position;
}

uint64_t BinaryReader::ReadUnsigned(size_t count)
{
    unsigned char bytes[8] = {};
    if (ReadBytes(bytes, count) != count)
        return 0;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        // The bytes 12 34 (hex) give 0x3412 with the least significant first and 0x1234 in the
        // other order.
        size_t significance = byteOrder_ == LeastSignificantFirst ? i : count - 1 - i;
        value |= uint64_t(bytes[i]) << (8 * significance);
    }
    return value;
}

int8_t BinaryReader::ReadInt8() { return int8_t(ReadUnsigned(1)); }
uint8_t BinaryReader::ReadUInt8() { return uint8_t(ReadUnsigned(1)); }
uint16_t BinaryReader::ReadUInt16() { return uint16_t(ReadUnsigned(2)); }
int32_t BinaryReader::ReadInt32() { return int32_t(ReadUnsigned(4)); }
uint32_t BinaryReader::ReadUInt32() { return uint32_t(ReadUnsigned(4)); }
float BinaryReader::ReadFloat() { return std::bit_cast<float>(uint32_t(ReadUnsigned(4))); }
double BinaryReader::ReadDouble() { return std::bit_cast<double>(ReadUnsigned(8)); }

std::string BinaryReader::ReadString()
{
    constexpr size_t Chunk = 65536;
    int32_t length = ReadInt32();
    std::string text;
    size_t remaining = length > 0 ? size_t(length) : 0;
    // A length of 100000 is read as 65536 and then 34464 characters.
    while (remaining > 0) {
        size_t start = text.size();
        size_t step = std::min(remaining, Chunk);
        text.resize(start + step);
        size_t got = ReadBytes(text.data() + start, step);
        if (got < step) {
            text.resize(start + got);
            break;
        }
        remaining -= step;
    }
    return text;
}

std::unique_ptr<char[]> BinaryReader::ReadShortString()
{
    size_t length = ReadUInt8();
    // The array starts zeroed with one byte to spare, so it stays terminated after a short read.
    auto text = std::make_unique<char[]>(length + 1);
    ReadBytes(text.get(), length);
    return text;
}

} // namespace OV::GP

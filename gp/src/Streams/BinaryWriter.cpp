/*
 * Breaks numbers into bytes in the chosen order and hands them to the stream in one write. The
 * number writers return nothing, so a failed transfer shows only in the stream's state.
 */
#include "gp/src/Streams/BinaryWriter.h"

#include <bit>
#include <limits>

namespace OV::GP {

size_t BinaryWriter::WriteBytes(const void* buffer, size_t count)
{
    return stream_ ? stream_->Write(buffer, count) : 0;
}

void BinaryWriter::WriteUnsigned(uint64_t value, size_t count)
{
    unsigned char bytes[8];
    for (size_t i = 0; i < count; ++i) {
        size_t significance = byteOrder_ == LeastSignificantFirst ? i : count - 1 - i;
        // 0x1234 in 4 bytes becomes 34 12 00 00 with the least significant first, else 00 00 12
        // 34.
        bytes[i] = static_cast<unsigned char>(value >> (8 * significance));
    }
    WriteBytes(bytes, count);
}

void BinaryWriter::WriteUInt8(uint8_t value) { WriteUnsigned(value, 1); }
void BinaryWriter::WriteBool(bool value) { WriteUnsigned(value ? 1 : 0, 1); }
void BinaryWriter::WriteUInt32(uint32_t value) { WriteUnsigned(value, 4); }
void BinaryWriter::WriteDouble(double value) { WriteUnsigned(std::bit_cast<uint64_t>(value), 8); }

bool BinaryWriter::WriteString(const std::string& text)
{
    // Checked before the length goes out, so a refused text leaves the stream untouched.
    if (text.size() > size_t(std::numeric_limits<int32_t>::max()))
        return false;
    WriteUnsigned(text.size(), 4);
    if (!text.empty())
        WriteBytes(text.data(), text.size());
    return true;
}

} // namespace OV::GP

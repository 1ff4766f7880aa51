#pragma once
// Typed reads from a base-library stream in either byte order. Byte order 1
// stores the least significant byte first; any other value stores the most
// significant byte first. A read that gets fewer bytes than it needs leaves
// the stream in state 3 and answers 0 (an empty or shortened text).

#include "gp/src/Streams/GPStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace OV::GP {

constexpr int32_t LeastSignificantFirst = 1;
constexpr int32_t MostSignificantFirst = 2;

class BinaryReader {
public:
    explicit BinaryReader(Stream* stream = nullptr) : stream_(stream) {}
    virtual ~BinaryReader() = default;

    Stream* GetStream() const { return stream_; }
    void SetStream(Stream* stream) { stream_ = stream; }
    int32_t GetByteOrder() const { return byteOrder_; }
    void SetByteOrder(int32_t byteOrder) { byteOrder_ = byteOrder; }

    int8_t ReadInt8();
    uint8_t ReadUInt8();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadFloat();
    double ReadDouble();
    // A 32-bit length, then that many characters. The text grows only as
    // its characters arrive, so a damaged length cannot claim more memory
    // than the stream holds; a negative length reads as an empty text.
    std::string ReadString();
    // An 8-bit length, then that many characters, as a zero-terminated array.
    std::unique_ptr<char[]> ReadShortString();
    // Answers the bytes read, fewer at the end of the stream.
    size_t ReadBytes(void* buffer, size_t count);
    // The bytes from the position to the end of the stream, so that a count
    // read from a file can be checked before it is used; -1 when the stream
    // cannot tell. The position stays.
    int64_t RemainingBytes();

private:
    // The value of `count` bytes in the reader's byte order; 0 on a short read.
    uint64_t ReadUnsigned(size_t count);

    Stream* stream_;
    int32_t byteOrder_ = LeastSignificantFirst;
};

} // namespace OV::GP

#pragma once
// Typed writes to a base-library stream in either byte order (see
// BinaryReader for the meaning of the byte-order word).

#include "gp/src/Streams/BinaryReader.h"

#include <string>

namespace OV::GP {

class BinaryWriter {
public:
    explicit BinaryWriter(Stream* stream = nullptr) : stream_(stream) {}
    virtual ~BinaryWriter() = default;

    Stream* GetStream() const { return stream_; }
    void SetStream(Stream* stream) { stream_ = stream; }
    int32_t GetByteOrder() const { return byteOrder_; }
    void SetByteOrder(int32_t byteOrder) { byteOrder_ = byteOrder; }

    void WriteUInt8(uint8_t value);
    // 1 for true, 0 for false.
    void WriteBool(bool value);
    void WriteUInt32(uint32_t value);
    void WriteDouble(double value);
    // A 32-bit length, then the characters. A text longer than the length
    // can say (2^31 - 1, as readers take it signed) writes nothing and
    // answers false.
    bool WriteString(const std::string& text);
    // Answers the bytes written.
    size_t WriteBytes(const void* buffer, size_t count);

private:
    void WriteUnsigned(uint64_t value, size_t count);

    Stream* stream_;
    int32_t byteOrder_ = LeastSignificantFirst;
};

} // namespace OV::GP

#pragma once
// Records of the widget library built byte by byte in the test, read from
// and written to memory through the base library's readers and writers.

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Streams/MemoryStream.h"

#include <cstdint>
#include <functional>
#include <string>

namespace RecordTesting {

// Little-endian unless told otherwise.
class Bytes {
public:
    explicit Bytes(bool mostSignificantFirst = false) : big_(mostSignificantFirst) {}
    Bytes& U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data += char(value >> (8 * (big_ ? 3 - i : i)));
        return *this;
    }
    Bytes& I32(int32_t value) { return U32(uint32_t(value)); }
    Bytes& U8(uint8_t value)
    {
        data += char(value);
        return *this;
    }
    // An 8-bit length, then the characters.
    Bytes& Short(const std::string& text)
    {
        data += char(text.size());
        data += text;
        return *this;
    }
    // A 32-bit length, then the characters.
    Bytes& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        data += text;
        return *this;
    }
    Bytes& Raw(const std::string& bytes)
    {
        data += bytes;
        return *this;
    }
    std::string data;

private:
    bool big_;
};

struct ReadOutcome {
    bool result;
    // Where the stream stood afterwards.
    int64_t position;
};

// Reads the bytes (a copy, so that a read past them would be caught) with
// the given byte order.
inline ReadOutcome ReadFrom(const std::string& bytes, const std::function<bool(OV::GP::BinaryReader&)>& read,
                            int32_t byteOrder = OV::GP::LeastSignificantFirst)
{
    std::string copy = bytes;
    OV::GP::MemoryStream stream;
    stream.OpenOnData(OV::GP::StreamModeRead, copy.empty() ? nullptr : copy.data(), copy.size());
    OV::GP::BinaryReader reader(&stream);
    reader.SetByteOrder(byteOrder);
    bool result = read(reader);
    return {result, stream.Tell()};
}

// What the writer produced; the result of the write goes to *result.
inline std::string WrittenBy(const std::function<bool(OV::GP::BinaryWriter&)>& write, bool* result = nullptr,
                             int32_t byteOrder = OV::GP::LeastSignificantFirst)
{
    OV::GP::MemoryStream stream;
    stream.OpenGrowable(OV::GP::StreamModeWrite, 16, 2.0f);
    OV::GP::BinaryWriter writer(&stream);
    writer.SetByteOrder(byteOrder);
    bool ok = write(writer);
    if (result != nullptr)
        *result = ok;
    return std::string(reinterpret_cast<const char*>(stream.Data()), size_t(stream.Tell()));
}

} // namespace RecordTesting

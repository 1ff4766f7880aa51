#pragma once
// Field reads of the widget library's resource records: a field takes the
// value read only when the stream delivered it, so a cut record keeps what
// was read before the cut and nothing after it. Also the saturating sums
// that keep coordinates read from a record inside 32 bits.

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Common/FatalError.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace OV::VGX {

// One 32-bit word into the field; false, the field unchanged, at a cut.
template <class Field>
bool ReadWordInto(OV::GP::BinaryReader& reader, Field& field)
{
    Field value = Field(reader.ReadInt32());
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    field = value;
    return true;
}

// A record's version word; false, the version unchanged, at a cut. A
// version newer than this build knows ends the process: its layout is
// unknown, and reading on would take its fields for others.
inline bool ReadRecordVersion(OV::GP::BinaryReader& reader, uint32_t& version, uint32_t newest, const char* source,
                              int line, const char* message)
{
    if (!ReadWordInto(reader, version))
        return false;
    if (version > newest)
        OV::GP::FatalError(source, line, message);
    return true;
}

// A string with a 32-bit length; a cut string is not taken.
inline bool ReadStringInto(OV::GP::BinaryReader& reader, std::string& field)
{
    std::string value = reader.ReadString();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    field = std::move(value);
    return true;
}

inline int32_t ClampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace OV::VGX

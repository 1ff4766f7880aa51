/*
 * Moves a font map entry's single word through the stream, judging success by the stream's state
 * afterwards.
 */
#include "vgx/src/Fonts/FontLibrary.h"

namespace OV::VGX {

bool FontEntry::Read(OV::GP::BinaryReader& reader)
{
    // The result is discarded; reading just advances the stream.
    reader.ReadUInt32();
    return OV::GP::StreamIsGood(reader.GetStream());
}

bool FontEntry::Write(OV::GP::BinaryWriter& writer)
{
    writer.WriteUInt32(0);
    return OV::GP::StreamIsGood(writer.GetStream());
}

} // namespace OV::VGX

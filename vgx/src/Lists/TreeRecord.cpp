// The tree's record: version 4 written, versions 1 to 4 read. A cut record
// keeps what was read before the cut.
#include "vgx/src/Lists/TreeControl.h"

#include "vgx/src/Detail/RecordFields.h"

namespace OV::VGX {

namespace {

constexpr uint32_t RecordVersion = 4;
// Written for a word no reader uses.
constexpr uint32_t UnusedWord = 1;

// The field changes only after the stream check, so a cut record leaves it with the value it had
// before.
bool ReadByteInto(OV::GP::BinaryReader& reader, uint8_t& field)
{
    uint8_t value = reader.ReadUInt8();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    field = value;
    return true;
}

} // namespace

// A version 2 record ends after markColour, version 3 adds two words, and version 4 puts one byte
// before those two.
bool TreeControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, RecordVersion, "TreeControl_VGX", __LINE__,
                           "Invalid Tree control resource version!"))
        return false;
    // Version 1 stores nothing beyond its number, so the current settings stay and no repaint is
    // asked for.
    if (version < 2)
        return true;
    uint8_t multiple = 0;
    int32_t pictureId = 0;
    uint32_t thumbColour = 0;
    if (!ReadByteInto(reader, multiple))
        return false;
    multipleSelection = multiple != 0;
    if (!ReadWordInto(reader, rowGap) || !ReadWordInto(reader, iconGap) || !ReadWordInto(reader, indent) ||
        !ReadWordInto(reader, pictureId))
        return false;
    SetIconPicture(pictureId);
    if (!ReadWordInto(reader, backgroundColour) || !ReadWordInto(reader, thumbColour))
        return false;
    view_.SetThumbAndButtonColor(thumbColour);
    if (!ReadWordInto(reader, selectionColour) || !ReadWordInto(reader, markColour))
        return false;
    // This test must come before the version 3 one, because the byte precedes the two words in a
    // version 4 record.
    if (version >= 4 && !ReadByteInto(reader, storedFlag))
        return false;
    if (version >= 3) {
        uint32_t unused = 0;
        int32_t fontId = 0;
        if (!ReadWordInto(reader, unused) || !ReadWordInto(reader, fontId))
            return false;
        SetFont(fontId);
    }
    Invalidate(0);
    return OV::GP::StreamIsGood(reader.GetStream());
}

// The order must mirror Read for version 4: after the control part come 4 + 1 + 16 + 16 + 1 + 4 +
// 4 = 46 bytes.
bool TreeControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    writer.WriteUInt32(RecordVersion);
    writer.WriteUInt8(multipleSelection ? 1 : 0);
    for (int32_t value : {rowGap, iconGap, indent, icons_.id})
        writer.WriteUInt32(uint32_t(value));
    // The thumb colour is asked back from the view, because Read hands it there and keeps no copy
    // in the tree.
    for (uint32_t colour : {backgroundColour, view_.GetThumbColor(), selectionColour, markColour})
        writer.WriteUInt32(colour);
    writer.WriteUInt8(storedFlag);
    writer.WriteUInt32(UnusedWord);
    writer.WriteUInt32(uint32_t(font_.id));
    return OV::GP::StreamIsGood(writer.GetStream());
}

} // namespace OV::VGX

// The list's record in a form resource, versions 1 to 9.
#include "gp/src/Common/FatalError.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Detail/RecordFields.h"

namespace OV::VGX {

namespace {

constexpr uint32_t NewestVersion = 9;

// Any value but 0 reads as true; after a failed read the field keeps its old value.
bool ReadByteInto(OV::GP::BinaryReader& reader, bool& field)
{
    uint8_t value = reader.ReadUInt8();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    field = value != 0;
    return true;
}

} // namespace

// The fields come in a fixed order, each present from some version on. One that an older record
// lacks keeps the value it had before the call, and a read that fails midway leaves the earlier
// fields changed.
bool ListControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, NewestVersion, "ListControl_VGX", 1577,
                           "Invalid List control resource version!"))
        return false;
    // Version 0 is refused; a version 1 record holds nothing of the list beyond the version
    // itself.
    if (version == 0)
        return false;
    if (version >= 2 && !headerItem.TextPanelItem::Read(reader))
        return false;
    if (version >= 6) {
        if (!rowItem.TextPanelItem::Read(reader))
            return false;
    } else if (version >= 2) {
        // Versions 2 to 5 stored the row look as a plain text item. Only its font and alignments
        // are carried over; the rest of rowItem stays as it was.
        TextItem text;
        if (!text.Read(reader))
            return false;
        rowItem.SetFont(text.GetFontId(), nullptr, 0);
        rowItem.SetHorizontalAlignment(text.GetHorizontalAlignment());
        rowItem.SetVerticalAlignment(text.GetVerticalAlignment());
    }
    if (version >= 3 && !ReadWordInto(reader, selectionMode))
        return false;
    if (version >= 4 && !(ReadWordInto(reader, columnGap) && ReadWordInto(reader, rowGap)))
        return false;
    if (version >= 7 && !ReadWordInto(reader, iconGap))
        return false;
    if (version >= 5) {
        uint32_t unused = 0;
        if (!(ReadWordInto(reader, highlightColour) && ReadWordInto(reader, lineColour) &&
              ReadWordInto(reader, selectionColour) && ReadWordInto(reader, markColour)))
            return false;
        // Versions 5 to 7 have one more word here. It is read and dropped, since skipping the read
        // would shift bandColour and all that follows by four bytes.
        if (version <= 7 && !ReadWordInto(reader, unused))
            return false;
        if (!(ReadWordInto(reader, bandColour) && ReadByteInto(reader, gridLines) &&
              ReadWordInto(reader, gridColour)))
            return false;
    }
    if (version >= 7 && !(ReadWordInto(reader, iconPicture1Id) && ReadWordInto(reader, iconPicture2Id)))
        return false;
    if (version >= 8 && !ReadByteInto(reader, sortOnHeaderClick))
        return false;
    if (version >= 9 && !ReadByteInto(reader, selectionBehindText))
        return false;
    return OV::GP::StreamIsGood(reader.GetStream());
}

// Writes the newest version whatever version was read, so the order must match the path Read takes
// for version 9: the icon gap is present and the dropped word before bandColour is not. A new
// field needs a higher NewestVersion and its own version test in Read.
bool ListControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    writer.WriteUInt32(NewestVersion);
    if (!headerItem.TextPanelItem::Write(writer) || !rowItem.TextPanelItem::Write(writer))
        return false;
    for (int32_t word : {selectionMode, columnGap, rowGap, iconGap})
        writer.WriteUInt32(uint32_t(word));
    for (uint32_t colour : {highlightColour, lineColour, selectionColour, markColour, bandColour})
        writer.WriteUInt32(colour);
    writer.WriteUInt8(gridLines ? 1 : 0);
    writer.WriteUInt32(gridColour);
    writer.WriteUInt32(uint32_t(iconPicture1Id));
    writer.WriteUInt32(uint32_t(iconPicture2Id));
    writer.WriteUInt8(sortOnHeaderClick ? 1 : 0);
    writer.WriteUInt8(selectionBehindText ? 1 : 0);
    return OV::GP::StreamIsGood(writer.GetStream());
}

} // namespace OV::VGX

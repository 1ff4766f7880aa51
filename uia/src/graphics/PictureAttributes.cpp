/*
 * Stores and copies the description of a picture's frames and borders, apart from its pixels. Read
 * and Write share one field order, so a change to either needs the same change in the other.
 */
#include "uia/src/graphics/PictureAttributes.h"

namespace OV::UIA {

bool PictureAttributes::Read(OV::GP::BinaryReader& reader)
{
    reader.ReadInt32();
    bool hasAlpha = reader.ReadUInt8() != 0;
    int32_t layout = reader.ReadInt32();
    int32_t count = reader.ReadInt32();
    int32_t borders = reader.ReadInt32();
    int32_t top = reader.ReadInt32();
    int32_t bottom = reader.ReadInt32();
    int32_t left = reader.ReadInt32();
    int32_t right = reader.ReadInt32();
    // Nothing is set until the whole record has been read, so a stream that fails midway leaves
    // the old values.
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    SetHasAlpha(hasAlpha);
    SetFrameLayout(layout);
    SetFrameCount(count);
    // The flag word is split into its two known bits; others are dropped.
    SetTopBottomBorders((borders & BorderTopBottom) != 0);
    SetLeftRightBorders((borders & BorderLeftRight) != 0);
    SetTopBorder(top);
    SetBottomBorder(bottom);
    SetLeftBorder(left);
    SetRightBorder(right);
    return true;
}

bool PictureAttributes::Write(OV::GP::BinaryWriter& writer)
{
    writer.WriteUInt32(1);
    writer.WriteBool(hasAlpha_);
    for (int32_t field : {frameLayout_, frameCount_, borderFlags_, topBorder_, bottomBorder_, leftBorder_,
                          rightBorder_})
        writer.WriteUInt32(uint32_t(field));
    return OV::GP::StreamIsGood(writer.GetStream());
}

void PictureAttributes::ApplyAttributes(const PictureAttributes& from)
{
    // The setters are virtual, so a subclass that overrides one sees each value here too.
    SetHasAlpha(from.HasAlpha());
    SetFrameLayout(from.GetFrameLayout());
    SetFrameCount(from.GetFrameCount());
    SetTopBottomBorders((from.GetBorderFlags() & BorderTopBottom) != 0);
    SetLeftRightBorders((from.GetBorderFlags() & BorderLeftRight) != 0);
    SetTopBorder(from.GetTopBorder());
    SetBottomBorder(from.GetBottomBorder());
    SetLeftBorder(from.GetLeftBorder());
    SetRightBorder(from.GetRightBorder());
}

} // namespace OV::UIA

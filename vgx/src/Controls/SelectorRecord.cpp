// The selector's record: the newest layout written, versions 7 to 12 read.
#include "vgx/src/Controls/SelectorControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"

#include <bit>
#include <cmath>

namespace OV::VGX {

namespace {

constexpr uint32_t RecordVersion = 12;
constexpr uint32_t OldestVersion = 7;
constexpr uint32_t ReferenceVersion = 1;

// The field is assigned only after the stream has proved good, so a record that ends too early
// leaves the field with its former value.
bool ReadFloatInto(OV::GP::BinaryReader& reader, float& field)
{
    float value = reader.ReadFloat();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    field = value;
    return true;
}

// A byte, nonzero meaning true.
bool ReadFlagInto(OV::GP::BinaryReader& reader, bool& field)
{
    uint8_t value = reader.ReadUInt8();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    field = value != 0;
    return true;
}

// A 32-bit word, nonzero meaning true.
bool ReadWordFlagInto(OV::GP::BinaryReader& reader, bool& field)
{
    uint32_t value = 0;
    if (!ReadWordInto(reader, value))
        return false;
    field = value != 0;
    return true;
}

// Replaces a NaN or an infinity, which a stored bit pattern can hold, and leaves every finite
// number as it is, also one out of range.
void HoldFinite(float& field, float start)
{
    if (!std::isfinite(field))
        field = start;
}

// Counts 32-bit words, not bytes. The older layouts hold words that this class has no field for,
// and they must still be consumed to reach the next field.
bool Skip(OV::GP::BinaryReader& reader, int words)
{
    for (int i = 0; i < words; ++i) {
        uint32_t ignored = 0;
        if (!ReadWordInto(reader, ignored))
            return false;
    }
    return true;
}

} // namespace

bool SelectorControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, RecordVersion, "SelectorControl_VGX", 1130,
                           "Invalid Selector control resource version!"))
        return false;
    // Refused before any field of the selector is changed; only the control part has been read by
    // then.
    if (version < OldestVersion)
        return false;
    // Not every layout sets these. Versions 7 and 8 assign the drag mode only when it is absolute
    // or rotary, so a relative drag relies on the value set here, and the reset mode is stored
    // from version 12 on.
    vertical = true;
    dragMode = DragRelative;
    resetMode = ResetDoubleClickToZero;
    // The result is kept instead of returned at once, so that the repairs below also run over the
    // fields of a read that broke off halfway.
    bool read = version >= 10   ? ReadCurrent(reader, version)
                : version == 9 ? ReadVersion9(reader)
                : version == 8 ? ReadVersion8(reader)
                               : ReadVersion7(reader);
    // A step count of 0 would leave the value without a divisor.
    if (stepCount_ == 0)
        stepCount_ = 1;
    // Every later division and conversion needs numbers.
    HoldFinite(minimum, StartMinimum);
    HoldFinite(maximum, StartMaximum);
    HoldFinite(dragSpeed, StartSpeed);
    HoldFinite(fineFactor, StartFineFactor);
    // Both limits have been made finite by now, which the call below needs in order to hold the
    // default value between them.
    HoldFinite(defaultValue_, StartDefaultValue);
    // Version 12 stores the default value as given; the range holds it.
    SetDefaultValue(defaultValue_);
    // A failed read leaves here, with a usable step count and finite numbers but without fitting
    // the control to its picture.
    if (!read)
        return false;
    FitToPicture();
    return OV::GP::StreamIsGood(reader.GetStream());
}

// One reader serves three growing layouts: version 10 is the base, 11 puts the background panel
// after the picture id, and 12 appends three fields at the end. The conditions stop at the first
// failure, so fields read before it keep their new values.
bool SelectorControl::ReadCurrent(OV::GP::BinaryReader& reader, uint32_t version)
{
    // The reference version is read only to get past it; no value of it is refused.
    uint32_t referenceVersion = 0;
    if (!ReadWordInto(reader, referenceVersion) || !ReadWordInto(reader, handle_.id))
        return false;
    // A version 10 record has no panel here. Reading one would eat the bytes of the minimum and
    // shift everything after it.
    if (version >= 11 && !background.Read(reader))
        return false;
    if (!ReadFloatInto(reader, minimum) || !ReadFloatInto(reader, maximum) || !ReadWordInto(reader, stepCount_) ||
        !ReadFlagInto(reader, framesMode) || !ReadFlagInto(reader, vertical) || !ReadFlagInto(reader, keyboard) ||
        !ReadFlagInto(reader, hasDisabledFrame) || !ReadWordInto(reader, dragMode) ||
        !ReadFloatInto(reader, dragSpeed) || !ReadWordInto(reader, margin) || !ReadWordInto(reader, rotaryOffsetX) ||
        !ReadWordInto(reader, rotaryOffsetY) || !ReadFlagInto(reader, freeRotation))
        return false;
    // Versions 10 and 11 end here. The reset mode stays as Read has set it, and the fine factor
    // and default value keep what the object held.
    if (version < 12)
        return true;
    return ReadFloatInto(reader, fineFactor) && ReadFloatInto(reader, defaultValue_) &&
           ReadWordInto(reader, resetMode);
}

// Flags are single bytes in this layout, unlike in version 7. The keyboard flag is not part of it
// and keeps its value.
bool SelectorControl::ReadVersion9(OV::GP::BinaryReader& reader)
{
    int32_t pictureId = 0, kind = 0;
    bool byteVertical = true;
    if (!ReadFloatInto(reader, minimum) || !ReadFloatInto(reader, maximum) || !ReadWordInto(reader, stepCount_) ||
        !ReadWordInto(reader, pictureId))
        return false;
    SetHandlePicture(pictureId);
    if (!ReadFlagInto(reader, framesMode) || !Skip(reader, 1) || !ReadWordInto(reader, rotaryOffsetX) ||
        !ReadWordInto(reader, rotaryOffsetY) || !ReadWordInto(reader, kind) || !ReadFlagInto(reader, freeRotation) ||
        !ReadFlagInto(reader, byteVertical) || !ReadFlagInto(reader, hasDisabledFrame) || !Skip(reader, 1) ||
        !ReadWordInto(reader, margin) || !ReadFloatInto(reader, dragSpeed))
        return false;
    // The kind names both the drag and the direction; a rotary knob keeps
    // the direction byte.
    static const struct {
        int32_t dragMode;
        bool vertical;
    } kinds[] = {{DragAbsolute, true}, {DragAbsolute, false}, {DragRelative, true}, {DragRelative, false}};
    // Kinds 0 to 3 index the table: kind 1 gives an absolute drag on a horizontal control, kind 2
    // a relative drag on a vertical one. The direction byte is read but ignored for these.
    if (kind >= 0 && kind < 4) {
        dragMode = kinds[kind].dragMode;
        vertical = kinds[kind].vertical;
        return true;
    }
    // Any kind other than 0 to 4 fails the read, although the fields before it are already stored.
    if (kind != 4)
        return false;
    dragMode = DragRotary;
    vertical = byteVertical;
    return true;
}

bool SelectorControl::ReadVersion8(OV::GP::BinaryReader& reader)
{
    int32_t pictureId = 0;
    bool rotary = false, relative = false;
    if (!ReadFloatInto(reader, minimum) || !ReadFloatInto(reader, maximum) || !ReadWordInto(reader, stepCount_) ||
        !ReadWordInto(reader, pictureId))
        return false;
    SetHandlePicture(pictureId);
    if (!ReadFlagInto(reader, framesMode) || !Skip(reader, 1) || !ReadWordInto(reader, rotaryOffsetX) ||
        !ReadWordInto(reader, rotaryOffsetY) || !ReadFlagInto(reader, rotary) || !ReadFlagInto(reader, freeRotation) ||
        !ReadFlagInto(reader, vertical) || !ReadFlagInto(reader, hasDisabledFrame) || !Skip(reader, 1) ||
        !ReadWordInto(reader, margin) || !ReadFlagInto(reader, relative))
        return false;
    // With frames the control is vertical whatever the record says, and only the rotary flag
    // counts: without it the drag stays relative. Without frames only the relative flag counts, so
    // a rotary flag set there has no effect.
    if (framesMode) {
        vertical = true;
        if (rotary)
            dragMode = DragRotary;
    } else if (!relative) {
        dragMode = DragAbsolute;
    }
    return true;
}

// The layout carries two pictures with a step count each, one for frames and one for a handle. All
// of it is read first, then the frames flag picks one pair and the other is dropped. Minimum,
// maximum and drag speed are not in it and keep their values.
bool SelectorControl::ReadVersion7(OV::GP::BinaryReader& reader)
{
    int32_t framesPicture = 0, framesSteps = 0, handlePicture = 0, handleSteps = 0;
    bool rotary = false, relative = false;
    if (!ReadWordFlagInto(reader, framesMode) || !Skip(reader, 1) || !ReadWordInto(reader, framesPicture) ||
        !Skip(reader, 1) || !ReadWordInto(reader, framesSteps) || !Skip(reader, 3) ||
        !ReadWordInto(reader, rotaryOffsetX) || !ReadWordInto(reader, rotaryOffsetY) || !Skip(reader, 5) ||
        !ReadWordFlagInto(reader, rotary) || !ReadWordFlagInto(reader, freeRotation) ||
        !ReadWordInto(reader, handlePicture) || !Skip(reader, 1) || !ReadWordFlagInto(reader, vertical) ||
        !ReadWordFlagInto(reader, hasDisabledFrame) || !ReadWordInto(reader, handleSteps) ||
        !ReadWordInto(reader, margin) || !Skip(reader, 1) || !ReadWordFlagInto(reader, relative))
        return false;
    if (framesMode) {
        SetHandlePicture(framesPicture);
        stepCount_ = framesSteps;
        vertical = true;
        if (rotary)
            dragMode = DragRotary;
    } else {
        SetHandlePicture(handlePicture);
        stepCount_ = handleSteps;
        if (!relative)
            dragMode = DragAbsolute;
    }
    return true;
}

// The order must match ReadCurrent field by field. A change to either needs the same change in the
// other, and a new version number so that stored records stay readable.
bool SelectorControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    writer.WriteUInt32(RecordVersion);
    writer.WriteUInt32(ReferenceVersion);
    writer.WriteUInt32(uint32_t(handle_.id));
    if (!background.Write(writer))
        return false;
    writer.WriteUInt32(std::bit_cast<uint32_t>(minimum));
    writer.WriteUInt32(std::bit_cast<uint32_t>(maximum));
    writer.WriteUInt32(uint32_t(stepCount_));
    for (bool flag : {framesMode, vertical, keyboard, hasDisabledFrame})
        writer.WriteBool(flag);
    writer.WriteUInt32(uint32_t(dragMode));
    writer.WriteUInt32(std::bit_cast<uint32_t>(dragSpeed));
    writer.WriteUInt32(uint32_t(margin));
    writer.WriteUInt32(rotaryOffsetX);
    writer.WriteUInt32(rotaryOffsetY);
    writer.WriteBool(freeRotation);
    writer.WriteUInt32(std::bit_cast<uint32_t>(fineFactor));
    writer.WriteUInt32(std::bit_cast<uint32_t>(defaultValue_));
    writer.WriteUInt32(uint32_t(resetMode));
    // The single writes are not checked; the state of the stream at the end answers for them.
    return OV::GP::StreamIsGood(writer.GetStream());
}

} // namespace OV::VGX

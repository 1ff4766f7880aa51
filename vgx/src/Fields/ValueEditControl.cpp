/*
 * Keeps a numeric field's value inside its two bounds, shows it as text and stores the field's
 * settings in a versioned record. The setters for bounds, format and type end in SetValue, which
 * clamps the value, formats it into the item's text and can tell the listeners, so a changed
 * setting acts on the current value at once. SetValue copies a bound when it clamps, so the bounds
 * have to be rebuilt for a new type before the value passes through it. Read and Write go through
 * the same fields in the same order for a given version, and a change to one needs the matching
 * change in the other.
 */
#include "vgx/src/Fields/ValueEditControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Fields/LineEditDrawing.h"
#include "vgx/src/Fields/ValueFormatCheck.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace OV::VGX {

namespace {

constexpr uint32_t NewestVersion = 4;
constexpr uint32_t TypedFloatBoundsVersion = 3;
// The library versions whose writers still wrote float bounds.
constexpr uint32_t FloatBoundsTargets[] = {0x3000000, 0x3000004};
constexpr int32_t BlinkTimer = 0;
constexpr uint32_t BlinkPeriod = 10;

// The field is assigned after the stream has been checked, so a record that is cut short leaves it
// with its former value and not with whatever the failed read returned.
template <class Field>
bool ReadInto(OV::GP::BinaryReader& reader, Field& field, Field (OV::GP::BinaryReader::*read)())
{
    Field value = (reader.*read)();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    field = value;
    return true;
}

bool ReadFlag(OV::GP::BinaryReader& reader, bool& flag)
{
    uint8_t byte = 0;
    if (!ReadInto(reader, byte, &OV::GP::BinaryReader::ReadUInt8))
        return false;
    // A non-zero byte of whatever size counts as set, so 2 reads like 1, although Write stores 0
    // or 1.
    flag = byte != 0;
    return true;
}

// A floating bound that is no number or infinite gives way to the end of
// its type's range on its side, so that every comparison with it holds and
// a value clamped to it stays finite.
void HoldFinite(ControlValue& bound, bool lower)
{
    // Integer kinds hold neither a not-a-number nor an infinity and pass through unchanged.
    if (bound.Tag() != ValueFloat && bound.Tag() != ValueDouble)
        return;
    const double largest = bound.Tag() == ValueFloat ? FLT_MAX : DBL_MAX;
    double number = bound.ToDouble();
    // This has to come before the clamp: comparisons with a not-a-number are false, so std::clamp
    // would hand it back. A float minimum that is no number becomes -FLT_MAX, a maximum FLT_MAX.
    if (std::isnan(number))
        number = lower ? -largest : largest;
    number = std::clamp(number, -largest, largest);
    // Rebuilt in the kind it came in, so a float bound does not turn into a double one.
    bound = bound.Tag() == ValueFloat ? ControlValue(NarrowToFloat(number)) : ControlValue(number);
}

// Whatever kind the bound had before, it is a finite float afterwards; when the read fails it is
// left alone.
bool ReadFloatBound(OV::GP::BinaryReader& reader, ControlValue& bound, bool lower)
{
    float number = 0;
    if (!ReadInto(reader, number, &OV::GP::BinaryReader::ReadFloat))
        return false;
    bound = ControlValue(number);
    HoldFinite(bound, lower);
    return true;
}

// The float's bits travel as a 32-bit word, so 1.0f is written as 0x3F800000 and nothing is
// rounded.
void WriteFloat(OV::GP::BinaryWriter& writer, float number) { writer.WriteUInt32(std::bit_cast<uint32_t>(number)); }

} // namespace

ValueEditControl::ValueEditControl() { focusable = true; }

ValueEditControl::~ValueEditControl() = default;

Control* ValueEditControl::Create() { return new ValueEditControl; }

void RegisterValueEditControl()
{
    RegisterControlTypeFromGetter(ValueEditControl::GetTypeName, ValueEditControl::Create);
}

void ValueEditControl::FormatValue(char (&text)[ValueTextCapacity], const ControlValue& shown)
{
    ValueTextStyle style;
    style.valueType = valueType;
    style.format = format;
    style.blankZero = blankZero;
    style.undefined = undefined;
    FormatValueText(text, style, shown);
}

// Compares in the field's own kind, double for the floating types and int32 for the rest. A number
// outside the range takes a copy of the bound: with 0..1, a given 1.5 stores the maximum, 1.
void ValueEditControl::SetValue(const ControlValue& given, bool notify, int32_t code, void* record, bool final)
{
    switch (valueType) {
    case ValueFloat:
    case ValueDouble: {
        // The number is taken out before value is written, because given may be value itself, as
        // when SetMinimum calls this.
        double number = given.ToDouble();
        if (number < minimum.ToDouble())
            value = minimum;
        else if (number > maximum.ToDouble())
            value = maximum;
        else
            value = valueType == ValueFloat ? ControlValue(NarrowToFloat(number)) : ControlValue(number);
        break;
    }
    default: {
        int32_t number = given.ToInt();
        if (number < minimum.ToInt()) {
            value = minimum;
        } else if (number > maximum.ToInt()) {
            value = maximum;
        } else if (valueType == ValueMidiNote) {
            value.SetMidiValue(number);
        } else if (valueType == ValueMidiChannel) {
            value.SetSmallInt(number);
        } else {
            value.SetInt(number);
        }
        break;
    }
    }
    // The text is built again even when the number has not moved, since the callers may have
    // changed the format, the type or the undefined flag.
    char text[ValueTextCapacity];
    FormatValue(text, value);
    if (item.SetText(text))
        Redraw();
    if (notify) {
        // Listeners receive the clamped value and not the given one. The record is a local, so
        // their pointer to it is good for the length of the call.
        ValueChangedRecord changed{code, record, value, uint8_t(final ? 1 : 0)};
        NotifyListeners(MessageCommitted, &changed, false);
    }
}

// The bound is made finite before Assign converts it. Sending the current value through SetValue
// then pulls it into the new range without a message: raising the minimum from 0 to 0.5 turns a
// value of 0.2 into 0.5.
void ValueEditControl::SetMinimum(const ControlValue& bound)
{
    ControlValue finite = bound;
    HoldFinite(finite, true);
    minimum.Assign(finite);
    SetValue(value, false, 0, nullptr, true);
}

void ValueEditControl::SetMaximum(const ControlValue& bound)
{
    ControlValue finite = bound;
    HoldFinite(finite, false);
    maximum.Assign(finite);
    SetValue(value, false, 0, nullptr, true);
}

void ValueEditControl::SetFormat(const std::string& given)
{
    // Notes and channels keep the format as given; the check is for the three plain number types.
    bool checked = valueType == ValueFloat || valueType == ValueInteger || valueType == ValueDouble;
    format = checked ? CheckValueFormat(given, valueType) : given;
    SetValue(value, false, 0, nullptr, true);
}

void ValueEditControl::SetUndefined(bool set)
{
    // Stored first, because SetValue formats through this flag. The value itself is kept under the
    // question marks and comes back when the flag is cleared.
    undefined = set;
    if (undefined)
        item.SetText("???");
    else
        SetValue(value, false, 0, nullptr, true);
    Redraw();
}

// Each case leaves both bounds in the new type's kind, and the value follows last, through
// SetFormat.
void ValueEditControl::SetValueType(int32_t type)
{
    if (!IsValueType(type) || type == valueType)
        return;
    int32_t previous = valueType;
    valueType = type;
    switch (type) {
    case ValueFloat:
        // A double range keeps its numbers where a float can hold them: -DBL_MAX..5 becomes
        // -FLT_MAX..5. Coming from an integer, note or channel type, the range starts afresh at
        // 0..1.
        if (previous == ValueDouble) {
            double low = minimum.ToDouble(), high = maximum.ToDouble();
            minimum = ControlValue(low > -FLT_MAX ? float(low) : -FLT_MAX);
            maximum = ControlValue(high < FLT_MAX ? float(high) : FLT_MAX);
        } else {
            minimum = ControlValue(0.0f);
            maximum = ControlValue(1.0f);
        }
        break;
    case ValueInteger: {
        // The old range is carried over, so a note field's 0..127 stays 0..127.
        int32_t low = minimum.ToInt(), high = maximum.ToInt();
        // The float field's default range becomes a range of percent.
        if (low == 0 && high == 1)
            high = 100;
        minimum = ControlValue(low, ValueInteger);
        maximum = ControlValue(high, ValueInteger);
        break;
    }
    case ValueMidiNote:
        minimum = ControlValue(0, ValueMidiNote);
        maximum = ControlValue(127, ValueMidiNote);
        break;
    case ValueMidiChannel:
        minimum = ControlValue(0, ValueMidiChannel);
        maximum = ControlValue(16, ValueMidiChannel);
        break;
    case ValueDouble:
        if (previous == ValueFloat) {
            double low = minimum.ToDouble(), high = maximum.ToDouble();
            // An end at the float limit stands for an open end and widens to the double limit, the
            // reverse of the step from double to float, so an open range survives going there and
            // back.
            minimum = ControlValue(low == -FLT_MAX ? -DBL_MAX : low);
            maximum = ControlValue(high == FLT_MAX ? DBL_MAX : high);
        } else {
            minimum = ControlValue(0.0);
            maximum = ControlValue(1.0);
        }
        break;
    }
    // Checks the kept format against the new type, then clamps and shows the value with the new
    // bounds in place.
    SetFormat(format);
}

// Text that reads is committed as a final change with a message, even if the number is the same as
// before. Empty text counts as unreadable.
bool ValueEditControl::ParseText(const std::string& text, int32_t code, void* record)
{
    std::optional<ControlValue> typed;
    if (!text.empty())
        typed = ParseValueText(text, valueType);
    if (typed) {
        SetValue(*typed, true, code, record, true);
        return true;
    }
    // The item still holds the typed characters here, so the current value's text is put back;
    // listeners hear nothing.
    char shown[ValueTextCapacity];
    FormatValue(shown, value);
    item.SetText(shown);
    return false;
}

// The type gives the stored layout, which for older records is float whatever the field's type. An
// unknown type consumes no bytes and still succeeds, so the caller goes on with the next field.
bool ValueEditControl::ReadBounds(OV::GP::BinaryReader& reader, int32_t type)
{
    switch (type) {
    case ValueFloat:
        return ReadFloatBound(reader, minimum, true) && ReadFloatBound(reader, maximum, false);
    case ValueInteger:
    case ValueMidiNote:
    case ValueMidiChannel:
        for (ControlValue* bound : {&minimum, &maximum}) {
            uint32_t word = 0;
            if (!ReadInto(reader, word, &OV::GP::BinaryReader::ReadUInt32))
                return false;
            // Taken as the setters take a bound: notes and channels are
            // held to their range.
            *bound = ControlValue(0, type);
            // The cast brings the sign back: a stored 0xFFFFFFFF is -1 before Assign fits it to
            // the bound's type.
            bound->Assign(ControlValue(int32_t(word), ValueInteger));
        }
        return true;
    case ValueDouble:
        for (ControlValue* bound : {&minimum, &maximum}) {
            double number = 0;
            if (!ReadInto(reader, number, &OV::GP::BinaryReader::ReadDouble))
                return false;
            *bound = ControlValue(number);
            // The address tells which bound this is, and so which end replaces a not-a-number.
            HoldFinite(*bound, bound == &minimum);
        }
        return true;
    default:
        return true;
    }
}

bool ValueEditControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    // Records of version 1 and 2 name no type, so they have to yield a float field even if this
    // object had another type before.
    valueType = ValueFloat;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, NewestVersion, "ValueEditControl_VGX", 1020,
                           "Invalid ValueEdit control resource version!"))
        return false;
    if (version == 0 || !item.TextPanelItem::Read(reader))
        return false;
    if (version == 1)
        return true;
    // Held in a local until it is known to be one of the five.
    int32_t type = ValueFloat;
    auto flagsAndWords = [&]() {
        return ReadFlag(reader, textEntry) && ReadFlag(reader, blankZero) &&
               ReadInto(reader, dragMode, &OV::GP::BinaryReader::ReadUInt32) &&
               ReadInto(reader, dragSensitivity, &OV::GP::BinaryReader::ReadFloat) && ReadFlag(reader, keyStepping);
    };
    bool good = false;
    // Versions 2 and 3 put the float bounds first and the type last. Version 4 has the type ahead
    // of the bounds, because their width depends on it: 4 bytes each for an integer, 8 for a
    // double.
    if (version < NewestVersion) {
        good = ReadBounds(reader, ValueFloat) && ReadStringInto(reader, format) && flagsAndWords() &&
               (version == 2 || ReadInto(reader, type, &OV::GP::BinaryReader::ReadInt32));
    } else {
        good = flagsAndWords() && ReadInto(reader, type, &OV::GP::BinaryReader::ReadInt32) &&
               ReadBounds(reader, type) && ReadStringInto(reader, format);
    }
    // A type that is none of the five is not taken; the field stays a
    // float field.
    if (IsValueType(type))
        valueType = type;
    return good;
}

// Must match ReadBounds byte for byte. With the float layout an integer maximum of 100 goes out as
// 100.0f.
void ValueEditControl::WriteBounds(OV::GP::BinaryWriter& writer, int32_t type)
{
    switch (type) {
    case ValueFloat:
        WriteFloat(writer, float(minimum.ToDouble()));
        WriteFloat(writer, float(maximum.ToDouble()));
        break;
    case ValueInteger:
    case ValueMidiNote:
    case ValueMidiChannel:
        writer.WriteUInt32(uint32_t(minimum.ToInt()));
        writer.WriteUInt32(uint32_t(maximum.ToInt()));
        break;
    case ValueDouble:
        writer.WriteDouble(minimum.ToDouble());
        writer.WriteDouble(maximum.ToDouble());
        break;
    default:
        break;
    }
}

bool ValueEditControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    uint32_t target = GetResourceTargetVersion();
    // Exact matches, not a range: a target other than these two, older or newer, gets version 4.
    bool floatBounds = target == FloatBoundsTargets[0] || target == FloatBoundsTargets[1];
    writer.WriteUInt32(floatBounds ? TypedFloatBoundsVersion : NewestVersion);
    if (!item.TextPanelItem::Write(writer))
        return false;
    auto flagsAndWords = [&]() {
        writer.WriteUInt8(textEntry ? 1 : 0);
        writer.WriteUInt8(blankZero ? 1 : 0);
        writer.WriteUInt32(dragMode);
        WriteFloat(writer, dragSensitivity);
        writer.WriteUInt8(keyStepping ? 1 : 0);
    };
    if (floatBounds) {
        WriteBounds(writer, ValueFloat);
        writer.WriteString(format);
        flagsAndWords();
        writer.WriteUInt32(uint32_t(valueType));
    } else {
        flagsAndWords();
        writer.WriteUInt32(uint32_t(valueType));
        WriteBounds(writer, valueType);
        writer.WriteString(format);
    }
    // The single writes are not checked one by one; the stream's state after the last of them
    // decides the result.
    return OV::GP::StreamIsGood(writer.GetStream());
}

void ValueEditControl::Attach(Form* form)
{
    Control::Attach(form);
    AcquireTextPanelResources(item);
    // The flag keeps a second Attach without a Detach between from starting the timer again. The
    // timer runs as long as the field is attached, and OnEvent ignores its ticks while the field
    // is idle.
    if (!timerStarted) {
        StartTimer(BlinkTimer, BlinkPeriod);
        timerStarted = true;
    }
}

void ValueEditControl::Detach()
{
    // Undone in the reverse order of Attach, with the base class last.
    if (timerStarted)
        StopTimer(BlinkTimer);
    timerStarted = false;
    ReleaseTextPanelResources(item);
    Control::Detach();
}

void ValueEditControl::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    if (editState == ValueIdle || editState == ValueDragging) {
        item.TextPanelItem::Draw(image, rect, 0, rect, nullptr, false);
    } else {
        // While text is edited the item gets an empty string in place of its text, and
        // DrawLineEdit draws the text with caret and selection over it. Without a font just the
        // panel appears.
        item.TextPanelItem::Draw(image, rect, 0, rect, "", false);
        if (Font* font = item.GetFont()) {
            LineEditLook look;
            // The sums run in 64 bits, so a rectangle near the int32 limits is clamped and does
            // not overflow.
            look.left = ClampToInt32(int64_t(rect.left) + item.GetLeftInset());
            look.top = ClampToInt32(int64_t(rect.top) + item.GetTopInset());
            look.width = ClampToInt32(int64_t(rect.right) - rect.left - item.GetLeftInset() - item.GetRightInset());
            look.height =
                ClampToInt32(int64_t(rect.bottom) - rect.top - item.GetTopInset() - item.GetBottomInset());
            look.right = rect.right;
            look.horizontalAlignment = item.GetHorizontalAlignment();
            look.verticalAlignment = item.GetVerticalAlignment();
            look.editing = true;
            look.caretShown = caretShown;
            look.centreOnly = true;
            DrawLineEdit(image, *font, look, item.GetText(), edit);
        }
    }
    if (focused || highlighted)
        Control::Draw(image);
}

} // namespace OV::VGX

#pragma once
// The texts of a value field: its value shown through the field's format,
// and a typed text read back as a value of the field's type. Numbers are
// written and read in the "C" locale whatever locale the host has set.

#include "vgx/src/Fields/ControlValue.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace OV::VGX {

// A shown text holds at most 255 characters and its terminator.
constexpr std::size_t ValueTextCapacity = 256;

// What of a value field decides its shown text.
struct ValueTextStyle {
    int32_t valueType = ValueFloat;
    // As checked by CheckValueFormat, or as read from a form; empty for the
    // type's default ("%G", "%d", "%lG"). Unused for notes and channels.
    std::string_view format;
    // A value of exactly zero shows the empty text (float, integer, double).
    bool blankZero = false;
    // "???" whatever the value.
    bool undefined = false;
};

// The shown text of a value: floats and doubles through the format with the
// value read as a double, integers with the value read as an integer (only
// the format's first conversion is given it; see ApplyOneValueFormat);
// notes by name, channels in decimal with 0 as "omni"; "???" for a note or
// channel outside its range and for a type that is none of the five.
void FormatValueText(char (&text)[ValueTextCapacity], const ValueTextStyle& style, const ControlValue& value);

// The typed text read as a value of the type, before the field's range
// clamps it; nothing when the text does not read.
// - Notes: a note name ignoring case ("c#3"), else an integer held to 0..127.
// - Channels: "omni" ignoring case for 0, else an integer held to 0..16.
// - Integers: white space, an optional sign and decimal digits, within the
//   32-bit range.
// - Floats and doubles: white space, an optional sign, digits with an
//   optional point and fraction and an optional exponent, within the range
//   of a float or a double; no "inf", "nan" or hexadecimal forms.
// Only white space may follow the number; a blank text or a lone sign is no
// number.
std::optional<ControlValue> ParseValueText(std::string_view text, int32_t valueType);

} // namespace OV::VGX

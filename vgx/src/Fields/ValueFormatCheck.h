#pragma once
// The check a value field runs over a caller's printf-style format so that
// its one conversion matches the number the field passes: a double for the
// float and double types, a 32-bit integer for the integer type.

#include <cstdint>
#include <string>
#include <string_view>

namespace OV::VGX {

// The format as the field stores it. For the float, integer and double value
// types the first conversion (the first "%" that does not begin a "%%") is
// rewritten: an integer conversion on a floating field becomes "f" (".1f"
// after a width), a floating one on an integer field "d" with the precision
// dropped, a character, string or pointer conversion "?"; stray characters
// inside the conversion are dropped. Every "%" after that conversion is
// written as "%%" ("%%" pairs stay as they are), so the format never asks
// for a second argument. Formats of other types, and formats without a
// conversion, are kept unchanged.
std::string CheckValueFormat(std::string_view format, int32_t valueType);

} // namespace OV::VGX

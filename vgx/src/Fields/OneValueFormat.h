#pragma once
// A printf-style format applied to exactly one number, whatever the format
// holds: formats come from callers and from form resources, and a conversion
// that the C library would give a second, missing argument (a second "%d", a
// "%s", a "*" width) must never run.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace OV::VGX {

// Writes the format into text (capacity bytes, at least 1), always
// terminated and cut to fit. The first number conversion of the format (a
// floating one: e E f F g G a A, or an integer one: d i o u x X, with the
// flags "-+ #0", a decimal width and precision of at most 1000 and one
// length modifier h, l or L, which is ignored) is given the number, in the "C" locale: a
// floating conversion the number as a double, an integer one the number
// rounded to a 32-bit integer. Everything else is text: "%%" gives "%", and
// every other "%" (an unknown or incomplete conversion, one that takes no
// number or more than one, any conversion after the first) is written as it
// stands.
void ApplyOneValueFormat(char* text, std::size_t capacity, std::string_view format, double number);
// As above for an integer: a floating conversion is given it as a double.
void ApplyOneValueFormat(char* text, std::size_t capacity, std::string_view format, int32_t number);

} // namespace OV::VGX

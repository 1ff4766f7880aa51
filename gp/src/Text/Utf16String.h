#pragma once
// The two conversions between the UTF-16 names that paths hold and the
// program's narrow text (Windows-1252). A character that the code page cannot
// represent becomes '_'; nothing is reported in either direction.

#include "gp/src/Text/String.h"

#include <string>
#include <string_view>

namespace Utf16String {

// Replaces the target with the conversion of a zero-terminated narrow text; a
// null or empty text gives the empty string.
void AssignFromAnsi(std::u16string& target, const char* text);
// The narrow form of the text, up to its first U+0000; an empty text gives
// the null string.
String ToAnsi(std::u16string_view text);

} // namespace Utf16String

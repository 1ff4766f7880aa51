#pragma once
// Narrow text is Windows-1252. These convert it to and from the UTF-16 that
// file-system names are held in. Bytes 0x00..0x7F and 0xA0..0xFF are the
// Unicode characters of the same number; 0x80..0x9F hold the typographic
// characters of the code page, except the five bytes it leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D), which stand for the control characters of
// the same number, as the Windows conversions have them.

#include <string>
#include <string_view>

namespace os {

char16_t Windows1252ToUnicode(unsigned char byte);
// The byte of a Unicode character, or '_' when the code page has none.
char UnicodeToWindows1252(char32_t character);

// A null text gives the empty string.
std::u16string Windows1252ToUtf16(const char* text);
// One byte per character: a surrogate pair is one character (and becomes
// '_'), so does a lone surrogate unit. The text ends at the first U+0000.
std::string Utf16ToWindows1252(std::u16string_view text);

} // namespace os

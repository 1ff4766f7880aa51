#include "platform/os/Windows1252.h"

#include <cstring>

namespace os {

namespace {

// The characters of bytes 0x80..0x9F; the undefined bytes keep their number.
constexpr char16_t HighControlRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// 2 for a surrogate pair, else 1 (a lone surrogate counts as a character).
std::size_t UnitsOfCharacterAt(std::u16string_view text, std::size_t i)
{
    return IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2 : 1;
}

} // namespace

char16_t Windows1252ToUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? HighControlRange[byte - 0x80] : char16_t(byte);
}

char UnicodeToWindows1252(char32_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return char(character);
    for (unsigned i = 0; i < 32; ++i)
        if (HighControlRange[i] == character)
            return char(0x80 + i);
    return '_';
}

std::u16string Windows1252ToUtf16(const char* text)
{
    std::u16string converted;
    if (!text)
        return converted;
    converted.reserve(std::strlen(text));
    for (; *text; ++text)
        converted.push_back(Windows1252ToUnicode((unsigned char)*text));
    return converted;
}

std::string Utf16ToWindows1252(std::u16string_view text)
{
    text = text.substr(0, text.find(u'\0'));
    std::string converted;
    converted.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = UnitsOfCharacterAt(text, i);
        // Characters beyond the BMP have no form in the code page.
        converted.push_back(units == 2 ? '_' : UnicodeToWindows1252(text[i]));
        i += units;
    }
    return converted;
}

} // namespace os

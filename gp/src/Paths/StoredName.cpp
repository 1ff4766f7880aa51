/*
 * Turns names into the ASCII text of stored paths and back. EscapeStoredName asks EscapedLength
 * before each AppendEscaped, so the two must agree on every unit; a limit then never splits an
 * escape. UnescapeStoredName steps through the text by the same lengths, one, two or five
 * characters, and leaves the hex digits to ParseHex4, which accepts cut-off input.
 */
#include "gp/src/Paths/StoredName.h"

#include "gp/src/Text/HexDigit.h"
#include "gp/src/Text/Utf16String.h"

namespace {

void AppendEscaped(std::string& out, char16_t unit)
{
    static const char digits[] = "0123456789abcdef";
    if (unit == u'%') {
        out += "%%";
    } else if (unit < 0x20 || unit >= 0x80) {
        out += '%';
        // The highest four bits go first, so 0x00E9 becomes "%00e9"; all four digits are written
        // because the reader steps over five characters for each escape.
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(unit >> shift) & 0xF];
    } else {
        out += char(unit);
    }
}

std::size_t EscapedLength(char16_t unit) { return unit == u'%' ? 2 : unit < 0x20 || unit >= 0x80 ? 5 : 1; }

} // namespace

std::string EscapeStoredName(std::u16string_view name, std::size_t maximumLength)
{
    std::string out;
    for (char16_t unit : name) {
        if (out.size() + EscapedLength(unit) > maximumLength)
            break;
        AppendEscaped(out, unit);
    }
    return out;
}

std::u16string UnescapeStoredName(std::string_view characters, bool raw)
{
    std::u16string name;
    if (raw) {
        const std::string text(characters);
        Utf16String::AssignFromAnsi(name, text.c_str());
        return name;
    }
    // Each escape stands for one character: the name is never longer than
    // its stored characters.
    name.reserve(characters.size());
    std::size_t i = 0;
    while (i < characters.size()) {
        const char c = characters[i];
        if (c != '%') {
            name.push_back(char16_t((unsigned char)c));
            i += 1;
        } else if (i + 1 < characters.size() && characters[i + 1] == '%') {
            name.push_back(u'%');
            i += 2;
        } else {
            // A "%" with nothing after it gets an empty substring and so the value 0, which ends
            // the name below.
            name.push_back(ParseHex4(characters.substr(i + 1, 4)));
            i += 5;
        }
    }
    // The name ends at its first NUL.
    const std::size_t end = name.find(u'\0');
    if (end != std::u16string::npos)
        name.resize(end);
    return name;
}

uint16_t ParseHex4(std::string_view characters)
{
    uint16_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Running out of digits still leaves this shift done: "12" gives 0x120, not 0x12.
        value = uint16_t(value * 16);
        const int digit = i < characters.size() ? HexDigitValue(characters[i]) : -1;
        if (digit < 0)
            break;
        value = uint16_t(value + digit);
    }
    return value;
}

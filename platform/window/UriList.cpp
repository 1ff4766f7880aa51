/*
 * Turns a list of URIs, one to a line, into the absolute local file names they stand for.
 * ParseUriList cuts the text into lines and passes each to NameOfLine, which checks scheme and
 * host, decodes the percent escapes and checks the result. A line that fails a check gives an
 * empty name and is left out, without affecting the others.
 */
#include "platform/window/UriList.h"

#include <cstdint>

namespace window {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only the text is folded, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Well-formed UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool IsUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        auto byte = uint8_t(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t value;
        // C0 and C1 could only begin overlong forms, and bytes above F4 only values past U+10FFFF,
        // so no branch takes them.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            value = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            value = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            value = byte & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            auto next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = value << 6 | (next & 0x3F);
        }
        // Some bad values still have a permitted first byte: E0 80 AF decodes to 0x2F, which is
        // below 0x800 and refused.
        if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
            return false;
        i += length;
    }
    return true;
}

// The local absolute name a line names; empty when it names none.
std::string NameOfLine(std::string_view line)
{
    if (!StartsWithNoCase(line, "file:"))
        return {};
    std::string_view rest = line.substr(5);
    if (rest.substr(0, 2) == "//") {
        // An authority: empty or "localhost" is this machine; other hosts
        // are not ours to open.
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return {};
        // The length test makes the prefix match a whole match, so "localhosts" is refused.
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost")))
            return {};
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return {};
    // An escape spends three characters on one byte, so anything longer cannot decode to a name
    // within the limit. Checking here also bounds the reserve below.
    if (rest.size() > 3 * MaxDroppedNameBytes)
        return {};
    std::string name;
    name.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        // Marks that end the name in a URI; a raw control byte is no URI.
        if (c == '?' || c == '#' || uint8_t(c) < 0x20 || c == 0x7F)
            return {};
        if (c != '%') {
            name += c;
            continue;
        }
        if (rest.size() - i < 3)
            return {};
        int high = HexValue(rest[i + 1]);
        int low = HexValue(rest[i + 2]);
        // %00 is refused because a NUL would end the name early wherever it is used as a C string.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return {};
        // "%20" gives 2 << 4 | 0 = 0x20, a space. Decoded bytes do not pass the test for end marks
        // above, so "%23" puts a '#' in the name.
        name += char(high << 4 | low);
        i += 2;
    }
    // UTF-8 is checked on the whole name because one character can span several escapes, as in
    // "%C3%A9".
    if (name.size() > MaxDroppedNameBytes || !IsUtf8(name))
        return {};
    return name;
}

} // namespace

std::vector<std::string> ParseUriList(std::string_view list)
{
    std::vector<std::string> names;
    while (!list.empty()) {
        size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        // Each round removes at least one character, so the loop ends; a last line without a
        // newline takes all that is left.
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        std::string name = NameOfLine(line);
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace window

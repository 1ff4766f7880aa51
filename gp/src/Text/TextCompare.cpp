/*
 * Orders two texts by raw bytes or by ASCII-folded characters; only the folded way pads the
 * shorter text with zeros, so there a trailing zero byte compares equal to nothing.
 */
#include "gp/src/Text/TextCompare.h"

#include <algorithm>

namespace OV::GP {

namespace {

int UpperAt(std::string_view text, size_t index)
{
    if (index >= text.size())
        return 0;
    unsigned char c = static_cast<unsigned char>(text[index]);
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

} // namespace

int CompareTextNoCase(std::string_view a, std::string_view b)
{
    size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        int difference = UpperAt(a, i) - UpperAt(b, i);
        // Text ab against abc yields 0 - 67 at the third character.
        if (difference != 0)
            return difference;
    }
    return 0;
}

int CompareText(std::string_view a, std::string_view b, bool caseSensitive)
{
    if (!caseSensitive)
        return CompareTextNoCase(a, b);
    int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace OV::GP

/*
 * Measures names in UTF-8 bytes while walking them in UTF-16 units, and shortens a name to a byte
 * limit. CharacterAt is the one place that knows how units map to bytes; Utf8Size and FitFileName
 * both step by it, so measuring and cutting agree.
 */
#include "converter/text/FileNameLimit.h"

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The UTF-16 units and UTF-8 bytes of the character at i.
std::size_t CharacterAt(std::u16string_view text, std::size_t i, std::size_t& bytes)
{
    const char16_t unit = text[i];
    // A high surrogate counts as a pair only when a low one follows; alone it falls through to the
    // three-byte case below.
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        bytes = 4;
        return 2;
    }
    bytes = unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    return 1;
}

} // namespace

std::size_t Utf8Size(std::u16string_view text)
{
    std::size_t size = 0;
    for (std::size_t i = 0, bytes = 0; i < text.size(); size += bytes)
        i += CharacterAt(text, i, bytes);
    return size;
}

std::u16string FitFileName(std::u16string_view stem, std::u16string_view tail, std::size_t limit)
{
    const std::size_t separator = stem.find_last_of(u"\\/");
    const std::size_t start = separator == std::u16string_view::npos ? 0 : separator + 1;
    const std::size_t tailSize = Utf8Size(tail);
    // A tail as long as the limit leaves no room: the last component is then dropped whole and the
    // result is the folder part plus tail.
    const std::size_t room = tailSize < limit ? limit - tailSize : 0;
    std::size_t end = start;
    for (std::size_t size = 0, bytes = 0; end < stem.size();) {
        const std::size_t units = CharacterAt(stem, end, bytes);
        // With tail ".wav" and limit 7 the room is 3, so "kit\Piano" becomes "kit\Pia.wav"; the
        // folder part is not counted.
        if (size + bytes > room)
            break;
        size += bytes;
        end += units;
    }
    return std::u16string(stem.substr(0, end)) + std::u16string(tail);
}

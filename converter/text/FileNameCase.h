#pragma once
// How two file names compare ignoring case: the letters of ASCII and the
// Latin-1 capitals U+00C0..U+00DE but U+00D7 fold to their small letters.
// The path lookup that finds files ignoring case and the names a
// conversion hands out apart both fold this way, so that no two names
// handed out apart find the same file.

#include <string>
#include <string_view>

constexpr char16_t FoldedFileNameLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? char16_t(c + 0x20) : c;
}

inline std::u16string FoldedFileName(std::u16string_view name)
{
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = FoldedFileNameLetter(c);
    return folded;
}

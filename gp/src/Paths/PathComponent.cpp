/*
 * Cuts a component's texts at their last dot and computes its share of a path's hash, each from
 * the component's own fields alone.
 */
#include "gp/src/Paths/PathComponent.h"

#include "gp/src/Text/Utf16String.h"

#include <cstring>

namespace {

// Cuts the narrow form of the text at its last '.'; a text without '.' stays.
void CutAtLastDot(std::u16string& text)
{
    String narrow = Utf16String::ToAnsi(text);
    if (!narrow.Text())
        return;
    const char* dot = std::strrchr(narrow.Text(), '.');
    if (!dot)
        return;
    narrow.Truncate(std::size_t(dot - narrow.Text()));
    Utf16String::AssignFromAnsi(text, narrow.Text());
}

} // namespace

void PathComponent::StripExtension()
{
    CutAtLastDot(name);
    CutAtLastDot(extension);
}

uint32_t PathComponent::HashWord() const
{
    uint32_t sum = 0;
    // For "ab", 97 + (98 << 1) = 293, so the word is 0x20125; i % 32 keeps the shift below the
    // width of the word.
    for (std::size_t i = 0; i < name.size(); ++i)
        sum = (sum + (uint32_t(name[i]) << (i % 32))) & 0xFFFF;
    return (uint32_t(name.size() & 0xFFFF) << 16) + sum;
}

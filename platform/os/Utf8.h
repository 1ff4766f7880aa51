#pragma once
// UTF-8, the form of file names on Linux, to and from the UTF-16 that names
// are held in. Both directions take any input: they never read past its end,
// and each ill-formed part becomes U+FFFD (the replacement character) rather
// than failing. In UTF-8 input an ill-formed part is the longest start of a
// valid sequence that is cut short (one U+FFFD for it), or else a single byte
// (overlong forms, encoded surrogates, values above U+10FFFF, stray
// continuation bytes); in UTF-16 input it is an unpaired surrogate. The
// replacement makes such names displayable but not openable again.

#include <string>
#include <string_view>

namespace os {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Utf16ToUtf8 of the text appended to out.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);

// Appends the pieces of one UTF-16 text to a UTF-8 text as the whole text's
// conversion gives them: a low surrogate that starts a piece pairs with a
// high surrogate that ended the piece before when nothing else was appended
// to the output between the two, as they stand side by side in the whole.
class Utf16PieceAppender {
public:
    void Append(std::string& out, std::u16string_view piece);

private:
    // Where the last piece's final, so far unpaired, high surrogate begins
    // and ends in the output; highEnd_ is npos when that piece ended
    // otherwise.
    std::size_t highStart_ = 0;
    std::size_t highEnd_ = std::string::npos;
    char16_t high_ = 0;
};

} // namespace os

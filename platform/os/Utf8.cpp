#include "platform/os/Utf8.h"

namespace os {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// How a sequence that starts with a given byte goes on: the count of
// continuation bytes and the range allowed for the first of them, which
// excludes overlong forms, encoded surrogates and values above U+10FFFF.
struct LeadByte {
    int continuations; // 0: the byte cannot start a sequence
    unsigned char low, high;
};

LeadByte ClassifyLead(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {1, 0x80, 0xBF};
    if (byte == 0xE0)
        return {2, 0xA0, 0xBF};
    if (byte == 0xED)
        return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {2, 0x80, 0xBF};
    if (byte == 0xF0)
        return {3, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {3, 0x80, 0xBF};
    if (byte == 0xF4)
        return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

void AppendUtf16(std::u16string& out, char32_t character)
{
    if (character < 0x10000) {
        out.push_back(char16_t(character));
        return;
    }
    character -= 0x10000;
    out.push_back(char16_t(0xD800 + (character >> 10)));
    out.push_back(char16_t(0xDC00 + (character & 0x3FF)));
}

void AppendUtf8(std::string& out, char32_t character)
{
    if (character < 0x80) {
        out.push_back(char(character));
    } else if (character < 0x800) {
        out.push_back(char(0xC0 | (character >> 6)));
        out.push_back(char(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        out.push_back(char(0xE0 | (character >> 12)));
        out.push_back(char(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(char(0x80 | (character & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (character >> 18)));
        out.push_back(char(0x80 | ((character >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(char(0x80 | (character & 0x3F)));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = (unsigned char)text[i++];
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        LeadByte kind = ClassifyLead(lead);
        if (kind.continuations == 0) {
            out.push_back(char16_t(Replacement));
            continue;
        }
        char32_t character = lead & (0x3F >> kind.continuations);
        int taken = 0;
        while (taken < kind.continuations && i < text.size()) {
            unsigned char next = (unsigned char)text[i];
            unsigned char low = taken == 0 ? kind.low : 0x80;
            unsigned char high = taken == 0 ? kind.high : 0xBF;
            if (next < low || next > high)
                break;
            character = (character << 6) | (next & 0x3F);
            ++taken;
            ++i;
        }
        // A cut-short sequence is replaced as a whole; the byte that broke it
        // is read again as the start of what follows.
        AppendUtf16(out, taken == kind.continuations ? character : Replacement);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    AppendUtf16AsUtf8(out, text);
    return out;
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        char32_t character = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            character = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            character = Replacement;
        }
        AppendUtf8(out, character);
    }
}

void Utf16PieceAppender::Append(std::string& out, std::u16string_view piece)
{
    // An empty piece leaves the surrogate before it waiting for the next.
    if (piece.empty())
        return;
    if (out.size() == highEnd_ && piece.front() >= 0xDC00 && piece.front() <= 0xDFFF) {
        out.resize(highStart_);
        const char16_t pair[] = {high_, piece.front()};
        AppendUtf16AsUtf8(out, std::u16string_view(pair, 2));
        piece.remove_prefix(1);
    }
    highEnd_ = std::string::npos;
    if (piece.empty())
        return;
    // A high surrogate that ends the piece has no partner within it, so the
    // rest converts alone the same.
    const char16_t last = piece.back();
    if (last >= 0xD800 && last <= 0xDBFF) {
        AppendUtf16AsUtf8(out, piece.substr(0, piece.size() - 1));
        high_ = last;
        highStart_ = out.size();
        AppendUtf16AsUtf8(out, piece.substr(piece.size() - 1));
        highEnd_ = out.size();
    } else {
        AppendUtf16AsUtf8(out, piece);
    }
}

} // namespace os

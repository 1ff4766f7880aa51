/*
 * Text helpers built around positions that count from 1, with 0 meaning "not found". IndexOf turns
 * such a position into a valid index by clipping, so out-of-range positions act on the nearest end
 * instead of throwing. Case folding covers ASCII letters only. Most functions return new strings
 * and leave their input alone. The functions after the namespace convert between narrow, wide and
 * C strings and hash a name.
 */
#include "converter/text/TextUtil.h"

#include "platform/os/Windows1252.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace TextUtil {

namespace {

// Sizes are capped at the largest 32-bit value so that they can be compared with int positions.
int Length(std::u16string_view text) { return static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX)); }

// The index of position p clipped to 0..length.
std::size_t IndexOf(int p, std::u16string_view text) { return static_cast<std::size_t>(std::clamp(p - 1, 0, Length(text))); }

// Letters beyond ASCII stay as they are, unlike in FoldedFileNameLetter, which also folds Latin-1
// capitals.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Widens unit by unit without a code page, so the text must be plain ASCII, as the number
// formatting below produces.
std::u16string Ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

} // namespace

std::u16string Left(int n, std::u16string_view text)
{
    // A negative length means the whole text here, while Right answers with an empty one. Callers
    // that compute a length must clip it themselves if they want nothing.
    if (n < 0 || n >= Length(text))
        return std::u16string(text);
    return std::u16string(text.substr(0, static_cast<std::size_t>(n)));
}

std::u16string Right(int n, std::u16string_view text)
{
    if (n < 0)
        return {};
    if (n >= Length(text))
        return std::u16string(text);
    return std::u16string(text.substr(text.size() - static_cast<std::size_t>(n)));
}

std::u16string Mid(std::u16string_view text, int p, int n)
{
    if (n <= 0 || p > Length(text))
        return {};
    // A position below 1 reads from the first character without shortening n: Mid("abc", 0, 2) is
    // "ab".
    return std::u16string(text.substr(IndexOf(p, text), static_cast<std::size_t>(n)));
}

int InStr(std::u16string_view needle, std::u16string_view text) { return InStrFrom(1, needle, text); }

int InStrFrom(int p, std::u16string_view needle, std::u16string_view text)
{
    // One past the end is still a valid start, so an empty needle is found there: position 4 in
    // "abc" gives 4.
    if (p > Length(text) + 1)
        return 0;
    std::size_t found = text.find(needle, IndexOf(p, text));
    return found == std::u16string_view::npos ? 0 : static_cast<int>(found) + 1;
}

int FindLast(std::u16string_view needle, std::u16string_view text)
{
    std::size_t found = text.rfind(needle);
    return found == std::u16string_view::npos ? 0 : static_cast<int>(found) + 1;
}

std::u16string DropLastChar(std::u16string_view text)
{
    return text.empty() ? std::u16string() : std::u16string(text.substr(0, text.size() - 1));
}

// The result points into the caller's text and is valid only as long as that text is.
std::u16string_view TrimRightView(std::u16string_view text)
{
    std::size_t end = text.find_last_not_of(u' ');
    return end == std::u16string_view::npos ? std::u16string_view() : text.substr(0, end + 1);
}

std::u16string TrimRight(std::u16string_view text) { return std::u16string(TrimRightView(text)); }

std::u16string TrimLeft(std::u16string_view text)
{
    std::size_t start = text.find_first_not_of(u' ');
    return start == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(start));
}

std::u16string RemoveWhitespace(std::u16string_view text)
{
    std::u16string result;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t')
            result += c;
    return result;
}

std::u16string Trim(std::u16string_view text)
{
    // Each pass strips one code from both ends, in rising order, with the space last. The order
    // shows in mixed runs: tab then space before "x" are both removed, but of space then tab only
    // the space goes. Code 0 is not stripped.
    for (char16_t code = 1; code <= 32; ++code) {
        std::size_t start = text.find_first_not_of(code);
        if (start == std::u16string_view::npos)
            return {};
        text = text.substr(start, text.find_last_not_of(code) - start + 1);
    }
    return std::u16string(text);
}

std::u16string TrimTrailingUnderscores(std::u16string_view text)
{
    std::size_t end = text.find_last_not_of(u'_');
    return end == std::u16string_view::npos ? std::u16string() : std::u16string(text.substr(0, end + 1));
}

std::u16string ToLower(std::u16string_view text)
{
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
    return result;
}

std::u16string ToUpper(std::u16string_view text)
{
    std::u16string result(text);
    std::transform(result.begin(), result.end(), result.begin(), UpperAscii);
    return result;
}

// Gives one space more than n: Spaces(0) is a single space, and only a negative n gives an empty
// text.
std::u16string Spaces(int n) { return n < 0 ? std::u16string() : std::u16string(static_cast<std::size_t>(n) + 1, u' '); }

std::u16string FromChar(char16_t code) { return std::u16string(1, code); }

// The low byte becomes the character code directly, without the Windows-1252 mapping that
// NarrowToWide applies.
std::u16string FromByteChar(int code) { return std::u16string(1, char16_t(code & 0xFF)); }

int FirstCharCode7(std::u16string_view text) { return text.empty() ? 0 : text[0] & 0x7F; }

std::u16string AppendChar(std::u16string_view text, char16_t code) { return std::u16string(text) + code; }

std::u16string Quote(std::u16string_view text) { return std::u16string(u"\"").append(text).append(u"\""); }

std::u16string Overwrite(std::u16string_view replacement, std::u16string_view text, int p)
{
    std::u16string result(text);
    std::size_t at = IndexOf(p, text);
    // Only the units removed are limited to what is left; the replacement goes in whole and may
    // lengthen the text. Overwrite(u"XYZ", u"abcd", 3) gives "abXYZ".
    result.replace(at, std::min(replacement.size(), result.size() - at), replacement);
    return result;
}

void DeleteRange(int p, std::u16string& text, int n)
{
    std::size_t at = IndexOf(p, text);
    text.erase(at, static_cast<std::size_t>(std::max(n, 0)));
}

void InsertAt(std::u16string_view insert, int p, std::u16string& text) { text.insert(IndexOf(p, text), insert); }

std::u16string ReplaceAt(int p, std::u16string_view find, std::u16string_view text, std::u16string_view replacement)
{
    std::u16string result(text);
    std::size_t at = IndexOf(p, text);
    // Only the length of find is used; the text at p is not compared with it. Position 2 with a
    // two-character find turns "abcd" and "Z" into "aZd".
    result.replace(at, find.size(), replacement);
    return result;
}

namespace {

// Both widths' ReplaceAll, in one pass over the text: matches are taken
// left to right, each search resuming behind the last match. Where find
// does not match, the search moves on by what the unit under find's end
// allows (the Horspool rule): past it when find holds it nowhere else.
template <typename Char>
std::basic_string<Char> ReplaceAllOf(std::basic_string_view<Char> text, std::basic_string_view<Char> find,
                                     std::basic_string_view<Char> replacement, bool caseSensitive)
{
    using Unit = std::make_unsigned_t<Char>;
    // Folding yields an unsigned unit, so that a narrow character above 0x7F cannot become a
    // negative table index.
    const auto fold = [caseSensitive](Char c) {
        return caseSensitive || c < 'A' || c > 'Z' ? static_cast<Unit>(c) : static_cast<Unit>(c + 32);
    };
    const std::size_t n = find.size();
    // An empty find would match everywhere without moving on, and the loop below would not end.
    if (n == 0)
        return std::basic_string<Char>(text);
    // The distance from each unit's last place before find's end to the end.
    std::array<std::size_t, 128> asciiShift;
    asciiShift.fill(n);
    std::vector<std::pair<Unit, std::size_t>> otherShift;
    // The last unit of find is left out, so each distance is at least 1 and the search always
    // advances. A later place overwrites an earlier one, which keeps the smallest distance and
    // skips no match.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const Unit unit = fold(find[k]);
        if (unit < asciiShift.size()) {
            asciiShift[unit] = n - 1 - k;
            continue;
        }
        // Units outside ASCII are kept in a short list instead of a table for all 65536 values.
        const auto known = std::find_if(otherShift.begin(), otherShift.end(), [unit](const auto& s) { return s.first == unit; });
        if (known != otherShift.end())
            known->second = n - 1 - k;
        else
            otherShift.emplace_back(unit, n - 1 - k);
    }
    const auto shift = [&](Char c) {
        const Unit unit = fold(c);
        if (unit < asciiShift.size())
            return asciiShift[unit];
        for (const auto& [other, distance] : otherShift)
            if (other == unit)
                return distance;
        return n;
    };
    const auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < n; ++k)
            if (fold(text[at + k]) != fold(find[k]))
                return false;
        return true;
    };
    std::basic_string<Char> result;
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at + n <= text.size()) {
        if (!matchesAt(at)) {
            // Looking for "note" in "my note", the first window is "my n"; its last unit "n" lies
            // 3 before the end of find, so the window moves by 3, straight onto the match.
            at += shift(text[at + n - 1]);
            continue;
        }
        result.append(text.substr(copied, at - copied)).append(replacement);
        // Matches do not overlap and replacements are not searched again: "aaa" with "aa" replaced
        // by "b" gives "ba".
        at += n;
        copied = at;
    }
    result.append(text.substr(copied));
    return result;
}

} // namespace

std::u16string ReplaceAll(std::u16string_view text, std::u16string_view find, std::u16string_view replacement,
                          bool caseSensitive)
{
    return ReplaceAllOf(text, find, replacement, caseSensitive);
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       bool caseSensitive)
{
    return ReplaceAllOf(text, find, replacement, caseSensitive);
}

std::u16string RemoveBraces(std::u16string_view text)
{
    return ReplaceAll(ReplaceAll(text, u"{", u"", false), u"}", u"", false);
}

std::u16string BraceContent(std::u16string_view text)
{
    if (text.empty() || text[0] != u'{')
        return std::u16string(text);
    // For "{abc}d" the brace is at 5, so 3 characters are taken from position 2. Without a closing
    // brace the length is -2, and Mid returns an empty text.
    return Mid(text, 2, InStr(u"}", text) - 2);
}

std::u16string ReplaceMacQuote(std::u16string_view text)
{
    std::u16string result(text);
    // Only the first such character is replaced; later ones stay.
    std::size_t at = result.find(char16_t(213));
    if (at != std::u16string::npos)
        result[at] = u'\'';
    return result;
}

int SplitAndTrim(std::u16string_view text, std::u16string_view separator, TextList& list)
{
    // The list is emptied before the text is read, so neither text nor separator may point into
    // its entries.
    list.clear();
    if (separator.empty()) {
        list.push_back(Trim(text));
        return 1;
    }
    for (;;) {
        std::size_t at = text.find(separator);
        // Empty pieces are kept, so the count is the number of separators plus one: "a,,b" gives
        // three entries and an empty text gives one. Without a further separator, substr takes all
        // that remains.
        list.push_back(Trim(text.substr(0, at)));
        if (at == std::u16string_view::npos)
            break;
        text = text.substr(at + separator.size());
    }
    return static_cast<int>(list.size());
}

std::u16string Join(const TextList& list, std::u16string_view separator)
{
    std::u16string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            joined += separator;
        joined += list[i];
    }
    return joined;
}

std::u16string IntToString(int64_t value)
{
    // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return Ascii(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Only the low byte counts: -1 gives "255".
std::u16string ByteToString(int value) { return IntToString(value & 0xFF); }

std::u16string FloatToString(double value)
{
    // In fixed notation the largest double has 309 digits before the point; with sign, point and
    // six decimals that still fits.
    char digits[400];
    auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
    return Ascii(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::u16string ByteToHex(int byte)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    int high = (byte >> 4) & 0xF;
    std::u16string hex;
    // A zero high digit is left out, so 10 gives "A" and 31 gives "1F".
    if (high != 0)
        hex += Digits[high];
    hex += Digits[byte & 0xF];
    return hex;
}

double ToFloat(std::u16string_view text)
{
    const std::u16string trimmed = Trim(text);
    const std::u16string_view all = trimmed;
    const std::size_t point = all.find(u'.');
    const std::u16string_view integerText = all.substr(0, point);
    std::size_t i = !integerText.empty() && (integerText[0] == u'-' || integerText[0] == u'+') ? 1 : 0;
    double magnitude = 0;
    // Reading stops at the first character that is no digit, so an exponent is not understood:
    // "1e3" gives 1. Text without digits gives 0.
    for (; i < integerText.size() && integerText[i] >= u'0' && integerText[i] <= u'9'; ++i)
        magnitude = magnitude * 10 + (integerText[i] - u'0');
    if (point != std::u16string_view::npos) {
        // At most nine fraction digits, scaled by the count of digits read.
        const std::u16string_view fractionText = all.substr(point + 1, 9);
        double digits = 0, scale = 10;
        for (std::size_t k = 0; k < fractionText.size() && fractionText[k] >= u'0' && fractionText[k] <= u'9'; ++k) {
            digits = digits * 10 + (fractionText[k] - u'0');
            // The scale follows the digits read: for "3.25" they are 2 over 10, then 25 over 100.
            // A single division at the end avoids adding up rounding errors digit by digit.
            scale = k == 0 ? 10 : scale * 10;
        }
        magnitude += digits / scale;
    }
    // The sign is taken from the text, because the integer part of "-0.5" is zero and could not
    // carry it.
    return !all.empty() && all[0] == u'-' ? -magnitude : magnitude;
}

} // namespace TextUtil

char16_t* DuplicateString(const char16_t* text)
{
    if (!text)
        return nullptr;
    std::size_t length = std::char_traits<char16_t>::length(text);
    // The copy comes from malloc and belongs to the caller, who must release it with free, not
    // delete. The extra unit holds the terminating zero, which is copied too.
    auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, text, (length + 1) * sizeof(char16_t));
    return copy;
}

std::string WideToNarrowLowBytes(std::u16string_view text)
{
    text = text.substr(0, text.find(u'\0'));
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
        narrow.push_back(static_cast<char>(c & 0xFF));
    return narrow;
}

std::u16string NarrowToWide(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    std::u16string wide;
    wide.reserve(bytes.size());
    // The cast to unsigned char keeps bytes above 0x7F from turning into negative codes before the
    // lookup.
    for (char byte : bytes)
        wide.push_back(os::Windows1252ToUnicode(static_cast<unsigned char>(byte)));
    return wide;
}

int32_t HashName(std::u16string_view text)
{
    uint32_t sum = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Weights run from 1 to 32 and then start again, so the order of characters counts: "AB"
        // gives 65 * 1 + 66 * 2 = 197.
        int weight = static_cast<int>(i % 32) + 1;
        sum += static_cast<uint32_t>(weight * static_cast<int8_t>(text[i] & 0xFF));
        // Low bytes above 0x7F count as negative and can wrap the unsigned sum. A sum that wraps
        // below zero or grows past the signed range restarts at 0, so the result is never
        // negative.
        if (sum >= 0x80000000u)
            sum = 0;
    }
    return static_cast<int32_t>(sum);
}

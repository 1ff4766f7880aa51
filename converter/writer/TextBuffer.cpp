/*
 * Builds and edits the patch text, which is held as one byte per character. Pieces are appended to
 * a TextBuffer, blocks rendered in an inner buffer are wrapped into an outer one, and finished
 * text can still be changed through the attribute and block setters. Names and paths must be
 * escaped before they are narrowed, since any character outside ASCII would otherwise be stored as
 * "_". Each buffer keeps a capacity figure that follows a doubling rule, apart from the storage
 * its string really holds. Modulation tables are rendered through a cache shared by all callers.
 */
#include "converter/writer/TextBuffer.h"

#include "converter/text/BoundedCache.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string_view>

std::string Narrowed(std::u16string_view text)
{
    std::string bytes(text.size(), '\0');
    std::transform(text.begin(), text.end(), bytes.begin(), NarrowUnit);
    return bytes;
}

std::u16string Widened(std::string_view text)
{
    // Right for ASCII only, which is what the buffers hold: where char is signed, a byte above
    // 0x7f would turn into a unit near 0xffff.
    return std::u16string(text.begin(), text.end());
}

void TextBuffer::Reset()
{
    text_ = std::string();
    capacity_ = InitialCapacity;
}

// Changes the reported figure only; no storage is taken here.
void TextBuffer::Grow() { capacity_ *= 2; }

// Moves the figure first and the storage after it. The figure counts a terminator too: 16383
// characters still fit 16384, one more doubles it to 32768.
void TextBuffer::Expand(std::size_t more)
{
    while (static_cast<std::size_t>(capacity_) < text_.size() + more + 1)
        Grow();
    // Storage grows in large steps: most texts are rendered a short line at
    // a time.
    if (text_.capacity() < text_.size() + more)
        text_.reserve(std::max<std::size_t>({text_.size() + more, text_.capacity() * 2, 1024}));
}

void TextBuffer::Assign(std::string text)
{
    while (static_cast<std::size_t>(capacity_) < text.size() + 1)
        Grow();
    text_ = std::move(text);
}

void TextBuffer::Replace(std::size_t position, std::size_t count, std::string_view text)
{
    // The position is limited first, because the limit for count is worked out from it and would
    // wrap around for a position past the end. A count of npos therefore means up to the end of
    // the text.
    position = std::min(position, text_.size());
    count = std::min(count, text_.size() - position);
    // Taking 10 characters out of 100 and putting in 4 gives 94.
    std::size_t length = text_.size() - count + text.size();
    while (static_cast<std::size_t>(capacity_) < length + 1)
        Grow();
    if (length <= text_.capacity()) {
        text_.replace(position, count, text);
        return;
    }
    // Stored texts are kept at their own length: a longer one is built at
    // its new length, not at twice the old.
    std::string longer;
    longer.reserve(length);
    longer.append(text_, 0, position).append(text).append(text_, position + count);
    text_ = std::move(longer);
}

void TextBuffer::AppendWithDecimalPoints(std::string_view text)
{
    std::string value(text);
    std::replace(value.begin(), value.end(), ',', '.');
    Append(value);
}

void TextBuffer::AppendInt(long long value)
{
    // The longest value, a minus sign and 19 digits, takes 20 places.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TextBuffer::AppendFixed(double value)
{
    // Most numbers written are short decimals. Scaled by a million, one
    // below 1e15 is off its exact product by less than 0.12; when it also
    // lies within 0.25 of a whole number, that number is the correctly
    // rounded six-decimal form, so its digits are the text.
    double scaled = std::abs(value) * 1e6;
    double whole = std::nearbyint(scaled);
    // Infinity and NaN fail the first comparison and go to the general path below. For 1.25 the
    // scaled value is exactly 1250000, and the short path is taken.
    if (scaled < 1e15 && std::abs(scaled - whole) < 0.25) {
        auto units = static_cast<unsigned long long>(whole);
        char digits[32];
        char* end = digits;
        // Tests the sign bit and not value < 0, so that -0.0 keeps its sign as "%f" would write
        // it.
        if (std::signbit(value))
            *end++ = '-';
        end = std::to_chars(end, digits + sizeof digits, units / 1000000).ptr;
        *end++ = '.';
        unsigned long long fraction = units % 1000000;
        // Fills the six places from the right, which keeps leading zeros: 0.05 leaves a fraction
        // of 50000, written as "050000".
        for (int place = 5; place >= 0; --place, fraction /= 10)
            end[place] = static_cast<char>('0' + fraction % 10);
        Append(std::string_view(digits, static_cast<std::size_t>(end + 6 - digits)));
        return;
    }
    // Room for the largest double in fixed notation.
    char digits[400];
    // The sign, up to 309 digits, the point and six decimals take 317 places at the most.
    char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
    Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

namespace {

// Has to name the same units that EscapeXmlValue changes. One missing here would let AppendEscaped
// store a text unescaped.
bool NeedsEscape(char16_t unit)
{
    return unit < 0x20 || unit >= 0x80 || unit == u'"' || unit == u'%' || unit == u'&' || unit == u'\'' ||
        unit == u'<';
}

} // namespace

void TextBuffer::AppendEscaped(std::u16string_view text)
{
    if (std::none_of(text.begin(), text.end(), NeedsEscape))
        Append(text);
    else
        Append(EscapeXmlValue(text));
}

void OpenBlock(TextBuffer& buffer, std::u16string_view name)
{
    buffer.Append("<");
    buffer.Append(name);
    buffer.Append(">\r\n");
}

void CloseBlock(TextBuffer& buffer, std::u16string_view name)
{
    buffer.Append("</");
    buffer.Append(name);
    buffer.Append(">\r\n");
}

void AppendBlock(TextBuffer& inner, TextBuffer& outer, std::u16string_view name)
{
    AppendBlockAndClear(inner, outer, name);
    inner.Reset();
}

// The two buffers must be different ones: inner is copied into outer and then emptied.
void AppendBlockAndClear(TextBuffer& inner, TextBuffer& outer, std::u16string_view name)
{
    OpenBlock(outer, name);
    outer.AppendBuffer(inner);
    CloseBlock(outer, name);
    inner.Clear();
}

namespace {

// " index=" and the quoted number; nothing for a negative index.
void AppendIndex(TextBuffer& buffer, int index)
{
    if (index < 0)
        return;
    buffer.Append(" index=\"");
    buffer.AppendInt(index);
    buffer.Append("\"");
}

// The attribute's prefix (" name=" ...) and the escaped name in quotes.
void AppendQuotedName(TextBuffer& buffer, std::u16string_view prefix, std::u16string_view name)
{
    buffer.Append(prefix);
    buffer.Append("\"");
    buffer.AppendEscaped(name);
    buffer.Append("\"");
}

} // namespace

void OpenElement(TextBuffer& buffer, int dialect, std::u16string_view element, int index,
                 std::u16string_view name, std::u16string_view version, int kind)
{
    buffer.Append("<");
    buffer.Append(element);
    // An empty name outranks the kind: whatever the kind, only the index and the version are
    // written.
    if (name.empty()) {
        AppendIndex(buffer, index);
    } else if (kind == ElementProgram && dialect == CurrentDialect) {
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" name=", name);
        buffer.Append(" type=\"single_program\"");
    } else if (kind == ElementProgram || kind == ElementNamed) {
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" name=", name);
    } else if (kind == ElementMultiProgram) {
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" name=", name);
        buffer.Append(" type=\"multi_program\"");
    } else if (kind == ElementIndexed || kind == 8) {
        // These kinds ignore the name even when there is one.
        AppendIndex(buffer, index);
    } else if (kind == ElementTyped || kind == 6) {
        // A typed element carries no index, even if the caller passes one.
        AppendQuotedName(buffer, u" type=", name);
    } else {
        // What is left, ElementGroupRef among it, gets the name as its groupIdx.
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" groupIdx=", name);
    }
    if (!version.empty()) {
        buffer.Append(" version=\"");
        buffer.Append(version);
        buffer.Append("\"");
    }
    buffer.Append(">\r\n");
}

std::u16string YesNoText(bool flag) { return flag ? u"yes" : u"no"; }

std::u16string NoYesText(bool flag) { return flag ? u"no" : u"yes"; }

namespace {

std::u16string RenderModTableText(const std::array<double, 128>& values)
{
    std::u16string body;
    auto line = [&](int i) {
        body += u"<V name=\"t" + TextUtil::IntToString(i) + u"\" value=\"" + TextUtil::FloatToString(values[i]) +
            u"\" />\r\n";
    };
    // The module fills the entries between two written ones along the
    // straight line between them: a run of equal entries is written at both
    // its ends, so that it stays flat up to the entry that changes.
    double last = -3.0;
    bool written = false;
    // Stops at 126 so that values[i + 1] stays inside the table; the last entry is written after
    // the loop.
    for (int i = 0; i < 127; ++i) {
        // For a table of 0, 0, 0 and then 1 up to the end, t0 starts the first run, t2 ends it, t3
        // starts the next and t127 closes it. Without t2 the reader would draw a slope from t0 to
        // t3.
        const bool runEnds = written && values[i] == last && values[i + 1] != last;
        if (values[i] != last || runEnds) {
            line(i);
            last = values[i];
            written = true;
        }
    }
    line(127);
    body += u"</ModTable>\r\n";
    return body;
}

// Tables are told apart by their bits: -0 and 0 are written apart.
std::string_view TableBits(const std::array<double, 128>& values)
{
    return std::string_view(reinterpret_cast<const char*>(values.data()), sizeof(double) * values.size());
}

// Hash and comparison must look at the same bytes. Comparing with == would make 0 and -0 equal
// while their hashes differ, and a NaN would never match itself.
struct TableHash {
    std::size_t operator()(const std::array<double, 128>& values) const
    {
        return std::hash<std::string_view>()(TableBits(values));
    }
};

struct SameTableBits {
    bool operator()(const std::array<double, 128>& a, const std::array<double, 128>& b) const
    {
        return TableBits(a) == TableBits(b);
    }
};

// About 1.3 MB of texts at the most.
constexpr std::size_t RememberedTables = 256;

} // namespace

std::string RenderModTable(const std::array<double, 128>& values)
{
    // A bank's zones share a few tables (one velocity curve for all, one
    // cutoff fall for each cutoff they share): each is put into words once.
    static BoundedCache<std::array<double, 128>, std::string, TableHash, SameTableBits> texts(RememberedTables);
    // The text is returned by value, so a caller may change its copy without touching the
    // remembered one.
    return texts.Find(values, [&] { return Narrowed(RenderModTableText(values)); });
}

namespace {

// Where the quoted value of the first name="..." lies: the opening and the
// closing quote; false when there is none.
template <typename Char>
bool FindAttribute(std::basic_string_view<Char> text, std::basic_string_view<Char> key, std::size_t& open,
                   std::size_t& close)
{
    // The first occurrence alone decides: if no quote follows it, the search does not go on to a
    // later one.
    std::size_t at = text.find(key);
    if (at == text.npos)
        return false;
    open = at + key.size();
    if (open >= text.size() || text[open] != Char('"'))
        return false;
    close = text.find(Char('"'), open + 1);
    return close != text.npos;
}

} // namespace

void SetAttribute(std::u16string& text, std::u16string_view name, std::u16string_view value)
{
    std::size_t open = 0;
    std::size_t close = 0;
    // The replaced range takes in both quotes, since Quote supplies new ones. A missing attribute
    // is not added, and an equal value leaves the text untouched.
    if (FindAttribute(std::u16string_view(text), std::u16string_view(std::u16string(name) + u"="), open, close) &&
        std::u16string_view(text).substr(open + 1, close - open - 1) != value)
        text.replace(open, close + 1 - open, TextUtil::Quote(value));
}

void SetIntAttribute(std::u16string& text, std::u16string_view name, long long value)
{
    SetAttribute(text, name, TextUtil::IntToString(value));
}

// The value goes in narrowed but not escaped, so it must come escaped already. Changing index="3"
// to 12 replaces the three characters from quote to quote with four.
void SetAttribute(TextBuffer& buffer, std::u16string_view name, std::u16string_view value)
{
    std::size_t open = 0;
    std::size_t close = 0;
    std::string stored = Narrowed(value);
    if (FindAttribute(buffer.View(), std::string_view(Narrowed(name) + "="), open, close) &&
        buffer.View().substr(open + 1, close - open - 1) != stored)
        buffer.Replace(open, close + 1 - open, '"' + stored + '"');
}

void SetIntAttribute(TextBuffer& buffer, std::u16string_view name, long long value)
{
    SetAttribute(buffer, name, TextUtil::IntToString(value));
}

// Parses the list into names and values, changes one value and writes the list back. Without the
// marker nothing happens; a name that is not in the list adds no entry.
void SetBlockValue(TextBuffer& buffer, std::u16string_view marker, std::u16string_view name, double number)
{
    std::size_t at = buffer.Text().find(Narrowed(marker));
    if (at == std::string::npos)
        return;
    std::u16string text = Widened(buffer.View());
    TextList names;
    TextList values;
    ReadParameterList(text, at, names, values);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            values[i] = TextUtil::FloatToString(number);
            break;
        }
    }
    WriteParameterList(text, at, names, values);
    buffer.Assign(Narrowed(text));
}

// Works in one pass, so the "&" of an entity it has just written is not escaped again. "A&B 50%"
// becomes "A&amp;B 50%%".
std::u16string EscapeXmlValue(std::u16string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (char16_t unit : text) {
        switch (unit) {
        case u'"': result += u"&quot;"; break;
        case u'%': result += u"%%"; break;
        case u'&': result += u"&amp;"; break;
        case u'\'': result += u"&apos;"; break;
        case u'<': result += u"&lt;"; break;
        default:
            if (unit >= 0x20 && unit < 0x80) {
                result += unit;
            } else {
                // The sign, four digits and the terminator take 6 of the 8 bytes; a UTF-16 unit
                // never needs more than four hex digits.
                char hex[8];
                std::snprintf(hex, sizeof hex, "%%%04x", static_cast<unsigned>(unit));
                for (const char* c = hex; *c != 0; ++c)
                    result += static_cast<char16_t>(*c);
            }
        }
    }
    return result;
}

std::u16string UnescapeXmlText(std::u16string_view text)
{
    std::u16string result(text);
    const std::u16string_view entities[][2] = {
        {u"&amp;", u"&"}, {u"&quot;", u"\""}, {u"&apos;", u"'"}, {u"&lt;", u"<"}};
    for (const auto& entity : entities)
        result = TextUtil::ReplaceAll(result, entity[0], entity[1], true);
    std::size_t reference = result.find(u"&#");
    // Makes sure that three characters follow "&#" before they are taken as digits.
    if (reference != std::u16string::npos && reference + 5 <= result.size()) {
        std::u16string digits = result.substr(reference + 2, 3);
        int code = static_cast<int>(TextUtil::ToFloat(digits));
        // "&#228;" becomes the unit 228 wherever it occurs; references with other numbers stay.
        // The semicolon is part of the search, so a reference without one after its third digit is
        // left as it is.
        result = TextUtil::ReplaceAll(result, u"&#" + digits + u";", std::u16string(1, static_cast<char16_t>(code)), true);
    }
    return result;
}

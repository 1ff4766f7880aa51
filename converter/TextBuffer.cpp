/*
 * Builds marked-up output text in memory and edits it in place. Text goes through the Append
 * methods of TextBuffer, which keep a counted capacity in step with the length; the free functions
 * above them write blocks, elements and name/value lines. Inner blocks are rendered in their own
 * buffer and then wrapped into an outer one. The setters at the end search the finished text for
 * an attribute or a parameter list and rewrite it there. Element names, value names and plain
 * values are written as given, so escaping them is up to the caller.
 */
#include "converter/TextBuffer.h"

#include "converter/TextUtil.h"
#include "converter/WriterValues.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

// Assigning a new string, rather than emptying the old one, also gives up the storage it had grown
// to.
void TextBuffer::Reset()
{
    text_ = std::u16string();
    capacity_ = InitialCapacity;
}

// Raises the counted capacity alone; the string's storage is managed apart from it. Callers repeat
// this until the count suffices, so InitialCapacity must be above zero or they would never finish.
void TextBuffer::Grow() { capacity_ *= 2; }

// Keeps the counted capacity at least one unit above the text length. The text must not be a view
// into this same buffer, because reserve may move the storage it points to. With storage for 1024
// units and 1020 in use, ten more need 1030, and 2048 are reserved.
void TextBuffer::AppendGrowing(std::u16string_view text)
{
    while (static_cast<std::size_t>(capacity_) < text_.size() + text.size() + 1)
        Grow();
    // Storage grows in large steps: most texts are rendered a short line at
    // a time.
    if (text_.capacity() < text_.size() + text.size())
        text_.reserve(std::max<std::size_t>({text_.size() + text.size(), text_.capacity() * 2, 1024}));
    text_.append(text);
}

void TextBuffer::Assign(std::u16string text)
{
    // The size is taken before the move below, after which the parameter's content is no longer
    // defined.
    while (static_cast<std::size_t>(capacity_) < text.size() + 1)
        Grow();
    text_ = std::move(text);
}

// A position past the end of the text makes the string's replace throw.
void TextBuffer::Replace(std::size_t position, std::size_t count, std::u16string_view text)
{
    // Counts what is really removed, since count may reach past the end. With 10 units of text,
    // position 8, count 5 and 3 new units, 2 are removed and the length becomes 11.
    std::size_t length = text_.size() - std::min(count, text_.size() - std::min(position, text_.size())) + text.size();
    while (static_cast<std::size_t>(capacity_) < length + 1)
        Grow();
    text_.replace(position, count, text);
}

// Widens each char by itself, without decoding, so the input must be plain ASCII. The piece on the
// stack avoids a temporary string: 150 characters go out as 64, 64 and 22.
void TextBuffer::AppendAscii(std::string_view text)
{
    char16_t wide[64];
    while (!text.empty()) {
        std::size_t n = std::min(std::size(wide), text.size());
        std::copy_n(text.begin(), n, wide);
        Append(std::u16string_view(wide, n));
        text.remove_prefix(n);
    }
}

void TextBuffer::AppendInt(long long value)
{
    // The longest value, the lowest 64-bit number, takes 20 characters with its sign.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendAscii(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void TextBuffer::AppendFixed(double value)
{
    // Room for the largest double in fixed notation.
    char digits[400];
    // Six decimals are always written for a finite value: 0.5 becomes 0.500000. The largest double
    // needs 309 digits before the point, so the result fits.
    char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6).ptr;
    AppendAscii(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

namespace {

// Must name the same units that EscapeXmlValue changes; a unit missing here could reach the output
// unescaped through the short cut in AppendEscaped.
bool NeedsEscape(char16_t unit)
{
    return unit < 0x20 || unit >= 0x80 || unit == u'"' || unit == u'%' || unit == u'&' || unit == u'\'' ||
        unit == u'<';
}

} // namespace

void TextBuffer::AppendEscaped(std::u16string_view text)
{
    // Text with nothing to escape is appended directly, which spares building a second string.
    if (std::none_of(text.begin(), text.end(), NeedsEscape))
        Append(text);
    else
        Append(EscapeXmlValue(text));
}

void OpenBlock(TextBuffer& buffer, std::u16string_view name)
{
    buffer.Append(u"<");
    buffer.Append(name);
    buffer.Append(u">\r\n");
}

void CloseBlock(TextBuffer& buffer, std::u16string_view name)
{
    buffer.Append(u"</");
    buffer.Append(name);
    buffer.Append(u">\r\n");
}

// Differs from AppendBlockAndClear by the Reset, which returns the inner buffer to its initial
// state. Use the other one when the inner buffer is filled again soon.
void AppendBlock(TextBuffer& inner, TextBuffer& outer, std::u16string_view name)
{
    AppendBlockAndClear(inner, outer, name);
    inner.Reset();
}

// The two buffers must be different objects, since the inner one is cleared after its text has
// been copied.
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
    // Zero is a valid index and is written.
    if (index < 0)
        return;
    buffer.Append(u" index=\"");
    buffer.AppendInt(index);
    buffer.Append(u"\"");
}

// The attribute's prefix (" name=" ...) and the escaped name in quotes.
void AppendQuotedName(TextBuffer& buffer, std::u16string_view prefix, std::u16string_view name)
{
    buffer.Append(prefix);
    buffer.Append(u"\"");
    buffer.AppendEscaped(name);
    buffer.Append(u"\"");
}

} // namespace

// The kind decides which attributes carry the index and the name; the dialect matters for
// ElementProgram alone. With index 3 and name Bass, ElementNamed gives index="3" name="Bass",
// while ElementTyped gives type="Bass" and leaves the index out.
void OpenElement(TextBuffer& buffer, int dialect, std::u16string_view element, int index,
                 std::u16string_view name, std::u16string_view version, int kind)
{
    buffer.Append(u"<");
    buffer.Append(element);
    // Tested before the kind, so an element without a name gets no type attribute either, whatever
    // its kind.
    if (name.empty()) {
        AppendIndex(buffer, index);
    } else if (kind == ElementProgram && dialect == CurrentDialect) {
        // This branch must stand before the next one, which also accepts ElementProgram and would
        // leave out the type.
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" name=", name);
        buffer.Append(u" type=\"single_program\"");
    } else if (kind == ElementProgram || kind == ElementNamed) {
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" name=", name);
    } else if (kind == ElementMultiProgram) {
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" name=", name);
        buffer.Append(u" type=\"multi_program\"");
    } else if (kind == ElementIndexed || kind == 8) {
        // The name is ignored for these kinds.
        AppendIndex(buffer, index);
    } else if (kind == ElementTyped || kind == 6) {
        AppendQuotedName(buffer, u" type=", name);
    } else {
        AppendIndex(buffer, index);
        AppendQuotedName(buffer, u" groupIdx=", name);
    }
    if (!version.empty()) {
        buffer.Append(u" version=\"");
        buffer.Append(version);
        buffer.Append(u"\"");
    }
    buffer.Append(u">\r\n");
}

void WriteValue(TextBuffer& buffer, std::u16string_view name, std::u16string_view value)
{
    buffer.Append(u"<V name=\"");
    buffer.Append(name);
    buffer.Append(u"\" value=\"");
    // A comma may be a decimal comma from a localized number, so such values go through
    // NormalizeDecimalPoint; others are appended without a copy.
    if (value.find(u',') == value.npos)
        buffer.Append(value);
    else
        buffer.Append(NormalizeDecimalPoint(value));
    buffer.Append(u"\"/>\r\n");
}

// Numbers are formatted without a locale: they never hold a ",".
void WriteIntValue(TextBuffer& buffer, std::u16string_view name, long long value)
{
    buffer.Append(u"<V name=\"");
    buffer.Append(name);
    buffer.Append(u"\" value=\"");
    buffer.AppendInt(value);
    buffer.Append(u"\"/>\r\n");
}

void WriteFloatValue(TextBuffer& buffer, std::u16string_view name, float value)
{
    // Widening to double is exact, and the six decimals hide the float's rounding error for small
    // values: 0.1f is written as 0.100000.
    WriteDoubleValue(buffer, name, value);
}

void WriteDoubleValue(TextBuffer& buffer, std::u16string_view name, double value)
{
    buffer.Append(u"<V name=\"");
    buffer.Append(name);
    buffer.Append(u"\" value=\"");
    buffer.AppendFixed(value);
    buffer.Append(u"\"/>\r\n");
}

std::u16string YesNoText(bool flag) { return flag ? u"yes" : u"no"; }

// The reverse of YesNoText, for a flag whose sense is opposite to that of the written value.
std::u16string NoYesText(bool flag) { return flag ? u"no" : u"yes"; }

// Writes an entry where the value changes and skips repeats. A table of 0 up to entry 63 and 1
// from there on gives entries 0, 64 and 127. The closing tag is included but not the opening one,
// which the caller has to write.
std::u16string RenderModTable(const std::array<double, 128>& values)
{
    std::u16string body;
    auto line = [&](int i) {
        body += u"<V name=\"t" + TextUtil::IntToString(i) + u"\" value=\"" + TextUtil::FloatToString(values[i]) +
            u"\" />\r\n";
    };
    // A start value that the table's first entry must not equal, or entry 0 would be skipped as a
    // repeat.
    double last = -3.0;
    for (int i = 0; i < 127; ++i) {
        if (values[i] != last) {
            line(i);
            last = values[i];
        }
    }
    // The last entry is written even when it repeats the one before, so the table has an explicit
    // end.
    line(127);
    body += u"</ModTable>\r\n";
    return body;
}

namespace {

// Where the quoted value of the first name="..." lies: the opening and the
// closing quote; false when there is none.
bool FindAttribute(const std::u16string& text, std::u16string_view name, std::size_t& open, std::size_t& close)
{
    std::u16string key = std::u16string(name) + u"=";
    std::size_t at = text.find(key);
    if (at == text.npos)
        return false;
    // For a="x" the opening quote is at 2 and the closing one at 4, so the value starts at open +
    // 1 and is close - open - 1 long.
    open = at + key.size();
    if (open >= text.size() || text[open] != u'"')
        return false;
    close = text.find(u'"', open + 1);
    return close != text.npos;
}

} // namespace

// Changes an existing attribute and never adds one. The span replaced takes in both quotes,
// because the new value comes with its own from Quote; an equal value leaves the text untouched.
void SetAttribute(std::u16string& text, std::u16string_view name, std::u16string_view value)
{
    std::size_t open = 0;
    std::size_t close = 0;
    if (FindAttribute(text, name, open, close) &&
        std::u16string_view(text).substr(open + 1, close - open - 1) != value)
        text.replace(open, close + 1 - open, TextUtil::Quote(value));
}

void SetIntAttribute(std::u16string& text, std::u16string_view name, long long value)
{
    SetAttribute(text, name, TextUtil::IntToString(value));
}

// The same edit for a buffer; it goes through Replace so that the counted capacity follows the new
// length.
void SetAttribute(TextBuffer& buffer, std::u16string_view name, std::u16string_view value)
{
    std::size_t open = 0;
    std::size_t close = 0;
    if (FindAttribute(buffer.Text(), name, open, close) &&
        buffer.View().substr(open + 1, close - open - 1) != value)
        buffer.Replace(open, close + 1 - open, TextUtil::Quote(value));
}

void SetIntAttribute(TextBuffer& buffer, std::u16string_view name, long long value)
{
    SetAttribute(buffer, name, TextUtil::IntToString(value));
}

// Parses the parameter list found from the marker on, changes the first entry of that name and
// writes the list back. Without the marker the buffer stays as it is; an unknown name is not
// added.
void SetBlockValue(TextBuffer& buffer, std::u16string_view marker, std::u16string_view name, double number)
{
    std::size_t at = buffer.Text().find(marker);
    if (at == std::u16string::npos)
        return;
    // Works on a copy, which Assign then moves back in so that the counted capacity is brought up
    // to date.
    std::u16string text = buffer.Text();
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
    buffer.Assign(std::move(text));
}

// Goes over the input once, so the ampersands of the entities it adds are not escaped again.
// Doubling the percent sign keeps a literal one apart from the hexadecimal form.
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
                char hex[8];
                // A percent sign and four hexadecimal digits: a line feed becomes %000a. A
                // character beyond 16 bits is two units and gives two such groups.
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
    // Makes sure that three units follow the mark before they are taken as digits: 039 gives code
    // 39, an apostrophe.
    if (reference != std::u16string::npos && reference + 5 <= result.size()) {
        std::u16string digits = result.substr(reference + 2, 3);
        int code = static_cast<int>(TextUtil::ToFloat(digits));
        result = TextUtil::ReplaceAll(result, u"&#" + digits + u";", std::u16string(1, static_cast<char16_t>(code)), true);
    }
    return result;
}

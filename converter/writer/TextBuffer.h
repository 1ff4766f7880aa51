#pragma once
// The patch writer's growable text and the primitives every part of the
// writer renders through: elements, value lines, attribute and value edits
// in rendered text, and the escaping of names and paths. Lines end in CR LF;
// attribute values stand in double quotes.
//
// Everything the writer renders is ASCII (names and paths are escaped), so
// the text is kept one byte per UTF-16 unit, as the file stores it: units
// 1..127 stay, any other unit becomes "_" (never a zero byte).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The byte a UTF-16 unit is stored as (in a form the compiler turns into
// vector code over a run of units).
inline char NarrowUnit(char16_t unit)
{
    return static_cast<uint16_t>(unit - 1) < 127 ? static_cast<char>(unit) : '_';
}
std::string Narrowed(std::u16string_view text);
std::u16string Widened(std::string_view text);

class TextBuffer {
public:
    static constexpr int InitialCapacity = 16384;

    TextBuffer() { Reset(); }

    // Empty, with the initial capacity. Storage is taken as the text
    // grows; the capacity is the figure the doubling rule keeps.
    void Reset();
    // Empty, with the initial capacity, keeping its storage: for texts
    // rendered again and again into the same buffer.
    void Clear()
    {
        text_.clear();
        capacity_ = InitialCapacity;
    }
    // Text as stored. Inline for the short pieces most texts are rendered
    // from; growth goes through Expand.
    void Append(std::string_view text)
    {
        MakeRoom(text.size());
        text_.append(text);
    }
    // UTF-16 text, each unit stored as its byte (NarrowUnit).
    void Append(std::u16string_view text)
    {
        MakeRoom(text.size());
        std::size_t at = text_.size();
        text_.resize(at + text.size());
        char* bytes = text_.data() + at;
        for (std::size_t i = 0; i < text.size(); ++i)
            bytes[i] = NarrowUnit(text[i]);
    }
    // A literal: its length is known when compiled, not counted each time.
    template <std::size_t N>
    void Append(const char (&literal)[N])
    {
        Append(std::string_view(literal, N - 1));
    }
    template <std::size_t N>
    void Append(const char16_t (&literal)[N])
    {
        Append(std::u16string_view(literal, N - 1));
    }
    // The value of a value line: every "," becomes ".", so locale decimal
    // commas never reach the file.
    void AppendValue(std::string_view text)
    {
        if (text.find(',') == text.npos)
            Append(text);
        else
            AppendWithDecimalPoints(text);
    }
    void AppendValue(std::u16string_view text)
    {
        if (text.find(u',') == text.npos)
            Append(text);
        else
            AppendWithDecimalPoints(Narrowed(text));
    }
    void AppendBuffer(const TextBuffer& source) { Append(source.View()); }
    void AppendString(std::u16string_view text) { Append(text); }
    // A decimal integer; a number as "%f" formats it (six decimals).
    void AppendInt(long long value);
    void AppendFixed(double value);
    // The text as EscapeXmlValue gives it, without a copy when there is
    // nothing to escape.
    void AppendEscaped(std::u16string_view text);
    // The text after an edit in place; the capacity doubles until the text
    // and its terminator fit.
    void Assign(std::string text);
    // Replaces count units at position (an edit in place) under the same
    // capacity rule; storage that must grow is taken at the new length.
    void Replace(std::size_t position, std::size_t count, std::string_view text);
    // Takes storage for a text of that many units at once.
    void Reserve(std::size_t units) { text_.reserve(units); }

    int Length() const { return static_cast<int>(text_.size()); }
    int Capacity() const { return capacity_; }
    std::string_view View() const { return text_; }
    const std::string& Text() const { return text_; }

private:
    void Grow();
    // Room for more units after the text, under the capacity rule.
    void MakeRoom(std::size_t more)
    {
        std::size_t length = text_.size() + more;
        if (length >= static_cast<std::size_t>(capacity_) || length > text_.capacity())
            Expand(more);
    }
    void Expand(std::size_t more);
    void AppendWithDecimalPoints(std::string_view text);

    std::string text_;
    int capacity_ = InitialCapacity;
};

// The writer's two dialects: first-generation tags, and the current ones.
enum PatchDialect : int { FirstGenerationDialect = 2, CurrentDialect = 3 };

// Kinds of OpenElement: which attributes a start tag carries.
enum ElementKind : int {
    ElementGroupRef = 0,
    ElementProgram = 1,
    ElementNamed = 2,
    ElementTyped = 4,
    ElementIndexed = 5,
    ElementMultiProgram = 9,
};

// "<name>" CR LF, the inner text, "</name>" CR LF onto outer; inner is
// emptied (AppendBlock frees its storage, AppendBlockAndClear keeps it for
// the next text rendered there).
void AppendBlock(TextBuffer& inner, TextBuffer& outer, std::u16string_view name);
void AppendBlockAndClear(TextBuffer& inner, TextBuffer& outer, std::u16string_view name);
// The start and the end of such a block, for a block rendered in place.
void OpenBlock(TextBuffer& buffer, std::u16string_view name);
void CloseBlock(TextBuffer& buffer, std::u16string_view name);
// A start tag and CR LF. The name (escaped here) becomes the name, type or
// groupIdx attribute by kind; an empty name leaves only index and version.
void OpenElement(TextBuffer& buffer, int dialect, std::u16string_view element, int index,
                 std::u16string_view name, std::u16string_view version, int kind);

// "<V name="name" value="value"/>" CR LF, every "," of the value a ".".
// Names and values are literals, views or strings of either width.
template <typename Name, typename Value>
void WriteValue(TextBuffer& buffer, const Name& name, const Value& value)
{
    buffer.Append("<V name=\"");
    buffer.Append(name);
    buffer.Append("\" value=\"");
    buffer.AppendValue(value);
    buffer.Append("\"/>\r\n");
}
// Numbers are formatted without a locale: they never hold a ",".
template <typename Name>
void WriteIntValue(TextBuffer& buffer, const Name& name, long long value)
{
    buffer.Append("<V name=\"");
    buffer.Append(name);
    buffer.Append("\" value=\"");
    buffer.AppendInt(value);
    buffer.Append("\"/>\r\n");
}
template <typename Name>
void WriteDoubleValue(TextBuffer& buffer, const Name& name, double value)
{
    buffer.Append("<V name=\"");
    buffer.Append(name);
    buffer.Append("\" value=\"");
    buffer.AppendFixed(value);
    buffer.Append("\"/>\r\n");
}
template <typename Name>
void WriteFloatValue(TextBuffer& buffer, const Name& name, float value)
{
    WriteDoubleValue(buffer, name, value);
}
std::u16string YesNoText(bool flag);
std::u16string NoYesText(bool flag);

// The body of a modulation table: a line per entry that differs from the
// last one written or ends a run of it before a change, always the last
// entry, then "</ModTable>", as stored.
std::string RenderModTable(const std::array<double, 128>& values);

// Replaces the quoted value of the first name="..." in the text.
void SetAttribute(std::u16string& text, std::u16string_view name, std::u16string_view value);
void SetIntAttribute(std::u16string& text, std::u16string_view name, long long value);
void SetAttribute(TextBuffer& buffer, std::u16string_view name, std::u16string_view value);
void SetIntAttribute(TextBuffer& buffer, std::u16string_view name, long long value);
// In the parameter list starting at the first occurrence of marker, the
// first entry called name gets the number ("%f").
void SetBlockValue(TextBuffer& buffer, std::u16string_view marker, std::u16string_view name, double number);

// Names and paths for attribute values: quote, apostrophe, ampersand and
// "<" become entities, "%" becomes "%%", and every unit below 0x20 or above
// 0x7f becomes "%" and four lower-case hex digits, so the result is ASCII.
std::u16string EscapeXmlValue(std::u16string_view text);
// Entities back to characters ("&amp;" first), then the first three-digit
// "&#nnn;" reference with all its repeats; percent forms stay.
std::u16string UnescapeXmlText(std::u16string_view text);

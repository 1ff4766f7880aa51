#pragma once
// The patch writer's growable UTF-16 text and the primitives every part of
// the writer renders through: elements, value lines, attribute and value
// edits in rendered text, and the escaping of names and paths. Lines end in
// CR LF; attribute values stand in double quotes.
#include <array>
#include <string>
#include <string_view>
#include <utility>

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
    // Inline for the short pieces most texts are rendered from; growth
    // goes through AppendGrowing.
    void Append(std::u16string_view text)
    {
        std::size_t length = text_.size() + text.size();
        if (length < static_cast<std::size_t>(capacity_) && length <= text_.capacity())
            text_.append(text);
        else
            AppendGrowing(text);
    }
    // A literal: its length is known when compiled, not counted each time.
    template <std::size_t N>
    void Append(const char16_t (&literal)[N])
    {
        Append(std::u16string_view(literal, N - 1));
    }
    void AppendBuffer(const TextBuffer& source) { Append(source.View()); }
    void AppendString(std::u16string_view text) { Append(text); }
    // ASCII text (numbers as they are formatted), unit by unit.
    void AppendAscii(std::string_view text);
    // A decimal integer; a number as "%f" formats it (six decimals).
    void AppendInt(long long value);
    void AppendFixed(double value);
    // The text as EscapeXmlValue gives it, without a copy when there is
    // nothing to escape.
    void AppendEscaped(std::u16string_view text);
    // The text after an edit in place; the capacity doubles until the text
    // and its terminator fit.
    void Assign(std::u16string text);
    // Replaces count units at position (an edit in place) under the same
    // capacity rule.
    void Replace(std::size_t position, std::size_t count, std::u16string_view text);
    // Takes storage for a text of that many units at once.
    void Reserve(std::size_t units) { text_.reserve(units); }

    int Length() const { return static_cast<int>(text_.size()); }
    int Capacity() const { return capacity_; }
    std::u16string_view View() const { return text_; }
    const std::u16string& Text() const { return text_; }
    // Hands the text over for an edit that ends in Assign (no copy); the
    // buffer is empty meanwhile.
    std::u16string TakeText() { return std::move(text_); }

private:
    void Grow();
    void AppendGrowing(std::u16string_view text);

    std::u16string text_;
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
void WriteValue(TextBuffer& buffer, std::u16string_view name, std::u16string_view value);
void WriteIntValue(TextBuffer& buffer, std::u16string_view name, long long value);
void WriteFloatValue(TextBuffer& buffer, std::u16string_view name, float value);
void WriteDoubleValue(TextBuffer& buffer, std::u16string_view name, double value);
// The same for literal names and values, whose lengths are known when
// compiled.
template <std::size_t N>
void WriteValue(TextBuffer& buffer, const char16_t (&name)[N], std::u16string_view value)
{
    WriteValue(buffer, std::u16string_view(name, N - 1), value);
}
template <std::size_t N, std::size_t M>
void WriteValue(TextBuffer& buffer, const char16_t (&name)[N], const char16_t (&value)[M])
{
    WriteValue(buffer, std::u16string_view(name, N - 1), std::u16string_view(value, M - 1));
}
template <std::size_t N>
void WriteIntValue(TextBuffer& buffer, const char16_t (&name)[N], long long value)
{
    WriteIntValue(buffer, std::u16string_view(name, N - 1), value);
}
template <std::size_t N>
void WriteFloatValue(TextBuffer& buffer, const char16_t (&name)[N], float value)
{
    WriteFloatValue(buffer, std::u16string_view(name, N - 1), value);
}
template <std::size_t N>
void WriteDoubleValue(TextBuffer& buffer, const char16_t (&name)[N], double value)
{
    WriteDoubleValue(buffer, std::u16string_view(name, N - 1), value);
}
std::u16string YesNoText(bool flag);
std::u16string NoYesText(bool flag);

// The body of a modulation table: a line per entry that differs from the
// last one written, always the last entry, then "</ModTable>".
std::u16string RenderModTable(const std::array<double, 128>& values);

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

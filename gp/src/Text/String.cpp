/*
 * Holds a text as an owned zero-terminated buffer, or no buffer at all; Equals keeps the two
 * cases, empty and null, apart. Operations that change the length build a new buffer and swap it
 * in, while upper-casing and file-name cleaning rewrite bytes in place. Length is found by
 * scanning, so a zero byte inside the data ends the text.
 */
#include "gp/src/Text/String.h"

#include <cstring>

namespace {

// A zero-filled buffer of exactly length + 1 bytes.
std::unique_ptr<char[]> NewBuffer(std::size_t length) { return std::make_unique<char[]>(length + 1); }

std::unique_ptr<char[]> CopyOf(const char* text, std::size_t length)
{
    // The zero-filled buffer supplies the terminator, so the source needs none within the length
    // copied.
    std::unique_ptr<char[]> buffer = NewBuffer(length);
    std::memcpy(buffer.get(), text, length);
    return buffer;
}

std::unique_ptr<char[]> CopyOf(const char* text)
{
    return text ? CopyOf(text, std::strlen(text)) : nullptr;
}

void UpperInPlace(char* text)
{
    for (; *text; ++text)
        *text = ToUpper(*text);
}

bool IsIllegalInFileName(char c)
{
    // strchr also matches the terminator, so a zero byte would count as illegal; the caller's loop
    // stops before it.
    return std::strchr("\\/:*?\"<>|", c) != nullptr;
}

// Extra bytes that escaping adds for one byte.
std::size_t XmlEscapeGrowth(unsigned char c)
{
    // These numbers must match what EscapeXml writes, or its buffer has the wrong size: a quote
    // becomes 6 bytes, so 5 more, and an ampersand becomes 5, so 4 more.
    switch (c) {
    case '"':
    case '\'':
    case '\n':
    case '\r':
        return 5;
    case '&':
        return 4;
    case '<':
        return 3;
    default:
        return c >= 0x80 ? 5 : 0;
    }
}

} // namespace

// Upper-casing is ASCII only, as the C library does in the "C" locale, and
// stays so whatever locale the host process sets.
char ToUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

String::String(const char* text) : text_(CopyOf(text)) {}

String::String(char character) : text_(NewBuffer(1)) { text_[0] = character; }

String::String(const String& other)
{
    if (&other != this)
        text_ = CopyOf(other.Text());
}

String& String::operator=(const String& other)
{
    Assign(other);
    return *this;
}

void String::Assign(const String& other)
{
    // Without this, the reset below would free the text about to be copied.
    if (&other == this)
        return;
    text_.reset();
    text_ = CopyOf(other.Text());
}

// The buffer must be zero-terminated, as Length scans for the end; a null one makes the string
// null.
void String::TakeBuffer(std::unique_ptr<char[]> buffer) { text_ = std::move(buffer); }

void String::AppendString(const String& other) { AppendText(other.Text()); }

void String::AppendText(const char* text)
{
    if (!text)
        return;
    // Appending an empty text to a null string makes it empty rather than null.
    if (!text_) {
        text_ = CopyOf(text);
        return;
    }
    // The text may lie inside this string's own buffer: the old buffer is
    // freed only after both parts are copied.
    std::size_t length = Length();
    std::size_t added = std::strlen(text);
    std::unique_ptr<char[]> joined = NewBuffer(length + added);
    std::memcpy(joined.get(), text_.get(), length);
    std::memcpy(joined.get() + length, text, added);
    text_ = std::move(joined);
}

void String::Truncate(std::size_t n)
{
    if (!text_ || n >= Length())
        return;
    text_ = CopyOf(text_.get(), n);
}

void String::MakeUpper()
{
    if (text_)
        UpperInPlace(text_.get());
}

void String::ReplaceIllegalFileNameChars(bool dotsToo)
{
    if (!text_)
        return;
    for (char* c = text_.get(); *c; ++c)
        if (IsIllegalInFileName(*c) || (dotsToo && *c == '.'))
            *c = '_';
}

// Escaping a text twice escapes the ampersands of the first pass again, so call this once per
// text.
void String::EscapeXml()
{
    if (!text_ || !text_[0])
        return;
    std::size_t length = Length();
    // The growth is counted first so that the buffer is allocated once at its final size. The text
    // a<b& has 4 bytes and grows by 3 + 4, giving 11.
    std::size_t extra = 0;
    for (std::size_t i = 0; i < length; ++i)
        extra += XmlEscapeGrowth((unsigned char)text_[i]);
    if (extra == 0)
        return;
    std::unique_ptr<char[]> escaped = NewBuffer(length + extra);
    char* out = escaped.get();
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)text_[i];
        const char* entity = nullptr;
        switch (c) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '<':
            entity = "&lt;";
            break;
        }
        if (entity) {
            std::size_t n = std::strlen(entity);
            std::memcpy(out, entity, n);
            out += n;
        } else if (XmlEscapeGrowth(c)) {
            // "&#" and three decimal digits of the byte value and ';'.
            *out++ = '&';
            *out++ = '#';
            *out++ = char('0' + c / 100);
            *out++ = char('0' + c / 10 % 10);
            *out++ = char('0' + c % 10);
            *out++ = ';';
        } else {
            *out++ = char(c);
        }
    }
    text_ = std::move(escaped);
}

std::size_t String::Length() const { return text_ ? std::strlen(text_.get()) : 0; }

int8_t String::CharAt(std::ptrdiff_t index) const
{
    if (!text_)
        return 0;
    if (index == -1)
        index = std::ptrdiff_t(Length()) - 1;
    return int8_t(text_[index]);
}

String String::Left(std::size_t n) const
{
    String left;
    if (text_)
        left.text_ = CopyOf(text_.get(), n);
    return left;
}

bool String::Equals(const String& other) const
{
    // strcmp cannot take null; a null string equals only another null one.
    if (Text() == nullptr || other.Text() == nullptr)
        return Text() == other.Text();
    return std::strcmp(Text(), other.Text()) == 0;
}

bool String::Contains(const String& other, bool caseSensitive) const
{
    if (caseSensitive)
        return std::strstr(Text(), other.Text()) != nullptr;
    // Copies are upper-cased, so neither string changes, and only ASCII letters match across case.
    String text(*this);
    String wanted(other);
    text.MakeUpper();
    wanted.MakeUpper();
    return std::strstr(text.Text(), wanted.Text()) != nullptr;
}

String String::ElideMiddle(WidthFunction measure, void* context, int maximumWidth) const
{
    const char* text = Text();
    if (measure(text, context) <= maximumWidth)
        return *this;
    std::size_t length = Length();
    if (length < 5)
        return *this;
    String head = Left(3);
    head.AppendText("...");
    int headWidth = measure(head.Text(), context);
    // When the head alone fills the width, the whole text is returned even though it is too wide.
    if (headWidth >= maximumWidth)
        return *this;
    // Grow the tail leftwards while it fits; it never starts before
    // position 4 and always keeps the last character.
    int room = maximumWidth - headWidth;
    std::size_t p = length - 2;
    // Take abcdefghij, one unit per character and a maximum of 8: the head takes 6 and leaves 2,
    // ij fits at p = 8, hij does not at p = 7, and the result is abc...ij.
    while (p > 3 && measure(text + p, context) <= room)
        --p;
    head.AppendText(text + p + 1);
    return head;
}

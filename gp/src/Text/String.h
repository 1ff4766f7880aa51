#pragma once
// The program's narrow text: one owned heap pointer to a zero-terminated run
// of Windows-1252 bytes. It is one pointer wide so that it can be embedded by
// the thousand in model objects; the price is an allocation on every change
// of length, because buffers are always sized exactly (length + 1 bytes) and
// never shared.
//
// A null pointer is the empty string. A non-null buffer may also hold the
// empty text (an "allocated empty text"); both have length 0, and the
// operations below say where they differ. Callers read the characters through
// Text(), which may be null, and treat null as "".

#include <cstddef>
#include <cstdint>
#include <memory>

// The upper case of an ASCII letter a..z; every other byte as it is.
char ToUpper(char c);

class String {
public:
    // Measures a text (typically in pixels of a font given as the context).
    using WidthFunction = int (*)(const char* text, void* context);

    // The null string.
    String() = default;
    // An exact-size copy; a null text gives the null string.
    String(const char* text);
    // A one-character string; character 0 gives an allocated empty text.
    explicit String(char character);
    // An exact-size copy of the other's text; a null source gives null.
    String(const String& other);
    // Takes the other's buffer; the other becomes null.
    String(String&& other) noexcept = default;
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept = default;
    ~String() = default;

    // Nothing happens when the source is this string itself; otherwise the
    // current buffer is freed and the source's text copied exactly.
    void Assign(const String& other);
    // Frees the current buffer and adopts the given zero-terminated one.
    void TakeBuffer(std::unique_ptr<char[]> buffer);

    // A null argument changes nothing; appending to the null string copies.
    void AppendString(const String& other);
    void AppendText(const char* text);
    // Keeps the first n characters; nothing changes when n is not less than
    // the length (or the string is null).
    void Truncate(std::size_t n);
    // Upper-cases the ASCII letters a..z in place, byte by byte.
    void MakeUpper();
    // Replaces \ / : * ? " < > | (with dotsToo also '.') by '_' in place.
    void ReplaceIllegalFileNameChars(bool dotsToo);
    // Escapes the text for XML attributes and element text, in place:
    // " & ' < become entities; line feed, carriage return and every byte from
    // 0x80 up become "&#%03d;" of the byte value. A text that needs no escape
    // keeps its buffer.
    void EscapeXml();

    // printf-style formatting through the process-wide format buffer, in the
    // "C" locale. The result is cut at FormatLimit characters. Any argument
    // may point into this string's own text. Only between InitFormatBuffer and
    // ExitFormatBuffer; safe from any thread.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    static constexpr std::size_t FormatLimit = 131071;
    // Allocate and free the format buffer and its lock (module start-up and
    // shut-down).
    static void InitFormatBuffer();
    static void ExitFormatBuffer();

    // Parameter display: "%5.1fk" of v / 1000 from 1000 on, "%5.1f" from 1 on,
    // "%5.2f" below 1.
    void FormatValueWithKiloSuffix(float value);
    // The same into text (capacity bytes with the terminating zero), for
    // callers that must not allocate; safe from any thread without the
    // format buffer.
    static void FormatValueWithKiloSuffix(float value, char* text, std::size_t capacity);
    // Time display: "%.1fms" below half a second, "%.2fs" below a minute,
    // "%dm%.1fs" from a minute on.
    void FormatDuration(float seconds);
    // Size display: "%.2f GB" above 512 MB (unless noGigabytes), "%.2f MB"
    // above 512 kB, "%.2f kB" above 1 kB, else "%d" bytes.
    void FormatByteSize(double bytes, bool noGigabytes);

    const char* Text() const { return text_.get(); }
    std::size_t Length() const;
    // The character at the index as a signed byte; -1 is the last character
    // of a non-empty text; the null string answers 0. The index must lie
    // within the text.
    int8_t CharAt(std::ptrdiff_t index) const;
    // A copy of the first n characters (n at most the length); the null string
    // gives the null string.
    String Left(std::size_t n) const;
    // Both null, or both hold texts equal byte for byte; the null string
    // differs from an allocated empty text.
    bool Equals(const String& other) const;
    // Whether the other text occurs in this one; without caseSensitive both
    // are compared upper-cased. Neither string may be null.
    bool Contains(const String& other, bool caseSensitive) const;
    // The text shortened to maximumWidth as its first three characters, "..."
    // and the longest tail that still fits; the last character is always
    // kept. Texts that fit, texts under 5 characters and texts whose head
    // alone does not fit come back whole. The string may not be null.
    String ElideMiddle(WidthFunction measure, void* context, int maximumWidth) const;

private:
    std::unique_ptr<char[]> text_;
};

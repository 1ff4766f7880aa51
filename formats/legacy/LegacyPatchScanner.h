#pragma once
// The scanner of first-generation patches and drum-kit files: cuts the
// inflated text into the tokens of that dialect (its 116 element and
// attribute keywords, "xml", six markup tokens, quoted literals and any
// other single byte). Keywords are case-sensitive, need no separator and
// match by longest match ("Loops" is one keyword, "Samples" the keyword
// "Sample" and the byte 's'). Space, tab and carriage return are skipped;
// a line feed outside a literal is counted and reported to the owner.
// Inside a literal "&quot;", "&apos;", "&amp;", "&lt;" and "&#" with exactly
// three digits and ";" (their value taken to 8 bits) are decoded, a line
// feed is dropped and every other byte is kept; a literal that the input
// cuts off is dropped.
//
// The owner derives from it, supplies the input and is told of each line.
// A failed read or exhausted memory fails the scan: from then on every call
// answers 0 and Failed() tells the load to end as failed.

// Inside the generated scanner the class is declared already and the
// macro names it; elsewhere it is declared here under this scanner's own
// prefix, beside the patch scanner's.
#if !defined(yyFlexLexer)
#define yyFlexLexer LegacyPatchFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "formats/legacy/LegacyPatchTokens.h"

#include <cstdint>

class LegacyPatchScanner : public LegacyPatchFlexLexer {
public:
    // The string buffer's first size; it doubles as a literal needs.
    static constexpr int32_t InitialCapacity = 512;
    // No literal of a real patch comes near this; a longer one fails the
    // scan rather than take the process's memory.
    static constexpr int32_t LiteralLimit = int32_t(1) << 24;

    LegacyPatchScanner();
    ~LegacyPatchScanner() override;
    LegacyPatchScanner(const LegacyPatchScanner&) = delete;
    LegacyPatchScanner& operator=(const LegacyPatchScanner&) = delete;

    // The next token's code: 0 at the end of the input (and on every later
    // call), 258..381 for literals, markup and keywords, any other byte as a
    // signed 8-bit number (a NUL, or a byte from 0x80, comes as 0 or below).
    // For a literal the decoded text, valid until the next literal begins,
    // is stored in value->text.
    int yylex(LegacyParserValue* value);

    // Whether the scan failed (a read that failed, no memory, a literal
    // past its limit), and why.
    bool Failed() const { return failure_ != nullptr; }
    const char* FailureText() const { return failure_ != nullptr ? failure_ : ""; }
    // The string buffer's size in bytes.
    int32_t Capacity() const { return capacity_; }

    // The line being scanned; the owner sets the first one.
    int32_t lineNumber = 1;

protected:
    // Called once for each line feed outside a literal, after the line has
    // been counted.
    virtual void OnNewLine() = 0;
    // Back to the start of fresh input: nothing buffered, outside any
    // literal, not failed. The owner sets the line.
    void Restart();

private:
    // The rules' own scan; answers one token. Final, so the token call
    // above reaches it directly.
    int yylex() final;
    // Where the generated scanner reports what it cannot go on from.
    void LexerError(const char* message) override;
    // Ends the scan with the report: unwinds to yylex(value).
    [[noreturn]] void Fail(const char* message);

    // Starts a literal at the front of the string buffer.
    void BeginLiteral() { writePosition_ = 0; }
    // Appends bytes to the literal, growing the buffer as it needs.
    void StoreBytes(const char* bytes, int32_t n);
    // Ends the literal with its NUL and hands its text to the caller.
    int FinishLiteral();
    // A literal matched whole: its bytes become the literal's text.
    int TakeLiteral(const char* bytes, int32_t n);

    char* stringBuffer_ = nullptr;
    int32_t writePosition_ = 0;
    int32_t capacity_ = 0;
    LegacyParserValue* value_ = nullptr;
    const char* failure_ = nullptr;
};

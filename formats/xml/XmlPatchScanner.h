#pragma once
// The scanner of patch documents: cuts the inflated text into the tokens of
// the dialect (its keywords, six markup tokens, '=', quoted values and any
// other single byte) and decodes each quoted value into the value arena.
// Keywords need no separator and match case-sensitively by longest match;
// white space and line feeds between tokens carry no meaning, and line feeds
// outside quoted values are counted. Inside a value "&quot;", "&apos;",
// "&amp;", "&lt;" and "&#" with exactly three digits and ";" (the digits'
// value taken to 8 bits) are decoded, a raw line feed is dropped and every
// other byte is kept as it is.
//
// A loader derives from it, supplies the input and receives the parse-error
// report; the scanner reports a value beyond the arena's limits itself.

// Inside the generated scanner the class is declared already and the
// macro names it; elsewhere it is declared here, also in a unit that
// declared another scanner's class first.
#if !defined(yyFlexLexer)
#define yyFlexLexer yyFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "formats/xml/XmlAttributes.h"
#include "formats/xml/XmlValueArena.h"

#include <cstdint>

class XmlPatchScanner : public yyFlexLexer {
public:
    // The token code the scanner answers for a value beyond the arena's
    // limits, after reporting it, and once its owner stopped it: the parser
    // then stops without a report of its own.
    static constexpr int ValueErrorToken = 256;

    XmlPatchScanner() = default;
    XmlPatchScanner(const XmlPatchScanner&) = delete;
    XmlPatchScanner& operator=(const XmlPatchScanner&) = delete;

    // The code of the next token: 0 at the end of the input (and on every
    // later call), the parser's token codes from 258, a single byte as a
    // signed 8-bit number (so a NUL or a byte from 0x80 is 0 or below). For
    // a quoted value, its decoded text is stored in *text first.
    int NextToken(const char** text);
    // As NextToken, for the parser: a parameter written as the writers write
    // it, `<V name="…" value="…"/>` with values of plain bytes, comes as one
    // token, its two texts stored in *parameter; everything else as above.
    int NextToken(const char** text, XmlAttribute* parameter);

    // Shows a parse error with the line on which the scanner stands.
    virtual void ReportParseError(const char* message) = 0;
    // After a report of a document beyond the reader's limits: every later
    // token is the error token, and no more input is read.
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }

    // The line on which the scanner stands, from 1.
    int32_t lineNumber = 1;
    // The bytes of input the scanner has taken so far, restarts included:
    // how far into a document its reading went.
    uint64_t inputBytes = 0;

protected:
    // Up to maxBytes bytes of input (at most 32767): the count, 0 at the end,
    // below 0 on failure.
    virtual int ReadInput(char* buffer, int maxBytes) = 0;
    // Back to the first byte of fresh input: markup mode, nothing buffered,
    // line 1, not stopped. The owner restarts the arena.
    void Restart();

    XmlValueArena arena;

private:
    int yylex() override;
    int LexerInput(char* buffer, int maxBytes) override
    {
        const int read = ReadInput(buffer, maxBytes);
        inputBytes += uint64_t(read > 0 ? read : 0);
        return read;
    }
    void LexerError(const char* message) override;

    // A whole parameter at the position, taken without the rules when it
    // lies in the buffer and its values fit the arena's chunk as they stand:
    // its token, 0 when there is none.
    int ScanParameter(XmlAttribute* parameter);
    // The runs of a parameter line taken without the rules: their first
    // token (the rest queued), 0 when none stands at the position.
    int ScanCommonRun();
    // Moves the position to `to`, keeping the scanner's convention: the byte
    // at the position is held aside and a zero stands in its place.
    void MoveTo(char* to);
    // Enters a value after its opening quote and takes its plain bytes.
    int OpenValue();
    // Takes the plain bytes of a value that follow the position into the
    // value: the value's token when its closing quote came, 0 when the value
    // rules go on, the error token past the arena's limits.
    int ScanValue();
    // Moves the position past the blanks (space, tab, carriage return) that
    // follow it in the buffer.
    void SkipBlanks();
    // Answers the token and keeps '=' as the next one.
    int Pair(int token);
    // Answers the first token and keeps the others (0: none) as the next.
    int Queue(int first, int second, int third = 0, int fourth = 0);
    // Ends the value being collected: its text goes to the caller's slot.
    int FinishValue();

    // Where NextToken stores a value's text.
    const char** valueSlot_ = nullptr;
    // The further tokens of a match that stood for several.
    int pendingTokens_[4] = {};
    int pendingCount_ = 0;
    int pendingNext_ = 0;
    // Line feeds matched with the last token, counted before the next.
    int32_t pendingLines_ = 0;
    bool stopped_ = false;
};

#pragma once
// The scanner of script texts: cuts a text into the tokens of the script
// language (keywords, the four kinds of variable names, bare names, numbers,
// string literals, line ends and any other single character). Keywords
// match case-sensitively by longest match, so a longer word that begins with
// one is a name. "{" ... "}" is a comment; "..." and blanks before a line
// end join two lines. Each engine holds one; its lock serialises the
// compilations of the engine's scripts.

// Inside the generated scanner the class is declared already and the macro
// names it; elsewhere it is declared here under this scanner's own prefix.
#if !defined(yyFlexLexer)
#define yyFlexLexer ScriptFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "gp/src/Common/CriticalSection.h"
#include "script/Script.h"

#include <cstdint>
#include <vector>

class ScriptLexer : public ScriptFlexLexer {
public:
    // Token codes that the scanner itself needs; the grammar declares the
    // same numbers for every token.
    static constexpr int StringToken = 258;
    static constexpr int NumberToken = 261;
    // The code of no token, which the parser refuses.
    static constexpr int UndefinedToken = 257;
    // The string buffer's first size; it doubles as a literal needs.
    static constexpr int32_t InitialCapacity = 512;

    ScriptLexer();
    ~ScriptLexer() override;
    ScriptLexer(const ScriptLexer&) = delete;
    ScriptLexer& operator=(const ScriptLexer&) = delete;

    // Sets up a compilation: the text (which must stay unchanged until the
    // compilation ends) and line 1.
    void Begin(const char* text);
    // The next token's code and value: 0 at the end of the text (and on every
    // later call), a character as a signed 8-bit number (so a byte from 128
    // up comes as a negative code), the named tokens from 258. A literal's
    // text is the caller's to free (delete[]); a name's text stays listed
    // as pending until ReleaseName.
    int NextToken(TokenValue* value);
    // Frees a name the scanner handed out; null is ignored.
    void ReleaseName(char* name);
    // Frees every name still pending.
    void DiscardPendingNames();
    std::size_t PendingNameCount() const { return pendingNames_.size(); }
    // Whether the scanning machinery failed during this compilation (no
    // memory for its buffer, a name or a literal): the rest of the text then
    // reads as its end.
    bool Failed() const { return failed_; }

    // The line being scanned, from 1.
    int32_t lineNumber = 1;
    // Held for a whole compilation.
    OV::GP::CriticalSection lock;

private:
    int yylex() final;
    int LexerInput(char* buffer, int maxBytes) override;
    void LexerError(const char* message) override;

    // Ends the text after the scanning machinery failed (no memory) and
    // drops its buffer.
    void Fail();
    // The token's text as a new name, listed as pending.
    int Name(int code);
    void AppendToLiteral(const char* bytes, int32_t n);
    int FinishLiteral();

    const char* cursor_ = nullptr;
    TokenValue* value_ = nullptr;
    char* stringBuffer_ = nullptr;
    int32_t writePosition_ = 0;
    int32_t capacity_ = 0;
    std::vector<char*> pendingNames_;
    bool failed_ = false;
    bool ended_ = false;
};

// The first-generation scanner: every keyword and markup token, longest
// match, literals with their references, line feeds, cut and failing
// input, bytes of every value, and a python model of the same rules over
// generated documents.
#include "formats/legacy/LegacyPatchScanner.h"
// Both scanners' classes in one unit, as a loader of either kind may need.
#include "formats/xml/XmlPatchScanner.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

// Checked at compile time with both headers included: the legacy lexer class must stay distinct
// from whatever yyFlexLexer names at this point, otherwise the two scanners would share one class.
static_assert(!std::is_same_v<LegacyPatchFlexLexer, yyFlexLexer>);

namespace {

// A token as the tests compare it. The text is an owned copy, because the scanner reuses its
// literal buffer and the next literal would overwrite a kept pointer.
struct ScannedToken {
    // A keyword, markup or literal code, or the value of a single byte as a signed char, so bytes
    // from 0x80 up are negative.
    int code;
    std::string text;

    // Compares code and text. Tokens other than literals carry an empty text on both sides, so for
    // them the code decides.
    bool operator==(const ScannedToken&) const = default;
};

using ScanTokens = std::vector<ScannedToken>;

// Lets a failed expectation print its tokens. The size is added for literals because control bytes
// and blanks are hard to see in the quoted text.
std::ostream& operator<<(std::ostream& out, const ScannedToken& token)
{
    out << token.code;
    if (token.code == LegacyToken::String)
        out << " \"" << token.text << "\" (" << token.text.size() << " bytes)";
    return out;
}

// A scanner over text in memory, handed over in pieces of a given size,
// that records the lines it is told of and anything it writes out.
class LegacyTextScanner final : public LegacyPatchScanner {
public:
    // By default the input comes in large pieces and does not fail. A failAt of 0 or more makes
    // reads fail once that many bytes have been handed over.
    explicit LegacyTextScanner(std::string text, int piece = 32768, int failAt = -1)
        : text_(std::move(text)), piece_(piece), failAt_(failAt)
    {
    }

    // The tokens up to the first 0 (a NUL byte outside a literal answers 0
    // as the end does, so inputs given here hold none).
    ScanTokens All()
    {
        ScanTokens tokens;
        LegacyParserValue value{};
        // value.text is read as a C string, so a literal with a NUL in it is cut there; the tests
        // for such literals call yylex themselves.
        for (int code; (code = yylex(&value)) != LegacyToken::End;)
            tokens.push_back({code, code == LegacyToken::String ? std::string(value.text) : std::string()});
        return tokens;
    }
    std::size_t At() const { return at_; }
    // The text and the read position are replaced before Restart, so that the scanner's next read
    // starts at the new front. newLines, written and failAt_ keep their values.
    void Reset(std::string text)
    {
        text_ = std::move(text);
        at_ = 0;
        Restart();
        lineNumber = 1;
    }

    // The line number at each notification, so both the number of calls and the count at the time
    // of each can be checked.
    std::vector<int32_t> newLines;
    // Collects what the scanner would echo. It stays empty as long as the rules consume the input
    // without writing it out.
    std::string written;

private:
    int LexerInput(char* buffer, int maxBytes) override
    {
        // Tested before the copy, so a piece that crosses failAt_ is still delivered whole and the
        // read after it fails. With failAt_ 20 and a first piece of thousands of bytes, the second
        // read returns -1.
        if (failAt_ >= 0 && at_ >= std::size_t(failAt_))
            return -1;
        // The smallest of three limits: the scanner's room, the piece size and the rest of the
        // text. With nothing left it is 0, the end of input; a piece size of 0 would look the
        // same, so it must be at least 1.
        std::size_t n = std::min({std::size_t(maxBytes), std::size_t(piece_), text_.size() - at_});
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return int(n);
    }
    void LexerOutput(const char* buffer, int size) override { written.append(buffer, std::size_t(size)); }
    // lineNumber already includes the line feed being reported, so the first entry for a scan that
    // starts at 1 is 2.
    void OnNewLine() override { newLines.push_back(lineNumber); }

    std::string text_;
    // Bytes handed over, not bytes scanned: the scanner may have read far ahead of the token it
    // last returned.
    std::size_t at_ = 0;
    int piece_;
    int failAt_;
};

ScanTokens ScanText(const std::string& text, int piece = 32768)
{
    LegacyTextScanner scanner(text, piece);
    return scanner.All();
}

ScannedToken LegStr(std::string text) { return {LegacyToken::String, std::move(text)}; }
ScannedToken LegTok(int code) { return {code, {}}; }

// The tokens expected when no rule longer than one byte applies. The cast to signed char gives the
// same codes on platforms where plain char is unsigned; 0xE9 becomes 233 - 256 = -23.
ScanTokens ByteTokens(const std::string& bytes)
{
    ScanTokens tokens;
    for (char c : bytes)
        tokens.push_back(LegTok(static_cast<signed char>(c)));
    return tokens;
}

// The keywords and their codes as the dialect numbers them.
std::vector<std::pair<std::string, int>> LegacyKeywords()
{
    // The 87 entries run from 265 to 351 without a gap, which is what lets the numbering below go
    // on at 352.
    std::vector<std::pair<std::string, int>> keywords = {
        {"xml", 265},          {"OvSS_Bank", 266},      {"OvSS_Program", 267},   {"OvSS_Group", 268},
        {"OvSS_Zone", 269},    {"OvSS_IntMod", 270},    {"OvSS_ExtMod", 271},    {"OvSS_StatMod", 272},
        {"OvSS_Preset", 273},  {"Loop", 274},           {"name", 275},           {"index", 276},
        {"type", 277},         {"groupIdx", 278},       {"version", 279},        {"V", 280},
        {"value", 281},        {"PlayPosOffset", 282},  {"LoopOffset", 283},     {"Filter", 284},
        {"Grain", 285},        {"StartCriteria", 286},  {"FXCompressor", 287},   {"FXInverter", 288},
        {"FXLoFi", 289},       {"FXShaper", 290},       {"FXStereo", 291},       {"FXFilter", 292},
        {"FXDistortion", 293}, {"FXDelay", 294},        {"FXChorus", 295},       {"FXFlanger", 296},
        {"FXPhaser", 297},     {"FXReverb", 298},       {"Polyphony", 299},      {"VoiceGroup", 300},
        {"GroupStart", 301},   {"LFO", 302},            {"Envelope", 303},       {"Arpegg", 304},
        {"EnvFollow", 305},    {"Glide", 306},          {"XSync", 307},          {"ModTable", 308},
        {"Groups", 309},       {"Zones", 310},          {"Loops", 311},          {"IntModulators", 312},
        {"ExtModulators", 313}, {"StatModulators", 314}, {"Parameters", 315},    {"SendLevels", 316},
        {"Sample", 317},       {"Automation", 318},     {"AutObj", 319},         {"PercivoPatch", 320},
        {"volume", 321},       {"SampleSlot", 322},     {"label", 323},          {"pan", 324},
        {"output", 325},       {"muteGroup", 326},      {"midiChannel", 327},    {"rootKey", 328},
        {"status", 329},       {"lowKey", 330},         {"highKey", 331},        {"vattack", 332},
        {"vhold", 333},        {"vdecay", 334},         {"vsustain", 335},       {"vrelease", 336},
        {"pdecay1", 337},      {"pdecay2", 338},        {"pbreak", 339},         {"pamount", 340},
        {"pitch", 341},        {"fxstart", 342},        {"fxlength", 343},       {"fxcount", 344},
        {"sstart", 345},       {"fxstartUnit", 346},    {"fxlengthUnit", 347},   {"sstartUnit", 348},
        {"tuningUnit", 349},   {"masterAmount", 350},   {"modPresetName", 351},
    };
    // Three keywords for each of eight slots take 352 to 375: modSrc0 is 352, and slot 7 starts at
    // 352 + 21 = 373, so modDest7 is 374 and modAmt7 375.
    int code = 352;
    for (int slot = 0; slot < 8; ++slot)
        for (const char* part : {"modSrc", "modDest", "modAmt"})
            keywords.push_back({part + std::to_string(slot), code++});
    // The last six take 376 to 381. The order of this list is the numbering, so a name moved here
    // changes its code.
    for (const char* name : {"waveshaper", "bitreduction", "file", "lowVelo", "highVelo", "layerVolume"})
        keywords.push_back({name, code++});
    return keywords;
}

} // namespace

TEST(LegacyPatchScanner, EveryKeywordAndMarkupToken)
{
    auto keywords = LegacyKeywords();
    // 87 + 24 + 6 entries. With the check of the last code, 265 + 116 = 381, this catches an entry
    // dropped from the table before the loop trusts it.
    ASSERT_EQ(keywords.size(), 117u);
    ASSERT_EQ(keywords.back().second, 381);
    for (const auto& [text, code] : keywords) {
        EXPECT_EQ(ScanText(text), ScanTokens{LegTok(code)}) << text;
        // Markup needs no blank beside a keyword, and blanks change nothing.
        EXPECT_EQ(ScanText("<" + text + ">"), (ScanTokens{LegTok(261), LegTok(code), LegTok(262)})) << text;
        // No line feed among the blanks, as that would also be counted as a line.
        EXPECT_EQ(ScanText(" \t\r</" + text + "/>\r\t "), (ScanTokens{LegTok(263), LegTok(code), LegTok(264)}))
            << text;
    }
    EXPECT_EQ(ScanText("<?" "?></>/><>="), (ScanTokens{LegTok(259), LegTok(260), LegTok(263), LegTok(262), LegTok(264),
                                                               LegTok(261), LegTok(262), LegTok('=')}));
}

TEST(LegacyPatchScanner, TokenEdgeCases)
{
    // Keywords are not bound to word limits: "Samples" is Sample and the byte s, and "Vol" is V, o
    // and l. When a keyword breaks off, one byte is given back and the scan resumes behind it, so
    // "LooLoop" yields L, o, o and then Loop.
    struct Case {
        const char* name;
        std::string input;
        ScanTokens tokens;
    } cases[] = {
        {"declaration",
         "<?xml version=\"1.0\"?>",
         {LegTok(259), LegTok(265), LegTok(279), LegTok('='), LegStr("1.0"), LegTok(260)}},
        {"declaration with blanks",
         " <? xml\tversion =\r\"1.0\" ?> ",
         {LegTok(259), LegTok(265), LegTok(279), LegTok('='), LegStr("1.0"), LegTok(260)}},
        {"bank start tag",
         "<OvSS_Bank name=\"b\">",
         {LegTok(261), LegTok(266), LegTok(275), LegTok('='), LegStr("b"), LegTok(262)}},
        {"bank end tag", "</OvSS_Bank>", {LegTok(263), LegTok(266), LegTok(262)}},
        {"empty element", "<Loops/>", {LegTok(261), LegTok(311), LegTok(264)}},
        {"Loops is one keyword", "Loops", {LegTok(311)}},
        {"LoopOffset", "LoopOffset", {LegTok(283)}},
        {"SampleSlot", "SampleSlot", {LegTok(322)}},
        {"Samples", "Samples", {LegTok(317), LegTok('s')}},
        {"Zone without its prefix", "Zone", ByteTokens("Zone")},
        {"a keyword's prefix falls back", "OvSS_Pro", ByteTokens("OvSS_Pro")},
        {"prefix then keyword", "LooLoop", {LegTok('L'), LegTok('o'), LegTok('o'), LegTok(274)}},
        {"V inside a word", "Vol", {LegTok(280), LegTok('o'), LegTok('l')}},
        {"V as element", "<V name=", {LegTok(261), LegTok(280), LegTok(275), LegTok('=')}},
        {"case-sensitive", "FXreverb", ByteTokens("FXreverb")},
        {"keywords back to back", "namevalueindex", {LegTok(275), LegTok(281), LegTok(276)}},
        {"longest of two", "modSrc0modDest7modAmt7", {LegTok(352), LegTok(374), LegTok(375)}},
        {"digit past the keywords", "modSrc8", ByteTokens("modSrc8")},
        {"form feed and vertical tab", "\f\v", {LegTok(12), LegTok(11)}},
        {"high byte", "\xE9", {LegTok(-23)}},
        {"two literals", "\"a\"\"bc\"", {LegStr("a"), LegStr("bc")}},
        {"empty literal", "\"\"", {LegStr("")}},
        {"blanks inside a literal", "\" \t\r \"", {LegStr(" \t\r ")}},
        {"markup inside a literal", "\"<OvSS_Bank/>\"", {LegStr("<OvSS_Bank/>")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanText(c.input), c.tokens) << c.name;

    // A NUL outside a literal answers 0, as the end does, and the scan goes
    // on behind it; the end answers 0 on every call.
    LegacyTextScanner scanner(std::string("<\0>", 3));
    LegacyParserValue value{};
    // The second value comes from the NUL byte, the last three from the end. A caller that stops
    // at the first 0 would miss the 262 behind it.
    for (int expected : {261, 0, 262, 0, 0, 0})
        EXPECT_EQ(scanner.yylex(&value), expected);
}

TEST(LegacyPatchScanner, LiteralReferences)
{
    // A numeric reference takes exactly three digits, and the value wraps at 256: 300 - 256 = 44
    // is the comma. In &amp;lt; the ampersand is produced once and not looked at again, so the
    // result stays &lt;.
    struct Case {
        const char* name;
        std::string literal;
        std::string text;
    } cases[] = {
        {"quote", "&quot;", "\""},
        {"apostrophe", "&apos;", "'"},
        {"ampersand", "&amp;", "&"},
        {"less-than", "a&lt;b", "a<b"},
        {"no greater-than reference", "&gt;", "&gt;"},
        {"decoded once", "&amp;lt;", "&lt;"},
        {"three digits", "&#065;", "A"},
        {"two digits stay", "&#65;", "&#65;"},
        {"four digits: three and a 5", "&#0655;", "&#0655;"},
        {"modulo 256", "&#300;", ","},
        {"255", "&#255;", "\xFF"},
        {"NUL", "&#000;x", std::string("\0x", 2)},
        {"bare ampersand", "a & b&", "a & b&"},
        {"cut reference", "&quot", "&quot"},
        {"upper case is no reference", "&QUOT;", "&QUOT;"},
        {"line feed dropped", "a\nb\n", "ab"},
        {"carriage return kept", "a\r\nb", "a\rb"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"high bytes kept", "\xE9\x80\xFF", "\xE9\x80\xFF"},
    };
    for (const Case& c : cases) {
        LegacyTextScanner scanner("\"" + c.literal + "\"");
        LegacyParserValue value{};
        // ASSERT, because value.text is read next and is set only when a literal was returned.
        ASSERT_EQ(scanner.yylex(&value), LegacyToken::String) << c.name;
        // The text runs to the terminator the scanner stored after it.
        EXPECT_EQ(std::string(value.text, c.text.size() + 1), c.text + std::string(1, '\0')) << c.name;
        // The end must follow directly: a reference that closed the literal early would leave
        // further tokens behind.
        EXPECT_EQ(scanner.yylex(&value), LegacyToken::End) << c.name;
    }
}

TEST(LegacyPatchScanner, LinesAreCountedOutsideLiteralsAndNothingIsWritten)
{
    // Three line feeds lie outside the literals, after <, after the first literal and after >, so
    // the count goes from 1 to 4. The four inside literals are dropped from the text without being
    // counted.
    LegacyTextScanner scanner("<\n\"a\nb\"\n>\n\"\n\n\"x");
    scanner.lineNumber = 1;
    EXPECT_EQ(scanner.All(), (ScanTokens{LegTok(261), LegStr("ab"), LegTok(262), LegStr(""), LegTok('x')}));
    // Told after each count; the line feeds of literals are neither.
    EXPECT_EQ(scanner.newLines, (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(scanner.lineNumber, 4);
    EXPECT_EQ(scanner.written, "");
}

// The terminator needs room too, so 511 bytes just fit into 512 and 512 bytes do not. The buffer
// doubles: 3000 bytes go through 1024 and 2048 to 4096, and 70'000 bytes end at 512 * 256 =
// 131'072.
TEST(LegacyPatchScanner, LiteralBufferGrowsAndIsReused)
{
    struct Case {
        std::size_t length;
        int32_t capacity;
    } cases[] = {{511, 512}, {512, 1024}, {3000, 4096}, {70'000, 131'072}};
    for (const Case& c : cases) {
        std::string text;
        // The letters run in a cycle of 26, so bytes lost or moved while the buffer grows would
        // show up in the comparison.
        for (std::size_t i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        // A reference at the very edge goes through the same growth.
        LegacyTextScanner scanner("\"" + text.substr(0, c.length - 1) + "&amp;\"\"x\"");
        EXPECT_EQ(scanner.Capacity(), 512);
        LegacyParserValue value{};
        ASSERT_EQ(scanner.yylex(&value), LegacyToken::String);
        // The last byte comes from &amp;, which makes c.length bytes in all: c.length - 1 letters
        // and the ampersand.
        EXPECT_EQ(std::string(value.text), text.substr(0, c.length - 1) + "&");
        EXPECT_EQ(scanner.Capacity(), c.capacity) << c.length;
        // Kept as a pointer to compare addresses. Its old content is gone after the next literal.
        const char* first = value.text;
        ASSERT_EQ(scanner.yylex(&value), LegacyToken::String);
        // The second literal overwrites the first; the buffer never shrinks.
        EXPECT_EQ(value.text, first);
        EXPECT_STREQ(value.text, "x");
        EXPECT_EQ(scanner.Capacity(), c.capacity);
    }
}

// A literal without its closing quote gives no token at all, not a shortened one, while a keyword
// cut short falls back to its single bytes.
TEST(LegacyPatchScanner, CutInputEndsTheScan)
{
    struct Case {
        const char* name;
        std::string input;
        ScanTokens tokens;
    } cases[] = {
        {"unterminated literal", "<V name=\"abc", {LegTok(261), LegTok(280), LegTok(275), LegTok('=')}},
        {"cut in a reference", "\"a&#06", {}},
        {"cut after the quote", "\"", {}},
        {"cut keyword", "OvSS_Ban", ByteTokens("OvSS_Ban")},
        {"cut markup", "<", {LegTok(261)}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        LegacyTextScanner scanner(c.input);
        EXPECT_EQ(scanner.All(), c.tokens) << c.name;
        LegacyParserValue value{};
        // The end has to be repeatable, since a parser may ask again after it.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(scanner.yylex(&value), LegacyToken::End) << c.name;
        // Running out of input is an ordinary end. Failed is kept for reads that return an error
        // and for literals over the limit.
        EXPECT_FALSE(scanner.Failed()) << c.name;
    }
}

TEST(LegacyPatchScanner, PiecesOfAnySizeGiveTheSameTokens)
{
    std::string document = "<?xml version=\"1.0\"?>\n<OvSS_Program index=\"0\" name=\"P&amp;Q\" version=\"1.0\">\n"
                           "<Parameters><V name=\"masterVolume\" value=\"0.5\"/></Parameters>\n"
                           "<Loops/><StatModulators></StatModulators>\"a\nb&#065;\"</OvSS_Program>\n";
    auto whole = ScanText(document);
    // Guards the comparison below: two scans that both stopped early would otherwise agree with
    // each other.
    ASSERT_GT(whole.size(), 30u);
    // With pieces of 1 byte, keywords, markup, references and literals are all split across reads,
    // and the scanner must join them without changing a token.
    for (int piece : {1, 2, 3, 7, 64})
        EXPECT_EQ(ScanText(document, piece), whole) << piece;
    // Long runs of blanks and of literal bytes across many refills.
    std::string spaced = std::string(100'000, ' ') + "Loops" + std::string(70'000, '\t') + "\"" +
                         std::string(100'000, 'z') + "\"";
    // About 270'000 bytes in pieces of at most 5000 take at least 55 reads, and no token may be
    // split or lost at a refill.
    auto tokens = ScanText(spaced, 5000);
    // Has to hold before the two tokens are indexed.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], LegTok(311));
    EXPECT_EQ(tokens[1], LegStr(std::string(100'000, 'z')));
}

TEST(LegacyPatchScanner, FailedInputFailsTheScan)
{
    // The tag is 20 bytes long and is followed by 40'000 blanks, which puts the last < beyond the
    // first piece of at most 32768 bytes. The first read delivers the tag, the second fails, and
    // that last < is never seen.
    LegacyTextScanner scanner("<OvSS_Bank name=\"a\">" + std::string(40'000, ' ') + "<", 32768, 20);
    ScanTokens tokens;
    LegacyParserValue value{};
    for (int code; (code = scanner.yylex(&value)) != LegacyToken::End;)
        tokens.push_back({code, code == LegacyToken::String ? value.text : ""});
    EXPECT_EQ(tokens, (ScanTokens{LegTok(261), LegTok(266), LegTok(275), LegTok('='), LegStr("a"), LegTok(262)}));
    // yylex answers with the end code for a failure as well, so Failed is what tells a broken read
    // from a finished document.
    EXPECT_TRUE(scanner.Failed());
    EXPECT_STREQ(scanner.FailureText(), "input in flex scanner failed");
    // A failed scan stays at its end on further calls until it is restarted.
    EXPECT_EQ(scanner.yylex(&value), LegacyToken::End);
    // A fresh input scans again.
    scanner.Reset("<Loops>");
    // The failure offset is still 20, but the new text has 7 bytes, so the position never reaches
    // it.
    EXPECT_FALSE(scanner.Failed());
    EXPECT_EQ(scanner.All(), (ScanTokens{LegTok(261), LegTok(311), LegTok(262)}));
}

TEST(LegacyPatchScanner, OverlongLiteralFailsTheScan)
{
    // LiteralLimit letters and the terminator are one byte more than the limit allows. The <
    // behind the literal would show up if the scan went on.
    std::string text = "\"" + std::string(std::size_t(LegacyPatchScanner::LiteralLimit), 'a') + "\"<";
    LegacyTextScanner scanner(text);
    LegacyParserValue value{};
    // The literal is refused as a whole; a caller gets the end and not a shortened text.
    EXPECT_EQ(scanner.yylex(&value), LegacyToken::End);
    EXPECT_TRUE(scanner.Failed());
    EXPECT_STREQ(scanner.FailureText(), "string literal too long");
    // Growth stops at the limit, even when the literal asks for more.
    EXPECT_LE(scanner.Capacity(), LegacyPatchScanner::LiteralLimit);
    // One byte shorter, with its terminator, still fits.
    scanner.Reset("\"" + std::string(std::size_t(LegacyPatchScanner::LiteralLimit) - 1, 'a') + "\"");
    ASSERT_EQ(scanner.yylex(&value), LegacyToken::String);
    EXPECT_EQ(std::strlen(value.text), std::size_t(LegacyPatchScanner::LiteralLimit) - 1);
}

TEST(LegacyPatchScanner, EveryByteValueOutsideAndInsideLiterals)
{
    std::string outside;
    ScanTokens expected;
    for (int b = 0; b < 256; ++b) {
        // A NUL would end All, a quote would open a literal, and the other four give no token, so
        // 250 of the 256 values remain.
        if (b == 0 || b == '"' || b == '\n' || b == ' ' || b == '\t' || b == '\r')
            continue;
        // Each byte on its own, between blanks, so that none forms a keyword.
        outside += char(b);
        outside += ' ';
        // V is the one keyword of a single letter, and < and > have markup codes. The other bytes
        // answer with their own value, including = and those from 0x80 up.
        if (b == 'V')
            expected.push_back(LegTok(280));
        else if (b == '<')
            expected.push_back(LegTok(261));
        else if (b == '>')
            expected.push_back(LegTok(262));
        else
            expected.push_back(LegTok(static_cast<signed char>(b)));
    }
    EXPECT_EQ(ScanText(outside), expected);

    std::string literal;
    std::string text;
    // A NUL in a literal ends its text for readers (kept, as shown above).
    for (int b = 1; b < 256; ++b) {
        // A quote would close the literal and a line feed would be dropped from its text; the
        // ampersand is left to the cases on references. The other 252 values must come through
        // unchanged.
        if (b == '"' || b == '&' || b == '\n')
            continue;
        literal += char(b);
        text += char(b);
    }
    EXPECT_EQ(ScanText("\"" + literal + "\""), ScanTokens{LegStr(text)});
}

TEST(LegacyPatchScanner, AgreesWithAPythonModelOnGeneratedDocuments)
{
    // The model applies the rules as stated: longest match over the
    // keywords and markup, a quote opens a literal, references decoded once,
    // line feeds in literals dropped, a literal cut by the end dropped.
    std::string keywordList;
    // Builds Python tuples such as (265, b'xml'), so the model and the C++ checks share one
    // keyword table. The names hold letters, digits and underscores only and need no escaping.
    for (const auto& [text, code] : LegacyKeywords())
        keywordList += "(" + std::to_string(code) + ", b'" + text + "'),";
    ScratchFolder folder;
    // Used for the script's loop and for the comparison below, so the two cannot drift apart.
    const int documents = 60;
    // The script is ordinary literals for the inserted values and raw literals for the Python
    // code. The generator has a fixed seed, so the documents are the same on each run. Every third
    // one gets 200 random bytes from 1 to 255 at its end; 0 is left out because All would stop at
    // it.
    std::string script = "import random, os\n"
                         "folder = '" + folder.Path() + "'\n"
                         "keywords = [" + keywordList + "]\n"
                         "markup = [(259, b'<?'), (260, b'?>'), (263, b'</'), (264, b'/>'), (261, b'<'), (262, b'>')]\n"
                         R"PY(
tokens = keywords + markup
pieces = [t for _, t in tokens] + [b'"', b'&quot;', b'&apos;', b'&amp;', b'&lt;', b'&gt;', b'&#065;',
          b'&#300;', b'&#12;', b'&#', b'&', b'\n', b' ', b'\t', b'\r', b'\f', b'=', b'\xe9', b'Loo',
          b'OvSS_', b'mod', b'Sampl', b'V', b'x', b'9', b';']
def model(data):
    out, i, n, lines = [], 0, len(data), 1
    while i < n:
        if data[i:i+1] == b'"':
            i += 1
            text = bytearray()
            closed = False
            while i < n:
                c = data[i:i+1]
                if c == b'"':
                    i += 1; closed = True; break
                ref = None
                for name, byte in ((b'&quot;', b'"'), (b'&apos;', b"'"), (b'&amp;', b'&'), (b'&lt;', b'<')):
                    if data.startswith(name, i):
                        ref = (len(name), byte)
                if ref is None and data.startswith(b'&#', i) and i + 6 <= n and data[i+2:i+5].isdigit() \
                        and data[i+5:i+6] == b';':
                    ref = (6, bytes([int(data[i+2:i+5]) % 256]))
                if ref:
                    text += ref[1]; i += ref[0]
                elif c == b'\n':
                    i += 1
                else:
                    text += c; i += 1
            if closed:
                out.append('258 ' + text.hex())
            continue
        best = None
        for code, t in tokens:
            if data.startswith(t, i) and (best is None or len(t) > len(best[1])):
                best = (code, t)
        if best:
            out.append(str(best[0])); i += len(best[1])
        elif data[i] == 10:
            lines += 1; i += 1
        elif data[i] in (32, 9, 13):
            i += 1
        else:
            b = data[i]
            out.append(str(b - 256 if b >= 128 else b)); i += 1
    out.append('lines %d' % lines)
    return out
rng = random.Random(57)
)PY" + "for d in range(" + std::to_string(documents) + "):\n" +
                         R"PY(    data = b''.join(rng.choice(pieces) for _ in range(rng.randrange(1, 400)))
    if d % 3 == 0:
        data += bytes(rng.randrange(1, 256) for _ in range(200))
    open(os.path.join(folder, 'doc%d' % d), 'wb').write(data)
    open(os.path.join(folder, 'tokens%d' % d), 'w').write('\n'.join(model(data)) + '\n')
print('ok')
)PY";
    // "ok" is printed last, after all documents and token files are written. A script that breaks
    // off stops the test here, before missing files are compared.
    ASSERT_EQ(RunPython(script), "ok\n");
    for (int d = 0; d < documents; ++d) {
        std::string data = ReadBytes(folder / ("doc" + std::to_string(d)));
        // Pieces run from 1 to 50 bytes and start over at document 50, so the comparison also
        // covers tokens split at many places.
        LegacyTextScanner scanner(data, 1 + d % 50);
        std::ostringstream got;
        for (const ScannedToken& token : scanner.All()) {
            got << token.code;
            if (token.code == LegacyToken::String) {
                got << ' ';
                // unsigned char keeps the shifted value within 0 to 15; a negative char would
                // index in front of the digits.
                for (unsigned char c : token.text)
                    got << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
            }
            got << '\n';
        }
        // The model starts counting at 1, and lineNumber is not set here, so a fresh scanner must
        // start there as well.
        got << "lines " << scanner.lineNumber << '\n';
        EXPECT_EQ(got.str(), ReadBytes(folder / ("tokens" + std::to_string(d)))) << "document " << d;
    }
}

/*
 * Holds the text and number helpers to their exact edge behaviour, mostly through tables of calls
 * and results. Positions in the text helpers count from one, and zero stands for a miss.
 * Out-of-range counts, empty texts, NaN and division by zero have fixed answers here instead of
 * errors, so a change to one of them shows up as a failed row. The float formatting is compared
 * with the output of a Python script.
 */
#include "converter/model/Numbers.h"
#include "converter/text/TextUtil.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using namespace TextUtil;

TEST(TextUtil, CuttingKeepsItsEdgeRules)
{
    // Several rows are not what the names suggest. Left(-1) keeps the whole text while Right(-1)
    // gives none, Spaces(n) yields n + 1 blanks, and Trim drops a tab followed by a blank but
    // keeps a tab that follows a blank. ReplaceAt takes position 0 as 1, and FromByteChar(0x141)
    // keeps the low byte 0x41, which is A.
    struct Case {
        std::u16string result, expected;
    } cases[] = {
        {Left(3, u"ab"), u"ab"},       {Right(3, u"ab"), u"ab"},     {Left(0, u"abc"), u""},
        {Left(-1, u"abc"), u"abc"},    {Right(-1, u"abc"), u""},     {Right(2, u"abcde"), u"de"},
        {Mid(u"abcde", 2, 0), u""},    {Mid(u"abcde", 3, 10), u"cde"}, {Mid(u"abcde", 2, 2), u"bc"},
        {Mid(u"abc", 9, 2), u""},      {Mid(u"abc", -4, 2), u"ab"},  {DropLastChar(u""), u""},
        {DropLastChar(u"ab"), u"a"},   {TrimRight(u"  a  "), u"  a"}, {TrimLeft(u"  a  "), u"a  "},
        {TrimRight(u"   "), u""},      {Trim(u" \tabc"), u"\tabc"},  {Trim(u"\t abc \t"), u"abc"},
        {Trim(u"\n\n"), u""},          {Trim(u""), u""},             {TrimTrailingUnderscores(u"a__"), u"a"},
        {TrimTrailingUnderscores(u"__"), u""}, {ToLower(u"AbC\u00C9"), u"abc\u00C9"}, {ToUpper(u"abc"), u"ABC"},
        {Spaces(0), u" "},             {Spaces(2), u"   "},          {Spaces(-1), u""},
        {FromByteChar(0x141), u"A"},   {Quote(u"x"), u"\"x\""},      {AppendChar(u"a", u'b'), u"ab"},
        {Overwrite(u"XY", u"abcd", 2), u"aXYd"}, {Overwrite(u"XYZ", u"abcd", 3), u"abXYZ"},
        {ReplaceAt(2, u"bc", u"abcd", u"Q"), u"aQd"}, {ReplaceAt(0, u"ab", u"abcd", u"Z"), u"Zcd"},
        {ReplaceAt(3, u"cdef", u"abcd", u"Z"), u"abZ"},
        {ReplaceAll(u"aXbxc", u"x", u"yy", false), u"ayybyyc"}, {ReplaceAll(u"aXbxc", u"x", u"yy", true), u"aXbyyc"},
        {ReplaceAll(u"aaa", u"a", u"aa", true), u"aaaaaa"}, {ReplaceAll(u"abc", u"", u"x", true), u"abc"},
        {RemoveBraces(u"{a}b{"), u"ab"}, {BraceContent(u"{C:\\x.iso}\\A"), u"C:\\x.iso"},
        {BraceContent(u"{abc"), u""},  {BraceContent(u"abc"), u"abc"}, {ReplaceMacQuote(u"it\u00D5s \u00D5"), u"it's \u00D5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(c.result), N(c.expected));

    // These calls build on one another, so their order matters: abcdef loses three characters from
    // position 2 and becomes aef, and later steps start from that. A count or position beyond the
    // end, such as 99, is cut to the end.
    std::u16string text = u"abcdef";
    DeleteRange(2, text, 3);
    EXPECT_EQ(N(text), "aef");
    DeleteRange(3, text, 99);
    EXPECT_EQ(N(text), "ae");
    InsertAt(u"XY", 2, text);
    EXPECT_EQ(N(text), "aXYe");
    InsertAt(u"!", 99, text);
    EXPECT_EQ(N(text), "aXYe!");
}

TEST(TextUtil, ReplacingAllTakesMatchesLeftToRightInBothWidths)
{
    // The first row's search text ends with the quote after the 1, which is why value="10"
    // survives. In "aab" the search for "ab" must start again at the second a, and in "bBb" the
    // inserted "bb" is not searched again.
    struct Case {
        std::string text, find, replacement;
        bool caseSensitive;
        std::string expected;
    } cases[] = {
        {"<V name=\"voiceGroup\" value=\"1\"/><v NAME=\"VOICEGROUP\" VALUE=\"1\"/><V name=\"voiceGroup\" value=\"10\"/>",
         "<V name=\"voiceGroup\" value=\"1\"", "<V name=\"voiceGroup\" value=\"-1\"", false,
         "<V name=\"voiceGroup\" value=\"-1\"/><V name=\"voiceGroup\" value=\"-1\"/><V name=\"voiceGroup\" value=\"10\"/>"},
        {"xXxX", "Xx", "x", false, "xx"},    {"xXxX", "Xx", "x", true, "xxX"},
        {"aab", "ab", "-", true, "a-"},      {"abcab", "abc", "x", false, "xab"},
        {"Bb", "b", "B", false, "BB"},       {"bBb", "b", "bb", true, "bbBbb"},
        {"abc", "abcd", "x", false, "abc"},  {"", "a", "x", false, ""},
        {"a[b]", "[B]", "", false, "a"},     {"a@b`c", "@B`", "+", false, "a+c"},
        {"a\u00e9b\u00e9", "\u00e9", "e", false, "aebe"},
        {"x\u00e9\u00e9b\u00e9", "\u00e9B", "-", false, "x\u00e9-\u00e9"},
        {"one voiceGroup, two VoiceGroup", "voicegroup", "v", false, "one v, two v"},
    };
    // The same row runs through the narrow and the wide overload, so the two cannot drift apart.
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceAll(c.text, c.find, c.replacement, c.caseSensitive), c.expected) << c.text;
        EXPECT_EQ(N(ReplaceAll(U(c.text), U(c.find), U(c.replacement), c.caseSensitive)), c.expected) << c.text;
    }
}

TEST(TextUtil, FindingCountsFromOneAndMissesWithZero)
{
    EXPECT_EQ(InStr(u"zz", u"abc"), 0);
    EXPECT_EQ(InStr(u"ab", u"abc"), 1);
    EXPECT_EQ(InStr(u"c", u"abcabc"), 3);
    // The search starts at position 4, but the answer 6 still counts from the start of the text.
    EXPECT_EQ(InStrFrom(4, u"c", u"abcabc"), 6);
    EXPECT_EQ(InStrFrom(9, u"c", u"abcabc"), 0);
    EXPECT_EQ(InStr(u"B", u"abc"), 0) << "case-sensitive";
    EXPECT_EQ(FindLast(u"bc", u"abcabc"), 5);
    EXPECT_EQ(FindLast(u"x", u"abc"), 0);
    // Seven bits are kept: 0xC1 without its top bit is 0x41.
    EXPECT_EQ(FirstCharCode7(u"\u00C1"), 0x41);
    EXPECT_EQ(FirstCharCode7(u""), 0);
}

TEST(TextUtil, SplittingAndJoining)
{
    // The old entry shows that splitting replaces the list's contents. An empty text still makes
    // one empty entry, not an empty list.
    TextList list{u"old"};
    EXPECT_EQ(SplitAndTrim(u"", u";", list), 1);
    EXPECT_EQ(list, TextList{u""});
    EXPECT_EQ(SplitAndTrim(u" a ;b;; c ", u";", list), 4);
    EXPECT_EQ(list, (TextList{u"a", u"b", u"", u"c"}));
    EXPECT_EQ(SplitAndTrim(u"a=>b", u"=>", list), 2);
    EXPECT_EQ(N(Join(list, u", ")), "a, b");
    EXPECT_EQ(N(Join({}, u", ")), "");
}

TEST(TextUtil, NumbersAsText)
{
    EXPECT_EQ(N(IntToString(-42)), "-42");
    // Just the low byte counts, so 0x1FF prints as 255; the hex form has no leading zero.
    EXPECT_EQ(N(ByteToString(0x1FF)), "255");
    EXPECT_EQ(N(ByteToHex(0x05)), "5");
    EXPECT_EQ(N(ByteToHex(0xA0)), "A0");
    EXPECT_EQ(N(ByteToHex(0x00)), "0");

    // "%f" as the C library prints it, for a spread of values.
    const double values[] = {0, -0.5, 1.0 / 3, 123456.789, -1e-7, 2.5e9};
    // Hexadecimal floats carry the exact bits to Python, so both sides format the same number.
    // -1e-7, for example, must print as -0.000000, sign included.
    std::ostringstream script;
    script << "for v in [";
    for (double v : values)
        script << std::hexfloat << "float.fromhex('" << v << "'),";
    script << "]:\n    print('%f' % v)\n";
    std::istringstream oracle(RunPython(script.str()));
    // Python prints one line per value in this order; a missing line leaves the expected text
    // empty and fails the comparison.
    for (double v : values) {
        std::string expected;
        oracle >> expected;
        EXPECT_EQ(N(FloatToString(v)), expected);
    }
}

TEST(TextUtil, ToFloatReadsTheNumberATextStartsWith)
{
    // Decimals after the ninth are cut, not rounded: 3.14159265358979 reads as 3.141592653. Text
    // after the number is ignored, and x.5 still yields 0.5.
    struct Case {
        std::u16string_view text;
        double value;
    } cases[] = {
        {u"1.", 1},          {u".5", 0.5},         {u"12   ", 12},        {u"-1.5", -1.5},
        {u"-0.25", -0.25},   {u"  42abc", 42},     {u"abc", 0},           {u"", 0},
        {u"+7", 7},          {u"3.14159265358979", 3.141592653}, {u"650\\PART A", 650},
        {u"1.5x", 1.5},      {u"2.05", 2.05},      {u"x.5", 0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ToFloat(c.text), c.value) << N(c.text);
}

TEST(TextUtil, NarrowTextIsWindows1252AndNeverSignExtended)
{
    const std::string bytes = "A\x80\xE9\xFF";
    EXPECT_EQ(NarrowToWide(bytes), std::u16string(u"A\u20AC\u00E9\u00FF"));
    // Conversion stops at the zero byte although the string holds five bytes.
    EXPECT_EQ(NarrowToWide(std::string("ab\0cd", 5)), u"ab");
    EXPECT_EQ(WideToNarrowLowBytes(u"A\u0141\u00E9"), "AA\xE9");

    // The copy belongs to the caller and is released with free, not delete.
    char16_t* copy = DuplicateString(u"text");
    EXPECT_EQ(std::u16string(copy), u"text");
    std::free(copy);
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
}

TEST(TextUtil, HashNameWeightsLowBytesAndRestartsWhenNegative)
{
    // The weight is the character's position from one, which gives 65 + 132 = 197 for AB.
    EXPECT_EQ(HashName(u""), 0);
    EXPECT_EQ(HashName(u"AB"), 65 * 1 + 66 * 2);
    // A byte above 127 counts as negative; the sum then turns negative and
    // restarts at 0 before the next character.
    EXPECT_EQ(HashName(u"\u00FFA"), 65 * 2);
    // The weights restart after 32 characters.
    std::u16string longName(33, u'a');
    // Weights 1 to 32 add up to 528, and the 33rd character has weight 1 again, so the factor is
    // 529.
    EXPECT_EQ(HashName(longName), 97 * (32 * 33 / 2 + 1));
}

TEST(Numbers, RoundingAndSigns)
{
    // The ceiling moves away from zero, so -1.2 gives -2, and it forgives a tiny excess: 2.005
    // stays 2 while 0.49 becomes 1.
    struct Case {
        double x;
        int rounded, ceiled;
    } cases[] = {{2.5, 2, 3}, {-2.5, -2, -3}, {1.7, 2, 2}, {-1.7, -2, -2}, {-1.2, -1, -2},
                 {2.005, 2, 2}, {3.0, 3, 3}, {0.49, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundFloatToInt(c.x), c.rounded) << c.x;
        EXPECT_EQ(CeilWithTolerance(c.x), c.ceiled) << c.x;
    }
    // A plain cast of these two values to int would be undefined behaviour in C++, so the helper
    // needs fixed answers for them.
    EXPECT_EQ(RoundFloatToInt(1e30), INT32_MAX);
    EXPECT_EQ(RoundFloatToInt(std::nan("")), 0);

    EXPECT_EQ(DivideRoundUp(10, 5), 2);
    EXPECT_EQ(DivideRoundUp(11, 5), 3);
    EXPECT_EQ(DivideRoundUp(-11, 5), -3);
    EXPECT_EQ(DivideRoundUp(0, 5), 0);
    EXPECT_EQ(DivideRoundUp(7, 0), 0);
    EXPECT_EQ(DivideRoundUp(16777217, 1), 16777217) << "exact beyond single precision";
    EXPECT_EQ(RoundDownToMultiple(13, 4), 12);
    EXPECT_EQ(RoundUpToMultiple(13, 4), 16);
    EXPECT_EQ(RoundUpToMultiple(12, 4), 12);
    EXPECT_EQ(ClampFloat(5, 0, 1), 1);
    EXPECT_EQ(ClampFloat(-5, 0, 1), 0);
    EXPECT_EQ(SignOf(-9), -1);
    EXPECT_EQ(SignOf(0), 0);
    EXPECT_EQ(SignOfReal(0.1), 1);

    // The amount added grows with the size of the negative value: 256 down to -127, 32768 from
    // -128 to -32767, and 2^24 from -32768 on. So -127 gives 129, but -128 gives 32768 - 128 =
    // 32640.
    EXPECT_EQ(ToUnsignedByWidth(5), 5);
    EXPECT_EQ(ToUnsignedByWidth(-1), 255);
    EXPECT_EQ(ToUnsignedByWidth(-127), 129);
    EXPECT_EQ(ToUnsignedByWidth(-200), 32568);
    EXPECT_EQ(ToUnsignedByWidth(-40000), (1 << 24) - 40000);
    EXPECT_EQ(ToUnsignedByWidth(-128), 32640);
    EXPECT_EQ(ToUnsignedByWidth(-32767), 1);
    EXPECT_EQ(ToUnsignedByWidth(-32768), (1 << 24) - 32768);

    int r = RandomNumber();
    EXPECT_GE(r, 0);
    EXPECT_LE(r, 32767);
}

} // namespace

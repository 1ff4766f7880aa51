/*
 * Pins down the text helpers of the writer, mostly to the exact characters: the buffer, elements
 * and value lines, number formatting, escaping, curve tables, edits in place, parameter lists and
 * relative paths. Each test hands small inputs to the helpers and compares what comes back.
 * Formatted numbers are held against snprintf, and the cutoff model against its formula written
 * out with constants.
 */
#include "converter/writer/TextBuffer.h"
#include "converter/writer/WriterValues.h"

#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {



TEST(WriterText, BufferGrowsByDoublingOnlyWhenFull)
{
    TextBuffer buffer;
    EXPECT_EQ(buffer.Capacity(), 16384);
    buffer.Append(std::u16string(16383, u'a'));
    EXPECT_EQ(buffer.Capacity(), 16384);
    // The buffer doubles as soon as the length reaches the capacity, not one unit later, so a
    // place stays free behind the text.
    buffer.Append(u"b");
    EXPECT_EQ(buffer.Capacity(), 32768);
    EXPECT_EQ(buffer.Length(), 16384);

    TextBuffer other;
    other.Append(std::u16string(16384, u'c'));
    EXPECT_EQ(other.Capacity(), 32768);
    // Reset also gives up the grown storage and returns to the starting capacity.
    other.Reset();
    EXPECT_EQ(other.Capacity(), 16384);
    EXPECT_EQ(other.Length(), 0);
}

TEST(WriterText, TextIsKeptAsTheBytesTheFileStores)
{
    // Units 1..127 stay; any other unit is "_", whatever its low byte
    // (U+0100 would end the text, U+0141 would pass for "A").
    const struct {
        std::u16string text;
        std::string stored;
    } cases[] = {
        {u"a\x01\x7f", "a\x01\x7f"},          {std::u16string(1, u'\0'), "_"}, {u"\u0080\u00e9", "__"},
        {u"\u0100\u0141", "__"},                {std::u16string(1, char16_t(0xDC00)), "_"},
    };
    for (const auto& c : cases) {
        TextBuffer buffer;
        buffer.Append(c.text);
        // The bar separates the plain append from the value line, so one comparison covers both
        // routes.
        buffer.Append("|");
        WriteValue(buffer, u"n", c.text);
        EXPECT_EQ(TextOf(buffer), c.stored + "|" + ValueLine("n", c.stored)) << N(c.text);
        // Each input unit takes one byte, replaced or not. Two units appear twice, which makes 4,
        // plus 1 for the bar and 24 for an empty value line: 29.
        EXPECT_EQ(buffer.Length(), static_cast<int>(2 * c.text.size() + 1 + ValueLine("n", "").size()));
    }
}

TEST(WriterText, ElementsCarryTheAttributesOfTheirKind)
{
    // The kind decides what becomes of the name: an attribute of its own, the type (4 and 6, which
    // also drop the index), groupIdx (0 and 3), or nothing (5 and 8). Kinds 1 and 9 add a program
    // type in dialect 3 only. An empty version leaves its attribute out.
    struct Case {
        int dialect, index, kind;
        std::u16string name, version;
        std::string expected;
    } cases[] = {
        {2, -1, 0, u"", u"", "<E>\r\n"},
        {2, 3, 0, u"", u"0.5", "<E index=\"3\" version=\"0.5\">\r\n"},
        {3, 0, 1, u"Pad", u"0.60", "<E index=\"0\" name=\"Pad\" type=\"single_program\" version=\"0.60\">\r\n"},
        {2, 0, 1, u"Pad", u"0.50", "<E index=\"0\" name=\"Pad\" version=\"0.50\">\r\n"},
        {3, 1, 9, u"B", u"0.50", "<E index=\"1\" name=\"B\" type=\"multi_program\" version=\"0.50\">\r\n"},
        {3, 0, 5, u"ignored", u"0.60", "<E index=\"0\" version=\"0.60\">\r\n"},
        {3, 0, 4, u"zf3", u"0.70", "<E type=\"zf3\" version=\"0.70\">\r\n"},
        {2, 2, 6, u"lp", u"0.70", "<E type=\"lp\" version=\"0.70\">\r\n"},
        {2, 2, 8, u"ignored", u"0.60", "<E index=\"2\" version=\"0.60\">\r\n"},
        {2, 2, 3, u"7", u"", "<E index=\"2\" groupIdx=\"7\">\r\n"},
        {3, 4, 0, u"4", u"0.70", "<E index=\"4\" groupIdx=\"4\" version=\"0.70\">\r\n"},
        {2, 0, 2, u"a<b \"&'%", u"", "<E index=\"0\" name=\"a&lt;b &quot;&amp;&apos;%%\">\r\n"},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        OpenElement(buffer, c.dialect, u"E", c.index, c.name, c.version, c.kind);
        EXPECT_EQ(TextOf(buffer), c.expected);
    }
}

TEST(WriterText, ValueLinesUseAPointWhateverTheLocale)
{
    // This locale writes a decimal comma. The call returns null where the locale is not installed;
    // the test then runs in the current one and has nothing to set back.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    TextBuffer buffer;
    WriteDoubleValue(buffer, u"volume", 0.5);
    WriteFloatValue(buffer, u"x", 0.25f);
    WriteIntValue(buffer, u"n", -3);
    // Commas in text values become points as well, not only those in formatted numbers.
    WriteValue(buffer, u"s", u"0,5");
    WriteValue(buffer, "t", "1,25");
    if (previous != nullptr)
        std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(TextOf(buffer), "<V name=\"volume\" value=\"0.500000\"/>\r\n<V name=\"x\" value=\"0.250000\"/>\r\n"
                              "<V name=\"n\" value=\"-3\"/>\r\n<V name=\"s\" value=\"0.5\"/>\r\n"
                              "<V name=\"t\" value=\"1.25\"/>\r\n");
    // Both helpers get true and answer with opposite words.
    EXPECT_EQ(N(YesNoText(true) + NoYesText(true)), "yesno");

    TextBuffer inner;
    WriteIntValue(inner, u"a", 1);
    TextBuffer outer;
    // Wraps the inner text in an element and empties the inner buffer, which can then collect the
    // next block.
    AppendBlock(inner, outer, u"Parameters");
    EXPECT_EQ(TextOf(outer), "<Parameters>\r\n<V name=\"a\" value=\"1\"/>\r\n</Parameters>\r\n");
    EXPECT_EQ(inner.Length(), 0);
}

TEST(WriterText, NumbersAreTheTextPrintfGivesThem)
{
    // Short decimals take a shortcut; numbers near a rounding boundary, huge
    // ones and those that are no numbers take the general route.
    std::vector<double> values = {0.0, -0.0, 0.5, -1e-9, 4.999999e-7, 5e-7, -5e-7, 1.5e-6, 2.5e-6, 0.1, 1.0 / 3,
                                  0.800000011920929, 1e9 + 0.5, 999999999.9999995, 123456789.1234565, 1e15, -1e15,
                                  1e300, -std::numeric_limits<double>::infinity()};
    // A fixed start gives the same values in every run, so a failure can be repeated. The unsigned
    // multiplication wraps by rule.
    uint64_t bits = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        double pattern;
        // Taking the bits as a double reaches all magnitudes, infinities and NaN, which plain
        // arithmetic on small numbers would miss.
        std::memcpy(&pattern, &bits, sizeof pattern);
        values.push_back(pattern);
        // Adding half of the sixth decimal puts the value at a rounding boundary, for example
        // 1.234567 + 0.0000005. The shift leaves 44 bits, so the signed value cannot be negative.
        values.push_back(static_cast<double>(static_cast<int64_t>(bits >> 20) % 2000000000) / 1e6 + 5e-7);
        values.push_back(static_cast<float>(static_cast<int>(bits % 100000)) / 127.0f);
    }
    for (double value : values) {
        // C leaves the exact text of NaN to the library, so there is no fixed text to compare
        // with.
        if (std::isnan(value))
            continue;
        TextBuffer buffer;
        buffer.AppendFixed(value);
        // Large enough for the longest result: a sign, 309 digits, the point, six decimals and the
        // terminator.
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", value);
        // Stops at the first difference instead of reporting thousands.
        ASSERT_EQ(TextOf(buffer), expected) << value;
    }
}

TEST(WriterText, EscapingAndUnescaping)
{
    // Units outside printable ASCII become a percent sign and four hex digits. A real percent sign
    // is doubled, so the two cannot be confused on reading.
    struct Case {
        std::u16string input;
        std::string escaped;
    } cases[] = {
        {u"a<b & c", "a&lt;b &amp; c"},
        {u"100%", "100%%"},
        {u"x>y", "x>y"},
        {u"\u00e9\u0100", "%00e9%0100"},
        {u"a\tb\x01", "a%0009b%0001"},
        {u"\"'", "&quot;&apos;"},
        {std::u16string(1, char16_t(0xD800)), "%d800"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(EscapeXmlValue(c.input)), c.escaped);

    // Numeric references are read with three digits only, so "&#65;" stays as it is. "&amp;lt;" is
    // resolved twice, first to "&lt;" and then to "<". Doubled percent signs are left alone.
    struct Back {
        std::u16string input, expected;
    } backs[] = {
        {u"&#065;&#065;", u"AA"},       {u"&#65;", u"&#65;"},      {u"&amp;lt;", u"<"},
        {u"a&quot;b&apos;c", u"a\"b'c"}, {u"100%%", u"100%%"},      {u"&#", u"&#"},
    };
    for (const Back& b : backs)
        EXPECT_EQ(N(UnescapeXmlText(b.input)), N(b.expected));
}

TEST(WriterText, ModTablesAndEditsInPlace)
{
    std::array<double, 128> flat;
    flat.fill(0.25);
    // A constant curve needs only its two ends, entries 0 and 127.
    EXPECT_EQ(RenderModTable(flat), "<V name=\"t0\" value=\"0.250000\" />\r\n"
                                    "<V name=\"t127\" value=\"0.250000\" />\r\n</ModTable>\r\n");
    flat.fill(-3.0);
    // A single peak needs its own entry and the one after it, or the line would slope down from 5
    // to the next written entry.
    flat[5] = 1.0;
    std::string table = RenderModTable(flat);
    EXPECT_EQ(table.find("\"t0\""), std::string::npos);
    EXPECT_NE(table.find("\"t5\""), std::string::npos);
    EXPECT_NE(table.find("\"t6\""), std::string::npos);
    // A run of equal entries before a change is written at both ends: the
    // module draws a straight line between written entries, which would turn
    // the run into a slope.
    std::array<double, 128> held;
    // Level at 0.5 up to entry 10, then falling evenly to 0 at 127; entry 11 is already 0.5 * 116
    // / 117.
    for (int i = 0; i < 128; ++i)
        held[size_t(i)] = i <= 10 ? 0.5 : 0.5 * (127 - i) / 117.0;
    table = RenderModTable(held);
    EXPECT_NE(table.find("<V name=\"t0\" value=\"0.500000\" />\r\n<V name=\"t10\" value=\"0.500000\" />\r\n"
                         "<V name=\"t11\""),
              std::string::npos)
        << table;
    EXPECT_EQ(table.find("\"t9\""), std::string::npos);

    std::u16string tag = u"<V2_Group index=\"3\" name=\"Group 4\" version=\"0.80\">";
    SetIntAttribute(tag, u"index", 0);
    SetAttribute(tag, u"name", u"Group 1");
    // An attribute that the tag does not have is not added.
    SetAttribute(tag, u"missing", u"x");
    EXPECT_EQ(N(tag), "<V2_Group index=\"0\" name=\"Group 1\" version=\"0.80\">");

    TextBuffer block;
    block.Append(u"<Mod index=\"0\">\r\n<V name=\"attack\" value=\"1\"/>\r\n<Envelope type=\"ahdsr\">\r\n"
                 u"<V name=\"decay\" value=\"2\"/>\r\n</Envelope>\r\n</Mod>\r\n");
    // The name is found inside the nested Envelope too. The attack line keeps its value but is
    // written again, with a space before the slash.
    SetBlockValue(block, u"<Mod index=\"0\"", u"decay", 1500.0);
    EXPECT_EQ(TextOf(block), "<Mod index=\"0\">\r\n<V name=\"attack\" value=\"1\" />\r\n<Envelope type=\"ahdsr\">\r\n"
                             "<V name=\"decay\" value=\"1500.000000\" />\r\n</Envelope>\r\n</Mod>\r\n");
    // With no matching start tag the block stays as it is, so the earlier 1500 must still be
    // there.
    SetBlockValue(block, u"<Nothing", u"decay", 1.0);
    EXPECT_NE(TextOf(block).find("1500.000000"), std::string::npos);
}

TEST(WriterValues, CutoffModelParameterListsAndRelativePaths)
{
    // Tiny inputs give exactly 1, not 1.00005, hence the exact comparison.
    EXPECT_EQ(ExpPoly8(0.00005f), 1.0f);
    EXPECT_NEAR(ExpPoly8(1.0f), std::exp(1.0f), 1e-4);
    float rateFactor = static_cast<float>(1.0 / (1.0 + double(0.002f)));
    // The cutoff is raised by 0.002 before scaling, so 0 does not give a frequency of 0. The last
    // argument selects the factor, 0.99 for 3 and 0.92 for 4; 1.5707964 is half of pi.
    EXPECT_FLOAT_EQ(EngineCutoffToOmega(0.0f, 44100, 3), 0.002f * rateFactor * 0.99f * 1.5707964f);
    EXPECT_NEAR(EngineCutoffToOmega(1.0f, 44100, 4), 1.002f * rateFactor * 0.92f * 1.5707964f, 1e-4);

    // The lists start filled to show that reading clears them even when the block holds no lines.
    TextList names{u"x"};
    TextList values{u"y"};
    std::u16string empty = u"<Sample>\r\n</Sample>\r\n";
    ReadParameterList(empty, 0, names, values);
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(values.empty());
    WriteParameterList(empty, 0, names, values);
    EXPECT_EQ(N(empty), "<Sample>\r\n</Sample>\r\n");

    std::u16string sample = u"pre<Sample>\r\n<V name=\"file\" value=\"C:\\a.wav\"/>\r\n\r\n<Loop x>\r\n</Sample>\r\npost";
    // The 3 is the offset of the block behind "pre"; the text before and after it must survive the
    // rewrite.
    ReadParameterList(sample, 3, names, values);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(N(names[0] + u"=" + values[0]), "file=C:\\a.wav");
    // A line that is not a value line is kept with an empty name and its tag text as the value,
    // which lets it be written back as "<Loop x>". The blank line gets no entry and disappears.
    EXPECT_EQ(N(names[1] + u"=" + values[1]), "=Loop x");
    values[0] = u"@x";
    WriteParameterList(sample, 3, names, values);
    EXPECT_EQ(N(sample), "pre<Sample>\r\n<V name=\"file\" value=\"@x\" />\r\n<Loop x>\r\n</Sample>\r\npost");
    EXPECT_EQ(N(GetTagText(u"a<b c>", 1)), "b c");
    EXPECT_EQ(N(NormalizeDecimalPoint(u"0,5")), "0.5");

    // Another drive keeps the full path. Folders are compared without regard to case, and each
    // base folder that is not shared costs one "..\".
    struct Case {
        std::u16string target, base;
        std::string expected;
    } cases[] = {
        {u"D:\\x\\s.wav", u"C:\\x\\p.vqi", "D:\\x\\s.wav"},
        {u"C:\\lib\\samples\\s.wav", u"C:\\lib\\patches\\p.vqi", "..\\samples\\s.wav"},
        {u"C:\\lib\\s.wav", u"C:\\lib\\p.vqi", "s.wav"},
        {u"C:\\Lib\\S\\a.wav", u"c:\\lib\\p.vqi", "S\\a.wav"},
        {u"C:\\a\\s.wav", u"C:\\b\\c\\p.vqi", "..\\..\\a\\s.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(MakeRelativePath(c.target, c.base)), c.expected);
    int up = 0;
    // With a counter passed in, the steps up are counted there instead of written: leaving c and b
    // makes 2.
    EXPECT_EQ(N(MakeRelativePath(u"C:\\a\\s.wav", u"C:\\b\\c\\p.vqi", &up)), "a\\s.wav");
    EXPECT_EQ(up, 2);
}

} // namespace

/*
 * Checks how a CVantrel writer turns the sample path in a zone's XML into its stored form. A zone
 * text is built around one path, rewritten in place by EncodeSampleReferences and searched for the
 * new value. The writer carries state from zone to zone: the files met, their total size, the
 * table of temporary samples and a playback flag. Several tests therefore use one writer for a
 * number of zones.
 */
#include "converter/writer/WriterParts.h"

#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The value goes into the XML as it is, so a caller must escape it first, as the size test does
// with EscapeXmlValue.
std::string Encoded(CVantrel& writer, std::u16string_view value, std::u16string_view programPath)
{
    TextBuffer zone;
    zone.Append(u"<V2_Zone>\r\n<Sample>\r\n<V name=\"file\" value=\"" + std::u16string(value) +
                u"\"/>\r\n<V name=\"purged\" value=\"no\"/>\r\n</Sample>\r\n</V2_Zone>\r\n");
    writer.EncodeSampleReferences(zone, programPath);
    return TextOf(zone);
}

// The search text has no closing quote, so it finds both file_ex and file_ex2. The 7 skips value="
// and the result is still escaped.
std::string StoredValue(const std::string& text)
{
    std::size_t at = text.find("name=\"file_ex");
    at = text.find("value=\"", at) + 7;
    return text.substr(at, text.find('"', at) - at);
}

TEST(SampleReferences, PathsBecomeStoredFormsRelativeWherePossible)
{
    // In "@bd003LibF-0001008000Kick.wav" the b goes up one folder, d003 opens a folder name of 3
    // characters, -0001 stands where a table row would, and 008 is the length of "Kick.wav".
    // Another drive cannot be reached by going up, so the first row starts with v001D and the full
    // path.
    struct Case {
        int dialect;
        std::u16string value, program;
        std::string stored;
    } cases[] = {
        {2, u"D:\\Lib\\Kick.wav", u"C:\\Out\\Kit.vqi", "@v001Dd003LibF-0001008000Kick.wav"},
        {3, u"C:\\Lib\\Kick.wav", u"C:\\Out\\Kit.vqi", "@bd003LibF-0001008000Kick.wav"},
        {3, u"C:\\Out\\S\\a.wav", u"C:\\Out\\Kit.vqi", "@d001SF-0001005000a.wav"},
        {3, u"C:\\Out\\a.wav", u"C:\\Out\\Kit.vqi", "@F-0001005000a.wav"},
        {3, u"C:\\A\\B\\a.wav", u"C:\\Out\\X\\Kit.vqi", "@bbd001Ad001BF-0001005000a.wav"},
        // Lengths count what a reader sees after the entities are decoded.
        {3, u"C:\\Out\\x&amp;y\\%%%00e9.wav", u"C:\\Out\\Kit.vqi", "@d003x&amp;yF-0001011000%%%00e9.wav"},
        // A stored form is read back first.
        {3, u"@v001Cd003OutF-0001005000a.wav", u"C:\\Out\\Kit.vqi", "@F-0001005000a.wav"},
    };
    for (const Case& c : cases) {
        auto writer = MakeWriter(c.dialect);
        std::string text = Encoded(*writer, c.value, c.program);
        EXPECT_EQ(StoredValue(text), c.stored) << N(c.value);
        EXPECT_TRUE(Holds(text, c.dialect == 3 ? "\"file_ex2\"" : "\"file_ex\""));
        // The zone went in without a space before the slash, so this also shows that the
        // neighbouring line was written anew.
        EXPECT_TRUE(Holds(text, "<V name=\"purged\" value=\"no\" />"));
    }

    auto absolute = MakeWriter(2);
    absolute->relativeReferences = 0;
    std::string unchanged = Encoded(*absolute, u"C:\\Lib\\Kick.wav", u"C:\\Out\\Kit.vqi");
    EXPECT_TRUE(Holds(unchanged, "<V name=\"file\" value=\"C:\\Lib\\Kick.wav\"/>"));
}

TEST(SampleReferences, SampleSizesCountOncePerFile)
{
    ScratchFolder folder;
    folder.Write("s/a b.wav", std::string(1000, 'x'));
    folder.Write("s/c.wav", std::string(24, 'x'));
    auto writer = MakeWriter(3);
    std::u16string program = folder.Path("p/Kit.vqi");
    std::vector<std::string> texts;
    for (auto name : {"s/a b.wav", "s/c.wav", "s/a b.wav"})
        texts.push_back(Encoded(*writer, EscapeXmlValue(folder.Path(name)), program));
    Encoded(*writer, EscapeXmlValue(folder.Path("s/missing.wav")), program);
    // 1000 and 24 bytes: the repeated file adds nothing, and the missing one adds no bytes but
    // still takes the third entry in sampleFiles.
    EXPECT_EQ(writer->totalSampleBytes, 1024);
    EXPECT_EQ(writer->sampleFiles.size(), 3u);
    // A zone of a sample already encoded gets the same text; the dialect
    // still names the reference.
    EXPECT_EQ(texts[2], texts[0]);
    writer->dialect = 2;
    std::string firstGeneration = Encoded(*writer, EscapeXmlValue(folder.Path("s/a b.wav")), program);
    EXPECT_TRUE(Holds(firstGeneration, "\"file_ex\"") && !Holds(firstGeneration, "file_ex2")) << firstGeneration;
    EXPECT_EQ(StoredValue(firstGeneration), StoredValue(texts[0]));
}

TEST(SampleReferences, TemporarySamplesGoThroughTheFileTable)
{
    auto writer = MakeWriter(2);
    // The number in "1234.pellumo" picks the table row, and column 1 holds the name to store. The
    // folder around it, Lib.gig, is then written with g instead of d.
    writer->fileTable[1234][1] = u"Snare";
    writer->fileTable[7][1] = u"a<b";
    std::string text = Encoded(*writer, u"C:\\Tmp\\Lib.gig\\1234.pellumo", u"C:\\Out\\Kit.vqi");
    EXPECT_EQ(StoredValue(text), "@v001Cd003Tmpg007Lib.gigd001sF01234005000Snare");
    EXPECT_EQ(writer->zonePlaybackFlag, 1);
    // Every zone of a temporary sample sets the flag, the second as well.
    writer->zonePlaybackFlag = 0;
    EXPECT_EQ(Encoded(*writer, u"C:\\Tmp\\Lib.gig\\1234.pellumo", u"C:\\Out\\Kit.vqi"), text);
    EXPECT_EQ(writer->zonePlaybackFlag, 1);
    EXPECT_EQ(StoredValue(Encoded(*writer, u"C:\\T\\L.gig\\7.pellumo", u"C:\\Out\\K.vqi")),
              "@v001Cd001Tg005L.gigd001sF00007003000a&lt;b");
    // Names that are no row of the table stay plain references.
    EXPECT_EQ(StoredValue(Encoded(*writer, u"C:\\Tmp\\x.pellumo", u"C:\\Out\\Kit.vqi")), "@bd003TmpF-0001009000x.pellumo");
    EXPECT_EQ(StoredValue(Encoded(*writer, u"C:\\Tmp\\3000.pellumo", u"C:\\Out\\Kit.vqi")),
              "@bd003TmpF-0001012000" "3000.pellumo");
    // With -1 the last part of the path is the file; with a row number the whole path is the
    // container and the name comes from the third argument.
    EXPECT_EQ(N(EncodeSamplePath(u"C:\\Tmp\\Lib", -1, u"")), "@v001Cd003TmpF-0001003000Lib");
    EXPECT_EQ(N(EncodeSamplePath(u"..\\Lib", -1, u"")), "@bF-0001003000Lib");
    EXPECT_EQ(N(EncodeSamplePath(u"Lib", 12, u"x")), "@g003Libd001sF00012001000x");
}

} // namespace

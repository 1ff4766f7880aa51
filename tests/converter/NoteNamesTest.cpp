/*
 * Checks the text and key helpers for note names: keys to names and back to suffix lengths,
 * stepping between white or black keys within a range, and finding names not yet taken. Each test
 * calls the helpers directly with literal values and shares no state with the others.
 */
#include "converter/text/NoteNames.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteNames, KeysHaveNamesFromMinusTwelveTo131)
{
    struct Case {
        int key;
        std::string_view name;
    } cases[] = {{-12, "C-2"}, {-1, "B-2"}, {0, "C-1"}, {12, "C0"}, {60, "C4"},
                 {61, "C#4"},  {127, "G9"}, {131, "B9"}, {132, ""},  {-13, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(N(MidiNoteToName(c.key)), c.name) << c.key;
    // Every named key reads back as a note suffix of its own length.
    for (int key = -12; key <= 131; ++key) {
        const std::u16string name = MidiNoteToName(key);
        // The whole suffix must be found, up to four characters where a sharp meets a negative
        // octave, as in C#-2 for key -11.
        EXPECT_EQ(NoteSuffixLength(u"Piano " + name), static_cast<int>(name.size())) << key;
    }
}

TEST(NoteNames, NoteSuffixes)
{
    EXPECT_EQ(NoteSuffixLength(u"StringsC#3"), 3);
    EXPECT_EQ(NoteSuffixLength(u"BassA-1"), 3);
    EXPECT_EQ(NoteSuffixLength(u"FluteD5"), 2);
    EXPECT_EQ(NoteSuffixLength(u"LeadG#9"), 3);
    EXPECT_EQ(NoteSuffixLength(u"Kick"), 0);
    EXPECT_EQ(NoteSuffixLength(u"padc4"), 0) << "compared with case";
    EXPECT_EQ(N(StereoSuffix(0)), "-L");
    EXPECT_EQ(N(StereoSuffix(1)), "-R");
    EXPECT_EQ(N(StereoSuffix(2)), "");
}

TEST(NoteNames, KeyWalks)
{
    EXPECT_EQ(NextWhiteKey(64, 48, 72), 65);
    EXPECT_EQ(NextWhiteKey(65, 48, 72), 67);
    EXPECT_EQ(NextWhiteKey(71, 48, 70), 48);
    EXPECT_EQ(NextWhiteKey(30, 48, 72), 48);
    EXPECT_EQ(NextWhiteKey(71, 48, 0), 72) << "no wrap without a limit";
    EXPECT_EQ(NextBlackKey(61, 48, 0), 63);
    EXPECT_EQ(NextBlackKey(63, 48, 0), 66);
    EXPECT_EQ(NextBlackKey(70, 48, 0), 73);
    EXPECT_EQ(NextBlackKey(62, 48, 0), 63);
    // The step from 70 leads to 73, above 72, so it wraps to the lower bound itself, even though
    // 48 is a white key.
    EXPECT_EQ(NextBlackKey(70, 48, 72), 48);
}

TEST(NoteNames, UniqueNames)
{
    EXPECT_EQ(N(MakeUniqueName(u"Piano", {u"PIANO"}, -1)), "Piano1");
    EXPECT_EQ(N(MakeUniqueName(u"Piano", {u"piano1", u"PIANO"}, -1)), "Piano2");
    // The last argument is the position of an entry that does not count as taken; -1 leaves none
    // out.
    EXPECT_EQ(N(MakeUniqueName(u"Piano", {u"PIANO"}, 0)), "Piano");

    std::u16string name = u"Piano";
    MakeUniqueFixedName(name, {u"Piano", u"Piano 1"}, 0);
    EXPECT_EQ(N(name), "Piano 2");

    name = u"STRINGSLO-L";
    // The stem loses a letter to make room for the number, and the -L stays at the end.
    MakeUniqueFixedName(name, {u"STRINGSLO-L"}, 11);
    EXPECT_EQ(N(name), "STRINGSL 1-L");

    name = u"pad-r";
    MakeUniqueFixedName(name, {u"pad-r"}, 5);
    EXPECT_EQ(N(name), "pa 1-R") << "the suffix in capitals";

    name = u"Pad";
    MakeUniqueFixedName(name, {u"Pad", u"Pad     1"}, 8);
    EXPECT_EQ(N(name), "Pad     2");
    EXPECT_EQ(name.size(), 9u);

    name = u"Free";
    MakeUniqueFixedName(name, {u"Other"}, 8);
    EXPECT_EQ(N(name), "Free");
}

} // namespace

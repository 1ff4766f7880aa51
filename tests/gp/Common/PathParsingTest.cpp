/*
 * Fixes which components a text gives in each separator style, and what AppendExtension makes of
 * the last one. Most cases are table rows: the text is parsed, Describe writes the components as a
 * short string, and that is compared with the row. The hash is checked against that of a path
 * rebuilt from the same components, so a change that leaves it behind fails here.
 */
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"

#include "tests/gp/Common/PathTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// In the expected text, V is a volume, D a folder, F a file and ".." a parent step, joined by "|".
// An empty name after the colon is a real component, such as the unnamed root volume "V:".
struct ParseCase {
    const char* text;
    PathSeparatorStyle style;
    const char* components;
    bool file;
};

// GoogleTest prints a failing row through this operator; without it the row would appear as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const ParseCase& c)
{
    return out << "style " << c.style << " \"" << c.text << "\"";
}

class PathParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PathParsing, GivesTheComponentsOfTheText)
{
    const ParseCase& c = GetParam();
    Path path = ParsedPath(c.text, c.style);
    EXPECT_EQ(Describe(path), c.components);
    EXPECT_EQ(path.IsFile(), c.file);

    Path recomputed = Path::FromComponents(path.Components());
    EXPECT_EQ(path.Hash(), recomputed.Hash()) << "the hash is computed after parsing";
}

// Parsing does not simplify: "a\..\b" keeps the folder and the parent step. A ".." is a parent
// step only with a separator after it, so at the end of a text it is a file name. A leading ".\"
// is dropped, but a later one stays a folder named ".". A volume needs both colon and backslash,
// which leaves "C:x" a single file name.
INSTANTIATE_TEST_SUITE_P(Windows, PathParsing, ::testing::Values(
    ParseCase{R"(C:\Samples\Piano.wav)", WindowsSeparators, "V:C|D:Samples|F:Piano.wav", true},
    ParseCase{R"(c:\x\)", WindowsSeparators, "V:C|D:x", false},
    ParseCase{R"(C:\)", WindowsSeparators, "V:C", false},
    ParseCase{R"(\x)", WindowsSeparators, "V:|F:x", true},
    ParseCase{R"(\\server\share\a.wav)", WindowsSeparators, "V:|D:|D:server|D:share|F:a.wav", true},
    ParseCase{R"(.\a\b)", WindowsSeparators, "D:a|F:b", true},
    ParseCase{R"(..\..\a)", WindowsSeparators, "..|..|F:a", true},
    ParseCase{R"(a\..\b)", WindowsSeparators, "D:a|..|F:b", true},
    ParseCase{R"(a\\b)", WindowsSeparators, "D:a|D:|F:b", true},
    ParseCase{R"(a\.\b)", WindowsSeparators, "D:a|D:.|F:b", true},
    ParseCase{R"(a\..)", WindowsSeparators, "D:a|F:..", true},
    ParseCase{R"(C:x)", WindowsSeparators, "F:C:x", true},
    ParseCase{R"(C:/x/y)", WindowsSeparators, "F:C:/x/y", true},
    // Any character before ":\" makes a volume, upper-cased as the C locale does.
    ParseCase{R"(1:\x)", WindowsSeparators, "V:1|F:x", true},
    ParseCase{"\xE9:\\x", WindowsSeparators, "V:\u00e9|F:x", true},
    ParseCase{"Caf\xE9\\\x80.wav", WindowsSeparators, "D:Caf\u00e9|F:\u20ac.wav", true},
    ParseCase{"", WindowsSeparators, "", false}));

// The first name is the volume unless the text starts with a colon, and so "Disk" alone is a
// volume and not a file. Each further colon in a row is a step up: "Disk:a::b" gives a, one parent
// step, then b.
INSTANTIATE_TEST_SUITE_P(ClassicMac, PathParsing, ::testing::Values(
    ParseCase{"Disk:Samples:Piano", ClassicMacSeparators, "V:Disk|D:Samples|F:Piano", true},
    ParseCase{":Samples:Piano", ClassicMacSeparators, "D:Samples|F:Piano", true},
    ParseCase{"Disk:a::b", ClassicMacSeparators, "V:Disk|D:a|..|F:b", true},
    ParseCase{"Disk", ClassicMacSeparators, "V:Disk", false},
    ParseCase{"Disk:", ClassicMacSeparators, "V:Disk", false},
    ParseCase{"::a", ClassicMacSeparators, "..|F:a", true}));

// Only a letter before the colon makes a drive here, and its case is kept: "/c:/x" gives V:c,
// while "/1:/x" gives an unnamed volume and a folder "1:".
INSTANTIATE_TEST_SUITE_P(Slash, PathParsing, ::testing::Values(
    ParseCase{"/C:/Samples/a.wav", SlashSeparators, "V:C|D:Samples|F:a.wav", true},
    ParseCase{"/c:/x", SlashSeparators, "V:c|F:x", true},
    ParseCase{"/home/x", SlashSeparators, "V:|D:home|F:x", true},
    ParseCase{"/1:/x", SlashSeparators, "V:|D:1:|F:x", true},
    ParseCase{"/", SlashSeparators, "V:", false},
    ParseCase{"./a", SlashSeparators, "F:a", true},
    ParseCase{"../a", SlashSeparators, "..|F:a", true},
    ParseCase{"a/..", SlashSeparators, "D:a|F:..", true}));

// A style outside the known ones has no separator, so the whole text becomes one file name.
INSTANTIATE_TEST_SUITE_P(OtherStyles, PathParsing, ::testing::Values(
    ParseCase{R"(C:\a\b)", PathSeparatorStyle(3), R"(F:C:\a\b)", true},
    ParseCase{"a/b", PathSeparatorStyle(-1), "F:a/b", true}));

TEST(PathParsingText, NullTextsGiveTheEmptyPathAndReplaceTheOldContent)
{
    Path path = ParsedPath(R"(C:\a\b.wav)");
    // The cast selects the overload; a bare nullptr would fit the narrow and the wide one equally
    // well.
    path.Parse(static_cast<const char*>(nullptr), WindowsSeparators);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(path.Hash(), 0u);

    path = ParsedPath(R"(C:\a\b.wav)");
    path.Parse(static_cast<const char16_t*>(nullptr), WindowsSeparators);
    EXPECT_TRUE(path.IsEmpty());

    path = ParsedPath(R"(C:\a\b.wav)");
    path.Parse("x", WindowsSeparators);
    EXPECT_EQ(Describe(path), "F:x");
}

TEST(PathParsingText, WideTextsKeepEveryUnit)
{
    Path path;
    // The second character of the folder name takes two UTF-16 units, and both have to survive.
    path.Parse(u"C:\\\u4e00\U0001F3B9\\a\u00e9.wav", WindowsSeparators);
    ASSERT_EQ(path.GetComponentCount(), 3);
    EXPECT_EQ(std::u16string(path.GetComponentNameW(1)), u"\u4e00\U0001F3B9");
    EXPECT_EQ(std::u16string(path.GetComponentNameW(2)), u"a\u00e9.wav");
}

TEST(PathParsingText, ParsingClearsAConverterLocation)
{
    Path path;
    path.SetConverterLocation(ConverterLocation());
    path.Parse("a.wav", WindowsSeparators);
    EXPECT_EQ(path.GetKind(), PathKind::FileSystem);
    EXPECT_EQ(path.GetConverterLocation(), nullptr);
}

// A maximum of zero or less means no limit. When nothing is appended, the components column holds
// the unchanged path.
struct ExtensionCase {
    const char* path;
    const char* extension;
    int maximum;
    bool appended;
    const char* components;
};

std::ostream& operator<<(std::ostream& out, const ExtensionCase& c)
{
    return out << "\"" << c.path << "\" + \"" << (c.extension ? c.extension : "(null)") << "\" max " << c.maximum;
}

class PathAppendExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(PathAppendExtension, AddsTheExtensionWithinTheLimit)
{
    const ExtensionCase& c = GetParam();
    Path path = ParsedPath(c.path);
    uint32_t hashBefore = path.Hash();
    EXPECT_EQ(path.AppendExtension(String(c.extension), c.maximum), c.appended);
    EXPECT_EQ(Describe(path), c.components);
    if (!c.appended) {
        EXPECT_EQ(path.Hash(), hashBefore);
    }
    EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
}

// The limit covers the whole name. With "LongSample", "wav" and 10, the ending takes 4 units and
// "~" one, which leaves 5 letters: "LongS~.wav". A limit of 4 is refused because ".wav" alone
// would fill it, 5 leaves room for just "~.wav", and "Kick.wav" fits 8 exactly. A null or empty
// extension, a folder and an empty path are refused as well.
INSTANTIATE_TEST_SUITE_P(Table, PathAppendExtension, ::testing::Values(
    ExtensionCase{"Take 1", "wav", 0, true, "F:Take 1.wav"},
    ExtensionCase{"Take 1", ".wav", 0, true, "F:Take 1.wav"},
    ExtensionCase{"Take 1", "wav", -5, true, "F:Take 1.wav"},
    ExtensionCase{R"(C:\a\x.b)", "wav", 0, true, "V:C|D:a|F:x.b.wav"},
    ExtensionCase{R"(C:\a\)", "wav", 0, false, "V:C|D:a"},
    ExtensionCase{"Take 1", "", 0, false, "F:Take 1"},
    ExtensionCase{"Take 1", nullptr, 0, false, "F:Take 1"},
    ExtensionCase{"", "wav", 0, false, ""},
    ExtensionCase{"LongSample", "wav", 10, true, "F:LongS~.wav"},
    ExtensionCase{"LongSample", "wav", 4, false, "F:LongSample"},
    ExtensionCase{"Kick", "wav", 5, true, "F:~.wav"},
    ExtensionCase{"Kick", "wav", 8, true, "F:Kick.wav"},
    // The leading dot counts against the limit.
    ExtensionCase{"LongSample", ".wav", 10, true, "F:Long~.wav"}));

TEST(PathAppendExtensionNames, NamesGoThroughTheNarrowForm)
{
    Path path;
    path.Parse(u"\u4e00 \u00e9", WindowsSeparators);
    EXPECT_TRUE(path.AppendExtension(String("wav"), 0));
    EXPECT_EQ(std::u16string(path.GetComponentNameW(0)), u"_ \u00e9.wav");
}

TEST(PathAppendExtensionNames, ALongExtensionFieldIsShortenedToo)
{
    PathComponent file;
    file.kind = ComponentKind::File;
    file.name = u"Kick01";
    file.extension = u"waveform";
    Path path = Path::FromComponents({file});
    EXPECT_TRUE(path.AppendExtension(String("wav"), 10));
    // Name and extension field are each held to the limit less the 4 units of ".wav", here 6.
    // "Kick01" just fits, while "waveform" is cut to five letters and "~".
    EXPECT_EQ(Describe(path), "F:Kick01.wav[wavef~]");
}

TEST(PathAppendExtensionNames, AConverterLocationRefuses)
{
    ConverterLocation location;
    Path path;
    path.SetConverterLocation(location);
    EXPECT_FALSE(path.AppendExtension(String("wav"), 0));
    EXPECT_EQ(path.GetKind(), PathKind::ConverterLocation);
}

} // namespace

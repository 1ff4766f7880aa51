/*
 * Sends paths and converter locations through their stored text and back. A path is "@" followed
 * by component codes; a converter location is "#" followed by lettered fields, two of which hold
 * nested "@" texts. Fixed tables pin the exact text and how short, odd or overlong fields are
 * read, and seeded random data then checks that what is written reads back equal and that reading
 * stays inside its input. The round trips write with ToStoredText and read into a second Path with
 * SetFromStoredText, directly or through the Stored helper, before comparing the two.
 */
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Paths/StoredName.h"

#include "tests/gp/Common/PathTestSupport.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace StoredPathFormTestScope {

// The defaults are the values for fields a kind does not use: -1 stands for no file number, and
// the extension and library number are empty and 0.
PathComponent Component(ComponentKind kind, const char16_t* name, int32_t fileNumber = -1,
                        const char16_t* extension = u"", int16_t libraryNumber = 0)
{
    PathComponent component;
    component.kind = kind;
    component.name = name;
    component.fileNumber = fileNumber;
    component.extension = extension;
    component.libraryNumber = libraryNumber;
    return component;
}

// Keeps a null text, which is how a refused location shows, apart from an empty one in comparisons
// and failure messages.
std::string Shown(const String& s) { return s.Text() ? std::string(s.Text()) : "(null)"; }

// Reads into a path that already has content, so components left over from before would show up in
// the result. This matters most for texts that should give an empty path, such as "" or one
// without a leading mark.
Path Stored(const char* text, bool raw = false)
{
    Path path = ParsedPath(R"(C:\previous\content.wav)");
    path.SetFromStoredText(String(text), raw);
    return path;
}

std::string Text(const char16_t* text) { return text ? Utf8(text) : "(null)"; }

struct WorkedExample {
    const char* name;
    std::vector<PathComponent> components;
    // The text to be written, and also the input for reading back. A volume or folder is its
    // letter, a three-digit length and the name: "v001C". A file has a five-character number, then
    // the name and extension lengths, then both texts: "F00012006003Kick01wav" is number 12, six
    // characters of name and three of extension.
    const char* stored;
};

std::ostream& operator<<(std::ostream& out, const WorkedExample& c) { return out << c.name; }

class StoredPathText : public ::testing::TestWithParam<WorkedExample> {};

// The expected text is used for reading too, so a writer and reader that agree on a wrong form
// still fail. The hash is compared separately because a path that was read must hash like one
// built from components.
TEST_P(StoredPathText, WritesAndReadsEachComponentCode)
{
    const WorkedExample& c = GetParam();
    Path path = Path::FromComponents(c.components);
    EXPECT_EQ(Shown(path.ToStoredText()), c.stored);
    Path read = Stored(c.stored);
    EXPECT_TRUE(read.Equals(path)) << Describe(read);
    EXPECT_EQ(read.Hash(), path.Hash());
}

// Lengths count characters after escaping, not units of the name. In the escapes example the
// folder has 11 units, but the umlaut takes five characters and the percent sign two, which makes
// 015. A surrogate pair is escaped as two separate units, giving 010, while DEL goes out as it is.
// The widest numbers, 99999 and -9999, fill the five places of a file number exactly.
INSTANTIATE_TEST_SUITE_P(Examples, StoredPathText, ::testing::Values(
    WorkedExample{"absolute file",
                  {Component(ComponentKind::Volume, u"C"), Component(ComponentKind::Folder, u"Samples"),
                   Component(ComponentKind::File, u"Piano.wav")},
                  "@v001Cd007SamplesF-0001009000Piano.wav"},
    WorkedExample{"escapes",
                  {Component(ComponentKind::ParentFolder, u""), Component(ComponentKind::Folder, u"B\u00e4sse 100%"),
                   Component(ComponentKind::File, u"Tief.wav")},
                  "@bd015B%00e4sse 100%%F-0001008000Tief.wav"},
    WorkedExample{"library and container",
                  {Component(ComponentKind::LibraryRoot, u"", -1, u"", 2), Component(ComponentKind::Folder, u"Kits"),
                   Component(ComponentKind::ContainerFile, u"Bank.dat"),
                   Component(ComponentKind::File, u"Kick01", 12, u"wav")},
                  "@c002d004Kitsm008Bank.datF00012006003Kick01wav"},
    WorkedExample{"empty path", {}, "@"},
    WorkedExample{"volume without name", {Component(ComponentKind::Volume, u"")}, "@v000"},
    WorkedExample{"percent", {Component(ComponentKind::Folder, u"100%")}, "@d005100%%"},
    WorkedExample{"escaped folder", {Component(ComponentKind::Folder, u"Caf\u00e9")}, "@d008Caf%00e9"},
    WorkedExample{"control and DEL", {Component(ComponentKind::Folder, u"\n\x7f")}, "@d006%000a\x7f"},
    WorkedExample{"surrogate pair", {Component(ComponentKind::File, u"\U0001F3B9")}, "@F-0001010000%d83c%dfb9"},
    WorkedExample{"negative library", {Component(ComponentKind::LibraryRoot, u"", -1, u"", -99)}, "@c-99"},
    WorkedExample{"widest numbers",
                  {Component(ComponentKind::File, u"a", 99999), Component(ComponentKind::File, u"b", -9999)},
                  "@F99999001000aF-9999001000b"}),
    NameFieldOfCase());

struct ReadCase {
    const char* stored;
    // With raw set, percent signs are plain characters and no escape is decoded. High bytes are
    // mapped to characters, 0x80 becoming the euro sign.
    bool raw;
    // The result in the notation of Describe: a letter for the kind, the extension in brackets,
    // the file number after "#", and "?" for a component whose code was not recognised.
    const char* components;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << "\"" << c.stored << "\""; }

class StoredPathReading : public ::testing::TestWithParam<ReadCase> {};

// Comparing with a hash computed from the same components catches a reader that fills in the
// components but leaves the hash of the previous path in place.
TEST_P(StoredPathReading, AcceptsEveryCode)
{
    const ReadCase& c = GetParam();
    Path path = Stored(c.stored, c.raw);
    EXPECT_EQ(Describe(path), c.components);
    EXPECT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
    EXPECT_EQ(path.GetConverterLocation(), nullptr);
}

// An x code gives a file number to the component after it, as in "@x00012d001a", but an F code's
// own number replaces it: the 12 gives way to 7. An x directly after another x is not a component
// letter, so it yields an unknown one with number 1, and the digits "00002" become five more
// before the folder is read. An a code is skipped together with the character after it. An escaped
// U+0000 ends the name, although its full length of 11 is still consumed.
INSTANTIATE_TEST_SUITE_P(Table, StoredPathReading, ::testing::Values(
    ReadCase{"@", false, ""},
    ReadCase{"", false, ""},
    ReadCase{R"(C:\x)", false, ""},
    ReadCase{"@v000", false, "V:"},
    ReadCase{"@d005100%%", false, "D:100%"},
    ReadCase{"@d005%00E4", false, "D:\u00e4"},
    ReadCase{"@d011ab%0000cdef", false, "D:ab"},
    ReadCase{"@F-0001009000Piano.wav", false, "F:Piano.wav"},
    ReadCase{"@f009003Piano.wavwav", false, "F:Piano.wav[wav]"},
    ReadCase{"@g003Abc", false, "D:Abc"},
    ReadCase{"@s003Abc", false, "D:Abc"},
    ReadCase{"@a?003Abc", false, "D:Abc"},
    ReadCase{"@a\x7f" "003Abc", false, "D:Abc"},
    ReadCase{"@x00012f006003Kick01wav", false, "F:Kick01[wav]#12"},
    ReadCase{"@x00012F00007001000aF-0001001000b", false, "F:a#7|F:b"},
    ReadCase{"@x00012d001a", false, "D:a#12"},
    ReadCase{"@x00001x00002d001a", false, "?#1|?|?|?|?|?|D:a"},
    ReadCase{"@b1", false, "..|?"},
    ReadCase{"@c 12", false, "<LIB12>"},
    ReadCase{"@d004Caf\xE9", true, "D:Caf\u00e9"},
    ReadCase{"@d004Caf\x80", true, "D:Caf\u20ac"},
    ReadCase{"@d005%%%%%", true, "D:%%%%%"},
    // Not written by the writer: unescaped high bytes stand for themselves.
    ReadCase{"@d004Caf\xE9", false, "D:Caf\u00e9"},
    // A hex escape stops at its first non-digit, keeping that position's
    // multiplication.
    ReadCase{"@d005%1g23", false, "D:\x10"}));

// FromStoredCode gets the text without its "@" and returns how far to move on to the next code, so
// a wrong count would make the following components misread.
TEST(StoredPathReadingCodes, ConsumedCharactersPerCode)
{
    // The x case is 6 characters for the number code and 16 for the file: letter, two lengths of
    // three, and 6 + 3 of text. Some cases carry one extra character that must stay unread, like
    // the final v after Piano.wav. Where the text ends early the count stops at its end: "d999ab"
    // consumes 6, not 1003.
    const std::pair<const char*, std::size_t> cases[] = {
        {"x00012f006003Kick01wav", 22}, {"F-0001009000Piano.wavv", 21}, {"f009003Piano.wavwav", 19},
        {"v000d", 4}, {"v003abcd", 7}, {"a?003Abc", 8}, {"b", 1}, {"c002x", 4}, {"?", 1}, {"x0001", 5},
        {"x00012", 6}, {"xxx", 3}, {"F99", 3}, {"d999ab", 6},
    };
    for (const auto& [text, consumed] : cases) {
        PathComponent component;
        EXPECT_EQ(component.FromStoredCode(text, false), consumed) << text;
    }
}

// The digit fields of a code are read as C's atoi reads the field alone:
// blanks and a sign before the digits, the first other character ending it.
TEST(StoredPathReadingCodes, NumberFieldsReadAsAtoiReadsThem)
{
    // Includes the blanks that atoi skips, doubled signs, and bytes such as 0x1c and 0xa0 that do
    // not count as blanks and so give 0. A blank after a digit ends the number: "1 2" is 1.
    const char* const threes[] = {"012", " 12", "+12", "-12", "1 2", "\t\n3", "\v\f\r", "+-1", "- 1", "12a",
                                  "  +", "-0 ", "a12", "9\x01" "9", "\x1c" "12", "\xa0" "12", "999"};
    for (const char* field : threes) {
        PathComponent component;
        // The code letter and its three places are consumed whatever they hold, even if the number
        // ended sooner.
        EXPECT_EQ(component.FromStoredCode(std::string("c") + field, false), 4u) << field;
        EXPECT_EQ(component.libraryNumber, int16_t(std::atoi(field))) << field;
    }
    const char* const fives[] = {"00012", "  -42", "+7 12", "\t\t+99", "-0009", "12x45", "   \n1", "99999", "-9999"};
    for (const char* field : fives) {
        PathComponent component;
        // The folder code behind the field proves that exactly five characters were taken: one
        // more or less and the name would not come out as "a".
        component.FromStoredCode(std::string("x") + field + "d001a", false);
        EXPECT_EQ(component.fileNumber, std::atoi(field)) << field;
        EXPECT_EQ(component.name, u"a") << field;
    }
}

TEST(StoredNames, EscapingAndHexDigits)
{
    // Percent is doubled; units below 0x20 and above 0x7F become "%" and four lowercase hex
    // digits.
    EXPECT_EQ(EscapeStoredName(u"a%\u00e4\x1f\x7f\xffff"), "a%%%00e4%001f\x7f%ffff");
    // The second argument limits the escaped length. The doubled percent sign fills the 4 exactly,
    // so "cd" is dropped.
    EXPECT_EQ(EscapeStoredName(u"ab%cd", 4), "ab%%");
    // An escape is kept whole or left out: two letters and five more characters would make 7, over
    // the limit of 6.
    EXPECT_EQ(EscapeStoredName(u"ab\u00e4", 6), "ab");
    EXPECT_EQ(ParseHex4("00e4"), 0xE4);
    EXPECT_EQ(ParseHex4("FfFf"), 0xFFFF);
    // The value is multiplied by 16 before the next digit is looked at, and the multiplication
    // stays when that digit is missing: 1 becomes 0x10 here, and "12" below ends as 0x120.
    EXPECT_EQ(ParseHex4("1z00"), 0x10);
    EXPECT_EQ(ParseHex4("12"), 0x120);
    EXPECT_EQ(ParseHex4(""), 0);
    // The two digits present still make 0, and a zero unit ends the name instead of becoming part
    // of it.
    EXPECT_EQ(UnescapeStoredName("ab%00", false), u"ab");
    EXPECT_EQ(UnescapeStoredName("%", false), u"");
    EXPECT_EQ(UnescapeStoredName("x%4", false), u"x\x40");
}

TEST(StoredPathWriting, FieldsTooWideForTheirPlaceAreNotWrittenWhole)
{
    // 250 units of which each escapes to 5 characters: only 199 fit 999.
    const std::u16string longName(250, u'\u4e00');
    // Several fields overflow at once, and more components follow the first, so an overflow that
    // shifted the text would spoil what comes after it.
    Path path = Path::FromComponents({Component(ComponentKind::Folder, longName.c_str()),
                                      Component(ComponentKind::File, u"a", 123456, longName.c_str()),
                                      Component(ComponentKind::LibraryRoot, u"", -1, u"", 1000)});
    const std::string stored = Shown(path.ToStoredText());
    // 199 units of five characters make 995; one more would need 1000, which three digits cannot
    // hold.
    EXPECT_TRUE(stored.starts_with("@d995%4e00")) << stored.substr(0, 20);
    Path read = Stored(stored.c_str());
    ASSERT_EQ(read.GetComponentCount(), 3) << Describe(read);
    EXPECT_EQ(read.Components()[0].name, longName.substr(0, 199));
    EXPECT_EQ(read.Components()[1].name, u"a");
    EXPECT_EQ(read.Components()[1].extension, longName.substr(0, 199));
    // 123456 has six digits for five places and reads back as no number, while name and extension
    // survive. The library number 1000 likewise comes back as 0.
    EXPECT_EQ(read.Components()[1].fileNumber, -1);
    EXPECT_EQ(read.Components()[2].kind, ComponentKind::LibraryRoot);
    EXPECT_EQ(read.Components()[2].libraryNumber, 0);
}

// --- Converter location descriptors ---

ConverterLocation ExampleLocation()
{
    // The fields not set here are expected as zeros in ExampleDescriptor, and the texts not set
    // read back as null.
    ConverterLocation location;
    location.LocatorP = 1;
    location.LocatorL = 2;
    location.FlagR = 1;
    // Source paths use forward slashes and display names backslashes, so the two need different
    // separators when they are turned into components.
    ConverterLocation::SetText(location.SourcePath, u"/D:/Libs/Bank.dat");
    ConverterLocation::SetText(location.DisplayName, u"Strings\\Violin.wav");
    return location;
}

// Six words of eight hex digits come first, then the flags h, c and r, then the nested texts with
// a four-digit length. The 0034 of P counts everything from "@": 1 + 5 for the volume, 8 for the
// folder and 20 for the file.
constexpr const char* ExampleDescriptor = "#p00000001v00000000l00000002s00000000t00000000f00000000h0c0r1"
                                          "P0034@v001Dd004LibsF-0001008000Bank.dat"
                                          "N0034@d007StringsF-0001010000Violin.wav";

TEST(StoredConverterLocation, WritesTheDescriptor)
{
    Path path;
    path.SetConverterLocation(ExampleLocation());
    EXPECT_EQ(Shown(path.ToStoredText()), ExampleDescriptor);
    EXPECT_EQ(Shown(path.ToConverterDescriptor()), ExampleDescriptor);
    // A path without a location has no descriptor at all, though its stored text would be "@".
    EXPECT_EQ(Path().ToConverterDescriptor().Text(), nullptr);
}

// The length of the "@" text of a converter source path.
size_t NestedLength(const std::u16string& source)
{
    Path path;
    // Parsed with the same separators as a source path inside a location, so that the length
    // measured is the one its P field has to hold.
    path.Parse(source.c_str(), ConverterSourceSeparators);
    return Shown(path.ToStoredText()).size();
}

// A source path of folders whose "@" text is exactly length characters.
std::u16string SourceOfNestedLength(size_t length)
{
    const std::u16string folder = u"/" + std::u16string(50, u'x');
    std::u16string source;
    // Stops while there is still room for between one and two of these folders, so the last folder
    // below gets a name of 51 to 104 characters. That keeps its length within three digits, where
    // one more character of name is one more of text.
    while (NestedLength(source + folder + folder + u"/f.dat") < length)
        source += folder;
    // One character of the last folder's name is one of the text.
    size_t shortest = NestedLength(source + u"/y/f.dat");
    // The measured text already contains one y, hence the + 1.
    return source + u"/" + std::u16string(length - shortest + 1, u'y') + u"/f.dat";
}

TEST(StoredConverterLocation, ANestedTextTooLongForItsFieldRefusesTheLocation)
{
    // 9999 is the largest length that four digits can state, and 10000 the first that they cannot.
    for (size_t length : {9999u, 10000u}) {
        SCOPED_TRACE(length);
        const std::u16string source = SourceOfNestedLength(length);
        ASSERT_EQ(NestedLength(source), length);
        ConverterLocation location = ExampleLocation();
        ConverterLocation::SetText(location.SourcePath, source.c_str());
        Path path;
        path.SetConverterLocation(location);
        String text = path.ToStoredText();
        if (length > 9999) {
            // Refused whole, never stored without its source.
            EXPECT_EQ(text.Text(), nullptr);
            EXPECT_EQ(path.ToConverterDescriptor().Text(), nullptr);
            continue;
        }
        Path read = Stored(Shown(text).c_str());
        ASSERT_EQ(read.GetKind(), PathKind::ConverterLocation);
        Path expected;
        expected.Parse(source.c_str(), ConverterSourceSeparators);
        std::u16string readSource = read.GetConverterLocation()->SourcePath;
        Path readPath;
        readPath.Parse(readSource.c_str(), ConverterSourceSeparators);
        // Source paths are compared as parsed components, the form in which they are stored.
        EXPECT_TRUE(readPath.Equals(expected));
        EXPECT_EQ(Text(read.GetConverterLocation()->DisplayName), "Strings\\Violin.wav");
    }
}

TEST(StoredConverterLocation, ReadsTheDescriptor)
{
    Path path = Stored(ExampleDescriptor);
    ASSERT_EQ(path.GetKind(), PathKind::ConverterLocation);
    // A converter location does not take part in hashing; its path hashes to 0.
    EXPECT_EQ(path.Hash(), 0u);
    const ConverterLocation& l = *path.GetConverterLocation();
    EXPECT_EQ(l.LocatorP, 1);
    EXPECT_EQ(l.LocatorL, 2);
    EXPECT_EQ(l.FlagR, 1);
    EXPECT_EQ(Text(l.SourcePath), "/D:/Libs/Bank.dat");
    EXPECT_EQ(Text(l.DisplayName), "Strings\\Violin.wav");
    // Letters missing from the text leave their texts null, not empty.
    EXPECT_EQ(l.ExtraText, nullptr);
    EXPECT_EQ(l.DestProgramPath, nullptr);
    EXPECT_EQ(l.DestSamplePath, nullptr);
    EXPECT_EQ(l.NameCopy, nullptr);
    EXPECT_EQ(l.Translate, 0);
    EXPECT_TRUE(path.Equals(Stored(Shown(path.ToStoredText()).c_str())));
}

// Since a descriptor is written in one fixed order, writing again what was read shows all the
// stored fields at once.
struct DescriptorCase {
    const char* stored;
    const char* expected; // the descriptor written again, or "(empty)" for the empty path
};

std::ostream& operator<<(std::ostream& out, const DescriptorCase& c) { return out << "\"" << c.stored << "\""; }

class StoredConverterDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(StoredConverterDescriptor, ReadsLettersInAnyOrder)
{
    const DescriptorCase& c = GetParam();
    Path path = Stored(c.stored);
    if (std::string(c.expected) == "(empty)") {
        EXPECT_TRUE(path.IsEmpty());
        return;
    }
    ASSERT_EQ(path.GetKind(), PathKind::ConverterLocation);
    EXPECT_EQ(Shown(path.ToStoredText()), c.expected);
}

// A macro and not a constant, so that it joins with the string literals next to it.
#define ZERO_WORDS "#p00000000v00000000l00000000s00000000t00000000f00000000"

// Letters may come in any order and the last of a repeated one wins. In "#tca" the c is a hex
// digit of the word, not the flag. In "#pzz" the letters stand where digits are due and give 0,
// but after eight digits they are unknown letters, which empties the path. P0009 takes the 6
// characters there are, while P0005 cuts one short and the "a" left over is again an unknown
// letter. P0000 still makes the text present, written as "P0001@".
INSTANTIATE_TEST_SUITE_P(Table, StoredConverterDescriptor, ::testing::Values(
    DescriptorCase{"#", ZERO_WORDS "h0c0r0"},
    DescriptorCase{"#xyz", "(empty)"},
    DescriptorCase{"#t0000000ah1", "#p00000000v00000000l00000000s00000000t0000000af00000000h1c0r0"},
    DescriptorCase{"#tca", "#p00000000v00000000l00000000s00000000t000000caf00000000h0c0r0"},
    DescriptorCase{"#p00000001p00000002", "#p00000002v00000000l00000000s00000000t00000000f00000000h0c0r0"},
    DescriptorCase{"#pffffffffzz", "(empty)"},
    DescriptorCase{"#pzz", ZERO_WORDS "h0c0r0"},
    DescriptorCase{"#h7c1r9", ZERO_WORDS "h1c1r1"},
    DescriptorCase{"#r5h1", ZERO_WORDS "h1c0r1"},
    DescriptorCase{"#r0", ZERO_WORDS "h0c0r0"},
    DescriptorCase{"#rx", ZERO_WORDS "h0c0r1"},
    // Every digit belongs to the flag: a value of 10 or more leaves the rest
    // of the text readable.
    DescriptorCase{"#r10P0006@d001a", ZERO_WORDS "h0c0r1P0006@d001a"},
    DescriptorCase{"#r255h1", ZERO_WORDS "h1c0r1"},
    DescriptorCase{"#r000", ZERO_WORDS "h0c0r0"},
    DescriptorCase{"#h", ZERO_WORDS "h0c0r0"},
    DescriptorCase{"#P0001@", ZERO_WORDS "h0c0r0P0001@"},
    DescriptorCase{"#P0000", ZERO_WORDS "h0c0r0P0001@"},
    DescriptorCase{"#P0009@d001a", ZERO_WORDS "h0c0r0P0006@d001a"},
    DescriptorCase{"#P0006@d001aP0006@d001b", ZERO_WORDS "h0c0r0P0006@d001b"},
    DescriptorCase{"#P0005@d001a", "(empty)"},
    DescriptorCase{"#P0005#xyzw", ZERO_WORDS "h0c0r0"},
    DescriptorCase{"#N0013@d001aF-0001", ZERO_WORDS "h0c0r0N0006@d001a"}));

TEST(StoredConverterLocation, FlagRWrittenAsItsValueReadsBackWithEverythingElse)
{
    // The flag is written in decimal with as many digits as it needs, and any value but zero reads
    // back as 1. The values cover one, two and three digits up to the largest a byte can hold.
    for (int value : {2, 9, 10, 99, 100, 255}) {
        ConverterLocation location = ExampleLocation();
        location.FlagR = uint8_t(value);
        Path path;
        path.SetConverterLocation(location);
        const std::string stored = Shown(path.ToStoredText());
        // The P that follows pins the end of the number; without it "r1" would also be found in
        // "r10".
        EXPECT_NE(stored.find("r" + std::to_string(value) + "P"), std::string::npos) << stored;
        Path read = Stored(stored.c_str());
        ASSERT_EQ(read.GetKind(), PathKind::ConverterLocation) << stored;
        EXPECT_EQ(read.GetConverterLocation()->FlagR, 1);
        EXPECT_EQ(Text(read.GetConverterLocation()->SourcePath), "/D:/Libs/Bank.dat");
        EXPECT_EQ(Text(read.GetConverterLocation()->DisplayName), "Strings\\Violin.wav");
    }
}

TEST(StoredConverterLocation, PresentEmptyTextsStayPresent)
{
    ConverterLocation location;
    // Empty and null mean different things: an empty text is stored as a lone "@" of length 1, a
    // null one has no field at all.
    ConverterLocation::SetText(location.SourcePath, u"");
    Path path;
    path.SetConverterLocation(location);
    const std::string stored = Shown(path.ToStoredText());
    EXPECT_EQ(stored, ZERO_WORDS "h0c0r0P0001@");
    Path read = Stored(stored.c_str());
    ASSERT_NE(read.GetConverterLocation()->SourcePath, nullptr);
    EXPECT_EQ(Text(read.GetConverterLocation()->SourcePath), "");
    EXPECT_EQ(read.GetConverterLocation()->DisplayName, nullptr);
}

TEST(StoredConverterLocation, NestedTextsTooLongOnceEscapedRefuseTheLocation)
{
    // 2,095 units that escape to five characters each.
    ConverterLocation location = ExampleLocation();
    std::u16string source = u"/lib/";
    // A folder of 190 such units takes 950 characters, which its own three digits can still state.
    // Eleven of them with their codes make 11 * 954 = 10494, so it is the four-digit field around
    // them that overflows.
    for (int i = 0; i < 11; ++i)
        source += std::u16string(190, u'\u4e00') + u"/";
    ConverterLocation::SetText(location.SourcePath, source + u"a.gig");
    Path path;
    path.SetConverterLocation(location);
    EXPECT_EQ(path.ToStoredText().Text(), nullptr);
    // The display name (in the Windows style) likewise.
    ConverterLocation named = ExampleLocation();
    std::u16string display = source;
    std::replace(display.begin(), display.end(), u'/', u'\\');
    ConverterLocation::SetText(named.DisplayName, display.c_str());
    // This location keeps the short source path of the example, so the refusal can come from the
    // display name alone.
    path.SetConverterLocation(named);
    EXPECT_EQ(path.ToStoredText().Text(), nullptr);
}

// --- Properties ---

class RandomComponents {
public:
    Path NextPath()
    {
        // Between none and five components, so the empty path is tried as well.
        std::vector<PathComponent> components(random_() % 6);
        for (PathComponent& c : components) {
            static const ComponentKind kinds[] = {ComponentKind::Volume, ComponentKind::Folder,
                                                  ComponentKind::ParentFolder, ComponentKind::File,
                                                  ComponentKind::LibraryRoot, ComponentKind::ContainerFile};
            c.kind = kinds[random_() % 6];
            switch (c.kind) {
            case ComponentKind::File:
                // At most 11 units, or 55 characters once escaped, so these names fit their
                // three-digit lengths and nothing is cut.
                c.name = Name();
                c.extension = random_() % 2 ? Name() : u"";
                c.fileNumber = int32_t(random_() % 110000) - 10000 + 1;
                break;
            case ComponentKind::LibraryRoot:
                // From -99 to 999, the numbers that three characters can hold.
                c.libraryNumber = int16_t(int(random_() % 1099) - 99);
                break;
            case ComponentKind::ParentFolder:
                break;
            default:
                c.name = Name();
                break;
            }
        }
        return Path::FromComponents(std::move(components));
    }

    ConverterLocation NextLocation()
    {
        ConverterLocation l;
        // Takes the full 32 bits, negative values included, since the words are stored as eight
        // hex digits.
        for (int32_t* word : {&l.LocatorP, &l.LocatorV, &l.LocatorL, &l.LocatorS, &l.FileType, &l.LocatorF})
            *word = int32_t(random_());
        // Flags stay at 0 or 1 because reading turns other values into 1, and the location would
        // then no longer equal the original.
        l.FlagH = uint8_t(random_() % 2);
        l.IsFolder = uint8_t(random_() % 2);
        l.FlagR = uint8_t(random_() % 2);
        // Texts as parsing builds them again: names without separators.
        if (random_() % 3) {
            std::u16string source = u"/";
            // None to three folders before the file name. In about a third of the locations the
            // source stays null, and independently of that the display name too.
            for (int i = int(random_() % 4); i > 0; --i)
                source += NameWithout(u'/') + u"/";
            ConverterLocation::SetText(l.SourcePath, source + NameWithout(u'/'));
        }
        if (random_() % 3)
            ConverterLocation::SetText(l.DisplayName, NameWithout(u'\\') + u"\\" + NameWithout(u'\\'));
        return l;
    }

private:
    // Any unit but U+0000: '%', controls, high bytes and lone or paired
    // surrogates included.
    std::u16string Name()
    {
        std::u16string name;
        for (int i = int(random_() % 12); i > 0; --i) {
            // Each kind of unit gets an equal share; drawn evenly from the whole range, percent
            // signs and controls would hardly occur. U+0000 is left out because it ends a name
            // when read.
            switch (random_() % 5) {
            case 0:
                name += u'%';
                break;
            case 1:
                name += char16_t(1 + random_() % 0x1F);
                break;
            case 2:
                name += char16_t(0xD800 + random_() % 0x800);
                break;
            case 3:
                name += char16_t(0x20 + random_() % 0x60);
                break;
            default:
                name += char16_t(1 + random_() % 0xFFFF);
                break;
            }
        }
        return name;
    }

    std::u16string NameWithout(char16_t separator)
    {
        std::u16string name;
        // Draws again until the name is one that parsing keeps as a plain name: an empty one, a
        // dot or two, or one with a colon could be taken for something else, and the location
        // would come back different.
        do {
            name = Name();
            std::erase(name, separator);
        } while (name.empty() || name == u"." || name == u".." || name.find(u':') != std::u16string::npos);
        return name;
    }

    // A fixed seed makes a failing case come up again on the next run.
    std::mt19937 random_{7};
};

TEST(StoredPathProperties, RandomPathsReadBackIdentically)
{
    RandomComponents random;
    for (int i = 0; i < 5000; ++i) {
        const Path path = random.NextPath();
        const String stored = path.ToStoredText();
        // Whatever the names hold, the text must stay within 0x20 to 0x7F, the controls and high
        // units having been escaped.
        for (const char* c = stored.Text(); *c; ++c)
            ASSERT_TRUE((unsigned char)*c >= 0x20 && (unsigned char)*c <= 0x7F) << "byte " << int(*c) << " in "
                                                                                  << stored.Text();
        Path read;
        read.SetFromStoredText(stored, false);
        ASSERT_TRUE(read.Equals(path)) << Describe(path) << " read back as " << Describe(read);
        ASSERT_EQ(read.Hash(), path.Hash());
    }
}

TEST(StoredPathProperties, RandomConverterLocationsReadBackIdentically)
{
    RandomComponents random;
    for (int i = 0; i < 2000; ++i) {
        Path path;
        path.SetConverterLocation(random.NextLocation());
        const String stored = path.ToStoredText();
        Path read;
        read.SetFromStoredText(stored, false);
        // Equality covers the location as well as the components, so this checks words, flags and
        // nested texts together.
        ASSERT_TRUE(read.Equals(path)) << stored.Text();
    }
}

// Reading stops at the end of the text whatever it holds; run under the
// address sanitizer, a read past the end fails the test.
TEST(StoredPathProperties, ArbitraryBytesNeverReadPastTheEnd)
{
    std::mt19937 random(11);
    // Made of marks, digits and code letters, so that random texts often get well into a code
    // instead of failing at their first character.
    const char alphabet[] = "@#%0123456789abcdefFvdgsmabcxpPNlthr-+ ";
    RandomComponents paths;
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(random() % 40, '\0');
        for (char& b : bytes)
            b = random() % 2 ? alphabet[random() % (sizeof alphabet - 1)] : char(random());
        if (random() % 2)
            bytes.insert(0, 1, random() % 2 ? '@' : '#');
        // An exact-size heap copy, so that one byte too far is caught.
        std::unique_ptr<char[]> exact(new char[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        for (bool raw : {false, true}) {
            Path path;
            // The view has no terminator behind it, so the reader has to go by the length alone.
            path.SetFromStoredText(std::string_view(exact.get(), bytes.size()), raw);
            ASSERT_EQ(path.Hash(), Path::FromComponents(path.Components()).Hash());
        }
    }
    // Every cut of valid texts.
    for (int i = 0; i < 200; ++i) {
        Path source = paths.NextPath();
        // Odd rounds cut a converter descriptor, even rounds a plain path.
        if (i % 2)
            source.SetConverterLocation(paths.NextLocation());
        const std::string stored = source.ToStoredText().Text();
        // From the empty text to the whole one, so the end falls once inside each length, escape
        // and nested text. Nothing is compared here; the exact-size copy is what makes a read too
        // far visible.
        for (std::size_t n = 0; n <= stored.size(); ++n) {
            std::unique_ptr<char[]> exact(new char[n]);
            std::copy(stored.begin(), stored.begin() + std::ptrdiff_t(n), exact.get());
            Path path;
            path.SetFromStoredText(std::string_view(exact.get(), n), false);
        }
    }
}

} // namespace StoredPathFormTestScope
} // namespace

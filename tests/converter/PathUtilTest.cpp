/*
 * Table-driven checks of the path helpers, from text alone to names on disk. The first tests find
 * separators and cut paths without touching files. The next turn arbitrary titles into components
 * and file names that fit the byte limit, and hand out names that stay distinct after cutting or
 * when case is ignored. The OutputNames tests create files first, because there the answer depends
 * on what already exists. Expected lengths are counted in UTF-8 bytes, not in UTF-16 units.
 */
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/text/UniqueFileNames.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

using namespace PathUtil;

TEST(PathUtil, SeparatorIsDetectedPerPath)
{
    // The braced head is skipped, so the "C:\" inside it has no say. In "Vol:Dir\x" the colon
    // comes first and wins, while in "C:\songs\12:30.wav" the drive's colon and the later one both
    // yield to the backslash. A slash counts at the start of a plain path, but after a braced head
    // it falls back to the default backslash.
    struct Case {
        std::u16string_view path;
        std::u16string_view separator;
        bool isDefault;
    } cases[] = {
        {u"C:\\folder", u"\\", false}, {u"Volume:Folder:File", u":", false}, {u"/disk/a", u"/", false},
        {u"C:file", u"\\", true},      {u"ab", u"\\", true},                 {u"name", u"\\", true},
        {u"{C:\\x.iso}\\PART A", u"\\", false}, {u"{C:\\x.iso}/a/b", u"\\", true},
        {u"{C:\\x.iso}Vol:Folder", u":", false}, {u"C:\\songs\\12:30.wav", u"\\", false},
        {u"Vol:Dir\\x", u":", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag unset
        // fails.
        bool isDefault = !c.isDefault;
        EXPECT_EQ(N(DetectSeparator(c.path, isDefault)), N(c.separator)) << N(c.path);
        EXPECT_EQ(isDefault, c.isDefault) << N(c.path);
    }
}

TEST(PathUtil, CuttingPaths)
{
    // A path without a separator comes back whole from both GetFolder and GetFileName, so joining
    // the two results would double it. Dots count in the last component alone: "C:\a.dir\file" has
    // no extension. RemoveTrailingSeparator leaves "C:\" as it is, because "C:" without the
    // backslash no longer means the root.
    struct Case {
        std::u16string result, expected;
    } cases[] = {
        {GetFolder(u"C:\\a\\b.wav"), u"C:\\a\\"},     {GetFolder(u"bare"), u"bare"},
        {GetFolder(u"Vol:Dir:File"), u"Vol:Dir:"},      {GetFileName(u"C:\\a\\b.wav"), u"b.wav"},
        {GetFileName(u"C:\\a/b\\c"), u"b\\c"},          {GetFileName(u"bare"), u"bare"},
        {GetFileName(u"C:\\a\\"), u""},                  {GetFileName(u"C:\\songs\\12:30.wav"), u"12:30.wav"},
        {GetExtensionLower(u"C:\\a\\x.tar.GZ"), u".gz"}, {GetExtensionLower(u"C:\\a.dir\\file"), u""},
        {GetExtensionLower(u"noext"), u""},              {RemoveExtension(u"C:\\a.b\\c.WAV"), u"C:\\a.b\\c"},
        {RemoveExtension(u"C:\\a.b\\c"), u"C:\\a.b\\c"}, {AddTrailingSeparator(u""), u"\\"},
        {AddTrailingSeparator(u"C:\\a"), u"C:\\a\\"},   {AddTrailingSeparator(u"C:\\a\\"), u"C:\\a\\"},
        {AddTrailingSeparator(u"Vol:Dir"), u"Vol:Dir:"}, {RemoveTrailingSeparator(u"C:\\"), u"C:\\"},
        {RemoveTrailingSeparator(u"C:\\a\\"), u"C:\\a"}, {GetFirstComponent(u"C:\\a\\b"), u"C:"},
        {GetHead(u"{C:\\x.iso}\\A\\B"), u"{C:\\x.iso}"}, {GetHead(u"650\\A"), u"650"},
        {GetHead(u"name"), u"name"},                     {GetHeadIfSeparated(u"{C:\\x.iso}"), u"{C:\\x.iso}"},
        {GetHeadIfSeparated(u"{C:\\x.iso}\\A"), u"{C:\\x.iso}"}, {GetHeadIfSeparated(u"{x}A"), u"{x}A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(c.result), N(c.expected));
}

TEST(PathUtil, SplittingIntoComponents)
{
    struct Case {
        std::u16string_view path;
        TextList components;
    } cases[] = {
        {u"C:\\a\\b", {u"C:", u"a", u"b"}},
        {u"C:\\a\\", {u"C:", u"a", u""}},
        {u"{C:\\x.iso}\\PART A\\VOL", {u"{C:\\x.iso}", u"PART A", u"VOL"}},
        {u"{C:\\x.iso}", {u"{C:\\x.iso}"}},
        {u"bare", {u"bare"}},
    };
    for (const Case& c : cases) {
        // The list starts with an entry to show that SplitComponents appends and does not clear. A
        // separator at the end yields an empty last component, which callers have to expect.
        TextList list{u"kept"};
        SplitComponents(c.path, list);
        TextList expected{u"kept"};
        expected.insert(expected.end(), c.components.begin(), c.components.end());
        EXPECT_EQ(list, expected) << N(c.path);
    }
}

TEST(PathUtil, NamesForFiles)
{
    // Each forbidden character, the tab included, is replaced by one underscore, so the length
    // stays the same.
    EXPECT_EQ(N(MakeValidFileName(u"a\\b/c:d*e?f\"g<h>i|j\tk")), "a_b_c_d_e_f_g_h_i_j_k");
    // Empty, "." and ".." cannot name an entry of their own, so they become "_". "..\.." needs no
    // more than its separator replaced, since ".._.." is an ordinary name. The last case passes
    // its length 3 because a view made from the bare literal would end at the zero character.
    const std::pair<std::u16string_view, std::string_view> components[] = {
        {u"", "_"}, {u".", "_"}, {u"..", "_"}, {u"..\\..", ".._.."}, {u"../x", ".._x"},
        {u"...", "..."}, {u".hidden", ".hidden"}, {u"PIANO 1", "PIANO 1"}, {std::u16string_view(u"a\0b", 3), "a_b"}};
    for (const auto& [name, expected] : components)
        EXPECT_EQ(N(MakePathComponent(name)), expected) << N(name);
    // A folder that may be left out: empty stays empty, anything else as
    // above.
    for (const auto& [name, expected] : components)
        EXPECT_EQ(N(MakeFolderComponent(name)), name.empty() ? "" : expected) << N(name);
    // A file's stem is never hidden by a leading dot; dots further in stay.
    const std::pair<std::u16string_view, std::string_view> stems[] = {
        {u"", "_"},           {u".", "_"},           {u"..", "_"},          {u"...", "___"},
        {u".hidden", "_hidden"}, {u"..x.y", "__x.y"}, {u"..\\..", "___.."}, {u"a.b.", "a.b."},
        {u" .x", " .x"},      {u"PIANO 1", "PIANO 1"}};
    // Each dot of the leading run becomes an underscore, not just the first: "..x.y" gives
    // "__x.y". In "..\.." the two dots and the separator give "___", and the dots behind them
    // stay. " .x" begins with a space, so its dot is not a leading one.
    for (const auto& [name, expected] : stems)
        EXPECT_EQ(N(MakeFileNameComponent(name)), expected) << N(name);
    // The reserved device name gives an empty result, so a caller has to be ready for no name at
    // all.
    EXPECT_EQ(N(MakeDosName(u"CON")), "");
    EXPECT_EQ(N(MakeDosName(u"con")), "con") << "compared with case";
    EXPECT_EQ(N(MakeDosName(u"a.b c+d,e[f]g\\h|i")), "a_b_c_d_e_f_g_h_i");
    EXPECT_EQ(N(MakeDosName(u"OK-#~{}!@^`")), "OK-#~{}!@^`");
    // Kept or replaced by the low 7 bits: U+00C1 is 'A' + 128, U+00A0 a space.
    EXPECT_EQ(N(MakeDosName(u"\u00C1\u00A0")), N(u"\u00C1_"));
    EXPECT_TRUE(StartsWithDigit(u"650\\A"));
    EXPECT_TRUE(StartsWithDigit(u"\u00B1")) << "low 7 bits 0x31";
    // Empty text has no first character to look at and must answer false.
    EXPECT_FALSE(StartsWithDigit(u""));
    EXPECT_TRUE(StartsWithDigitOrBrace(u"{x}"));
    EXPECT_FALSE(StartsWithDigitOrBrace(u"C:\\"));
}

// Whether text is well-formed UTF-8 (what a file name cut inside a sequence
// would not be).
bool IsWellFormedUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: 110xxxxx starts two bytes, 1110xxxx three and 11110xxx
        // four. For "é" the lead is 0xC3, and 0xC3 >> 5 is 6, so two. A continuation byte in the
        // lead's place gives 0 and is refused.
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        // The second condition catches a sequence cut off by the end of the text, and keeps the
        // loop below inside it.
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += length;
    }
    return true;
}

// Takes a view rather than one character because a unit may need two UTF-16 units, as U+1D11E
// does.
std::u16string Repeated(std::u16string_view unit, std::size_t times)
{
    std::u16string text;
    for (std::size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Names from sources fit the file systems' 255 bytes of UTF-8, extension
// and number included, cut at a character boundary; names that fit stay
// as they were, and the number a name carries survives the cut.
TEST(PathUtil, FileNamesFitTheFileSystemsLimit)
{
    struct Case {
        const char* what;
        std::u16string name, extension, number;
        std::string expected; // empty: only the limits are checked
    };
    // 251 bytes and the 4 of ".wav" make exactly 255.
    const std::u16string fits = Repeated(u"a", 251);
    // With ".wav", 251 bytes remain for the stem. One "a" and 125 "é" fill all 251; 83 euro signs
    // take 249, as an 84th would need 252; "ab" and 62 four-byte characters take 250. " Slice 12"
    // uses 9 more bytes, leaving 242. The hidden name turns its dot into "_", which counts as one
    // byte before 250 letters.
    const Case cases[] = {
        {"fits exactly", fits, u".wav", u"", N(fits) + ".wav"},
        {"one byte over", fits + u"b", u".wav", u"", N(fits) + ".wav"},
        {"ASCII of 300", Repeated(u"x", 300), u".aif", u"", N(Repeated(u"x", 251)) + ".aif"},
        // 1 + 2n bytes: the cut falls inside the last "é" that would start
        // at byte 251.
        {"two-byte at the cut", u"a" + Repeated(u"\u00E9", 150), u".wav", u"",
         "a" + N(Repeated(u"\u00E9", 125)) + ".wav"},
        {"three-byte at the cut", Repeated(u"\u20AC", 100), u".wav", u"", N(Repeated(u"\u20AC", 83)) + ".wav"},
        {"four-byte at the cut", u"ab" + Repeated(u"\U0001D11E", 80), u".wav", u"",
         "ab" + N(Repeated(u"\U0001D11E", 62)) + ".wav"},
        {"number kept", Repeated(u"n", 260), u".wav", u" Slice 12", N(Repeated(u"n", 242)) + " Slice 12.wav"},
        {"number of a short name", u"Loop", u".wav", u" Slice 3", "Loop Slice 3.wav"},
        {"hidden and long", u"." + Repeated(u"h", 300), u".wav", u"", "_" + N(Repeated(u"h", 250)) + ".wav"},
        {"lone surrogate", Repeated(u"s", 250) + u"\xD800" + u"zz", u".wav", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string made = N(MakeFileName(c.name, c.extension, c.number));
        EXPECT_LE(made.size(), FileNameLimit);
        EXPECT_TRUE(IsWellFormedUtf8(made));
        // Cutting must come out of the name alone; the number and the extension have to survive
        // complete and in this order.
        EXPECT_TRUE(made.ends_with(N(c.number + c.extension))) << made;
        if (!c.expected.empty())
            EXPECT_EQ(made, c.expected);
        // The stem alone, and the same name as a folder.
        EXPECT_LE(N(MakeFileNameComponent(c.name + c.number)).size(), FileNameLimit);
        // Without an extension the whole 255 bytes belong to the name.
        EXPECT_LE(N(MakePathComponent(c.name)).size(), FileNameLimit);
        EXPECT_TRUE(IsWellFormedUtf8(N(MakePathComponent(c.name))));
    }
    // 127 times two bytes is 254, and one more "é" would make 256, so one byte stays unused.
    EXPECT_EQ(N(MakePathComponent(Repeated(u"\u00E9", 200))), N(Repeated(u"\u00E9", 127)));
    // 251 letters and "bcde" fill the 255 bytes, and the final "f" is dropped.
    EXPECT_EQ(N(MakeFolderComponent(fits + u"bcdef")), N(fits + u"bcde"));
}

// Names that meet only once cut are numbered after the cut, the stem cut
// further to make room, so each still gets a file of its own; the room an
// extension added later takes is left free.
TEST(PathUtil, NamesThatMeetOnlyOnceCutAreNumberedApart)
{
    struct Case {
        const char* what;
        // Bytes to leave free for an extension that is added after Take, 4 for one such as ".wav".
        std::size_t reserved;
        // The folder goes in front of the name but does not count towards the limit, which applies
        // to the last component.
        std::u16string folder, base, extension;
    } cases[] = {
        {"samples in a folder", 0, u"C:\\out\\", Repeated(u"p", 296), u".wav"},
        {"programs, extension later", 4, u"", Repeated(u"p", 296), u""},
        {"two-byte names", 0, u"", Repeated(u"\u00E9", 150), u".wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UniqueFileNames names(c.reserved);
        std::set<std::u16string> taken;
        // The endings lie behind the cut: 296 letters and one more are shortened to 251 bytes, so
        // all five names become the same stem. "A" and "a" would meet even uncut, since case is
        // ignored.
        for (const char16_t* ending : {u"A", u"B", u"a", u"C", u"D"}) {
            const std::u16string name = names.Take(c.folder + c.base + ending, c.extension);
            ASSERT_TRUE(name.starts_with(c.folder));
            const std::string file = N(name.substr(c.folder.size()));
            // With 4 bytes reserved the name itself may take 251 at most, number included.
            EXPECT_LE(file.size() + c.reserved, FileNameLimit) << file;
            EXPECT_TRUE(IsWellFormedUtf8(file));
            // insert reports false in second if the lower-case name was already handed out.
            // Comparing in lower case also catches names that differ by case alone.
            EXPECT_TRUE(taken.insert(TextUtil::ToLower(name)).second) << file;
        }
    }
}

// Names handed out apart never find one file: where the path lookup takes
// two names for one ignoring case, the later is numbered; where it tells
// them apart, both stay as they are.
TEST(PathUtil, NamesHandedOutApartFindFilesOfTheirOwn)
{
    // In Latin-1 most capitals lie 0x20 below their small letters, as À (C0) and à (E0) do. × (D7)
    // and ÷ (F7) are the same distance apart without being a pair, and so are ß (DF) and ÿ (FF),
    // so a fold that simply adds 0x20 would wrongly join them.
    struct Case {
        const char *first, *second;
        bool meet;
    } cases[] = {
        {"MiXeD", "mixed", true},
        {"\xC3\x80 \xC3\x9E", "\xC3\xA0 \xC3\xBE", true}, // À Þ / à þ
        {"Caf\xC3\x89", "caf\xC3\xA9", true},               // É / é
        {"x\xC3\x97", "x\xC3\xB7", false},                  // × is not ÷
        {"y\xC3\x9F", "y\xC3\xBF", false},                  // ß is not ÿ
        {"\xC4\x80", "\xC4\x81", false},                    // beyond Latin-1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        ScratchFolder scratch;
        UniqueFileNames names;
        const std::string first = ToOsPath(names.Take(scratch.Path(c.first), u".wav"));
        // The file has to exist before the second Take, so that the path lookup can find it under
        // the other spelling.
        std::ofstream(first) << "x";
        const std::u16string second = names.Take(scratch.Path(c.second), u".wav");
        EXPECT_NE(ToOsPath(second), first);
        // The second name must be unchanged exactly when the two do not meet; a number on a name
        // that needs none fails as well.
        EXPECT_EQ(second == scratch.Path(std::string(c.second) + ".wav"), !c.meet) << N(second);
    }
}

// Every test gets a new fixture and with it a new scratch folder, so files made by one test cannot
// take names in another.
class OutputNames : public ::testing::Test {
protected:
    std::u16string Path(std::string_view name) const { return scratch.Path(name); }
    void Make(std::string_view name) const { scratch.Write(name, "x"); }

    ScratchFolder scratch;
};

// The path is passed in and changed in place. The result is 6 in these tests wherever the name can
// be used, and 0 where it is taken.
TEST_F(OutputNames, ExtensionIsAddedOnceAndFreeNamesStay)
{
    std::u16string path = Path("Piano");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", 0, 0), 6);
    EXPECT_EQ(path, Path("Piano.wav"));
    // The extension is recognised whatever its case and keeps its spelling, so ".WAV" does not
    // become ".WAV.wav".
    path = Path("Piano.WAV");
    EXPECT_EQ(MakeOutputFileNameDefault(path, u".wav", 0), 6);
    EXPECT_EQ(path, Path("Piano.WAV"));
}

TEST_F(OutputNames, AnExistingNameWithoutUniqueAnswersZeroAndStays)
{
    Make("Piano.wav");
    std::u16string path = Path("Piano.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", 0, 0), 0);
    EXPECT_EQ(path, Path("Piano.wav"));
}

TEST_F(OutputNames, UniqueNamesCountUp)
{
    Make("Piano.wav");
    Make("Piano 1.wav");
    // The name itself and number 1 are taken, so counting goes on to 2. The number is placed
    // before the extension.
    std::u16string path = Path("Piano.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique, 0), 6);
    EXPECT_EQ(path, Path("Piano 2.wav"));
}

TEST_F(OutputNames, TwelveCharacterNamesKeepTheirStereoSuffixBehindTheCounter)
{
    // The 12 characters count without the extension. "STRINGSLONG-L" has 13, so its stem is cut to
    // 10 and "-L" put back, which gives the name made here. The counter then costs one more
    // letter: 9 letters, "1" and "-L" are 12 again.
    Make("STRINGSLON-L.wav");
    std::u16string path = Path("STRINGSLONG-L.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique | OutputNameKeepStereoSuffix | OutputNameMax12, 0),
              6);
    EXPECT_EQ(path, Path("STRINGSLO1-L.wav"));

    // A short stereo name is padded to the width, so the suffix stays last.
    std::u16string shortName = Path("Ab-r.wav");
    // "Ab", four spaces and the suffix make 8 characters, and the "r" is raised to a capital.
    EXPECT_EQ(MakeOutputFileName(shortName, u"", OutputNameKeepStereoSuffix | OutputNameMax8, 0), 6);
    EXPECT_EQ(shortName, Path("Ab    -R.wav"));
}

TEST_F(OutputNames, ShortNamesWithoutSuffixGetAnUnderscoreAndCounter)
{
    // Ten letters are cut to 8, and that name exists. "_1" needs two places, so 6 letters remain.
    Make("ABCDEFGH.wav");
    std::u16string path = Path("ABCDEFGHIJ.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique | OutputNameMax8, 0), 6);
    EXPECT_EQ(path, Path("ABCDEF_1.wav"));
}

TEST_F(OutputNames, NoteNamesStayAtTheEndOfNumberedNames)
{
    // The note name is treated like a suffix: "Piano" is padded to 8 characters, then come the
    // counter and "C#4", 12 in all. The number stands before the note so that the name still ends
    // in it.
    Make("Piano C#4.wav");
    std::u16string path = Path("Piano C#4.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique | OutputNameKeepStereoSuffix | OutputNameMax12, 0),
              6);
    EXPECT_EQ(path, Path("Piano   1C#4.wav"));
}

// A name of the limit's length that exists gets its number inside the
// limit, never a name too long to write.
TEST_F(OutputNames, UniqueNumbersOfLongNamesFit)
{
    // 251 letters and ".wav" are 255 bytes, so " 1" fits only once the stem gives up two letters,
    // leaving 249.
    const std::string stem(251, 'L');
    Make(stem + ".wav");
    std::u16string path = Path(stem + ".wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique, 0), 6);
    EXPECT_EQ(path, Path(stem.substr(0, 249) + " 1.wav"));
    Make(stem.substr(0, 249) + " 1.wav");
    // Starts again from the original long name, not from the numbered one. The cut stem with " 1"
    // now exists too, so the search must go on to " 2" at the same length.
    std::u16string next = Path(stem + ".wav");
    EXPECT_EQ(MakeOutputFileName(next, u".wav", OutputNameUnique, 0), 6);
    EXPECT_EQ(next, Path(stem.substr(0, 249) + " 2.wav"));
}

} // namespace

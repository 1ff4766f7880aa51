#include "converter/files/PathUtil.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace PathUtil;

TEST(PathUtil, SeparatorIsDetectedPerPath)
{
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
        bool isDefault = !c.isDefault;
        EXPECT_EQ(N(DetectSeparator(c.path, isDefault)), N(c.separator)) << N(c.path);
        EXPECT_EQ(isDefault, c.isDefault) << N(c.path);
    }
}

TEST(PathUtil, CuttingPaths)
{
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
        TextList list{u"kept"};
        SplitComponents(c.path, list);
        TextList expected{u"kept"};
        expected.insert(expected.end(), c.components.begin(), c.components.end());
        EXPECT_EQ(list, expected) << N(c.path);
    }
}

TEST(PathUtil, NamesForFiles)
{
    EXPECT_EQ(N(MakeValidFileName(u"a\\b/c:d*e?f\"g<h>i|j\tk")), "a_b_c_d_e_f_g_h_i_j_k");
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
    for (const auto& [name, expected] : stems)
        EXPECT_EQ(N(MakeFileNameComponent(name)), expected) << N(name);
    EXPECT_EQ(N(MakeDosName(u"CON")), "");
    EXPECT_EQ(N(MakeDosName(u"con")), "con") << "compared with case";
    EXPECT_EQ(N(MakeDosName(u"a.b c+d,e[f]g\\h|i")), "a_b_c_d_e_f_g_h_i");
    EXPECT_EQ(N(MakeDosName(u"OK-#~{}!@^`")), "OK-#~{}!@^`");
    // Kept or replaced by the low 7 bits: U+00C1 is 'A' + 128, U+00A0 a space.
    EXPECT_EQ(N(MakeDosName(u"\u00C1\u00A0")), N(u"\u00C1_"));
    EXPECT_TRUE(StartsWithDigit(u"650\\A"));
    EXPECT_TRUE(StartsWithDigit(u"\u00B1")) << "low 7 bits 0x31";
    EXPECT_FALSE(StartsWithDigit(u""));
    EXPECT_TRUE(StartsWithDigitOrBrace(u"{x}"));
    EXPECT_FALSE(StartsWithDigitOrBrace(u"C:\\"));
}

class OutputNames : public ::testing::Test {
protected:
    std::u16string Path(std::string_view name) const { return scratch.Path(name); }
    void Make(std::string_view name) const { scratch.Write(name, "x"); }

    ScratchFolder scratch;
};

TEST_F(OutputNames, ExtensionIsAddedOnceAndFreeNamesStay)
{
    std::u16string path = Path("Piano");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", 0, 0), 6);
    EXPECT_EQ(path, Path("Piano.wav"));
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
    std::u16string path = Path("Piano.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique, 0), 6);
    EXPECT_EQ(path, Path("Piano 2.wav"));
}

TEST_F(OutputNames, TwelveCharacterNamesKeepTheirStereoSuffixBehindTheCounter)
{
    Make("STRINGSLON-L.wav");
    std::u16string path = Path("STRINGSLONG-L.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique | OutputNameKeepStereoSuffix | OutputNameMax12, 0),
              6);
    EXPECT_EQ(path, Path("STRINGSLO1-L.wav"));

    // A short stereo name is padded to the width, so the suffix stays last.
    std::u16string shortName = Path("Ab-r.wav");
    EXPECT_EQ(MakeOutputFileName(shortName, u"", OutputNameKeepStereoSuffix | OutputNameMax8, 0), 6);
    EXPECT_EQ(shortName, Path("Ab    -R.wav"));
}

TEST_F(OutputNames, ShortNamesWithoutSuffixGetAnUnderscoreAndCounter)
{
    Make("ABCDEFGH.wav");
    std::u16string path = Path("ABCDEFGHIJ.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique | OutputNameMax8, 0), 6);
    EXPECT_EQ(path, Path("ABCDEF_1.wav"));
}

TEST_F(OutputNames, NoteNamesStayAtTheEndOfNumberedNames)
{
    Make("Piano C#4.wav");
    std::u16string path = Path("Piano C#4.wav");
    EXPECT_EQ(MakeOutputFileName(path, u".wav", OutputNameUnique | OutputNameKeepStereoSuffix | OutputNameMax12, 0),
              6);
    EXPECT_EQ(path, Path("Piano   1C#4.wav"));
}

} // namespace

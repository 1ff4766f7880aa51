// The names of a loop's slices: the files the REX renderer writes for slice
// numbers of every width, and the files a listed slice item is looked for
// under.

#include "converter/readers/slices/SliceNames.h"

#include "converter/text/FileNameLimit.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(SliceNames, RenderedSliceFilesOfEveryNumberWidthAreDistinctAndFitTheNameLimit)
{
    struct Case {
        int64_t number;
        const char* file;
    };
    // Up to the largest slice count a loop's information can hold.
    const std::vector<Case> cases = {
        {1, "C:\\lib\\Loop Slice_001.wav"},       {12, "C:\\lib\\Loop Slice_012.wav"},
        {999, "C:\\lib\\Loop Slice_999.wav"},     {1000, "C:\\lib\\Loop Slice_1000.wav"},
        {99999, "C:\\lib\\Loop Slice_99999.wav"}, {100000, "C:\\lib\\Loop Slice_100000.wav"},
        {2147483647, "C:\\lib\\Loop Slice_2147483647.wav"},
    };
    const std::u16string shortPrefix = RexSlicePrefix(u"C:\\lib", u"Loop");
    EXPECT_EQ(N(shortPrefix), "C:\\lib\\Loop ");
    // A name of 300 bytes in two-byte characters.
    std::u16string longName(150, u'\u00E9');
    const std::u16string longPrefix = RexSlicePrefix(u"C:\\lib\\", longName);
    std::set<std::u16string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(N(RexSliceFilePath(shortPrefix, c.number)), c.file);
        const std::u16string path = RexSliceFilePath(longPrefix, c.number);
        const std::u16string name = path.substr(7);
        const std::u16string tail = U(std::string(c.file).substr(11));
        ASSERT_TRUE(path.starts_with(u"C:\\lib\\")) << N(path);
        ASSERT_TRUE(name.ends_with(tail)) << N(name);
        // The loop's name is cut at a character and no further than the
        // tail needs.
        EXPECT_LE(Utf8Size(name), FileNameLimit) << N(name);
        EXPECT_GE(Utf8Size(name), FileNameLimit - 1) << N(name);
        EXPECT_EQ(name.substr(0, name.size() - tail.size()), longName.substr(0, name.size() - tail.size()));
        names.insert(name);
    }
    EXPECT_EQ(names.size(), cases.size());
    // Numbers of three digits keep one cut of the name.
    EXPECT_EQ(RexSliceFilePath(longPrefix, 1).size(), RexSliceFilePath(longPrefix, 999).size());
}

TEST(SliceNames, AnItemIsLookedForAsItsLoopsConversionWroteItThenUnderItsOwnName)
{
    struct Case {
        const char* item;
        bool rex;
        // The extensions of the sample kinds the loop's conversion may have
        // written, the likelier first.
        std::vector<const char*> extensions;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"Beat Slice 3", true, {".wav"}, {"C:\\s\\Beat Slice_003.wav", "C:\\s\\Beat Slice 3.wav"}},
        {"Beat Slice 1000", true, {".aif"}, {"C:\\s\\Beat Slice_1000.wav", "C:\\s\\Beat Slice 1000.wav"}},
        {"Beat Slice 2147483647", true, {".wav"}, {"C:\\s\\Beat Slice_2147483647.wav", "C:\\s\\Beat Slice 2147483647.wav"}},
        {"acid Slice 2", false, {".wav"}, {"C:\\s\\acid Slice 2.wav"}},
        {"acid Slice 2", false, {".aif"}, {"C:\\s\\acid Slice 2.aif", "C:\\s\\acid Slice 2.wav"}},
        // Either kind, the likelier first; the literal name is one of them.
        {"acid Slice 2", false, {".aif", ".wav"}, {"C:\\s\\acid Slice 2.aif", "C:\\s\\acid Slice 2.wav"}},
        {"acid Slice 2", false, {".wav", ".aif"}, {"C:\\s\\acid Slice 2.wav", "C:\\s\\acid Slice 2.aif"}},
        {"Beat Slice 3", true, {".aif", ".wav"}, {"C:\\s\\Beat Slice_003.wav", "C:\\s\\Beat Slice 3.wav"}},
        // Every kind's file stays in the folder.
        {"../x Slice 2", false, {".aif", ".wav"}, {"C:\\s\\___x Slice 2.aif", "C:\\s\\___x Slice 2.wav"}},
        // The last " Slice " starts the number.
        {"My Slice 4 Slice 12", true, {".wav"}, {"C:\\s\\My Slice 4 Slice_012.wav", "C:\\s\\My Slice 4 Slice 12.wav"}},
        // No number: the name alone.
        {"This Slice", true, {".wav"}, {"C:\\s\\This Slice.wav"}},
        {"Beat Slice x2", true, {".wav"}, {"C:\\s\\Beat Slice x2.wav"}},
        {"Beat Slice ", true, {".wav"}, {"C:\\s\\Beat Slice .wav"}},
        {"Beat Slice 0", true, {".wav"}, {"C:\\s\\Beat Slice 0.wav"}},
        {"Beat Slice 12345678901", true, {".wav"}, {"C:\\s\\Beat Slice 12345678901.wav"}},
        // Ten digits pass 32 bits; leading zeros name the slice of their
        // value; an empty loop name still numbers its slice.
        {"Beat Slice 9999999999", false, {".wav"}, {"C:\\s\\Beat Slice 9999999999.wav"}},
        {"Beat Slice 9999999999", true, {".wav"},
         {"C:\\s\\Beat Slice_9999999999.wav", "C:\\s\\Beat Slice 9999999999.wav"}},
        {"Beat Slice 007", false, {".wav"}, {"C:\\s\\Beat Slice 7.wav", "C:\\s\\Beat Slice 007.wav"}},
        {" Slice 3", true, {".wav"}, {"C:\\s\\ Slice_003.wav", "C:\\s\\ Slice 3.wav"}},
        // A name with a dot first is the visible file its slices were cut to.
        {".Beat Slice 5", false, {".wav"}, {"C:\\s\\_Beat Slice 5.wav"}},
        {".Beat Slice 5", true, {".wav"}, {"C:\\s\\_Beat Slice_005.wav", "C:\\s\\_Beat Slice 5.wav"}},
        // Separators, ".." and absolute paths stay inside the folder, before
        // the number and after " Slice " alike.
        {"x Slice /../../evil", false, {".wav"}, {"C:\\s\\x Slice _.._.._evil.wav"}},
        {"x Slice ..\\..\\evil", true, {".wav"}, {"C:\\s\\x Slice .._.._evil.wav"}},
        {"x Slice 2/../../evil", false, {".aif"}, {"C:\\s\\x Slice 2_.._.._evil.wav"}},
        {"/etc/x Slice 2", false, {".wav"}, {"C:\\s\\_etc_x Slice 2.wav"}},
        {"../x Slice 2", true, {".wav"}, {"C:\\s\\___x Slice_002.wav", "C:\\s\\___x Slice 2.wav"}},
        {"C:\\x Slice 2", false, {".wav"}, {"C:\\s\\C__x Slice 2.wav"}},
        {"..", true, {".wav"}, {"C:\\s\\_.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TextList extensions;
        for (const char* extension : c.extensions)
            extensions.push_back(U(extension));
        std::vector<std::string> files;
        for (const std::u16string& file : SliceItemFiles(u"C:\\s", U(c.item), c.rex, extensions))
            files.push_back(N(file));
        EXPECT_EQ(files, c.files);
    }
    // A NUL after the number is no digit: the whole name is made valid.
    const TextList nul = SliceItemFiles(u"C:\\s", std::u16string(u"x Slice 1\0/../evil", 18), false, {u".wav"});
    ASSERT_EQ(nul.size(), 1u);
    EXPECT_EQ(N(nul.front()), "C:\\s\\x Slice 1__.._evil.wav");
}

} // namespace

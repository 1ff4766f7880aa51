// The browser's file kinds: by extension (case ignored, with the
// converter's word on WAV and AIFF files and on sample lists), by the
// converter's file-type code, the list icon of each kind, the Size and Date
// cells and the tree's icon pairs.
#include "VantrelUI/browser/BrowserFileKinds.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The file-type code the fake converter reports for every file; -1: none.
int32_t reportedType = -1;

// Plays the converter through ConverterEntry: it ignores the object, options and other callbacks,
// answers at once through the object callback, and passes back that callback's own result.
int ReportType(void*, SamplerObject*, ConversionOptions*, StringListCallback, ProgressCallback,
               ObjectListCallback objects, void* context)
{
    // A negative type still calls back, with a count of zero, so the caller sees a converter that
    // ran and found nothing.
    if (reportedType < 0)
        return objects(nullptr, 0, context);
    ConverterLocation item;
    item.FileType = reportedType;
    // The record lives on this stack frame, so the pointer handed to the callback is good only
    // until the callback returns.
    SamplerObject record = item;
    return objects(&record, 1, context);
}

// Installs the fake converter for one scope. Both the entry and the type are globals, so the
// destructor must clear them or the next case would inherit this one's report.
struct ConverterReports {
    explicit ConverterReports(int32_t type)
    {
        reportedType = type;
        ConverterEntry = ReportType;
    }
    ~ConverterReports()
    {
        ConverterEntry = nullptr;
        reportedType = -1;
    }
};

Path FilePath(const std::string& text)
{
    Path path;
    path.Parse(text.c_str(), SlashSeparators);
    return path;
}

TEST(BrowserFileKinds, KindFromTheExtension)
{
    ScratchFolder folder;
    // Only a text file that begins with the sample list's header gives kind 0. Other text gives
    // 49, as does one that stops after "vst" and missing.txt, which is never written.
    folder.WriteFile("list.txt", "vst samples,\n/a.wav\n");
    folder.WriteFile("notes.txt", "a text of another kind");
    folder.WriteFile("short.txt", "vst");
    const struct {
        std::string name;
        int32_t kind;
    } cases[] = {
        {"a.WAV", 2}, {"a.wav", 2}, {"a.AIFF", 4}, {"a.aif", 4}, {"a.snd", 3}, {"a.Vqi", 9},
        {"a.vqb", 43}, {"a.VQM", 40}, {"a.kit", 32}, {"a.vt2", 37}, {"a.sf2", 0}, {"noextension", 0},
        {"list.txt", 0}, {"notes.txt", 49}, {"short.txt", 49}, {"missing.txt", 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetBrowserFileKind(FilePath(folder / c.name)), c.kind);
    }
}

TEST(BrowserFileKinds, ConverterTypesOfWavAndAiffFiles)
{
    // The reported type counts only when it fits the extension: 229 turns a .wav into 33 but
    // leaves an .aif at 4, and 369 does the reverse. A .vqi stays 9 whatever is reported.
    const struct {
        int32_t reported;
        const char* name;
        int32_t kind;
    } cases[] = {
        {229, "/x/a.wav", 33}, {369, "/x/a.aif", 34}, {369, "/x/a.AIFF", 34},
        {369, "/x/a.wav", 2},  {229, "/x/a.aif", 4},  {198, "/x/a.wav", 2}, {-1, "/x/a.wav", 2},
        {229, "/x/a.vqi", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(c.reported));
        // Built inside the loop, so each case's report is withdrawn before the next one is
        // installed.
        ConverterReports reports(c.reported);
        EXPECT_EQ(GetBrowserFileKind(FilePath(c.name)), c.kind);
    }
}

TEST(BrowserFileKinds, ConverterObjectKindAndListIcon)
{
    // Several codes may share one kind. Code 0 gives kind 0, while codes with no kind of their
    // own, negative or past 16 bits included, give 35; both kinds show icon 26. Here 229 and 369
    // give 35 too, since 33 and 34 come only from the file's extension and type together.
    const struct {
        int32_t code;
        int32_t kind;
        int32_t icon;
    } cases[] = {
        {0, 0, 26},     {81, 6, 4},     {198, 6, 4},    {245, 6, 4},    {10, 11, 9},    {233, 11, 9},
        {11, 12, 10},   {277, 12, 10},  {14, 13, 11},   {265, 13, 11},  {30, 14, 14},   {197, 14, 14},
        {227, 15, 15},  {200, 16, 16},  {202, 17, 17},  {242, 17, 17},  {281, 18, 18},  {206, 19, 27},
        {244, 19, 27},  {212, 20, 19},  {241, 20, 19},  {291, 21, 20},  {298, 21, 20},  {278, 22, 21},
        {270, 23, 29},  {351, 23, 29},  {221, 24, 30},  {8, 25, 22},    {326, 25, 22},  {228, 26, 23},
        {234, 26, 23},  {225, 29, 12},  {364, 30, 31},  {251, 31, 13},  {263, 32, 28},  {1, 35, 26},
        {229, 35, 26},  {365, 35, 26},  {369, 35, 26},  {-4, 35, 26},   {0x10000, 35, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ConverterLocation location;
        location.FileType = c.code;
        int32_t kind = GetConverterObjectKind(location);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(GetBrowserListIcon(kind), c.icon);
    }
}

TEST(BrowserFileKinds, ListIconOfEveryOtherKind)
{
    // Kinds without a picture of their own, such as 1, 7 and 49, fall back to icon 26.
    const struct {
        int32_t kind;
        int32_t icon;
    } cases[] = {
        {2, 0},   {3, 0},   {4, 0},   {5, 0},   {9, 1},   {40, 2},  {43, 5},  {46, 6},  {47, 7},
        {27, 24}, {28, 25}, {33, 32}, {34, 33}, {37, 28}, {0, 26},  {1, 26},  {7, 26},  {49, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(GetBrowserListIcon(c.kind), c.icon);
    }
}

TEST(BrowserFileKinds, SizeAndDateCells)
{
    // 1024 is still written as plain bytes and units start at 1025, where 1025 / 1024 rounds to
    // 1.00. The last size is 6442450944 bytes; cut to 32 bits it would be 2 GiB.
    const struct {
        int64_t size;
        const char* text;
    } sizes[] = {
        {0, ""}, {1, "1"}, {1024, "1024"}, {1025, "1.00 kB"}, {3 * 1048576, "3.00 MB"},
        {int64_t(3) << 31, "6.00 GB"}, // 2 GiB and more keep their size
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(GetSizeCellText(c.size), c.text);
        // 19 characters hold the largest signed 64-bit number. Padding on the left with spaces,
        // which sort before digits, makes text order match numeric order.
        EXPECT_EQ(GetSizeCellKey(c.size).size(), 19u);
    }
    EXPECT_EQ(GetSizeCellKey(0), std::string(18, ' ') + "0");
    EXPECT_EQ(GetSizeCellKey(1025), std::string(15, ' ') + "1025");
    // Keys order as the sizes do, past 32 bits too.
    const int64_t ordered[] = {0, 1, 1024, 1025, 999999999, 1000000000, int64_t(1) << 31, int64_t(5) << 32};
    // Neighbours are compared in pairs; 999999999 against 1000000000 is where the digit count
    // grows, and unpadded text would sort them the wrong way round.
    for (size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(GetSizeCellKey(ordered[i - 1]), GetSizeCellKey(ordered[i])) << ordered[i];

    // Without a date the two halves, 7 and 9 here, are ignored.
    EXPECT_EQ(GetDateCellKey(false, 7, 9), "0");
    // A low half with its top bit set still sorts after a smaller one.
    EXPECT_LT(GetDateCellKey(true, 30000000, 0x7FFFFFFF), GetDateCellKey(true, 30000000, 0x80000000));
    // The high half outweighs the low one: these two dates are neighbours, one carry apart.
    EXPECT_LT(GetDateCellKey(true, 30000000, 0xFFFFFFFF), GetDateCellKey(true, 30000001, 0));
    // High 0 and low 5 make the number 5, padded to 20 characters, the width of the largest
    // unsigned 64-bit number.
    EXPECT_EQ(GetDateCellKey(true, 0, 5), std::string(19, ' ') + "5");
}

TEST(BrowserFileKinds, TreeNodeIconsAsSetSelectedAndDeselected)
{
    // The fallback for indices that have no pair. Its negative values match no picture in the
    // table, so a returned fallback can't be mistaken for a real icon.
    const TreeIconPair unchanged{-3, -4};
    // With children, index 22 opens as 18/19, four and three below it, and selection moves both up
    // by two to 20/21. Without children the same 22 stands alone and selects as 23. Pairs 0/1 and
    // 2/3 look the same selected.
    const struct {
        bool hasChildren;
        int32_t index;
        TreeIconPair set, selected;
    } cases[] = {
        {true, 16, {8, 9}, {10, 11}},     {false, 16, {16, 16}, {17, 17}},  {true, 12, {0, 1}, {0, 1}},
        {true, 13, {2, 3}, {2, 3}},       {true, 22, {18, 19}, {20, 21}},   {true, 142, {138, 139}, {140, 141}},
        {false, 22, {22, 22}, {23, 23}},  {false, 142, {142, 142}, {143, 143}},
        {true, 11, unchanged, unchanged}, {true, 17, unchanged, unchanged}, {true, 23, unchanged, unchanged},
        {true, 148, unchanged, unchanged}, {false, 5, {5, 5}, {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.hasChildren ? " with children" : ""));
        // Each step feeds the next, so a fallback pair must also pass through selection and
        // deselection untouched.
        TreeIconPair set = GetTreeNodeIcons(c.hasChildren, c.index, unchanged);
        EXPECT_EQ(set, c.set);
        TreeIconPair selected = GetSelectedTreeIcons(set);
        EXPECT_EQ(selected, c.selected);
        TreeIconPair back = GetDeselectedTreeIcons(selected);
        // Pictures 8/9 and the groups' pairs come back as they were set; a
        // plain node of a group comes back with both indices on its icon.
        EXPECT_EQ(back, set);
    }
    // Deselection of pairs no selection gives.
    EXPECT_EQ(GetDeselectedTreeIcons({10, 10}), (TreeIconPair{8, 9}));
    // The first index settles the result and the 0 beside it is replaced: 26 steps back to 24/25.
    EXPECT_EQ(GetDeselectedTreeIcons({26, 0}), (TreeIconPair{24, 25}));
    EXPECT_EQ(GetDeselectedTreeIcons({143, 0}), (TreeIconPair{142, 142}));
    // 144 lies just past the last group, whose selected plain icon is 143, so the pair comes back
    // as given.
    EXPECT_EQ(GetDeselectedTreeIcons({144, 1}), (TreeIconPair{144, 1}));
}

} // namespace

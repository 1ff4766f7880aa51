/*
 * Classifies browser entries by extension or converter code and derives their icons, cell texts
 * and sort keys from plain lookups and arithmetic. The functions share constant tables only and
 * keep no state, so they can be called in any order. The tree functions each take the node's
 * current pair and return the next one, so selecting and deselecting undo each other for the pairs
 * they recognise.
 */
#include "VantrelUI/browser/BrowserFileKinds.h"

#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// The converter's file-type codes of a WAV and an AIFF file that are
// another sampler's own format.
constexpr int32_t ConverterWavType = 229;
constexpr int32_t ConverterAiffType = 369;
// The largest code in the table below; a code added above it would be rejected before the table is
// searched.
constexpr int32_t HighestKnownType = 364;

// Answers -1 when the location cannot be queried, which matches neither special type, so a WAV or
// AIFF file then keeps its ordinary kind.
int32_t ConverterTypeOf(const Path& path)
{
    ConverterLocation location;
    return path.QueryConverterLocation(location) ? location.FileType : -1;
}

struct KindCodes {
    int32_t kind;
    std::initializer_list<int32_t> codes;
};

// Each row lists the codes that map to one kind, so code 227 gives kind 15. The first match wins,
// so a code should stand in one row only.
const KindCodes ConverterKinds[] = {
    {0, {0}},
    {6, {81, 198, 199, 201, 218, 226, 245}},
    {11, {10, 32, 33, 34, 35, 38, 207, 208, 223, 224, 232, 233}},
    {12, {11, 40, 41, 42, 43, 44, 45, 209, 210, 222, 276, 277}},
    {13, {14, 26, 60, 61, 62, 63, 65, 66, 67, 68, 69, 211, 264, 265}},
    {14, {30, 192, 193, 194, 195, 196, 197}},
    {15, {227}},
    {16, {200}},
    {17, {202, 242}},
    {18, {281}},
    {19, {206, 243, 244}},
    {20, {212, 241}},
    {21, {291, 292, 293, 294, 295, 296, 297, 298}},
    {22, {278}},
    {23, {270, 275, 290, 351}},
    {24, {221}},
    {25, {8, 239, 326}},
    {26, {228, 234}},
    {29, {225}},
    {30, {364}},
    {31, {251}},
    {32, {263}},
};

struct KindIcon {
    int32_t kind;
    int32_t icon;
};

// Kinds may share an icon, as 32 and 37 share 28. A kind without a row, such as 35, gets
// OtherKindIcon.
const KindIcon ListIcons[] = {
    {2, 0},   {3, 0},   {4, 0},   {5, 0},   {9, 1},   {40, 2},  {6, 4},   {43, 5},  {46, 6},  {47, 7},
    {11, 9},  {12, 10}, {13, 11}, {29, 12}, {31, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {18, 18},
    {20, 19}, {21, 20}, {22, 21}, {25, 22}, {26, 23}, {27, 24}, {28, 25}, {19, 27}, {32, 28}, {37, 28},
    {23, 29}, {24, 30}, {30, 31}, {33, 32}, {34, 33},
};
constexpr int32_t OtherKindIcon = 26;

// The tree's picture groups of six: expandable icon and alternate, the same
// selected, a plain node, a plain node selected.
constexpr int32_t FirstGroup = 18;
constexpr int32_t LastGroup = 138;

// True when c is at the given place within a group. Offset 4 accepts 22, 28 and so on up to 142.
bool InGroups(int32_t c, int32_t offset)
{
    return c >= FirstGroup + offset && c <= LastGroup + offset && (c - FirstGroup - offset) % 6 == 0;
}

} // namespace

int32_t GetBrowserFileKind(const Path& path)
{
    String extension = path.GetExtension();
    if (extension.Text() == nullptr)
        return BrowserKindNone;
    // The comparisons below are case-sensitive, so "wav" has to become "WAV" first.
    extension.MakeUpper();
    const char* e = extension.Text();
    // The converter is asked only for WAV and AIFF files; the other extensions are settled without
    // that query.
    if (std::strcmp(e, "WAV") == 0)
        return ConverterTypeOf(path) == ConverterWavType ? BrowserKindConverterWav : BrowserKindWav;
    if (std::strcmp(e, "AIF") == 0 || std::strcmp(e, "AIFF") == 0)
        return ConverterTypeOf(path) == ConverterAiffType ? BrowserKindConverterAiff : BrowserKindAiff;
    const struct {
        const char* extension;
        int32_t kind;
    } plain[] = {{"SND", BrowserKindSnd},        {"VQI", BrowserKindInstrument}, {"VQB", BrowserKindBank},
                 {"VQM", BrowserKindMulti},      {"KIT", BrowserKindKit},        {"VT2", BrowserKindFirstGeneration}};
    for (const auto& entry : plain)
        if (std::strcmp(e, entry.extension) == 0)
            return entry.kind;
    if (std::strcmp(e, "TXT") == 0)
        return IsVstSamplesFile(path) ? BrowserKindNone : BrowserKindPlainText;
    return BrowserKindNone;
}

int32_t GetConverterObjectKind(const ConverterLocation& location)
{
    int32_t code = location.FileType;
    if (code >= 0 && code <= HighestKnownType)
        for (const KindCodes& entry : ConverterKinds)
            for (int32_t known : entry.codes)
                if (known == code)
                    return entry.kind;
    return BrowserKindForeign;
}

int32_t GetBrowserListIcon(int32_t kind)
{
    for (const KindIcon& entry : ListIcons)
        if (entry.kind == kind)
            return entry.icon;
    return OtherKindIcon;
}

std::string GetSizeCellText(int64_t size)
{
    // A negative size gives an empty cell too.
    if (size <= 0)
        return {};
    String text;
    text.FormatByteSize(double(size), false);
    return text.Text() != nullptr ? text.Text() : "";
}

std::string GetSizeCellKey(int64_t size)
{
    // Wide enough for every 64-bit size, so that the text order is the
    // order of the sizes.
    char key[24];
    // Padding on the left makes text order numeric: 5 gets 18 spaces and 10 gets 17, and a space
    // sorts before a digit.
    std::snprintf(key, sizeof key, "%19" PRId64, size);
    return key;
}

std::string GetDateCellKey(bool hasDateText, uint32_t writeTimeHigh, uint32_t writeTimeLow)
{
    if (!hasDateText)
        return "0";
    // The whole unsigned time, wide enough for any, so that the text order
    // is the order of the times.
    char key[24];
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // Halves 1 and 2 give 4294967298 after ten spaces.
    std::snprintf(key, sizeof key, "%20" PRIu64, uint64_t(writeTimeHigh) << 32 | writeTimeLow);
    return key;
}

TreeIconPair GetTreeNodeIcons(bool hasChildren, int32_t index, TreeIconPair current)
{
    if (!hasChildren)
        return {index, index};
    // Indices 12 to 16 map to the pairs from 0/1 to 8/9, so 14 gives 4/5.
    if (index >= 12 && index <= 16)
        return {2 * (index - 12), 2 * (index - 12) + 1};
    // A plain node's icon leads back to the start of its group: 22 gives 18/19.
    if (InGroups(index, 4))
        return {index - 4, index - 3};
    return current;
}

TreeIconPair GetSelectedTreeIcons(TreeIconPair current)
{
    int32_t c = current.icon;
    if (c == 8)
        return {10, 11};
    if (c == 16)
        return {17, 17};
    // An expandable 18/19 becomes 20/21, while a plain 22 becomes 23 for both icons.
    if (InGroups(c, 0))
        return {c + 2, c + 3};
    if (InGroups(c, 4))
        return {c + 1, c + 1};
    return current;
}

TreeIconPair GetDeselectedTreeIcons(TreeIconPair current)
{
    int32_t c = current.icon;
    if (c == 10)
        return {8, 9};
    if (c == 17)
        return {16, 16};
    // The reverse of selecting: 20 returns to 18/19, and 23 to 22 for both icons.
    if (InGroups(c, 2))
        return {c - 2, c - 1};
    if (InGroups(c, 5))
        return {c - 1, c - 1};
    return current;
}

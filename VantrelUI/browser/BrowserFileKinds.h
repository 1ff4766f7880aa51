#pragma once
// What the browser's file lists know of each entry they show: its browser
// file kind (from the extension, or from the converter's file-type code),
// the list icon of that kind, the texts and sort keys of its Size and Date
// cells, and the icon pair of a folder tree node as it is set, selected and
// deselected.

#include <cstdint>
#include <string>

class ConverterLocation;
class Path;

enum BrowserFileKind : int32_t {
    BrowserKindNone = 0,
    BrowserKindWav = 2,
    BrowserKindSnd = 3,
    BrowserKindAiff = 4,
    BrowserKindConverterSample = 6,
    BrowserKindInstrument = 9,
    BrowserKindSampleList = 18,
    BrowserKindKit = 32,
    BrowserKindConverterWav = 33,
    BrowserKindConverterAiff = 34,
    BrowserKindForeign = 35,
    BrowserKindFirstGeneration = 37,
    BrowserKindMulti = 40,
    BrowserKindBank = 43,
    BrowserKindFolder = 46,
    BrowserKindSecondFolder = 47,
    // A text file that is not a sample list: never listed.
    BrowserKindPlainText = 49,
};

// The list icon of the ".." row.
constexpr int32_t ParentRowIcon = 8;

// "Sample" everywhere in the browser.
inline bool IsSampleKind(int32_t kind) { return kind >= BrowserKindWav && kind <= BrowserKindConverterSample; }

// By the upper-cased extension; a WAV or AIFF file that the converter knows
// as another sampler's own format gets kind 33 or 34, and a text file is 0
// (for the converter to list) only when it is a sample list.
int32_t GetBrowserFileKind(const Path& path);
// By the location's file-type code; unknown codes give 35.
int32_t GetConverterObjectKind(const ConverterLocation& location);
int32_t GetBrowserListIcon(int32_t kind);

// The Size cell: the byte size in the display form, empty for 0; its key
// sorts by the 64-bit size as text.
std::string GetSizeCellText(int64_t size);
std::string GetSizeCellKey(int64_t size);
// The Date cell's key: the last-write time (100-ns counts, two halves),
// sorting as text; "0" for an entry without a date text.
std::string GetDateCellKey(bool hasDateText, uint32_t writeTimeHigh, uint32_t writeTimeLow);

struct TreeIconPair {
    int32_t icon;
    int32_t alternate;
    bool operator==(const TreeIconPair&) const = default;
};

// The pair a node gets for icon index i: both i for a node without
// children; for one with children the expandable pictures of i's group,
// or the current pair when i has none.
TreeIconPair GetTreeNodeIcons(bool hasChildren, int32_t index, TreeIconPair current);
// The selected and the plain variants of a pair; any other pair stays.
TreeIconPair GetSelectedTreeIcons(TreeIconPair current);
TreeIconPair GetDeselectedTreeIcons(TreeIconPair current);

/*
 * Turns a modulation target tag into its display name by direct array lookup. The names are
 * written as a sparse list of tag and text pairs, which a lambda spreads at compile time over an
 * array with one place per tag from FirstTag to LastTag. GetModulationTargetName then needs only a
 * range check and one index, and gaps in the list come out as null.
 */
#include "VantrelUI/forms/ModulationTargetNames.h"

#include <array>
#include <cstddef>

namespace {

constexpr int32_t FirstTag = 2;
// Both ends are inclusive and fix the array's size: 128 - 2 + 1 = 127 places. A new tag above 128
// needs this raised first, since a constant expression may not write outside the array and the
// build would fail.
constexpr int32_t LastTag = 128;

struct NamedTag {
    int32_t tag;
    const char* name;
};

// Tags not listed have no name.
constexpr NamedTag NamedTags[] = {
    {2, "volume"},
    {3, "pan"},
    {6, "pitch"},
    {7, "loop start"},
    {8, "loop length"},
    {10, "formant"},
    {11, "grain size"},
    {12, "speed"},
    {16, "intensity (add)"},
    {17, "intensity"},
    {18, "frequency"},
    {19, "pulsewidth"},
    {23, "cutoff"},
    {24, "resonance"},
    {25, "eq freq 1"},
    {26, "eq bw 1"},
    {27, "eq gain 1"},
    {28, "eq freq 2"},
    {29, "eq bw 2"},
    {30, "eq gain 2"},
    {31, "eq freq 3"},
    {32, "eq bw 3"},
    {33, "eq gain 3"},
    {34, "3x2 shift"},
    {35, "3x2 type"},
    {36, "3x2 amount"},
    {39, "distortion"},
    {42, "stereo"},
    {45, "saturation"},
    {48, "bitdepth"},
    {49, "sample rate"},
    {50, "noise"},
    {53, "distance"},
    {54, "angle"},
    {55, "offset x"},
    {56, "offset y"},
    {59, "send 0"},
    {60, "send 1"},
    {61, "send 2"},
    {62, "send 3"},
    {63, "send 4"},
    {64, "send 5"},
    {65, "send 6"},
    {66, "send 7"},
    {70, "play pos"},
    {71, "play direction"},
    {73, "attack"},
    {74, "hold"},
    {75, "decay"},
    {76, "sustain"},
    {77, "release"},
    {78, "decay1"},
    {79, "break"},
    {80, "decay2"},
    {81, "level1"},
    {82, "level2"},
    {83, "level3"},
    {84, "level4"},
    {85, "level5"},
    {86, "level6"},
    {87, "level7"},
    {88, "level8"},
    {89, "time1"},
    {90, "time2"},
    {91, "time3"},
    {92, "time4"},
    {93, "time5"},
    {94, "time6"},
    {95, "time7"},
    {96, "time8"},
    {97, "step 1"},
    {98, "step 2"},
    {99, "step 3"},
    {100, "step 4"},
    {101, "step 5"},
    {102, "step 6"},
    {103, "step 7"},
    {104, "step 8"},
    {105, "step 9"},
    {106, "step 10"},
    {107, "step 11"},
    {108, "step 12"},
    {109, "step 13"},
    {110, "step 14"},
    {111, "step 15"},
    {112, "step 16"},
    {113, "step 17"},
    {114, "step 18"},
    {115, "step 19"},
    {116, "step 20"},
    {117, "step 21"},
    {118, "step 22"},
    {119, "step 23"},
    {120, "step 24"},
    {121, "step 25"},
    {122, "step 26"},
    {123, "step 27"},
    {124, "step 28"},
    {125, "step 29"},
    {126, "step 30"},
    {127, "step 31"},
    {128, "step 32"},
};

// Indexed by tag - FirstTag.
constexpr auto Names = [] {
    // The braces set every place to null, which is what an unlisted tag such as 4 returns.
    std::array<const char*, LastTag - FirstTag + 1> names{};
    // Tag 23, "cutoff", lands at index 21. If a tag were listed twice, the later entry would win.
    for (const NamedTag& entry : NamedTags)
        names[std::size_t(entry.tag - FirstTag)] = entry.name;
    return names;
}();

} // namespace

const char* GetModulationTargetName(int32_t tag)
{
    // Checked before the subtraction, because tag 1 would give -1, which becomes a huge index as
    // size_t.
    if (tag < FirstTag || tag > LastTag)
        return nullptr;
    return Names[std::size_t(tag - FirstTag)];
}

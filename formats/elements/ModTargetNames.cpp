/*
 * Translates between modulator target tags and the names stored in patch documents. One table,
 * built on first use and indexed by tag, serves both directions: a name is looked up directly by
 * tag, and a tag is found by scanning the names and then the aliases. An empty entry marks a tag
 * without a name and is turned into null or passed over, so it never reaches a caller.
 */
#include "formats/elements/ModTargetNames.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int32_t FirstNamedTag = 2;
constexpr int32_t LastNamedTag = 128;

// Runs of consecutive tags and their names.
struct NameRun {
    // The tag of the first name; each following name takes the next tag, so {6, {"pitch",
    // "loopStart", "loopLength"}} names 6, 7 and 8. A name inserted in the middle would shift all
    // those after it.
    int32_t first;
    std::initializer_list<const char*> names;
};

// The names of tags 2..128 (null where a tag has none).
const std::array<std::string, LastNamedTag + 1>& NameTable()
{
    static const std::array<std::string, LastNamedTag + 1> table = [] {
        std::array<std::string, LastNamedTag + 1> names;
        const NameRun runs[] = {
            {2, {"volume", "pan"}},
            {6, {"pitch", "loopStart", "loopLength"}},
            {10, {"formantShift", "grainSize", "grainSpeed"}},
            {16, {"intensity", "intensity_upper", "frequency", "pulseWidth"}},
            {23, {"filterCutoff", "filterQ", "eqFreq1", "eqBandWidth1", "eqGain1", "eqFreq2", "eqBandWidth2",
                  "eqGain2", "eqFreq3", "eqBandWidth3", "eqGain3", "vfShift", "vfType", "vfBypass"}},
            {39, {"distortionIntensity"}},
            {42, {"stereoSpreadIntensity"}},
            {45, {"shaper"}},
            {48, {"bitdepth", "downsample", "noiselevel"}},
            {53, {"off_distance", "off_azimuth", "off_x", "off_y"}},
            {70, {"playPos", "playDirection"}},
            {73, {"ahdsr_attack", "ahdsr_hold", "ahdsr_decay", "ahdsr_sustain", "ahdsr_release", "dbd_decay1",
                  "dbd_break", "dbd_decay2"}},
        };
        for (const NameRun& run : runs) {
            int32_t tag = run.first;
            for (const char* name : run.names)
                names[std::size_t(tag++)] = name;
        }
        for (int n = 0; n < 8; ++n) {
            // The three families run side by side: n = 0 fills tags 59, 81 and 89, n = 7 fills 66,
            // 88 and 96. Send levels count from 0 in their names, the zf3 names from 1.
            names[std::size_t(59 + n)] = "sendLevel" + std::to_string(n);
            names[std::size_t(81 + n)] = "zf3_level" + std::to_string(n + 1);
            names[std::size_t(89 + n)] = "zf3_time" + std::to_string(n + 1);
        }
        // Fills tags 97..128, ending exactly at the table's last entry.
        for (int n = 1; n <= 32; ++n)
            names[std::size_t(96 + n)] = "arp32step_v" + std::to_string(n);
        return names;
    }();
    return table;
}

// Older names read as the tags they stood for.
constexpr std::pair<const char*, int32_t> Aliases[] = {
    {"intensity_nc", 16},    {"sendLevelDelay", 59},  {"sendLevelChorus", 60},
    {"sendLevelFlanger", 61}, {"sendLevelPhaser", 62}, {"sendLevelReverb", 63},
};

} // namespace

const char* GetModTargetName(int32_t tag)
{
    // One unsigned comparison checks both ends: tag 1 gives -1, which wraps to a huge value and is
    // refused.
    if (uint32_t(tag - FirstNamedTag) > uint32_t(LastNamedTag - FirstNamedTag))
        return nullptr;
    const std::string& name = NameTable()[std::size_t(tag)];
    // The text belongs to the static table, so callers may keep the pointer.
    return name.empty() ? nullptr : name.c_str();
}

bool FindModTargetId(const char* name, int32_t& tag)
{
    if (name == nullptr)
        return false;
    const auto& table = NameTable();
    for (int32_t t = FirstNamedTag; t <= LastNamedTag; ++t) {
        const std::string& stored = table[std::size_t(t)];
        if (!stored.empty() && stored == name) {
            tag = t;
            return true;
        }
    }
    // Aliases are tried last and only read: "sendLevelDelay" gives 59, which is written back as
    // "sendLevel0".
    for (const auto& [alias, aliasTag] : Aliases) {
        if (std::strcmp(alias, name) == 0) {
            tag = aliasTag;
            return true;
        }
    }
    return false;
}

bool ModTargetHasObjectIndex(int32_t tag)
{
    // Pitch (6) and playPos (70), for example, fall outside these ranges and carry no index. The
    // last range has no upper end.
    return (tag >= 16 && tag <= 19) || (tag >= 22 && tag <= 67) || tag >= 73;
}

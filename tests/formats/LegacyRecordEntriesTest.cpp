// The first-generation readers of loops, voice groups, external modulators
// and target lists, and the names of modulation targets they look up.
#include "engine/modules/ModulatorRecords.h"
#include "samples/core/SampleLoop.h"
#include "engine/model/VoiceGroup.h"
#include "formats/legacy/LegacyRecordEntries.h"
#include "formats/elements/ModTargetNames.h"
#include "tests/formats/LegacyPairs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Plain copy of one target's three compared values, with a defaulted == so that whole lists can be
// checked in one expectation. The floats are compared exactly, which works because intensities
// that reach a comparison, such as 0.5 and -1, have exact binary forms.
struct TargetEntry {
    int16_t target, object;
    float intensity;
    bool operator==(const TargetEntry&) const = default;
};

// Copies the first count entries into comparable form. The array's length is not checked here, so
// count must not exceed the ModTargetCount entries the caller owns.
std::vector<TargetEntry> TargetEntries(const ModTarget* targets, int32_t count)
{
    std::vector<TargetEntry> entries;
    for (int32_t i = 0; i < count; ++i)
        entries.push_back({targets[i].target, targets[i].targetObjIdx, targets[i].intensity});
    return entries;
}

// Gives every entry a known start, target 0, object -1 and intensity 1, so that one the reader
// leaves alone compares equal to the test's untouched value. The array must hold ModTargetCount
// entries.
void ResetAllTargets(ModTarget* targets)
{
    for (int i = 0; i < ModTargetCount; ++i)
        targets[i].Reset();
}

} // namespace

// Checks the lookup in both directions: each name must give its id, and ids outside the collected
// set must give no name. Strings that only resemble a name must be refused without writing to the
// output.
TEST(ModTargetNames, EveryStoredNameAndAliasGivesItsId)
{
    // The names in table order, as patch files of both dialects hold them.
    std::vector<std::pair<std::string, int32_t>> names = {
        {"volume", 2},          {"pan", 3},          {"pitch", 6},           {"filterCutoff", 23},
        {"filterQ", 24},        {"formantShift", 10}, {"grainSize", 11},     {"grainSpeed", 12},
        {"loopStart", 7},       {"loopLength", 8},   {"intensity", 16},      {"intensity_nc", 16},
        {"intensity_upper", 17}, {"frequency", 18},  {"pulseWidth", 19},     {"eqFreq1", 25},
        {"eqBandWidth1", 26},   {"eqGain1", 27},     {"eqFreq2", 28},        {"eqBandWidth2", 29},
        {"eqGain2", 30},        {"eqFreq3", 31},     {"eqBandWidth3", 32},   {"eqGain3", 33},
        {"vfShift", 34},        {"vfType", 35},      {"vfBypass", 36},       {"sendLevelDelay", 59},
        {"sendLevelChorus", 60}, {"sendLevelFlanger", 61}, {"sendLevelPhaser", 62}, {"sendLevelReverb", 63},
        {"distortionIntensity", 39}, {"stereoSpreadIntensity", 42}, {"shaper", 45}, {"bitdepth", 48},
        {"downsample", 49},     {"noiselevel", 50},  {"off_distance", 53},   {"off_azimuth", 54},
        {"off_x", 55},          {"off_y", 56},       {"playPos", 70},        {"playDirection", 71},
        {"ahdsr_attack", 73},   {"ahdsr_hold", 74},  {"ahdsr_decay", 75},    {"ahdsr_sustain", 76},
        {"ahdsr_release", 77},  {"dbd_decay1", 78},  {"dbd_break", 79},      {"dbd_decay2", 80},
    };
    // The numbered sends run from 59 to 66. The first five share their ids with the named effects,
    // so sendLevel0 and sendLevelDelay both give 59 and sendLevel4 and sendLevelReverb both give
    // 63.
    for (int n = 0; n <= 7; ++n)
        names.push_back({"sendLevel" + std::to_string(n), 59 + n});
    // The two runs adjoin: levels 1 to 8 take ids 81 to 88 and times 1 to 8 take 89 to 96.
    for (int n = 1; n <= 8; ++n) {
        names.push_back({"zf3_level" + std::to_string(n), 80 + n});
        names.push_back({"zf3_time" + std::to_string(n), 88 + n});
    }
    // Steps 1 to 32 take ids 97 to 128, which makes 128 the highest id in the table.
    for (int n = 1; n <= 32; ++n)
        names.push_back({"arp32step_v" + std::to_string(n), 96 + n});
    // 52 names written out, 8 sends, 16 level and time names and 32 steps. A name added to the
    // list above changes this sum and the distinct count below.
    ASSERT_EQ(names.size(), 108u);

    std::set<std::string> distinct;
    std::set<int32_t> ids;
    for (const auto& [name, id] : names) {
        // A start value that no name maps to, so a lookup that returned true without storing an id
        // would still fail the comparison.
        int32_t found = -5;
        EXPECT_TRUE(FindModTargetId(name.c_str(), found)) << name;
        EXPECT_EQ(found, id) << name;
        distinct.insert(name);
        ids.insert(id);
    }
    EXPECT_EQ(distinct.size(), 108u);
    // Six fewer ids than names: intensity_nc repeats the id of intensity, and five numbered sends
    // repeat those of the named effects.
    EXPECT_EQ(ids.size(), 102u);
    // Ids without a name, and none above 128, are never answered.
    for (int32_t id = -1; id <= 200; ++id) {
        // The set was filled from the names above, so an id that gains a name in the table must
        // also be added to that list or this check fails.
        if (ids.count(id) == 0) {
            EXPECT_EQ(GetModTargetName(id), nullptr) << id;
        }
    }

    // Near misses: wrong case, stray spaces, a missing number and suffixes one step outside their
    // range. Suffix arithmetic without a range check would land on a neighbour's id: zf3_level0
    // would give 80, which is dbd_decay2, and zf3_time9 would give 97, which is arp32step_v1.
    const char* unknown[] = {"Volume", "volume ", " volume", "", "arp32step_v0", "arp32step_v33", "sendLevel8",
                             "zf3_level0", "zf3_time9", "sendLevel", "intensity_NC", "sendlevelReverb"};
    for (const char* name : unknown) {
        int32_t id = 77;
        EXPECT_FALSE(FindModTargetId(name, id)) << '"' << name << '"';
        EXPECT_EQ(id, 77) << '"' << name << '"';
    }
    // A null name is refused in the same way as an unknown one, with the output left as it was.
    int32_t id = 77;
    EXPECT_FALSE(FindModTargetId(nullptr, id));
    EXPECT_EQ(id, 77);
}

// Each case starts from the same altered record, so the expected values show both what the list
// sets and what the reader adjusts afterwards. The fade ends between 0 and the loop start: 5000
// with a start of 1000 becomes 1000, and -50 becomes 0.
TEST(LegacyRecordEntries, LoopsEndInAPlayingModeWithAFadeWithinTheSample)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        // Expected values after the read. Where the list has no loopStart, the 200 set in the loop
        // below remains.
        int32_t start, xfade;
        uint8_t mode;
    } cases[] = {
        {"a fade longer than the start is cut to it", {{"loopStart", "1000"}, {"xfadeLength", "5000"}}, 1000, 1000, 3},
        {"a loop from the first frame has no fade", {{"loopStart", "0"}, {"xfadeLength", "5000"}}, 0, 0, 3},
        {"a fade within the start stays", {{"loopStart", "1000"}, {"xfadeLength", "300"}}, 1000, 300, 3},
        {"no fade key: the record's fade goes", {{"loopStart", "1000"}}, 1000, 0, 3},
        {"an empty list keeps the fade within the start", {}, 200, 200, 3},
        {"mode names", {{"mode", "oneshot"}}, 200, 0, 1},
        {"until release", {{"mode", "until_release"}, {"loopStart", "10"}}, 10, 0, 4},
        {"an unknown mode keeps until_end", {{"mode", "off"}}, 200, 0, 3},
        {"the last mode wins", {{"mode", "oneshot"}, {"mode", "until_end"}}, 200, 0, 3},
        {"a negative fade fades nothing", {{"loopStart", "100"}, {"xfadeLength", "-50"}}, 100, 0, 3},
        {"a negative start fades nothing", {{"loopStart", "-100"}, {"xfadeLength", "50"}}, -100, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleLoop loop;
        loop.SetDefaults();
        // One-shot is set beforehand to show that the record's own mode does not survive: without
        // a usable mode key the result is 3, and only an explicit oneshot gives 1.
        loop.mode = SampleLoopOneShot;
        loop.loopStart = 200;
        // Longer than the start of 200, so the empty list shows the cut to 200, while a list with
        // entries but no fade key ends at 0.
        loop.xfadeLength = 500;
        // The loop reader returns 0 even when it has applied keys, unlike the voice group and
        // modulator readers, whose results are counts.
        EXPECT_EQ(ReadLegacy(loop, c.list.Head(), 0x50), 0);
        EXPECT_EQ(loop.loopStart, c.start);
        EXPECT_EQ(loop.xfadeLength, c.xfade);
        EXPECT_EQ(loop.mode, c.mode);
    }
    SampleLoop loop;
    loop.SetDefaults();
    // Numbers are read leniently: the leading space and the trailing letters of " 12abc" are
    // passed over, giving 12. The fade of 8 lies within that start and so stays, and the unknown
    // key disturbs nothing.
    LegacyPairs all{{"loopStart", " 12abc"},    {"loopLength", "400"}, {"loopCount", "3"}, {"alternatingLoop", "yes"},
              {"loopTuning", "0.5"},     {"xfadeLength", "8"}, {"unknown", "9"}};
    ReadLegacy(loop, all.Head(), 0);
    EXPECT_EQ(loop.loopStart, 12);
    EXPECT_EQ(loop.loopLength, 400);
    EXPECT_EQ(loop.loopCount, 3);
    EXPECT_TRUE(loop.alternatingLoop);
    EXPECT_EQ(loop.loopTuning, 0.5f);
    EXPECT_EQ(loop.xfadeLength, 8);
}

// The return value counts the pairs that were applied, so a known key with an unusable value adds
// nothing. The version matters for kill_any alone among these modes: below 0x60 it reads as mode
// 1, the same as kill_oldest, and from 0x60 as mode 0.
TEST(LegacyRecordEntries, VoiceGroupsReadTheirModeByVersionAndCountWhatTheySet)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        uint16_t version;
        int16_t mode;
        int32_t taken;
    } cases[] = {
        {"kill_any before 0.60 was the oldest", {{"mode", "kill_any"}}, 0x5F, 1, 1},
        {"kill_any from 0.60", {{"mode", "kill_any"}}, 0x60, 0, 1},
        {"kill_oldest", {{"mode", "kill_oldest"}}, 0x50, 1, 1},
        {"kill_newest", {{"mode", "kill_newest"}}, 0x60, 2, 1},
        {"kill_highest", {{"mode", "kill_highest"}}, 0x60, 3, 1},
        {"kill_lowest", {{"mode", "kill_lowest"}}, 0x60, 4, 1},
        {"an unknown mode is not counted", {{"mode", "Kill_lowest"}, {"msFadeTime", "20"}}, 0x60, 4, 1},
        {"unknown keys are not counted", {{"modes", "kill_any"}}, 0x60, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceGroup group;
        // Starting at mode 4 makes a mode that was left alone visible in the two unknown cases,
        // where 4 must remain.
        group.mode = VoiceKillLowest;
        EXPECT_EQ(ReadLegacy(group, c.list.Head(), c.version), c.taken);
        EXPECT_EQ(group.mode, c.mode);
    }
    VoiceGroup group;
    LegacyPairs all{{"name", "Hats"},      {"maxNumVoices", "3"},    {"preferReleased", "yes"},
              {"msFadeTime", "25"},  {"exclusionGroup", "2"}, {"maxNumVoices", "4"}};
    // Both maxNumVoices pairs are counted although the second replaces the first, so the result is
    // 6 pairs for 5 distinct fields.
    EXPECT_EQ(ReadLegacy(group, all.Head(), 0x60), 6);
    EXPECT_STREQ(group.name.Text(), "Hats");
    EXPECT_EQ(group.maxNumVoices, 4);
    EXPECT_TRUE(group.preferReleased);
    EXPECT_EQ(group.msFadeTime, 25);
    EXPECT_EQ(group.exclusionGroup, 2);
}

// Two separate numbers are checked. The return value is how many pairs were applied, while count
// is the highest valid suffix on a target key plus one, and at least 1. A lone target_3 therefore
// returns 1 but sets count to 4.
TEST(LegacyRecordEntries, TargetListsFillTheirEntriesAndCountToTheHighestSuffix)
{
    const TargetEntry untouched{0, -1, 1.0f};
    struct Case {
        const char* name;
        LegacyPairs list;
        int32_t taken;
        // Its length is also the expected count. Entries past it are not compared, so the values
        // that intensity_5 and targetModIdx_4 address play no part in their case.
        std::vector<TargetEntry> entries; // the first count entries
    } cases[] = {
        {"a plain target is entry 0 and counts 1", {{"target", "pan"}, {"intensity", "0.5"}}, 2, {{3, -1, 0.5f}}},
        {"an empty list counts 1", {}, 0, {untouched}},
        {"target_3 counts 4, the others untouched",
         {{"target_3", "pitch"}, {"targetModIdx_3", "2"}},
         2,
         {untouched, untouched, untouched, {6, 2, 1.0f}}},
        {"the prefix in any case", {{"Target_2", "volume"}, {"INTENSITY_2", "-1"}}, 2,
         {untouched, untouched, {2, -1, -1.0f}}},
        {"intensity and object keys do not raise the count", {{"intensity_5", "0.3"}, {"targetModIdx_4", "1"}}, 2,
         {untouched}},
        {"a send level belongs to object 7", {{"target_1", "sendLevel3"}, {"target", "sendLevelDelay"}}, 2,
         {{59, 7, 1.0f}, {62, 7, 1.0f}}},
        {"an object key after the send level wins", {{"target", "sendLevel0"}, {"targetModIdx", "3"}}, 2,
         {{59, 3, 1.0f}}},
        {"an unknown name is not counted and changes nothing", {{"target", "Volume"}}, 0, {untouched}},
        {"an unknown name still raises the count", {{"target_1", "nothing"}}, 0, {untouched, untouched}},
        {"the last target wins", {{"target", "pan"}, {"target", "pitch"}}, 2, {{6, -1, 1.0f}}},
        {"entries beyond the 16 are ignored",
         {{"target_99", "pan"}, {"intensity_16", "2"}, {"targetModIdx_-1", "3"}, {"target_1000000000000", "pan"}},
         0,
         {untouched}},
        {"entry 15 is the last", {{"target_15", "pan"}}, 1,
         {untouched, untouched, untouched, untouched, untouched, untouched, untouched, untouched, untouched,
          untouched, untouched, untouched, untouched, untouched, untouched, {3, -1, 1.0f}}},
        {"a suffix that is no number is entry 0", {{"target_x", "pan"}}, 1, {{3, -1, 1.0f}}},
        {"targetModIdx is no target key", {{"targetModIdx_7", "1"}, {"targetX", "pan"}}, 1, {untouched}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModTarget targets[ModTargetCount];
        ResetAllTargets(targets);
        // An impossible count, so the reader has to store one itself even for an empty list, where
        // 1 is expected.
        int32_t count = -3;
        EXPECT_EQ(ReadLegacyTargets(targets, count, c.list.Head()), c.taken);
        EXPECT_EQ(count, int32_t(c.entries.size()));
        // Takes the length from the expected list and not from count: EXPECT_EQ carries on after a
        // failure, and a wrong count could otherwise read outside the array.
        EXPECT_EQ(TargetEntries(targets, int32_t(c.entries.size())), c.entries);
    }
}

// The modulator's own keys and its target keys add to one total, so five pairs of mixed kinds
// return 5. The fields checked after each read must hold whatever keys the list has, including the
// version, which is stored from the argument.
TEST(LegacyRecordEntries, ExternalModulatorsReadTheirSourceAndCountEveryKey)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        uint8_t source;
        int32_t taken;
    } cases[] = {
        {"pitchBend", {{"source", "pitchBend"}}, 1, 1},
        {"polyAfterTouch", {{"source", "polyAfterTouch"}}, 2, 1},
        {"monoAfterTouch", {{"source", "monoAfterTouch"}}, 3, 1},
        {"midiCC", {{"source", "midiCC"}}, 4, 1},
        {"keyPos is 6", {{"source", "keyPos"}}, 6, 1},
        {"velocity is 7", {{"source", "velocity"}}, 7, 1},
        {"releaseVelocity", {{"source", "releaseVelocity"}}, 8, 1},
        {"rlsTrigCounter", {{"source", "rlsTrigCounter"}}, 9, 1},
        {"an unknown source keeps the record's and is not counted", {{"source", "Velocity"}}, 4, 0},
        {"slotIdx is counted and ignored", {{"slotIdx", "5"}}, 4, 1},
        {"targets count with the rest",
         {{"target", "pan"}, {"delay", "0.5"}, {"ccNumber", "7"}, {"bypass", "no"}, {"source", "velocity"}},
         7,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtMod mod;
        mod.Reset();
        // Source 4 is set first so that the unknown name and the slotIdx case can show it
        // unchanged.
        mod.source = ExtModSourceMidiCC;
        // Set to 1 so that the reader has to clear it; a list without a bypass key must still end
        // at 0.
        mod.bypass = 1;
        EXPECT_EQ(ReadLegacy(mod, c.list.Head(), 0x55), c.taken);
        EXPECT_EQ(mod.source, c.source);
        EXPECT_EQ(mod.bypass, 0) << "not bypassed without a bypass key";
        EXPECT_EQ(mod.active, 1);
        EXPECT_EQ(mod.version, 0x55);
        EXPECT_EQ(mod.initialValue, -1);
        EXPECT_EQ(mod.legacyStatModBehaviour, 1);
        // Holds for each case because the only target key used has no suffix and fills entry 0;
        // lists without a target key also count 1.
        EXPECT_EQ(mod.targetCount, 1);
    }
    ExtMod mod;
    mod.Reset();
    LegacyPairs all{{"target_1", "volume"}, {"delay", "0.25"}, {"ccNumber", "74"}, {"bypass", "yes"}, {"source", "midiCC"}};
    // The suffix in target_1 raises targetCount to 2, and the name volume resolves to id 2 through
    // the same names the first test checks.
    EXPECT_EQ(ReadLegacy(mod, all.Head(), 0x80), 5);
    EXPECT_EQ(mod.targetCount, 2);
    EXPECT_EQ(mod.targets[1].target, 2);
    EXPECT_EQ(mod.delay, 0.25f);
    EXPECT_EQ(mod.ccNumber, 74);
    EXPECT_EQ(mod.bypass, 1);
}

// Inversion needs all conditions at once: a version below 0x60, source 7, 8 or 9, a negative
// intensity, and a target other than 3, 7, 8 or 70. The other rows each break one condition and
// expect the table and its use flag unchanged.
TEST(LegacyRecordEntries, OldVelocityTablesAreInvertedUnlessTheyAimAtPanPositionOrLoop)
{
    struct Case {
        const char* name;
        uint16_t version;
        uint8_t source;
        int16_t target;
        float intensity;
        bool inverted;
    } cases[] = {
        {"velocity on volume, negative", 0x50, 7, 2, -1.0f, true},
        {"release velocity", 0x5F, 8, 2, -0.5f, true},
        {"release-trigger counter", 0x50, 9, 6, -1.0f, true},
        {"on pan", 0x50, 7, 3, -1.0f, false},
        {"on the play position", 0x50, 7, 70, -1.0f, false},
        {"on the loop start", 0x50, 7, 7, -1.0f, false},
        {"on the loop length", 0x50, 7, 8, -1.0f, false},
        {"from 0.60", 0x60, 7, 2, -1.0f, false},
        {"a positive intensity", 0x50, 7, 2, 1.0f, false},
        {"a zero intensity", 0x50, 7, 2, 0.0f, false},
        {"key position", 0x50, 6, 2, -1.0f, false},
        {"a controller", 0x50, 4, 2, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtMod mod;
        mod.Reset();
        mod.active = 1;
        mod.version = c.version;
        mod.source = c.source;
        mod.targets[0] = {c.target, -1, c.intensity};
        mod.targetCount = 1;
        // Lays down the straight line in which point i holds i/128, so the last point, 127, is
        // 127/128 and not 1.
        mod.ResetModTable(false);
        // One point is moved off the line to show that a valid table is inverted from its stored
        // values: 0.25 becomes 0.75, whereas a rebuilt line would give 1 - 10/128.
        mod.modTable[10] = 0.25f;
        // Must be set after the edit and before the fix, since a table not marked valid is
        // replaced by the straight line and the 0.25 would be lost.
        mod.modTableValid = 1;
        FixLegacyTable(mod);
        EXPECT_EQ(mod.modTable[10], c.inverted ? 0.75f : 0.25f);
        // An inverted last point is 1/128, not 0, because the line stops at 127/128.
        EXPECT_EQ(mod.modTable[127], c.inverted ? 1.0f - 127.0f / 128.0f : 127.0f / 128.0f);
        EXPECT_EQ(mod.useModTable, c.inverted ? 1 : 0);
    }
    // A table not yet valid is first the straight line, then inverted.
    ExtMod mod;
    mod.Reset();
    mod.active = 1;
    mod.version = 0x50;
    mod.source = ExtModSourceVelocity;
    mod.targets[0] = {2, -1, -1.0f};
    mod.targetCount = 1;
    // Filler that must not reach the result: inverting it directly would give -4 at each point,
    // whereas the expected table falls from 1 at point 0 through 0.5 at point 64.
    std::fill(std::begin(mod.modTable), std::end(mod.modTable), 5.0f);
    FixLegacyTable(mod);
    EXPECT_EQ(mod.modTableValid, 1);
    EXPECT_EQ(mod.useModTable, 1);
    for (int i = 0; i < ExtMod::TablePointCount; ++i)
        EXPECT_EQ(mod.modTable[i], 1.0f - float(i) / 128.0f) << i;
}

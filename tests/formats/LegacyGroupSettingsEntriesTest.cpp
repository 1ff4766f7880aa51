// The first-generation readers of a group's source, start criteria and
// offsets: the rules applied after the list (grain lengths in samples, the
// older smoothing, the grain-length range, legato from "retrigger"), the
// older single key of a criterion, and the tempo syncs reset before reading.
#include "engine/model/GroupSettings.h"
#include "formats/legacy/LegacyGroupSettingsEntries.h"
#include "tests/formats/LegacyPairs.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Feeds short lists of named text values to the ReadLegacy overloads for a playback mode, start
// criteria and the two offset records, then compares the resulting fields. Each record is first
// set to its defaults and, where a rule depends on what was held before, given values that differ
// from the expected ones, so a kept field can be told from a written one. Source and criteria
// readers also take a version, which selects the rules; the source reader takes a sample rate too.
// The grain-length rules are additionally compared bit for bit with a Python model.
PlaybackMode FreshPlaybackMode()
{
    PlaybackMode mode;
    mode.SetDefaults();
    return mode;
}

StartCriteria FreshCriteria()
{
    StartCriteria criteria;
    criteria.SetDefaults();
    return criteria;
}

// Exposes the exact bit pattern, so the model test compares floats without tolerance or decimal
// rounding. The copy through memcpy is the well-defined way to read a float's bytes as an integer.
uint32_t GroupSettingsFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// Some rules work on the value the record ends up with, not on the pair that set it. That is why
// they also act on held values: 882 held at version 0x50 becomes 882 / 44100 * 1000 = 20 ms though
// the list names no grain length, and 200 held at 0x60 is over 100 and falls back to 6.
TEST(LegacyGroupSettingsEntries, SourceRulesApplyAfterTheWholeList)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        uint16_t version;
        // The held fields are the record's state before reading; the four after them are the state
        // expected afterwards.
        float heldGrain, heldSmooth;
        int32_t heldType;
        uint8_t heldLegato;
        float grain, smooth;
        int32_t type;
        // Legato is the inverse of an exact "yes" for retrigger: "no" and "Yes" both give 1. With
        // no retrigger pair the result is 0, even over a held 1.
        uint8_t legato;
    } cases[] = {
        {"0.50 grain of 441 samples at 44.1 kHz", {{"grainLength", "441"}}, 0x50, 6, 1, 0, 0, 10.0f, 1, 0, 0},
        {"the same in 0.60 is 441 ms: out of range", {{"grainLength", "441"}}, 0x60, 6, 1, 0, 0, 6.0f, 1, 0, 0},
        {"0.50 without a grain length converts the held one", {{"speed", "2"}}, 0x50, 882, 1, 0, 0, 20.0f, 1, 0, 0},
        {"0.60 without a grain length checks the held one", {{"speed", "2"}}, 0x60, 200, 1, 0, 0, 6.0f, 1, 0, 0},
        {"0.3 and 100 stay", {{"grainLength", "0.3"}}, 0x60, 6, 1, 0, 0, 0.3f, 1, 0, 0},
        {"100 stays", {{"grainLength", "100"}}, 0x60, 6, 1, 0, 0, 100.0f, 1, 0, 0},
        {"below 0.3", {{"grainLength", "0.29"}}, 0x60, 6, 1, 0, 0, 6.0f, 1, 0, 0},
        {"the last grain length wins", {{"grainLength", "50"}, {"grainLength", "40"}}, 0x60, 6, 1, 0, 0, 40.0f, 1,
         0, 0},
        {"0.60 time machine: smoothing once, after the list",
         {{"smooth", "0.5"}, {"type", "time_machine"}}, 0x60, 6, 1, 0, 0, 6.0f, 0.5f * 0.99f, 2, 0},
        {"0.60 held time machine, smoothing read after the type",
         {{"type", "bogus"}, {"smooth", "0.5"}}, 0x60, 6, 1, 2, 0, 6.0f, 0.5f * 0.99f, 2, 0},
        {"0.70 time machine keeps its smoothing", {{"type", "time_machine"}, {"smooth", "0.5"}}, 0x70, 6, 1, 0, 0,
         6.0f, 0.5f, 2, 0},
        {"0.60 other modes keep theirs", {{"type", "time_machine2"}, {"smooth", "0.5"}}, 0x60, 6, 1, 0, 0, 6.0f,
         0.5f, 5, 0},
        {"retrigger no: legato", {{"retrigger", "no"}}, 0x90, 6, 1, 0, 0, 6.0f, 1, 0, 1},
        {"retrigger Yes: legato", {{"retrigger", "Yes"}}, 0x90, 6, 1, 0, 0, 6.0f, 1, 0, 1},
        {"retrigger yes: no legato", {{"retrigger", "yes"}}, 0x90, 6, 1, 0, 1, 6.0f, 1, 0, 0},
        {"without retrigger a held legato goes", {{"speed", "1"}}, 0x90, 6, 1, 0, 1, 6.0f, 1, 0, 0},
        {"an unknown type keeps the mode", {{"type", "Tone_machine"}}, 0x90, 6, 1, 3, 0, 6.0f, 1, 3, 0},
        {"every named type", {{"type", "streaming"}, {"type", "slice_machine"}}, 0x90, 6, 1, 0, 0, 6.0f, 1, 4, 0},
        {"tone machine", {{"type", "tone_machine"}}, 0x90, 6, 1, 0, 0, 6.0f, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackMode mode = FreshPlaybackMode();
        // These replace the defaults, so a case can show whether the reader keeps, converts or
        // clears a value it was not given.
        mode.grainLength = c.heldGrain;
        mode.smooth = c.heldSmooth;
        mode.type = c.heldType;
        mode.legato = c.heldLegato;
        ReadLegacy(mode, c.list.Head(), c.version, 44100.0f);
        EXPECT_EQ(mode.grainLength, c.grain);
        // The comparison is exact, which shows that the factor is applied once: 0.5 becomes about
        // 0.495 for a time machine at 0x60, where a second pass would give about 0.490.
        EXPECT_EQ(mode.smooth, c.smooth);
        EXPECT_EQ(mode.type, c.type);
        EXPECT_EQ(mode.legato, c.legato);
    }
}

TEST(LegacyGroupSettingsEntries, SourceKeysReachTheirFields)
{
    LegacyPairs list{{"speed", "1.5"},        {"formantShift", "1.25"},  {"sliceAttack", "4"},
                     {"sliceRelease", "20"},  {"dcFilter", "yes"},       {"hiQuality", "no"},
                     {"sliceAutoPlay", "no"}, {"transientCopy", "yes"},  {"transientSize", "1024"},
                     {"analysisGrainSize", "3"}, {"legato", "yes"},      {"noteValue_speed", "0.5"}};
    PlaybackMode mode = FreshPlaybackMode();
    // Version 0x90 is past the older conversions, so the values arrive as written. The numbers
    // chosen lie within the ranges and are not altered by the limits tested further down.
    ReadLegacy(mode, list.Head(), 0x90, 44100.0f);
    EXPECT_EQ(mode.speed, 1.5f);
    EXPECT_EQ(mode.formantShift, 1.25f);
    EXPECT_EQ(mode.sliceAttack, 4.0f);
    EXPECT_EQ(mode.sliceRelease, 20.0f);
    // The four switches are compared as one vector, so a failure prints them together and a
    // swapped pair of keys shows at once. "yes" is stored as 1 and "no" as 0.
    EXPECT_EQ((std::vector<int>{mode.dcFilter, mode.hiQuality, mode.sliceAutoPlay, mode.transientCopy}),
              (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(mode.transientSize, 1024);
    EXPECT_EQ(mode.analysisGrainSize, 3);
    EXPECT_EQ(mode.legato, 0) << "the dialect has no legato key";
    // One key fills two fields: the number goes to noteValue, and being above zero it also
    // switches the sync on.
    EXPECT_EQ(mode.noteValue_speed.enabled, 1);
    EXPECT_EQ(mode.noteValue_speed.noteValue, 0.5f);
}

// The grain-length rules against a model of them in float arithmetic: the
// conversion of older counts of samples at the rate, then the range.
TEST(LegacyGroupSettingsEntries, GrainLengthsFollowAModelOfTheRules)
{
    struct Case {
        // Versions below 0x60 hold counts of samples. The 0x5F case sits just under that limit: 96
        // samples at 96000 per second are 1 ms, which is in range and stays.
        uint16_t version;
        float held;
        const char* text; // null: no grainLength pair
        // A rate of 0 cannot convert a count, so older versions then end at 6. From 0x60 on the
        // rate plays no part: 99.99 with rate 0 stays 99.99.
        float rate;
    };
    // Several cases sit on the edges of the range. At 44100, 13.23 samples are 0.3 ms and 13.229
    // just under it; 4410 are 100 ms and 4410.01 just over. Negative, huge and unreadable texts
    // must all end at 6, the last because "x" reads as 0.
    const std::vector<Case> cases = {
        {0x50, 6, "441", 44100},     {0x50, 6, "13.23", 44100},   {0x50, 6, "13.229", 44100},
        {0x50, 6, "4410", 44100},    {0x50, 6, "4410.01", 44100}, {0x50, 6, "1234.5", 48000},
        {0x50, 6, "777", 22050},     {0x5F, 6, "96", 96000},      {0x50, 6, "441", 0},
        {0x50, 0, nullptr, 0},       {0x50, 6, "-441", 44100},    {0x50, 300, nullptr, 44100},
        {0x60, 6, "0.3", 44100},     {0x60, 6, "0.2999999", 44100}, {0x60, 6, "100.00001", 44100},
        {0x60, 6, "99.99", 0},       {0x60, 17, nullptr, 44100},  {0x60, 6, "x", 44100},
        {0x50, 6, "1e30", 44100},    {0x50, 6, "3.3e-3", 0.011f},
    };
    std::ostringstream script;
    // The model rounds to 32 bits after each operation and multiplies by 1000 before dividing by
    // the rate; another order could change the last bit and fail the comparison. Its atof takes
    // the longest numeric start of the text, or 0. The range check is a negated "inside" test, so
    // a value that is not a number would also become 6.
    script << "import numpy as np, re\n"
              "f = np.float32\n"
              "def atof(t):\n"
              "    m = re.match(r'\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?', t)\n"
              "    return float(m.group(0)) if m else 0.0\n"
              "def grain(version, held, text, rate):\n"
              "    g = f(held) if text is None else f(atof(text))\n"
              "    if version < 0x60:\n"
              "        g = f(f(g * f(1000)) / f(rate)) if rate > 0 else f(6)\n"
              "    if not (g >= f(0.3) and g <= f(100)):\n"
              "        g = f(6)\n"
              "    return int(np.array([g], dtype=np.float32).view(np.uint32)[0])\n"
              "cases = [\n";
    // Hexadecimal floats carry held value and rate into Python without loss. The manipulator
    // leaves the integer version in decimal, which the script reads as it stands.
    for (const Case& c : cases)
        script << "  (" << c.version << ", float.fromhex('" << std::hexfloat << c.held << "'), "
               << (c.text ? "'" + std::string(c.text) + "'" : "None") << ", float.fromhex('" << c.rate << "')),\n";
    script << "]\n"
              "print(' '.join('%08x' % grain(*c) for c in cases))\n";
    std::string expected = RunPython(script.str());
    std::string actual;
    for (const Case& c : cases) {
        PlaybackMode mode = FreshPlaybackMode();
        mode.grainLength = c.held;
        // Both lists are built for each case and one is picked below. The one without a grain
        // length still carries a pair, so the held value is tested against a list that is not
        // empty.
        LegacyPairs with{{"grainLength", c.text ? c.text : ""}};
        LegacyPairs without{{"speed", "1"}};
        ReadLegacy(mode, (c.text ? with : without).Head(), c.version, c.rate);
        char hex[16];
        // Eight hex digits joined by single spaces, the same format the script prints, since the
        // two outputs are compared as whole strings.
        std::snprintf(hex, sizeof hex, "%08x", GroupSettingsFloatBits(mode.grainLength));
        actual += (actual.empty() ? "" : " ") + std::string(hex);
    }
    // Python's print ends its output with a line break, which the text collected here lacks.
    EXPECT_EQ(actual + "\n", expected);
}

// Below 0x60 a single "key" sets both bounds and the newer pair of names is ignored; from 0x60 on
// it is the reverse. In the older versions the upper bound ends equal to the lower even without a
// key, so held bounds of 30 and 40 become 30 and 30.
TEST(LegacyGroupSettingsEntries, OlderCriteriaHaveOneKeyForBothBounds)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        uint16_t version;
        int32_t keyMin, keyMax;
    } cases[] = {
        {"0.50 key 60", {{"key", "60"}}, 0x50, 60, 60},
        {"0.60 key changes neither bound", {{"key", "60"}}, 0x60, 30, 40},
        {"0.60 key_min and key_max", {{"key_min", "36"}, {"key_max", "48"}}, 0x60, 36, 48},
        {"0.50 reads no key_min or key_max", {{"key_min", "36"}, {"key_max", "48"}}, 0x50, 30, 30},
        {"0.50 without key: the bounds end equal", {{"controller", "7"}}, 0x50, 30, 30},
        {"0.50 the last key wins", {{"key", "60"}, {"cc_min", "3"}, {"key", "62"}}, 0x5F, 62, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartCriteria criteria = FreshCriteria();
        // Two different bounds show which one is copied over the other; equal ones would hide it.
        criteria.key_min = 30;
        criteria.key_max = 40;
        ReadLegacy(criteria, c.list.Head(), c.version);
        EXPECT_EQ(criteria.key_min, c.keyMin);
        EXPECT_EQ(criteria.key_max, c.keyMax);
    }
}

// Each name is given to both fields at once, which shows that the two sets of names are separate:
// "and" sets nextCriteria to 0 but leaves mode alone, and "on_key" does the opposite. Names match
// by exact case, so "OR" changes neither.
TEST(LegacyGroupSettingsEntries, CriteriaNamesAndNumbers)
{
    struct Case {
        const char* value;
        int32_t mode, next;
    } cases[] = {
        {"on_key", 1, 7},      {"on_controller", 2, 7}, {"cycle_round_robin", 3, 7}, {"cycle_random", 4, 7},
        {"slice_trigger", 5, 7}, {"and", 9, 0},         {"and_not", 9, 1},           {"or", 9, 2},
        {"OR", 9, 7},          {"none", 9, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        StartCriteria criteria = FreshCriteria();
        // 9 and 7 are not results of any name in the table, so finding them afterwards means the
        // field was left untouched.
        criteria.mode = 9;
        criteria.nextCriteria = 7;
        LegacyPairs list{{"mode", c.value}, {"nextCriteria", c.value}};
        ReadLegacy(criteria, list.Head(), 0x70);
        EXPECT_EQ(criteria.mode, c.mode);
        EXPECT_EQ(criteria.nextCriteria, c.next);
    }
    LegacyPairs list{{"controller", "11"}, {"cc_min", "5"},          {"cc_max", "99"},
                     {"cycleClass", "2"},  {"sliceZoneIdx", "4"},    {"sliceZoneSliceIdx", "12"},
                     {"sequencerOnly", "yes"}};
    // A fresh record, so that none of the numbers checked below can come from the name cases.
    StartCriteria criteria = FreshCriteria();
    ReadLegacy(criteria, list.Head(), 0x70);
    EXPECT_EQ((std::vector<int32_t>{criteria.controller, criteria.cc_min, criteria.cc_max, criteria.cycleClass,
                                    criteria.sliceZoneIdx, criteria.sliceZoneSliceIdx, criteria.sequencerOnly}),
              (std::vector<int32_t>{11, 5, 99, 2, 4, 12, 1}));
}

TEST(LegacyGroupSettingsEntries, OffsetsResetTheirSyncsAndReadTheirKeys)
{
    // Each of the four members differs from the reset state of 0, 1, 1, 0, so a member the reader
    // forgot to reset would show.
    const TempoSync synced{1, 0.75f, 0, 1};
    LegacyPairs empty{};
    PlayPosOffset position;
    position.SetDefaults();
    position.noteValue_offset = synced;
    LoopOffset loop;
    loop.SetDefaults();
    loop.noteValue_offsetLoopStart = loop.noteValue_offsetLoopLength = synced;
    // An empty list is enough to reset the syncs: the reset does not wait for a sync key to
    // appear.
    ReadLegacy(position, empty.Head());
    ReadLegacy(loop, empty.Head());
    for (const TempoSync* sync :
         {&position.noteValue_offset, &loop.noteValue_offsetLoopStart, &loop.noteValue_offsetLoopLength})
        EXPECT_EQ((std::vector<float>{float(sync->enabled), sync->noteValue, float(sync->roundToInteger),
                                      float(sync->keepFraction)}),
                  (std::vector<float>{0, 1, 1, 0}));

    LegacyPairs positionList{{"offset", "0.25"}, {"snapToZero", "yes"}, {"noteValue_offset", "2"}};
    ReadLegacy(position, positionList.Head());
    EXPECT_EQ(position.offset, 0.25f);
    EXPECT_EQ(position.snapToZero, 1);
    EXPECT_EQ(position.noteValue_offset.enabled, 1);
    EXPECT_EQ(position.noteValue_offset.noteValue, 2.0f);

    // Just one of the two syncs is named. The other has to stay off, which shows that the keys are
    // not mixed up, and a negative length within range keeps its sign.
    LegacyPairs loopList{{"offsetLoopStart", "0.5"},
                         {"offsetLoopLength", "-0.25"},
                         {"snapToZero", "yes"},
                         {"noteValue_offsetLoopLength", "0.125"}};
    ReadLegacy(loop, loopList.Head());
    EXPECT_EQ(loop.offsetLoopStart, 0.5f);
    EXPECT_EQ(loop.offsetLoopLength, -0.25f);
    EXPECT_EQ(loop.snapToZero, 1);
    EXPECT_EQ(loop.noteValue_offsetLoopStart.enabled, 0);
    EXPECT_EQ(loop.noteValue_offsetLoopLength.enabled, 1);
    EXPECT_EQ(loop.noteValue_offsetLoopLength.noteValue, 0.125f);
}

// A file can carry nothing the editor could not set: the values are held
// as the XML reader holds them, a synchronised one left to the tempo.
TEST(LegacyGroupSettingsEntries, ValuesAreHeldToTheirRanges)
{
    // Each value lies outside its range and moves to the nearest limit: 50 to 8, 3 to 1, 0.1 to
    // 0.5 and 9 to 100.
    LegacyPairs source{{"speed", "50"}, {"smooth", "3"}, {"formantShift", "0.1"}, {"transientSize", "9"}};
    PlaybackMode mode = FreshPlaybackMode();
    ReadLegacy(mode, source.Head(), 0x90, 44100.0f);
    EXPECT_EQ((std::vector<float>{mode.speed, mode.smooth, mode.formantShift, float(mode.transientSize)}),
              (std::vector<float>{8.0f, 1.0f, 0.5f, 100.0f}));
    // The speed comes before the pair that synchronises it, so the limit can be decided only once
    // the whole list is read. Applied on the way, it would already have cut 50 to 8.
    LegacyPairs synced{{"speed", "50"}, {"noteValue_speed", "1"}};
    mode = FreshPlaybackMode();
    ReadLegacy(mode, synced.Head(), 0x90, 44100.0f);
    EXPECT_EQ(mode.speed, 50.0f);

    // One list serves both readers; each picks its own keys and passes over the other's.
    LegacyPairs offsets{{"offset", "7"}, {"offsetLoopStart", "-9"}, {"offsetLoopLength", "2"}};
    PlayPosOffset position;
    position.SetDefaults();
    LoopOffset loop;
    loop.SetDefaults();
    ReadLegacy(position, offsets.Head());
    ReadLegacy(loop, offsets.Head());
    EXPECT_EQ((std::vector<float>{position.offset, loop.offsetLoopStart, loop.offsetLoopLength}),
              (std::vector<float>{1.0f, -1.0f, 1.0f}));
}

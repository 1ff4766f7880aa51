// The first-generation readers of internal modulators, their kind blocks
// and external modulators' tables, and how an XSync element's index reaches
// the group's merge.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/legacy/LegacyGroupModulators.h"
#include "formats/legacy/LegacyModulatorEntries.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/LegacyPairs.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A reused record: the creation reset, then fields a former use left.
void ReusedIntMod(IntMod& mod)
{
    // The reset comes first, as it would wipe the leftovers set below. Those are chosen to differ
    // from what a reading should leave, such as a bypass of 1 and a sync that is switched on.
    mod.Reset();
    mod.kind = IntModGlide;
    mod.modIdx = 4;
    mod.bypass = 1;
    mod.retrigger = 0;
    mod.noteValue_frequency = {1, 0.5f, 0, 1};
}

} // namespace

// The same list is read for every kind, including names that are no kind, which shows that target,
// frequency and the other common keys do not depend on the kind element. Kind names match by exact
// case: "Lfo" gives kind 0 where "LFO" gives 1.
TEST(LegacyModulatorEntries, EveryKindReadsTheCommonKeysTargetsAndName)
{
    struct Case {
        const char* kindName;
        const char* type;
        int32_t kind;
        // Null where the name is not checked.
        const char* name;
    } cases[] = {
        {"LFO", "triangle", 1, "LFO (triangle)"},
        {"Envelope", "dbd", 2, nullptr},
        {"Arpegg", "_32step", 3, "step modulator"},
        {"EnvFollow", "typeB", 4, "envelope follower"},
        {"Glide", "time", 5, "glide"},
        {"XSync", "", 6, nullptr},
        {"Lfo", "sine", 0, "Internal Mod."},
        {"", "", 0, "Internal Mod."},
    };
    LegacyPairs list{{"target", "volume"},   {"intensity", "0.5"}, {"frequency", "3.5"},
                        {"pulseWidth", "0.25"}, {"retrigger", "yes"}, {"noteValue_frequency", "0.25"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kindName);
        IntMod mod;
        ReusedIntMod(mod);
        // Two different versions are passed, so the check on mod.version below shows that the
        // first of them, 0x52, is the one the modulator keeps.
        ReadLegacy(mod, list.Head(), c.kindName, c.type, 0x52, 0x41);
        EXPECT_EQ(mod.kind, c.kind);
        EXPECT_EQ(mod.version, 0x52);
        EXPECT_EQ(mod.targetCount, 1);
        EXPECT_EQ(mod.targets[0].target, 2);
        EXPECT_EQ(mod.targets[0].intensity, 0.5f);
        EXPECT_EQ(mod.frequency, 3.5f);
        EXPECT_EQ(mod.pulseWidth, 0.25f);
        // The leftover was 0, so this 1 comes from the list. Unlike bypass, which falls to 0
        // without its key, retrigger keeps the record's value when its key is absent, as the end
        // of this test shows.
        EXPECT_EQ(mod.retrigger, 1);
        EXPECT_EQ(mod.bypass, 0) << "no bypass key: not bypassed";
        EXPECT_EQ(mod.noteValue_frequency.enabled, 1);
        EXPECT_EQ(mod.noteValue_frequency.noteValue, 0.25f);
        EXPECT_EQ(mod.noteValue_frequency.roundToInteger, 1) << "reset before reading";
        EXPECT_EQ(mod.legacyVolumeEnvBehaviour, 1);
        if (c.name != nullptr) {
            EXPECT_STREQ(mod.name.Text(), c.name);
        }
    }
    IntMod absent;
    ReusedIntMod(absent);
    // Kind and type may both be null. The reader must then end at kind 0 and not keep the glide
    // left in the record.
    ReadLegacy(absent, list.Head(), nullptr, nullptr, 0x50, 0x50);
    EXPECT_EQ(absent.kind, 0) << "an element without a kind element";
    for (const char* kind : {"LFO", "Envelope", "Arpegg", "EnvFollow", "Glide"}) {
        ReusedIntMod(absent);
        ReadLegacy(absent, list.Head(), kind, nullptr, 0x50, 0x50);
        EXPECT_EQ(absent.GetSubtype(), 0) << kind << " without a type keeps its subtype";
    }
    IntMod mod;
    ReusedIntMod(mod);
    LegacyPairs plain{{"bypass", "yes"}};
    ReadLegacy(mod, plain.Head(), "LFO", "sine", 0x60, 0x50);
    EXPECT_EQ(mod.bypass, 1);
    EXPECT_EQ(mod.retrigger, 0) << "without the key the record's value stays";
}

// A sync is switched on by a note value above a tiny threshold, not merely above zero: 1e-9 leaves
// it off and 2e-9 switches it on. The number is stored either way, so -0.5 is kept with the sync
// off. Text is read up to the first character that is no part of a number: " 4.0q" gives 4 and "x"
// gives 0.
TEST(LegacyModulatorEntries, NoteValuesSwitchSyncOnAboveARoundingError)
{
    struct Case {
        const char* value;
        uint8_t enabled;
        float noteValue;
    } cases[] = {
        {"0", 0, 0.0f},        {"1e-9", 0, 1e-9f}, {"2e-9", 1, 2e-9f}, {"0.25", 1, 0.25f},
        {"-0.5", 0, -0.5f},    {"x", 0, 0.0f},     {" 4.0q", 1, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        IntMod mod;
        ReusedIntMod(mod);
        // One key belongs to the modulator and the other to its LFO block, so a single call covers
        // both places where the rule applies.
        LegacyPairs list{{"noteValue_frequency", c.value}, {"noteValue_delay", c.value}};
        ReadLegacy(mod, list.Head(), "LFO", "sine", 0x60, 0x50);
        EXPECT_EQ(mod.noteValue_frequency.enabled, c.enabled);
        EXPECT_EQ(mod.noteValue_frequency.noteValue, c.noteValue);
        EXPECT_EQ(mod.lfo.noteValue_delay.enabled, c.enabled);
        EXPECT_EQ(mod.lfo.noteValue_delay.noteValue, c.noteValue);
    }
}

TEST(LegacyModulatorEntries, LfoLevelsAreReadForTheMultiWaveformOnly)
{
    // The levels stand in another order than the fields, so a reader that went by position instead
    // of by name would fail.
    LegacyPairs list{{"levelRandom", "0.5"},   {"levelSine", "0.1"},     {"levelSawtooth", "0.4"},
                        {"levelTriangle", "0.3"}, {"levelRectangle", "0.2"}, {"delay", "12"}};
    struct Case {
        const char* type;
        int32_t waveform;
        bool levels;
    } cases[] = {{"sine", 0, false},    {"rectangle", 1, false}, {"triangle", 2, false}, {"sawtooth", 3, false},
                 {"random", 4, false},  {"multi", 5, true},      {"Multi", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LfoParams lfo;
        lfo.SetDefaults();
        // "Multi" is not a known name because of its capital, so it must leave this 2 in place
        // and, as the waveform is then not 5, read no levels.
        lfo.type = 2;
        // 9 occurs nowhere in the list, so it marks a level the reader did not touch.
        lfo.levelSine = lfo.levelRectangle = lfo.levelTriangle = lfo.levelSawtooth = lfo.levelRandom = 9.0f;
        lfo.noteValue_delay = {1, 3.0f, 0, 1};
        ReadLegacy(lfo, list.Head(), c.type);
        EXPECT_EQ(lfo.type, c.waveform);
        // Unlike the levels, the delay is read for every waveform.
        EXPECT_EQ(lfo.delay, 12.0f);
        EXPECT_EQ(lfo.noteValue_delay.enabled, 0) << "reset without a key";
        EXPECT_EQ(lfo.noteValue_delay.noteValue, 1.0f);
        const std::vector<float> levels{lfo.levelSine, lfo.levelRectangle, lfo.levelTriangle, lfo.levelSawtooth,
                                        lfo.levelRandom};
        const std::vector<float> expected = c.levels ? std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f} : std::vector<float>(5, 9.0f);
        EXPECT_EQ(levels, expected);
    }
}

// The type is settled first and then decides which keys count. An unknown name keeps the held
// type, and the keys of that type are read: "unknown" over 2 still takes decay1 and break. "ZF3"
// over 0 stays 0 and takes attack and sustain.
TEST(LegacyModulatorEntries, EnvelopesReadTheKeysOfTheTypeTheyHold)
{
    // The list mixes the keys of all three types, so each case also shows that the keys of the
    // other two are passed over.
    LegacyPairs list{{"attack", "10"},       {"decay1", "20"},       {"break", "0.5"},   {"decay2", "30"},
                        {"time5", "40"},        {"time05", "41"},       {"level0", "0.9"},  {"slope31", "0.3"},
                        {"time32", "42"},       {"level-1", "1"},       {"loopStart", "1.9"}, {"loopEnd", "3"},
                        {"releaseEnd", "4"},    {"notevalue_grid", "0.5"}, {"sustain", "0.7"}, {"noteOffLessMode", "x"},
                        {"notevalue_decay1", "2"}, {"notevalue_attack", "0.125"}};
    struct Case {
        const char* type;
        int32_t held;
        int32_t result;
    } cases[] = {{"ahdsr", 2, 0}, {"dbd", 0, 2}, {"zf3", 0, 1}, {"unknown", 2, 2}, {"unknown", 1, 1}, {"ZF3", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " over " + std::to_string(c.held));
        IntMod mod; // the record's envelope, with stages beyond the defaults' at zero
        mod.Reset();
        EnvelopeParams& e = mod.envelope;
        e.type = c.held;
        // All the syncs start switched on with a note value of 7, so one that was not reset stands
        // out.
        for (TempoSync* sync : {&e.notevalue_attack, &e.notevalue_hold, &e.notevalue_decay, &e.notevalue_release,
                                &e.notevalue_decay1, &e.notevalue_decay2, &e.notevalue_grid})
            *sync = {1, 7.0f, 1, 1};
        // Taken before the read, because these are the values the fields must still have when the
        // type does not own their keys.
        const float attack = e.attack, decay1 = e.decay1, time5 = e.time[5], sustain = e.sustain;
        ReadLegacy(e, list.Head(), c.type);
        EXPECT_EQ(e.type, c.result);
        EXPECT_EQ(e.attack, c.result == 0 ? 10.0f : attack);
        EXPECT_EQ(e.sustain, c.result == 0 ? 0.7f : sustain);
        EXPECT_EQ(e.decay1, c.result == 2 ? 20.0f : decay1);
        EXPECT_EQ(e.dbd_break, c.result == 2 ? 0.5f : e.dbd_break);
        // "time05" comes after "time5" in the list, so a reader that took it for stage 5 would
        // leave 41 here instead of 40.
        EXPECT_EQ(e.time[5], c.result == 1 ? 40.0f : time5);
        EXPECT_EQ(e.notevalue_attack.enabled, c.result == 0 ? 1 : 0);
        EXPECT_EQ(e.notevalue_attack.noteValue, c.result == 0 ? 0.125f : 1.0f);
        EXPECT_EQ(e.notevalue_decay1.enabled, c.result == 2 ? 1 : 0);
        // Every sync is reset whatever the list holds; the grid without rounding.
        for (const TempoSync* sync : {&e.notevalue_hold, &e.notevalue_decay, &e.notevalue_release,
                                      &e.notevalue_decay2})
            EXPECT_EQ((std::vector<int>{sync->enabled, int(sync->noteValue), sync->roundToInteger, sync->keepFraction}),
                      (std::vector<int>{0, 1, 1, 0}));
        // The grid's reset state differs from that of the other syncs, whose roundToInteger is 1
        // afterwards.
        EXPECT_EQ(e.notevalue_grid.roundToInteger, 0);
        EXPECT_EQ(e.notevalue_grid.noteValue, c.result == 1 ? 0.5f : 1.0f);
        if (c.result == 1) {
            // The list says 1.9: a stage index is cut to a whole number, not rounded to 2.
            EXPECT_EQ(e.loopStart, 1);
            EXPECT_EQ(e.loopEnd, 3);
            EXPECT_EQ(e.releaseEnd, 4);
            EXPECT_EQ(e.level[0], 0.9f);
            // Stage 31 is accepted while 32 is not, so the stage keys run from 0 to 31.
            EXPECT_EQ(e.slope[31], 0.3f);
            EXPECT_EQ(e.time[0], mod.envelope.time[0]);
            for (int n = 6; n < EnvelopeParams::StageCount; ++n)
                EXPECT_EQ(e.time[n], 0.0f) << "time05 and time32 are no stage keys";
        }
    }
}

TEST(LegacyModulatorEntries, StepModulatorsKeepTheirCountAndReadAllSteps)
{
    std::vector<std::pair<std::string, std::string>> pairs{{"numSteps", "12"}, {"singleTrigger", "yes"}};
    // Step n holds n + 0.5, a value unique to its place, so a shifted or swapped step is seen.
    for (int n = 0; n < 32; ++n)
        pairs.push_back({"step_" + std::to_string(n), std::to_string(n) + ".5"});
    // Neither of the last two is a step key: 32 is past the end and "01" has a leading zero. They
    // come last so that, if "step_01" were taken for step 1, its 99 would replace the 1.5 read
    // earlier.
    pairs.push_back({"step_32", "99"});
    pairs.push_back({"step_01", "99"});
    LegacyPairs list(pairs);

    StepModParams steps;
    steps.SetDefaults();
    ReadLegacy(steps, list.Head(), "_32step", 0x65);
    EXPECT_EQ(steps.version, 0x65);
    EXPECT_EQ(steps.type, 0);
    // The count says 12, yet all 32 steps are checked below: numSteps does not limit how many are
    // read.
    EXPECT_EQ(steps.numSteps, 12);
    EXPECT_EQ(steps.singleTrigger, 1);
    for (int n = 0; n < 32; ++n)
        EXPECT_EQ(steps.steps[n], float(n) + 0.5f) << n;

    StepModParams other;
    other.SetDefaults();
    other.type = 1;
    // The default count is remembered because the list offers 12, which must not be taken here.
    const int32_t count = other.numSteps;
    ReadLegacy(other, list.Head(), "_16step", 0x40);
    // The version is stored even though this subtype reads no key.
    EXPECT_EQ(other.version, 0x40);
    EXPECT_EQ(other.type, 1);
    EXPECT_EQ(other.numSteps, count) << "a subtype other than 0 reads no key";
}

TEST(LegacyModulatorEntries, FollowersAndGlidesReadTheirTypesAndKeys)
{
    // One list serves the follower and the glide, and each reader takes the keys it knows.
    LegacyPairs list{{"attack", "1"}, {"decay", "2"}, {"gain", "3"}, {"adaptionSpeed", "4"},
                        {"coef", "0.5"}, {"notevalue_coef", "0.75"}};
    struct Case {
        const char* type;
        int32_t held, result;
        float adaption;
    } cases[] = {{"typeA", 1, 0, 4.0f}, {"typeB", 0, 1, -1.0f}, {"typeC", 0, 0, 4.0f}, {"typeC", 1, 1, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EnvFollowParams follower;
        follower.SetDefaults();
        follower.type = c.held;
        // -1 marks the field as not read. The adaption speed is taken for type 0 only, while
        // attack, decay and gain are read for both types. "typeC" is unknown, so the held type
        // decides.
        follower.adaptionSpeed = -1.0f;
        ReadLegacy(follower, list.Head(), c.type);
        EXPECT_EQ(follower.type, c.result);
        EXPECT_EQ((std::vector<float>{follower.attack, follower.decay, follower.gain, follower.adaptionSpeed}),
                  (std::vector<float>{1.0f, 2.0f, 3.0f, c.adaption}));
    }
    struct GlideCase {
        const char* type;
        int32_t mode;
    } glides[] = {{"speed", 0}, {"time", 1}, {"Time", 1}};
    for (const GlideCase& c : glides) {
        SCOPED_TRACE(c.type);
        IntMod mod;
        mod.Reset();
        // Held at 1, so that "speed" has to change the type to 0. "Time" matches no name because
        // of its capital and keeps the 1.
        mod.glide.type = 1;
        // This goes through the modulator's reader and not the glide block's own, so it also
        // covers the hand-over of the type and the list.
        ReadLegacy(mod, list.Head(), "Glide", c.type, 0x60, 0x50);
        EXPECT_EQ(mod.glide.type, c.mode);
        EXPECT_EQ(mod.glide.coef, 0.5f);
        EXPECT_EQ(mod.glide.notevalue_coef.enabled, 1);
        EXPECT_EQ(mod.glide.notevalue_coef.noteValue, 0.75f);
    }
}

// A point that lies above the one read before it fills the gap on a straight line. With t0 = 0 and
// t4 = 1 the step is 0.25, giving 0.25, 0.5 and 0.75 between. A t2 that follows t4 sets its own
// point only, so points 1 and 3 keep what the earlier fill gave them.
TEST(LegacyModulatorEntries, TablesFillBetweenAscendingNodesAndKeepUnipolarPointsPositive)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        // The source decides whether negative points may stay: 1 and 6 keep them, while 7 raises
        // them to 0.
        uint8_t source;
        std::vector<std::pair<int, float>> points;
        std::vector<int> nodes;
        // The number of pairs taken as points. Numbers outside the table count too, as they are
        // moved to the nearest end: t200 to 127 and t-3 to 0.
        int32_t taken;
    } cases[] = {
        {"two nodes fill the points between", {{"t0", "0.0"}, {"t4", "1.0"}}, 7,
         {{0, 0.0f}, {1, 0.25f}, {2, 0.5f}, {3, 0.75f}, {4, 1.0f}, {5, 9.0f}}, {0, 4}, 2},
        {"a node below the previous fills nothing", {{"t0", "0.0"}, {"t4", "1.0"}, {"t2", "0.0"}}, 7,
         {{1, 0.25f}, {2, 0.0f}, {3, 0.75f}}, {0, 2, 4}, 3},
        {"numbers are held to the table", {{"t200", "0.5"}, {"t-3", "0.25"}}, 7, {{127, 0.5f}, {0, 0.25f}}, {0, 127}, 2},
        {"other names are no points", {{"target", "pan"}, {"tx", "1"}, {"T5", "1"}, {"t 3", "0.5"}}, 7,
         {{3, 0.5f}}, {3}, 1},
        {"a unipolar source keeps no negative point", {{"t1", "-0.5"}}, 7, {{1, 0.0f}, {0, 0.0f}}, {1}, 1},
        {"pitch bend keeps negative points", {{"t1", "-0.5"}}, 1, {{1, -0.5f}, {0, -2.0f}}, {1}, 1},
        {"key position keeps negative points", {{"t1", "-0.5"}}, 6, {{1, -0.5f}}, {1}, 1},
        {"a value that is no finite number is no point", {{"t1", "inf"}, {"t3", "nan"}}, 1, {{1, 9.0f}}, {}, 0},
        {"an empty list clears the nodes", {}, 1, {{0, -2.0f}}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtMod mod;
        mod.Reset();
        mod.source = c.source;
        std::fill(std::begin(mod.modTable), std::end(mod.modTable), 9.0f);
        // A negative value already in the table, at a point most cases never name. It shows that
        // the unipolar rule covers the whole table and not just the points read: it becomes 0 for
        // source 7 and stays -2 for source 1.
        mod.modTable[0] = -2.0f;
        // Stale node marks for points 32 to 39, which have to be gone after a reading, even one of
        // an empty list.
        mod.modTableNodes[1] = 0xffu;
        EXPECT_EQ(ReadLegacyModTable(mod, c.list.Head()), c.taken);
        // Both flags are set even when no point was taken.
        EXPECT_EQ(mod.useModTable, 1);
        EXPECT_EQ(mod.modTableValid, 1);
        for (const auto& [i, value] : c.points)
            EXPECT_EQ(mod.modTable[i], value) << i;
        std::vector<int> nodes;
        // Nodes are one bit per point in words of 32, so point 127 is bit 31 of word 3. The shift
        // binds tighter than the mask here.
        for (int i = 0; i < ExtMod::TablePointCount; ++i)
            if (mod.modTableNodes[i / 32] >> (i % 32) & 1u)
                nodes.push_back(i);
        EXPECT_EQ(nodes, c.nodes);
    }
}

TEST(LegacyModulatorEntries, TableFillAgreesWithAModelOfTheStoredPoints)
{
    // Nodes in every order, repeated and out of range, on a bipolar source.
    std::vector<std::pair<std::string, std::string>> pairs{
        {"t5", "0.3"},  {"t17", "-0.9"}, {"t16", "0.1"}, {"t40", "0.77"}, {"t40", "0.2"},  {"t33", "-0.25"},
        {"t90", "1"},   {"t300", "-1"},  {"t0", "0.5"},  {"t64", "0.125"}, {"t100", "0.6"}, {"t+101", "-0.6"},
    };
    LegacyPairs list(pairs);
    ExtMod mod;
    mod.Reset();
    // A source that keeps negative points, so the table is compared as the fill left it.
    mod.source = ExtModSourcePitchBend;
    // The fill starts from a known table, which the model repeats as -1 + i / 64: point 0 is -1
    // and point 64 is 0. Points above the first node that no fill reaches must still show it.
    mod.ResetModTable(true);
    ReadLegacyModTable(mod, list.Head());

    std::ostringstream script;
    script << "import numpy as np\nf = np.float32\n"
              "t = [f(-1 + i / 64) for i in range(128)]\nprev = None\npoints = [";
    // The number is what follows the "t", and a sign is accepted, so "t+101" is point 101. The
    // script does the limiting, which moves 300 to 127.
    for (const auto& [name, value] : pairs)
        script << "(" << std::stoi(name.substr(1)) << ", " << value << "), ";
    // Each filled point is worked out from the earlier node as a multiple of the step, not by
    // adding the step again and again, as the rounding would differ. Order matters: t16 follows
    // t17 and fills nothing, but t40 then fills 17 to 39 and overwrites the -0.9 at 17. The second
    // t40 changes its own point alone, so 39 still leads up to 0.77.
    script << "]\n"
              "for n, v in points:\n"
              "    i = min(max(n, 0), 127)\n"
              "    t[i] = f(v)\n"
              "    if prev is not None and prev < i - 1:\n"
              "        step = f((t[i] - t[prev]) / f(i - prev))\n"
              "        for k in range(prev + 1, i):\n"
              "            t[k] = f(t[prev] + f(k - prev) * step)\n"
              "    prev = i\n"
              "print(' '.join(np.float32(x).tobytes().hex() for x in t))\n";
    std::string expected = RunPython(script.str());
    std::string actual;
    for (int i = 0; i < ExtMod::TablePointCount; ++i) {
        char hex[16];
        uint32_t bits;
        std::memcpy(&bits, &mod.modTable[i], 4);
        // The bytes are printed lowest first, as the script's tobytes gives them on a
        // little-endian machine.
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", bits & 0xff, bits >> 8 & 0xff, bits >> 16 & 0xff,
                      bits >> 24);
        actual += (i ? " " : "") + std::string(hex);
    }
    EXPECT_EQ(actual + "\n", expected);
}

TEST(LegacyModulatorEntries, AnXSyncElementWithoutItsIndexIsDroppedByTheMerge)
{
    auto engine = MakeEngine();
    Instrument& in = *AddInstrument(*engine, 0);
    in.EnsureGroup();
    Group& group = *in.GetGroup(0);
    // Creates a modulator in a slot and lets the legacy reader fill it from inside the callback.
    // The callback's 1 comes back as the result, while a slot the group does not have gives 0.
    auto create = [&](int32_t slot, const char* kindName, const LegacyPairs& list) {
        return group.CreateLegacyIntMod(slot, [&](IntMod& mod) {
            ReadLegacy(mod, list.Head(), kindName, "sine", 0x50, 0x50);
            return 1;
        });
    };
    LegacyPairs lfo{{"target", "pitch"}};
    // Two ordinary modulators, so that a target merged into the wrong one can be noticed.
    ASSERT_EQ(create(0, "LFO", lfo), 1);
    ASSERT_EQ(create(1, "LFO", lfo), 1);
    // Slot 2 once held an XSync on slot 1; the element now read there has no
    // index of its own.
    LegacyPairs named{{"target", "volume"}, {"modIdx", "0"}};
    LegacyPairs unnamed{{"target", "pan"}};
    // An index of 16 is past the last slot, 15, so this element has nowhere to go and should be
    // dropped as well.
    LegacyPairs outside{{"target", "filterQ"}, {"modIdx", "16"}};
    ASSERT_EQ(create(2, "XSync", named), 1);
    // Plants the index of a former use. If the next reading kept it, the pan target would end up
    // in slot 1.
    group.GetIntMod(2)->modIdx = 1;
    ASSERT_EQ(create(2, "XSync", unnamed), 1);
    EXPECT_EQ(group.GetIntMod(2)->modIdx, -1);
    ASSERT_EQ(create(3, "XSync", named), 1);
    ASSERT_EQ(create(4, "XSync", outside), 1);
    EXPECT_EQ(create(16, "XSync", named), 0) << "no slot 16";

    // The merge moves the targets of an XSync to the modulator it names and then removes the
    // XSync, whether or not its index led anywhere; slots 2, 3 and 4 are all empty afterwards.
    EXPECT_TRUE(group.MergeLegacyXSyncModulators());
    for (int32_t slot : {2, 3, 4})
        EXPECT_EQ(group.GetIntMod(slot), nullptr) << slot;
    // Its own pitch target plus the volume from slot 3. The pan and filterQ targets are lost with
    // their elements.
    EXPECT_EQ(group.GetIntMod(0)->targetCount, 2);
    EXPECT_EQ(group.GetIntMod(0)->targets[1].target, 2) << "the named XSync's target";
    EXPECT_EQ(group.GetIntMod(1)->targetCount, 1) << "nothing reached the slot a former record named";
}

TEST(LegacyModulatorEntries, GroupSlotsTakeTheirElementsWithinTheirRangesOnly)
{
    auto engine = MakeEngine();
    Instrument& in = *AddInstrument(*engine, 0);
    in.EnsureGroup();
    Group& group = *in.GetGroup(0);
    LegacyPairs velocity{{"target", "volume"}, {"intensity", "-1"}, {"source", "velocity"}};
    LegacyPairs onPan{{"target", "pan"}, {"intensity", "-1"}, {"source", "velocity"}};
    LegacyPairs noTarget{{"intensity", "-1"}, {"source", "velocity"}};
    LegacyPairs table{{"t0", "0.25"}, {"t127", "0.75"}};
    LegacyPairs lfo{{"target", "pitch"}};

    // Slots run from 0 to 15 for internal modulators and from 0 to 31 for external ones. The
    // values just outside and a very large one must be refused with 0.
    for (int32_t slot : {-1, 16, 1000000000})
        EXPECT_EQ(ReadLegacyIntModElement(group, slot, lfo.Head(), "LFO", "sine", 0x50, 0x50), 0) << slot;
    for (int32_t slot : {-1, 32, 1000000000}) {
        EXPECT_EQ(ReadLegacyExtModElement(group, slot, velocity.Head(), 0x50), 0) << slot;
        EXPECT_EQ(ReadLegacyModTableElement(group, slot, table.Head()), 0) << slot;
    }
    EXPECT_EQ(ReadLegacyIntModElement(group, 15, lfo.Head(), "LFO", "sine", 0x50, 0x50), 1);
    EXPECT_EQ(group.GetIntMod(15)->kind, IntModLfo);

    // The result counts the pairs taken: target, intensity and source give 3, and the list without
    // a target gives 2.
    EXPECT_EQ(ReadLegacyExtModElement(group, 31, velocity.Head(), 0x50), 3);
    EXPECT_EQ(ReadLegacyExtModElement(group, 5, onPan.Head(), 0x50), 3);
    EXPECT_EQ(ReadLegacyExtModElement(group, 6, noTarget.Head(), 0x50), 2);
    // A table needs a modulator in use, so the order matters: the external modulator has to be
    // read before its table, or the table is refused.
    EXPECT_EQ(ReadLegacyModTableElement(group, 6, table.Head()), 0) << "a source without targets is not used";
    EXPECT_EQ(ReadLegacyModTableElement(group, 7, table.Head()), 0) << "an empty slot";
    EXPECT_EQ(ReadLegacyModTableElement(group, 31, table.Head()), 2);
    EXPECT_EQ(ReadLegacyModTableElement(group, 5, table.Head()), 2);
    EXPECT_EQ(group.GetExtMod(31)->modTable[127], 0.75f);

    // Runs after the tables are read, since it changes their stored points. For velocity on volume
    // the ends swap: 0.25 at point 0 and 0.75 at point 127 become 0.75 and 0.25.
    FixLegacyExtModTables(group);
    EXPECT_EQ(group.GetExtMod(31)->modTable[0], 0.75f) << "an old velocity source on volume is inverted";
    EXPECT_EQ(group.GetExtMod(31)->modTable[127], 0.25f);
    EXPECT_EQ(group.GetExtMod(5)->modTable[0], 0.25f) << "one on pan is not";
    EXPECT_EQ(group.GetExtMod(6)->useModTable, 0) << "nor an unused one";
}

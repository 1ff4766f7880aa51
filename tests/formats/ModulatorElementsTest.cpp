// The modulator elements: target names, the internal modulator with each
// kind element, the external modulator with its table, as written and as
// read from lists.
#include "engine/modules/ModulatorRecords.h"
#include "formats/elements/ModTargetNames.h"
#include "formats/elements/ModulatorElements.h"
#include "formats/xml/XmlPatchReceiver.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

using ModNames = std::vector<std::string>;

// Index only fills the index attribute of the outer element. The last argument is zero here, and
// the expected texts show the outer tag starting at column zero.
std::string IntModText(const IntMod& m, int32_t index = 0)
{
    return WrittenText([&](File& file) { WriteXml(m, file, index, 0); });
}

std::string ExtModText(const ExtMod& m, int32_t index = 0)
{
    return WrittenText([&](File& file) { WriteXml(m, file, index, 0); });
}

// Target 2 is "volume", which has no object index, so the record writes exactly two target
// parameters. WritesTheLinesOfItsKind counts on that when it skips a fixed number of names;
// picking a target such as 23 here would add a third and shift its slice.
void MakeIntMod(IntMod& m, int32_t kind)
{
    m.Reset();
    m.kind = kind;
    m.targetCount = 1;
    m.targets[0].target = 2;
}

// Reset alone is not enough for writing: an inactive record gives no text, and one without a named
// target is not writable. Setting active and the volume target meets both conditions.
void MakeExtMod(ExtMod& m, uint8_t source)
{
    m.Reset();
    m.active = 1;
    m.source = source;
    m.targetCount = 1;
    m.targets[0].target = 2;
}

// Checks the name table in both directions. A name got from a tag must lead back to that same tag,
// while an alias leads to a tag whose written name may be different.
TEST(ModTargetNames, TheTableItsAliasesAndObjectIndexes)
{
    int named = 0;
    // The range runs past both ends on purpose, so that -1, 129 and 130 show that tags outside the
    // table give a null name instead of reading beyond it.
    for (int32_t tag = -1; tag <= 130; ++tag) {
        const char* name = GetModTargetName(tag);
        if (name == nullptr)
            continue;
        ++named;
        int32_t found = -1;
        EXPECT_TRUE(FindModTargetId(name, found)) << name;
        EXPECT_EQ(found, tag) << name;
    }
    // Pins the number of named tags, so a row added to the table or dropped from it fails here
    // even when no sample below touches it.
    EXPECT_EQ(named, 102);
    struct {
        int32_t tag;
        const char* name;
    } rows[] = {{0, nullptr},          {1, nullptr},          {4, nullptr},           {129, nullptr},
                {2, "volume"},         {36, "vfBypass"},      {66, "sendLevel7"},     {81, "zf3_level1"},
                {96, "zf3_time8"},     {97, "arp32step_v1"}, {128, "arp32step_v32"}, {72, nullptr},
                {80, "dbd_decay2"},    {56, "off_y"},         {45, "shaper"}};
    for (const auto& row : rows) {
        const char* name = GetModTargetName(row.tag);
        EXPECT_EQ(std::string(name ? name : "(none)"), std::string(row.name ? row.name : "(none)")) << row.tag;
    }
    struct {
        const char* name;
        int32_t tag;
    } aliases[] = {{"intensity_nc", 16},    {"sendLevelDelay", 59},  {"sendLevelChorus", 60},
                   {"sendLevelFlanger", 61}, {"sendLevelPhaser", 62}, {"sendLevelReverb", 63}};
    for (const auto& alias : aliases) {
        int32_t tag = -1;
        EXPECT_TRUE(FindModTargetId(alias.name, tag));
        EXPECT_EQ(tag, alias.tag) << alias.name;
    }
    // An alias is accepted on reading but not produced on writing: "sendLevelReverb" finds tag 63,
    // and tag 63 is written as "sendLevel4".
    EXPECT_STREQ(GetModTargetName(63), "sendLevel4");
    // A failed lookup must leave the caller's variable alone, hence the start value of 77.
    // "Volume" fails because names compare with case.
    int32_t unchanged = 77;
    EXPECT_FALSE(FindModTargetId("Volume", unchanged));
    EXPECT_FALSE(FindModTargetId("", unchanged));
    EXPECT_EQ(unchanged, 77);
    // This answer decides whether a targetObjIdx line is written: tag 23 (filterCutoff) gets one
    // in the LFO test below, while tag 2 (volume) does not, even when its record holds an index.
    for (int32_t tag : {16, 19, 22, 23, 67, 73, 128})
        EXPECT_TRUE(ModTargetHasObjectIndex(tag)) << tag;
    for (int32_t tag : {2, 6, 15, 20, 21, 68, 70, 72})
        EXPECT_FALSE(ModTargetHasObjectIndex(tag)) << tag;
}

TEST(IntModElement, WritesTheLinesOfItsKind)
{
    IntMod lfo;
    MakeIntMod(lfo, IntModLfo);
    // The fields are the target tag, the object index and the intensity, in that order. Tag 23
    // carries an object index, so the text must hold all three lines of a Target.
    lfo.targets[0] = {23, 2, 0.5f};
    lfo.lfo.type = 2;
    std::string text = IntModText(lfo, 3);
    // The whole text is compared, so order, indentation, number format and the final newline are
    // all fixed. Type 2 comes out as "triangle", and delay stands alone in the LFO element because
    // its note value is not enabled and the level lines belong to type 5.
    EXPECT_EQ(text, "<V2_IntMod index=\"3\" version=\"0.60\">\n"
                    "  <Targets>\n"
                    "    <Target index=\"0\">\n"
                    "      <V name=\"target\" value=\"filterCutoff\"/>\n"
                    "      <V name=\"intensity\" value=\"0.5\"/>\n"
                    "      <V name=\"targetObjIdx\" value=\"2\"/>\n"
                    "    </Target>\n"
                    "  </Targets>\n"
                    "  <V name=\"routersOpen\" value=\"no\"/>\n"
                    "  <V name=\"bypass\" value=\"no\"/>\n"
                    "  <V name=\"retrigger\" value=\"yes\"/>\n"
                    "  <V name=\"legacyVolumeEnvBehaviour\" value=\"no\"/>\n"
                    "  <V name=\"classID\" value=\"-1\"/>\n"
                    "  <V name=\"name\" value=\"Internal Mod.\"/>\n"
                    "  <V name=\"frequency\" value=\"1\"/>\n"
                    "  <V name=\"pulseWidth\" value=\"0.5\"/>\n"
                    "  <LFO type=\"triangle\" version=\"0.50\">\n"
                    "    <V name=\"delay\" value=\"0\"/>\n"
                    "  </LFO>\n"
                    "</V2_IntMod>\n");

    // Each row changes a fresh record and lists the names expected after the common ones. Note
    // values appear only when their first field, enabled, is 1. Envelopes of type 1 write stages 0
    // up to and including releaseEnd: the default gives three stages, and releaseEnd 0 gives just
    // time0, level0 and slope0.
    struct Row {
        int32_t kind;
        std::function<void(IntMod&)> set;
        ModNames names;
    } rows[] = {
        {IntModLfo, [](IntMod& m) { m.lfo.type = 5; m.lfo.noteValue_delay = {1, 0.25f, 1, 0}; },
         {"frequency", "pulseWidth", "delay", "noteValue_delay", "levelSine", "levelRectangle", "levelTriangle",
          "levelSawtooth", "levelRandom"}},
        {IntModStepModulator, [](IntMod& m) { m.noteValue_frequency = {1, 0.5f, 1, 0}; m.arpegg.numSteps = 8; },
         {"frequency", "noteValue_frequency", "snapTo12", "numSteps", "singleTrigger"}},
        {IntModEnvelope, [](IntMod&) {}, {"atkCurving", "attack", "decay", "hold", "release", "sustain"}},
        {IntModEnvelope,
         [](IntMod& m) {
             // Release is set before attack, yet the expected names have attack first: the order
             // comes from the writer, not from the order in which fields were set.
             m.envelope.notevalue_release = {1, 2.0f, 1, 0};
             m.envelope.notevalue_attack = {1, 0.5f, 1, 0};
         },
         {"atkCurving", "attack", "decay", "hold", "release", "sustain", "notevalue_attack", "notevalue_release"}},
        {IntModEnvelope, [](IntMod& m) { m.envelope.type = 1; },
         {"releaseEnd", "loopStart", "loopEnd", "time0", "level0", "slope0", "time1", "level1", "slope1", "time2",
          "level2", "slope2"}},
        {IntModEnvelope, [](IntMod& m) { m.envelope.type = 1; m.envelope.releaseEnd = 0; },
         {"releaseEnd", "loopStart", "loopEnd", "time0", "level0", "slope0"}},
        {IntModEnvelope, [](IntMod& m) { m.envelope.type = 2; m.envelope.notevalue_decay2 = {1, 1.5f, 1, 0}; },
         {"decay1", "break", "decay2", "notevalue_decay2"}},
        {IntModEnvelopeFollower, [](IntMod&) {}, {"attack", "decay", "gain", "adaptionSpeed"}},
        {IntModEnvelopeFollower, [](IntMod& m) { m.envFollow.type = 1; }, {"attack", "decay", "gain"}},
        {IntModGlide, [](IntMod& m) { m.glide.type = 1; }, {"coef"}},
        {IntModGlide, [](IntMod& m) { m.glide.notevalue_coef = {1, 0.5f, 1, 0}; }, {"coef", "notevalue_coef"}},
    };
    for (const Row& row : rows) {
        IntMod m;
        MakeIntMod(m, row.kind);
        row.set(m);
        std::string written = IntModText(m);
        // The slice that follows drops eight names: target and intensity from the single volume
        // target, then routersOpen, bypass, retrigger, legacyVolumeEnvBehaviour, classID and name.
        // A new common line in the writer means changing that 8.
        ModNames names = ParameterNames(written);
        // Past the targets and the six common lines; step names checked
        // apart.
        ModNames tail(names.begin() + 8, names.end());
        if (row.kind == IntModStepModulator) {
            // All 32 steps are written although this row sets numSteps to 8. The size is asserted,
            // not just expected, because the loop below indexes up to 32 places past the listed
            // names and would run off a shorter vector.
            ASSERT_EQ(tail.size(), row.names.size() + 32);
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ(tail[row.names.size() + std::size_t(i)], "step_" + std::to_string(i));
            tail.resize(row.names.size());
        }
        EXPECT_EQ(tail, row.names) << written;
    }
}

// Tag 5 has no name, so its Target is skipped on writing, but the one after it keeps index 2
// instead of moving up to 1. Reading then has to restore the same gap.
TEST(IntModElement, TargetsKeepTheirPlacesAndUnknownOnesAreLeftOut)
{
    IntMod m;
    MakeIntMod(m, IntModGlide);
    m.targetCount = 3;
    m.targets[0] = {2, 5, 0.25f};
    m.targets[1] = {5, 4, 0.75f};
    m.targets[2] = {6, -1, -1.0f};
    std::string text = IntModText(m);
    EXPECT_TRUE(Contains(text, "<Target index=\"0\">\n      <V name=\"target\" value=\"volume\"/>\n"
                               "      <V name=\"intensity\" value=\"0.25\"/>\n    </Target>\n"
                               "    <Target index=\"2\">"));
    EXPECT_FALSE(Contains(text, "index=\"1\""));

    IntMod back;
    back.Reset();
    // The list is flat: an index pair selects an entry and the pairs after it fill that entry
    // until the next index. Index 2 as the last one gives a count of 3, and the skipped entry 1
    // keeps its Reset values of target 0, object index -1 and intensity 1.
    Pairs targets({{"index", "0"}, {"target", "volume"}, {"intensity", "0.25"},
                   {"index", "2"}, {"target", "pitch"}, {"intensity", "-1"}});
    Pairs params({{"version", "0.60"}}, 0);
    Pairs kind({{"type", "speed"}, {"version", "0.50"}}, KindGlide);
    ReadXml(back, targets, params, kind);
    EXPECT_EQ(back.targetCount, 3);
    EXPECT_EQ(back.targets[1].target, 0);
    EXPECT_EQ(back.targets[1].targetObjIdx, -1);
    EXPECT_EQ(back.targets[1].intensity, 1.0f);
    EXPECT_EQ(back.targets[0].targetObjIdx, -1) << "volume carries no object index";
    EXPECT_EQ(back.kind, IntModGlide);
    // The count follows the last Target read.
    IntMod unordered;
    unordered.Reset();
    ReadXml(unordered, Pairs({{"index", "2"}, {"target", "pan"}, {"index", "0"}, {"target", "volume"}}), params, kind);
    EXPECT_EQ(unordered.targetCount, 1);

    // An unknown name leaves its entry empty but counts; an index outside
    // the sixteen entries, and pairs before any index, set nothing.
    IntMod odd;
    odd.Reset();
    Pairs oddTargets({{"target", "pan"}, {"intensity", "9"}, {"index", "0"}, {"target", "Volume"},
                      {"index", "16"}, {"target", "pan"}, {"intensity", "3"}, {"targetObjIdx", "4"},
                      {"index", "-1"}, {"target", "pan"}});
    // The three indexes and the version and type pairs.
    EXPECT_EQ(ReadXml(odd, oddTargets, params, kind), 6);
    EXPECT_EQ(odd.targetCount, 1);
    // Walks the whole array, not just the counted part, so a value stored through a bad index into
    // another entry would show up.
    for (const ModTarget& t : odd.targets) {
        EXPECT_EQ(t.target, 0);
        EXPECT_EQ(t.intensity, 1.0f);
        EXPECT_EQ(t.targetObjIdx, -1);
    }
}

// Flags become 1 only for the exact text "yes"; "Yes" and "1" read as 0. A note value of 0 is
// stored and disables the sync, a nonzero one enables it, and text that is not a finite number
// leaves the default in place.
TEST(IntModElement, ReadingKeysFlagsSyncAndVersions)
{
    struct Row {
        std::vector<std::pair<std::string, std::string>> params;
        std::function<void(const IntMod&)> check;
    } rows[] = {
        {{{"bypass", "Yes"}, {"routersOpen", "1"}, {"retrigger", "no"}},
         [](const IntMod& m) {
             EXPECT_EQ(m.bypass, 0);
             EXPECT_EQ(m.routersOpen, 0);
             EXPECT_EQ(m.retrigger, 0);
         }},
        {{{"noteValue_frequency", "0"}},
         [](const IntMod& m) {
             EXPECT_EQ(m.noteValue_frequency.enabled, 0);
             EXPECT_EQ(m.noteValue_frequency.noteValue, 0.0f);
         }},
        {{{"noteValue_frequency", "0.25"}, {"name", "a \"b\" & c"}, {"classID", "65793"}},
         [](const IntMod& m) {
             EXPECT_EQ(m.noteValue_frequency.enabled, 1);
             EXPECT_EQ(m.noteValue_frequency.noteValue, 0.25f);
             EXPECT_STREQ(m.name.Text(), "a \"b\" & c");
             EXPECT_EQ(m.classID, 65793);
         }},
        {{{"noteValue_frequency", "nan"}, {"frequency", "inf"}},
         [](const IntMod& m) {
             EXPECT_EQ(m.noteValue_frequency.enabled, 0);
             EXPECT_EQ(m.noteValue_frequency.noteValue, 1.0f);
             EXPECT_EQ(m.frequency, 1.0f);
         }},
        {{{"version", "0.0"}}, [](const IntMod& m) { EXPECT_EQ(m.version, 0x60); }},
        {{{"version", "x.y"}}, [](const IntMod& m) { EXPECT_EQ(m.version, 0x60); }},
        {{{"version", "1.2"}}, [](const IntMod& m) { EXPECT_EQ(m.version, 0x102); }},
    };
    Pairs targets({{"index", "0"}, {"target", "volume"}});
    Pairs kind({{"type", "sine"}, {"version", "0.50"}}, KindLfo);
    for (const Row& row : rows) {
        // The record is made anew for each row, so a key missing from a row is judged against
        // Reset values and not against what an earlier row left behind.
        IntMod m;
        m.Reset();
        Pairs params({});
        for (const auto& [name, value] : row.params)
            params.list.Add(name.c_str(), value.c_str());
        ReadXml(m, targets, params, kind);
        row.check(m);
    }
}

TEST(IntModElement, KindElementsReadEveryKeyWithinTheirLists)
{
    LfoParams lfo;
    lfo.SetDefaults();
    // Three of the five pairs are accepted: levelSine, noteValue_delay and version. Neither "Sine"
    // nor "square" is a known type name, so the type stays at 0 and those pairs are not counted.
    EXPECT_EQ(ReadXml(lfo, Pairs({{"levelSine", "0.75"}, {"noteValue_delay", "0.25"}, {"type", "Sine"},
                                  {"type", "square"}, {"version", "0.50"}})),
              3);
    EXPECT_EQ(lfo.type, 0);
    EXPECT_EQ(lfo.levelSine, 0.75f);
    EXPECT_EQ(lfo.noteValue_delay.enabled, 1);

    EnvelopeParams e;
    e.SetDefaults();
    // "time05" comes after "time5" so that a parser ignoring the leading zero would overwrite 7
    // with 9. "time32" lies past the last stage and is dropped, while the stage positions are
    // clamped instead: releaseEnd 40 becomes 31 and loopStart -3 becomes 0.
    ReadXml(e, Pairs({{"slope1", "0.5"}, {"level4", "0.25"}, {"time5", "7"}, {"time32", "9"}, {"time05", "9"},
                      {"decay1", "12"}, {"type", "flex"}, {"releaseEnd", "40"}, {"loopStart", "-3"},
                      {"loopEnd", "31"}}));
    EXPECT_EQ(e.slope[1], 0.5f);
    EXPECT_EQ(e.level[4], 0.25f);
    EXPECT_EQ(e.time[5], 7.0f);
    EXPECT_EQ(e.decay1, 12.0f);
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.releaseEnd, 31);
    EXPECT_EQ(e.loopStart, 0);
    EXPECT_EQ(e.loopEnd, 31);

    StepModParams s;
    s.SetDefaults();
    // Starts from a nonzero type to show that reading sets it to 0 although the list has no type
    // pair. numSteps is clamped to 1 through 32, so 99 gives 32 and 0 gives 1, and steps not
    // listed keep their default of 0.8.
    s.type = 4;
    ReadXml(s, Pairs({{"numSteps", "99"}, {"singleTrigger", "true"}, {"step_3", "0.5"}}));
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.numSteps, 32);
    EXPECT_EQ(s.singleTrigger, 0);
    EXPECT_EQ(s.steps[3], 0.5f);
    EXPECT_EQ(s.steps[20], 0.8f);
    ReadXml(s, Pairs({{"numSteps", "0"}}));
    EXPECT_EQ(s.numSteps, 1);

    EnvFollowParams f;
    f.SetDefaults();
    // Type 1 does not write adaptionSpeed, yet the key is still read when present. The type name
    // "TypeA" leaves the 1 set here as it was.
    f.type = 1;
    ReadXml(f, Pairs({{"adaptionSpeed", "0.5"}, {"type", "TypeA"}}));
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.adaptionSpeed, 0.5f);

    GlideParams g;
    g.SetDefaults();
    ReadXml(g, Pairs({{"notevalue_coef", "0"}, {"type", "time"}}));
    EXPECT_EQ(g.type, 1);
    EXPECT_EQ(g.notevalue_coef.enabled, 0);
    EXPECT_EQ(g.notevalue_coef.noteValue, 0.0f);
}

// Scaling needs three things together: an envelope of type "dbd", version "0.60" on the envelope
// element itself, and a pitch target. Then 0.9 becomes about 0.3. The modulator's own version is
// "0.60" in all four runs, so it cannot be what decides.
TEST(IntModElement, OlderDbdEnvelopesOnPitchAreScaled)
{
    for (const char* version : {"0.60", "0.70"}) {
        for (const char* type : {"dbd", "ahdsr"}) {
            IntMod m;
            m.Reset();
            Pairs targets({{"index", "0"}, {"target", "pitch"}, {"intensity", "0.9"}, {"index", "1"},
                           {"target", "volume"}, {"intensity", "0.9"}});
            Pairs kind({{"type", type}, {"version", version}}, KindEnvelope);
            ReadXml(m, targets, Pairs({{"version", "0.60"}}), kind);
            bool scaled = std::string(version) == "0.60" && std::string(type) == "dbd";
            // Exact comparison works because the expected value is computed with the same float
            // factor; writing 0.3f here could differ in the last bit.
            EXPECT_EQ(m.targets[0].intensity, scaled ? 0.9f * 0.33333334f : 0.9f) << version << type;
            EXPECT_EQ(m.targets[1].intensity, 0.9f);
        }
    }
    // What this system writes reads back unchanged.
    IntMod m;
    MakeIntMod(m, IntModEnvelope);
    m.envelope.type = 2;
    // A dbd envelope on pitch is the very case the reader would scale, so the version written must
    // be "0.70" for the intensity to survive being read again.
    m.targets[0] = {6, -1, 0.9f};
    std::string text = IntModText(m);
    EXPECT_TRUE(Contains(text, "<Envelope type=\"dbd\" version=\"0.70\">"));
}

TEST(IntModElement, StagesAnEnvelopeUsesWithoutValuesAreZero)
{
    // A record made where the engine heap held other values: the stages past
    // the three its defaults set start at zero all the same.
    alignas(IntMod) unsigned char memory[sizeof(IntMod)];
    // Four 0xFF bytes make a float NaN, which compares unequal to zero, so a stage that nobody
    // initialises fails the checks below instead of passing by luck on clean memory.
    std::memset(memory, 0xFF, sizeof memory);
    IntMod* m = new (memory) IntMod;
    m->Reset();
    Pairs targets({{"index", "0"}, {"target", "volume"}});
    Pairs kind({{"releaseEnd", "5"}, {"time1", "10"}, {"type", "zf3"}, {"version", "0.70"}}, KindEnvelope);
    ReadXml(*m, targets, Pairs({{"version", "0.60"}}), kind);
    // Starts at 3 because stages 0 to 2 have defaults of their own; time2, for example, is still
    // written as 1250 further down.
    for (int i = 3; i < EnvelopeParams::StageCount; ++i) {
        EXPECT_EQ(m->envelope.time[i], 0.0f) << i;
        EXPECT_EQ(m->envelope.level[i], 0.0f) << i;
        EXPECT_EQ(m->envelope.slope[i], 0.0f) << i;
    }
    std::string text = IntModText(*m);
    EXPECT_EQ(ValueOf(text, "time1"), "10");
    EXPECT_EQ(ValueOf(text, "time2"), "1250");
    for (const char* key : {"time3", "level4", "slope5"})
        EXPECT_EQ(ValueOf(text, key), "0") << key;
    // With releaseEnd 5 the last stage written is 5, so time6 must be absent, for which ValueOf
    // gives "(none)".
    EXPECT_EQ(ValueOf(text, "time6"), "(none)");
    // Placement new does not own the buffer, so the destructor is called by hand and the array
    // itself is released with the scope.
    m->~IntMod();
}

TEST(ExtModElement, WritesSourceTargetsAndTable)
{
    ExtMod cc;
    MakeExtMod(cc, ExtModSourceMidiCC);
    cc.ccNumber = 11;
    cc.targetCount = 3;
    // The three targets cover the three outcomes: filterCutoff with its object index, volume whose
    // index 3 is not written, and the nameless tag 5, which is left out altogether. That is why
    // the names below show five target lines in all.
    cc.targets[0] = {23, 1, 0.5f};
    cc.targets[1] = {2, 3, 1.0f};
    cc.targets[2] = {5, 0, 1.0f};
    cc.name = String("a\"<&b");
    std::string text = ExtModText(cc, 31);
    EXPECT_EQ(ParameterNames(text),
              (ModNames{"target", "intensity", "targetObjIdx", "target", "intensity", "tableOpen", "source",
                        "ccNumber", "bypass", "legacyStatModBehaviour", "delay", "classID", "name",
                        "initialValue"}));
    EXPECT_TRUE(Contains(text, "<V2_ExtMod index=\"31\" version=\"0.90\">"));
    EXPECT_EQ(ValueOf(text, "source"), "midiCC");
    EXPECT_EQ(ValueOf(text, "ccNumber"), "11");
    EXPECT_EQ(ValueOf(text, "name"), "a&quot;&lt;&amp;b");
    EXPECT_FALSE(Contains(text, "ModTable"));

    ExtMod velocity;
    MakeExtMod(velocity, ExtModSourceVelocity);
    velocity.useModTable = 1;
    // The reset marks points 0 and 127 as nodes, and only nodes are written, so two lines stand
    // for the whole table. Point 127 is then set by hand because the reset ramp ends at 127/128,
    // not at 1.
    velocity.ResetModTable(false);
    velocity.modTable[127] = 1.0f;
    text = ExtModText(velocity);
    EXPECT_EQ(ValueOf(text, "ccNumber"), "(none)");
    EXPECT_TRUE(Contains(text, "  <ModTable version=\"0.0\">\n    <V name=\"t0\" value=\"0\"/>\n"
                               "    <V name=\"t127\" value=\"1\"/>\n  </ModTable>\n</V2_ExtMod>\n"));
    velocity.active = 0;
    EXPECT_EQ(ExtModText(velocity), "");
    velocity.active = 1;
    // Tag 4 has no name, so no Target could be written for this record even though targetCount is
    // 1.
    velocity.targets[0].target = 4;
    EXPECT_FALSE(IsWritable(velocity)) << "no named target";
}

// The reset ramp is i/128 for a unipolar table, giving 0.5 at point 64, and -1 + i/64 for a
// bipolar one, giving 0.984375 at point 127. Node flags are one bit per point in 32-bit words:
// point 0 is bit 0 of word 0, point 127 is bit 31 of word 3.
TEST(ExtModElement, TablesAreRebuiltBetweenTheirNodes)
{
    ExtMod unipolar;
    unipolar.Reset();
    unipolar.ResetModTable(false);
    EXPECT_EQ(unipolar.modTable[64], 0.5f);
    EXPECT_EQ(unipolar.modTable[127], 0.9921875f);
    ExtMod bipolar;
    bipolar.ResetModTable(true);
    EXPECT_EQ(bipolar.modTable[0], -1.0f);
    EXPECT_EQ(bipolar.modTable[127], 0.984375f);
    EXPECT_EQ(bipolar.modTableNodes[0], 1u);
    EXPECT_EQ(bipolar.modTableNodes[3], 0x80000000u);

    // Points between two listed nodes are interpolated when the second lies higher; others keep
    // the reset ramp. With t0=0, t64=1, t127=0, point 32 is 0.5 and the fall spans 63 steps.
    // Negative values clamp to 0 for velocity but stay for key position. Point numbers clamp too,
    // t200 to 127 and t-4 to 0, while "tx" and values that are not finite are ignored.
    struct Row {
        uint8_t source;
        std::vector<std::pair<std::string, std::string>> entries;
        std::function<float(int)> expected;
    } rows[] = {
        {ExtModSourceVelocity, {{"t0", "0"}, {"t127", "1"}}, [](int i) { return float(i) / 127.0f; }},
        {ExtModSourceVelocity, {{"t0", "0"}, {"t64", "1"}, {"t127", "0"}},
         [](int i) { return i <= 64 ? float(i) / 64.0f : float(127 - i) / 63.0f; }},
        // Falling order fills nothing; the points outside keep theirs.
        {ExtModSourcePitchBend, {{"t100", "0.5"}, {"t10", "-0.5"}},
         [](int i) { return i == 10 ? -0.5f : i == 100 ? 0.5f : -1.0f + float(i) * 0.015625f; }},
        {ExtModSourceVelocity, {{"t10", "-0.5"}},
         [](int i) { return i == 10 ? 0.0f : float(i) * 0.0078125f; }},
        {ExtModSourceKeyPos, {{"t10", "-0.5"}},
         [](int i) { return i == 10 ? -0.5f : -1.0f + float(i) * 0.015625f; }},
        {ExtModSourceVelocity, {{"t200", "0.25"}, {"t-4", "0.75"}, {"t 3", "nan"}, {"tx", "1"}, {"t5", "inf"}},
         [](int i) { return i == 127 ? 0.25f : i == 0 ? 0.75f : float(i) * 0.0078125f; }},
    };
    for (const Row& row : rows) {
        ExtMod m;
        m.Reset();
        // Source and table shape have to be set before reading: the source decides whether
        // negative values are kept, and points the list does not reach keep what the reset put
        // there.
        m.source = row.source;
        m.ResetModTable(row.source == ExtModSourcePitchBend || row.source == ExtModSourceKeyPos);
        Pairs list({});
        for (const auto& [name, value] : row.entries)
            list.list.Add(name.c_str(), value.c_str());
        // This version belongs to the table element. The check for 0x90 below shows that it does
        // not replace the version of the modulator.
        list.list.Add("version", "0.0");
        ReadXmlModTable(m, list);
        EXPECT_EQ(m.useModTable, 1);
        EXPECT_EQ(m.modTableValid, 1);
        EXPECT_EQ(m.version, 0x90);
        for (int i = 0; i < 128; ++i)
            EXPECT_NEAR(m.modTable[i], row.expected(i), 1e-6) << row.entries[0].first << " point " << i;
    }
    ExtMod m;
    m.Reset();
    // The node flag must follow the clamped number: t200 marks point 127, the top bit of the last
    // word.
    ReadXmlModTable(m, Pairs({{"t200", "0.25"}, {"t0", "0"}}));
    EXPECT_EQ(m.modTableNodes[0], 1u);
    EXPECT_EQ(m.modTableNodes[3], 0x80000000u);
}

TEST(ExtModElement, ReadingSourcesAndElement)
{
    ExtMod m;
    m.Reset();
    Pairs targets({{"index", "0"}, {"target", "filterCutoff"}, {"targetObjIdx", "1"}, {"index", "1"},
                   {"target", "volume"}});
    // Oversized numbers keep their low bits instead of being clamped: ccNumber 300 becomes 44 and
    // initialValue 70000 becomes 4464. tableOpen does not turn the table on; without a table list,
    // useModTable stays 0.
    Pairs params({{"source", "Velocity"}, {"ccNumber", "300"}, {"initialValue", "70000"}, {"name", "x"},
                  {"tableOpen", "yes"}, {"version", "0.90"}});
    ReadXml(m, targets, params, nullptr);
    EXPECT_EQ(m.active, 1);
    EXPECT_EQ(m.targetCount, 2);
    EXPECT_EQ(m.targets[0].targetObjIdx, 1);
    EXPECT_EQ(m.source, 0) << "names compare exactly";
    EXPECT_EQ(m.ccNumber, 300 & 0xff);
    EXPECT_EQ(m.initialValue, int16_t(70000 & 0xffff));
    EXPECT_EQ(m.useModTable, 0);
    for (const char* name : {"pitchBend", "polyAfterTouch", "monoAfterTouch", "midiCC", "keyPos", "velocity",
                             "releaseVelocity", "rlsTrigCounter"}) {
        // The same record is read again for each name. The targets are passed along every time
        // because the text checked next can only be written from a record with a named target.
        ReadXml(m, targets, Pairs({{"source", name}}), nullptr);
        EXPECT_STREQ(ValueOf(ExtModText(m), "source").c_str(), name);
    }
}

} // namespace

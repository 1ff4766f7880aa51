/*
 * Checks a group's modulator and effect slot records: the defaults of a new record, what a later
 * reset keeps, when a record counts as used, and the class id, name and target codes that follow
 * from its kind and subtype. Each modulator test starts from a null pointer, lets a Provide call
 * fill it, changes fields by hand and gives the record to DeleteModelObject at its end. The tests
 * share no record, so they can run in any order.
 */
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/support/FieldTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace ModulatorRecordsTestScope {

// Building a std::string from a null pointer is undefined, so a string without text becomes an
// empty one here.
std::string Text(const String& s) { return s.Text() ? s.Text() : ""; }

// Walks the full list rather than the first targetCount entries: after a reset the count is 0, and
// a check bounded by it would look at nothing.
void ExpectTargetsReset(const ModTarget* targets)
{
    for (int i = 0; i < ModTargetCount; ++i) {
        EXPECT_EQ(0, targets[i].target) << i;
        EXPECT_EQ(-1, targets[i].targetObjIdx) << i;
        EXPECT_EQ(1.0f, targets[i].intensity) << i;
    }
}

// The name becomes the prefix of each field's label, so a failure tells which block is off. Only
// roundToInteger is passed in, as the one default that differs between blocks.
void ExpectTempoSync(const std::string& name, const TempoSync& t, int round)
{
    ExpectFields({{name + ".enabled", double(t.enabled), 0},
                  {name + ".noteValue", t.noteValue, 1.0},
                  {name + ".roundToInteger", double(t.roundToInteger), double(round)},
                  {name + ".keepFraction", double(t.keepFraction), 0}});
}

// Expected values such as double(0.3f) start as floats because 0.3f widened to double is not the
// same number as the double 0.3.
TEST(ModulatorRecords, IntModResetGivesEveryDefault)
{
    IntMod* m = nullptr;
    ASSERT_NE(nullptr, ProvideIntMod(m));
    ExpectTargetsReset(m->targets);
    ExpectFields({
        {"targetCount", double(m->targetCount), 0},
        {"classID", double(m->classID), -1},
        {"kind", double(m->kind), 0},
        {"modIdx", double(m->modIdx), -1},
        {"bypass", double(m->bypass), 0},
        {"legacyVolumeEnvBehaviour", double(m->legacyVolumeEnvBehaviour), 0},
        {"routersOpen", double(m->routersOpen), 0},
        {"frequency", m->frequency, 1.0},
        {"pulseWidth", m->pulseWidth, 0.5},
        {"retrigger", double(m->retrigger), 1},
        {"unstoredFactor", m->unstoredFactor, double(0.4506f)},
        {"version", double(m->version), 0x60},
        {"lfo.type", double(m->lfo.type), 0},
        {"lfo.delay", m->lfo.delay, 0.0},
        {"lfo.levelSine", m->lfo.levelSine, 0.5},
        {"lfo.levelRectangle", m->lfo.levelRectangle, -0.5},
        {"lfo.levelTriangle", m->lfo.levelTriangle, 0.5},
        {"lfo.levelSawtooth", m->lfo.levelSawtooth, -0.5},
        {"lfo.levelRandom", m->lfo.levelRandom, 0.0},
        {"lfo.version", double(m->lfo.version), 0x50},
        {"envelope.type", double(m->envelope.type), 0},
        {"envelope.sustain", m->envelope.sustain, 0.25},
        {"envelope.attack", m->envelope.attack, 1.0},
        {"envelope.hold", m->envelope.hold, 0.0},
        {"envelope.decay", m->envelope.decay, 750.0},
        {"envelope.release", m->envelope.release, 1050.0},
        {"envelope.atkCurving", m->envelope.atkCurving, double(-0.332f)},
        {"envelope.level0", m->envelope.level[0], 1.0},
        {"envelope.level1", m->envelope.level[1], double(0.3f)},
        {"envelope.level2", m->envelope.level[2], 0.0},
        {"envelope.time0", m->envelope.time[0], 250.0},
        {"envelope.time1", m->envelope.time[1], 800.0},
        {"envelope.time2", m->envelope.time[2], 1250.0},
        {"envelope.slope0", m->envelope.slope[0], 0.125},
        {"envelope.slope1", m->envelope.slope[1], double(0.9f)},
        {"envelope.slope2", m->envelope.slope[2], double(0.7f)},
        {"envelope.loopStart", double(m->envelope.loopStart), 0},
        {"envelope.loopEnd", double(m->envelope.loopEnd), 1},
        {"envelope.releaseEnd", double(m->envelope.releaseEnd), 2},
        {"envelope.dbd_break", m->envelope.dbd_break, -1.0},
        {"envelope.decay1", m->envelope.decay1, 250.0},
        {"envelope.decay2", m->envelope.decay2, 750.0},
        {"envelope.version", double(m->envelope.version), 0x70},
        {"arpegg.type", double(m->arpegg.type), 0},
        {"arpegg.numSteps", double(m->arpegg.numSteps), 16},
        {"arpegg.singleTrigger", double(m->arpegg.singleTrigger), 0},
        {"arpegg.snapTo12", double(m->arpegg.snapTo12), 0},
        {"arpegg.version", double(m->arpegg.version), 0x70},
        {"envFollow.type", double(m->envFollow.type), 0},
        {"envFollow.attack", m->envFollow.attack, 25.0},
        {"envFollow.decay", m->envFollow.decay, 750.0},
        {"envFollow.gain", m->envFollow.gain, 1.0},
        {"envFollow.adaptionSpeed", m->envFollow.adaptionSpeed, 0.25},
        {"envFollow.version", double(m->envFollow.version), 0x50},
        {"glide.type", double(m->glide.type), 0},
        {"glide.coef", m->glide.coef, 250.0},
        {"glide.version", double(m->glide.version), 0x50},
    });
    const float pattern[8] = {0.25f, -0.5f, 0.5f, 0.0f, 0.8f, -0.8f, -0.25f, 0.5f};
    // All 32 steps are filled although numSteps is 16, and the eight values repeat four times:
    // step 9 takes pattern[9 % 8], which is -0.5.
    for (int s = 0; s < 32; ++s)
        EXPECT_EQ(pattern[s % 8], m->arpegg.steps[s]) << s;
    ExpectTempoSync("noteValue_frequency", m->noteValue_frequency, 1);
    ExpectTempoSync("lfo.noteValue_delay", m->lfo.noteValue_delay, 1);
    ExpectTempoSync("notevalue_attack", m->envelope.notevalue_attack, 1);
    ExpectTempoSync("notevalue_hold", m->envelope.notevalue_hold, 1);
    ExpectTempoSync("notevalue_decay", m->envelope.notevalue_decay, 1);
    ExpectTempoSync("notevalue_release", m->envelope.notevalue_release, 1);
    ExpectTempoSync("notevalue_grid", m->envelope.notevalue_grid, 0);
    ExpectTempoSync("notevalue_decay1", m->envelope.notevalue_decay1, 1);
    ExpectTempoSync("notevalue_decay2", m->envelope.notevalue_decay2, 1);
    ExpectTempoSync("notevalue_coef", m->glide.notevalue_coef, 1);
    EXPECT_EQ("Internal Mod.", Text(m->name));
    DeleteModelObject(m);
}

TEST(ModulatorRecords, ExtModResetGivesEveryDefault)
{
    ExtMod* m = nullptr;
    ASSERT_NE(nullptr, ProvideExtMod(m));
    ExpectTargetsReset(m->targets);
    ExpectFields({
        {"targetCount", double(m->targetCount), 0},
        {"active", double(m->active), 0},
        {"bypass", double(m->bypass), 0},
        {"legacyStatModBehaviour", double(m->legacyStatModBehaviour), 0},
        {"classID", double(m->classID), -1},
        {"useModTable", double(m->useModTable), 0},
        {"modTableValid", double(m->modTableValid), 0},
        {"source", double(m->source), 0},
        {"ccNumber", double(m->ccNumber), 0},
        {"delay", m->delay, 0.0},
        {"initialValue", double(m->initialValue), 0},
        {"tableOpen", double(m->tableOpen), 0},
        {"version", double(m->version), 0x90},
    });
    // A reset keeps these words, as the next test shows, so the zeros are those of a newly made
    // record.
    for (uint32_t word : m->modTableNodes)
        EXPECT_EQ(0u, word);
    EXPECT_EQ("External Mod.", Text(m->name));
    DeleteModelObject(m);
}

// A Provide call on a pointer already filled resets only part of the record. An internal modulator
// keeps kind and modIdx while name, version and frequency return to their defaults; an external
// one keeps its table and node words while source returns to 0.
TEST(ModulatorRecords, ResetOfAReusedRecordKeepsWhatItShould)
{
    IntMod* i = nullptr;
    ProvideIntMod(i);
    i->kind = IntModStepModulator;
    i->modIdx = 7;
    i->name = String("Renamed");
    i->version = 0x30;
    i->frequency = 9.0f;
    ProvideIntMod(i);
    EXPECT_EQ("Internal Mod.", Text(i->name));
    EXPECT_EQ(0x60, i->version);
    EXPECT_EQ(1.0f, i->frequency);
    EXPECT_EQ(IntModStepModulator, i->kind);
    EXPECT_EQ(7, i->modIdx);
    DeleteModelObject(i);

    ExtMod* e = nullptr;
    ProvideExtMod(e);
    for (int p = 0; p < ExtMod::TablePointCount; ++p)
        e->modTable[p] = float(p) / 127.0f;
    e->modTableNodes[2] = 0x80000001u;
    e->source = ExtModSourceMidiCC;
    ProvideExtMod(e);
    for (int p = 0; p < ExtMod::TablePointCount; ++p)
        ASSERT_EQ(float(p) / 127.0f, e->modTable[p]);
    EXPECT_EQ(0x80000001u, e->modTableNodes[2]);
    EXPECT_EQ(0, e->source);
    DeleteModelObject(e);
}

// An internal modulator is used when its kind is not free and a target within its count has a code
// other than 0. An external one needs active, a source and such a target together. The class id
// stacks bytes: category, then kind or active, then subtype or source, so LFO subtype 2 gives
// 0x10102.
TEST(ModulatorRecords, UseAndClassIds)
{
    IntMod* i = nullptr;
    ProvideIntMod(i);
    i->kind = IntModLfo;
    i->targetCount = 3;
    EXPECT_FALSE(i->IsUsed()) << "three empty targets";
    i->targets[2].target = 2;
    EXPECT_TRUE(i->IsUsed());
    i->targetCount = 2;
    EXPECT_FALSE(i->IsUsed()) << "the target lies beyond the count";
    // The count is cut to the length of the list, so an oversized one does not read past the
    // array.
    i->targetCount = 99;
    EXPECT_TRUE(i->IsUsed()) << "an oversized count reads only the list";
    i->kind = IntModFree;
    EXPECT_FALSE(i->IsUsed());

    i->kind = IntModLfo;
    i->lfo.type = 2;
    EXPECT_EQ(0x10102, i->GetModuleClassId());
    i->lfo.type = 3;
    EXPECT_EQ(0x10103, i->GetModuleClassId()) << "waveforms differ in the class id";
    i->kind = IntModEnvelope;
    i->envelope.type = 2;
    EXPECT_EQ(0x10202, i->GetModuleClassId());
    // Kind and subtype each own a byte: a value beyond it names no class.
    i->envelope.type = 256;
    // Without a range check 256 would carry into the kind byte: 0x10200 + 0x100 is 0x10300.
    EXPECT_EQ(NoModuleClassId, i->GetModuleClassId()) << "not the step modulator's 0x10300";
    i->envelope.type = -1;
    EXPECT_EQ(NoModuleClassId, i->GetModuleClassId());
    i->envelope.type = 255;
    EXPECT_EQ(0x102ff, i->GetModuleClassId());
    // Shifted by eight bits, 0x101 gives 0x10100, whose top bit coincides with the category bit,
    // so an OR would yield the LFO's id.
    i->kind = 0x101;
    EXPECT_EQ(NoModuleClassId, i->GetModuleClassId()) << "not the LFO's 0x10100";
    DeleteModelObject(i);

    ExtMod* e = nullptr;
    ProvideExtMod(e);
    e->targetCount = 1;
    e->targets[0].target = 6;
    EXPECT_FALSE(e->IsUsed());
    e->active = 1;
    EXPECT_FALSE(e->IsUsed()) << "no source";
    e->source = ExtModSourceVelocity;
    EXPECT_TRUE(e->IsUsed());
    // The same layout with category 2: active is 1 in the middle byte, the velocity source 7 in
    // the lowest.
    EXPECT_EQ(0x20107, e->GetModuleClassId());
    e->active = 0x102;
    EXPECT_EQ(NoModuleClassId, e->GetModuleClassId()) << "not the source category's 0x30207";
    DeleteModelObject(e);
}

// Runs one record through a table of kinds and subtypes. The name comes from UpdateName, the
// accepted codes from AcceptsModTarget, and both must agree on which subtype the record has.
TEST(ModulatorRecords, IntModNamesAndTargetsFollowKindAndSubtype)
{
    IntMod* i = nullptr;
    ProvideIntMod(i);
    struct Case {
        int32_t kind, subtype;
        const char* name;
        std::vector<int32_t> accepted, refused;
    };
    // The lists probe the edges of each range: 73 to 77 for ahdsr, 78 to 80 for dbd, 81 to 96 for
    // flex. and 97 to 128 for the step modulator. Code 19 is taken by the rectangle and multi
    // waveforms only. Several out-of-range rows have a valid low byte, such as 257 and -255, which
    // both end in byte 1, so a value that was merely masked would be caught.
    const Case cases[] = {
        {IntModLfo, 0, "LFO (sine)", {16, 17, 18}, {19, 73, 97}},
        {IntModLfo, 1, "LFO (rectangle)", {18, 19}, {20, 81}},
        {IntModLfo, 5, "LFO (multi)", {19}, {73}},
        {IntModLfo, 6, "Internal Mod.", {18}, {19}},
        {IntModEnvelope, 0, "envelope (ahdsr)", {73, 77}, {18, 78, 81}},
        {IntModEnvelope, 1, "envelope (flex.)", {81, 96}, {77, 97}},
        {IntModEnvelope, 2, "envelope (dbd)", {78, 80}, {81, 73}},
        {IntModStepModulator, 0, "step modulator", {18, 97, 128}, {19, 129, 96}},
        {IntModEnvelopeFollower, 0, "envelope follower", {16, 17}, {18}},
        {IntModGlide, 0, "glide", {17}, {18, 15}},
        {IntModFree, 0, "Internal Mod.", {16}, {18}},
        // A kind or subtype beyond its byte of the class id names nothing
        // rather than a neighbour's kind or subtype.
        {IntModLfo, 256, "Internal Mod.", {16, 17, 18}, {19}},
        {IntModLfo, 257, "Internal Mod.", {18}, {19}},
        {IntModLfo, -1, "Internal Mod.", {16, 17, 18}, {19}},
        {IntModEnvelope, 256, "Internal Mod.", {17}, {18, 73, 97}},
        {IntModStepModulator, 0x400, "step modulator", {18, 97}, {19}},
        {0x101, 0, "Internal Mod.", {16, 17}, {18, 19}},
        {-255, 0, "Internal Mod.", {16, 17}, {18}},
    };
    for (const Case& c : cases) {
        i->kind = c.kind;
        i->lfo.type = c.subtype;
        i->envelope.type = c.subtype;
        i->arpegg.type = c.subtype;
        // A stale name goes in first; otherwise a call that wrote nothing could pass on the name
        // left by the row before.
        i->name = String("old");
        i->UpdateName();
        EXPECT_EQ(c.name, Text(i->name)) << c.kind << "/" << c.subtype;
        for (int32_t code : c.accepted)
            EXPECT_TRUE(i->AcceptsModTarget(code)) << c.name << " " << code;
        for (int32_t code : c.refused)
            EXPECT_FALSE(i->AcceptsModTarget(code)) << c.name << " " << code;
    }
    DeleteModelObject(i);
}

// Covers an entry that was never filled, a filled one, and the same one again. The call sets the
// entry to null after deleting, and that null keeps the second call from deleting the slot twice.
TEST(ModulatorRecords, EffectSlotsAreDeletedOnceAndNullEntriesLeftAlone)
{
    EffectSlot* slots[3] = {};
    ASSERT_NE(nullptr, ProvideEffectSlot(slots[1]));
    DeleteEffectSlot(slots, 0);
    EXPECT_EQ(nullptr, slots[0]);
    DeleteEffectSlot(slots, 1);
    EXPECT_EQ(nullptr, slots[1]);
    DeleteEffectSlot(slots, 1);
    EXPECT_EQ(nullptr, slots[1]);
}

} // namespace ModulatorRecordsTestScope
} // namespace

/*
 * Builds a Group by hand, runs one legacy conversion on it at a time and checks the records left
 * in its slots. The fixture owns the group and the fake engine, whose sample rate some conversions
 * read, and its helpers fill numbered slots with modulators, sources and inserts. Conversions
 * change the records in place, so a second call within a test starts from the first one's result,
 * and several expectations depend on that order. Versions, slot numbers and target tags decide
 * which records a conversion touches, so most tests put a record that must change beside near
 * misses that must not.
 */
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/LfoSineModulator.h"
#include "tests/engine/FakeEngine.h"
#include "tests/engine/ModulatorRecordBuilders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace GroupLegacyTestScope {

// The group is made with NewModelObject, so it has to be released through DeleteModelObject; the
// default deleter of unique_ptr would call plain delete instead.
struct GroupDeleter {
    void operator()(Group* g) const { DeleteModelObject(g); }
};
using GroupPtr = std::unique_ptr<Group, GroupDeleter>;

using ModulatorRecordBuilders::SetTargets;
using ModulatorRecordBuilders::Target;

// The test framework constructs a new fixture for each test, so records and a changed sample rate
// do not carry over from one test to the next.
class GroupLegacy : public ::testing::Test {
protected:
    GroupLegacy() : group(NewModelObject<Group>()) { group->SetEngine(&engine); }

    // The subtype comes last here so that it can default to 0, while the builder takes it before
    // the targets. The returned reference lets a test set further fields, such as bypass or
    // modIdx, on the same record.
    IntMod& AddIntMod(int32_t i, int32_t kind, std::initializer_list<Target> targets, int32_t subtype = 0)
    {
        return ModulatorRecordBuilders::AddIntMod(*group, i, kind, subtype, targets);
    }
    ExtMod& AddExtMod(int32_t i, uint8_t source, std::initializer_list<Target> targets)
    {
        return ModulatorRecordBuilders::AddExtMod(*group, i, source, targets);
    }
    // Sets just the effect type and the filter type; a test writes other parameters through the
    // returned slot.
    EffectSlot& AddInsert(int32_t i, int32_t type, int32_t filter = 0)
    {
        EffectSlot& slot = *ProvideEffectSlot(group->insertFx[i]);
        slot.effectType = type;
        slot.filter.type = filter;
        return slot;
    }
    // A running modulator of the given mode in internal slot i.
    void PutRunningModulator(int32_t i, int16_t mode)
    {
        // The slot's object, size and inUse flag are filled together to describe a running
        // modulator, and classWord carries the mode. No IntMod record is made, so a test using
        // this has the running object alone.
        auto* lfo = NewModelObject<LfoSineModulator>();
        lfo->classWord = mode;
        group->modulatorObjects[i].object = lfo;
        group->modulatorObjects[i].size = int32_t(sizeof(LfoSineModulator));
        group->modulatorObjects[i].inUse = true;
    }
    // A null record gives an empty list, so a comparison with the expected tags fails plainly
    // instead of crashing. Entries past targetCount are ignored.
    static std::vector<int> Tags(const IntMod* record)
    {
        std::vector<int> tags;
        for (int32_t t = 0; record != nullptr && t < record->targetCount; ++t)
            tags.push_back(record->targets[t].target);
        return tags;
    }

    // Must stay declared before the group: members are destroyed in reverse order, so the engine
    // outlives the group that was given its address.
    FakeEngine engine;
    GroupPtr group;
};

TEST_F(GroupLegacy, CreationResetsTheSlotsRecordAndHandsItToTheReader)
{
    // The generic lambda serves both internal and external records. Its check on targetCount runs
    // inside the call, which shows that the reset comes before the reader, and the 7 shows that
    // the reader's result is passed back.
    int calls = 0;
    auto reader = [&calls](auto& record) {
        ++calls;
        EXPECT_EQ(0, record.targetCount);
        return 7;
    };
    // Starts with one target and non-default fields, so that a reset can be told from a record
    // left as it was.
    IntMod& reused = AddIntMod(3, IntModLegacyXSync, {{6, -1}});
    reused.modIdx = 9;
    reused.bypass = 1;
    reused.name = String("old");
    EXPECT_EQ(7, group->CreateLegacyIntMod(3, reader));
    EXPECT_EQ(&reused, group->intMods[3]) << "the slot's record is reused";
    EXPECT_EQ(0, reused.bypass);
    EXPECT_STREQ("Internal Mod.", reused.name.Text());
    EXPECT_EQ(IntModLegacyXSync, reused.kind) << "kind and modIdx are not reset";
    EXPECT_EQ(9, reused.modIdx);

    EXPECT_EQ(7, group->CreateLegacyExtMod(31, reader));
    ASSERT_NE(nullptr, group->extMods[31]);
    EXPECT_STREQ("External Mod.", group->extMods[31]->name.Text());
    EXPECT_EQ(0x90, group->extMods[31]->version);
    EXPECT_EQ(2, calls);

    // The nearest indices outside the 16 internal and 32 external slots: the result is 0 and the
    // reader is not called, so the count stays at 2.
    for (int32_t i : {-1, 16})
        EXPECT_EQ(0, group->CreateLegacyIntMod(i, reader)) << i;
    for (int32_t i : {-1, 32})
        EXPECT_EQ(0, group->CreateLegacyExtMod(i, reader)) << i;
    EXPECT_EQ(2, calls) << "no record outside the slots";
}

TEST_F(GroupLegacy, TablesAreReadOnlyIntoUsedSources)
{
    int calls = 0;
    // Returns the running count, so a successful read gives 1 and cannot be mistaken for the 0 of
    // a refused one.
    auto reader = [&calls](ExtMod&) { return ++calls; };
    AddExtMod(0, ExtModSourceMidiCC, {{2, -1}});
    AddExtMod(1, ExtModSourceMidiCC, {{0, -1}});
    AddExtMod(2, ExtModSourceNone, {{2, -1}});
    AddExtMod(3, ExtModSourceVelocity, {{2, -1}}).active = 0;
    EXPECT_EQ(1, group->ReadLegacyExtModTable(0, reader));
    // In order: a first target of 0, no source, an inactive source, a slot without a record, and
    // the two indices just outside the range.
    for (int32_t i : {1, 2, 3, 4, -1, 32})
        EXPECT_EQ(0, group->ReadLegacyExtModTable(i, reader)) << i;
    EXPECT_EQ(1, calls);
}

TEST_F(GroupLegacy, BypassedModulatorsAndInsertsAreDropped)
{
    AddIntMod(0, IntModLfo, {{6, -1}}).bypass = 1;
    AddIntMod(1, IntModLfo, {{6, -1}});
    AddIntMod(2, IntModLfo, {{0, -1}}).bypass = 1;
    AddExtMod(0, ExtModSourceMidiCC, {{2, -1}}).bypass = 1;
    AddInsert(1, EffectLoFi).bypass = true;
    AddInsert(2, EffectDistortion);
    AddInsert(3, EffectEmpty).bypass = true;
    group->DropBypassedModules();
    EXPECT_EQ(nullptr, group->intMods[0]);
    EXPECT_NE(nullptr, group->intMods[1]);
    EXPECT_NE(nullptr, group->intMods[2]) << "a record without targets is no module";
    EXPECT_NE(nullptr, group->extMods[0]) << "external sources stay";
    EXPECT_EQ(nullptr, group->insertFx[1]);
    EXPECT_NE(nullptr, group->insertFx[2]);
    EXPECT_NE(nullptr, group->insertFx[3]) << "an empty slot is no effect";
}

TEST_F(GroupLegacy, EffectTagsBindToTheFirstSlotOfTheirEffect)
{
    AddInsert(1, EffectDistortion);
    AddInsert(2, EffectFilter, 5);
    AddInsert(4, EffectFilter, 7);
    AddInsert(5, EffectLoFi);
    AddInsert(6, EffectSurroundPanner);
    // 9 is written as the object index beforehand and no insert sits there, so an expected 9 means
    // the tag was left unbound. Tag 23 expects 2 because filters sit in slots 2 and 4 and the
    // lower slot wins.
    struct Case {
        int tag;
        int expected;
    } const cases[] = {{23, 2}, {36, 2}, {39, 1}, {42, 9}, {45, 9}, {48, 5}, {50, 5},
                       {53, 6}, {56, 6}, {22, 9}, {37, 9}, {51, 9}, {6, 9},  {16, 9}};
    // The tag stands second in the internal record and first in the external one, so binding is
    // checked beyond the first target. Both lists are given anew each round to bring the 9 back.
    for (const Case& c : cases) {
        AddIntMod(0, IntModLfo, {{6, -1}, {c.tag, 9}});
        AddExtMod(5, ExtModSourceMidiCC, {{c.tag, 9}});
        group->AssignLegacyTargetObjects();
        EXPECT_EQ(c.expected, group->intMods[0]->targets[1].targetObjIdx) << c.tag;
        EXPECT_EQ(c.expected, group->extMods[5]->targets[0].targetObjIdx) << c.tag;
    }

    // Automation tags are numbered apart from modulation tags: 53 binds to slot 6 as a modulation
    // target above, but stays at 9 here until a stereo modeller is present.
    const std::pair<int, int> automation[] = {{15, 2}, {40, 2}, {43, 1}, {44, 1}, {47, 5}, {50, 5},
                                              {53, 9}, {57, 9}, {60, 9}, {41, 9}, {120, 9}};
    group->automation.SetCount(uint32_t(std::size(automation)));
    for (std::size_t i = 0; i < std::size(automation); ++i) {
        group->automation.GetElement(uint32_t(i))->parTag = automation[i].first;
        group->automation.GetElement(uint32_t(i))->objIdx = 9;
    }
    group->AssignLegacyAutomationObjects();
    for (std::size_t i = 0; i < std::size(automation); ++i)
        EXPECT_EQ(automation[i].second, group->automation.GetElement(uint32_t(i))->objIdx) << automation[i].first;
    // Elements 6, 7 and 8 hold tags 53, 57 and 60, which found no effect in the first pass. With
    // these inserts added, a second pass binds them to slots 3, 7 and 0.
    AddInsert(0, EffectCompressor);
    AddInsert(3, EffectStereoModeller);
    AddInsert(7, EffectSaturation);
    group->AssignLegacyAutomationObjects();
    EXPECT_EQ(3, group->automation.GetElement(6)->objIdx);
    EXPECT_EQ(7, group->automation.GetElement(7)->objIdx);
    EXPECT_EQ(0, group->automation.GetElement(8)->objIdx);
}

TEST_F(GroupLegacy, LoFiDownSamplingFollowsTheEngineRate)
{
    AddInsert(2, EffectLoFi).loFi.downSample = 0.5f;
    AddInsert(3, EffectDistortion).loFi.downSample = 0.5f;
    // At this rate the factor is one half, so 0.5 becomes 0.25. The value is scaled in place,
    // which is why the later call at rate 0 is compared with 0.25 and not with 0.5.
    engine.sampleRate = 32000.0f;
    group->ScaleLegacyLoFiDownSample();
    EXPECT_FLOAT_EQ(0.25f, group->insertFx[2]->loFi.downSample);
    EXPECT_FLOAT_EQ(0.5f, group->insertFx[3]->loFi.downSample) << "only lo-fi slots";
    engine.sampleRate = 0.0f;
    group->ScaleLegacyLoFiDownSample();
    EXPECT_FLOAT_EQ(0.25f, group->insertFx[2]->loFi.downSample) << "no rate, no change";
}

TEST_F(GroupLegacy, XSyncRecordsHandTheirFirstTargetOnAndGo)
{
    // An XSync record's modIdx names the internal slot that receives its first target. Slot 5
    // hands {16, 4, 0.7} to slot 0 and its second target, 7, is lost.
    AddIntMod(0, IntModLfo, {{6, -1, 0.3f}});
    IntMod& full = AddIntMod(1, IntModEnvelope, {});
    for (int t = 0; t < ModTargetCount; ++t)
        full.targets[t] = {2, -1, 1.0f};
    full.targetCount = ModTargetCount;
    AddIntMod(2, IntModLfo, {});
    AddIntMod(5, IntModLegacyXSync, {{16, 4, 0.7f}, {7, -1}}).modIdx = 0;
    AddIntMod(6, IntModLegacyXSync, {{18, 3, 0.2f}}).modIdx = 1;
    // Two receivers that cannot take a target: index 16 lies past the last slot, and slot 9 holds
    // no record. The XSync records are removed all the same, as is the one aimed at the full list.
    AddIntMod(7, IntModLegacyXSync, {{19, 3}}).modIdx = 16;
    AddIntMod(8, IntModLegacyXSync, {{19, 3}}).modIdx = 9;
    AddIntMod(10, IntModLegacyXSync, {{2, -1, 0.5f}}).modIdx = 2;
    AddIntMod(11, IntModLegacyXSync, {{0, -1}}).modIdx = 0;
    EXPECT_TRUE(group->MergeLegacyXSyncModulators());
    EXPECT_EQ((std::vector<int>{6, 16}), Tags(group->intMods[0]));
    EXPECT_EQ(4, group->intMods[0]->targets[1].targetObjIdx);
    EXPECT_EQ(0.7f, group->intMods[0]->targets[1].intensity);
    EXPECT_EQ(ModTargetCount, group->intMods[1]->targetCount) << "a full list takes nothing";
    EXPECT_EQ(2, group->intMods[1]->targets[15].target);
    EXPECT_EQ((std::vector<int>{2}), Tags(group->intMods[2])) << "a record without targets of its own receives";
    for (int i : {5, 6, 7, 8, 10})
        EXPECT_EQ(nullptr, group->intMods[i]) << i;
    EXPECT_NE(nullptr, group->intMods[11]) << "an XSync record without a target is no module";
    EXPECT_FALSE(group->MergeLegacyXSyncModulators()) << "nothing left to merge";
}

TEST_F(GroupLegacy, OldStepModulatorsOnPitchAloneTurnTheSignOfTheirIntensityTargets)
{
    // The step modulator sits in slot 2, so targets with tag 16 and object index 2 are the ones to
    // turn. Slot 3, tag 17 and the inactive source are the near misses.
    IntMod& step = AddIntMod(2, IntModStepModulator, {{6, -1}});
    step.arpegg.version = 0x60;
    AddIntMod(0, IntModLfo, {{16, 2, 0.5f}, {16, 3, 0.5f}, {17, 2, 0.5f}});
    AddExtMod(4, ExtModSourceMidiCC, {{2, -1}, {16, 2, 0.25f}});
    AddExtMod(5, ExtModSourceMidiCC, {{16, 2, 0.25f}}).active = 0;
    EXPECT_TRUE(group->FixLegacyStepModPitchIntensity());
    EXPECT_EQ(-0.5f, group->intMods[0]->targets[0].intensity);
    EXPECT_EQ(0.5f, group->intMods[0]->targets[1].intensity) << "another slot";
    EXPECT_EQ(0.5f, group->intMods[0]->targets[2].intensity) << "the upper intensity";
    EXPECT_EQ(-0.25f, group->extMods[4]->targets[1].intensity);
    EXPECT_EQ(0.25f, group->extMods[5]->targets[0].intensity) << "a source not in use";

    // From here on the intensity is already -0.5, and another turn would show as +0.5. The result
    // is true even when there is nothing to turn; it is false just for the old step modulator that
    // mixes pitch with another target.
    step.arpegg.version = 0x70;
    EXPECT_TRUE(group->FixLegacyStepModPitchIntensity());
    EXPECT_EQ(-0.5f, group->intMods[0]->targets[0].intensity) << "a current step modulator";

    step.arpegg.version = 0x60;
    SetTargets(step.targets, step.targetCount, {{6, -1}, {2, -1}});
    EXPECT_FALSE(group->FixLegacyStepModPitchIntensity());
    EXPECT_EQ(-0.5f, group->intMods[0]->targets[0].intensity) << "pitch among other targets: unchanged";

    SetTargets(step.targets, step.targetCount, {{2, -1}});
    EXPECT_TRUE(group->FixLegacyStepModPitchIntensity());
    EXPECT_EQ(-0.5f, group->intMods[0]->targets[0].intensity) << "no pitch target";
}

TEST_F(GroupLegacy, OldSourcesOnAnIntensityMoveToTheUpperIntensity)
{
    // Slot 3 runs in mode 2, slot 4 in mode 1 and slot 5 stays empty. A controller keeps tag 16 on
    // the mode-2 slot and moves to 17 on the other two, while key position and the release-trigger
    // counter move even on mode 2.
    PutRunningModulator(3, 2);
    PutRunningModulator(4, 1);
    struct Case {
        const char* what;
        uint8_t source;
        Target first;
        uint16_t version;
        int expected;
    } const cases[] = {
        {"key position on a mode-2 modulator", ExtModSourceKeyPos, {16, 3}, 0x70, 17},
        {"release-trigger counter on a mode-2 modulator", ExtModSourceRlsTrigCounter, {16, 3}, 0x70, 17},
        {"controller on a mode-2 modulator", ExtModSourceMidiCC, {16, 3}, 0x70, 16},
        {"controller on a mode-1 modulator", ExtModSourceMidiCC, {16, 4}, 0x70, 17},
        {"controller on an empty slot", ExtModSourceMidiCC, {16, 5}, 0x70, 17},
        {"current version", ExtModSourceKeyPos, {16, 4}, 0x80, 16},
        {"other first target", ExtModSourceKeyPos, {2, -1}, 0x70, 2},
    };
    for (const Case& c : cases) {
        // The second target would qualify by its tag and slot, yet must remain 16 in each case:
        // the move concerns the first target alone.
        ExtMod& source = AddExtMod(0, c.source, {c.first, {16, 4}});
        source.version = c.version;
        group->FixLegacyExtModIntensityTarget();
        EXPECT_EQ(c.expected, source.targets[0].target) << c.what;
        EXPECT_EQ(16, source.targets[1].target) << c.what;
    }
}

TEST_F(GroupLegacy, OldEffectIntensitiesTakeTheCurrentScale)
{
    // The rate matters for tag 49 alone: 0.8 × (1 − 0.75) × 0.5 gives 0.1, with the same factor of
    // one half as in the down-sampling test.
    engine.sampleRate = 32000.0f;
    AddInsert(0, EffectDistortion).distortion.drive = 0.25f;
    EffectSlot& loFi = AddInsert(1, EffectLoFi);
    loFi.loFi.bits = 0.75f;
    loFi.loFi.downSample = 0.75f;
    loFi.loFi.noiseLevel = 0.25f;
    AddInsert(2, EffectFilter, 5);
    // The other scaled cases use the room left above the insert's own value: drive 0.25 gives 0.8
    // × 0.75 = 0.6 and bits 0.75 gives 0.8 × 0.25 = 0.2. Tag 42 is halved although slot 7 is
    // empty. A slot holding a different effect, or index 8 or -1, leaves 0.8 as it is.
    struct Case {
        Target target;
        float expected;
    } const cases[] = {
        {{39, 0, 0.8f}, 0.6f},   {{42, 7, 0.8f}, 0.4f},  {{48, 1, 0.8f}, 0.2f}, {{49, 1, 0.8f}, 0.1f},
        {{50, 1, 0.8f}, 0.6f},   {{39, 1, 0.8f}, 0.8f},  {{48, 0, 0.8f}, 0.8f}, {{48, 8, 0.8f}, 0.8f},
        {{48, -1, 0.8f}, 0.8f},  {{23, 2, 0.8f}, 0.8f},  {{6, -1, 0.8f}, 0.8f},
    };
    for (const Case& c : cases) {
        IntMod& old = AddIntMod(0, IntModLfo, {{6, -1, 0.8f}, c.target});
        old.version = 0x50;
        IntMod& current = AddIntMod(1, IntModLfo, {{6, -1, 0.8f}, c.target});
        ExtMod& oldSource = AddExtMod(0, ExtModSourceMidiCC, {c.target, c.target});
        // Version 0x80 still counts as old for this conversion, although the upper-intensity move
        // above treats it as current; each conversion has its own limit.
        oldSource.version = 0x80;
        ExtMod& currentSource = AddExtMod(1, ExtModSourceMidiCC, {c.target});
        group->ScaleLegacyTargetIntensities();
        const int tag = c.target.tag;
        EXPECT_FLOAT_EQ(c.expected, old.targets[1].intensity) << tag;
        EXPECT_FLOAT_EQ(0.8f, old.targets[0].intensity) << tag;
        EXPECT_FLOAT_EQ(0.8f, current.targets[1].intensity) << tag;
        EXPECT_FLOAT_EQ(c.expected, oldSource.targets[0].intensity) << tag;
        EXPECT_FLOAT_EQ(0.8f, oldSource.targets[1].intensity) << tag << ": only the first target of a source";
        EXPECT_FLOAT_EQ(0.8f, currentSource.targets[0].intensity) << tag;
    }
}

} // namespace GroupLegacyTestScope
} // namespace

/*
 * Checks how a group finds the modulator record that matches a given pattern, and how it prunes
 * targets that their object cannot serve. The fixture owns a fresh group for each test, and its
 * records are filled by index through the shared builders. The lookup test varies a pattern kept
 * outside the group and compares the index found. The pruning test sets up effect slots and
 * records first, prunes once, then reads the surviving tags back.
 */
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/engine/ModulatorRecordBuilders.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace GroupModulatorRecordsTestScope {

// Groups here come from NewModelObject, so the owning pointer must hand them to DeleteModelObject;
// the default deleter would call plain delete.
struct GroupDeleter {
    void operator()(Group* g) const { DeleteModelObject(g); }
};

using ModulatorRecordBuilders::SetTargets;
using ModulatorRecordBuilders::Target;

class GroupModulatorRecords : public ::testing::Test {
protected:
    IntMod& AddIntMod(int32_t i, int32_t kind, int32_t subtype, std::initializer_list<Target> targets)
    {
        return ModulatorRecordBuilders::AddIntMod(*group, i, kind, subtype, targets);
    }
    ExtMod& AddExtMod(int32_t i, uint8_t source, std::initializer_list<Target> targets)
    {
        return ModulatorRecordBuilders::AddExtMod(*group, i, source, targets);
    }
    // Keeps the stored order, so a comparison also proves the order of the survivors. A null
    // record gives an empty list.
    static std::vector<int> Tags(const IntMod* record)
    {
        std::vector<int> tags;
        for (int32_t t = 0; record != nullptr && t < record->targetCount; ++t)
            tags.push_back(record->targets[t].target);
        return tags;
    }

    std::unique_ptr<Group, GroupDeleter> group{NewModelObject<Group>()};
};

TEST_F(GroupModulatorRecords, LookupsMatchClassTargetsAndGivenObjectIndexes)
{
    // Record 0 equals the first pattern below target for target, yet the answer must be -1.
    // Records 2 and 3 are equal, so the lower index has to win.
    AddIntMod(0, IntModLfo, 0, {{0, -1}, {0, -1}, {0, -1}});
    AddIntMod(1, IntModLfo, 1, {{6, -1}});
    AddIntMod(2, IntModLfo, 0, {{6, -1}});
    AddIntMod(3, IntModLfo, 0, {{6, -1}});
    AddExtMod(0, ExtModSourceMidiCC, {{16, 1}});
    AddExtMod(1, ExtModSourceMidiCC, {{16, 2}});
    AddExtMod(2, ExtModSourceVelocity, {{16, 2}});

    IntMod* pattern = nullptr;
    ProvideIntMod(pattern);
    struct IntCase {
        const char* what;
        int32_t kind, subtype;
        std::initializer_list<Target> targets;
        int expected;
    } const intCases[] = {
        {"a record whose targets are all empty is skipped", IntModLfo, 0, {{0, -1}, {0, -1}, {0, -1}}, -1},
        {"the first of two equal records", IntModLfo, 0, {{6, -1}}, 2},
        {"another waveform", IntModLfo, 1, {{6, -1}}, 1},
        {"another kind", IntModEnvelope, 0, {{6, -1}}, -1},
        {"another count", IntModLfo, 0, {{6, -1}, {2, -1}}, -1},
        {"another tag", IntModLfo, 0, {{2, -1}}, -1},
    };
    for (const IntCase& c : intCases) {
        pattern->kind = c.kind;
        // The subtype goes into both members, so one table can serve either kind.
        pattern->lfo.type = pattern->envelope.type = c.subtype;
        SetTargets(pattern->targets, pattern->targetCount, c.targets);
        EXPECT_EQ(c.expected, group->FindIntMod(*pattern)) << c.what;
    }
    pattern->kind = IntModLfo;
    pattern->lfo.type = 0;
    SetTargets(pattern->targets, pattern->targetCount, {{6, -1}});
    pattern->targets[0].intensity = 0.9f;
    EXPECT_EQ(2, group->FindIntMod(*pattern)) << "intensities are not compared";
    DeleteModelObject(pattern);

    ExtMod* source = nullptr;
    ProvideExtMod(source);
    source->active = 1;
    source->source = ExtModSourceMidiCC;
    // Index -1 in the pattern accepts a target on whichever object, so {16, -1} finds record 0. A
    // given index must agree: {16, 2} passes over record 0, whose index is 1, and finds record 1.
    const std::pair<Target, int> extCases[] = {{{16, -1}, 0}, {{16, 2}, 1}, {{16, 1}, 0}, {{16, 3}, -1}, {{17, -1}, -1}};
    for (const auto& [target, expected] : extCases) {
        SetTargets(source->targets, source->targetCount, {target});
        EXPECT_EQ(expected, group->FindExtMod(*source)) << target.tag << " on " << target.index;
    }
    source->source = ExtModSourceVelocity;
    SetTargets(source->targets, source->targetCount, {{16, -1}});
    EXPECT_EQ(2, group->FindExtMod(*source)) << "the source is part of the class";
    DeleteModelObject(source);
}

TEST_F(GroupModulatorRecords, PruningDropsTargetsWhoseObjectLacksTheParameter)
{
    // Of the three targets with tag 39 below, the one on slot 1 survives. Tag 42 on that same slot
    // goes, because the distortion lacks it.
    ProvideEffectSlot(group->insertFx[1])->effectType = EffectDistortion;
    ProvideEffectSlot(group->insertFx[2])->effectType = EffectEmpty;
    AddIntMod(0, IntModLfo, 0, {{2, -1}, {30, 3}, {39, 1}, {39, 2}, {39, 9}, {42, 1}, {20, 7}, {70, 7}});
    AddIntMod(1, IntModEnvelope, 0, {{30, 3}});
    // For tag 16 the index names another modulator record. The survivor is the one on record 0:
    // the expected list has 16 ahead of 18, and the other two stand behind 18 here.
    AddIntMod(2, IntModStepModulator, 0, {{16, 0}, {18, 0}, {19, 0}, {16, 16}, {16, 6}, {73, 0}, {97, 2}});
    AddIntMod(3, IntModLfo, 0, {{0, -1}, {0, -1}});
    AddIntMod(4, IntModLfo, 0, {{16, 3}, {6, -1}});
    AddIntMod(5, IntModEnvelope, 0, {{2, -1}});
    AddExtMod(0, ExtModSourceMidiCC, {{18, 5}});
    AddExtMod(1, ExtModSourceMidiCC, {{17, 2}, {39, 1}});
    group->PruneModulatorTargets();
    EXPECT_EQ((std::vector<int>{2, 39, 20, 70}), Tags(group->intMods[0]));
    EXPECT_EQ(1, group->intMods[0]->targets[1].targetObjIdx);
    // An emptied record leaves null at its index and the later ones do not move up, so indexes
    // held by other targets stay valid.
    EXPECT_EQ(nullptr, group->intMods[1]) << "its only target was on an empty slot";
    EXPECT_EQ((std::vector<int>{16, 18, 97}), Tags(group->intMods[2]));
    EXPECT_EQ(2, group->intMods[3]->targetCount) << "a record that is not used is left alone";
    EXPECT_EQ((std::vector<int>{6}), Tags(group->intMods[4])) << "the record on slot 3 is not used";
    EXPECT_EQ(nullptr, group->extMods[0]) << "an envelope has no speed";
    ASSERT_NE(nullptr, group->extMods[1]);
    EXPECT_EQ(2, group->extMods[1]->targetCount);
}

} // namespace GroupModulatorRecordsTestScope
} // namespace

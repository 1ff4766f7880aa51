/*
 * Checks that WriteExternalModulators reaches every running source it should and no other. Two
 * groups hold three sources, and three voices in one linked list carry clones of them, the last
 * voice belonging to the other group. Each write names a group, a source kind and a controller
 * number, and the test then compares the target fields of the group objects and of the clones.
 */
#include "engine/processing/DspObjectCreation.h"
#include "engine/core/ExternalSources.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/ExternalModulator.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Groups come from NewModelObject, so they must go back through DeleteModelObject instead of plain
// delete.
struct ExternalWriteGroupDeleter {
    void operator()(Group* g) const { DeleteModelObject(g); }
};

// A group whose external slot holds a running source of that kind.
ExternalModulator& AddRunningSource(Group& group, int32_t slot, uint8_t source, uint8_t cc)
{
    ExtMod* record = ProvideExtMod(group.extMods[slot]);
    record->active = 1;
    record->source = source;
    record->ccNumber = cc;
    // External objects sit behind the internal ones in modulatorObjects: record 5 pairs with
    // object IntModCount + 5.
    DspSlot& objectSlot = group.modulatorObjects[Group::IntModCount + slot];
    CreateExternalModulator(objectSlot);
    auto* object = static_cast<ExternalModulator*>(objectSlot.object);
    object->classId = record->GetModuleClassId();
    object->SetSampleRate(48000.0f);
    objectSlot.inUse = true;
    return *object;
}

TEST(ExternalModulatorWrite, EventValuesReachTheGroupObjectAndEveryVoiceCopy)
{
    std::unique_ptr<Group, ExternalWriteGroupDeleter> group(NewModelObject<Group>()), other(NewModelObject<Group>());
    ASSERT_TRUE(group && other);
    ExternalModulator& bend = AddRunningSource(*group, 5, ExtModSourcePitchBend, 0);
    ExternalModulator& wheel = AddRunningSource(*group, 9, ExtModSourceMidiCC, 1);
    ExternalModulator& elsewhere = AddRunningSource(*other, 5, ExtModSourcePitchBend, 0);
    float table[ExternalModulator::TablePoints];
    for (int32_t i = 0; i < ExternalModulator::TablePoints; ++i)
        table[i] = float(i) / 64.0f - 1.0f;
    ASSERT_TRUE(bend.SetTable(table));

    alignas(16) unsigned char memory[3][sizeof(ExternalModulator) + 16];
    Voice first, second, third;
    first.group = group.get();
    second.group = group.get();
    third.group = other.get();
    first.modulators[0] = bend.CloneInto(memory[0]);
    first.modulatorCount = 1;
    second.modulators[0] = wheel.CloneInto(memory[1]);
    second.modulatorCount = 1;
    third.modulators[0] = elsewhere.CloneInto(memory[2]);
    third.modulatorCount = 1;
    first.next = &second;
    second.next = &third;

    // With a table set, the result comes from position 96 and fraction 0.25, not from the value
    // 0.0. table[96] is 0.5 and table[97] is 0.515625, so the target is 0.50390625.
    WriteExternalModulators(*group, &first, ExtModSourcePitchBend, -1, 0.0f, 96, 0.25f);
    const float expected = table[96] + 0.25f * (table[97] - table[96]);
    EXPECT_EQ(expected, bend.target);
    EXPECT_EQ(1, bend.targetWritten);
    EXPECT_EQ(expected, static_cast<ExternalModulator*>(first.modulators[0])->target);
    // This voice is in the same list with the same source kind, so only its group pointer keeps it
    // out.
    EXPECT_EQ(0.0f, static_cast<ExternalModulator*>(third.modulators[0])->target) << "another group's voice";
    EXPECT_EQ(0.0f, elsewhere.target);
    EXPECT_EQ(0.0f, wheel.target);

    // A controller reaches the source of its number only.
    WriteExternalModulators(*group, &first, ExtModSourceMidiCC, 7, 0.9f, 114, 0.0f);
    EXPECT_EQ(0.0f, wheel.target);
    // The wheel has no table, so 0.9 itself is expected.
    WriteExternalModulators(*group, &first, ExtModSourceMidiCC, 1, 0.9f, 114, 0.0f);
    EXPECT_EQ(0.9f, wheel.target);
    EXPECT_EQ(0.9f, static_cast<ExternalModulator*>(second.modulators[0])->target);
    EXPECT_EQ(expected, bend.target);
}

} // namespace

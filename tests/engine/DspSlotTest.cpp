/*
 * Checks how a DspSlot, its creation functions and the model heap work together: a creation
 * function allocates an object from the heap ModelHeap points to, and stores its pointer and class
 * size in the slot. Clearing gives the memory back and zeroes both. The slot's in-use flag is set
 * by the owner, not by creation, and guards the object against being replaced. The last test uses
 * whole engines to check the serial counter for objects.
 */
#include "engine/processing/DspObjectCreation.h"
#include "engine/modules/DspSlot.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/EnvelopeFollower.h"
#include "modulation/ExternalModulator.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/GlideModulator.h"
#include "modulation/LfoMultiModulator.h"
#include "modulation/LfoSineModulator.h"
#include "modulation/StepModulator.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(DspSlot, CreatesAnObjectOfTheClassAndClearsIt)
{
    DspSlot slot;
    CreateDbdEnvelope(slot);
    ASSERT_NE(nullptr, slot.object);
    EXPECT_NE(nullptr, dynamic_cast<DbdEnvelope*>(slot.object));
    EXPECT_EQ(int32_t(sizeof(DbdEnvelope)), slot.size);
    EXPECT_EQ(slot.object->GetObjectSize(), slot.size);
    EXPECT_EQ(-1, slot.object->classId) << "the owner sets the class id";
    EXPECT_EQ(-1, slot.object->index) << "and the serial";
    EXPECT_FALSE(slot.inUse);
    EXPECT_FALSE(slot.IsActive());
    int64_t used = ModelHeap->GetUsedSize();
    slot.Clear();
    EXPECT_EQ(nullptr, slot.object);
    EXPECT_EQ(0, slot.size);
    EXPECT_LT(ModelHeap->GetUsedSize(), used);
}

template <typename T>
bool HoldsClass(const DspSlot& slot)
{
    // The cast alone would also accept a class derived from T, so the size must match too. An
    // empty slot gives false, since casting a null pointer yields null.
    return dynamic_cast<T*>(slot.object) != nullptr && slot.size == int32_t(sizeof(T));
}

TEST(DspSlot, EveryModulatorClassHasItsCreationOperation)
{
    struct Case {
        void (*create)(DspSlot&);
        bool (*holds)(const DspSlot&);
    };
    const Case cases[] = {
        {CreateFlexEnvelope, HoldsClass<FlexEnvelope>},
        {CreateLfoSineModulator, HoldsClass<LfoSineModulator>},
        {CreateLfoRectangleModulator, HoldsClass<LfoRectangleModulator>},
        {CreateLfoTriangleModulator, HoldsClass<LfoTriangleModulator>},
        {CreateLfoSawtoothModulator, HoldsClass<LfoSawtoothModulator>},
        {CreateLfoRandomModulator, HoldsClass<LfoRandomModulator>},
        {CreateLfoMultiModulator, HoldsClass<LfoMultiModulator>},
        {CreateStepModulator, HoldsClass<StepModulator>},
        {CreateEnvelopeFollower, HoldsClass<EnvelopeFollower>},
        {CreateGlideModulator, HoldsClass<GlideModulator>},
        {CreateExternalModulator, HoldsClass<ExternalModulator>},
    };
    for (const Case& c : cases) {
        DspSlot slot;
        c.create(slot);
        // The row number is the distance of c from the array's start, so c must stay a reference;
        // 2 means the rectangle LFO.
        EXPECT_TRUE(c.holds(slot)) << int(&c - cases);
        EXPECT_EQ(-1, slot.object->classId);
        EXPECT_FALSE(slot.inUse);
        slot.Clear();
        EXPECT_EQ(nullptr, slot.object);
    }
}

TEST(DspSlot, CreatingIntoAnActiveSlotDoesNothing)
{
    DspSlot slot;
    CreateAhdsrEnvelope(slot);
    DspObject* object = slot.object;
    slot.inUse = true;
    CreateDbdEnvelope(slot);
    EXPECT_EQ(object, slot.object);
    EXPECT_EQ(int32_t(sizeof(AhdsrEnvelope)), slot.size);
    EXPECT_TRUE(slot.IsActive());
    // Not in use: a new object replaces the pointer, so owners destroy the
    // old one first.
    slot.inUse = false;
    CreateDbdEnvelope(slot);
    // The first object is still allocated here, so the new one cannot have its address; deleting
    // it earlier could make this check fail by chance.
    EXPECT_NE(object, slot.object);
    EXPECT_NE(nullptr, dynamic_cast<DbdEnvelope*>(slot.object));
    EXPECT_EQ(int32_t(sizeof(DbdEnvelope)), slot.size);
    DeleteModelObject(object);
    slot.Reset();
    EXPECT_FALSE(slot.HoldsObject());
}

TEST(DspSlot, AFailedAllocationLeavesNoObjectButTheClassSize)
{
    MemoryHeap full;
    full.SetDefaultChunkSize(4096);
    full.AddChunk(0);
    full.SetFixed(true);
    // Uses up the single chunk; the loop ends only because the fixed heap does not grow.
    while (full.Allocate(16) != nullptr) {
    }
    MemoryHeap* engineHeap = ModelHeap;
    ModelHeap = &full;
    DspSlot slot;
    CreateAhdsrEnvelope(slot);
    // Restored before the checks, as the global must not keep pointing to a local heap.
    ModelHeap = engineHeap;
    EXPECT_EQ(nullptr, slot.object);
    EXPECT_EQ(int32_t(sizeof(AhdsrEnvelope)), slot.size);
    EXPECT_FALSE(slot.IsActive());
    slot.inUse = true;
    // The flag alone does not make a slot active; it needs an object as well.
    EXPECT_FALSE(slot.IsActive());
    slot.Clear();
    EXPECT_EQ(0, slot.size);
}

TEST(DspSlot, SerialsAreConsecutivePerEngine)
{
    auto a = MakeEngine();
    auto b = MakeEngine();
    EXPECT_EQ(1, a->NewDspObjectSerial());
    EXPECT_EQ(2, a->NewDspObjectSerial());
    // A counter shared by both engines would give 3 here.
    EXPECT_EQ(1, b->NewDspObjectSerial());
    EXPECT_EQ(3, a->NewDspObjectSerial());
    EXPECT_EQ(2, b->NewDspObjectSerial());
}

} // namespace

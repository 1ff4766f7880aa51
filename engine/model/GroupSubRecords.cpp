/*
 * Allocates the records and brings them to their defaults. The Provide functions take the table
 * entry by reference: a missing record is stored straight into it, and an existing one is reset in
 * place, so pointers to it stay valid.
 */
#include "engine/model/GroupSubRecords.h"

#include "engine/modules/EffectSlot.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/modules/ModulatorRecords.h"

EffectSlot* NewEffectSlot() { return NewModelObject<EffectSlot>(); }
IntMod* NewIntMod() { return NewModelObject<IntMod>(); }
ExtMod* NewExtMod() { return NewModelObject<ExtMod>(); }

void DeleteEffectSlot(EffectSlot** slots, int index)
{
    DeleteModelObjectAt(slots[index]);
}

EffectSlot* ProvideEffectSlot(EffectSlot*& slot)
{
    if (slot == nullptr)
        slot = NewEffectSlot();
    // Tested again because the allocation above may have failed.
    if (slot != nullptr)
        slot->SetDefaults();
    return slot;
}

IntMod* ProvideIntMod(IntMod*& slot)
{
    if (slot == nullptr)
        slot = NewIntMod();
    if (slot != nullptr)
        slot->Reset();
    return slot;
}

ExtMod* ProvideExtMod(ExtMod*& slot)
{
    if (slot == nullptr)
        slot = NewExtMod();
    if (slot != nullptr)
        slot->Reset();
    return slot;
}

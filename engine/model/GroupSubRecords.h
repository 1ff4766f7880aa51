#pragma once
// Creation and deletion of the records that groups and instruments keep as
// pointers into the engine memory heap: effect slots and modulator records.
// The New routines answer null when the heap has no room and leave the
// defaults to the caller, which resets the record whether it is new or
// reused.

#include <cstdint>

class EffectSlot;
class IntMod;
class ExtMod;

EffectSlot* NewEffectSlot();
IntMod* NewIntMod();
ExtMod* NewExtMod();

// Destroys the record at slots[index] and empties the entry; a null entry
// is left alone.
void DeleteEffectSlot(EffectSlot** slots, int index);

// The record of the slot, created when missing, then reset to the defaults.
// Null, with the slot left empty, when the heap has no room.
EffectSlot* ProvideEffectSlot(EffectSlot*& slot);
IntMod* ProvideIntMod(IntMod*& slot);
ExtMod* ProvideExtMod(ExtMod*& slot);
// The same for position i of a chain (the 8 insert or send slots of an
// instrument or group), under the name the editing operations use.
inline EffectSlot* ResetEffectSlot(EffectSlot** slots, int i) { return ProvideEffectSlot(slots[i]); }

#pragma once
// Where the first-generation loader's effect elements land: each becomes the
// effect of a slot in the chain of an instrument, a group or an output
// channel, its block read by formats/legacy/LegacyEffectEntries.h; a group's other
// module elements (send levels, offsets, source, start criteria) go to their
// records. Only records are filled: the loader rebuilds the running objects
// when the owner is complete. kind is the element's LegacyElementKind; a kind
// that a reader does not place changes nothing.
//
// An insert element (Filter, Compressor, Inverter, Lo-Fi, Shaper, Stereo,
// Distortion, FXFilter) goes to the first free slot from its
// "executionOrder" (1..8, else 1) on, or is dropped when slots from there to
// the last hold effects; a module preset's target slot (0..7, or -1 for
// none) then takes it in place of the free one, and any other target places
// nothing. Its "bypass" and "outLevel" (1 when missing)
// are the slot's. A new slot comes from the engine memory heap; with no room
// the element is dropped. A slot the element takes is reset first, except in
// an output channel. Values are then held to their ranges as the XML reader
// holds them.

#include "formats/legacy/LegacyEntries.h"

#include <cstdint>

class Group;
class Instrument;
class InstrumentRack;

// Insert kinds go to the insert chain. Send kinds (Delay, Chorus, Flanger,
// Phaser, Reverb) replace the effect in targetSlot, or without one (-1) in
// their own send slot (0..4 in that order), of the send chain, or of the
// insert chain when a preset aims at it; "returnLevel" (1 when missing) is
// their level. A target slot outside 0..7 (other than -1) places nothing.
void ReadLegacyEffect(Instrument& instrument, const LegacyEntry* list, int32_t kind, uint16_t elementVersion,
                      int32_t targetSlot, bool toInsertChain);
// Any effect kind into insert slot 0..3 of output channel 0..63 (outside
// them nothing), without search or reset: the type, the block read with
// the enclosing program's version and the level ("outLevel", or
// "returnLevel" for send kinds, 0 when missing); the bypass stays.
void ReadLegacyOutputEffect(InstrumentRack& rack, const LegacyEntry* list, int32_t kind, uint16_t programVersion,
                            int32_t channel, int32_t slot);
// Insert kinds into the group's insert chain (index: a preset's target
// slot, or -1); send levels, offsets, the source (at the engine's sample
// rate) and start criteria record index (0..3, any other reads record 0)
// into the group's records. Send kinds make no group effect.
void ReadLegacyModule(Group& group, const LegacyEntry* list, int32_t kind, uint16_t elementVersion, int32_t index);

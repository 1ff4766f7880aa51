#pragma once
// The settings of an insert slot without a table row (ids 246..272): the
// effect and filter type, the bypass switch, the discrete settings of the
// Distortion, Compressor, Inverter and Stereo Modeller, and the Surround
// Panner's switches, amounts, algorithm, speaker setup and the positions,
// roles and counts of its speakers and sources. One table gives each id its
// field and how the value word fills it (integer, byte, float), for the
// reads of every context, the instrument-context write and the store of a
// group write. Values are stored without conversion.
//
// The element names the speaker or source of ids 265..267 and 269..271;
// an element outside 0..15, or a count outside 0..16 for ids 268 and 272,
// stores nothing and reads 0 (patch files and automation carry these
// numbers unchecked).

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

class EffectSlot;

bool IsEffectSlotProperty(int32_t id);

// Stores the value word into the slot; false where nothing was stored (the
// filter type of a slot that is no filter, the sources-changed flag, an
// index or count out of range, a distortion type or compressor model that
// has no name). The caller holds the engine lock.
bool StoreEffectSlotProperty(EffectSlot& slot, int32_t id, float word, int32_t element);

// Reading the sources-changed flag (255) clears it.
ParameterValue ReadEffectSlotProperty(const ParameterTargets& targets, int32_t id, int32_t element);

// Clears changed where nothing was stored, except for id 255, whose write
// stores nothing and rebuilds like an id without a case.
void WriteEffectSlotProperty(InstrumentWrite& write);

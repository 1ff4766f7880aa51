#pragma once
// The parameters of the insert effects Distortion, Lo-Fi, Stereo Modeller,
// Saturation, Compressor, Limiter and Surround Panner (tags 43..76): one
// table gives each tag its effect and its field of the slot's block of that
// effect, for the reads of every context, the instrument-context write and
// the store a group write makes.

#include "engine/parametertable/ParameterValue.h"
#include "engine/parameters/ParameterWrite.h"

#include <cstdint>

class EffectSlot;

bool IsInsertEffectParameter(int32_t id);

// Stores the native value into the tag's field whatever effect the slot
// runs (a dormant block takes it for later); a bit depth above 15 and a
// sample-rate fraction above 15999 are stored as 0. The caller holds the
// engine lock.
void StoreInsertEffectParameter(EffectSlot& slot, int32_t id, float native);

// The integer 0 unless the insert slot runs the tag's effect.
ParameterValue ReadInsertEffectParameter(const ParameterTargets& targets, int32_t id, ValueForm form);

// Clears changed where there is no slot.
void WriteInsertEffectParameter(InstrumentWrite& write);

#pragma once
// Seeded random effect slots and chains as a load keeps them: every field
// the effect elements store set from any finite float bit pattern or
// integer and held to its range as the reader holds it, a filter of a named
// subtype, a panner whose speakers follow its layout preset, a convolution
// naming an impulse file that exists.

#include "engine/modules/EffectSlot.h"

#include <cstdint>

class Path;
class Random;

// The effect types a slot can be written with.
inline constexpr int32_t WrittenEffectTypes[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20};

// The slot reset, then holding an effect of the type.
void FillRandomEffect(EffectSlot& slot, Random& r, int32_t type, const Path& impulse);

// A chain of count slots as the loader accepts it: at most one surround
// panner; sendChain: send effects only; groupChain: no send effect. Slots
// are created from the heap where missing; about a third stay empty.
void FillRandomEffectChain(EffectSlot** slots, int count, Random& r, bool groupChain, bool sendChain,
                           const Path& impulse);
// The same over slots held in place (an output's).
void FillRandomEffectChain(EffectSlot* slots, int count, Random& r, const Path& impulse);

#pragma once
// How a voice's insert chain reads: which of its modules run, and where its
// group's amplifier splits it. The voice's render, its filter lanes and its
// gain ceiling all read the chain this one way.

#include "effects/base/DspModule.h"

#include <cstdint>

struct Voice;

// A module of the chain runs: it is there and not bypassed.
inline bool InsertInUse(const DspModule* module) { return module != nullptr && !module->bypass; }
// The slots before the amplifier: the group's split point held to the
// chain; the whole chain for a voice without a group.
int32_t InsertsBeforeAmplifier(const Voice& voice);
// The first slot of begin … end − 1 whose module runs; −1 for none.
int32_t FirstInsertInUse(const Voice& voice, int32_t begin, int32_t end);

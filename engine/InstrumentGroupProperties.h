#pragma once
// The instrument's key and velocity range and controller handling (ids
// 198..201, 207..210) and the group's voice group, release triggers,
// interpolation, split point, playback-mode switches and start criteria
// (202..206, 211, 212, 223..230, 233..243): one table gives each id its
// context, its field and how the value word fills it, for the reads of both
// contexts, the instrument-context write and the store of a group write.
// The start-criteria ids take the sub-index as the criterion, 0..3; outside
// it they store nothing and read 0.

#include "engine/ParameterValue.h"
#include "engine/ParameterWrite.h"

#include <cstdint>

class Group;

bool IsInstrumentGroupProperty(int32_t id);

// An instrument id in the instrument context, a group id in the group
// context; the integer 0 otherwise.
ParameterValue ReadInstrumentGroupProperty(const ParameterTargets& targets, int32_t id, int32_t subIndex);

// The group fields of a group write, stored as the read gives them back:
// 228 inverted, 239 only while the criterion's mode is 3, 227 the note value
// of the speed only in playback modes 1, 2, 4 and 5. The playback mode (223)
// is stored as given; its checks and reloads belong to the group write.
// False where nothing was stored. The caller holds the engine lock.
bool StoreGroupProperty(Group& group, int32_t id, int32_t subIndex, float word);

// The instrument ids: 198..201 store the low byte, 207 the low 16 bits, 208
// the integer, 209 and 210 the low byte; 207..210 then ask for the scripts'
// recompile. Group ids store nothing here.
void WriteInstrumentProperty(InstrumentWrite& write);

// A write the audio thread must not run itself: one that recompiles the
// instrument's scripts. It goes to the parameter-job worker.
bool IsInstrumentPropertyDeferredOnAudioThread(int32_t id, int32_t address, int32_t group);

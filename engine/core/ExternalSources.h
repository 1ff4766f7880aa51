#pragma once
// The values of a group's external modulation sources: a note start sets
// key position, velocity and the release trigger counter, a delayed release
// the release velocity, controller events the controllers, pitch bend and
// pressure. A source with a value table reads the value from it.

#include <cstdint>

class Group;
struct Voice;

// Every external source of the group of that kind (and, for MIDI
// controllers, that controller number) takes the value, or with a table the
// table's value at the index (clamped to 0..127) plus the fraction of the
// step to the next entry; each is marked updated.
void SetExternalSources(Group& group, int32_t kind, int32_t controller, float value, int32_t tableIndex,
                        float fraction);

// The group's running external modulator of every such source, and every
// copy of it in the voices listed from `voices` on, take the value (through
// the modulator's own table) as their target.
void WriteExternalModulators(Group& group, Voice* voices, int32_t kind, int32_t controller, float value,
                             int32_t tableIndex, float fraction);

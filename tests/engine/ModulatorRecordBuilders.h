// Lays a group's modulator records by hand, for the tests of what the group does with them.
#pragma once

#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/ModulatorRecords.h"

#include <cstdint>
#include <initializer_list>

namespace ModulatorRecordBuilders {

struct Target {
    int tag, index;
    float intensity = 1.0f;
};

inline void SetTargets(ModTarget* list, int32_t& count, std::initializer_list<Target> targets)
{
    count = 0;
    for (const Target& t : targets)
        list[count++] = {int16_t(t.tag), int16_t(t.index), t.intensity};
}

// An internal modulator of `kind` in slot i whose waveform or shape is `subtype`.
inline IntMod& AddIntMod(Group& group, int32_t i, int32_t kind, int32_t subtype, std::initializer_list<Target> targets)
{
    IntMod& record = *ProvideIntMod(group.intMods[i]);
    record.kind = kind;
    record.lfo.type = record.envelope.type = record.arpegg.type = record.envFollow.type = record.glide.type = subtype;
    SetTargets(record.targets, record.targetCount, targets);
    return record;
}

inline ExtMod& AddExtMod(Group& group, int32_t i, uint8_t source, std::initializer_list<Target> targets)
{
    ExtMod& record = *ProvideExtMod(group.extMods[i]);
    record.active = 1;
    record.source = source;
    SetTargets(record.targets, record.targetCount, targets);
    return record;
}

} // namespace ModulatorRecordBuilders

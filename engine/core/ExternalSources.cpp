/*
 * Brings one new source value into a group in two separate ways: into its stored modulation
 * states, and into the modulator objects already running there and in its voices. Both walks pick
 * entries by the same kind and controller test. The first looks up the table itself, while the
 * second passes value, index and fraction on.
 */
#include "engine/core/ExternalSources.h"

#include "engine/model/Group.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/ExternalModulator.h"
#include "voice/Voice.h"

#include <algorithm>

namespace {

bool IsSourceOf(const ExtMod* source, int32_t kind, int32_t controller)
{
    // The controller number counts for MIDI controllers alone; other kinds match whatever number
    // is passed.
    return source != nullptr && source->source == kind &&
           (kind != ExtModSourceMidiCC || source->ccNumber == controller);
}

} // namespace

void SetExternalSources(Group& group, int32_t kind, int32_t controller, float value, int32_t tableIndex,
                        float fraction)
{
    for (int32_t i = 0; i < Group::ExtModCount; ++i) {
        const ExtMod* source = group.GetExtMod(i);
        if (!IsSourceOf(source, kind, controller))
            continue;
        StaticModulation& state = group.modulationState[i];
        // The state's own table wins over the source's, which needs useModTable.
        const float* table = state.table != nullptr ? state.table.get()
                             : source->useModTable   ? source->modTable
                                                     : nullptr;
        if (table != nullptr) {
            int32_t index = std::clamp(tableIndex, 0, ExtMod::TablePointCount - 1);
            float v = table[index];
            // The last entry has no successor, so it is taken as it is. Between entries 0.4 and
            // 0.8, a fraction of 0.25 gives 0.5.
            if (index < ExtMod::TablePointCount - 1)
                v += std::min(fraction, 1.0f) * (table[index + 1] - table[index]);
            state.value = v;
        } else {
            state.value = value;
        }
        state.changed = 1;
    }
}

void WriteExternalModulators(Group& group, Voice* voices, int32_t kind, int32_t controller, float value,
                             int32_t tableIndex, float fraction)
{
    for (int32_t i = 0; i < Group::ExtModCount; ++i) {
        DspObject* object = group.modulatorObjects[Group::IntModCount + i].object;
        // The category test makes the cast below valid.
        if (object == nullptr || ModuleCategoryOf(object->classId) != ModuleCategoryExtMod ||
            !IsSourceOf(group.GetExtMod(i), kind, controller))
            continue;
        static_cast<ExternalModulator*>(object)->WriteTarget(value, tableIndex, fraction);
        for (Voice* voice = voices; voice != nullptr; voice = voice->next) {
            if (voice->group != &group)
                continue;
            // A voice's copy is found by its master pointer, not its position.
            for (int32_t m = 0; m < std::min<int32_t>(voice->modulatorCount, Voice::MaxModulators); ++m)
                if (voice->modulators[m] != nullptr && voice->modulators[m]->master == object)
                    static_cast<ExternalModulator*>(voice->modulators[m])->WriteTarget(value, tableIndex, fraction);
        }
    }
}

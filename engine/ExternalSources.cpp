/*
 * Passes a new controller value to the group's external modulators of one source kind, shaped
 * through a table where one applies, and marks each as updated.
 */
#include "engine/ExternalSources.h"

#include "engine/Group.h"
#include "engine/ModulatorRecords.h"

#include <algorithm>

void SetExternalSources(Group& group, int32_t kind, int32_t controller, float value, int32_t tableIndex,
                        float fraction)
{
    for (int32_t i = 0; i < Group::ExtModCount; ++i) {
        const ExtMod* source = group.GetExtMod(i);
        if (source == nullptr || source->source != kind ||
            (kind == ExtModSourceMidiCC && source->ccNumber != controller))
            continue;
        ExternalSourceState& state = group.modulationState[i];
        // The state's own table copy wins over the record's table; with neither, value is taken
        // unshaped.
        const float* table = state.tableCopy != nullptr ? state.tableCopy.get()
                             : source->useModTable   ? source->modTable
                                                     : nullptr;
        if (table != nullptr) {
            int32_t index = std::clamp(tableIndex, 0, ExtMod::TablePointCount - 1);
            float v = table[index];
            // Between points 0.4 and 0.8 a fraction of 0.25 gives 0.5; the last point has no
            // neighbour and stands as it is.
            if (index < ExtMod::TablePointCount - 1)
                v += std::min(fraction, 1.0f) * (table[index + 1] - table[index]);
            state.value = v;
        } else {
            state.value = value;
        }
        state.updated = 1;
    }
}

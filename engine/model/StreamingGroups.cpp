/*
 * Scans an instrument's zones for one in the given group whose sample path is of a special kind,
 * stopping at the first; zones without a sample are passed over.
 */
#include "engine/model/StreamingGroups.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

bool HasSampleWithSpecialPath(const Instrument& instrument, int32_t g)
{
    for (const Zone* zone : instrument.zones) {
        if (zone == nullptr || zone->groupIndex != g || zone->sample == nullptr)
            continue;
        PathKind kind = zone->sample->filePath.GetKind();
        if (kind != PathKind::FileSystem && kind != PathKind::ThroughContainer)
            return true;
    }
    return false;
}

#pragma once
// One sample slot of a Roland partial, played over one run of a patch's
// keys, becomes a zone record: ranges, tuning, loop, level, pan, the
// four-stage envelopes, filter, LFO and the modulation routings.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>

struct RolandZonePlace {
    int32_t patch = 0;   // image byte positions of the records
    int32_t partial = 0;
    int32_t slot = 0;    // the sample slot inside the partial record
    int firstKey = 0, lastKey = 0; // key slots 0..87
};

// 2 when mapped; 1 when the slot's sample has no written file.
int MapRolandZone(CVantrelStruct& zone, const ByteBuffer& image, const FileTable& table, const RolandZonePlace& place);
// Adds the partial's and patch's modulation routings. Always 2.
int MapRolandModulations(CVantrelStruct& zone, const ByteBuffer& image, const RolandZonePlace& place);

#pragma once
// One "HaSm" chunk of a HALion program as one zone record of the
// converter: sample and ranges, tune, loop, volume and pan, voices, start
// criteria, envelopes, filter and the modulation slots.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/halion/HalionProgram.h"

// Fills the zone record from the chunk at position; always 2. The sample
// file is the table row whose stored path (column 3) is the chunk's, else
// the first whose located file (column 0) has the same name ignoring case,
// else the stored path itself with the row number -1.
int MapHALionZone(CVantrelStruct& zone, const ByteBuffer& file, const FileTable& table, int32_t chunk);

// The modulation slots of a record.
int MapHALionModulations(CVantrelStruct& zone, const HalionRecord& record, const ByteBuffer& file);

// The depth index of a source code; -1 for a source without one.
int MapHALionModDepthIndex(int source);

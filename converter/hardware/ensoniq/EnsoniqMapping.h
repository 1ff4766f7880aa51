#pragma once
// One key run of an Ensoniq layer becomes a zone record: ranges, tuning,
// loop, the three six-stage envelopes, the filter, the LFOs, the patch
// select's controller range and the modulation routings.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>

struct EnsoniqZonePlace {
    int32_t layer = 0;       // layer record
    int32_t wavesample = 0;  // wavesample record
    int row = 0;             // written-files row of the zone's sample
    int lowKey = 0, highKey = 0; // MIDI notes before the instrument transpose
    int rootKey = 60;
    int fineTune = 0;
    int patchSelect = -1;    // -1: no controller condition
};

// 2 when mapped; 1 when the row names no written file, or the transposed
// keys leave the MIDI range (the zone is dropped, with a log line).
int MapEnsoniqZone(CVantrelStruct& zone, const ByteBuffer& buffer, const FileTable& table, const EnsoniqZonePlace& place);
// Adds the wavesample's modulation rows to the zone. Always 2.
int MapEnsoniqModulations(int32_t layer, CVantrelStruct& zone, const ByteBuffer& buffer, int32_t wavesample);

struct EnsoniqFilter {
    int kind = 0;   // 0 low-pass, 1 high-pass
    int cutoff = 0; // 0..127
    int envelopeAmount = 0; // -127..127
};
EnsoniqFilter MapEnsoniqFilter(int32_t wavesample, const ByteBuffer& buffer);

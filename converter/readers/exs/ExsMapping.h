#pragma once
// One EXS24 zone, its group and the instrument's parameters as one zone
// record of the converter: sample and ranges, tuning and loop, levels,
// voices, start criteria, envelopes, filter, LFOs and modulations.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/exs/ExsInstrument.h"

#include <cstdint>

// The chunks of one zone: its own, its group's (0 when it has none) and
// its sample's; groupIndex is the zone's group index as read.
struct ExsZoneSite {
    int64_t zone = 0;
    int64_t group = 0;
    int32_t sample = 0;
    int32_t groupIndex = -1;
};

// Fills the zone record; always 2. The sample file is the table row whose
// stored path (column 3) is the sample's, else the first whose located
// file (column 0) has the same name ignoring case, else the stored path.
int MapEXSZone(CVantrelStruct& zone, const ByteBuffer& file, const FileTable& table, const ExsZoneSite& site,
               const CEXSParams& params);

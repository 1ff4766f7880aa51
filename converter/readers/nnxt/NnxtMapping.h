#pragma once
// One NN-XT zone record, with its group record and the patch's first group
// record, as the converter's zone record: ranges, sample points and loop,
// round-robin partners, voices and glide, key fades, tuning, filter and its
// envelope, pitch envelope, level, amplitude envelope, the two LFOs and the
// modulation routings.

#include "converter/model/ZoneModel.h"
#include "converter/readers/nnxt/NnxtPatch.h"

#include <string_view>

// Fills the zone from zone record number zone of the body; the sample file
// and its name come from the zone's row of the written-files table. A
// group number outside the group table maps as no group. Always 2.
int MapNNXTZone(CVantrelStruct& zone, std::u16string_view samplePath, std::u16string_view sampleName,
                const ByteBuffer& file, const NnxtBody& body, int32_t zoneIndex);

// The modulation routings of the zone record at position.
int MapNNXTModulations(CVantrelStruct& zone, const ByteBuffer& file, int32_t position);

#pragma once
// One zone of an E4 voice becomes a zone record: its sample file, ranges,
// tuning, volume, pan, loop, envelopes, filter and modulation cords.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>

struct E4ZoneRange {
    int32_t lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
};

// 2 with the zone filled; 1 when the zone's sample has no written file.
int MapEmuE4Zone(CVantrelStruct& zone, const ByteBuffer& image, const FileTable& table, int32_t voice, int32_t zoneAt,
                 const E4ZoneRange& range);
void MapEmuE4Cords(CVantrelStruct& zone, const ByteBuffer& image, int32_t voice);
// The multi-stage envelope of six (rate, level) pairs at offset, from level
// 0: stage times scaled by the part of full scale each stage moves.
void BuildE4Envelope(CEnv& envelope, const ByteBuffer& image, int32_t offset);

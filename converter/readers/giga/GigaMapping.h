#pragma once
// One dimension region of a GigaStudio region becomes one zone: its sample
// row, key and velocity range, the start criteria its dimensions stand for
// (key switch, controller switch, round robin, release trigger), tuning,
// volume, pan, loop and start, envelopes, filter and bend range; then the
// velocity curves, the crossfade and the modulations of its LFOs,
// envelopes and controllers.

#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/giga/GigaFile.h"

#include <array>
#include <cstdint>
#include <vector>

// What the driver hands over for one dimension region.
struct GigaZoneSource {
    const ByteBuffer& list;        // the instrument-list buffer
    int32_t dimensionRegion = 0;   // its list's position in the buffer
    int32_t region = 0;            // the LIST "rgn " position
    int32_t instrumentGain = -1;   // the instrument's "3ewg" position, -1 without one
    const FileTable& samples;      // one row per pool entry
    int lowKey = 0, highKey = 127;
    int lowVelocity = 0, highVelocity = 127;
    int32_t poolIndex = -1;
    const GigaDimensionSet& dimensions;
    // Per used dimension, the dimension region's range on the 0..127 scale.
    std::array<int32_t, GigaMaxSlots> low{};
    std::array<int32_t, GigaMaxSlots> high{};
    const std::vector<int32_t>& releaseStartOffsets;
    // The "lart" list that follows the region, whose instrument parameters
    // hold the keyboard dimension's key range; -1 when none follows.
    int32_t keyRangeList = -1;
};

// Where MapGigaZone finds a region's keyboard key range: searched once per
// region, not once per dimension region.
int32_t FindGigaKeyRangeList(const ByteBuffer& list, int32_t region);

// 2 when the zone was filled; 1 when its sample has no file or the list
// lacks the fields (nothing to add).
int MapGigaZone(CVantrelStruct& zone, const GigaZoneSource& source);

// base: where the dimension region's fields are addressed from; start: its
// list's position (the crossfade points lie there). Always 2.
int MapGigaModulations(CVantrelStruct& zone, const ByteBuffer& list, int32_t base, int32_t start);

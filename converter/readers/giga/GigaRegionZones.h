#pragma once
// The dimension regions of one GigaStudio region that become zones: their
// velocity range, the range each used dimension covers on the 0..127 scale,
// and their sample; the right channel of a stereo pair, an empty velocity
// range, a zone beyond a dimension's zone count and, in keyboard passes, a
// dimension region of another pass make none.

#include "converter/readers/giga/GigaFile.h"

#include <array>
#include <cstdint>
#include <vector>

struct GigaDimensionZone {
    int32_t index = 0;       // the dimension region
    int32_t list = 0;        // its list's position in the buffer
    int lowVelocity = 0, highVelocity = 127;
    std::array<int32_t, GigaMaxSlots> low{};
    std::array<int32_t, GigaMaxSlots> high{};
    int32_t poolIndex = -1;
};

struct GigaRegionZones {
    int lowKey = 0, highKey = 127;
    GigaDimensionSet dimensions;
    std::vector<GigaDimensionZone> zones;
};

// The slot count of the region's keyboard dimension (the last one), 1
// without one, never more than the region's dimension regions (a cut is
// logged).
int32_t GigaKeyboardSlots(const ByteBuffer& list, int32_t region, int32_t slotCount);

// pass of passes: with keyboardPasses set, only the dimension regions of
// the keyboard zone that pass lays (those of a region without a keyboard
// dimension in pass 0), so that over all passes each is taken once. A
// region whose dimension region lists reach past the buffer or differ in
// size gives none, with a log line. Per-dimension lows and highs lie in
// 0..127.
GigaRegionZones ReadGigaRegionZones(const ByteBuffer& list, int32_t region, int32_t slotCount, bool keyboardPasses,
                                    int32_t pass, int32_t passes);

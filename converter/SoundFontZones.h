#pragma once
// Lays the instrument zones that one preset zone reaches onto the zone
// layering grid, and takes the grid apart again into rectangles of keys and
// velocities that sound one instrument zone each.

#include "converter/SoundFontReader.h"

#include <functional>

// The preset zone that names an instrument: its ranges, its instrument
// generator and its own generator list.
struct PresetZoneReference {
    int32_t instrumentGenerator = 0;
    int lowKey = 0, highKey = 127;
    int lowVelocity = 0, highVelocity = 127;
    SoundFontZone zone;
};

// One placed instrument zone: its layer and its clipped ranges.
struct ZoneRectangle {
    int layer, lowKey, highKey, lowVelocity, highVelocity;
    bool operator==(const ZoneRectangle&) const = default;
};

// Writes each zone of the named instrument (its global zone excluded) into
// the first of the 16 layers where its key and velocity rectangle, clipped
// to the preset zone's ranges, is wholly empty, and appends the rectangle
// to the list. A zone whose clipped range is empty is not placed; one
// without a sample, with a sample that cannot be played (sampleBytes: the
// sample data present) or without a free layer is dropped with a log line.
void PlaceInstrumentZones(const ByteBuffer& structure, const SoundFontLayout& layout, ZoneLayerGrid& grid,
                          const PresetZoneReference& preset, int64_t sampleBytes,
                          std::vector<ZoneRectangle>& placed);

// The output zones of a preset, one preset zone after another: the grid is
// cleared, the zone's instrument placed and the rectangles handed on layer
// by layer, key by key, velocity by velocity. A preset zone without an
// instrument (the preset's global zone) gives none.
class SoundFontPresetWalker {
public:
    SoundFontPresetWalker(const SoundFontFile& file, const SoundFontLayout& layout) : file_(file), layout_(layout) {}

    // The grid holds the rectangle's zones while the sink runs. Answers
    // whether the preset gave any zone at all.
    using ZoneSink = std::function<void(const ZoneLayerGrid& grid, int layer, int lowKey, int highKey,
                                        int lowVelocity, int highVelocity)>;
    bool Walk(int preset, const ZoneSink& sink);

private:
    const SoundFontFile& file_;
    const SoundFontLayout& layout_;
    ZoneLayerGrid grid_;
    std::vector<ZoneRectangle> placed_;
};

#pragma once
// Lays the instrument zones that one preset zone reaches onto the zone
// layering grid, and takes the grid apart again into rectangles of keys and
// velocities that sound one instrument zone each.

#include "converter/readers/soundfont/SoundFontReader.h"

#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

// Instrument zones one conversion lays on the grid, summed over every
// preset zone: far above any real bank (the 148 MB General MIDI bank of
// Debian lays 18,082, its 2,818 instrument zones reached by 189 presets),
// so that a small file whose presets name huge instruments over and over
// cannot keep a conversion busy for hours. The zones beyond are left out,
// with a log line.
constexpr int64_t MaxLaidInstrumentZones = int64_t{1} << 18;

// The preset zone that names an instrument: its ranges, its instrument
// generator, its own generator list, its preset's global zone and the
// modulators the two give that the conversion maps.
struct PresetZoneReference {
    int32_t instrumentGenerator = 0;
    int lowKey = 0, highKey = 127;
    int lowVelocity = 0, highVelocity = 127;
    SoundFontZone zone;
    SoundFontZone global;
    SoundFontModulators modulators;
};

// One placed instrument zone: its layer and its clipped ranges.
struct ZoneRectangle {
    int layer, lowKey, highKey, lowVelocity, highVelocity;
    bool operator==(const ZoneRectangle&) const = default;
};

// An instrument as the grid takes it: its global zone, and the zones that
// can sound with their key and velocity ranges and their mapped
// modulators.
struct InstrumentZoneRanges {
    SoundFontZone zone;
    int lowKey, highKey, lowVelocity, highVelocity;
    SoundFontModulators modulators;
};
struct SoundFontInstrumentZones {
    SoundFontZone global;
    std::vector<InstrumentZoneRanges> zones;
    // Those of the instrument's modulators that found no room in a zone.
    ModulatorsWithoutRoom noRoom;
};

// The zones of the instrument. A zone without a sample, or with a sample
// that cannot be played (sampleBytes: the sample data present), is left
// out with a log line.
SoundFontInstrumentZones ReadInstrumentZones(const ByteBuffer& structure, const SoundFontLayout& layout,
                                             int instrument, int64_t sampleBytes);

// Writes each of the instrument's first `count` zones into the first of the
// 16 layers where its key and velocity rectangle, clipped to the preset
// zone's ranges, is wholly empty, and appends the rectangle to the list. A
// zone whose clipped range is empty is not placed; one without a free
// layer is dropped. Answers how many were dropped; the modulators that
// find no room beside a zone's join noRoom, the sums the conversion does
// not follow leftOut.
int PlaceInstrumentZones(ZoneLayerGrid& grid, const PresetZoneReference& preset,
                         const SoundFontInstrumentZones& instrument, std::size_t count,
                         std::vector<ZoneRectangle>& placed, ModulatorsWithoutRoom& noRoom,
                         ModulatorsLeftOut& leftOut);

// The output zones of presets, one preset zone after another: the grid is
// cleared, the zone's instrument placed and the rectangles handed on layer
// by layer, key by key, velocity by velocity. A preset zone without an
// instrument (the preset's global zone) gives none. One walker serves one
// conversion: it reads each instrument once and keeps count of the zones
// laid against MaxLaidInstrumentZones. A modulator that finds no room
// among a zone's, and a sum of modulators the conversion does not follow,
// is named in a log line once, however many zones it acts on.
class SoundFontPresetWalker {
public:
    SoundFontPresetWalker(const SoundFontFile& file, const SoundFontLayout& layout) : file_(file), layout_(layout) {}

    // The grid holds the rectangle's zones while the sink runs. Answers
    // whether the preset gave any zone at all.
    using ZoneSink = std::function<void(const ZoneLayerGrid& grid, int layer, int lowKey, int highKey,
                                        int lowVelocity, int highVelocity)>;
    bool Walk(int preset, const ZoneSink& sink);

private:
    const SoundFontInstrumentZones& Instrument(int instrument);
    // Name each modulator (or sum) not named before and empty the list.
    void ReportWithoutRoom(ModulatorsWithoutRoom& modulators);
    void ReportLeftOut(ModulatorsLeftOut& modulators);

    const SoundFontFile& file_;
    const SoundFontLayout& layout_;
    ZoneLayerGrid grid_;
    std::vector<ZoneRectangle> placed_;
    std::unordered_map<int, SoundFontInstrumentZones> instruments_;
    // The records of the modulators named so far for finding no room.
    std::unordered_set<int32_t> reportedWithoutRoom_;
    // The sums named so far as left out, by the record the sum was made on
    // (the instrument's, or the preset's where the instrument has none) and
    // the amount it came to, which is all their lines tell apart: presets
    // that add to it alike, or add nothing, name it once.
    std::set<std::pair<int32_t, int32_t>> reportedLeftOut_;
    int64_t zonesLeft_ = MaxLaidInstrumentZones;
    bool limitReached_ = false;
};

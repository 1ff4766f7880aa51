#pragma once
// One output zone of a SoundFont preset: the generators of the grid
// rectangle's preset and instrument zones turned into the converter's zone
// record (ranges, sample positions, tuning, level, filter, envelopes and
// modulations).

#include "converter/model/CSampler.h"
#include "converter/readers/soundfont/SoundFontReader.h"

#include <vector>

// The headers of the written sample files by table row, each file read
// once however many zones play it.
class WrittenSampleHeaders {
public:
    // Null when the row names no file that exists.
    const CWAVFileInfo* Find(const FileTable& table, int row);

private:
    enum class State : uint8_t { Unread, Missing, Read };
    std::vector<State> states_;
    std::vector<CWAVFileInfo> headers_;
};

// Fills the zone for the rectangle (layer, keys, velocities) of the grid.
// The written-files table gives the zone's sample file by SoundFont sample
// number: column 0 the file, 1 its name, 2 its running number. Always 2.
int MapSoundFontZone(CVantrelStruct& zone, const ByteBuffer& structure, const SoundFontLayout& layout,
                     const ZoneLayerGrid& grid, const FileTable& table, WrittenSampleHeaders& headers, int layer,
                     int lowKey, int highKey, int lowVelocity, int highVelocity);
// The same, the files' headers read for this zone alone.
int MapSoundFontZone(CVantrelStruct& zone, const ByteBuffer& structure, const SoundFontLayout& layout,
                     const ZoneLayerGrid& grid, const FileTable& table, int layer, int lowKey, int highKey,
                     int lowVelocity, int highVelocity);

// The LFO, envelope and modulation-wheel modulations of the generators.
void AddSoundFontModulations(CVantrelStruct& zone, const SoundFontValues& values);

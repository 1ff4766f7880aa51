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

// The scale tuning of the output zone at the grid cell: cents of pitch per
// key, 100 a semitone, 0 one pitch for every key.
int SoundFontScaleTuning(const ByteBuffer& structure, const ZoneLayerGrid& grid, int layer, int key, int velocity);

// Whether a rectangle of that scale tuning takes a zone for each of its
// keys: the module's zones follow the keys a semitone apart or not at all,
// so each key of any other scale gets a zone tuned to its own pitch.
bool ScaleTunedByKey(int scaleTuning);

// Retunes a zone mapped for one key (lowKey) of a scale-tuned rectangle to
// the pitch the scale gives that key: (key - root key) x scale tuning cents
// from the root's pitch. The root key moves by the whole semitones of that
// and the fine tune takes the rest (at most half a semitone), so that the
// zone's tuning stays as small as the bank's own.
void TuneToScale(CVantrelStruct& zone, int scaleTuning);

// The LFO and envelope modulations of the generators, and the vibrato the
// zone's modulators give the modulation wheel and channel pressure, on a
// zone whose filter is set: the LFO's swing of the cutoff is placed on the
// curve of that filter.
void AddSoundFontModulations(CVantrelStruct& zone, const SoundFontValues& values,
                             const SoundFontModulators& modulators);

// Whether the output zone at the grid cell has envelope times that follow
// the key (the keynumTo generators of the volume envelope's hold and decay,
// and of the modulation envelope's where it moves anything): its keys then
// take a zone each, each with its key's times, as MapSoundFontZone gives
// them for the zone's low key.
bool SoundFontTimesFollowKey(const ByteBuffer& structure, const ZoneLayerGrid& grid, int layer, int key,
                             int velocity);

#pragma once
// The listing of a SoundFont 2 file (206: its presets, then its samples),
// of one of its presets (243) and of one of its instruments (244: the
// samples they play, in the order met). A preset item's location is the
// file offset of its header record, an instrument request's too.

#include "converter/readers/soundfont/SoundFontReader.h"
#include "converter/sources/CSamplerObject.h"

constexpr int32_t SoundFontSampleFileType = 247;

void EnumerateSoundFont(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);

// An item of the bank at path: its kind and its locating numbers (the
// "pdta" offset goes first).
struct SoundFontItemPlace {
    int32_t type, volume, location, size;
};
void AddSoundFontItem(SamplerObjectList& result, std::u16string_view path, const SoundFontFile& file,
                      std::u16string_view name, SoundFontItemPlace place, bool convertible);
// The item (247) of a playable sample: the file offset and byte size of its
// data, and where its record lies in the structure.
void AddSoundFontSampleItem(SamplerObjectList& result, std::u16string_view path, const SoundFontFile& file,
                            int32_t record, const SoundFontSampleRecord& sample);

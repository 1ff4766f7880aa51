// Reads arbitrary bytes as a SoundFont 2 bank the way a conversion does:
// the split around the sample data, the chunk layout, the listings of the
// file and of every preset, the samples written as files, and every
// preset's zones laid on the grid and mapped. Nothing may read outside the
// bytes, and every zone must come out with ranges inside the keyboard and
// a rate the module plays.

#include "converter/dispatch/SourceEnumeration.h"
#include "converter/readers/soundfont/SoundFontListing.h"
#include "converter/readers/soundfont/SoundFontMapping.h"
#include "converter/readers/soundfont/SoundFontSamples.h"
#include "converter/readers/soundfont/SoundFontZones.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    const std::u16string path = WriteFuzzFile("bank.sf2", data, size);
    CSamplerObject request;
    request.SetPathAndName(u"bank", path);
    request.FileType = 206;
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);
    for (std::size_t i = 0, presets = items.size(); i < presets && i < 64; ++i)
        if (items[i]->FileType == 243) {
            request.FileType = 243;
            request.LocatorL = items[i]->LocatorL;
            SamplerObjectList samples;
            EnumerateSource(samples, request, false, false);
        }

    // Each input's samples go into a folder of their own, emptied first.
    const std::string samples = FuzzFolder() + "/samples";
    std::filesystem::remove_all(samples);
    std::filesystem::create_directory(samples);
    SoundFontFile file;
    SoundFontLayout layout;
    FileTable written;
    SamplerObjectList sampleItems;
    ExtractSoundFontSamples(path, file, layout, FromOsPath(samples + "/"), 198, written, sampleItems);

    if (!ReadSoundFontParts(path, file) || !LocateSoundFontChunks(file.structure, layout))
        return 0;
    FileTable table(std::min(ItemCount(layout.shdr), 4096));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {u"s.wav", u"s", u"1", u""};
    SoundFontPresetWalker walker(file, layout);
    for (int preset = 0; preset < std::min(ItemCount(layout.phdr), 64); ++preset)
        walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                                int highVelocity) {
            CVantrelStruct zone;
            MapSoundFontZone(zone, file.structure, layout, grid, table, layer, lowKey, highKey, lowVelocity,
                             highVelocity);
            const CWAVFileInfo& s = zone.sample;
            if (s.lowKey < 0 || s.highKey > 127 || s.lowKey > s.highKey || s.lowVelocity < 0 ||
                s.highVelocity > 127 || s.sampleStart < 0 || s.sampleStart > s.sampleEnd ||
                (s.sampleRate != 0 && (s.sampleRate < int(MinSoundFontRate) || s.sampleRate > int(MaxSoundFontRate))))
                std::abort();
        });
    return 0;
}

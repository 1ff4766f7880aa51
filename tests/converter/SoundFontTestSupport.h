#pragma once
// A SoundFont made in the test, written to a scratch folder and read back
// with its chunks located.

#include "converter/readers/soundfont/SoundFontReader.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/SoundFontBuilder.h"

// Files go into the test's scratch folder, each under a name of its own.
struct LoadedSoundFont {
    std::string bytes;
    std::u16string path;
    SoundFontFile file;
    SoundFontLayout layout;
    bool read = false;
    bool located = false;

    LoadedSoundFont(const ScratchFolder& folder, const SfFile& bank) : LoadedSoundFont(folder, BuildSoundFont(bank)) {}
    LoadedSoundFont(const ScratchFolder& folder, std::string fileBytes) : bytes(std::move(fileBytes))
    {
        static int counter = 0;
        const std::string name = "bank" + std::to_string(++counter) + ".sf2";
        folder.Write(name, bytes);
        path = folder.Path(name);
        read = ReadSoundFontParts(path, file);
        located = read && LocateSoundFontChunks(file.structure, layout);
    }
};

// One preset of one zone over one instrument of one zone playing sample 0
// (a ramp of 1000 points looped from 100 to 600), each level with an
// optional global zone of the generators given.
SfFile SingleZoneSoundFont(const std::vector<SfGenerator>& instrumentGlobal,
                           const std::vector<SfGenerator>& instrumentZone,
                           const std::vector<SfGenerator>& presetGlobal, const std::vector<SfGenerator>& presetZone);

// A python reader of SoundFont files written from the SoundFont 2.04 rules
// alone (instrument values absolute, preset values added, ranges
// intersected, 16 layers): for each file of sys.argv[1:], one line per
// zone, "zone <preset> <keys> <velocities> root <key> tune <cents> loop
// <start>+<length> rate <hz> sample <index> scale <cents per key>", and
// "dropped <preset> <sample>" for a zone with no free layer.
extern const char* const SoundFontZoneOracle;

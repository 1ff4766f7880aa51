#include "tests/converter/SoundFontTestSupport.h"

SfFile SingleZoneSoundFont(const std::vector<SfGenerator>& instrumentGlobal,
                           const std::vector<SfGenerator>& instrumentZone,
                           const std::vector<SfGenerator>& presetGlobal, const std::vector<SfGenerator>& presetZone)
{
    SfFile file;
    SfItem instrument;
    instrument.name = "Instrument";
    if (!instrumentGlobal.empty())
        instrument.zones.push_back({instrumentGlobal});
    instrument.zones.push_back({instrumentZone});
    instrument.zones.back().generators.push_back({GenSampleID, 0});
    SfItem preset;
    preset.name = "Preset";
    if (!presetGlobal.empty())
        preset.zones.push_back({presetGlobal});
    preset.zones.push_back({presetZone});
    preset.zones.back().generators.push_back({GenInstrument, 0});
    file.presets = {preset};
    file.instruments = {instrument};
    file.samples = {SfRamp("Ramp", 1000, 100, 600)};
    return file;
}

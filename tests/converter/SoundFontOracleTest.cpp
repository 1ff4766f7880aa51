// The zones of the Debian General MIDI SoundFonts, as the converter lays
// and maps them, against a reader written from the SoundFont 2.04 rules
// alone (instrument values absolute, preset values added, ranges
// intersected). The only differences allowed are the converter's own: a
// zone overlapping 16 others on every key and velocity is dropped, and a
// range starting at velocity 1 starts at 0.

#include "converter/readers/soundfont/SoundFontMapping.h"
#include "converter/readers/soundfont/SoundFontZones.h"

#include "tests/converter/SoundFontTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {


// The same lines from the converter's walk and mapping.
std::vector<std::string> ConverterZones(const LoadedSoundFont& font)
{
    FileTable table(ItemCount(font.layout.shdr));
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = {u"s.wav", u"s", TextUtil::IntToString(int64_t(i)), u""};
    std::vector<std::string> lines;
    SoundFontPresetWalker walker(font.file, font.layout);
    for (int preset = 0; preset < ItemCount(font.layout.phdr); ++preset)
        walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                                int highVelocity) {
            CVantrelStruct zone;
            MapSoundFontZone(zone, font.file.structure, font.layout, grid, table, layer, lowKey, highKey,
                             lowVelocity, highVelocity);
            const CWAVFileInfo& s = zone.sample;
            std::ostringstream line;
            line << "zone " << preset << " " << s.lowKey << "-" << s.highKey << " " << s.lowVelocity << "-"
                 << s.highVelocity << " root " << s.rootKey << " tune " << s.coarseTune * 100 + s.fineTune
                 << " loop ";
            if (s.loopOn)
                line << s.loopStart << "+" << s.loopEnd - s.loopStart + 1;
            else
                line << "-";
            line << " rate " << s.sampleRate << " sample " << s.sampleIndex << " scale "
                 << SoundFontScaleTuning(font.file.structure, grid, layer, lowKey, lowVelocity) << " bykey "
                 << SoundFontTimesFollowKey(font.file.structure, grid, layer, lowKey, lowVelocity);
            lines.push_back(line.str());
        });
    return lines;
}

// The oracle's lines for the bank at the path; the dropped are left out.
std::vector<std::string> OracleZones(const std::string& path)
{
    const std::string script = std::string("import sys\nsys.argv = ['oracle', '") + path + "']\n" +
                               SoundFontZoneOracle;
    std::vector<std::string> lines;
    std::istringstream oracle(RunPython(script));
    for (std::string line; std::getline(oracle, line);)
        if (!line.starts_with("dropped"))
            lines.push_back(line);
    return lines;
}

// Zones at the top cutoff whose modulation envelope moves the cutoff and
// whose envelope times follow the key: the times count (the zone is cut
// per key) only where something moves the cutoff down, in the converter as
// in the oracle: the standard's velocity to cutoff default unless the
// instrument zone cancels it, a preset amount on a cancel, the
// modulation LFO, or a falling envelope. A preset's amount adds to the
// default (half of it undone still lowers the cutoff), and an instrument
// zone's modulator replaces its global zone's.
TEST(SoundFontOracleTest, TopCutoffZonesFollowTheirCutoffsMoversInBoth)
{
    const ScratchFolder folder;
    const SfModulator cancel{0x0102, GenInitialFilterFc, 0, 0, 0}, fall{0x0102, GenInitialFilterFc, -600, 0, 0},
        halfBack{0x0102, GenInitialFilterFc, 1200, 0, 0};
    const struct {
        const char* name;
        std::vector<SfGenerator> generators;
        std::vector<SfModulator> instrumentGlobal, instrument, preset;
        bool bykey;
    } cases[] = {
        {"the velocity default", {{GenModEnvToFilterFc, 1000}}, {}, {}, {}, true},
        {"the default cancelled", {{GenModEnvToFilterFc, 1000}}, {}, {cancel}, {}, false},
        {"a preset amount on the cancel", {{GenModEnvToFilterFc, 1000}}, {}, {cancel}, {fall}, true},
        {"the modulation LFO", {{GenModEnvToFilterFc, 1000}, {GenModLfoToFilterFc, 100}}, {}, {cancel}, {}, true},
        {"a falling envelope", {{GenModEnvToFilterFc, -1000}}, {}, {cancel}, {}, true},
        {"a preset amount on the default", {{GenModEnvToFilterFc, 1000}}, {}, {}, {halfBack}, true},
        {"a local amount over a global cancel", {{GenModEnvToFilterFc, 1000}}, {cancel}, {fall}, {}, true},
    };
    for (const auto& c : cases) {
        std::vector<SfGenerator> generators = c.generators;
        generators.push_back({GenKeynumToModEnvDecay, 100});
        SfFile bank = SingleZoneSoundFont({}, generators, {}, {});
        bank.instruments[0].zones[0].modulators = c.instrument;
        if (!c.instrumentGlobal.empty())
            bank.instruments[0].zones.insert(bank.instruments[0].zones.begin(), SfZone{{}, c.instrumentGlobal, {}});
        bank.presets[0].zones[0].modulators = c.preset;
        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located) << c.name;
        const std::vector<std::string> expected = OracleZones(ToOsPath(font.path));
        ASSERT_EQ(expected.size(), 1u) << c.name;
        EXPECT_TRUE(expected[0].ends_with(c.bykey ? " bykey 1" : " bykey 0")) << c.name << ": " << expected[0];
        EXPECT_EQ(ConverterZones(font), expected) << c.name;
    }
}

TEST(SoundFontOracleTest, DebianSoundFontZonesMatchAnIndependentReader)
{
    const ScratchFolder folder;
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path << " (scripts/setup installs it)";
        const std::string script = std::string("import sys\nsys.argv = ['oracle', '") + path + "']\n" +
                                   SoundFontZoneOracle;
        std::vector<std::string> expected, dropped;
        std::istringstream oracle(RunPython(script));
        for (std::string line; std::getline(oracle, line);)
            (line.starts_with("dropped") ? dropped : expected).push_back(line);

        LoadedSoundFont font(folder, std::string());
        font.path = FromOsPath(path);
        ASSERT_TRUE(ReadSoundFontParts(font.path, font.file) && LocateSoundFontChunks(font.file.structure, font.layout));
        std::vector<std::string> actual = ConverterZones(font);

        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        std::vector<std::string> missing, extra;
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(),
                            std::back_inserter(missing));
        std::set_difference(actual.begin(), actual.end(), expected.begin(), expected.end(),
                            std::back_inserter(extra));
        EXPECT_GT(expected.size(), 100u) << path;
        EXPECT_TRUE(missing.empty()) << path << ": " << missing.size() << " zones missing, first " << missing[0];
        EXPECT_TRUE(extra.empty()) << path << ": " << extra.size() << " zones unexpected, first " << extra[0];
        std::cout << path << ": " << actual.size() << " zones equal, " << dropped.size()
                  << " dropped for want of a layer\n";
    }
}

} // namespace

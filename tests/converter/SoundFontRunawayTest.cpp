// Small SoundFonts built to keep a conversion busy: presets that name an
// instrument of ten thousand zones over and over, zones that can find no
// free layer. Each converts through the library's entry point within 200 MB
// of memory, as far as the limit of laid zones lets it, and says in the log
// what it left out; walked as the conversion walks it, it lays the limit's
// zones and no more, and each costs a test for a free layer of a bounded
// number of reads. Each case runs in a process of its own, so the peak it
// reaches is its own.

#include "converter/files/SessionLog.h"
#include "converter/dispatch/Session.h"
#include "converter/readers/soundfont/SoundFontSamples.h"
#include "converter/readers/soundfont/SoundFontZones.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

#include "tests/converter/SoundFontTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>

namespace {

constexpr int RunawayPresets = 256;
constexpr int RunawayZones = 10000;

// A bank of 256 presets over one instrument: the zones that fill the
// layers first, then ten thousand zones that find no layer free.
SfFile RunawayBank(const std::vector<SfZone>& fillers, SfZone blocked)
{
    SfFile bank;
    bank.samples = {SfRamp("Tone", 100, 10, 90)};
    SfItem instrument;
    instrument.name = "Huge";
    instrument.zones = fillers;
    instrument.zones.insert(instrument.zones.end(), RunawayZones, blocked);
    bank.instruments = {instrument};
    for (int p = 0; p < RunawayPresets; ++p)
        bank.presets.push_back({"Preset " + std::to_string(p), {{{{GenInstrument, 0}}}}, 0,
                                static_cast<uint16_t>(p), {}});
    return bank;
}

SfZone RunawayZone(int lowKey, int highKey, int lowVelocity, int highVelocity)
{
    return {{SfRange(GenKeyRange, lowKey, highKey), SfRange(GenVelRange, lowVelocity, highVelocity), {GenSampleID, 0}}};
}

// 172 KB: the top corner taken in every layer, then zones over the whole
// keyboard.
SfFile CorneredBank()
{
    return RunawayBank(std::vector<SfZone>(16, RunawayZone(127, 127, 127, 127)), RunawayZone(0, 127, 0, 127));
}

// The same where a test for a free rectangle must look key by key: zones
// over a few keys inside one group of 16, blocked at their last key.
SfFile KeyByKeyBank()
{
    return RunawayBank(std::vector<SfZone>(16, RunawayZone(14, 14, 127, 127)), RunawayZone(1, 14, 0, 127));
}

struct RunawayCase {
    const char* name;
    SfFile (*bank)();
    // The laid zones of each preset before the limit.
    int zonesPerPreset;
};

class SoundFontRunaway : public ::testing::TestWithParam<RunawayCase> {};

int SeeNothing(const SamplerObject*, int32_t, void*) { return 0; }

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_P(SoundFontRunaway, EndsWithTheZonesBeforeTheLimit)
{
    SetTranslationDriver(206, ConvertSoundFont);
    const RunawayCase& c = GetParam();
    const ScratchFolder scratch;
    scratch.Write("bank.sf2", BuildSoundFont(c.bank()));
    std::u16string source = scratch.Path("bank.sf2"), display = u"bank.sf2", programs = scratch.Path("out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = 206;
    request.Translate = 1;
    ConversionOptions options{};

    const long peakBefore = PeakKilobytes();
    const int result = GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, SeeNothing, nullptr);
    EXPECT_EQ(result, 2);
    EXPECT_LT(PeakKilobytes() - peakBefore, 200 * 1024);

    // The presets that the limit reaches are converted, each with the zones
    // that found a layer; the others give no program.
    const int64_t converted = (MaxLaidInstrumentZones + c.zonesPerPreset - 1) / c.zonesPerPreset;
    ASSERT_LT(converted, RunawayPresets);
    int written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Os("out")))
        written += entry.path().extension() == ".vqi";
    EXPECT_EQ(written, converted);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("SoundFont instrument 0: 10000 zones overlapping 16 others dropped"), std::string::npos);
    EXPECT_NE(log.find("SoundFont presets that lay more than 262144 instrument zones in all: the rest are left out"),
              std::string::npos);

    // The work, counted: every preset walked as the conversion walks them
    // places the 16 zones that fill the layers of each preset the limit
    // reaches, and the tests for a free layer, one for each zone laid, read
    // no more than 14 sets of bits in each layer.
    const LoadedSoundFont font(scratch, c.bank());
    ASSERT_TRUE(font.located);
    SoundFontPresetWalker walker(font.file, font.layout);
    const ZoneLayerGrid* grid = nullptr;
    int64_t placed = 0;
    for (int preset = 0; preset < RunawayPresets; ++preset)
        walker.Walk(preset, [&](const ZoneLayerGrid& laid, int, int, int, int, int) {
            grid = &laid;
            ++placed;
        });
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(placed, converted * 16);
    EXPECT_LE(grid->SetsRead(), MaxLaidInstrumentZones * ZoneLayerGrid::Layers * 14);
}

INSTANTIATE_TEST_SUITE_P(Banks, SoundFontRunaway,
                         ::testing::Values(RunawayCase{"Cornered", CorneredBank, 16 + RunawayZones},
                                           RunawayCase{"KeyByKey", KeyByKeyBank, 16 + RunawayZones}),
                         [](const ::testing::TestParamInfo<RunawayCase>& info) { return std::string(info.param.name); });

} // namespace

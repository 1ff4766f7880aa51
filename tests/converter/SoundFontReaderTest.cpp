#include "converter/samples/AkaiNames.h"
#include "converter/readers/soundfont/SoundFontMapping.h"
#include "converter/readers/soundfont/SoundFontReader.h"
#include "converter/readers/soundfont/SoundFontZones.h"
#include "converter/files/SessionLog.h"
#include "converter/writer/WriterParts.h"
#include "converter/writer/WriterValues.h"
#include "converter/writer/WrittenDialect.h"

#include "tests/converter/LowpassCurve.h"
#include "tests/converter/SoundFontTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

namespace {

} // namespace

std::ostream& operator<<(std::ostream& out, const ZoneRectangle& r)
{
    return out << "{" << r.layer << ", " << r.lowKey << "-" << r.highKey << ", " << r.lowVelocity << "-"
               << r.highVelocity << "}";
}

namespace {

// The output zones of preset 0 with the generator values of each.
struct WalkedZones {
    std::vector<ZoneRectangle> rectangles;
    std::vector<SoundFontValues> values;
    std::vector<ZoneLayerCell> cells;
    bool added = false;
};

WalkedZones WalkPreset(const LoadedSoundFont& font, int preset = 0)
{
    WalkedZones walked;
    SoundFontPresetWalker walker(font.file, font.layout);
    walked.added = walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey,
                                           int lowVelocity, int highVelocity) {
        walked.rectangles.push_back({layer, lowKey, highKey, lowVelocity, highVelocity});
        walked.values.push_back(
            ReadSoundFont(font.file.structure, grid, layer, lowKey, lowVelocity));
        walked.cells.push_back(grid.At(layer, lowKey, lowVelocity));
    });
    return walked;
}

struct AccumulationCase {
    const char* name;
    std::vector<SfGenerator> instrumentGlobal, instrumentZone, presetGlobal, presetZone;
    int number;
    int expected;
};

TEST(SoundFontReaderTest, InstrumentValuesAreAbsoluteAndPresetAmountsAdded)
{
    const ScratchFolder folder;
    const AccumulationCase cases[] = {
        {"preset amount over the default", {}, {}, {}, {{GenCoarseTune, 2}}, GenCoarseTune, 2},
        {"preset amount added to the instrument's", {}, {{GenCoarseTune, 5}}, {}, {{GenCoarseTune, 2}}, GenCoarseTune,
         7},
        {"sustainVolEnv added like any other", {}, {{GenSustainVolEnv, 300}}, {}, {{GenSustainVolEnv, 100}},
         GenSustainVolEnv, 400},
        {"instrument pan held to its limit", {}, {{GenPan, 700}}, {}, {}, GenPan, 500},
        {"-1 passes the limits", {}, {{GenFineTune, -1}}, {}, {}, GenFineTune, -1},
        {"exclusiveClass 0 raised to its minimum 1", {}, {}, {}, {}, GenExclusiveClass, 1},
        {"root key ignored at preset level", {}, {}, {}, {{GenOverridingRootKey, 30}}, GenOverridingRootKey, -1},
        {"sample offset ignored at preset level", {}, {}, {}, {{GenStartAddrsOffset, 50}}, GenStartAddrsOffset, 0},
        {"loop mode ignored at preset level", {}, {{GenSampleModes, 1}}, {}, {{GenSampleModes, 2}}, GenSampleModes,
         1},
        {"preset zone over preset global, then added", {}, {{GenCoarseTune, 5}}, {{GenCoarseTune, 3}},
         {{GenCoarseTune, 1}}, GenCoarseTune, 6},
        {"preset global alone", {}, {}, {{GenCoarseTune, 3}}, {}, GenCoarseTune, 3},
        {"instrument zone over instrument global", {{GenFineTune, 10}}, {{GenFineTune, 20}}, {}, {}, GenFineTune,
         20},
        {"instrument global alone", {{GenFineTune, 10}}, {}, {}, {}, GenFineTune, 10},
        {"sum in 32 bits before the limits", {}, {{GenInitialAttenuation, 1440}}, {},
         {{GenInitialAttenuation, 32767}}, GenInitialAttenuation, 1440},
        {"negative sum in 32 bits", {}, {{GenCoarseTune, -120}}, {}, {{GenCoarseTune, -32768}}, GenCoarseTune, -120},
        {"operator above 255 is not its low byte", {}, {{0x0133, 9}}, {}, {}, GenCoarseTune, 0},
        {"filter cutoff default", {}, {}, {}, {}, GenInitialFilterFc, 13500},
        {"scale tuning default", {}, {}, {}, {}, GenScaleTuning, 100},
    };
    for (const AccumulationCase& c : cases) {
        const LoadedSoundFont font(folder, 
            SingleZoneSoundFont(c.instrumentGlobal, c.instrumentZone, c.presetGlobal, c.presetZone));
        ASSERT_TRUE(font.located) << c.name;
        const WalkedZones walked = WalkPreset(font);
        ASSERT_EQ(walked.values.size(), 1u) << c.name;
        EXPECT_EQ(walked.values[0][c.number], c.expected) << c.name;
    }
}

TEST(SoundFontReaderTest, LoopPointsAreHeldInsideTheSample)
{
    const ScratchFolder folder;
    // {start loop, end loop} relative to a sample of 1000 points at 500.
    const std::tuple<int64_t, int64_t, int, int> cases[] = {
        {100, 600, 100, 599},
        {-50, 600, 0, 599},   // start loop before the start
        {100, 1500, 100, 999}, // end loop past the end
        {0, 0, 0, 0},
    };
    for (const auto& [loopStart, loopEnd, expectedStart, expectedEnd] : cases) {
        SfFile bank = SingleZoneSoundFont({}, {}, {}, {});
        bank.samples.insert(bank.samples.begin(), SfRamp("Before", 500, 0, 0));
        bank.samples[1].startLoop = static_cast<uint32_t>(546 + loopStart);
        bank.samples[1].endLoop = static_cast<uint32_t>(546 + loopEnd);
        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located);
        CWAVFileInfo info;
        ReadSoundFontSampleHeader(info, font.file.structure, font.layout, 1);
        EXPECT_EQ(info.loopStart, expectedStart) << loopStart;
        EXPECT_EQ(info.loopEnd, expectedEnd) << loopEnd;
        EXPECT_EQ(info.sampleEnd, 1000);
        EXPECT_EQ(info.name, u"Ramp");
    }
}

struct PlacementCase {
    const char* name;
    std::vector<SfZone> instrumentZones;
    std::vector<SfGenerator> presetZone;
    std::vector<ZoneRectangle> expected;
};

SfZone Playing(std::vector<SfGenerator> generators, int16_t sample = 0)
{
    generators.push_back({GenSampleID, sample});
    return {generators};
}

TEST(SoundFontReaderTest, InstrumentZonesAreLayeredAndClippedToThePresetZone)
{
    const ScratchFolder folder;
    const SfZone full = Playing({});
    std::vector<SfZone> seventeen(17, full);
    std::vector<ZoneRectangle> sixteen;
    for (int layer = 0; layer < 16; ++layer)
        sixteen.push_back({layer, 0, 127, 0, 127});
    const PlacementCase cases[] = {
        {"preset keys 36-72 over zone keys 60-96", {Playing({SfRange(GenKeyRange, 60, 96)})},
         {SfRange(GenKeyRange, 36, 72)}, {{0, 60, 72, 0, 127}}},
        {"zone keys 36-96 under preset keys 48-60", {Playing({SfRange(GenKeyRange, 36, 96)})},
         {SfRange(GenKeyRange, 48, 60)}, {{0, 48, 60, 0, 127}}},
        {"zone outside the preset's keys", {Playing({SfRange(GenKeyRange, 0, 20)})}, {SfRange(GenKeyRange, 48, 60)},
         {}},
        {"velocity ranges intersected", {Playing({SfRange(GenVelRange, 0, 80)})}, {SfRange(GenVelRange, 60, 127)},
         {{0, 0, 127, 60, 80}}},
        {"overlapping zones in layers 0 and 1", {full, full}, {}, {{0, 0, 127, 0, 127}, {1, 0, 127, 0, 127}}},
        {"seventeen zones over one range give sixteen", seventeen, {}, sixteen},
        {"velocity split on one layer",
         {Playing({SfRange(GenVelRange, 0, 63)}), Playing({SfRange(GenVelRange, 64, 127)})},
         {},
         {{0, 0, 127, 0, 63}, {0, 0, 127, 64, 127}}},
        {"a first zone with a sample is not global",
         {Playing({SfRange(GenKeyRange, 0, 10)}), Playing({SfRange(GenKeyRange, 20, 30)})},
         {},
         {{0, 0, 10, 0, 127}, {0, 20, 30, 0, 127}}},
        {"a global zone is not placed", {{{{GenPan, 100}}}, Playing({SfRange(GenKeyRange, 5, 6)})}, {},
         {{0, 5, 6, 0, 127}}},
        {"a later zone without a sample is dropped", {full, {{SfRange(GenKeyRange, 0, 10)}}}, {},
         {{0, 0, 127, 0, 127}}},
        {"a key range after other generators", {Playing({{GenPan, 1}, SfRange(GenKeyRange, 10, 20)})}, {},
         {{0, 10, 20, 0, 127}}},
        {"a range beyond 127 is held to 127", {Playing({SfRange(GenKeyRange, 100, 200)})}, {},
         {{0, 100, 127, 0, 127}}},
        {"a sample that does not exist", {Playing({}, 5)}, {}, {}},
    };
    for (const PlacementCase& c : cases) {
        SfFile bank = SingleZoneSoundFont({}, {}, {}, c.presetZone);
        bank.instruments[0].zones = c.instrumentZones;
        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located) << c.name;
        const WalkedZones walked = WalkPreset(font);
        EXPECT_EQ(walked.rectangles, c.expected) << c.name;
        EXPECT_EQ(walked.added, !c.expected.empty()) << c.name;
    }
}

struct PresetBagsCase {
    const char* name;
    std::vector<SfZone> presetZones;
    std::vector<ZoneRectangle> expected;
};

TEST(SoundFontReaderTest, EveryBagOfAPresetLaysItsInstrumentAfresh)
{
    // The instrument's one zone covers keys 0 to 50.
    const ScratchFolder folder;
    const SfGenerator instrument{GenInstrument, 0};
    const PresetBagsCase cases[] = {
        {"one instrument under two key ranges gives its zones twice",
         {{{SfRange(GenKeyRange, 0, 29), instrument}}, {{SfRange(GenKeyRange, 30, 127), instrument}}},
         {{0, 0, 29, 0, 127}, {0, 30, 50, 0, 127}}},
        {"overlapping bags each start from an empty grid",
         {{{instrument}}, {{SfRange(GenVelRange, 0, 63), instrument}}},
         {{0, 0, 50, 0, 127}, {0, 0, 50, 0, 63}}},
        {"a last bag that lays nothing keeps the zones of the ones before",
         {{{SfRange(GenKeyRange, 10, 20), instrument}}, {{SfRange(GenKeyRange, 60, 127), instrument}}},
         {{0, 10, 20, 0, 127}}},
        {"the global bag lays nothing", {{{{GenPan, 50}}}, {{SfRange(GenKeyRange, 12, 13), instrument}}},
         {{0, 12, 13, 0, 127}}},
    };
    for (const PresetBagsCase& c : cases) {
        SfFile bank = SingleZoneSoundFont({}, {SfRange(GenKeyRange, 0, 50)}, {}, {});
        bank.presets[0].zones = c.presetZones;
        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located) << c.name;
        const WalkedZones walked = WalkPreset(font);
        EXPECT_EQ(walked.rectangles, c.expected) << c.name;
        EXPECT_TRUE(walked.added) << c.name;
    }
}

TEST(SoundFontReaderTest, SampleIndexesAbove32767AreReadUnsignedThroughout)
{
    // A bank of 32,770 samples: the zone plays sample 32,768, whose
    // generator amount reads as -32,768 when taken as signed.
    const ScratchFolder folder;
    SfFile bank = SingleZoneSoundFont({}, {}, {}, {});
    SfSample shared = bank.samples[0];
    shared.points.clear();
    shared.start = 0;
    shared.end = 1000;
    shared.startLoop = 100;
    shared.endLoop = 600;
    bank.samples.resize(32770, shared);
    SfSample& far = bank.samples[32768];
    far.pitch = 50;
    far.rate = 22050;
    far.startLoop = 200;
    bank.instruments[0].zones[0].generators.back().amount = static_cast<int16_t>(0x8000);
    const LoadedSoundFont font(folder, bank);
    ASSERT_TRUE(font.located);

    const WalkedZones walked = WalkPreset(font);
    ASSERT_EQ(walked.rectangles, (std::vector<ZoneRectangle>{{0, 0, 127, 0, 127}}));
    EXPECT_EQ(walked.values[0][GenSampleID], 32768);

    FileTable table(32770);
    table[32768] = {u"/s/Far.wav", u"Far", u"1", u""};
    CVantrelStruct zone;
    SoundFontPresetWalker walker(font.file, font.layout);
    walker.Walk(0, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                       int highVelocity) {
        MapSoundFontZone(zone, font.file.structure, font.layout, grid, table, layer, lowKey, highKey, lowVelocity,
                         highVelocity);
    });
    EXPECT_EQ(zone.samplePath, u"/s/Far.wav");
    EXPECT_EQ(zone.sample.name, u"Far");
    EXPECT_EQ(zone.sample.sampleIndex, 1);
    EXPECT_EQ(zone.sample.rootKey, 50);
    EXPECT_EQ(zone.sample.sampleRate, 22050);
    EXPECT_EQ(zone.sample.loopStart, 200);
}

TEST(SoundFontReaderTest, CellsCarryTheGlobalZonesAndTheirValuesApply)
{
    const ScratchFolder folder;
    SfFile bank = SingleZoneSoundFont({{GenPan, 100}, {GenCoarseTune, 4}}, {{GenPan, -200}}, {}, {});
    const LoadedSoundFont font(folder, bank);
    ASSERT_TRUE(font.located);
    const WalkedZones walked = WalkPreset(font);
    ASSERT_EQ(walked.cells.size(), 1u);
    EXPECT_GT(walked.cells[0].instrumentGlobalOffset, 0);
    EXPECT_EQ(walked.cells[0].instrumentGlobalSize, 8);
    EXPECT_EQ(walked.cells[0].instrumentZoneSize, 8);
    EXPECT_EQ(walked.cells[0].presetZoneSize, 4);
    EXPECT_EQ(walked.values[0][GenPan], -200);
    EXPECT_EQ(walked.values[0][GenCoarseTune], 4);
}

TEST(SoundFontReaderTest, TheGridFindsFreeLayersAndCellsAsACellByCellScanDoes)
{
    // Rectangles of every shape, pseudo-random but the same every run, laid
    // as the walker lays them; a plain array of cells (the rectangle that
    // took each, -1 for none) is the reference.
    ZoneLayerGrid grid;
    std::vector<int> owners(16 * 128 * 128);
    const auto owner = [&](int layer, int key, int velocity) -> int& { return owners[(layer * 128 + key) * 128 + velocity]; };
    uint32_t seed = 20240611;
    const auto next = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    for (int round = 0; round < 3; ++round) {
        grid.Clear();
        std::fill(owners.begin(), owners.end(), -1);
        for (int i = 0; i < 2000; ++i) {
            // Mostly narrow rectangles, some over many keys or velocities.
            const int lowKey = next(128), lowVelocity = next(128);
            const int highKey = std::min(127, lowKey + (next(4) == 0 ? next(128) : next(18)));
            const int highVelocity = std::min(127, lowVelocity + (next(4) == 0 ? next(128) : next(18)));
            int expected = ZoneLayerGrid::Layers;
            for (int layer = 0; layer < ZoneLayerGrid::Layers && expected == ZoneLayerGrid::Layers; ++layer) {
                bool free = true;
                for (int key = lowKey; key <= highKey && free; ++key)
                    for (int velocity = lowVelocity; velocity <= highVelocity && free; ++velocity)
                        free = owner(layer, key, velocity) < 0;
                if (free)
                    expected = layer;
            }
            ASSERT_EQ(grid.FirstFreeLayer(lowKey, highKey, lowVelocity, highVelocity), expected)
                << "round " << round << ", rectangle " << i;
            if (expected == ZoneLayerGrid::Layers)
                continue;
            ZoneLayerCell cell = ZoneLayerGrid::EmptyCell;
            cell.instrumentZoneOffset = i;
            grid.Fill(expected, lowKey, highKey, lowVelocity, highVelocity, cell);
            for (int key = lowKey; key <= highKey; ++key)
                for (int velocity = lowVelocity; velocity <= highVelocity; ++velocity)
                    owner(expected, key, velocity) = i;
        }
        for (int layer = 0; layer < ZoneLayerGrid::Layers; ++layer)
            for (int key = 0; key < 128; ++key)
                for (int velocity = 0; velocity < 128; ++velocity)
                    ASSERT_EQ(grid.At(layer, key, velocity).instrumentZoneOffset, owner(layer, key, velocity))
                        << "round " << round << ", layer " << layer << ", key " << key << ", velocity " << velocity;
    }
}

TEST(SoundFontReaderTest, UnplayableSamplesAndBadIndexesGiveNoZone)
{
    const ScratchFolder folder;
    const auto rom = [](SfFile& f) { f.samples[0].type = 0x8001; };
    const auto empty = [](SfFile& f) { f.samples[0].end = f.samples[0].start.value_or(0); };
    const auto pastData = [](SfFile& f) { f.samples[0].end = 100000; };
    const auto reversed = [](SfFile& f) {
        f.samples[0].start = 900;
        f.samples[0].end = 100;
    };
    const auto missingInstrument = [](SfFile& f) { f.presets[0].zones[0].generators.back().amount = 7; };
    const auto presetBagsPastTheList = [](SfFile& f) { f.presets[0].bagIndex = 40; };
    const auto instrumentBagsPastTheList = [](SfFile& f) { f.instruments[0].bagIndex = 40; };
    for (const auto& breakIt : std::vector<void (*)(SfFile&)>{rom, empty, pastData, reversed, missingInstrument,
                                                               presetBagsPastTheList, instrumentBagsPastTheList}) {
        SfFile bank = SingleZoneSoundFont({}, {}, {}, {});
        breakIt(bank);
        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located);
        const WalkedZones walked = WalkPreset(font);
        EXPECT_TRUE(walked.rectangles.empty());
        EXPECT_FALSE(walked.added);
    }
}

// The mapped zone for the generators of one instrument zone (and preset
// zone).
struct MappedZone {
    std::unique_ptr<CVantrelStruct> zone = std::make_unique<CVantrelStruct>();
};

MappedZone MapSingleZone(const ScratchFolder& folder, const std::vector<SfGenerator>& instrumentZone, const std::vector<SfGenerator>& presetZone,
                         const std::function<void(SfFile&)>& change = {})
{
    SfFile bank = SingleZoneSoundFont({}, instrumentZone, {}, presetZone);
    if (change)
        change(bank);
    const LoadedSoundFont font(folder, bank);
    MappedZone mapped;
    FileTable table(1);
    table[0] = {u"/s/Ramp.wav", u"Ramp", u"0", u""};
    SoundFontPresetWalker walker(font.file, font.layout);
    int calls = 0;
    walker.Walk(0, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                       int highVelocity) {
        EXPECT_EQ(MapSoundFontZone(*mapped.zone, font.file.structure, font.layout, grid, table, layer, lowKey,
                                   highKey, lowVelocity, highVelocity),
                  2);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    return mapped;
}

// The gain a note of the zone gets from the levels the writer makes of it,
// each 2 ^ (dB / 6): the zone's, the instrument's (its offset of -6 dB plus
// the zone's instrument level) and the group's volume in the dialect this
// process writes, as its file states it: 0.5 in the current dialect, 1 in
// the first generation.
double WrittenGain(const CVantrelStruct& zone)
{
    const double group = WrittenDialect() == CurrentDialect ? 0.5 : 1.0;
    return std::pow(2.0, (zone.zoneVolume - 6.0 + zone.instrumentVolume) / 6.0) * group;
}

// A bank's velocity to cutoff modulator in the form of the standard's
// default (note-on velocity, negative, linear), with the amount source of
// its version 2.01 (a velocity switch) unless given.
SfModulator VelocityToCutoff(int16_t amount, uint16_t amountSource = 0x0D02)
{
    return {0x0102, GenInitialFilterFc, amount, amountSource, 0};
}

struct MappingCase {
    const char* name;
    std::vector<SfGenerator> instrumentZone;
    std::function<double(const CVantrelStruct&)> field;
    double expected;
    std::vector<SfModulator> instrumentModulators = {};
};

// The standard's default velocity to cutoff modulator cancelled, as both
// General MIDI banks do in most instruments.
const std::vector<SfModulator> NoVelocityFall = {VelocityToCutoff(0)};

TEST(SoundFontReaderTest, GeneratorsMapToZoneFields)
{
    const ScratchFolder folder;
    using Z = const CVantrelStruct&;
    const MappingCase cases[] = {
        {"no filter generators: filter off", {}, [](Z z) { return z.filterOn; }, 0, NoVelocityFall},
        {"no filter generators: cutoff kept", {}, [](Z z) { return z.filterCutoff; }, 20000, NoVelocityFall},
        {"cutoff 6900 cents is 440 Hz", {{GenInitialFilterFc, 6900}}, [](Z z) { return z.filterCutoff; }, 440},
        {"cutoff 13499 cents", {{GenInitialFilterFc, 13499}}, [](Z z) { return z.filterCutoff; }, 19900},
        {"filter on below 13500", {{GenInitialFilterFc, 13499}}, [](Z z) { return z.filterOn; }, 1},
        // At 13500 the filter is off unless the modulation moves the
        // cutoff down from there (the default velocity fall too, cancelled
        // where a row says the filter stays off).
        {"filter on at 13500 for an envelope down", {{GenModEnvToFilterFc, -2400}}, [](Z z) { return z.filterOn; },
         1},
        {"filter envelope down from 13500", {{GenModEnvToFilterFc, -2400}},
         [](Z z) { return z.filterEnvOn; }, 1},
        {"filter on at 13500 for an LFO", {{GenModLfoToFilterFc, 600}}, [](Z z) { return z.filterOn; }, 1},
        {"filter off at 13500 for an envelope up", {{GenModEnvToFilterFc, 2400}},
         [](Z z) { return z.filterOn; }, 0, NoVelocityFall},
        {"filter off at 13500 with resonance alone", {{GenInitialFilterQ, 100}}, [](Z z) { return z.filterOn; }, 0,
         NoVelocityFall},
        // A peak of 96 dB lies beyond the module's most resonant low-pass
        // (23 dB): its full resonance.
        {"resonance 960", {{GenInitialFilterFc, 8000}, {GenInitialFilterQ, 960}},
         [](Z z) { return z.filterResonance; }, 127},
        {"filter envelope 12000", {{GenInitialFilterFc, 8000}, {GenModEnvToFilterFc, 12000}},
         [](Z z) { return z.filterEnvIntensity; }, 127},
        {"attack at the default", {}, [](Z z) { return z.ampAttack; }, std::pow(2.0f, -10.0f)},
        {"attack 0 timecents is a second", {{GenAttackVolEnv, 0}}, [](Z z) { return z.ampAttack; }, 1},
        {"sustain 1440 is silent", {{GenSustainVolEnv, 1440}}, [](Z z) { return z.ampSustain; }, 0},
        {"sustain 0 is full", {{GenSustainVolEnv, 0}}, [](Z z) { return z.ampSustain; }, 127},
        // A mono zone's equal-power pan becomes the module's balance and a
        // gain: 250 (67.5 degrees) leaves the right at sin and the left at
        // cos, balance 1 - cos / sin, gain sin; the centre is 3 dB down.
        {"pan -500", {{GenPan, -500}}, [](Z z) { return z.zonePan; }, -127},
        {"pan 250", {{GenPan, 250}}, [](Z z) { return z.zonePan; }, 74},
        {"pan 250 level", {{GenPan, 250}}, [](Z z) { return WrittenGain(z); }, std::sin(0.375 * M_PI)},
        {"pan 0 level", {}, [](Z z) { return WrittenGain(z); }, std::sqrt(0.5)},
        {"pan -500 level", {{GenPan, -500}}, [](Z z) { return WrittenGain(z); }, 1},
        // 0.4 of initialAttenuation, in centibels.
        {"attenuation 14.4 dB", {{GenInitialAttenuation, 144}, {GenPan, 500}}, [](Z z) { return WrittenGain(z); },
         std::pow(10.0, -0.4 * 14.4 / 20.0)},
        // The writer's -6 dB of every instrument and half volume of every
        // group are made up in the zone's level: the instrument keeps the
        // level that controller 7 at 127 gives it.
        {"instrument level", {}, [](Z z) { return z.instrumentVolume; }, 0},
        {"no attenuation at the bank's level", {{GenPan, 500}}, [](Z z) { return WrittenGain(z); }, 1},
        // The bank's default velocity modulation: (velocity / 127) squared,
        // the module's (1 - table) cubed with intensity -1.
        {"velocity to volume", {}, [](Z z) { return z.velocityToVolume; }, -127},
        {"velocity 100", {}, [](Z z) { return std::pow(1.0 - z.velocityVolumeCurve[100], 3); },
         std::pow(100.0 / 127.0, 2)},
        {"velocity 127", {}, [](Z z) { return z.velocityVolumeCurve[127]; }, 0},
        // sustainVolEnv is centibels below the peak.
        {"sustain 100 is 10 dB down", {{GenSustainVolEnv, 100}}, [](Z z) { return z.ampSustain; }, 40},
        {"hold 0 timecents is a second", {{GenHoldVolEnv, 0}}, [](Z z) { return z.ampHold; }, 1},
        {"overriding root key 0", {{GenOverridingRootKey, 0}}, [](Z z) { return z.sample.rootKey; }, 0},
        {"root key from the sample", {}, [](Z z) { return z.sample.rootKey; }, 60},
        {"end offset -100 on 1000 frames", {{GenEndAddrsOffset, -100}}, [](Z z) { return z.sample.sampleEnd; }, 900},
        {"start offset", {{GenStartAddrsOffset, 10}}, [](Z z) { return z.sample.sampleStart; }, 10},
        {"coarse start offset held to the frames", {{GenStartAddrsCoarseOffset, 1}},
         [](Z z) { return z.sample.sampleStart; }, 1000},
        {"loop from the sample", {{GenSampleModes, 1}}, [](Z z) { return z.sample.loopStart; }, 100},
        {"loop end inclusive", {{GenSampleModes, 1}}, [](Z z) { return z.sample.loopEnd; }, 599},
        {"loop end offset", {{GenSampleModes, 1}, {GenEndloopAddrsOffset, 50}},
         [](Z z) { return z.sample.loopEnd; }, 649},
        {"loop end below the loop start leaves no loop", {{GenSampleModes, 1}, {GenEndloopAddrsOffset, -1000}},
         [](Z z) { return z.sample.loopOn; }, 0},
        {"loop moved forward keeps its end",
         {{GenSampleModes, 1}, {GenStartloopAddrsOffset, -90}, {GenEndloopAddrsOffset, -300}},
         [](Z z) { return z.sample.loopEnd; }, 299},
        {"loop mode 1 loops", {{GenSampleModes, 1}}, [](Z z) { return z.sample.loopCount; }, 1},
        {"loop mode 3 loops", {{GenSampleModes, 3}}, [](Z z) { return z.sample.loopOn; }, 1},
        {"loop mode 2 does not", {{GenSampleModes, 2}}, [](Z z) { return z.sample.loopCount; }, 0},
        {"fine tune adds the correction", {{GenFineTune, 7}}, [](Z z) { return z.sample.fineTune; }, 7},
        {"coarse tune", {{GenCoarseTune, -3}}, [](Z z) { return z.sample.coarseTune; }, -3},
        {"scale tuning 0 stops key tracking", {{GenScaleTuning, 0}}, [](Z z) { return z.keyTracking; }, 0},
        {"sample file from the table", {}, [](Z z) { return z.samplePath == u"/s/Ramp.wav"; }, 1},
        {"sample rate", {}, [](Z z) { return z.sample.sampleRate; }, 44100},
        // The wheel's share of the depth binds to the vibrato, which is
        // written at the wheel's 50 cents without a depth of its own.
        // Channel pressure's vibrato comes first, a slot of its own.
        {"vibrato LFO to pitch", {{GenVibLfoToPitch, 100}}, [](Z z) { return z.modulationCount; }, 3},
        {"modulation wheel only", {}, [](Z z) { return z.modulations[2].destination; }, 16},
        {"modulation wheel's vibrato", {}, [](Z z) { return z.modulations[1].amount; }, 500},
        {"channel pressure's vibrato", {}, [](Z z) { return z.modulations[0].controlSource; }, 3},
        // LFO frequencies are absolute cents of 8.176 Hz; delays timecents
        // (the module's in milliseconds).
        {"vibrato LFO at the default", {}, [](Z z) { return z.lfos[0].frequency; }, 8.176f},
        {"vibrato LFO an octave down", {{GenFreqVibLfo, -1200}}, [](Z z) { return z.lfos[0].frequency; }, 4.088f},
        {"vibrato LFO delay", {{GenDelayVibLfo, 0}}, [](Z z) { return z.lfos[0].delay; }, 1000},
        {"modulation LFO an octave up", {{GenFreqModLfo, 1200}}, [](Z z) { return z.lfos[1].frequency; }, 16.352f},
        {"modulation LFO delay", {{GenDelayModLfo, -1200}}, [](Z z) { return z.lfos[1].delay; }, 500},
        // The modulation envelope's times in the pitch envelope's stages
        // wherever it moves the pitch.
        // The bank's decay time is a fall from the peak to 0; the module's
        // the fall to the sustain.
        {"pitch envelope decay without a filter",
         {{GenModEnvToPitch, 100}, {GenDecayModEnv, 0}, {GenSustainModEnv, 1000}},
         [](Z z) { return z.pitchDecay; }, 1},
        {"pitch envelope decay to half", {{GenModEnvToPitch, 100}, {GenDecayModEnv, 0}, {GenSustainModEnv, 500}},
         [](Z z) { return z.pitchDecay; }, 0.5},
        {"pitch envelope sustain without a filter", {{GenModEnvToPitch, 100}, {GenSustainModEnv, 500}},
         [](Z z) { return z.pitchSustain; }, 64},
        {"pitch envelope hold", {{GenModEnvToPitch, 100}, {GenHoldModEnv, -1200}},
         [](Z z) { return z.pitchHold; }, 0.5},
        {"pitch envelope hold at the default of 2^-10 s", {{GenModEnvToPitch, 100}},
         [](Z z) { return z.pitchHold; }, 0.0009765625},
    };
    for (const MappingCase& c : cases) {
        const MappedZone mapped = MapSingleZone(folder, c.instrumentZone, {}, [&](SfFile& bank) {
            bank.instruments[0].zones[0].modulators = c.instrumentModulators;
        });
        EXPECT_NEAR(c.field(*mapped.zone), c.expected, 1e-6 + 1e-6 * std::fabs(c.expected)) << c.name;
    }
}

// The bank's velocity modulation of the filter: full velocity plays at the
// bank's cutoff, velocity v `fallCents` × (1 − v / 128) cents below it,
// softer notes darker. The module, asked for the first generation's
// behaviour, moves the loaded normalised cutoff c by a velocity modulation
// of negative intensity k with a table t to c × (1 + k × (1 − t[v])); the
// cents that reaches are read off the engine's cutoff curve.
// The cutoff's move in cents at a velocity, as a bank's modulators give it.
using VelocityLaw = std::function<double(int velocity)>;

// The falls the zone's velocity modulation plays on the engine's curve
// against the law's, and in the law's order from velocity to velocity.
void ExpectVelocityLaw(const CVantrelStruct& z, const VelocityLaw& cents, const std::string& label)
{
    ASSERT_EQ(z.velocityToCutoffUseCurve, 1) << label;
    ASSERT_LT(z.velocityToCutoff, 0) << label;
    const double c = WrittenCutoff(z);
    const int model = 3; // the two-pole low-pass the bank's filter is written as
    // The curve's angle is the half angle of the engine's transformation.
    const double scale = double(float(z.sample.sampleRate)) / std::numbers::pi;
    // A cutoff above the curve's top plays at the top.
    const double top = EngineCutoffToOmega(1.0f, z.sample.sampleRate, model) * scale;
    double last = 0.0, lastExpected = 0.0;
    for (const int v : {0, 1, 40, 63, 64, 100, 127}) {
        const double x = c * (1.0 + z.velocityToCutoff / 127.0 * (1.0 - z.velocityCutoffCurve[size_t(v)]));
        const double hertz = EngineCutoffToOmega(float(x), z.sample.sampleRate, model) * scale;
        const double expected = std::min(z.filterCutoff * std::pow(2.0, std::min(cents(v), 0.0) / 1200.0), top);
        EXPECT_NEAR(1200.0 * std::log2(hertz / expected), 0.0, 5.0) << label << " velocity " << v;
        if (v > 0 && std::fabs(1200.0 * std::log2(expected / lastExpected)) > 10.0)
            EXPECT_EQ(hertz > last, expected > lastExpected) << label << " velocity " << v;
        last = hertz;
        lastExpected = expected;
    }
}

// The default's law at another amount: cents times (1 - velocity / 128).
VelocityLaw LinearFall(double cents)
{
    return [cents](int v) { return cents * (1.0 - v / 128.0); };
}

void ExpectVelocityFall(const CVantrelStruct& z, double fallCents, const std::string& label)
{
    ExpectVelocityLaw(z, LinearFall(-fallCents), label);
}

TEST(SoundFontReaderTest, VelocityLowersTheCutoffAsTheBanksDefaultModulatorDoes)
{
    const ScratchFolder folder;
    for (const int32_t cents : {6900, 9000, 12623}) {
        const MappedZone mapped = MapSingleZone(folder, {{GenInitialFilterFc, cents}}, {});
        ExpectVelocityFall(*mapped.zone, 2400.0, std::to_string(cents));
    }
    // A cutoff at the bottom of the engine's curve has nowhere to fall.
    const MappedZone lowest = MapSingleZone(folder, {{GenInitialFilterFc, -20000}}, {});
    EXPECT_EQ(WrittenCutoff(*lowest.zone), 0.0f);
    EXPECT_EQ(lowest.zone->velocityToCutoff, 0);
}

// The standard's velocity curves, velocity v standing at v / 128 of its
// range: the concave curve is -20/96 log10 of the square of what is left
// of the range (1 at the top), the convex one its mirror, the switch on in
// the upper half.
double StandardConcave(double u)
{
    return u >= 1.0 ? 1.0 : std::min(1.0, -20.0 / 96.0 * std::log10((1.0 - u) * (1.0 - u)));
}

VelocityLaw ConcaveFall(double cents)
{
    return [cents](int v) { return cents * StandardConcave(1.0 - v / 128.0); };
}

VelocityLaw ConvexFallUpward(double cents)
{
    return [cents](int v) { return cents * (1.0 - StandardConcave(1.0 - v / 128.0)); };
}

VelocityLaw FallBelowTheMiddle(double cents, const VelocityLaw& law = [](int) { return 1.0; })
{
    return [cents, law](int v) { return v < 64 ? cents * law(v) : 0.0; };
}

VelocityLaw SummedFalls(const VelocityLaw& a, const VelocityLaw& b)
{
    return [a, b](int v) { return a(v) + b(v); };
}

struct VelocityModulatorCase {
    const char* name;
    std::vector<SfModulator> instrumentGlobal, instrumentZone, presetGlobal, presetZone;
    VelocityLaw expected;
    // Breaks the bank's modulator indices.
    std::function<void(SfFile&)> change = {};
};

// The amount of the velocity to cutoff modulator the zones give: one in an
// instrument zone replaces the instrument's global zone's, which replaces
// the default; the preset's (its zone's over its global zone's) is added.
// Velocity modulators of other identities (another curve, direction,
// polarity or amount source) act beside it, their falls summed; a modulator
// list whose indices reach outside the list is not read.
TEST(SoundFontReaderTest, TheBanksVelocityToCutoffModulatorSetsTheFall)
{
    const ScratchFolder folder;
    const VelocityModulatorCase cases[] = {
        {"no modulators: the default", {}, {}, {}, {}, LinearFall(-2400)},
        {"a global cancel", {VelocityToCutoff(0)}, {}, {}, {}, LinearFall(0)},
        {"a global cancel without the amount source", {VelocityToCutoff(0, 0)}, {}, {}, {}, LinearFall(0)},
        {"a local cancel over a global amount", {VelocityToCutoff(-1000)}, {VelocityToCutoff(0)}, {}, {},
         LinearFall(0)},
        {"a local amount", {}, {VelocityToCutoff(-1000)}, {}, {}, LinearFall(-1000)},
        {"a local amount over a global cancel", {VelocityToCutoff(0)}, {VelocityToCutoff(-1200)}, {}, {},
         LinearFall(-1200)},
        // Of two modulators of one identity in a zone the earlier is
        // ignored, whatever the amounts; the two forms of the amount
        // source are one identity.
        {"the last of two identical modulators", {}, {VelocityToCutoff(-1000), VelocityToCutoff(-500)}, {}, {},
         LinearFall(-500)},
        {"a cancel after an amount", {}, {VelocityToCutoff(-1000), VelocityToCutoff(0, 0)}, {}, {}, LinearFall(0)},
        {"an amount after a cancel, in the preset zone", {}, {}, {}, {VelocityToCutoff(0), VelocityToCutoff(-600)},
         LinearFall(-3000)},
        {"a preset amount added to the default", {}, {}, {}, {VelocityToCutoff(-600)}, LinearFall(-3000)},
        {"a preset amount added to a cancel", {VelocityToCutoff(0)}, {}, {}, {VelocityToCutoff(-1200)},
         LinearFall(-1200)},
        {"the preset zone's over its global's, added", {}, {VelocityToCutoff(-1000)}, {VelocityToCutoff(-600)},
         {VelocityToCutoff(-300)}, LinearFall(-1300)},
        {"the preset global's alone, added", {}, {}, {VelocityToCutoff(-600)}, {}, LinearFall(-3000)},
        {"another curve is another modulator", {}, {{0x0502, GenInitialFilterFc, 0, 0, 0}}, {}, {}, LinearFall(-2400)},
        {"a concave fall beside a cancel and a velocity to Q",
         {{0x0502, GenInitialFilterFc, -1000, 0, 0}, {0x0402, GenInitialFilterQ, -470, 0x0D02, 0}, VelocityToCutoff(0)},
         {},
         {},
         {},
         ConcaveFall(-1000)},
        {"a concave fall beside the default", {}, {{0x0502, GenInitialFilterFc, -1000, 0, 0}}, {}, {},
         SummedFalls(LinearFall(-2400), ConcaveFall(-1000))},
        {"a convex fall upward", {}, {VelocityToCutoff(0), {0x0802, GenInitialFilterFc, -1200, 0, 0}}, {}, {},
         ConvexFallUpward(-1200)},
        {"a switch beside the default", {}, {{0x0D02, GenInitialFilterFc, -600, 0, 0}}, {}, {},
         SummedFalls(LinearFall(-2400), FallBelowTheMiddle(-600))},
        {"a bipolar line", {}, {VelocityToCutoff(0), {0x0202, GenInitialFilterFc, -1000, 0, 0}}, {}, {},
         [](int v) { return -1000.0 * (2.0 * v / 128.0 - 1.0); }},
        {"a concave fall by a velocity switch",
         {},
         {VelocityToCutoff(0), {0x0502, GenInitialFilterFc, -1000, 0x0D02, 0}},
         {},
         {},
         FallBelowTheMiddle(1.0, ConcaveFall(-1000))},
        {"the default's identity with an absolute value", {}, {{0x0102, GenInitialFilterFc, -1000, 0, 2}}, {}, {},
         LinearFall(1000)},
        // A transform the standard does not define: the default cancelled.
        {"the default's identity with an undefined transform", {}, {{0x0102, GenInitialFilterFc, -1000, 0, 1}}, {},
         {}, LinearFall(0)},
        {"a preset's concave amount added to the instrument's", {{0x0502, GenInitialFilterFc, -1000, 0, 0}}, {}, {},
         {{0x0502, GenInitialFilterFc, -500, 0, 0}}, SummedFalls(LinearFall(-2400), ConcaveFall(-1500))},
        {"a controller's modulator follows no velocity", {}, {{0x0081, GenInitialFilterFc, -1000, 0, 0}}, {}, {},
         LinearFall(-2400)},
        {"another destination", {}, {{0x0102, GenInitialFilterQ, 0, 0x0D02, 0}}, {}, {}, LinearFall(-2400)},
        {"another amount source", {}, {VelocityToCutoff(0, 0x0081)}, {}, {}, LinearFall(-2400)},
        {"a linked destination", {}, {{0x0102, 0x8000 | GenInitialFilterFc, 0, 0x0D02, 0}}, {}, {}, LinearFall(-2400)},
        // The global zone's list would run on to the zone's index and the
        // zone's would end before it begins: neither is read.
        {"an instrument modulator index past the list",
         {VelocityToCutoff(0)},
         {VelocityToCutoff(-1000)},
         {},
         {},
         LinearFall(-2400),
         [](SfFile& bank) { bank.instruments[0].zones[1].modulatorIndex = 7; }},
        {"a preset modulator index past the list",
         {},
         {},
         {},
         {VelocityToCutoff(-600)},
         LinearFall(-2400),
         [](SfFile& bank) { bank.presets[0].zones[1].modulatorIndex = 40000; }},
        {"no instrument modulator chunk",
         {},
         {VelocityToCutoff(0)},
         {},
         {},
         LinearFall(-2400),
         [](SfFile& bank) { bank.omit.insert("imod"); }},
    };
    for (const VelocityModulatorCase& c : cases) {
        // Both levels get a global zone, with the case's modulators and no
        // generators.
        SfFile bank = SingleZoneSoundFont({}, {{GenInitialFilterFc, 9000}}, {}, {});
        bank.instruments[0].zones.insert(bank.instruments[0].zones.begin(), SfZone{{}, c.instrumentGlobal});
        bank.instruments[0].zones[1].modulators = c.instrumentZone;
        bank.presets[0].zones.insert(bank.presets[0].zones.begin(), SfZone{{}, c.presetGlobal});
        bank.presets[0].zones[1].modulators = c.presetZone;
        if (c.change)
            c.change(bank);
        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located) << c.name;
        const WalkedZones walked = WalkPreset(font);
        ASSERT_EQ(walked.cells.size(), 1u) << c.name;
        for (const int v : {0, 1, 32, 63, 64, 100, 127})
            EXPECT_NEAR(walked.cells[0].modulators.VelocityCents(v), c.expected(v), 1e-9)
                << c.name << ", velocity " << v;
    }
}

// The fall the mapped zone plays at the modulator's amount; no fall at all
// where the bank cancels the modulator or turns it upward.
TEST(SoundFontReaderTest, VelocityLowersTheCutoffByTheBanksModulatorAmount)
{
    const ScratchFolder folder;
    const std::pair<int16_t, double> amounts[] = {{-1000, 1000.0}, {-4800, 4800.0}, {0, 0.0}, {1200, 0.0}};
    for (const auto& [amount, fall] : amounts) {
        const MappedZone mapped = MapSingleZone(folder, {{GenInitialFilterFc, 9000}}, {}, [&](SfFile& bank) {
            bank.instruments[0].zones[0].modulators = {VelocityToCutoff(amount)};
        });
        const std::string label = "amount " + std::to_string(amount);
        if (fall > 0.0) {
            ExpectVelocityFall(*mapped.zone, fall, label);
        } else {
            EXPECT_EQ(mapped.zone->filterOn, 1) << label;
            EXPECT_EQ(mapped.zone->velocityToCutoff, 0) << label;
            EXPECT_EQ(mapped.zone->velocityToCutoffUseCurve, 0) << label;
        }
    }
}

// The falls the mapped zone plays where the bank's velocity modulators
// follow other curves, and where several sum; where they would raise the
// cutoff it stays written.
TEST(SoundFontReaderTest, VelocityLowersTheCutoffAlongTheBanksModulatorCurves)
{
    const ScratchFolder folder;
    const struct {
        const char* name;
        std::vector<SfModulator> modulators;
        VelocityLaw law;
    } cases[] = {
        {"concave", {VelocityToCutoff(0), {0x0502, GenInitialFilterFc, -1000, 0, 0}}, ConcaveFall(-1000)},
        {"concave, deep", {VelocityToCutoff(0), {0x0502, GenInitialFilterFc, -4800, 0, 0}}, ConcaveFall(-4800)},
        {"concave beside the default", {{0x0502, GenInitialFilterFc, -2400, 0, 0}},
         SummedFalls(LinearFall(-2400), ConcaveFall(-2400))},
        {"convex upward", {VelocityToCutoff(0), {0x0802, GenInitialFilterFc, -1200, 0, 0}}, ConvexFallUpward(-1200)},
        {"a switch", {VelocityToCutoff(0), {0x0D02, GenInitialFilterFc, -1200, 0, 0}}, FallBelowTheMiddle(-1200)},
        {"a bipolar line, half of it upward",
         {VelocityToCutoff(0), {0x0202, GenInitialFilterFc, -1000, 0, 0}},
         [](int v) { return -1000.0 * (2.0 * v / 128.0 - 1.0); }},
    };
    for (const auto& c : cases) {
        const MappedZone mapped = MapSingleZone(folder, {{GenInitialFilterFc, 9000}}, {}, [&](SfFile& bank) {
            bank.instruments[0].zones[0].modulators = c.modulators;
        });
        ExpectVelocityLaw(*mapped.zone, c.law, c.name);
    }
}

// The centibels by which a bank's velocity modulators onto
// initialAttenuation lower the level at a velocity, before a player holds
// the sum with the zone's own attenuation at 0 and above.
using AttenuationLaw = std::function<double(int velocity)>;

// The standard's concave curve over a share w of its range (1 at the top).
double ConcaveShare(double w) { return w >= 1.0 ? 1.0 : std::min(1.0, -40.0 / 96.0 * std::log10(1.0 - w)); }

// Falling with velocity along the concave curve over its 127 steps: at the
// default's 960 centibels an amplitude of (velocity / 127) squared.
AttenuationLaw ConcaveAttenuation(double centibels)
{
    return [centibels](int v) { return centibels * ConcaveShare(1.0 - v / 127.0); };
}

AttenuationLaw ConvexAttenuation(double centibels)
{
    return [centibels](int v) { return centibels * (1.0 - ConcaveShare(v / 127.0)); };
}

AttenuationLaw LinearAttenuation(double centibels)
{
    return [centibels](int v) { return centibels * (1.0 - v / 128.0); };
}

AttenuationLaw AttenuationBelowTheMiddle(double centibels)
{
    return [centibels](int v) { return v < 64 ? centibels : 0.0; };
}

AttenuationLaw SummedAttenuations(const AttenuationLaw& a, const AttenuationLaw& b)
{
    return [a, b](int v) { return a(v) + b(v); };
}

// A bank's velocity to attenuation modulator in the form of the standard's
// default (note-on velocity, negative, concave).
SfModulator VelocityToAttenuation(int16_t amount, uint16_t transform = 0)
{
    return {0x0502, GenInitialAttenuation, amount, 0, transform};
}

struct VelocityVolumeCase {
    const char* name;
    std::vector<SfModulator> instrumentGlobal, instrumentZone, presetGlobal, presetZone;
    // Null where the velocity moves no level.
    AttenuationLaw law;
    int16_t initialAttenuation = 0;
};

// The level the mapped zone plays at each velocity is the one the bank's
// velocity modulators onto initialAttenuation give, combined as the
// standard's default velocity to cutoff is (an instrument zone's replaces
// its global zone's, which replaces the default; the preset's are added),
// other curves, directions and amount sources acting beside it: the
// zone's written gain times the module's (1 - table) cubed at intensity -1,
// against 10 ^ (-centibels / 200) of the zone's weighted attenuation plus
// the modulators' (held at 0 and above). Where the modulators give no fall
// the zone gets no velocity modulation; where they raise soft notes above
// the loudest velocity, the zone's level rises with them.
TEST(SoundFontReaderTest, VelocityLowersTheLevelByTheBanksModulatorsOntoTheAttenuation)
{
    const ScratchFolder folder;
    const SfModulator noDefault = VelocityToAttenuation(0);
    const VelocityVolumeCase cases[] = {
        {"no modulators: the default", {}, {}, {}, {}, ConcaveAttenuation(960)},
        {"a global cancel", {noDefault}, {}, {}, {}, nullptr},
        {"a local cancel over a global half", {VelocityToAttenuation(480)}, {noDefault}, {}, {}, nullptr},
        {"a local half", {}, {VelocityToAttenuation(480)}, {}, {}, ConcaveAttenuation(480)},
        {"a local amount over a global cancel", {noDefault}, {VelocityToAttenuation(1440)}, {}, {},
         ConcaveAttenuation(1440)},
        {"a preset's amount added to the default", {}, {}, {}, {VelocityToAttenuation(-480)},
         ConcaveAttenuation(480)},
        {"the preset zone's over its global's, added", {}, {}, {VelocityToAttenuation(-960)},
         {VelocityToAttenuation(-480)}, ConcaveAttenuation(480)},
        {"a linear fall in place of the default", {}, {noDefault, {0x0102, GenInitialAttenuation, 960, 0, 0}}, {},
         {}, LinearAttenuation(960)},
        {"a convex fall in place of the default", {}, {noDefault, {0x0902, GenInitialAttenuation, 480, 0, 0}}, {},
         {}, ConvexAttenuation(480)},
        {"a switch in place of the default", {}, {noDefault, {0x0D02, GenInitialAttenuation, 200, 0, 0}}, {}, {},
         AttenuationBelowTheMiddle(200)},
        {"a second velocity modulator beside the default", {}, {{0x0102, GenInitialAttenuation, 200, 0, 0}}, {}, {},
         SummedAttenuations(ConcaveAttenuation(960), LinearAttenuation(200))},
        {"the default's identity with an absolute value", {}, {VelocityToAttenuation(-960, 2)}, {}, {},
         ConcaveAttenuation(960)},
        // A transform the standard does not define: the default cancelled.
        {"the default's identity with an undefined transform", {}, {VelocityToAttenuation(960, 1)}, {}, {},
         nullptr},
        {"a linear fall scaled by velocity",
         {},
         {noDefault, {0x0102, GenInitialAttenuation, 960, 0x0002, 0}},
         {},
         {},
         [](int v) { return 960.0 * (1.0 - v / 128.0) * (v / 128.0); }},
        // Soft notes raised: up to the zone's own attenuation (200
        // centibels of 500 at the weight of 0.4), not beyond.
        {"soft notes louder, held at the zone's own attenuation",
         {},
         {noDefault, {0x0102, GenInitialAttenuation, -300, 0, 0}},
         {},
         {},
         LinearAttenuation(-300),
         500},
        {"soft notes louder than no attenuation", {}, {noDefault, {0x0102, GenInitialAttenuation, -300, 0, 0}}, {},
         {}, nullptr},
        {"a controller's modulator follows no velocity", {}, {{0x0081, GenInitialAttenuation, 960, 0, 0}}, {}, {},
         ConcaveAttenuation(960)},
        {"a linked destination", {}, {{0x0502, 0x8000 | GenInitialAttenuation, 0, 0, 0}}, {}, {},
         ConcaveAttenuation(960)},
    };
    for (const VelocityVolumeCase& c : cases) {
        std::vector<SfGenerator> generators = {{GenPan, 500}};
        if (c.initialAttenuation != 0)
            generators.push_back({GenInitialAttenuation, c.initialAttenuation});
        const MappedZone mapped = MapSingleZone(folder, generators, {}, [&](SfFile& bank) {
            bank.instruments[0].zones.insert(bank.instruments[0].zones.begin(), SfZone{{}, c.instrumentGlobal});
            bank.instruments[0].zones[1].modulators = c.instrumentZone;
            bank.presets[0].zones.insert(bank.presets[0].zones.begin(), SfZone{{}, c.presetGlobal});
            bank.presets[0].zones[1].modulators = c.presetZone;
        });
        const CVantrelStruct& z = *mapped.zone;
        const double own = 0.4 * c.initialAttenuation;
        if (!c.law) {
            EXPECT_EQ(z.velocityToVolume, 0) << c.name;
            EXPECT_EQ(z.velocityToVolumeUseCurve, 0) << c.name;
            EXPECT_NEAR(20.0 * std::log10(WrittenGain(z)), -own / 10.0, 1e-9) << c.name;
            continue;
        }
        ASSERT_EQ(z.velocityToVolume, -127) << c.name;
        ASSERT_EQ(z.velocityToVolumeUseCurve, 1) << c.name;
        for (const int v : {1, 20, 40, 63, 64, 100, 126, 127}) {
            const double gain = WrittenGain(z) * std::pow(1.0 - z.velocityVolumeCurve[std::size_t(v)], 3.0);
            const double expected = -std::max(own + c.law(v), 0.0) / 10.0;
            EXPECT_NEAR(20.0 * std::log10(gain), expected, 1e-6) << c.name << ", velocity " << v;
        }
    }
}

// A zone at the highest initial cutoff (13500 cents, 19.9 kHz) is
// filtered where its velocity modulators lower the cutoff at some velocity:
// the standard's default does unless the zone cancels it, at either level.
// Its soft notes then fall from 19.9 kHz by the modulators' law; a zone
// whose modulators cancel the default, or only raise the cutoff, stays
// unfiltered.
TEST(SoundFontReaderTest, AZoneAtTheTopCutoffIsFilteredWhereItsVelocityModulatorsLowerIt)
{
    const ScratchFolder folder;
    constexpr int32_t Top = 13500;
    const struct {
        const char* name;
        std::vector<SfModulator> instrument, preset;
        // Null: no filter.
        VelocityLaw law;
    } cases[] = {
        {"the default", {}, {}, LinearFall(-2400)},
        {"cancelled", {VelocityToCutoff(0)}, {}, nullptr},
        {"cancelled without the amount source", {VelocityToCutoff(0, 0)}, {}, nullptr},
        {"cancelled by the preset's amount", {}, {VelocityToCutoff(2400)}, nullptr},
        {"turned upward", {VelocityToCutoff(1200)}, {}, nullptr},
        {"an amount of its own", {VelocityToCutoff(-1000, 0)}, {}, LinearFall(-1000)},
        {"a concave fall beside a cancel", {VelocityToCutoff(0), {0x0502, GenInitialFilterFc, -1000, 0, 0}}, {},
         ConcaveFall(-1000)},
        {"a preset's fall beside a cancel", {VelocityToCutoff(0)}, {VelocityToCutoff(-600)}, LinearFall(-600)},
    };
    for (const auto& c : cases) {
        const MappedZone mapped = MapSingleZone(folder, {}, {}, [&](SfFile& bank) {
            bank.instruments[0].zones[0].modulators = c.instrument;
            bank.presets[0].zones[0].modulators = c.preset;
        });
        const CVantrelStruct& z = *mapped.zone;
        if (!c.law) {
            EXPECT_EQ(z.filterOn, 0) << c.name;
            EXPECT_EQ(z.velocityToCutoff, 0) << c.name;
            continue;
        }
        ASSERT_EQ(z.filterOn, 1) << c.name;
        EXPECT_EQ(z.filterCutoff, int(440.0 * std::exp2((Top - 6900) / 1200.0))) << c.name;
        ExpectVelocityLaw(z, c.law, c.name);
    }
}

// A zone at the highest initial cutoff that its velocity modulators filter
// has a filter envelope to drive: where keynumToModEnvDecay scales that
// envelope's decay by the key, its times differ from key to key, as a
// filtered zone's do. Where the default is cancelled the envelope moves no
// filter, and the times follow no key.
TEST(SoundFontReaderTest, ATopCutoffZoneFilteredByVelocityHasItsFilterEnvelopeFollowTheKey)
{
    const ScratchFolder folder;
    const std::vector<SfGenerator> envelopeUp = {{GenModEnvToFilterFc, 2400}, {GenKeynumToModEnvDecay, 100}};
    const struct {
        const char* name;
        std::vector<SfGenerator> generators;
        std::vector<SfModulator> modulators;
        bool followsKey;
    } cases[] = {
        {"the default", envelopeUp, {}, true},
        {"the default cancelled", envelopeUp, {VelocityToCutoff(0)}, false},
        {"no envelope to the cutoff", {{GenKeynumToModEnvDecay, 100}}, {}, false},
    };
    for (const auto& c : cases) {
        SfFile bank = SingleZoneSoundFont({}, c.generators, {}, {});
        bank.instruments[0].zones[0].modulators = c.modulators;
        const LoadedSoundFont font(folder, bank);
        SoundFontPresetWalker walker(font.file, font.layout);
        int calls = 0;
        walker.Walk(0, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int, int lowVelocity, int) {
            EXPECT_EQ(SoundFontTimesFollowKey(font.file.structure, grid, layer, lowKey, lowVelocity), c.followsKey)
                << c.name;
            ++calls;
        });
        EXPECT_EQ(calls, 1) << c.name;
    }
}

struct ModulationCase {
    const char* name;
    std::vector<SfGenerator> generators;
    // Source, destination and amount of each modulation, the vibrato's
    // last: the modulation wheel's binds to it.
    std::vector<std::array<int, 3>> expected;
};

// The modulation wheel's depth of the vibrato as the writer reads it: a
// share of full depth in millionths.
constexpr int WheelShareSteps = 1000000;

// The modulation LFO's cutoff depth, in millionths of the normalised
// cutoff, for a swing of the bank's cents either way of the bank's cutoff:
// the mean of the distances along the curve to the cutoffs at the two
// excursions, with the bank's sign. Where the upper excursion lies beyond
// the curve's top, the swing need only reach the top: the depth is the
// distance down from the written cutoff (the first thousandth at or above
// the bank's cutoff in whole hertz), and at least the distance up to the top.
int CutoffLfoMillionths(int cents, int depth)
{
    const auto hertz = [](double c) { return 440.0 * std::exp2((c - 6900.0) / 1200.0); };
    const double up = hertz(cents + std::abs(depth));
    const double down = LowpassCurvePosition(hertz(cents - std::abs(depth)));
    double share = (LowpassCurvePosition(up) - down) / 2.0;
    if (up >= LowpassCurveHertz(1.0)) {
        const double written = std::ceil(LowpassCurvePosition(std::trunc(hertz(cents))) * 1000.0 - 1e-9) / 1000.0;
        share = std::max(written - down, 1.0 - written);
    }
    return (depth < 0 ? -1 : 1) * static_cast<int>(std::lround(share * 1e6));
}

TEST(SoundFontReaderTest, ModulationGeneratorsReachTheirSourcesAndDestinations)
{
    const ScratchFolder folder;
    // Pitch amounts are the bank's cents, an LFO's ten times them (the
    // writer writes an LFO's depth at a tenth of its amount). A tremolo's
    // depth, in millionths, is 1 - 10 ^ (-|cB| / 200), the gain's fall at
    // the LFO's full excursion, with the bank's sign: 960 cB fall by
    // 99.9984 %, 480 cB by 99.6019 %. Every zone
    // has channel pressure's 50 cents as a vibrato of its own (amounts in
    // cents; the slot's source 7 under controller 3 is listed as 307), just
    // before the vibrato the wheel's share binds to, and the wheel's 50
    // cents on that vibrato. Where the depth keeps its
    // sign the module scales the written depth D by a share a of the
    // wheel's value w, to D (1 - a + a w), or D (1 + a w) for a share below
    // 0: the vibrato is written at the larger of its sizes at the wheel's
    // bottom and top, and the share, in millionths, is 1 less the smaller
    // over the larger, on destination 16: 1 without a vibrato of its own,
    // 1 - 250 / 300 for 250 cents; a vibrato of -100 cents narrows to -50,
    // written at -100 and narrowed by the wheel's top by -1/2. A depth that
    // crosses 0 takes the module's deepening of a depth d (octaves) by a
    // share c of the rest, d + c (1 - d), on destination 15: -30 cents,
    // +20 at the top, is written at -20 cents and widened at the wheel's
    // bottom by -(30 - 20) / (1200 - 20), -8475 millionths. A vibrato of two
    // octaves has no room for the wheel. The modulation
    // envelope's pitch is the zone's pitch envelope (source 11), which
    // carries the bank's modulation envelope shaped for a pitch; the
    // filter's cutoff has the filter envelope of its own. The modulation
    // LFO's cutoff depth is in millionths of the normalised cutoff, on a
    // scale a tenth as wide (the writer writes a tenth of the share), and
    // placed on the filter's curve (checked to 20 millionths); a zone at
    // the top cutoff gets a filter for it to swing.
    const std::array<int, 3> pressure = {307, 4, 50}, noVibrato = {7, 4, 500}, wheel = {2, 16, 1000000};
    const ModulationCase cases[] = {
        {"mod LFO to pitch", {{GenModLfoToPitch, 1200}}, {{8, 4, 12000}, pressure, noVibrato, wheel}},
        {"vibrato LFO to pitch", {{GenVibLfoToPitch, 250}}, {pressure, {7, 4, 3000}, {2, 16, 166667}}},
        {"a vibrato below 0", {{GenVibLfoToPitch, -100}}, {pressure, {7, 4, -1000}, {2, 16, -500000}}},
        {"a vibrato the wheel takes across 0", {{GenVibLfoToPitch, -30}}, {pressure, {7, 4, -200}, {2, 15, -8475}}},
        {"a vibrato of two octaves", {{GenVibLfoToPitch, -2400}}, {pressure, {7, 4, -24000}}},
        {"mod envelope to pitch", {{GenModEnvToPitch, 12000}}, {{11, 4, 12000}, pressure, noVibrato, wheel}},
        {"mod LFO to cutoff from the top cutoff",
         {{GenModLfoToFilterFc, 6000}},
         {{8, 1, CutoffLfoMillionths(13500, 6000)}, pressure, noVibrato, wheel}},
        {"mod LFO to cutoff",
         {{GenInitialFilterFc, 9000}, {GenModLfoToFilterFc, 2400}},
         {{8, 1, CutoffLfoMillionths(9000, 2400)}, pressure, noVibrato, wheel}},
        {"mod LFO to cutoff below 0 at a low cutoff",
         {{GenInitialFilterFc, 5700}, {GenModLfoToFilterFc, -600}},
         {{8, 1, CutoffLfoMillionths(5700, -600)}, pressure, noVibrato, wheel}},
        {"mod LFO to volume", {{GenModLfoToVolume, -960}}, {{8, 2, -999984}, pressure, noVibrato, wheel}},
        {"a small pitch depth stays", {{GenModLfoToPitch, 5}}, {{8, 4, 50}, pressure, noVibrato, wheel}},
        {"a small cutoff depth at the top cutoff",
         {{GenModLfoToFilterFc, 50}},
         {{8, 1, CutoffLfoMillionths(13500, 50)}, pressure, noVibrato, wheel}},
        {"all five in their order",
         {{GenInitialFilterFc, 9000}, {GenModLfoToVolume, 480}, {GenModLfoToFilterFc, 2400}, {GenModEnvToPitch, 1200},
          {GenVibLfoToPitch, -2400}, {GenModLfoToPitch, 12000}},
         {{8, 4, 120000}, {11, 4, 1200}, {8, 1, CutoffLfoMillionths(9000, 2400)}, {8, 2, 996019}, pressure,
          {7, 4, -24000}}},
    };
    for (const ModulationCase& c : cases) {
        const MappedZone mapped = MapSingleZone(folder, c.generators, {});
        const CVantrelStruct& z = *mapped.zone;
        std::vector<std::array<int, 3>> seen;
        for (int i = 0; i < z.UsedModulations(); ++i) {
            const CMod& m = z.modulations[i];
            seen.push_back({m.source + 100 * m.controlSource, m.destination, m.amount});
            const bool cutoffLfo = m.source == 8 && m.destination == 1;
            if (cutoffLfo && i < static_cast<int>(c.expected.size()) &&
                std::abs(m.amount - c.expected[std::size_t(i)][2]) <= 20)
                seen.back()[2] = c.expected[std::size_t(i)][2];
            const bool fine = m.destination == 15 || m.destination == 16 || (m.source == 8 && m.destination == 2);
            const int steps = m.controlSource != 0 ? 1200 : cutoffLfo ? LfoCutoffSteps : fine ? WheelShareSteps : 127;
            EXPECT_EQ(m.amountMin, -steps) << c.name;
            EXPECT_EQ(m.amountRange, 2 * steps + 1) << c.name;
        }
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

// A bank's modulator from the modulation wheel (0x0081) or channel pressure
// (0x000D) onto vibLfoToPitch (6), in the form of the standard's defaults
// unless given another source.
SfModulator WheelVibrato(int16_t amount, uint16_t source = 0x0081) { return {source, GenVibLfoToPitch, amount, 0, 0}; }
SfModulator PressureVibrato(int16_t amount, uint16_t source = 0x000D)
{
    return {source, GenVibLfoToPitch, amount, 0, 0};
}

struct ControllerVibratoCase {
    const char* name;
    std::vector<SfModulator> instrumentGlobal, instrumentZone, presetGlobal, presetZone;
    // Source (a controlled slot's plus 100 times its controller),
    // destination and amount of each modulation.
    std::vector<std::array<int, 3>> expected;
    // The modulations' tables at the controller's 0, 32, 63, 64, 96 and
    // 127 (1 for all), and the source of a modulator the log says is left
    // out.
    const char* table = "";
    const char* leftOut = nullptr;
};

// The tables of the zone's modulations at a few controller values, in
// order.
std::string TablesOf(const CVantrelStruct& zone)
{
    std::string text;
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        if (!m.useTable)
            continue;
        EXPECT_TRUE(m.ownCurve);
        for (const int value : {0, 32, 63, 64, 96, 127}) {
            char entry[16];
            std::snprintf(entry, sizeof entry, "%.3f", m.curve[std::size_t(value)]);
            text += (text.empty() ? "" : " ") + std::string(entry);
        }
    }
    return text;
}

// The standard's default wheel and pressure modulators onto the vibrato's
// depth are resolved against the bank's as its velocity to cutoff default
// is: an instrument zone's modulator of the same identity (source,
// destination, amount source) replaces them, its global zone's first; a
// preset's adds its amount. Pressure's straight line is a vibrato of its
// own in cents (source 7 under controller 3), written first; the wheel's
// takes the vibrato (its amount ten to the cent) and a share of it on
// destination 16 (millionths) or, across 0, a share of the rest on 15.
// What a line gives at its controller's bottom is the vibrato's own depth.
// Any other shape of a controller's modulators (a switch, off below 64 and
// on from there; a concave curve; the absolute value of a bipolar line,
// all at either end and nothing at 64; a switch beside a line) runs from
// its lowest sum to its highest along a table, pressure's too; the absolute
// value of a unipolar line is a line of the amount's size, of a bipolar
// switch a constant depth. Modulators onto the modulation LFO's pitch are
// vibratos of their own of that LFO (source 8, under controller 2 or 3),
// written before pressure's. What the module cannot follow is left out
// with a log line naming it: an amount source, a curve the standard does
// not define. Modulators onto another destination or with
// an amount source are not the defaults' identities: the defaults stay. A
// modulator of a transform the standard does not define moves nothing,
// yet replaces one of its identity as any other does.
TEST(SoundFontReaderTest, WheelAndPressureVibratoFollowTheBanksModulators)
{
    const ScratchFolder folder;
    const std::array<int, 3> pressure = {307, 4, 50}, vibrato = {7, 4, 500}, wheel = {2, 16, 1000000};
    const char* const switchTable = "0.000 0.000 0.000 1.000 1.000 1.000";
    const char* const downwardSwitchTable = "1.000 1.000 1.000 0.000 0.000 0.000";
    const char* const veeTable = "1.000 0.500 0.016 0.000 0.500 0.984";
    const char* const concaveTable = "0.000 0.053 0.124 0.127 0.255 1.000";
    const ControllerVibratoCase cases[] = {
        {"the defaults", {}, {}, {}, {}, {pressure, vibrato, wheel}},
        {"both cancelled by the instrument zone", {}, {WheelVibrato(0), PressureVibrato(0)}, {}, {}, {}},
        {"the wheel's cancelled by the global zone", {WheelVibrato(0)}, {}, {}, {}, {pressure}},
        {"a local amount over a global cancel", {WheelVibrato(0)}, {WheelVibrato(30)}, {}, {},
         {pressure, {7, 4, 300}, wheel}},
        {"the wheel's taking the depth away", {}, {WheelVibrato(-50)}, {}, {}, {pressure, {7, 4, -500}, wheel}},
        {"preset amounts added", {}, {}, {PressureVibrato(25)}, {WheelVibrato(50)},
         {{307, 4, 75}, {7, 4, 1000}, wheel}},
        {"a preset amount cancelling", {}, {}, {}, {PressureVibrato(-50)}, {vibrato, wheel}},
        {"a preset amount over an instrument cancel", {}, {WheelVibrato(0), PressureVibrato(0)}, {},
         {WheelVibrato(20)}, {{7, 4, 200}, wheel}},
        // A downward line beside the default: 50 cents whatever the wheel.
        {"a downward wheel beside the default", {}, {WheelVibrato(50, 0x0181)}, {}, {}, {pressure, vibrato}},
        // A bipolar line of pressure: -50 cents at its bottom, +50 at its
        // top; beside the wheel's default the vibrato runs from -50 to 0.
        {"a bipolar pressure line", {}, {PressureVibrato(0), PressureVibrato(50, 0x020D)}, {}, {},
         {{307, 4, 100}, {7, 4, -500}, {2, 16, -1000000}}},
        // 60 cents along the concave curve, at its top from 127 on.
        {"a concave wheel", {}, {WheelVibrato(0), WheelVibrato(60, 0x0481)}, {}, {}, {pressure, {7, 4, 600}, wheel},
         concaveTable},
        // A curve of no amount leaves the default's line as it is.
        {"a concave wheel of no amount", {}, {WheelVibrato(0, 0x0481)}, {}, {}, {pressure, vibrato, wheel}},
        {"a curve the standard does not define", {}, {WheelVibrato(40, 0x1081)}, {}, {}, {pressure, vibrato, wheel},
         "", "0x1081"},
        {"an amount source", {}, {{0x0081, GenVibLfoToPitch, 0, 0x0002, 0}}, {}, {}, {pressure, vibrato, wheel},
         "", "0x0081"},
        {"the wheel onto the modulation LFO", {}, {{0x0081, GenModLfoToPitch, 0, 0, 0}}, {}, {},
         {pressure, vibrato, wheel}},
        {"a switch of the wheel in place of its line", {}, {WheelVibrato(0), WheelVibrato(50, 0x0C81)}, {}, {},
         {pressure, vibrato, wheel}, switchTable},
        // Down from 50 cents to nothing at 64.
        {"a downward switch of the wheel", {}, {WheelVibrato(0), WheelVibrato(50, 0x0D81)}, {}, {},
         {pressure, vibrato, wheel}, downwardSwitchTable},
        // The default's line (50 cents by 128ths) and 50 cents more from 64.
        {"a switch beside the wheel's line", {}, {WheelVibrato(50, 0x0C81)}, {}, {}, {pressure, {7, 4, 996}, wheel},
         "0.000 0.125 0.247 0.753 0.878 1.000"},
        {"a switch of pressure", {}, {PressureVibrato(0), PressureVibrato(50, 0x0C0D)}, {}, {},
         {{307, 4, 50}, vibrato, wheel}, switchTable},
        {"a concave curve of pressure", {}, {PressureVibrato(0), PressureVibrato(60, 0x040D)}, {}, {},
         {{307, 4, 60}, vibrato, wheel}, concaveTable},
        // Another MIDI controller (2, the breath controller) brings in a
        // vibrato of its own, written after pressure's; one the standard
        // does not let a modulator name (controller 0), and a source other
        // than a controller (velocity), are left out.
        {"the breath controller", {}, {{0x0082, GenVibLfoToPitch, 30, 0, 0}}, {}, {},
         {pressure, {25807, 4, 30}, vibrato, wheel}},
        {"a convex breath controller onto the modulation LFO", {}, {{0x0882, GenModLfoToPitch, 40, 0, 0}}, {}, {},
         {{25808, 4, 40}, pressure, vibrato, wheel}, "0.000 0.751 0.873 0.876 0.949 1.000"},
        {"controller 0", {}, {{0x0080, GenVibLfoToPitch, 30, 0, 0}}, {}, {}, {pressure, vibrato, wheel}, "",
         "0x0080"},
        {"velocity onto the vibrato", {}, {{0x0002, GenVibLfoToPitch, 30, 0, 0}}, {}, {},
         {pressure, vibrato, wheel}, "", "0x0002"},
        // The cutoff follows the velocity alone; a controller takes level
        // away, never adds it.
        {"the wheel onto the cutoff", {}, {{0x0081, GenInitialFilterFc, -2400, 0, 0}}, {}, {},
         {pressure, vibrato, wheel}, "", "0x0081"},
        {"expression lowering the attenuation", {}, {{0x008B, GenInitialAttenuation, -200, 0, 0}}, {}, {},
         {pressure, vibrato, wheel}, "", "0x008B"},
        // The default's identity: |-30 x| is 30 x.
        {"the absolute value of a line", {}, {{0x0081, GenVibLfoToPitch, -30, 0, 2}}, {}, {},
         {pressure, {7, 4, 300}, wheel}},
        {"the absolute value of a bipolar line", {}, {WheelVibrato(0), {0x0281, GenVibLfoToPitch, -50, 0, 2}}, {}, {},
         {pressure, vibrato, wheel}, veeTable},
        {"the absolute value of a bipolar switch", {}, {WheelVibrato(0), {0x0E81, GenVibLfoToPitch, -40, 0, 2}}, {},
         {}, {pressure, {7, 4, 400}}},
        // Tenor Sax's: the wheel takes 10 cents of the modulation LFO's
        // swing, pressure adds 10; the preset adds to the wheel's.
        {"the wheel and pressure onto the modulation LFO", {},
         {{0x0081, GenModLfoToPitch, -10, 0, 0}, {0x000D, GenModLfoToPitch, 10, 0, 0}}, {},
         {{0x0081, GenModLfoToPitch, -5, 0, 0}}, {{208, 4, -15}, {308, 4, 10}, pressure, vibrato, wheel}},
        // Its bottom is the LFO's own depth.
        {"a downward wheel onto the modulation LFO", {}, {{0x0181, GenModLfoToPitch, 20, 0, 0}}, {}, {},
         {{8, 4, 200}, {208, 4, -20}, pressure, vibrato, wheel}},
        {"downward pressure onto the modulation LFO", {}, {{0x010D, GenModLfoToPitch, 30, 0, 0}}, {}, {},
         {{8, 4, 300}, {308, 4, -30}, pressure, vibrato, wheel}},
        // A transform the standard does not define moves nothing, but the
        // modulator still takes the place of one of its identity.
        {"an undefined transform cancelling the wheel's default", {}, {{0x0081, GenVibLfoToPitch, 50, 0, 1}}, {},
         {}, {pressure}},
        {"an undefined transform over the global zone's amount", {WheelVibrato(30)},
         {{0x0081, GenVibLfoToPitch, 50, 0, 7}}, {}, {}, {pressure}},
        {"a preset zone's undefined transform over its global zone's amount", {}, {}, {WheelVibrato(50)},
         {{0x0081, GenVibLfoToPitch, 20, 0, 1}}, {pressure, vibrato, wheel}},
    };
    for (const ControllerVibratoCase& c : cases) {
        const LogLineCapture log;
        const MappedZone mapped = MapSingleZone(folder, {}, {}, [&](SfFile& bank) {
            bank.instruments[0].zones.insert(bank.instruments[0].zones.begin(), SfZone{{}, c.instrumentGlobal});
            bank.instruments[0].zones[1].modulators = c.instrumentZone;
            bank.presets[0].zones.insert(bank.presets[0].zones.begin(), SfZone{{}, c.presetGlobal});
            bank.presets[0].zones[1].modulators = c.presetZone;
        });
        const CVantrelStruct& z = *mapped.zone;
        std::vector<std::array<int, 3>> seen;
        for (int i = 0; i < z.UsedModulations(); ++i) {
            const CMod& m = z.modulations[i];
            seen.push_back({m.source + 100 * m.controlSource, m.destination, m.amount});
        }
        EXPECT_EQ(seen, c.expected) << c.name;
        EXPECT_EQ(TablesOf(z), c.table) << c.name;
        const bool leftOutLogged = log.lines.find(u" left out: ") != std::u16string::npos;
        EXPECT_EQ(leftOutLogged, c.leftOut != nullptr) << c.name;
        if (c.leftOut != nullptr)
            EXPECT_NE(log.lines.find(u"SoundFont modulator from source " +
                                     std::u16string(c.leftOut, c.leftOut + std::strlen(c.leftOut))),
                      std::u16string::npos)
                << c.name;
    }
}

// The standard's output of a 7-bit controller source at the value v: the
// line and the switch at v / 128 of its range, the concave and convex
// curves along their 128-step tables (v / 127); downward from the top when
// bit 8 is set, bipolar (from the middle out, -1..1) when bit 9 is.
double StandardControllerOutput(uint16_t source, int v)
{
    const int curve = source >> 10;
    const bool downward = (source & 0x100) != 0, bipolar = (source & 0x200) != 0;
    const double x = v / (curve == 1 || curve == 2 ? 127.0 : 128.0);
    if (curve == 3) {
        const bool on = (x >= 0.5) != downward;
        return on ? 1.0 : bipolar ? -1.0 : 0.0;
    }
    const auto shaped = [curve](double u) {
        return curve == 1 ? StandardConcave(u) : curve == 2 ? 1.0 - StandardConcave(1.0 - u) : u;
    };
    const double u = downward ? 1.0 - x : x;
    if (!bipolar)
        return shaped(u);
    const double from = 2.0 * u - 1.0;
    return from >= 0.0 ? shaped(from) : -shaped(-from);
}

// The swing of the pitch by the LFO (7 the vibrato, 8 the modulation LFO)
// in cents that the zone's modulations give at the wheel's and pressure's
// values, as the module plays them: an LFO's own depth (tenths of a cent)
// scaled by each share of it (millionths, destination 16: by 1 - a + a t
// for a share a above 0, by 1 + a t below), and each vibrato a controller
// brings in (cents, times t), t the controller's table at its value or,
// without one, the value over 127. Another MIDI controller stands where
// the wheel does.
double WrittenSwing(const CVantrelStruct& zone, int lfo, int wheel, int pressure)
{
    const auto response = [&](const CMod& m, int controller) {
        const int value = controller == 2 || controller >= 256 ? wheel : pressure;
        return m.useTable ? m.curve[std::size_t(value)] : value / 127.0;
    };
    double own = 0.0, brought = 0.0;
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        if (m.source != lfo || m.destination != 4)
            continue;
        if (m.controlSource != 0) {
            brought += m.amount * response(m, m.controlSource);
            continue;
        }
        own = m.amount / 10.0;
        for (int k = 0; lfo == 7 && k < zone.UsedModulations(); ++k) {
            const CMod& share = zone.modulations[k];
            if (share.destination != 16)
                continue;
            const double a = share.amount / 1e6, t = response(share, share.source);
            own *= a > 0.0 ? 1.0 - a + a * t : 1.0 + a * t;
        }
    }
    return std::fabs(own + brought);
}

struct ControllerLawCase {
    const char* name;
    // The zone's own vibLfoToPitch and modLfoToPitch, and its modulators
    // beside the defaults of the wheel and pressure onto the vibrato, which
    // are cancelled.
    int ownVibrato, ownModLfo;
    std::vector<SfModulator> modulators;
};

// A bank's modulators of the modulation wheel and channel pressure onto
// either LFO's pitch depth, on each of the standard's curves, in either
// direction and of either polarity, alone and beside each other, swing the
// pitch as the standard's law says at every value of the controllers: the
// depth is the zone's own plus each modulator's amount times its source's
// output (the absolute value of that for transform 2). Another MIDI
// controller (the breath controller, expression) moves them as the wheel
// does.
TEST(SoundFontReaderTest, ControllerCurvesSwingThePitchAsTheStandardsLawSays)
{
    const ScratchFolder folder;
    const ControllerLawCase cases[] = {
        {"a concave wheel", 0, 0, {WheelVibrato(60, 0x0481)}},
        {"a downward concave wheel", 0, 0, {WheelVibrato(60, 0x0581)}},
        {"a convex wheel", 0, 0, {WheelVibrato(60, 0x0881)}},
        {"a downward convex wheel taking depth away", 80, 0, {WheelVibrato(-60, 0x0981)}},
        {"a bipolar convex wheel", 100, 0, {WheelVibrato(60, 0x0A81)}},
        {"a downward bipolar concave wheel", 100, 0, {WheelVibrato(60, 0x0781)}},
        {"a bipolar switch of the wheel", 100, 0, {WheelVibrato(40, 0x0E81)}},
        {"a line and a concave curve of the wheel", 0, 0, {WheelVibrato(50), WheelVibrato(30, 0x0481)}},
        {"the absolute value of a bipolar concave wheel", 0, 0, {{0x0681, GenVibLfoToPitch, -50, 0, 2}}},
        {"a concave curve of pressure", 0, 0, {PressureVibrato(60, 0x040D)}},
        {"a downward convex curve of pressure", 0, 0, {PressureVibrato(60, 0x090D)}},
        {"a switch of pressure", 20, 0, {PressureVibrato(50, 0x0C0D)}},
        {"a downward switch of pressure", 0, 0, {PressureVibrato(50, 0x0D0D)}},
        {"a concave wheel and a convex pressure", 0, 0, {WheelVibrato(40, 0x0481), PressureVibrato(40, 0x080D)}},
        {"a concave wheel onto the modulation LFO", 0, 30, {{0x0481, GenModLfoToPitch, 60, 0, 0}}},
        {"a switch of the wheel onto the modulation LFO", 0, 0, {{0x0C81, GenModLfoToPitch, -40, 0, 0}}},
        {"a downward convex pressure onto the modulation LFO", 0, 0, {{0x090D, GenModLfoToPitch, 50, 0, 0}}},
        {"a bipolar concave pressure onto the modulation LFO", 0, 80, {{0x060D, GenModLfoToPitch, 40, 0, 0}}},
        {"a concave breath controller", 0, 0, {{0x0482, GenVibLfoToPitch, 60, 0, 0}}},
        {"a downward switch of expression and a concave pressure onto the modulation LFO", 0, 20,
         {{0x0D8B, GenModLfoToPitch, 40, 0, 0}, {0x040D, GenModLfoToPitch, 30, 0, 0}}},
    };
    // Each value of the wheel at pressure's bottom, middle and top, and each
    // of pressure with the wheel at its bottom.
    const int values[] = {0, 1, 20, 40, 63, 64, 90, 110, 126, 127};
    std::vector<std::pair<int, int>> settings;
    for (const int value : values) {
        for (const int pressure : {0, 64, 127})
            settings.push_back({value, pressure});
        settings.push_back({0, value});
    }
    for (const ControllerLawCase& c : cases) {
        std::vector<SfModulator> modulators = {WheelVibrato(0), PressureVibrato(0)};
        modulators.insert(modulators.end(), c.modulators.begin(), c.modulators.end());
        const MappedZone mapped =
            MapSingleZone(folder, {{GenVibLfoToPitch, int16_t(c.ownVibrato)}, {GenModLfoToPitch, int16_t(c.ownModLfo)}},
                          {}, [&](SfFile& bank) { bank.instruments[0].zones[0].modulators = modulators; });
        for (const int lfo : {7, 8})
            for (const auto& [wheel, pressure] : settings) {
                const uint16_t destination = lfo == 7 ? GenVibLfoToPitch : GenModLfoToPitch;
                double law = lfo == 7 ? c.ownVibrato : c.ownModLfo;
                for (const SfModulator& m : c.modulators) {
                    if (m.destination != destination)
                        continue;
                    const double cents =
                        m.amount * StandardControllerOutput(m.source, (m.source & 0x80) != 0 ? wheel : pressure);
                    law += m.transform == 2 ? std::fabs(cents) : cents;
                }
                EXPECT_NEAR(WrittenSwing(*mapped.zone, lfo, wheel, pressure), std::fabs(law), 0.06)
                    << c.name << ", LFO " << lfo << ", wheel " << wheel << ", pressure " << pressure;
            }
    }
}

// The gain a zone's volume modulations by the controller (a source code:
// 2 the wheel, 3 pressure, 256 + n MIDI controller n) give at its value,
// as the module plays them: by 1 - a + a t for an intensity a above 0, by
// 1 + a t below, t the modulation's table at the value; and the same at the
// value each modulation stands at before the song moves its controller.
double WrittenControllerGain(const CVantrelStruct& zone, int controller, int value)
{
    double gain = 1.0;
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        if (m.source != controller || m.destination != 2)
            continue;
        EXPECT_TRUE(m.useTable && m.ownCurve);
        const double half = (m.amountRange - 1) / 2.0;
        const double a = (m.amountMin + half + m.amount) / half;
        const double t = value < 0 ? 0.0 : m.curve[std::size_t(value)];
        gain *= a > 0.0 ? 1.0 - a + a * t : 1.0 + a * t;
    }
    return gain;
}

struct ControllerAttenuationCase {
    const char* name;
    std::vector<SfModulator> instrument, preset;
};

// A bank's modulators of the modulation wheel, channel pressure and other
// MIDI controllers onto the attenuation that take level away, on each of
// the standard's curves, alone, beside each other and added to by the
// preset (the sum judged, not either record), attenuate the zone as the
// standard's law says at every value of their controllers: each modulator's
// amount (centibels) times its source's output, the absolute value of that
// for transform 2, where an instrument's and a preset's record of one
// identity are one modulator of their summed amount. The zone's level
// takes a share where no value leaves the level alone: the written level
// (held at the writer's quietest) and the modulations together give the
// law, each controller's values with the others at their 0. The velocity's
// modulation of the level stays the default's. Until the song moves a
// controller (its modulation at the bottom of its table) the zone plays at
// its value 0 where the law attenuates the least or the most there, and
// otherwise at the law's least attenuation; within a millionth of the gain.
// The zone's level goes no lower than the writer's quietest: a zone whose
// least attenuation lies below it starts there.
TEST(SoundFontReaderTest, ControllersAttenuateTheZoneAsTheStandardsLawSays)
{
    const ScratchFolder folder;
    // The gain of the level the writer writes for the zone.
    const auto writtenLevel = [](const CVantrelStruct& z) {
        return std::exp2((z.zoneVolume <= 0.0 ? std::max(z.zoneVolume, WriterQuietestZoneVolume) : z.zoneVolume) /
                         6.0);
    };
    const MappedZone plain = MapSingleZone(folder, {}, {});
    const double plainLevel = writtenLevel(*plain.zone);
    // The quietest share of the level the writer leaves below the zone's.
    const double quietest = std::min(1.0, std::exp2((WriterQuietestZoneVolume - plain.zone->zoneVolume) / 6.0));
    const ControllerAttenuationCase cases[] = {
        // The curve of the standard's default of expression, on the foot
        // controller.
        {"a downward concave foot controller", {{0x0584, GenInitialAttenuation, 960, 0, 0}}, {}},
        {"a wheel's line", {{0x0081, GenInitialAttenuation, 480, 0, 0}}, {}},
        {"a downward line of pressure", {{0x010D, GenInitialAttenuation, 300, 0, 0}}, {}},
        {"a switch of pressure", {{0x0C0D, GenInitialAttenuation, 200, 0, 0}}, {}},
        {"a convex breath controller", {{0x0882, GenInitialAttenuation, 600, 0, 0}}, {}},
        {"the absolute value of a bipolar line", {{0x0284, GenInitialAttenuation, -300, 0, 2}}, {}},
        {"the absolute value of a bipolar switch", {{0x0E84, GenInitialAttenuation, -150, 0, 2}}, {}},
        {"a concave curve and a line of one controller",
         {{0x0584, GenInitialAttenuation, 400, 0, 0}, {0x0084, GenInitialAttenuation, 100, 0, 0}},
         {}},
        {"the wheel and the foot controller",
         {{0x0081, GenInitialAttenuation, 200, 0, 0}, {0x0584, GenInitialAttenuation, 960, 0, 0}},
         {}},
        {"a preset's amount added", {{0x0081, GenInitialAttenuation, 200, 0, 0}},
         {{0x0081, GenInitialAttenuation, 150, 0, 0}}},
        // Each judged on the sum, which only takes level away, whatever
        // either record would do alone.
        {"a preset's amount that would add level alone", {{0x0081, GenInitialAttenuation, 300, 0, 0}},
         {{0x0081, GenInitialAttenuation, -200, 0, 0}}},
        {"an instrument's amount that would add level alone", {{0x0081, GenInitialAttenuation, -200, 0, 0}},
         {{0x0081, GenInitialAttenuation, 300, 0, 0}}},
        // The absolute value of the sum, not the sum of each record's.
        {"the absolute value of a bipolar line the preset lessens", {{0x0284, GenInitialAttenuation, -300, 0, 2}},
         {{0x0284, GenInitialAttenuation, 100, 0, 2}}},
        // 20 dB down at 0, nearly 40 dB at the top: no value leaves the
        // level alone, and 0 is not the deepest.
        {"lines down and up of the foot controller",
         {{0x0184, GenInitialAttenuation, 200, 0, 0}, {0x0084, GenInitialAttenuation, 400, 0, 0}},
         {}},
        {"lines down and up of pressure",
         {{0x010D, GenInitialAttenuation, 200, 0, 0}, {0x000D, GenInitialAttenuation, 400, 0, 0}},
         {}},
        {"lines down and up of the wheel, the preset's added",
         {{0x0181, GenInitialAttenuation, 100, 0, 0}, {0x0081, GenInitialAttenuation, 400, 0, 0}},
         {{0x0181, GenInitialAttenuation, 100, 0, 0}}},
        // 60 dB down at 0: below the writer's quietest zone level.
        {"lines down and up, deeper than the quietest level",
         {{0x0184, GenInitialAttenuation, 600, 0, 0}, {0x0084, GenInitialAttenuation, 800, 0, 0}},
         {}},
        // 30 dB down at 0, 15 dB in the middle, nearly 60 at the top.
        {"the absolute value of a bipolar line beside a line",
         {{0x0284, GenInitialAttenuation, -300, 0, 2}, {0x0084, GenInitialAttenuation, 300, 0, 0}},
         {}},
        {"lines down and up beside the wheel's line",
         {{0x0184, GenInitialAttenuation, 200, 0, 0}, {0x0084, GenInitialAttenuation, 400, 0, 0},
          {0x0081, GenInitialAttenuation, 300, 0, 0}},
         {}},
    };
    for (const ControllerAttenuationCase& c : cases) {
        const LogLineCapture log;
        const MappedZone mapped = MapSingleZone(folder, {}, {}, [&](SfFile& bank) {
            bank.instruments[0].zones[0].modulators = c.instrument;
            bank.presets[0].zones[0].modulators = c.preset;
        });
        const CVantrelStruct& z = *mapped.zone;
        EXPECT_EQ(log.lines.find(u" left out: "), std::u16string::npos) << c.name;
        EXPECT_EQ(z.velocityToVolume, -127) << c.name;
        std::vector<SfModulator> all = c.instrument;
        all.insert(all.end(), c.preset.begin(), c.preset.end());
        // The source code of a modulator's controller.
        const auto codeOf = [](const SfModulator& m) {
            const int low = m.source & 0xFF;
            return low == 0x81 ? 2 : (low & 0x80) == 0 ? 3 : 256 + (low & 0x7F);
        };
        std::vector<int> controllers;
        for (const SfModulator& m : all)
            if (std::find(controllers.begin(), controllers.end(), codeOf(m)) == controllers.end())
                controllers.push_back(codeOf(m));
        const auto sameIdentity = [](const SfModulator& a, const SfModulator& b) {
            return a.source == b.source && a.destination == b.destination && a.amountSource == b.amountSource;
        };
        // The law's centibels of the controller at the value v.
        const auto law = [&](int controller, int v) {
            double centibels = 0.0;
            for (auto m = all.begin(); m != all.end(); ++m) {
                if (codeOf(*m) != controller ||
                    std::any_of(all.begin(), m, [&](const SfModulator& e) { return sameIdentity(e, *m); }))
                    continue;
                int amount = 0;
                for (const SfModulator& same : all)
                    amount += sameIdentity(same, *m) ? same.amount : 0;
                const double cb = amount * StandardControllerOutput(m->source, v);
                centibels += m->transform == 2 ? std::fabs(cb) : cb;
            }
            return centibels;
        };
        const auto gainOf = [](double centibels) { return std::pow(10.0, -centibels / 200.0); };
        const double level = writtenLevel(z) / plainLevel;
        // The level's share: the product of the least attenuations of the
        // controllers whose 0 is not their deepest, held to the writer's
        // quietest.
        double shares = 1.0;
        for (const int controller : controllers) {
            double most = law(controller, 0), least = most;
            for (int v = 1; v < 128; ++v) {
                most = std::max(most, law(controller, v));
                least = std::min(least, law(controller, v));
            }
            const bool rises = law(controller, 0) == most;
            shares *= rises ? 1.0 : gainOf(least);
            // Before the song moves it a rising modulation stands at its
            // bottom, the gain at 0 (the intensity in whole millionths puts
            // it up to a millionth below), a falling one at its top.
            EXPECT_NEAR(WrittenControllerGain(z, controller, -1), rises ? gainOf(law(controller, 0)) : 1.0, 1e-6)
                << c.name << ", controller " << controller << " before it moves";
            // The other controllers at their 0.
            double others = 1.0, othersLaw = 1.0;
            for (const int other : controllers)
                if (other != controller) {
                    others *= WrittenControllerGain(z, other, 0);
                    othersLaw *= gainOf(law(other, 0));
                }
            for (int v = 0; v < 128; ++v)
                EXPECT_NEAR(20.0 * std::log10(level * others * WrittenControllerGain(z, controller, v)),
                            20.0 * std::log10(othersLaw * gainOf(law(controller, v))), 1e-6)
                    << c.name << ", controller " << controller << ", value " << v;
        }
        EXPECT_NEAR(level, std::max(shares, quietest), 1e-6) << c.name;
    }
}

// The log lines whose text holds every one of the parts.
int LinesWith(const std::u16string& lines, std::initializer_list<std::u16string_view> parts)
{
    int found = 0;
    for (std::size_t at = 0; at + 2 <= lines.size();) {
        const std::size_t length = std::size_t(lines[at]) << 16 | lines[at + 1];
        const std::u16string_view line(lines.data() + at + 2, length);
        found += std::all_of(parts.begin(), parts.end(),
                             [&](std::u16string_view part) { return line.find(part) != line.npos; });
        at += 2 + length;
    }
    return found;
}

struct StartingControllerCase {
    const char* name;
    SfModulator modulator;
    // Whether a MIDI player starts the controller anywhere but 0.
    bool startsElsewhere;
    // The preset's amount added to the instrument's modulator.
    int16_t presetAmount = 0;
};

// The module starts a controller's modulation of the level at the
// controller's 0 until the song sends it, where a MIDI player starts the
// volume at 100, the balance and the pan at 64, expression at 127 and the
// sound controllers 70-79 at 64: a bank's modulator of one of those onto
// the attenuation would play a zone at its level for 0 (96 dB down for the
// standard's default of expression) where the player plays it at its level
// for the player's start. It is left out and named with that reason; one
// that moves nothing (no amount, a transform the standard does not define)
// is neither written nor named, nor is one whose amount the preset's of its
// identity cancels. Every other controller, which a player starts at 0,
// takes the zone's level down.
TEST(SoundFontReaderTest, ControllersAPlayerStartsAbove0StayOffTheLevel)
{
    const ScratchFolder folder;
    const StartingControllerCase cases[] = {
        {"the standard's default of the volume", {0x0587, GenInitialAttenuation, 960, 0, 0}, true},
        {"the standard's default of expression", {0x058B, GenInitialAttenuation, 960, 0, 0}, true},
        {"expression's line", {0x008B, GenInitialAttenuation, 300, 0, 0}, true},
        {"the balance", {0x0088, GenInitialAttenuation, 200, 0, 0}, true},
        {"the pan", {0x038A, GenInitialAttenuation, -200, 0, 2}, true},
        {"the first sound controller", {0x08C6, GenInitialAttenuation, 300, 0, 0}, true},
        {"the last sound controller", {0x00CF, GenInitialAttenuation, 100, 0, 0}, true},
        {"expression of no amount", {0x058B, GenInitialAttenuation, 0, 0, 0}, false},
        {"expression of an undefined transform", {0x058B, GenInitialAttenuation, 960, 0, 5}, false},
        {"the portamento time", {0x0085, GenInitialAttenuation, 200, 0, 0}, false},
        {"controller 9", {0x0089, GenInitialAttenuation, 200, 0, 0}, false},
        {"controller 12", {0x058C, GenInitialAttenuation, 960, 0, 0}, false},
        {"controller 69", {0x00C5, GenInitialAttenuation, 200, 0, 0}, false},
        {"controller 80", {0x00D0, GenInitialAttenuation, 200, 0, 0}, false},
        {"expression the preset cancels", {0x008B, GenInitialAttenuation, 300, 0, 0}, false, -300},
        {"the volume the preset leaves moving", {0x0587, GenInitialAttenuation, 960, 0, 0}, true, -480},
    };
    for (const StartingControllerCase& c : cases) {
        const LogLineCapture log;
        const MappedZone mapped = MapSingleZone(folder, {}, {}, [&](SfFile& bank) {
            bank.instruments[0].zones[0].modulators = {c.modulator};
            if (c.presetAmount != 0)
                bank.presets[0].zones[0].modulators = {
                    {c.modulator.source, GenInitialAttenuation, c.presetAmount, 0, c.modulator.transform}};
        });
        const int source = 256 + (c.modulator.source & 0x7F);
        const int amount = c.modulator.amount + c.presetAmount;
        const bool moves = amount != 0 && (c.modulator.transform == 0 || c.modulator.transform == 2);
        bool written = false;
        for (int i = 0; i < mapped.zone->UsedModulations(); ++i)
            written = written || mapped.zone->modulations[i].source == source;
        EXPECT_EQ(written, moves && !c.startsElsewhere) << c.name;
        double lowest = 1.0;
        for (int v = 0; v < 128 && written; ++v)
            lowest = std::min(lowest, WrittenControllerGain(*mapped.zone, source, v));
        EXPECT_EQ(lowest < 0.99, written) << c.name;
        char modulator[64];
        std::snprintf(modulator, sizeof modulator, "from source 0x%04X onto generator 48 (amount %d,",
                      c.modulator.source, amount);
        const std::u16string named(modulator, modulator + std::strlen(modulator));
        EXPECT_EQ(LinesWith(log.lines, {u" left out: "}), c.startsElsewhere ? 1 : 0) << c.name;
        EXPECT_EQ(LinesWith(log.lines, {named, u"the module would start the controller at 0"}),
                  c.startsElsewhere ? 1 : 0)
            << c.name;
    }
}

// A local zone's modulator of a controller onto the attenuation that the
// conversion leaves out (here one that would add level) still takes its
// identity's place, as the standard asks of a local zone's modulator: the
// global zone's of the same identity (source, destination, amount source)
// no longer takes the zone's level down, nor does a preset
// global zone's that its local zone's replaces. One of another identity
// stays beside it. A replaced record takes no part in the sum with the
// other level's record (the preset's for an instrument's, the instrument's
// for a preset's), nor is it named.
TEST(SoundFontReaderTest, ALeftOutLevelModulatorStillReplacesItsGlobalOne)
{
    const ScratchFolder folder;
    struct Case {
        const char* name;
        std::vector<SfModulator> global, local, otherLevel;
        // The wheel's attenuation at its top, in centibels.
        double centibels;
        // The local zone's modulator as its log line names it, if it is
        // left out.
        std::u16string_view named;
    };
    const Case cases[] = {
        {"the same identity", {{0x0081, GenInitialAttenuation, 480, 0, 0}},
         {{0x0081, GenInitialAttenuation, -200, 0, 0}}, {}, 0.0, u"from source 0x0081 onto generator 48"},
        {"another identity", {{0x0081, GenInitialAttenuation, 480, 0, 0}},
         {{0x0181, GenInitialAttenuation, -200, 0, 0}}, {}, 480.0 * 127.0 / 128.0,
         u"from source 0x0181 onto generator 48"},
        {"the local record summed", {{0x0081, GenInitialAttenuation, 480, 0, 0}},
         {{0x0081, GenInitialAttenuation, -100, 0, 0}}, {{0x0081, GenInitialAttenuation, 200, 0, 0}},
         100.0 * 127.0 / 128.0, {}},
        {"a replaced record that would add level", {{0x0081, GenInitialAttenuation, -400, 0, 0}},
         {{0x0081, GenInitialAttenuation, 100, 0, 0}}, {{0x0081, GenInitialAttenuation, 300, 0, 0}},
         400.0 * 127.0 / 128.0, {}},
    };
    for (const Case& c : cases)
        for (const bool preset : {false, true}) {
            const std::string label = std::string(c.name) + (preset ? ", preset" : ", instrument");
            const LogLineCapture log;
            const MappedZone mapped = MapSingleZone(folder, {}, {}, [&](SfFile& bank) {
                std::vector<SfZone>& zones = preset ? bank.presets[0].zones : bank.instruments[0].zones;
                zones.insert(zones.begin(), SfZone{{}, c.global});
                zones.back().modulators = c.local;
                (preset ? bank.instruments[0].zones : bank.presets[0].zones).back().modulators = c.otherLevel;
            });
            EXPECT_NEAR(-200.0 * std::log10(WrittenControllerGain(*mapped.zone, 2, 127)), c.centibels, 1e-4)
                << label;
            EXPECT_EQ(LinesWith(log.lines, {u" left out: "}), c.named.empty() ? 0 : 1) << label;
            if (!c.named.empty())
                EXPECT_EQ(LinesWith(log.lines, {c.named, u"take level away from a zone, never add it"}), 1) << label;
        }
}

// A modulator the conversion leaves out is named in one log line, however
// many zones it acts on (an instrument's global zone acts on each of its
// zones, a preset's on each of its zones, an instrument on each preset zone
// that names it), with what keeps it out: an amount source (a velocity
// modulator's too, but the velocity's), a curve the standard does not
// define, a controller onto the cutoff, or one that would add level, the
// sum of an instrument's and a preset's of one identity named by its sum,
// once for each sum it comes to.
// Every shape of a curve it defines, beside any other of its controller,
// is followed and named nowhere.
TEST(SoundFontReaderTest, ALeftOutModulatorIsNamedOnceWithWhatKeepsItOut)
{
    const ScratchFolder folder;
    SfFile bank = SingleZoneSoundFont({}, {{GenKeyRange, 0x3F00}}, {}, {});
    SfItem& instrument = bank.instruments[0];
    instrument.zones.insert(instrument.zones.begin(),
                            SfZone{{},
                                   {{0x1081, GenVibLfoToPitch, 20, 0, 0},
                                    {0x000D, GenModLfoToPitch, 30, 0x0081, 0},
                                    {0x0C0D, GenVibLfoToPitch, 50, 0, 0},
                                    {0x0C81, GenModLfoToPitch, 30, 0, 0},
                                    {0x0481, GenModLfoToPitch, 15, 0x0002, 5},
                                    {0x0102, GenInitialFilterFc, -1200, 0x000D, 0},
                                    {0x0502, GenInitialAttenuation, 480, 0x0081, 0},
                                    {0x0282, GenInitialAttenuation, 300, 0, 0},
                                    {0x0082, GenInitialFilterFc, 1200, 0, 0},
                                    {0x0081, GenInitialAttenuation, 300, 0, 0},
                                    {0x008C, GenInitialAttenuation, -200, 0, 0},
                                    {0x008D, GenInitialAttenuation, -200, 0, 0},
                                    {0x008E, GenInitialAttenuation, -200, 0, 0}}});
    // Switches, vees and curves beside each other and beside lines.
    instrument.zones[1].modulators = {WheelVibrato(0), WheelVibrato(40, 0x0C81), {0x0281, GenVibLfoToPitch, -60, 0, 2}};
    instrument.zones.push_back(SfZone{{{GenKeyRange, 0x7F40}, {GenSampleID, 0}}, {WheelVibrato(45, 0x0C81)}});
    instrument.zones.push_back(SfZone{{{GenKeyRange, 0x3F00}, {GenSampleID, 0}},
                                      {WheelVibrato(0), {0x0281, GenVibLfoToPitch, -30, 0, 2}, WheelVibrato(35, 0x0D81)}});
    // Two presets, one of two zones, each naming the instrument; the one of
    // two zones has a global zone acting on both.
    bank.presets[0].zones.push_back(bank.presets[0].zones[0]);
    bank.presets.push_back(bank.presets[0]);
    bank.presets[1].program = 1;
    bank.presets[0].zones.insert(bank.presets[0].zones.begin(),
                                 SfZone{{},
                                        {{0x0881, GenVibLfoToPitch, 25, 0x0081, 0},
                                         {0x0881, GenVibLfoToPitch, 25, 0, 0},
                                         {0x0081, GenInitialAttenuation, -400, 0, 0},
                                         {0x008C, GenInitialAttenuation, 0, 0, 0},
                                         {0x008D, GenInitialAttenuation, 100, 0, 5},
                                         {0x008E, GenInitialAttenuation, -100, 0, 0}}});
    const LoadedSoundFont font(folder, bank);
    ASSERT_TRUE(font.located);
    const LogLineCapture log;
    FileTable table(1);
    table[0] = {u"/s/Ramp.wav", u"Ramp", u"0", u""};
    SoundFontPresetWalker walker(font.file, font.layout);
    int zones = 0;
    for (const int preset : {0, 1})
        walker.Walk(preset, [&](const ZoneLayerGrid& grid, int layer, int lowKey, int highKey, int lowVelocity,
                                int highVelocity) {
            CVantrelStruct zone;
            MapSoundFontZone(zone, font.file.structure, font.layout, grid, table, layer, lowKey, highKey,
                             lowVelocity, highVelocity);
            ++zones;
        });
    EXPECT_EQ(zones, 12);
    const std::pair<std::u16string_view, std::u16string_view> named[] = {
        {u"from source 0x1081 onto generator 6 (amount 20", u"the standard defines no curve of its source's type"},
        {u"from source 0x000D onto generator 5 (amount 30", u"take no amount source"},
        // A record is named as the bank holds it, whatever its transform.
        {u"from source 0x0481 onto generator 5 (amount 15, amount source 0x0002, transform 5)",
         u"take no amount source"},
        {u"from source 0x0881 onto generator 6 (amount 25, amount source 0x0081", u"take no amount source"},
        {u"from source 0x0102 onto generator 8 (amount -1200, amount source 0x000D", u"take no amount source"},
        {u"from source 0x0502 onto generator 48 (amount 480, amount source 0x0081", u"take no amount source"},
        {u"from source 0x0282 onto generator 48 (amount 300", u"take level away from a zone, never add it"},
        {u"from source 0x0082 onto generator 8 (amount 1200", u"moves the cutoff by velocity only"},
        // The instrument's 300 with the first preset's -400 on every zone it
        // lays; the second preset's zone takes the instrument's alone.
        {u"from source 0x0081 onto generator 48 (amount -100", u"take level away from a zone, never add it"},
        // The first preset's adding nothing (no amount, a transform the
        // standard does not define) leaves the sum the second's.
        {u"from source 0x008C onto generator 48 (amount -200", u"take level away from a zone, never add it"},
        {u"from source 0x008D onto generator 48 (amount -200", u"take level away from a zone, never add it"},
        // Two that would each add level, named by their sum.
        {u"from source 0x008E onto generator 48 (amount -300", u"take level away from a zone, never add it"},
        {u"from source 0x008E onto generator 48 (amount -200", u"take level away from a zone, never add it"},
    };
    for (const auto& [modulator, why] : named) {
        const std::string label(modulator.begin(), modulator.end());
        EXPECT_EQ(LinesWith(log.lines, {modulator}), 1) << label;
        EXPECT_EQ(LinesWith(log.lines, {modulator, why}), 1) << label;
    }
    EXPECT_EQ(LinesWith(log.lines, {u" left out: "}), int(std::size(named)));
}

// A modulator that finds no room among the 12 a zone's mapped modulators
// may hold (the standard's four defaults among them) is named in one log
// line, however many zones it would act on: here an instrument's global
// zone gives ten velocity modulators of other curves beside the four
// defaults, so that its last two find no room in either of the
// instrument's zones, laid by two presets, and a preset's global zone's
// modulator of yet another curve none beside them, in both of the
// preset's zones. Controllers' modulators onto the attenuation that the
// conversion leaves out, before and after those, take no place: each is
// named once, for what keeps it out.
TEST(SoundFontReaderTest, AModulatorWithoutRoomIsNamedOnce)
{
    const ScratchFolder folder;
    SfFile bank = SingleZoneSoundFont({}, {{GenKeyRange, 0x3F00}}, {}, {});
    SfItem& instrument = bank.instruments[0];
    std::vector<SfModulator> crowded = {{0x0081, GenInitialAttenuation, -200, 0, 0}};
    for (const uint16_t source : {0x0002, 0x0202, 0x0302, 0x0402, 0x0502, 0x0602, 0x0702, 0x0802, 0x0902, 0x0A02})
        crowded.push_back({source, GenInitialFilterFc, -100, 0, 0});
    crowded.push_back({0x008B, GenInitialAttenuation, 300, 0, 0});
    instrument.zones.insert(instrument.zones.begin(), SfZone{{}, crowded});
    instrument.zones.push_back(SfZone{{{GenKeyRange, 0x7F40}, {GenSampleID, 0}}, {}});
    // A second preset names the instrument once; the first twice, under a
    // global zone with the modulator of another curve.
    bank.presets.push_back(bank.presets[0]);
    bank.presets[1].program = 1;
    bank.presets[0].zones.push_back(bank.presets[0].zones[0]);
    bank.presets[0].zones.insert(bank.presets[0].zones.begin(),
                                 SfZone{{}, {{0x0B02, GenInitialFilterFc, -100, 0, 0}}});
    const LoadedSoundFont font(folder, bank);
    ASSERT_TRUE(font.located);
    const LogLineCapture log;
    SoundFontPresetWalker walker(font.file, font.layout);
    int zones = 0;
    for (const int preset : {0, 1})
        walker.Walk(preset, [&](const ZoneLayerGrid&, int, int, int, int, int) { ++zones; });
    EXPECT_EQ(zones, 6);
    for (const std::u16string_view source : {u"0x0902", u"0x0A02", u"0x0B02"}) {
        const std::u16string modulator = u"from source " + std::u16string(source) + u" onto generator 8";
        EXPECT_EQ(LinesWith(log.lines, {modulator, u"left out: the zone has more than 12 mapped modulators"}), 1)
            << std::string(source.begin(), source.end());
    }
    EXPECT_EQ(LinesWith(log.lines, {u"mapped modulators"}), 3);
    EXPECT_EQ(LinesWith(log.lines, {u"from source 0x0081 onto generator 48", u"never add it"}), 1);
    EXPECT_EQ(LinesWith(log.lines, {u"from source 0x008B onto generator 48", u"where a MIDI player starts it"}), 1);
    EXPECT_EQ(LinesWith(log.lines, {u" left out: "}), 5);
}

// Controllers' modulators onto the attenuation, held until the preset's
// amount is added, have 12 places of their own: however many a global
// zone gives (here 20, of controllers 12 to 31, each left out on its own
// sum), a mapped modulator of the local zone takes its place beside the
// defaults, at the instrument's level and at the preset's. Those past the
// 12 are named once, for finding those places taken.
TEST(SoundFontReaderTest, HeldModulatorsKeepNoMappedOneOut)
{
    const ScratchFolder folder;
    std::vector<SfModulator> held;
    for (uint16_t controller = 12; controller <= 31; ++controller)
        held.push_back({uint16_t(0x0080 | controller), GenInitialAttenuation, -200, 0, 0});
    for (const bool preset : {false, true}) {
        const char* label = preset ? "preset" : "instrument";
        const LogLineCapture log;
        const MappedZone mapped = MapSingleZone(folder, {}, {}, [&](SfFile& bank) {
            std::vector<SfZone>& zones = preset ? bank.presets[0].zones : bank.instruments[0].zones;
            zones.insert(zones.begin(), SfZone{{}, held});
            zones.back().modulators = {WheelVibrato(40, 0x0C81)};
        });
        // The default's line of the wheel and the local zone's switch.
        EXPECT_NEAR(WrittenSwing(*mapped.zone, 7, 127, 0) - WrittenSwing(*mapped.zone, 7, 0, 0),
                    50.0 * 127.0 / 128.0 + 40.0, 0.06)
            << label;
        EXPECT_EQ(LinesWith(log.lines, {u"mapped modulators"}), 0) << label;
        EXPECT_EQ(LinesWith(log.lines, {u"never add it"}), 12) << label;
        for (const std::u16string_view source :
             {u"0x0098", u"0x0099", u"0x009A", u"0x009B", u"0x009C", u"0x009D", u"0x009E", u"0x009F"})
            EXPECT_EQ(LinesWith(log.lines, {u"from source " + std::u16string(source) + u" onto generator 48",
                                            u"left out: the zone has more than 12 modulators of controllers onto "
                                            u"the attenuation"}),
                      1)
                << label << ", " << std::string(source.begin(), source.end());
        EXPECT_EQ(LinesWith(log.lines, {u" left out: "}), 20) << label;
    }
}

// The module's flexible envelope as its own law states it, run on a zone's
// segments (point k the segment k, the loop holding the point before the
// release): once per chunk of 32 samples the value steps along the running
// segment's law, V <- V m + a; a segment into a point of time t, level T
// and curve c from the value V takes n = round(t rate / 32) chunks (a
// rounding carry kept from segment to segment, at least one), m = c^(1/n)
// and a = (T - V c)(1 - m) / (1 - c), or a straight step (T - V) / n for a
// curve of 1; points shorter than 1 ms last 1 ms, levels nearer 0 than 1e-12
// are 1e-12. A first point longer than 100 ms is led into by holding the
// start (the last point's level) for 5 ms. The release segment's time is a
// full swing down from 1.05 (up from -1.05) and runs only what remains of it
// from V: times (T - V) / (T - A) for a curve of 1 or more, else
// 1 - ln(1 + (V - A)(c - 1) / (T - A)) / ln c. A note-off lets the running
// segment take one more step before the release sets out.
class FlexEnvelopeModel {
public:
    static constexpr double Rate = 44100.0;
    static constexpr double ChunkSeconds = 32.0 / Rate;

    explicit FlexEnvelopeModel(const CEnv& shape)
    {
        for (int k = 0; k < shape.pointCount; ++k)
            points_.push_back({std::max(double(shape.times[size_t(k)]), 0.001),
                               std::fabs(shape.targets[size_t(k)]) < 1e-12 ? 1e-12 : shape.targets[size_t(k)],
                               shape.curves[size_t(k)]});
        loopEnd_ = shape.lastPoint - 1;
        loopStart_ = loopEnd_ - 1;
        value_ = points_.back().level;
        SetUp(-1);
    }

    // The value at the note's first frame, the start of the first chunk.
    double StartValue() const { return points_.back().level; }

    // The values of the chunks of the seconds given, held, then released,
    // up to the end of the envelope (or a minute after the note-off).
    std::vector<double> Play(double heldSeconds)
    {
        std::vector<double> values;
        const long held = std::lround(heldSeconds / ChunkSeconds);
        for (long j = 0; j < held; ++j)
            values.push_back(Step());
        next_ = loopEnd_ + 1;
        left_ = 1;
        for (long j = 0; !finished_ && j < long(60.0 / ChunkSeconds); ++j)
            values.push_back(Step());
        return values;
    }

private:
    struct Point {
        double time, level, curve;
    };

    double Step()
    {
        value_ = value_ * m_ + a_;
        if (--left_ == 0) {
            if (next_ > int(points_.size()) - 1) {
                m_ = 1.0;
                a_ = 0.0;
                finished_ = true;
            } else {
                SetUp(next_);
            }
        }
        return value_;
    }

    void SetUp(int k)
    {
        int i = std::max(k, 0);
        double target = points_[size_t(i)].level, curve = points_[size_t(i)].curve, t = points_[size_t(i)].time;
        const double start = points_[i == 0 ? points_.size() - 1 : size_t(i - 1)].level;
        if (k < 0 && t > 0.1) {
            target = start;
            curve = 1.0;
            t = 0.005;
            i = -1;
        } else if (i == loopEnd_ + 1) {
            if (value_ == target) {
                t = 0.0;
            } else {
                const double swing = value_ > target ? 1.05 : -1.05;
                if (curve >= 1.0)
                    t *= (target - value_) / (target - swing);
                else
                    t *= 1.0 - std::log(1.0 + (value_ - swing) * (curve - 1.0) / (target - swing)) / std::log(curve);
            }
        }
        const double x = std::max(t * Rate / 32.0 - carry_, 0.0);
        int n = int(x + 0.5);
        carry_ = n - x;
        n = std::max(n, 1);
        left_ = n;
        if (std::fabs(curve - 1.0) < 1e-5) {
            m_ = 1.0;
            a_ = (target - value_) / n;
        } else {
            m_ = std::pow(curve, 1.0 / n);
            a_ = (target - value_ * curve) * (1.0 - m_) / (1.0 - curve);
        }
        next_ = i == loopEnd_ ? loopStart_ + 1 : i + 1;
    }

    std::vector<Point> points_;
    int loopStart_ = 0, loopEnd_ = 0, next_ = -1, left_ = 0;
    double value_ = 0.0, m_ = 1.0, a_ = 0.0, carry_ = 0.0;
    bool finished_ = false;
};

double EnvelopeDecibels(double value) { return 20.0 * std::log10(std::max(value, 1e-30)); }

// The seconds after the first chunk given until the values have fallen that
// many dB below the value of the chunk before it.
double SecondsToFall(const std::vector<double>& values, size_t from, double decibels)
{
    const double reference = values[from - 1];
    for (size_t j = from; j < values.size(); ++j)
        if (EnvelopeDecibels(values[j] / reference) <= -decibels)
            return double(j + 1 - from) * FlexEnvelopeModel::ChunkSeconds;
    return 1e9;
}

// A bank's envelope waits its delay, rises straight in amplitude over its
// attack, holds, and falls straight in decibels, 100 dB per decay time, to
// the sustain. Mapped, the module's envelope does the same.
TEST(SoundFontReaderTest, VolumeEnvelopeStagesFollowTheBanks)
{
    const ScratchFolder folder;
    constexpr double Silent = -200.0;
    // Decibels per second of a straight rise in amplitude, t into it.
    const auto rising = [](double t) { return 20.0 / std::log(10.0) / t; };
    // Where the bank's envelope is (seconds from the note-on, dB) and how
    // fast it moves there (dB a second).
    struct Point {
        double seconds, decibels, slope;
    };
    struct Case {
        const char* name;
        std::vector<SfGenerator> generators;
        std::vector<Point> points;
    } cases[] = {
        // The default delay, shorter than the module's shortest segment, is
        // left out; attack and hold of 1 ms: the decay starts at 2 ms.
        {"decay to 60 dB down",
         {{GenDecayVolEnv, 1200}, {GenSustainVolEnv, 600}},
         {{0.002 + 0.1, -5.0, 50.0}, {0.002 + 0.6, -30.0, 50.0}, {0.002 + 1.15, -57.5, 50.0}, {2.0, -60.0, 0.0},
          {4.0, -60.0, 0.0}}},
        {"decay to silence",
         {{GenDecayVolEnv, 0}, {GenSustainVolEnv, 1000}},
         {{0.002 + 0.25, -25.0, 100.0}, {0.002 + 0.5, -50.0, 100.0}, {0.002 + 0.9, -90.0, 100.0},
          {1.5, -100.0, 0.0}}},
        {"sustain 40 dB down, not the 42 of 1/127",
         {{GenDecayVolEnv, -1200}, {GenSustainVolEnv, 400}},
         {{0.002 + 0.1, -20.0, 200.0}, {0.5, -40.0, 0.0}}},
        // An attack above 100 ms keeps a delay of the shortest segment,
        // which keeps the module's lead-in away.
        {"a straight attack of a second",
         {{GenAttackVolEnv, 0}},
         {{0.001 + 0.25, EnvelopeDecibels(0.25), rising(0.25)}, {0.001 + 0.5, EnvelopeDecibels(0.5), rising(0.5)},
          {1.2, 0.0, 0.0}}},
        // The module's 5 ms lead-in into a first point above 100 ms is
        // taken off the delay.
        {"a delay of a second",
         {{GenDelayVolEnv, 0}, {GenAttackVolEnv, -1200}},
         {{0.999, Silent, 0.0}, {1.0 + 0.25, EnvelopeDecibels(0.5), rising(0.25)}, {1.6, 0.0, 0.0}}},
        {"a hold of a second",
         {{GenHoldVolEnv, 0}, {GenDecayVolEnv, 0}, {GenSustainVolEnv, 200}},
         {{1.0, 0.0, 0.0}, {0.001 + 1.0 + 0.1, -10.0, 100.0}}},
    };
    const double chunk = FlexEnvelopeModel::ChunkSeconds;
    for (const Case& c : cases) {
        const MappedZone mapped = MapSingleZone(folder, c.generators, {});
        const CEnv& shape = mapped.zone->envelopes[CVantrelStruct::AmpEnvelope];
        ASSERT_EQ(mapped.zone->ampEnvUseShape, 1) << c.name;
        ASSERT_TRUE(shape.ownSegments) << c.name;
        const std::vector<double> values = FlexEnvelopeModel(shape).Play(5.0);
        for (const Point& p : c.points) {
            const size_t at = size_t(std::lround(p.seconds / chunk)) - 1;
            const double decibels = EnvelopeDecibels(values[at]);
            if (p.decibels <= Silent) {
                EXPECT_LT(decibels, Silent) << c.name << " at " << p.seconds << " s";
                continue;
            }
            // Within a chunk and a half of the bank's curve: the chunk's end
            // and the rounding of the segments' chunk counts.
            EXPECT_NEAR(decibels, p.decibels, 0.01 + 1.5 * chunk * p.slope) << c.name << " at " << p.seconds << " s";
        }
    }
}

// A bank's release falls straight in decibels, 100 dB per release time.
// Mapped, the module's release is straight in decibels too: from full level
// it passes 20, 40 and 60 dB down with the bank's; from a level L dB down,
// whose release runs what remains of a fall from full, after (1 - L / 200)
// of the bank's times.
TEST(SoundFontReaderTest, ReleasesStayClosestToTheBanksFallOverTheAudibleRange)
{
    const ScratchFolder folder;
    const struct {
        int16_t sustainCentibels;
        double lowest, highest;
    } levels[] = {{0, 0.975, 1.02}, {200, 0.875, 1.02}, {400, 0.775, 1.02}};
    for (const int16_t timecents : {-1200, 0, 2400}) {
        const double bankSeconds = std::pow(2.0, timecents / 1200.0);
        for (const auto& level : levels) {
            const MappedZone mapped = MapSingleZone(folder,
                                                    {{GenReleaseVolEnv, timecents},
                                                     {GenDecayVolEnv, -2400},
                                                     {GenSustainVolEnv, level.sustainCentibels}},
                                                    {});
            const std::vector<double> values =
                FlexEnvelopeModel(mapped.zone->envelopes[CVantrelStruct::AmpEnvelope]).Play(1.0);
            const size_t release = size_t(std::lround(1.0 / FlexEnvelopeModel::ChunkSeconds));
            EXPECT_NEAR(EnvelopeDecibels(values[release - 1]), -level.sustainCentibels / 10.0, 0.01) << timecents;
            for (const double decibels : {20.0, 40.0, 60.0}) {
                const double ratio = SecondsToFall(values, release, decibels) / (decibels / 100.0 * bankSeconds);
                const double chunk = FlexEnvelopeModel::ChunkSeconds / (decibels / 100.0 * bankSeconds);
                EXPECT_GT(ratio, level.lowest - chunk) << timecents << " from " << level.sustainCentibels << ", "
                                                       << decibels << " dB";
                EXPECT_LT(ratio, level.highest + chunk) << timecents << " from " << level.sustainCentibels << ", "
                                                        << decibels << " dB";
            }
        }
    }
}

// Where a bank's modulation envelope stands at a time from the note-on, for
// the zone its generators make.
struct ModulationEnvelopePoint {
    double seconds, level;
    // Where the bank's level moves, its change a second.
    double slope;
    bool released = false;
};

struct ModulationEnvelopeCase {
    const char* name;
    std::vector<SfGenerator> generators;
    std::vector<ModulationEnvelopePoint> points;
};

// A bank's modulation envelope waits its delay, rises straight over its
// attack, holds, falls straight at the decay's rate (the whole way down in
// decayModEnv) to the sustain and from a note-off at the release's rate,
// its level times modEnvToFilterFc in cents above initialFilterFc. Mapped,
// the module's filter envelope, its level times the intensity added to the
// written normalised cutoff, puts the cutoff there on the engine's curve
// (held at the curve's top where the bank's lies above it), within a chunk
// and a half of the bank's movement and a few cents of the curve's straight
// pieces; the release, one straight piece from where the note-off finds
// it, within a tenth of the distance it falls (here half the depth).
TEST(SoundFontReaderTest, FilterEnvelopeStagesFollowTheBanksCents)
{
    const ScratchFolder folder;
    const ModulationEnvelopeCase cases[] = {
        // Delay and hold take the default of 2^-10 s, shorter than the
        // module's shortest segment (1 ms); an attack above 100 ms keeps
        // the delay.
        {"attack, decay to half, release",
         {{GenInitialFilterFc, 6900}, {GenModEnvToFilterFc, 3600}, {GenAttackModEnv, 0}, {GenDecayModEnv, 0},
          {GenSustainModEnv, 500}, {GenReleaseModEnv, 0}},
         {{0.001 + 0.25, 0.25, 1.0}, {0.001 + 0.75, 0.75, 1.0}, {0.002 + 1.1, 0.9, 1.0}, {0.002 + 1.4, 0.6, 1.0},
          {2.5, 0.5, 0.0}, {3.0 + 0.2, 0.3, 1.0, true}, {3.0 + 0.4, 0.1, 1.0, true}}},
        {"a delay of a second",
         {{GenInitialFilterFc, 8000}, {GenModEnvToFilterFc, 2400}, {GenDelayModEnv, 0}, {GenSustainModEnv, 0}},
         {{0.99, 0.0, 0.0}, {1.1, 1.0, 0.0}}},
        // The attack takes its default of 2^-10 s, the hold a second.
        {"a hold of a second",
         {{GenInitialFilterFc, 7000}, {GenModEnvToFilterFc, 2400}, {GenHoldModEnv, 0}, {GenDecayModEnv, 0},
          {GenSustainModEnv, 1000}},
         {{0.5, 1.0, 0.0}, {0.95, 1.0, 0.0}, {0.001 + 1.25, 0.75, 1.0}, {0.001 + 1.5, 0.5, 1.0}}},
        {"falling from below",
         {{GenInitialFilterFc, 10000}, {GenModEnvToFilterFc, -4800}, {GenDecayModEnv, 0}, {GenSustainModEnv, 1000}},
         {{0.002 + 0.25, 0.75, 1.0}, {0.002 + 0.5, 0.5, 1.0}, {0.002 + 0.9, 0.1, 1.0}}},
        // The peak lies far above the top: the module's cutoff leaves the
        // top when the bank's passes it.
        {"from above the top",
         {{GenInitialFilterFc, 8000}, {GenModEnvToFilterFc, 9000}, {GenDecayModEnv, 1200}, {GenSustainModEnv, 1000}},
         {{0.002 + 0.5, 0.75, 0.5}, {0.002 + 1.0, 0.5, 0.5}, {0.002 + 1.5, 0.25, 0.5}}},
    };
    constexpr double HeldSeconds = 3.0;
    const double chunk = FlexEnvelopeModel::ChunkSeconds;
    for (const ModulationEnvelopeCase& c : cases) {
        const MappedZone mapped = MapSingleZone(folder, c.generators, {});
        const CVantrelStruct& z = *mapped.zone;
        const CEnv& shape = z.envelopes[CVantrelStruct::FilterEnvelope];
        ASSERT_EQ(z.filterEnvUseShape, 1) << c.name;
        ASSERT_TRUE(shape.ownSegments) << c.name;
        std::map<uint16_t, int32_t> g;
        for (const SfGenerator& generator : c.generators)
            g[generator.number] = generator.amount;
        const std::vector<double> values = FlexEnvelopeModel(shape).Play(HeldSeconds);
        const int rate = z.sample.sampleRate;
        const double scale = double(float(rate)) / std::numbers::pi;
        const auto cents = [&](double x) {
            const double hertz = EngineCutoffToOmega(float(std::clamp(x, 0.0, 1.0)), rate, 3) * scale;
            return 6900.0 + 1200.0 * std::log2(hertz / 440.0);
        };
        const double top = cents(1.0);
        for (const ModulationEnvelopePoint& p : c.points) {
            const size_t at = size_t(std::lround(p.seconds / chunk)) - 1;
            const double got = cents(WrittenCutoff(z) + z.filterEnvIntensity / 127.0 * values[at]);
            const double expected =
                std::min(g[GenInitialFilterFc] + g[GenModEnvToFilterFc] * p.level, top);
            const double moving = std::fabs(g[GenModEnvToFilterFc]) * p.slope;
            // At the envelope's rest the cutoff is the written one, the first
            // thousandth of the curve at or above the bank's.
            const double written = p.level == 0.0 ? cents(WrittenCutoff(z)) - cents(WrittenCutoff(z) - 0.001) : 0.0;
            const double within =
                p.released ? 0.1 * std::fabs(g[GenModEnvToFilterFc]) * 0.5 : 5.0 + 1.5 * chunk * moving + written;
            EXPECT_NEAR(got, expected, within) << c.name << " at " << p.seconds << " s";
        }
    }
}

// The absolute cents of the engine's normalised cutoff x (held to 0..1) on
// the curve of the two-pole low-pass a bank's filter is written as; the
// curve's angle is the half angle of the engine's transformation.
double LowPassCurveCents(const CVantrelStruct& z, double x)
{
    const int rate = z.sample.sampleRate;
    const double hertz =
        EngineCutoffToOmega(float(std::clamp(x, 0.0, 1.0)), rate, 3) * double(float(rate)) / std::numbers::pi;
    return 6900.0 + 1200.0 * std::log2(hertz / 440.0);
}

// The module moves the pitch by its envelope's level times the
// modulation's cents, so the bank's modulation envelope on the pitch, its
// level times modEnvToPitch cents, is the module's pitch envelope level for
// level: waiting the delay, straight over the attack, held, straight at the
// decay's rate to the sustain and from a note-off at the release's, within
// a chunk and a half of the bank's movement.
TEST(SoundFontReaderTest, PitchEnvelopeStagesFollowTheBanksStraightLines)
{
    const ScratchFolder folder;
    const ModulationEnvelopeCase cases[] = {
        // Delay and hold take the default of 2^-10 s, shorter than the
        // module's shortest segment (1 ms); an attack above 100 ms keeps
        // the delay.
        {"attack, decay to half, release",
         {{GenModEnvToPitch, 1200}, {GenAttackModEnv, 0}, {GenDecayModEnv, 0}, {GenSustainModEnv, 500},
          {GenReleaseModEnv, 0}},
         {{0.001 + 0.25, 0.25, 1.0}, {0.001 + 0.75, 0.75, 1.0}, {0.002 + 1.1, 0.9, 1.0}, {0.002 + 1.4, 0.6, 1.0},
          {2.5, 0.5, 0.0}, {3.0 + 0.2, 0.3, 1.0}, {3.0 + 0.4, 0.1, 1.0}}},
        {"a delay of a second, down",
         {{GenModEnvToPitch, -700}, {GenDelayModEnv, 0}, {GenSustainModEnv, 0}},
         {{0.99, 0.0, 0.0}, {1.1, 1.0, 0.0}}},
        // The attack takes its default of 2^-10 s, over before a player's
        // first block: the hold of a second starts at the note-on.
        {"a hold of a second",
         {{GenModEnvToPitch, 2400}, {GenHoldModEnv, 0}, {GenDecayModEnv, 0}, {GenSustainModEnv, 1000}},
         {{0.5, 1.0, 0.0}, {0.95, 1.0, 0.0}, {1.25, 0.75, 1.0}, {1.5, 0.5, 1.0}, {1.9, 0.1, 1.0}}},
        // The default hold lasts the module's shortest segment.
        {"a decay of 2 s to a quarter",
         {{GenModEnvToPitch, 1191}, {GenDecayModEnv, 1200}, {GenSustainModEnv, 750}},
         {{0.001 + 0.25, 0.875, 0.5}, {0.001 + 0.75, 0.625, 0.5}, {0.001 + 1.25, 0.375, 0.5},
          {2.0, 0.25, 0.0}}},
    };
    constexpr double HeldSeconds = 3.0;
    const double chunk = FlexEnvelopeModel::ChunkSeconds;
    for (const ModulationEnvelopeCase& c : cases) {
        const MappedZone mapped = MapSingleZone(folder, c.generators, {});
        const CVantrelStruct& z = *mapped.zone;
        const CEnv& shape = z.envelopes[CVantrelStruct::PitchEnvelope];
        ASSERT_EQ(z.pitchEnvUseShape, 1) << c.name;
        ASSERT_TRUE(shape.ownSegments) << c.name;
        const int depth = c.generators[0].amount;
        const std::vector<double> values = FlexEnvelopeModel(shape).Play(HeldSeconds);
        for (const ModulationEnvelopePoint& p : c.points) {
            const size_t at = size_t(std::lround(p.seconds / chunk)) - 1;
            EXPECT_NEAR(depth * values[at], depth * p.level, 0.01 + 1.5 * chunk * std::abs(depth) * p.slope)
                << c.name << " at " << p.seconds << " s";
        }
    }
}

// The stage fields of a module envelope that the bank's modulation
// envelope drives and its flexible shape start the decay at one time, the
// bank's: after its attack and its hold (2^(timecents / 1200) s each), the
// default hold of 2^-10 s too. The default delay, shorter than the
// module's shortest segment, both leave out. An attack above a millisecond
// keeps the envelope from starting at its peak, one up to 100 ms from a
// lead-in.
TEST(SoundFontReaderTest, ModulationEnvelopeStagesAndShapeStartTheDecayAtTheBanksTime)
{
    const ScratchFolder folder;
    // Timecents.
    const struct {
        const char* name;
        int16_t attack, hold;
    } cases[] = {
        {"the default hold after 10 ms", -7972, -12000},
        {"a hold of 0.999 ms", -7972, -11960},
        {"a hold of 50 ms", -7972, -5186},
        {"the default hold after 50 ms", -5186, -12000},
    };
    // The time the shape leaves its peak: the end of the last segment at
    // the peak before the release.
    const auto shapeDecayStarts = [](const CEnv& shape) {
        double peak = -1.0, start = 0.0, at = 0.0;
        for (int k = 0; k < shape.lastPoint; ++k) {
            at += shape.times[size_t(k)];
            if (shape.targets[size_t(k)] >= peak) {
                peak = shape.targets[size_t(k)];
                start = at;
            }
        }
        return start;
    };
    for (const auto& c : cases) {
        const MappedZone mapped =
            MapSingleZone(folder,
                          {{GenInitialFilterFc, 7000}, {GenModEnvToFilterFc, 2400}, {GenModEnvToPitch, 100},
                           {GenAttackModEnv, c.attack}, {GenHoldModEnv, c.hold}, {GenSustainModEnv, 500}},
                          {});
        const CVantrelStruct& z = *mapped.zone;
        ASSERT_EQ(z.filterEnvUseShape, 1) << c.name;
        ASSERT_EQ(z.pitchEnvUseShape, 1) << c.name;
        const double decayStarts = std::exp2(c.attack / 1200.0) + std::exp2(c.hold / 1200.0), within = 1e-6;
        EXPECT_NEAR(shapeDecayStarts(z.envelopes[CVantrelStruct::FilterEnvelope]), decayStarts, within) << c.name;
        EXPECT_NEAR(shapeDecayStarts(z.envelopes[CVantrelStruct::PitchEnvelope]), decayStarts, within) << c.name;
        EXPECT_NEAR(z.filterAttack + z.filterHold, decayStarts, within) << c.name;
        EXPECT_NEAR(z.pitchAttack + z.pitchHold, decayStarts, within) << c.name;
    }
}

// The module's filter takes a note's first value at its first frame, where
// the envelope stands at its start; a player that advances its modulation
// envelope before each block of 64 frames has an attack of up to a
// millisecond over by then and plays its peak from the first frame. Such an
// envelope, with no delay above a millisecond, starts at the bank's peak
// cutoff and holds it over its hold; a longer attack or a longer delay
// starts at the bank's base. Once released to the base it stays there while
// the note dies away: 4 s after a release that ends at once.
TEST(SoundFontReaderTest, AFilterEnvelopeWhoseAttackEndsInsideAPlayersFirstBlockStartsAtItsPeak)
{
    const ScratchFolder folder;
    struct Case {
        const char* name;
        int16_t base, peak;
        std::vector<SfGenerator> generators;
        bool startsAtPeak;
        // From the start, while the peak lasts.
        double peakSeconds = 0.0;
    } cases[] = {
        {"the default attack (2^-10 s)", 7000, 3000, {}, true},
        {"the default attack, falling", 10000, -4800, {}, true},
        {"an attack of 0.999 ms", 7000, 3000, {{GenAttackModEnv, -11960}}, true},
        {"a hold of 0.2 s", 7000, 3000, {{GenHoldModEnv, -2786}}, true, 0.19},
        {"the default attack after a delay of 0.999 ms", 7000, 3000, {{GenDelayModEnv, -11960}}, true},
        {"an attack of 1.06 ms", 7000, 3000, {{GenAttackModEnv, -11900}}, false},
        {"an attack of 2 ms", 7000, 3000, {{GenAttackModEnv, -10800}}, false},
        {"an attack of a second", 7000, 3000, {{GenAttackModEnv, 0}}, false},
        {"the default attack after a delay of 44 ms", 7000, 3000, {{GenDelayModEnv, -5400}}, false},
    };
    constexpr double HeldSeconds = 0.5, RestSeconds = 4.0;
    const double chunk = FlexEnvelopeModel::ChunkSeconds;
    for (const Case& c : cases) {
        std::vector<SfGenerator> generators = {{GenInitialFilterFc, c.base}, {GenModEnvToFilterFc, c.peak}};
        generators.insert(generators.end(), c.generators.begin(), c.generators.end());
        const MappedZone mapped = MapSingleZone(folder, generators, {});
        const CVantrelStruct& z = *mapped.zone;
        const CEnv& shape = z.envelopes[CVantrelStruct::FilterEnvelope];
        ASSERT_EQ(z.filterEnvUseShape, 1) << c.name;
        ASSERT_TRUE(shape.ownSegments) << c.name;
        FlexEnvelopeModel model(shape);
        const double start = model.StartValue();
        const std::vector<double> values = model.Play(HeldSeconds);
        const auto curveCents = [&](double x) { return LowPassCurveCents(z, x); };
        const auto cents = [&](double level) {
            return curveCents(WrittenCutoff(z) + z.filterEnvIntensity / 127.0 * level);
        };
        // The rest is the written cutoff, the first thousandth of the curve
        // at or above the bank's base.
        const double step = curveCents(WrittenCutoff(z)) - curveCents(WrittenCutoff(z) - 0.001);
        const double base = c.base, peak = c.base + c.peak;
        EXPECT_NEAR(cents(start), c.startsAtPeak ? peak : base, c.startsAtPeak ? 5.0 : step) << c.name;
        if (!c.startsAtPeak)
            continue;
        for (size_t k = 0; k * chunk <= c.peakSeconds; ++k)
            EXPECT_NEAR(cents(values[k]), peak, 5.0) << c.name << " at " << k * chunk << " s";
        // From 10 ms after the note-off; an envelope that has ended holds
        // its last value.
        const size_t released = size_t(std::lround(HeldSeconds / chunk));
        double farthest = 0.0;
        for (size_t k = released + size_t(0.01 / chunk); k <= released + size_t(RestSeconds / chunk); ++k)
            farthest = std::max(farthest, std::fabs(cents(values[std::min(k, values.size() - 1)]) - base));
        EXPECT_LE(farthest, step + 5.0) << c.name << ": cents from the base after the note-off";
    }
}

// An envelope that starts at its peak climbs back to it after its release,
// where a note that sounds on still plays: a bank's filter stays at its base
// once released. A note whose level falls 100 dB over the longest release
// of the two General MIDI banks (25 s) keeps the base, within the curve's
// step and a few cents, until it has died away.
TEST(SoundFontReaderTest, AFilterEnvelopeStartingAtItsPeakStaysAtTheBaseThroughALongTail)
{
    const ScratchFolder folder;
    struct Case {
        int16_t base, peak;
    };
    constexpr double HeldSeconds = 0.5, TailSeconds = 25.0;
    const double chunk = FlexEnvelopeModel::ChunkSeconds;
    for (const Case c : {Case{7000, 3000}, Case{6900, 3600}, Case{10000, -4800}}) {
        const MappedZone mapped = MapSingleZone(folder, {{GenInitialFilterFc, c.base}, {GenModEnvToFilterFc, c.peak}}, {});
        const CVantrelStruct& z = *mapped.zone;
        const CEnv& shape = z.envelopes[CVantrelStruct::FilterEnvelope];
        ASSERT_EQ(z.filterEnvUseShape, 1) << c.base << " " << c.peak;
        FlexEnvelopeModel model(shape);
        const std::vector<double> values = model.Play(HeldSeconds);
        const auto curveCents = [&](double x) { return LowPassCurveCents(z, x); };
        const double step = curveCents(WrittenCutoff(z)) - curveCents(WrittenCutoff(z) - 0.001);
        const size_t released = size_t(std::lround(HeldSeconds / chunk));
        double farthest = 0.0;
        for (size_t k = released + size_t(0.01 / chunk); k <= released + size_t(TailSeconds / chunk); ++k) {
            const double level = values[std::min(k, values.size() - 1)];
            farthest = std::max(farthest, std::fabs(curveCents(WrittenCutoff(z) + z.filterEnvIntensity / 127.0 * level) - c.base));
        }
        EXPECT_LE(farthest, step + 5.0) << c.base << " " << c.peak << ": cents from the base in the tail";
    }
}

TEST(SoundFontReaderTest, SampleDetailsMapFromTheHeader)
{
    const ScratchFolder folder;
    const MappedZone corrected = MapSingleZone(folder, {{GenFineTune, 7}}, {}, [](SfFile& f) {
        f.samples[0].correction = -5;
        f.samples[0].pitch = 255;
        f.samples[0].rate = 22050;
    });
    EXPECT_EQ(corrected.zone->sample.fineTune, 2);
    EXPECT_EQ(corrected.zone->sample.rootKey, 60);
    EXPECT_EQ(corrected.zone->sample.sampleRate, 22050);
    const MappedZone lowVelocity = MapSingleZone(folder, {SfRange(GenVelRange, 1, 90)}, {});
    EXPECT_EQ(lowVelocity.zone->sample.lowVelocity, 0);
    EXPECT_EQ(lowVelocity.zone->sample.highVelocity, 90);
    const MappedZone stereo = MapSingleZone(folder, {{GenPan, -500}}, {}, [](SfFile& f) { f.samples[0].type = 4; });
    EXPECT_EQ(stereo.zone->zonePan, 0);
}

struct StereoLinkCase {
    const char* name;
    uint16_t link;
    int partnerLength;
    uint32_t partnerRate;
    uint32_t partnerLoopEnd;
    int expectedStatus;
};

TEST(SoundFontReaderTest, StereoLinksPairOnlySamplesOfOneShape)
{
    const ScratchFolder folder;
    const StereoLinkCase cases[] = {
        {"linked halves of one shape", 1, 300, 44100, 250, 2},
        {"a longer partner", 1, 400, 44100, 250, 1},
        {"another rate", 1, 300, 22050, 250, 1},
        {"another loop", 1, 300, 44100, 260, 1},
        {"a link past the samples", 9, 300, 44100, 250, 1},
        {"a link to the terminal record", 2, 300, 44100, 250, 1},
        {"a link to itself", 0, 300, 44100, 250, 1},
    };
    for (const StereoLinkCase& c : cases) {
        SfFile bank = SingleZoneSoundFont({}, {}, {}, {});
        SfSample left = SfRamp("Strings A", 300, 10, 250);
        left.type = 4;
        left.link = c.link;
        SfSample right = SfRamp("Strings B", c.partnerLength, 10, c.partnerLoopEnd);
        right.type = 2;
        right.rate = c.partnerRate;
        bank.samples = {left, right};
        const LoadedSoundFont font(folder, bank);
        ASSERT_TRUE(font.located) << c.name;
        const TextList names = {u"Strings A", u"Strings B"};
        TextList used;
        StereoPartner partner;
        EXPECT_TRUE(FindStereoPartner(font.file.structure, u"Strings A", names, font.layout.shdr.data - 8,
                                      SampleRecordOffset(font.layout, 0), used, partner, SoundFontContainer))
            << c.name;
        EXPECT_EQ(partner.status, c.expectedStatus) << c.name;
        if (c.expectedStatus == 2) {
            EXPECT_EQ(partner.position, SampleRecordOffset(font.layout, 1)) << c.name;
        }
    }
}

} // namespace

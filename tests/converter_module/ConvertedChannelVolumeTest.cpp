// Controllers 7 and 10 of a General MIDI song on instruments converted from
// TimGM6mb, played by the engine as the plug-in plays them: controller 7 at
// its top leaves the level the instrument has without it, and an
// instrument that a program change selects in a bank slot plays at the
// channel's volume and pan as the one before it did. Instruments converted
// from the other formats keep their level at controller 7's top too, with
// the level their source gives the instrument.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSources.h"

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t Rate = 44100;
// The player's block: events a block apart arrive in blocks of their own.
constexpr int64_t Block = 512;
constexpr int64_t NoteFrame = 6 * Block;
constexpr int64_t Total = NoteFrame + Rate;

constexpr uint8_t Controller = 0xB0, ProgramChange = 0xC0;

struct Levels {
    double left, right; // dB
};

Levels LevelsOf(const std::vector<float>& audio)
{
    double sums[2] = {};
    for (size_t i = size_t(NoteFrame) * 2; i + 1 < audio.size(); i += 2)
        for (int side = 0; side < 2; ++side)
            sums[side] += double(audio[i + size_t(side)]) * audio[i + size_t(side)];
    auto db = [](double sum) { return 10.0 * std::log10(sum + 1e-30); };
    return {db(sums[0]), db(sums[1])};
}

class ConvertedChannelVolume : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new ScratchFolder;
        bank = new ConvertedBank(ConvertBankPresets("/usr/share/sounds/sf2/TimGM6mb.sf2", folder->Path(), 2));
    }
    static void TearDownTestSuite()
    {
        delete bank;
        delete folder;
    }

    // The first preset at program 0 of slot 0, with the second at program 1
    // when the slot is a bank, as the default multi's slots are; a note of
    // key 60 after the events.
    static Levels Play(bool banked, std::vector<ConvertedMidiEvent> events)
    {
        ConvertedPlayer player(Rate);
        if (banked)
            player.engine->rack.ActivateSlot(0);
        EXPECT_EQ(player.Load(0, bank->instruments[0]), PatchLoaded);
        if (banked) {
            EXPECT_EQ(player.Load(1, bank->instruments[1]), PatchLoaded);
            EXPECT_EQ(player.engine->rack.GetSlot(0)->state, SlotMultiProgram) << "program changes select";
        }
        events.push_back({NoteFrame, 0x90, 60, 100});
        events.push_back({NoteFrame + Rate / 2, 0x80, 60, 0});
        return LevelsOf(player.Play(events, Total));
    }

    static ScratchFolder* folder;
    static ConvertedBank* bank;
};

ScratchFolder* ConvertedChannelVolume::folder = nullptr;
ConvertedBank* ConvertedChannelVolume::bank = nullptr;

TEST_F(ConvertedChannelVolume, ControllerSevenAtItsTopIsTheLevelWithoutIt)
{
    ASSERT_EQ(bank->instruments.size(), 2u);
    // Controller 10 at 64 moves the balance by 1/127 to the right: the
    // left side 0.07 dB down.
    for (bool banked : {false, true}) {
        const Levels plain = Play(banked, {});
        const Levels full = Play(banked, {{0, Controller, 7, 127}, {0, Controller, 10, 64}});
        const char* where = banked ? "bank slot" : "single instrument";
        EXPECT_NEAR(full.left, plain.left, 0.1) << where;
        EXPECT_NEAR(full.right, plain.right, 0.1) << where;
        EXPECT_GT(plain.left, -60.0) << where << ": the note sounds";
    }
}

struct ProgramChangeCase {
    const char* name;
    std::vector<ConvertedMidiEvent> events;
};

TEST_F(ConvertedChannelVolume, AProgramChangeKeepsTheChannelsVolumeAndPan)
{
    ASSERT_EQ(bank->instruments.size(), 2u);
    // The second program hears the controllers after it is selected.
    const Levels reference = Play(true, {{0, ProgramChange, 1, 0},
                                         {2 * Block, Controller, 7, 90},
                                         {2 * Block, Controller, 10, 30}});
    const Levels plain = Play(true, {{0, ProgramChange, 1, 0}});
    ASSERT_LT(reference.left, plain.left - 6.0) << "controller 7 at 90 is well below its top";
    // The balance law takes 6.5 dB off the right side at 30.
    ASSERT_LT(reference.right - plain.right, reference.left - plain.left - 5.0) << "controller 10 at 30 leans left";

    const ProgramChangeCase cases[] = {
        {"controllers, then the program change in a later block",
         {{0, Controller, 7, 90}, {0, Controller, 10, 30}, {2 * Block, ProgramChange, 1, 0}}},
        // The block queues its program change before its controllers: the
        // selected instrument takes the values the channel has at the
        // program change's time, not those of the earlier block.
        {"the controllers change just before the program change in its block",
         {{0, Controller, 7, 127},
          {0, Controller, 10, 64},
          {2 * Block + 10, Controller, 7, 90},
          {2 * Block + 10, Controller, 10, 30},
          {2 * Block + 20, ProgramChange, 1, 0}}},
        {"back to a program that heard other values before",
         {{0, ProgramChange, 1, 0},
          {Block, Controller, 7, 127},
          {Block, Controller, 10, 64},
          {2 * Block, ProgramChange, 0, 0},
          {3 * Block, Controller, 7, 90},
          {3 * Block, Controller, 10, 30},
          {4 * Block, ProgramChange, 1, 0}}},
    };
    for (const ProgramChangeCase& c : cases) {
        const Levels played = Play(true, c.events);
        EXPECT_NEAR(played.left, reference.left, 0.01) << c.name;
        EXPECT_NEAR(played.right, reference.right, 0.01) << c.name;
    }
}

constexpr int NoteVelocity = 100;

// The lowest key of the loudest zone that plays its sample at the note's
// velocity; -1 when none.
int PlayedKey(const Instrument& instrument)
{
    const Zone* loudest = nullptr;
    for (int32_t z = 0; z < instrument.GetZoneCount(); ++z) {
        const Zone* zone = instrument.GetZone(z);
        if (zone != nullptr && zone->sample != nullptr && NoteVelocity >= zone->lowVelocity &&
            NoteVelocity <= zone->highVelocity && (loudest == nullptr || zone->zoneVolume > loudest->zoneVolume))
            loudest = zone;
    }
    return loudest != nullptr ? loudest->lowKey : -1;
}

// A note on the key of the loudest zone, with controller 7 at its top before
// it or without it.
Levels PlayConverted(const std::string& file, bool controllerSeven)
{
    ConvertedPlayer player(Rate);
    EXPECT_EQ(player.Load(0, file), PatchLoaded);
    const Instrument* instrument = player.engine->rack.GetInstrument(0);
    const int key = instrument != nullptr ? PlayedKey(*instrument) : -1;
    EXPECT_GE(key, 0) << file << ": no key plays";
    if (key < 0)
        return {-300.0, -300.0};
    std::vector<ConvertedMidiEvent> events;
    if (controllerSeven)
        events.push_back({0, Controller, 7, 127});
    events.push_back({NoteFrame, 0x90, uint8_t(key), NoteVelocity});
    events.push_back({NoteFrame + Rate / 2, 0x80, uint8_t(key), 0});
    return LevelsOf(player.Play(events, Total));
}

void ExpectLevelKept(const std::string& file)
{
    const Levels plain = PlayConverted(file, false);
    const Levels full = PlayConverted(file, true);
    // Far above the few denormal samples of a voice that plays nothing.
    EXPECT_GT(plain.left, -150.0) << "the note sounds";
    EXPECT_NEAR(full.left, plain.left, 0.1);
    EXPECT_NEAR(full.right, plain.right, 0.1);
}

const ConvertedSource UnityWithVoiceCounts = {"Unity DS-1, programs with a voice count", R"(
from unity_banks import *
P, K, S = example(2)
open(f + 'Bank2.uds', 'wb').write(bank(2, P, K, S)[0])
)", "Bank2.uds", 275};

const ConvertedSource LevelSources[] = {
    {"Ensoniq", R"(
from ensoniq_media import *
inst, off = piano_instrument()
open(f + 'Piano.efe', 'wb').write(efe_file(inst))
)", "Piano.efe", 192},
    UnityWithVoiceCounts,
    {"Fluxora map", R"(
from fluxora_maps import *
rng = np.random.default_rng(23)
entry = dict(folder=None, name='quad.wav', data=tone(rng, 3000, 4, 0.8), layout=0,
             p=dict(low=0, high=127, root=60, lowvel=0, highvel=127, frames=3000))
open(f + 'Quad.map', 'wb').write(write_map([entry]))
)", "Quad.map", 221},
};

TEST(ConvertedChannelVolumeFormats, ControllerSevenAtItsTopKeepsEveryFormatsLevel)
{
    std::vector<ConvertedSource> sources = VelocityMappedSources();
    sources.insert(sources.end(), std::begin(LevelSources), std::end(LevelSources));
    for (const ConvertedSource& source : sources) {
        SCOPED_TRACE(source.format);
        ScratchFolder scratch;
        const std::vector<std::string> patches = ConvertWrittenSource(source, scratch.Path());
        ASSERT_FALSE(patches.empty());
        for (const std::string& patch : patches) {
            SCOPED_TRACE(patch);
            ExpectLevelKept(patch);
        }
    }
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    const ConvertedBank bank = ConvertBankPresets("/usr/share/sounds/sf2/TimGM6mb.sf2", root + "/sf", 1);
    const std::string gig = root + "/Map.gig";
    RunCommand(std::string(GIG_TEST_WRITER) + " '" + gig + "' 3 mapping");
    const std::vector<std::string> giga = ConvertSourceItem(root, gig, 202, "Map.gig");
    ASSERT_FALSE(bank.instruments.empty());
    ASSERT_FALSE(giga.empty());
    for (const std::string& patch : {bank.instruments[0], giga[0]}) {
        SCOPED_TRACE(patch);
        ExpectLevelKept(patch);
    }
}

// The writer's levels, 2 ^ (dB / 6), in decibels.
double WriterDecibelsOf(double gain) { return 6.0 * std::log2(gain); }

// The level a zone plays at through its group and instrument, in the
// writer's decibels.
double ChainDecibels(const Instrument& instrument, const Zone& zone)
{
    const Group* group = instrument.GetGroup(zone.groupIndex);
    return WriterDecibelsOf(double(instrument.volume) * (group != nullptr ? group->volume : 0.0f) * zone.zoneVolume);
}

// An EXS24 instrument plays at its own volume, parameter 7, in decibels:
// its one zone, of volume -6 dB and in none of the source's groups, plays
// through the writer's group of -6 dB.
TEST(ConvertedChannelVolumeFormats, AnExsInstrumentPlaysAtItsOwnVolume)
{
    const int volumes[] = {-3, -15, 6};
    Levels plain[3], full[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(volumes[i]);
        const std::string writer = "from exs_instruments import *\n"
                                   "zones, groups, samples, params = mapping_instruments(f[:-1])['plain']\n"
                                   "params = [(i, " +
                                   std::to_string(volumes[i]) +
                                   " if i == 7 else v) for i, v in params]\n"
                                   "open(f + 'plain.exs', 'wb').write(instrument(zones[:1], [], samples, params))\n";
        ScratchFolder scratch;
        const std::vector<std::string> patches =
            ConvertWrittenSource({"EXS24", writer.c_str(), "plain.exs", 225}, scratch.Path());
        ASSERT_EQ(patches.size(), 1u);
        ConvertedPlayer player(Rate);
        ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ASSERT_EQ(instrument->GetZoneCount(), 1);
        EXPECT_NEAR(ChainDecibels(*instrument, *instrument->GetZone(0)), volumes[i] - 6.0 - 6.0, 0.01);
        plain[i] = PlayConverted(patches[0], false);
        full[i] = PlayConverted(patches[0], true);
        EXPECT_NEAR(full[i].left, plain[i].left, 0.1);
    }
    // The writer's decibel is 20 log10(2) / 6 of one.
    const double step = 20.0 * std::log10(2.0) / 6.0;
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(plain[i].left - plain[0].left, (volumes[i] - volumes[0]) * step, 0.1) << volumes[i];
        EXPECT_NEAR(full[i].left - full[0].left, (volumes[i] - volumes[0]) * step, 0.1) << volumes[i];
    }
}

// A Unity program that gives a voice count plays its zones with an
// instrument of 0 dB: the zone of volume 1 in a layer of volume 1, which
// the mapping gives -4 dB, plays through the writer's group of -6 dB at
// -10 dB.
TEST(ConvertedChannelVolumeFormats, AUnityProgramPlaysAtItsOwnLevel)
{
    ScratchFolder scratch;
    const std::vector<std::string> patches = ConvertWrittenSource(UnityWithVoiceCounts, scratch.Path());
    ASSERT_GE(patches.size(), 2u);
    // The lead program shifts its keys up by 2; the pad's one zone spans
    // every key.
    const struct {
        int patch, lowKey;
    } alphas[] = {{0, 38}, {1, 0}};
    for (const auto& alpha : alphas) {
        SCOPED_TRACE(patches[size_t(alpha.patch)]);
        ConvertedPlayer player(Rate);
        ASSERT_EQ(player.Load(0, patches[size_t(alpha.patch)]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        const Zone* zone = nullptr;
        for (int32_t z = 0; z < instrument->GetZoneCount() && zone == nullptr; ++z)
            if (instrument->GetZone(z)->lowKey == alpha.lowKey)
                zone = instrument->GetZone(z);
        ASSERT_NE(zone, nullptr);
        EXPECT_NEAR(ChainDecibels(*instrument, *zone), -10.0, 0.01);
    }
}

} // namespace

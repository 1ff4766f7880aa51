// Controllers 7 and 10 of a General MIDI song on instruments converted from
// TimGM6mb, played by the engine as the plug-in plays them: controller 7 at
// its top leaves the level the instrument has without it, and an
// instrument that a program change selects in a bank slot plays at the
// channel's volume and pan as the one before it did.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/model/InstrumentSlot.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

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

} // namespace

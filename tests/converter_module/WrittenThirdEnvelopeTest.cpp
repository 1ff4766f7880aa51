// A zone whose third envelope bends the pitch of a two-second sine of 441
// Hz through a copy a slot gives it, and whose attack the velocity moves as
// the S5000's velocity row for its third envelope does, written by the
// patch writer and played by the engine: the pitch rises at the pace of
// the velocity's attack, as the same zone's does with a copy of a filter
// envelope of the same times whose attack the same velocity moves, while
// the level rises at the amplitude envelope's own attack, as it does
// without the velocity's row.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/writer/CVantrel.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int StageCopyFilterSource = 10, StageCopyThirdSource = 11, StageVelocity = 1;
constexpr int StageFilterAttack = 8, StageThirdAttack = 11;

CMod StageSlot(int source, int destination, int low, int range, int amount)
{
    CMod slot;
    slot.source = source;
    slot.destination = destination;
    slot.amountMin = low;
    slot.amountRange = range;
    slot.amount = amount;
    return slot;
}

// The zone: a level's attack of 0.3 s, and an envelope of 0.3 s attack
// held at its peak that bends the pitch up by 700 cents through a copy
// from the source; with a destination, the velocity's row on that
// envelope's attack, on the S5000's scale at its whole amount.
std::string WrittenStageZone(const std::string& folder, int source, int attackDestination)
{
    std::filesystem::create_directories(folder);
    return WrittenSineZone(folder, CurrentDialect, "third", SineRoot, 2 * SineRate,
                           [source, attackDestination](CVantrelStruct& zone) {
                               zone.ampAttack = 0.3f;
                               zone.ampDecay = 0.0f;
                               zone.ampSustain = 127;
                               zone.ampRelease = 0.1f;
                               zone.velocityToVolume = 0;
                               zone.filterAttack = zone.pitchAttack = 0.3f;
                               zone.filterDecay = zone.pitchDecay = 0.0f;
                               zone.filterSustain = zone.pitchSustain = 127;
                               zone.filterRelease = zone.pitchRelease = 0.1f;
                               zone.AddModulation(StageSlot(source, ModDestinationPitch, -2400, 4801, 700));
                               if (attackDestination != 0)
                                   zone.AddModulation(StageSlot(StageVelocity, attackDestination, -100, 201, 100));
                           });
}

struct AttackWindow {
    double cents;    // the mean pitch over the attack's window
    double decibels; // the mean level over it
};

// The pitch and the level from 0.02 s to 0.25 s of a note of the velocity.
AttackWindow PlayedAttack(const std::string& patch, int velocity)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const std::vector<float> out =
        player.Play({{0, 0x90, SineRoot, uint8_t(velocity)}, {SineRate, 0x80, SineRoot, 0}}, SineRate);
    const int64_t first = SineRate / 50, last = SineRate / 4;
    const std::vector<double> track = SinePitchTrack(out, first, last);
    double level = 0.0;
    int periods = 0;
    for (int64_t frame = first; frame + SinePeriod <= last; frame += SinePeriod, ++periods)
        level += SineDecibels(out, frame);
    return {track.empty() ? 1e9 : std::accumulate(track.begin(), track.end(), 0.0) / double(track.size()),
            level / periods};
}

TEST(WrittenThirdEnvelope, VelocityMovesItsAttackAndNotTheLevels)
{
    ScratchFolder folder;
    const std::string third = WrittenStageZone(folder.Path() + "/third", StageCopyThirdSource, StageThirdAttack);
    const std::string filter = WrittenStageZone(folder.Path() + "/filter", StageCopyFilterSource, StageFilterAttack);
    const std::string kept = WrittenStageZone(folder.Path() + "/kept", StageCopyThirdSource, 0);
    ASSERT_FALSE(third.empty());
    ASSERT_FALSE(filter.empty());
    ASSERT_FALSE(kept.empty());
    for (const int velocity : {64, 16}) {
        SCOPED_TRACE("velocity " + std::to_string(velocity));
        const AttackWindow moved = PlayedAttack(third, velocity), paced = PlayedAttack(filter, velocity),
                     own = PlayedAttack(kept, velocity);
        EXPECT_NEAR(moved.cents, paced.cents, 2.0);
        EXPECT_GT(std::abs(moved.cents - own.cents), 20.0);
        EXPECT_NEAR(moved.decibels, own.decibels, 0.1);
        EXPECT_NEAR(moved.decibels, paced.decibels, 0.1);
    }
}

} // namespace

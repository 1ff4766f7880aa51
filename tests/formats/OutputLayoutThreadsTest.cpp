// The output layout read again (as the host's first rate does) while the
// audio thread renders: the blocks read every output's channel count and aux
// bus, so a block that renders must find them all from one layout, never
// the cleared rack of a read under way nor half of it.
#include "engine/core/Engine.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/formats/InstallFolder.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<int16_t, int16_t>> Layout(const InstrumentRack& rack)
{
    std::vector<std::pair<int16_t, int16_t>> layout;
    for (const EngineOutputChannel& output : rack.outputs)
        layout.emplace_back(output.numChannels, output.auxIdx);
    return layout;
}

} // namespace

TEST(OutputLayoutThreads, ABlockThatRendersFindsEveryOutputFromOneLayout)
{
    ScratchFolder scratch;
    InstallFolder install(scratch.Path());
    SoundingEngine sounding;
    Engine& engine = *sounding.engine;
    // The first read writes the default layout, which every later read finds.
    engine.LoadOutputConfiguration();
    const auto expected = Layout(engine.rack);
    ASSERT_EQ(2, expected[0].first);
    ASSERT_EQ(0, expected[3].second);

    std::atomic<int32_t> mixed{0};
    std::atomic<int32_t> checked{0};
    // On the audio thread under the engine lock, around every block: a
    // silenced engine's block reads no output.
    StandInAudioThread audio(engine, {}, [&] {
        if (engine.suspendState == 2)
            return;
        ++checked;
        if (Layout(engine.rack) != expected)
            ++mixed;
    });
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    for (int32_t round = 0; round < 300 && mixed == 0; ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "round " << round;
        engine.LoadOutputConfiguration();
        audio.WaitForBlocks(1);
    }
    audio.WaitForBlocks(3);
    audio.Stop();
    EXPECT_EQ(0, mixed.load()) << "a block read outputs of a layout being read";
    EXPECT_GT(checked.load(), 0);
    EXPECT_EQ(expected, Layout(engine.rack));
}

// An instrument whose insert chain runs a Surround Panner: its voices render
// into as many channels as the panner has sources, whatever the channel
// count of the slot's output, and read the group's routing matrix for that
// many destinations.
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t PannerSources = 4;

// Channel c of the sample holds (c + 1) / 8 from its third channel on; the
// first two are silent, so what sounds comes through sources the output has
// no channel for.
float SourceLevel(int32_t c) { return c < 2 ? 0.0f : float(c + 1) / 8.0f; }

class InstrumentPannerVoices : public ::testing::Test {
protected:
    InstrumentPannerVoices()
    {
        s.group->channelCount = PannerSources;
        s.group->ResetOutputRouting();
        s.AddZone(s.LoadSample(PannerSources, 20000, [](int32_t, int32_t c) { return SourceLevel(c); }), 0, 127, 60);
        record = ProvideEffectSlot(s.instrument->insertEffects[0]);
        record->effectType = EffectSurroundPanner;
        record->surroundPanner.numSrc = PannerSources;
        record->surroundPanner.numSpk = 2;
        s.instrument->RebuildInsertEffects(true);
    }

    int32_t Level(int32_t source, int32_t destination)
    {
        return s.engine->GetRoutingLevel(s.instrument->address, 0, source, destination);
    }

    SoundingEngine s;
    EffectSlot* record = nullptr;
};

TEST_F(InstrumentPannerVoices, TheRoutingMatrixIsTheOneOfThePannersSources)
{
    ASSERT_EQ(2, s.instrument->channelCount) << "the slot's output is stereo";
    ASSERT_EQ(PannerSources, s.instrument->GetVoiceChannelCount());
    s.group->GetOutputRouting(2)->Clear();
    s.group->GetOutputRouting(PannerSources)->SetLevel(3, 3, 5);
    s.group->GetOutputRouting(PannerSources)->SetLevel(2, 1, 3);
    struct Row {
        int32_t source, destination, level;
    } rows[] = {
        {0, 0, 4}, {1, 1, 4}, {2, 2, 4}, {3, 3, 5}, {2, 1, 3}, {1, 0, 0}, {0, 3, 0},
        {0, PannerSources, 0}, // beyond the matrix's rows
        {16, 0, 0},            // beyond its columns
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.level, Level(row.source, row.destination)) << row.source << " -> " << row.destination;

    // Without the panner the voices render into the output's two channels.
    record->effectType = 0;
    s.instrument->RebuildInsertEffects(true);
    ASSERT_EQ(2, s.instrument->GetVoiceChannelCount());
    s.group->GetOutputRouting(2)->SetLevel(1, 1, 6);
    EXPECT_EQ(6, Level(1, 1));
    EXPECT_EQ(0, Level(0, 0)) << "matrix 2 was cleared";
    EXPECT_EQ(0, Level(2, 2)) << "a third destination is beyond matrix 2";
}

TEST_F(InstrumentPannerVoices, AVoiceFillsEverySourceOfThePanner)
{
    NoteRecord& note = s.NewNote();
    Voice& voice = s.StartVoiceOf(note);
    AudioBuffer& mix = s.instrument->mixBuffers[0];
    ASSERT_GE(mix.GetChannelCount(), PannerSources);
    mix.SetLength(0);
    s.engine->eventBlockLength = 64;
    s.engine->RenderVoices(-1, false);
    EXPECT_EQ(PannerSources, voice.channelCount);
    for (int32_t c = 0; c < PannerSources; ++c)
        EXPECT_EQ(SourceLevel(c), mix.GetChannel(c)[10]) << "source " << c;
}

TEST_F(InstrumentPannerVoices, ChannelsBeyondFewerSourcesHoldSilence)
{
    // One source on a stereo output: the voices fill the first channel,
    // and the second holds silence rather than what an earlier block left
    // there (the panner, bypassed, writes nothing into it).
    record->surroundPanner.numSrc = 1;
    s.instrument->RebuildInsertEffects(true);
    ASSERT_EQ(1, s.instrument->GetVoiceChannelCount());
    Voice& voice = s.StartVoiceOf(s.NewNote());
    AudioBuffer& mix = s.instrument->mixBuffers[0];
    std::fill(mix.GetChannel(1), mix.GetChannel(1) + 64, 7.0f);
    mix.SetLength(0);
    s.engine->eventBlockLength = 64;
    s.engine->RenderVoices(-1, false);
    EXPECT_EQ(1, voice.channelCount);
    EXPECT_EQ(std::vector<float>(64, 0.0f), std::vector<float>(mix.GetChannel(1), mix.GetChannel(1) + 64));
}

TEST_F(InstrumentPannerVoices, ThePannerPlacesTheSourcesBeyondTheOutputsChannelsOnIt)
{
    StereoOut out = s.Play({NoteOn(0, 60)}, 4096);
    float loudest = 0.0f;
    for (size_t i = 0; i < out.left.size(); ++i)
        loudest = std::max({loudest, std::fabs(out.left[i]), std::fabs(out.right[i])});
    EXPECT_GT(loudest, 0.1f);
}

} // namespace

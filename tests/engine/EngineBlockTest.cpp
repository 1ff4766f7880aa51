// The block's work around the voices: host channels written, shared and
// silenced; the master volume; the overload protection; the voice split;
// and the frame counters.
#include "tests/engine/SoundingEngine.h"

#include <cmath>

namespace {

constexpr float Stale = -3.0f;

struct Host {
    Host()
    {
        for (int32_t h = 0; h < Engine::HostOutputCount; ++h) {
            channels[h].assign(Engine::MaxBlockFrames, Stale);
            pointers[h] = channels[h].data();
        }
    }
    std::vector<float> channels[Engine::HostOutputCount];
    float* pointers[Engine::HostOutputCount] = {};
};

TEST(EngineBlock, EveryHostChannelIsWrittenAndSharedChannelsAdd)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
    Host host;
    s.engine->ProcessBlock(host.pointers, 0, 1024);
    EXPECT_EQ(1024, s.engine->largestBlock);
    for (const auto& channel : host.channels)
        EXPECT_EQ(std::vector<float>(1024, 0.0f), channel) << "silence where nothing plays";

    // Engine channel 1 (the right channel of output 0) feeds host channel 0
    // too: the left channel writes it first, the right one adds.
    s.engine->rack.hostRouting[1] = 0;
    s.Play({NoteOn(0, 60)}, 64);
    for (auto& channel : host.channels)
        channel.assign(Engine::MaxBlockFrames, Stale);
    s.engine->ProcessBlock(host.pointers, 0, 256);
    EXPECT_EQ(0.5f, host.channels[0][100]);
    EXPECT_EQ(0.0f, host.channels[1][100]);
    EXPECT_EQ(Stale, host.channels[0][300]) << "only the block's frames";

    // A stopped or silenced engine leaves nothing stale in any channel.
    for (int32_t state : {0, 2}) {
        for (auto& channel : host.channels)
            channel.assign(Engine::MaxBlockFrames, Stale);
        s.engine->dfdMemoryMissing = state == 0;
        s.engine->suspendState = state;
        s.engine->ProcessBlock(host.pointers, 0, 128);
        for (const auto& channel : host.channels)
            EXPECT_EQ(0.0f, channel[127]);
    }
}

TEST(EngineBlock, TheMasterVolumeRampsAndReturnsToUnityAtOnce)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
    GetPreferences().masterGain = 0.5f;
    StereoOut out = s.Play({NoteOn(0, 60)}, 2048);
    float target = std::exp2(-1.0f);
    float g = 1.0f;
    for (int32_t i = 0; i < 2048; ++i) {
        ASSERT_FLOAT_EQ(g, out.left[size_t(i)]) << i;
        g = g + 1e-28f + (target - g) / 1800.0f;
    }
    GetPreferences().masterGain = 1.0f;
    out = s.Play({}, 64);
    EXPECT_EQ(1.0f, out.left[0]) << "a target of 1 applies at once";
}

// An engine made while the master volume is other than unity plays its first
// block at that volume: there is nothing to ramp from.
TEST(EngineBlock, ANewEngineStartsAtTheMasterVolume)
{
    GetPreferences().masterGain = 0.5f;
    StereoOut out;
    {
        SoundingEngine s;
        s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
        out = s.Play({NoteOn(0, 60)}, 512);
    }
    GetPreferences().masterGain = 1.0f;
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_EQ(0.5f, out.left[size_t(i)]) << i;
}

// Unity, applied at once, is where the master gain then stands: a volume
// lowered again ramps down from unity instead of dropping to the old level.
TEST(EngineBlock, AMasterVolumeLoweredAfterUnityRampsFromUnity)
{
    GetPreferences().masterGain = 0.5f;
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 60);
    StereoOut out = s.Play({NoteOn(0, 60)}, 256);
    EXPECT_EQ(0.5f, out.left[255]);
    GetPreferences().masterGain = 1.0f;
    out = s.Play({}, 256);
    EXPECT_EQ(1.0f, out.left[0]);
    GetPreferences().masterGain = 0.5f;
    out = s.Play({}, 256);
    GetPreferences().masterGain = 1.0f;
    EXPECT_FLOAT_EQ(1.0f, out.left[0]);
    EXPECT_LT(out.left[255], 1.0f);
    EXPECT_GT(out.left[255], 0.5f);
}

TEST(EngineBlock, TheOverloadProtectionKillsWhatTheVoicesOverrunAndNeverMoreThanPlay)
{
    struct Case {
        int32_t mode;
        double voiceTime;
        int32_t kills;
    };
    // With no rest time, mode 1 allows 0.9 of the budget: voices taking
    // twice the budget lose trunc((2 - 0.9) / (2 / 10) + 0.5) = 6 of 10.
    const Case cases[] = {{1, 2.0, 6}, {0, 2.0, 0}, {1, 0.0, 0}, {1, 0.5, 0}, {3, 1000.0, 10}};
    for (const Case& c : cases) {
        SoundingEngine s;
        s.AddZone(s.LoadSample(1, 40000, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
        std::vector<MidiEvent> notes;
        for (int32_t k = 0; k < 10; ++k)
            notes.push_back(NoteOn(k, 50 + k));
        s.Play(notes, 64);
        ASSERT_EQ(10, s.engine->playedVoices);
        GetPreferences().overloadVoiceKillMode = c.mode;
        s.engine->restTimePerFrame = 0.0;
        s.engine->voiceTimePerFrame = c.voiceTime * s.engine->msPerSample * 0.95;
        Host host;
        s.engine->ProcessBlock(host.pointers, 0, 64);
        int32_t released = 0;
        for (Voice* v = s.engine->voicePool.GetHead(); v != nullptr; v = v->next)
            released += v->state == VoiceFadingOut;
        EXPECT_EQ(c.kills, released) << "mode " << c.mode << ", voice time " << c.voiceTime;
        EXPECT_EQ(c.kills > 0, s.engine->overloadFlag.load());
        GetPreferences().overloadVoiceKillMode = 0;
    }
}

TEST(EngineBlock, VoicesSplitOverTwoPassesFromThreeVoicesAnd192Frames)
{
    for (int32_t frames : {191, 192}) {
        SoundingEngine s;
        ASSERT_TRUE(s.engine->HasRenderHelper());
        s.AddZone(s.LoadSample(1, 40000, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
        s.Play({NoteOn(0, 60), NoteOn(0, 62), NoteOn(0, 64)}, frames, {frames});
        s.Play({}, frames, {frames});
        int32_t secondPass = 0;
        for (Voice* v = s.engine->voicePool.GetHead(); v != nullptr; v = v->next)
            secondPass += v->part == 1;
        EXPECT_EQ(frames == 192, secondPass > 0) << frames << " frames";
    }
}

TEST(EngineBlock, FrameCountersWrapWithinThePositiveRange)
{
    SoundingEngine s;
    s.engine->framePosition = INT32_MAX - 10;
    s.engine->keyNoteTimes[5] = INT32_MAX - 3;
    s.Play({}, 64);
    EXPECT_EQ(53, s.engine->framePosition);
    EXPECT_EQ(60, s.engine->keyNoteTimes[5]);
}

} // namespace

// The rack's per-slot settings and the voice pool that follows the voice
// limits: MIDI channel clamps and the load lock, solo by preference, the
// pool sizes of the limits and the suspension an unchanged size spares, the
// instrument key settings and their zone-map rebuild, preview gain and the
// host output map; the host channels a slot sounds on after its output is
// set, and the streaming thread held off while the pool is resized.
#include "engine/core/DfdBinding.h"
#include "engine/model/Zone.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundingEngine.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(RackSlotSettings, MidiChannelsAreClampedAndLockedDuringLoads)
{
    auto engine = MakeEngine();
    struct ChannelCase {
        int32_t slot, channel;
        bool locked;
        int32_t want;
    } cases[] = {{4, 70, false, 64}, {4, -3, false, 0}, {4, 17, false, 17}, {4, 64, false, 64},
                 {4, 5, true, 64},   {63, 9, false, 9}, {64, 9, false, 0},  {-1, 9, false, 0}};
    for (const ChannelCase& c : cases) {
        engine->midiChannelsLocked = c.locked;
        engine->SetSlotMidiChannel(c.slot, c.channel);
        EXPECT_EQ(engine->GetSlotMidiChannel(c.slot), c.want) << c.slot << " " << c.channel;
    }
    engine->midiChannelsLocked = false;
}

TEST(RackSlotSettings, SoloClearsOtherSolosOnlyInExclusiveMode)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        GetPreferences().soloMode = mode;
        auto engine = MakeEngine();
        for (int32_t slot : {1, 2, 3})
            AddInstrument(*engine, slot * 128);
        engine->SetSlotSolo(1, true);
        engine->muteSoloChanged = false;
        engine->SetSlotSolo(3, true);
        EXPECT_TRUE(engine->muteSoloChanged);
        bool silenced, soloed;
        engine->GetSlotMuteSolo(1, silenced, soloed);
        EXPECT_EQ(soloed, mode != 0);
        EXPECT_EQ(silenced, mode == 0);
        engine->GetSlotMuteSolo(2, silenced, soloed);
        EXPECT_TRUE(silenced);
        EXPECT_FALSE(soloed);
        engine->GetSlotMuteSolo(3, silenced, soloed);
        EXPECT_FALSE(silenced);
        EXPECT_TRUE(soloed);

        // Clearing leaves slot 3 neither muted nor soloed, without a
        // change mark.
        engine->SetSlotMute(3, true);
        engine->muteSoloChanged = false;
        EXPECT_EQ(engine->ClearSlotMuteSolo(3), 0);
        EXPECT_FALSE(engine->muteSoloChanged);
        EXPECT_EQ(engine->rack.slotFlags[3] & (SlotMuted | SlotSoloed), 0u);
        engine->GetSlotMuteSolo(2, silenced, soloed);
        EXPECT_EQ(silenced, mode != 0);
    }
    GetPreferences().soloMode = 0;
}

TEST(RackSlotSettings, ThePoolFollowsTheVoiceLimits)
{
    struct PoolCase {
        int32_t first, second, want;
    } cases[] = {{6, 8, 32}, {8, 10, 34}, {30, 40, 86}, {0, 0, 32},
                 // Limits as any patch may carry them count within
                 // 0..MaxPooledSlotVoices each.
                 {-5, 30, 46}, {100000, 0, Engine::MaxPooledSlotVoices + 16},
                 {INT32_MAX, INT32_MAX, 2 * Engine::MaxPooledSlotVoices + 16}};
    for (const PoolCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        auto engine = MakeEngine();
        int32_t a = engine->AddEmptyBank();
        int32_t b = engine->AddEmptyBank();
        ASSERT_EQ(engine->GetActiveSlotProgram(a), 0);
        engine->SetMaxVoices(a, false, c.first);
        engine->SetMaxVoices(b, false, c.second);
        EXPECT_EQ(engine->GetMaxVoiceCount(), c.want);
        EXPECT_EQ(engine->voicePool.GetCapacity(), c.want);
    }

    // A single-instrument slot counts its voice group 0; an address sets
    // it too. An unchanged sum suspends nothing.
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 5 * 128);
    engine->SetMaxVoices(5, false, 40);
    EXPECT_EQ(instrument->voiceGroups[0].maxNumVoices, 40);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 56);
    int32_t bank = engine->AddEmptyBank();
    engine->SetMaxVoices(bank, false, 10);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 66);
    int32_t before = engine->GetEngineSuspensionCount();
    engine->SetMaxVoices(bank, false, 11);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 67);
    EXPECT_EQ(engine->GetEngineSuspensionCount(), before + 1);
    EXPECT_FALSE(engine->IsSuspended());
    // Empty slots change nothing.
    engine->SetMaxVoices(30, false, 100);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 67);

    // Limits summing below 16 keep the pool at 32 while they change: no
    // suspension.
    engine->SetMaxVoices(5 * 128, true, 6);
    engine->SetMaxVoices(bank, false, 8);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 32);
    before = engine->GetEngineSuspensionCount();
    engine->SetMaxVoices(5 * 128, true, 4);
    engine->SetMaxVoices(bank, false, 9);
    EXPECT_EQ(instrument->voiceGroups[0].maxNumVoices, 4);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 32);
    EXPECT_EQ(engine->GetEngineSuspensionCount(), before);
}

TEST(RackSlotSettings, APoolResizeHoldsTheStreamingThreadOff)
{
    DfdBinding& streaming = DfdBinding::Get();
    ASSERT_TRUE(streaming.LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        auto engine = MakeEngine();
        int32_t bank = engine->AddEmptyBank();
        ASSERT_EQ(streaming.GetReallocationCount(), 0);
        // The streaming service walks the voice records: the resize waits
        // for it inside the reallocation, and by then the streaming thread
        // must already be told to stand still.
        bool raised = false;
        {
            std::unique_lock<std::mutex> serving(engine->streamServeMutex);
            std::thread editor([&] { engine->SetMaxVoices(bank, false, 40); });
            raised = ComesBeforeHang([&] { return streaming.GetReallocationCount() > 0; },
                                     std::chrono::milliseconds(1));
            serving.unlock();
            editor.join();
        }
        EXPECT_TRUE(raised);
        // Lowered again, or the streaming thread would never serve again.
        EXPECT_EQ(streaming.GetReallocationCount(), 0);
        EXPECT_EQ(engine->GetMaxVoiceCount(), 56);
        EXPECT_EQ(engine->voicePool.GetCapacity(), 56);
        // The locked form holds it off as well.
        engine->SetMaxVoices(bank, false, 0);
        EXPECT_EQ(streaming.GetReallocationCount(), 0);
        EXPECT_EQ(engine->GetMaxVoiceCount(), 32);
    }
    streaming.Release();
}

// The level of each host channel over a rendering.
std::vector<double> HostLevels(const std::vector<std::vector<float>>& host)
{
    std::vector<double> levels;
    for (const std::vector<float>& channel : host) {
        double sum = 0.0;
        for (float v : channel)
            sum += double(v) * v;
        levels.push_back(std::sqrt(sum / double(channel.size())));
    }
    return levels;
}

TEST(RackSlotSettings, TheSlotSoundsOnTheHostChannelsOfItsOutput)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    const double w = 2.0 * 3.14159265358979323846 * 440.0 / 44100.0;
    s.AddZone(s.LoadSample(1, 44100, [w](int32_t f, int32_t) { return 0.5f * float(std::sin(w * f)); }), 0, 127, 60);
    const std::vector<MidiEvent> note = {NoteOn(0, 60), NoteOff(3000, 60)};

    // The default outputs: "st. 1" on host 0 and 1, "st. 2" on 2 and 3,
    // "surr. 5.1" on 4 to 9, then the aux outputs.
    struct OutputCase {
        int32_t output, wantOutput, channels, firstHost;
    } cases[] = {
        {1, 1, 2, 2},
        {2, 2, 6, 4},
        {3, 0, 2, 0}, // an aux output is no slot's output: "st. 1" instead
        {1, 1, 2, 2},
        {9, 1, 2, 2}, // an output without channels keeps the routing
        {0, 0, 2, 0},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.output);
        engine.SetSlotOutput(0, c.output);
        EXPECT_EQ(engine.GetSlotOutput(0), c.wantOutput);
        EXPECT_EQ(engine.GetSlotOutputChannelCount(0), c.channels);
        EXPECT_EQ(s.instrument->channelCount, c.channels);
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
        std::vector<double> levels = HostLevels(s.PlayHost(note, 4096, {1024}, Engine::HostOutputCount));
        double inside = 0.0;
        for (int32_t h = 0; h < Engine::HostOutputCount; ++h) {
            if (h >= c.firstHost && h < c.firstHost + c.channels)
                inside += levels[size_t(h)];
            else
                EXPECT_EQ(levels[size_t(h)], 0.0) << "host channel " << h;
        }
        EXPECT_GT(inside, 0.05);
        if (c.channels == 2) {
            EXPECT_GT(levels[size_t(c.firstHost)], 0.02);
            EXPECT_GT(levels[size_t(c.firstHost) + 1], 0.02);
        }
        while (Voice* v = engine.voicePool.GetHead())
            engine.FreeVoice(*v);
    }

    // A note that sounds while the output changes ends with the change; the
    // next block plays nothing on either output.
    s.PlayHost({NoteOn(0, 60)}, 2048, {1024}, Engine::HostOutputCount);
    ASSERT_NE(engine.voicePool.GetHead(), nullptr);
    engine.SetSlotOutput(0, 1);
    EXPECT_EQ(engine.GetSlotOutput(0), 1);
    std::vector<std::vector<float>> after = s.PlayHost({}, 2048, {1024}, Engine::HostOutputCount);
    for (int32_t h = 0; h < Engine::HostOutputCount; ++h)
        for (size_t f = 1024; f < after[size_t(h)].size(); ++f)
            ASSERT_EQ(after[size_t(h)][f], 0.0f) << "host channel " << h << " frame " << f;

    // An empty slot has no output to change.
    engine.SetSlotOutput(7, 1);
    EXPECT_EQ(engine.GetSlotOutput(7), 0);
}

TEST(RackSlotSettings, ALockedResizeKeepsTheRecordsThatSound)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    engine->SetMaxVoices(0, false, 40);
    ASSERT_EQ(engine->GetMaxVoiceCount(), 56);
    Voice* voice = StartTestVoice(*engine, 0);
    ASSERT_NE(voice, nullptr);
    instrument->voiceGroups[0].maxNumVoices = 4;
    engine->UpdateVoicePoolSize(false);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 56);
    engine->FreeVoice(*voice);
    engine->UpdateVoicePoolSize(false);
    EXPECT_EQ(engine->GetMaxVoiceCount(), 32);
}

TEST(RackSlotSettings, SlotProgramsOutputsAndSwaps)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 2 * 128);
    EXPECT_EQ(engine->GetActiveSlotProgram(2), -1);
    EXPECT_EQ(engine->GetActiveSlotProgram(9), 0);
    engine->SetSlotProgram(2, 5);
    EXPECT_EQ(engine->rack.GetSlot(2)->currentProgram, 0);
    int32_t bank = engine->AddEmptyBank();
    engine->SetSlotProgram(bank, 5);
    EXPECT_EQ(engine->GetActiveSlotProgram(bank), 5);
    EXPECT_EQ(engine->GetSlotOutput(9), 0);
    EXPECT_EQ(engine->GetSlotOutputChannelCount(2), engine->rack.GetSlot(2)->GetOutputChannelCount());
}

TEST(RackSlotSettings, KeySettingsRebuildTheMapsOnlyForKeySwitchAndTranspose)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 3 * 128);
    instrument->EnsureGroup();
    Zone* zone = instrument->GetZone(instrument->AddZone(0));
    zone->lowKey = 10;
    zone->highKey = 20;
    zone->lowVelocity = 1;
    zone->highVelocity = 127;
    engine->RebuildZoneMaps(3 * 128, false);
    instrument->modified = false;
    // The zone moves without a rebuild; only a rebuild lets the map see it.
    zone->lowKey = 50;
    zone->highKey = 60;
    engine->SetInstrumentKeySettings(3 * 128, -1, 2, -1, 3, -1, 0, false);
    EXPECT_EQ(instrument->lowKey, 2);
    EXPECT_EQ(instrument->lowVelocity, 3);
    EXPECT_NE(instrument->GetKeyZones(15), nullptr);
    engine->SetInstrumentKeySettings(3 * 128, -1, -1, -1, -1, -1, instrument->transpose, true);
    EXPECT_NE(instrument->GetKeyZones(15), nullptr);
    engine->SetInstrumentKeySettings(3 * 128, -1, -1, -1, -1, -1, 4, true);
    EXPECT_EQ(instrument->transpose, 4);
    EXPECT_EQ(instrument->GetKeyZones(15), nullptr);
    EXPECT_NE(instrument->GetKeyZones(55), nullptr);

    engine->SetVoiceGroupZeroKillMode(3 * 128, 2, -1);
    engine->SetVoiceGroupZeroKillMode(3 * 128, -1, 30);
    EXPECT_EQ(instrument->voiceGroups[0].mode, 2);
    EXPECT_EQ(instrument->voiceGroups[0].msFadeTime, 30);
    engine->SetInstrumentPreloadSize(3 * 128, 12288);
    EXPECT_EQ(instrument->dfdChannelPreloadSize, 12288);
    EXPECT_FALSE(instrument->modified);
}

TEST(RackSlotSettings, PreviewGainAndHostOutputs)
{
    auto engine = MakeEngine();
    int32_t saved = GetPreferences().previewVolume;
    GetPreferences().previewVolume = 600;
    engine->ApplyPreviewVolume();
    EXPECT_FLOAT_EQ(engine->GetPreviewVolume(), 0.5f);
    GetPreferences().previewVolume = 0;
    engine->ApplyPreviewVolume();
    EXPECT_FLOAT_EQ(engine->GetPreviewVolume(), 1.0f);
    GetPreferences().previewVolume = saved;

    for (int32_t& entry : engine->rack.hostRouting)
        entry = 3;
    engine->ResetHostOutputMap();
    for (int32_t i = 0; i < InstrumentRack::MixChannelCount; ++i)
        EXPECT_EQ(engine->rack.hostRouting[i], i < 16 ? i : 64) << i;
}

} // namespace

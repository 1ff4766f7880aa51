// The output section and the group's up/down mix edited while a stand-in
// audio thread plays notes through them: output inserts set, outputs
// resized, inserted and deleted, host routing, volumes and names stored,
// routing cells written, and every meter bank, filter curve and limiter
// reduction read. Every store must reach the audio thread under the engine
// lock or with the engine suspended, and the meter takes are atomic (the
// sanitizers see the races); the layout stays a packed list of at most 64
// channels.
#include "VantrelUI/base/Preferences.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/EffectChains.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "tests/engine/ChainRig.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace output_edit_threads {

// An output's insert record given an effect kind and its chain rebuilt, as
// the insert edit does it: the store under the rebuilds and the engine
// lock, the rebuild before the rebuilds are let go.
void SetOutputInsert(Engine& engine, int32_t output, int32_t slot, int32_t type)
{
    auto rebuilding = HoldChainRebuilds(engine);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        engine.rack.outputs[output].effects[slot].effectType = type;
    }
    engine.rack.SyncOutputs(false, false);
}

// An instrument's insert record given an effect kind (a convolution of 256
// frames, or none) and the chain rebuilt, as an editor or the parameter-job
// worker does it.
void SetInstrumentInsert(ChainRig& rig, int32_t slot, bool convolution)
{
    auto rebuilding = HoldChainRebuilds(*rig.engine);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(rig.engine->lock);
        if (convolution)
            rig.PutConvolution(rig.instrument->insertEffects[slot], 256);
        else
            rig.instrument->insertEffects[slot]->effectType = EffectEmpty;
    }
    rig.instrument->RebuildInsertEffects(false);
}

// Counts the heap's reports (a block freed twice shows as corruption).
class CountingMemorySink final : public MemoryMessageSink {
public:
    CountingMemorySink() { SetMemoryMessageSink(this); }
    ~CountingMemorySink() { SetMemoryMessageSink(nullptr); }
    void ShowMessage(const char*, int) override { ++messages; }
    std::atomic<int> messages{0};
};

// Room for frames and a block, as the rings and the delay line take it.
int32_t RingCapacity(int32_t frames) { return (frames + Engine::MaxBlockFrames + 3) / 4 * 4; }


TEST(OutputEditThreads, OutputsAndRoutingEditedAndMetersReadWhileVoicesPlay)
{
    Preferences& preferences = GetPreferences();
    const bool metering = preferences.outputsVisible;
    preferences.outputsVisible = true;
    SoundingEngine s;
    Engine& engine = *s.engine;
    s.AddZone(s.LoadSample(2, 30000, [](int32_t f, int32_t c) { return 0.3f * float(std::sin(f * 0.02 + c)); }),
              0, 127, 60);
    SoundingEngine::SetLoop(*s.instrument->GetZone(0), 0, 1000, 20000);
    SetOutputInsert(engine, 0, 1, EffectLimiter);
    const int32_t filters[] = {EffectFilter, EffectEmpty};
    float levels[16];
    double curve[32];
    bool metered = false;
    {
        StandInAudioThread audio(engine, {40, 80, 5, 0, false});
        for (int32_t round = 0; round < 16; ++round) {
            SetOutputInsert(engine, 0, 0, filters[round % 2]);
            SetOutputInsert(engine, 1, 2, round % 3 == 0 ? EffectChorus : EffectEmpty);
            engine.SetOutputChannelCount(2, round % 2 == 0 ? 4 : 6);
            if (round % 4 == 1)
                engine.InsertOutput(0, 2);
            if (round % 4 == 3)
                engine.DeleteOutput(1);
            engine.SetPhysOutMapping(round % 4, (round * 7) % 2 == 0 ? round % 2 : InstrumentRack::Unrouted);
            engine.SetOutputLevel(0, 0.5f + 0.03f * float(round), false);
            engine.RenameOutput(1, round % 2 == 0 ? "a long output name here" : "st. 2");
            engine.SetGroupOutputRouting(0, 0, round % 2, (round / 2) % 2, round % 7);
            EXPECT_LE(engine.GetGroupOutputRouting(0, 0, round % 2, (round / 2) % 2), 6);
            for (int32_t c = 0; c < 4; ++c)
                metered = engine.ReadOutputLevel(c) > 0.0f || metered;
            engine.ReadSlotLevels(0);
            engine.ReadActiveGroupLevels(levels);
            engine.ReadSurroundMeters(levels);
            engine.ReadSurroundMeters2(levels);
            engine.ReadSendMeters(levels);
            engine.ReadSendMeters2(levels);
            engine.GetFilterResponse(InstrumentRack::AddressLimit, -1, 0, 32, curve);
            EXPECT_LE(engine.GetLimiterReduction(InstrumentRack::AddressLimit, -1, 1), 0.0f);
            engine.GetLatencyMs();
            audio.WaitForBlocks(3);
        }
        engine.SetPhysOutMapping(0, 0);
        engine.SetPhysOutMapping(1, 1);
        engine.SetGroupOutputRouting(0, 0, 0, 0, 4);
        engine.SetGroupOutputRouting(0, 0, 1, 1, 4);
        audio.WaitForBlocks(40);
        EXPECT_EQ(audio.outside(), 0);
        EXPECT_TRUE(audio.heard());
    }
    preferences.outputsVisible = metering;
    EXPECT_TRUE(metered) << "the output meters saw the notes";
    int32_t total = 0, used = 0;
    while (used < InstrumentRack::OutputCount && engine.rack.outputs[used].numChannels > 0)
        total += engine.rack.outputs[used++].numChannels;
    for (int32_t k = used; k < InstrumentRack::OutputCount; ++k)
        EXPECT_EQ(engine.rack.outputs[k].numChannels, 0) << k;
    EXPECT_LE(total, 64);
    EXPECT_EQ(engine.rack.GetSlot(0)->currentOutput, 0);
}

// A rebuild that changes an instrument's latency builds its chain at the
// channel count it read first and reshapes its sends' rings and its dry
// delay line outside the engine lock; a new channel count of its output
// reshapes the same chain, rings and line. The two take turns: a rebuild
// thread goes on rebuilding while the editor gives the output new counts,
// and after each round, with both threads quiet, every insert, ring and the
// line have the shape the last count and latency ask for, while a stand-in
// audio thread plays through the chain and the sends the whole time.
TEST(OutputEditThreads, ANewChannelCountAndARebuildThatChangesTheLatencyTakeTurns)
{
    CountingMemorySink heapReports;
    ChainRig rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    // Inserts: a limiter (32 frames), a convolution that the rebuilds put in
    // and take out (256 frames), and Send Levels feeding every send. Sends:
    // gainers and a convolution of 128 frames, the dry line's length.
    ChainRig::Put(instrument.insertEffects[0], EffectLimiter);
    rig.PutConvolution(instrument.insertEffects[1], 256);
    ChainRig::Put(instrument.insertEffects[2], EffectSendLevels);
    for (float& level : instrument.insertEffects[2]->sendLevels.level)
        level = 0.5f;
    constexpr int32_t Sends = Instrument::EffectSlotCount;
    for (int32_t k = 0; k < Sends - 1; ++k)
        ChainRig::Put(instrument.sendEffects[k], EffectGainer);
    rig.PutConvolution(instrument.sendEffects[Sends - 1], 128);
    instrument.RebuildInsertEffects(false);
    instrument.RebuildSendEffects(false);
    ASSERT_EQ(32 + 256, instrument.insertLatency);
    ASSERT_EQ(128, instrument.sendLatency);

    auto expectShapes = [&](int32_t round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        const int32_t channels = engine.rack.outputs[0].numChannels;
        const int32_t total = instrument.insertLatency + instrument.sendLatency;
        ASSERT_EQ(channels, instrument.channelCount);
        for (int32_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(instrument.insertModules[k].IsActive()) << "insert " << k;
            EXPECT_EQ(channels, static_cast<DspModule*>(instrument.insertModules[k].object)->inputChannels)
                << "insert " << k;
        }
        for (int32_t k = 0; k < Sends; ++k) {
            SCOPED_TRACE(testing::Message() << "send " << k);
            auto* effect = static_cast<DspModule*>(instrument.sendModules[k].object);
            ASSERT_TRUE(instrument.sendModules[k].IsActive());
            EXPECT_EQ(channels, effect->inputChannels);
            EXPECT_EQ(channels, effect->sendRing.GetChannelCount());
            EXPECT_EQ(RingCapacity(total - effect->GetLatency()), effect->sendRing.GetCapacity());
            EXPECT_NE(nullptr, effect->sendRing.GetData());
            EXPECT_TRUE(effect->HasSendRing());
        }
        EXPECT_EQ(channels, instrument.delayLine.GetChannelCount());
        EXPECT_EQ(RingCapacity(instrument.sendLatency), instrument.delayLine.GetCapacity());
        EXPECT_NE(nullptr, instrument.delayLine.GetData());
        EXPECT_TRUE(instrument.delayLineReady);
    };

    // In every round the rebuilds run from before the edit begins until
    // after it ends; a round ends with both threads done.
    constexpr int32_t Rounds = 200;
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    StandInAudioThread audio(engine, {40, 80, 5, 0, false});
    for (int32_t round = 0; round < Rounds && !HasFailure(); ++round) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "round " << round;
        std::atomic<bool> rebuilding{false};
        std::atomic<bool> edited{false};
        // The latency goes back and forth; the convolution is in at the end.
        std::thread rebuilder([&] {
            for (int32_t n = 0; !edited || n % 2 == 1; ++n) {
                SetInstrumentInsert(rig, 1, n % 2 == 1);
                rebuilding = true;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        while (!rebuilding)
            std::this_thread::yield();
        engine.SetOutputChannelCount(0, round % 2 == 0 ? 4 : 2);
        edited = true;
        rebuilder.join();
        expectShapes(round);
    }
    audio.WaitForBlocks(3);
    EXPECT_EQ(0, audio.outside());
    EXPECT_TRUE(audio.heard());
    EXPECT_EQ(0, heapReports.messages.load()) << "the heap saw a block freed twice";
}

} // namespace output_edit_threads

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
#include "tests/engine/ChainRebuildRace.h"
#include "tests/engine/ChainRig.h"
#include "tests/engine/StandInAudioThread.h"

#include <gtest/gtest.h>

#include <cmath>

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

// A new channel count of the instrument's output and a rebuild that changes
// its latency take turns.
TEST(OutputEditThreads, ANewChannelCountAndARebuildThatChangesTheLatencyTakeTurns)
{
    ChainRig rig;
    ChainRebuildRace race(rig);
    race.Run(200, [&](int32_t round) { rig.engine->SetOutputChannelCount(0, round % 2 == 0 ? 4 : 2); });
}

} // namespace output_edit_threads

// Instruments loaded into rack slots and unloaded again while a stand-in
// audio thread plays notes on every slot's channel: the blocks walk the
// slots that hold a program alone, so the slots' record of which hold one
// must follow every load, replacement and unload, and every slot that
// holds one and is not suspended must be visited by each block (its
// instruments' mix taken). The loaded slots must sound. And a host's rate
// and the editor's readouts, purges, script restarts and slot changes,
// which walk the programs outside the render, and its streamed-sample
// reloads, playback-mode writes and edits of one instrument take turns
// with a load that adds and frees instruments.
#include "effects/base/ModuleClassId.h"
#include "engine/core/DfdBinding.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include "samples/core/Sample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

namespace rack_walk_threads {

constexpr int32_t LoadedSlots = 4;

// A sounding instrument loaded into the first program of the slot as a
// loader loads it: the slot suspended, its output given again.
void LoadSounding(SoundingEngine& s, int32_t slotIndex, Sample* sample)
{
    Engine& engine = *s.engine;
    engine.SuspendSlot(slotIndex, false);
    const int32_t address = slotIndex * InstrumentRack::ProgramCount;
    // A second load over the first replaces the instrument in place.
    engine.rack.CreateInstrument(address, false);
    Instrument& instrument = *engine.rack.GetInstrument(address);
    instrument.volume = 1.0f;
    instrument.EnsureGroup();
    Group& group = *instrument.GetGroup(0);
    group.volume = 1.0f;
    group.channelCount = 2;
    group.ResetOutputRouting();
    Zone& zone = *instrument.GetZone(instrument.AddZone(0));
    zone.sample = engine.samplePool.AddReference(sample);
    zone.lowKey = 0;
    zone.highKey = 127;
    zone.rootKey = 60;
    zone.lowVelocity = 0;
    zone.highVelocity = 127;
    instrument.RebuildKeyMap();
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        engine.rack.GetSlot(slotIndex)->SetOutput(0, true);
    }
    engine.ResumeSlot(slotIndex, false);
}

TEST(RackWalkThreads, SlotsLoadedAndUnloadedWhileBlocksRenderAreWalkedWhileTheyHoldAProgram)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    Sample* sample = s.LoadSample(2, 40000, [](int32_t f, int32_t c) { return 0.2f * std::sin(0.01f * f + c); });
    s.AddZone(sample, 0, 127, 60);
    std::atomic<int> mismatches{0}, unvisited{0}, soundingLoads{0};
    bool afterBlock = false;
    // On the audio thread under the engine lock, before and after each
    // block.
    auto look = [&] {
        uint64_t holding = 0;
        for (int32_t i = 0; i < InstrumentRack::SlotCount; ++i) {
            const InstrumentSlot& slot = *engine.rack.GetSlot(i);
            if (slot.usedPrograms.empty())
                continue;
            holding |= uint64_t(1) << i;
            if (!afterBlock || slot.suspendCount >= 1)
                continue;
            // A visit mixes each instrument's buffer into the slot and
            // empties it, in either render pass.
            for (int16_t program : slot.usedPrograms)
                if (const Instrument* instrument = slot.GetInstrument(program);
                    instrument->mixBuffers[0].GetLength() > 0 || instrument->mixBuffers[1].GetLength() > 0)
                    ++unvisited;
            if (i >= 1 && !slot.silent)
                ++soundingLoads;
        }
        if (holding != engine.rack.OccupiedSlots())
            ++mismatches;
        afterBlock = !afterBlock;
    };
    StandInNotes notes;
    notes.channels = 1 + LoadedSlots;
    {
        StandInAudioThread audio(engine, notes, look);
        for (int32_t round = 0; round < 40; ++round) {
            const int32_t slot = 1 + round % LoadedSlots;
            LoadSounding(s, slot, sample);
            if (round % 3 == 0)
                LoadSounding(s, slot, sample);
            audio.WaitForBlocks(2);
            if (round % 2 == 0)
                engine.UnloadSlot(slot);
            else
                engine.DeleteInstrument(slot * InstrumentRack::ProgramCount);
            audio.WaitForBlocks(1);
        }
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(0, audio.outside());
    }
    EXPECT_EQ(0, mismatches.load()) << "blocks that found the occupied slots' record stale";
    EXPECT_EQ(0, unvisited.load()) << "slots holding a program that a block did not visit";
    EXPECT_GT(soundingLoads.load(), 0) << "the loaded slots sounded";
    EXPECT_EQ(uint64_t(1), engine.rack.OccupiedSlots());
}

} // namespace rack_walk_threads

namespace rack_walk_rate {

using rack_load_loop::LoadAndUnload;
using rack_load_loop::TurnsWhileLoading;

// The group's playback mode.
constexpr int32_t PlaybackModeId = 223;

// The host gives a new rate from a thread of its own (its set-up thread)
// while the editor loads: the rate reaches every instrument and group and
// the chains are rebuilt, none of them one the load is adding or freeing.
TEST(RackWalkThreads, AHostsRateChangeAndALoadTakeTurns)
{
    auto engine = MakeEngine();
    ASSERT_NE(nullptr, AddInstrument(*engine, 0));
    engine->rack.GetInstrument(0)->EnsureGroup();
    const int32_t changes = TurnsWhileLoading(*engine, [&](int32_t turn) {
        engine->SetSampleRate(turn % 2 == 0 ? 48000 : 44100);
    });
    engine->SetSampleRate(48000);
    // The worker may still apply a rate handed on during the loads, or this
    // one if it found the worker applying: it clears the hand-on only once
    // its rate is in force.
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    while (engine->handedOnRate.load(std::memory_order_acquire) != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the rate handed on was never applied";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(48000.0f, engine->sampleRate);
    EXPECT_EQ(1u, engine->rack.GetSlot(0)->usedPrograms.size());
    EXPECT_GT(changes, 0);
}

// The rack views ask, on the editor's timer, what the instruments of a slot
// or of the rack hold while a load (the worker's, for a script) adds and
// frees them.
TEST(RackWalkThreads, TheEditorsRackReadoutsAndALoadTakeTurns)
{
    struct Readout {
        const char* name;
        std::function<void(Engine&)> read;
    };
    const Readout readouts[] = {
        {"sample memory", [](Engine& e) { e.GetSampleMemorySize(-1, false); }},
        {"purge state", [](Engine& e) { e.GetPurgeState(0, false); }},
        {"volatile samples", [](Engine& e) { e.HasVolatileSamples(0, false); }},
        {"patch-only save", [](Engine& e) { e.RequiresPatchOnlySave(0, false); }},
        {"volatile samples outside libraries", [](Engine& e) { e.HasVolatileSamplesOutsideLibraries(0, false); }},
        {"sample use markers", [](Engine& e) { e.ResetSampleUseMarkers(0, false); }},
        {"the bank's current program", [](Engine& e) { e.GetActiveSlotProgram(0); }},
    };
    for (const Readout& readout : readouts) {
        SCOPED_TRACE(readout.name);
        auto engine = MakeEngine();
        const int32_t reads = TurnsWhileLoading(*engine, [&](int32_t) { readout.read(*engine); });
        EXPECT_GT(reads, 0);
        EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
    }
}

// The editor's purge (the header's menu for the rack, a slot's for the
// slot) walks the instruments and reads their samples while a load adds and
// frees them.
TEST(RackWalkThreads, TheEditorsPurgeAndALoadTakeTurns)
{
    struct Purge {
        const char* name;
        int32_t target;
        bool single;
    };
    const Purge purges[] = {{"the rack", -1, false}, {"slot 0", 0, false}};
    for (const Purge& purge : purges) {
        SCOPED_TRACE(purge.name);
        auto engine = MakeEngine();
        const int32_t runs = TurnsWhileLoading(*engine, [&](int32_t) {
            engine->PurgeSamples(purge.target, purge.single, 2);
        });
        EXPECT_GT(runs, 0);
        EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
    }
}

// The editor's restart of every script (the structure view's) recompiles
// every instrument's while a load adds and frees them.
TEST(RackWalkThreads, TheEditorsRestartOfEveryScriptAndALoadTakeTurns)
{
    auto engine = MakeEngine();
    ASSERT_NE(nullptr, AddInstrument(*engine, 0));
    const int32_t restarts = TurnsWhileLoading(*engine, [&](int32_t) { engine->RestartAllScripts(); });
    EXPECT_GT(restarts, 0);
    EXPECT_EQ(1u, engine->rack.GetSlot(0)->usedPrograms.size());
}

// The editor changes slot 0's output (the new channel count goes to every
// instrument of the slot) or drags one of its programs to another place in
// the bank while a load adds and frees the slot's instruments.
TEST(RackWalkThreads, TheEditorsSlotChangesAndALoadTakeTurns)
{
    struct Change {
        const char* name;
        std::function<void(Engine&, int32_t)> make;
    };
    const Change changes[] = {
        {"output", [](Engine& e, int32_t n) { e.SetSlotOutput(0, n % 2 == 0 ? 2 : 0); }},
        // The instrument goes back and forth between programs 0 and 100.
        {"program order", [](Engine& e, int32_t) { e.SwapSlotPrograms(0, 1, 0, 100); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto engine = MakeEngine();
        engine->rack.SetDefaultOutputs();
        ASSERT_NE(nullptr, AddInstrument(*engine, 0));
        engine->SetSlotOutput(0, 2);
        ASSERT_EQ(6, engine->GetSlotOutputChannelCount(0)) << "an output of another width than the first";
        engine->SetSlotOutput(0, 0);
        const int32_t made = TurnsWhileLoading(*engine, [&](int32_t turn) {
            change.make(*engine, turn);
        });
        EXPECT_GT(made, 0);
        const InstrumentSlot& slot = *engine->rack.GetSlot(0);
        ASSERT_EQ(1u, slot.usedPrograms.size());
        const int32_t program = slot.usedPrograms.front();
        ASSERT_NE(nullptr, slot.GetInstrument(program));
        EXPECT_EQ(program, slot.GetInstrument(program)->address);
        EXPECT_EQ(slot.channelCount, slot.GetInstrument(program)->channelCount);
    }
}

// The streamed samples taken again, by the streaming options for every
// engine and by the end of a sample-start drag on a streamed zone, walk
// every slot's instruments while a load adds and frees them.
TEST(RackWalkThreads, TheEditorsStreamedSampleReloadsAndALoadTakeTurns)
{
    struct Reload {
        const char* name;
        std::function<void(Engine&, int32_t, int32_t)> run;
    };
    const Reload reloads[] = {
        {"the streaming options", [](Engine&, int32_t, int32_t) { DfdBinding::Get().ReloadClientSamples(); }},
        {"a sample-start drag's end",
         [](Engine& e, int32_t z, int32_t n) { e.SetZoneSampleStart(0, z, n % 2 == 0 ? 1000 : 0, false); }},
    };
    for (const Reload& reload : reloads) {
        SCOPED_TRACE(reload.name);
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        {
            SoundingEngine s;
            Engine& engine = *s.engine;
            s.group->playbackMode.type = PlaybackStreaming;
            const Path file =
                s.LoadStoredSample(2, 100000, 16, [](int32_t f, int32_t) { return int16_t(f % 1000); })->filePath;
            const int32_t z = s.instrument->AddZone(0);
            ASSERT_EQ(ZoneSampleLoaded, engine.LoadZoneSample(0, z, file, Path(), false, true, false));
            ASSERT_EQ(1, s.instrument->GetZone(z)->sample->streamed);
            const int32_t runs = TurnsWhileLoading(engine, [&](int32_t turn) {
                reload.run(engine, z, turn);
            });
            EXPECT_GT(runs, 0);
            EXPECT_FALSE(engine.IsSuspended());
            EXPECT_EQ(1u, engine.rack.GetSlot(0)->usedPrograms.size());
            const Sample* sample = s.instrument->GetZone(z)->sample;
            ASSERT_NE(nullptr, sample);
            EXPECT_EQ(1, sample->streamed);
        }
        DfdBinding::Get().Release();
    }
}

// The editor switches a group of an instrument the load adds and frees into
// streaming and out of it again: the write reloads the instrument's samples.
TEST(RackWalkThreads, TheEditorsPlaybackModeWritesAndALoadTakeTurns)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    {
        auto engine = MakeEngine();
        const int32_t writes = TurnsWhileLoading(
            *engine,
            [&](int32_t turn) {
                const int32_t mode = turn % 2 == 0 ? PlaybackStreaming : PlaybackSampler;
                engine->SetParameter(1, PlaybackModeId, ValueForm::Native, std::bit_cast<float>(mode), 0, 0, 0, true,
                                     false);
            },
            [](Instrument& instrument) { instrument.EnsureGroup(); });
        EXPECT_GT(writes, 0);
        EXPECT_FALSE(engine->IsSuspended());
        EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
    }
    DfdBinding::Get().Release();
}

// The editor's edits of one instrument, each on program 1 of slot 0, which
// the load fills with a group and a zone and frees again: an edit takes its
// turn with the load and finds the instrument whole or not at all.
TEST(RackWalkThreads, TheEditorsEditsOfOneInstrumentAndALoadTakeTurns)
{
    constexpr int32_t Address = 1;
    // The zone's high key, as the map editor's fields write it.
    constexpr int32_t HighKeyCode = 1;
    struct Edit {
        const char* name;
        std::function<void(Engine&, int32_t)> edit;
    };
    const Edit edits[] = {
        {"a zone's range, its map rebuilt",
         [](Engine& e, int32_t n) { e.SetZoneRangeValue(Address, 0, HighKeyCode, float(64 + n % 64), true); }},
        {"the zones selected and nudged",
         [](Engine& e, int32_t n) {
             e.SelectAllZones(Address);
             e.NudgeSelectedZones(Address, false, n % 2 == 0 ? 1 : -1, 0);
         }},
        {"a group added and removed",
         [](Engine& e, int32_t) {
             const int32_t g = e.AddGroup(Address, 0);
             if (g >= 0)
                 e.RemoveGroup(Address, g);
         }},
        {"the instrument's script recompiled",
         [](Engine& e, int32_t n) { e.SetScriptSource(Address, 0, n % 2 == 0 ? "on init\nend on\n" : "", true); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        auto engine = MakeEngine();
        const int32_t made = TurnsWhileLoading(
            *engine, [&](int32_t turn) { edit.edit(*engine, turn); },
            [](Instrument& instrument) {
                instrument.EnsureGroup();
                instrument.AddZone(0);
            });
        EXPECT_GT(made, 0);
        EXPECT_FALSE(engine->IsSuspended());
        EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
    }
}

// The effects, modulator, slice and clipboard editors' edits of program 1
// of slot 0, which the load fills with a group selected for edit and a
// selected zone with a stored sample (pastes load it again), and frees
// again: each edit takes its turn with the load.
TEST(RackWalkThreads, TheEffectModulatorSliceAndClipboardEditsAndALoadTakeTurns)
{
    constexpr int32_t Address = 1;
    constexpr int32_t PitchTag = 6;
    struct Edit {
        const char* name;
        std::function<void(Engine&, int32_t)> edit;
        // The load slices the zone it fills.
        bool sliced = false;
    };
    const Edit edits[] = {
        {"a group's insert effect added, moved and removed",
         [](Engine& e, int32_t) {
             e.AddGroupInsertEffect(Address, 0, 1, EffectDelay, 0);
             e.MoveGroupInsertEffect(Address, 0, 1, 4);
             e.RemoveGroupInsertEffect(Address, 0, 3);
         }},
        {"an instrument insert effect set, moved and removed",
         [](Engine& e, int32_t) {
             e.SetInstrumentInsertEffect(Address, 0, EffectDelay, 0);
             e.MoveInstrumentInsertEffect(Address, 0, 3);
             e.RemoveInstrumentInsertEffect(Address, 2);
         }},
        {"a send effect set and removed",
         [](Engine& e, int32_t) {
             e.SetSendEffect(Address, 0, EffectReverb);
             e.RemoveSendEffect(Address, 0);
         }},
        {"an internal modulator added, targeted and removed",
         [](Engine& e, int32_t) {
             e.AddInternalModulator(Address, 0, IntModLfo, 0, PitchTag, -1);
             e.AddInternalModulatorTarget(Address, 0, 0, PitchTag, -1);
             e.RemoveInternalModulatorTarget(Address, 0, 0, -1);
         }},
        {"an external modulator added and removed",
         [](Engine& e, int32_t) {
             e.AddExternalModulator(Address, 0, ExtModSourceVelocity, 0, PitchTag, -1);
             e.RemoveExternalModulator(Address, 0, 0, -1);
         }},
        {"slices made, added to, flagged, removed and cleared",
         [](Engine& e, int32_t n) {
             e.SliceZoneIfUnsliced(Address, 0, 0.5f);
             e.AddZoneSlice(Address, 0, 5000 + n % 100);
             e.ToggleZoneSliceFlag(Address, 0, 0);
             e.RemoveZoneSlice(Address, 0, 1);
             e.ClearZoneSlices(Address, 0);
         }},
        {"slices expanded to groups",
         [](Engine& e, int32_t) { e.ExpandSlicesToGroups(Address, 0, 60, true, 1.0f, 5.0f, true, false, 0.2f); },
         true},
        {"zones copied and pasted",
         [](Engine& e, int32_t) {
             e.CopySelectedZones(Address);
             e.PasteZones(Address, 0);
         }},
        {"groups copied and pasted",
         [](Engine& e, int32_t) {
             e.CopySelectedGroups(Address);
             e.PasteGroups(Address, true);
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        SoundingEngine s;
        // A click every 4000 frames, for the slicer to find.
        Sample* sample = s.LoadStoredSample(1, 40000, 16, [](int32_t f, int32_t) {
            return int16_t(f % 4000 < 40 ? 20000 * (1 - 2 * (f % 2)) : 0);
        });
        Engine& engine = *s.engine;
        const int32_t own = s.instrument->AddZone(0);
        s.instrument->GetZone(own)->sample = engine.samplePool.AddReference(sample);
        ASSERT_EQ(engine.SliceZoneIfUnsliced(0, own, 0.5f), 1);
        ASSERT_GT(engine.GetZoneSliceCount(0, own), 2) << "the clicks are found";
        const int32_t made = TurnsWhileLoading(
            engine, [&](int32_t turn) { edit.edit(engine, turn); },
            [&](Instrument& instrument) {
                instrument.EnsureGroup();
                instrument.GetGroup(0)->selectedForEdit = 1;
                Zone& zone = *instrument.GetZone(instrument.AddZone(0));
                zone.sample = engine.samplePool.AddReference(sample);
                zone.selected = true;
                if (edit.sliced)
                    zone.DetectSlices(0.5f);
            });
        EXPECT_GT(made, 0);
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
        EXPECT_EQ(engine.rack.GetSlot(0)->usedPrograms.size(), 1u) << "the sounding instrument alone";
    }
}

// Each step of a drag writes into the zone as the drag's last call does, so
// the steps take their turn with a load that may free the zone's instrument.
// The slicer's sensitivity drag keeps the slot suspended from its first step
// to its final call, which gives the slot back.
TEST(RackWalkThreads, TheStepsOfADragAndALoadOfItsInstrumentTakeTurns)
{
    constexpr int32_t Address = 1;
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 40000, [](int32_t f, int32_t) { return 0.2f * std::sin(0.01f * float(f)); });
    Engine& engine = *s.engine;
    struct Step {
        const char* name;
        std::function<void(Engine&, int32_t)> step;
        // The drag's final call, for a drag that holds something to its end.
        std::function<void(Engine&)> end;
    };
    const Step steps[] = {
        {"the sample start",
         [](Engine& e, int32_t n) { e.SetZoneSampleStart(Address, 0, 100 + n % 100, true); }, nullptr},
        {"the sample end",
         [](Engine& e, int32_t n) { e.SetZoneSampleEnd(Address, 0, -(100 + n % 100), true); }, nullptr},
        {"a loop's start",
         [](Engine& e, int32_t n) { e.SetZoneLoopStart(Address, 0, 0, 1000 + n % 100, true, true); }, nullptr},
        {"a loop's length",
         [](Engine& e, int32_t n) { e.SetZoneLoopLength(Address, 0, 0, 2000 + n % 100, true, true); }, nullptr},
        {"the slicer's sensitivity",
         [](Engine& e, int32_t n) { e.DetectZoneSlices(Address, 0, 0.2f + 0.001f * float(n % 100), true); },
         [](Engine& e) { e.DetectZoneSlices(Address, 0, 0.4f, false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int32_t made = TurnsWhileLoading(
            engine, [&](int32_t turn) { step.step(engine, turn); },
            [&](Instrument& instrument) {
                instrument.EnsureGroup();
                Zone& zone = *instrument.GetZone(instrument.AddZone(0));
                zone.sample = engine.samplePool.AddReference(sample);
            });
        if (step.end)
            step.end(engine);
        EXPECT_GT(made, 0);
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    }
}

// The slicer's sensitivity drag on an instrument that stays while a load
// fills and empties the other programs of its slot: the drag's first step
// suspends the slot, which stays suspended through every step between the
// load's rounds until the drag's final call gives it back.
TEST(RackWalkThreads, TheSlicersSensitivityDragHoldsItsSlotUntilItsFinalCallWhileALoadRuns)
{
    constexpr int32_t Address = 30;
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 40000, [](int32_t f, int32_t) { return 0.2f * std::sin(0.01f * float(f)); });
    Engine& engine = *s.engine;
    engine.rack.AddNewInstrument(Address);
    Instrument* kept = engine.rack.GetInstrument(Address);
    ASSERT_NE(kept, nullptr);
    kept->EnsureGroup();
    kept->GetZone(kept->AddZone(0))->sample = engine.samplePool.AddReference(sample);
    // The first step before the load, so that the drag has begun whatever
    // the load's pace.
    engine.DetectZoneSlices(Address, 0, 0.2f, true);
    ASSERT_EQ(engine.rack.GetSlot(0)->suspendCount, 1);
    std::atomic<bool> done{false};
    std::thread loader([&] {
        LoadAndUnload(engine, done, [&](Instrument& instrument) {
            instrument.EnsureGroup();
            instrument.GetZone(instrument.AddZone(0))->sample = engine.samplePool.AddReference(sample);
        });
    });
    int32_t made = 0, notHeld = 0;
    do {
        engine.DetectZoneSlices(Address, 0, 0.2f + 0.001f * float(made % 100), true);
        ++made;
        // Only this thread's drag suspends the slot.
        notHeld += int(engine.rack.GetSlot(0)->suspendCount != 1);
    } while (!done);
    loader.join();
    EXPECT_GT(made, 0);
    EXPECT_EQ(notHeld, 0) << "a step let the slot go";
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 1);
    engine.DetectZoneSlices(Address, 0, 0.4f, false);
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_FALSE(engine.IsSuspended());
}

} // namespace rack_walk_rate

#include "VantrelUI/base/Preferences.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/MidiIntakeRoom.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "tests/rtas/HeldKeys.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/rtas/KitHost.h"
#include "tests/rtas/RateWaitingHost.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/support/ToneFrequencies.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t Frames = RateWaitingHost::BlockFrames;

// Renders blocks with the song's events into one long output.
std::vector<float> RenderSong(const KitEntryTable& kit, KitProcessHandle* process, int blocks)
{
    std::vector<float> song;
    KitHost::Buffers buffers(PlugInOutputs, Frames, PlugInOutputs);
    for (int b = 0; b < blocks; ++b) {
        KitRenderCall call{nullptr, 0, buffers.pointers.data(), PlugInOutputs, Frames, Frames, 0, int64_t(b) * Frames, 0};
        kit.Render(process, &call);
        song.insert(song.end(), buffers.data.begin(), buffers.data.end());
    }
    return song;
}

void QueueSong(const KitEntryTable& kit, KitProcessHandle* process)
{
    std::vector<KitMidiEvent> events;
    for (int i = 0; i < 40; ++i) {
        events.push_back({int64_t(i) * 300, {0x90, uint8_t(48 + i % 24), 100, 0}});
        events.push_back({int64_t(i) * 300 + 200, {0xB0, 7, uint8_t(i * 3), 0}});
        events.push_back({int64_t(i) * 300 + 250, {0x80, uint8_t(48 + i % 24), 0, 0}});
    }
    kit.QueueMidi(process, events.data(), int32_t(events.size()));
}

// What the module's heaps hold.
int64_t HeapBytes() { return SampleHeap->GetUsedSize() + ModelHeap->GetUsedSize() + SamplePoolHeap->GetUsedSize(); }

bool Silent(const KitHost::Buffers& buffers, int32_t channels)
{
    for (int32_t i = 0; i < channels * Frames; ++i)
        if (buffers.data[size_t(i)] != 0.0f)
            return false;
    return true;
}

} // namespace

TEST(HostThreads, SuspendsAndRateChangesWhileAnAudioThreadRenders)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        KitHost::Buffers buffers(PlugInOutputs, Frames, PlugInOutputs);
        for (int64_t position = 0; !stop; position += Frames) {
            KitRenderCall call{nullptr, 0, buffers.pointers.data(), PlugInOutputs, Frames, Frames, 0, position, 0};
            host.kit.Render(process, &call);
            EXPECT_TRUE(buffers.AllFinite());
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Each round waits for a block, so that the rounds meet rendering however
    // long a loaded machine keeps the audio thread waiting; a ceiling only a
    // hang reaches.
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    for (int round = 0; round < 20; ++round) {
        engine->Suspend();
        EXPECT_EQ(engine->GetSuspendState(), 2);
        engine->Resume();
        host.kit.SetSampleRate(process, round % 2 == 0 ? 48000 : 44100);
        const int rendered = blocks.load();
        while (blocks.load() == rendered && std::chrono::steady_clock::now() < ceiling)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(engine->GetSuspendState(), 0);
}

// The host's thread sets the engine's port map up (the first rate's
// preparation, which keeps the blocks silent) while the audio thread goes
// on with silenced blocks, whose MIDI the gate takes through that map. The
// map is written under the engine lock those blocks take; it ends as the
// host's setup gives it.
TEST(HostThreads, ThePortMapIsSetWhileSilencedBlocksTakeTheirMidiThroughIt)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    host.kit.SetSilenced(process, true);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        KitHost::Buffers buffers(PlugInOutputs, Frames, PlugInOutputs);
        for (int64_t position = 0; !stop; position += Frames) {
            const KitMidiEvent events[] = {{position + 10, {0x90, 60, 100, 0}}, {position + 20, {0x80, 60, 0, 0}}};
            host.kit.QueueMidi(process, events, 2);
            KitRenderCall call{nullptr, 0, buffers.pointers.data(), PlugInOutputs, Frames, Frames, 0, position, 0};
            host.kit.Render(process, &call);
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Each round waits for a block, so that the map is set between blocks
    // however long a loaded machine keeps the audio thread waiting; a
    // round whose block never comes fails the test rather than letting the
    // threads never meet.
    for (int round = 0; round < 20; ++round) {
        const int rendered = blocks.load();
        const bool met = ComesBeforeHang([&] { return blocks.load() != rendered; }, std::chrono::microseconds(100));
        EXPECT_TRUE(met) << "no block came in round " << round;
        if (!met)
            break;
        engine->SetHostMidiInputs();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(0, MidiInputChannel(*engine, 0x90, 0)) << "host port 0 feeds engine port 0";
    EXPECT_EQ(-1, MidiInputChannel(*engine, 0x90, 1)) << "the other host ports are unmapped";
}

// The editor fills its MIDI channel menus from the host port map's names
// while the host's thread sets that map at the engine's first preparation;
// the read takes the engine lock the write holds, so each fill sees the
// map before or after, and the last gives the host's setup.
TEST(HostThreads, ThePortNamesAreReadWhileTheHostSetsThePortMap)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    Engine* engine = KitHost::EngineOf(process);
    std::atomic<bool> stop{false};
    std::atomic<int> fills{0};
    std::thread editor([&] {
        while (!stop) {
            String names[4];
            engine->GetMidiInputPortNames(names);
            ++fills;
        }
    });
    // Each round waits for a fill, so that the two threads overlap however
    // a loaded machine schedules them; a round whose fill never comes fails
    // the test rather than letting the threads never meet.
    for (int round = 0; round < 20; ++round) {
        const int filled = fills.load();
        const bool met = ComesBeforeHang([&] { return fills.load() != filled; });
        EXPECT_TRUE(met) << "no fill came in round " << round;
        if (!met)
            break;
        engine->SetHostMidiInputs();
    }
    stop = true;
    editor.join();
    String names[4];
    EXPECT_EQ(1, engine->GetMidiInputPortNames(names));
    EXPECT_STREQ("from host", names[0].Text());
    EXPECT_STREQ("not available", names[1].Text());
}

TEST(HostThreads, TwoInstancesOnTwoAudioThreadsRenderWhatTheyRenderAlone)
{
    KitHost host;
    constexpr int Blocks = 64;
    std::vector<float> alone[2];
    for (int i = 0; i < 2; ++i) {
        KitProcessHandle* process = host.Create();
        host.kit.SetSampleRate(process, i == 0 ? 44100 : 48000);
        QueueSong(host.kit, process);
        alone[i] = RenderSong(host.kit, process, Blocks);
        host.Delete(process);
    }
    KitProcessHandle* processes[2] = {host.Create(), host.Create()};
    std::vector<float> together[2];
    for (int i = 0; i < 2; ++i) {
        host.kit.SetSampleRate(processes[i], i == 0 ? 44100 : 48000);
        QueueSong(host.kit, processes[i]);
    }
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] { together[i] = RenderSong(host.kit, processes[i], Blocks); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::memcmp(alone[i].data(), together[i].data(), alone[i].size() * sizeof(float)), 0) << i;
}

// A host that renders before it gives a rate: the first block brings the
// host interface's rate (44.1 kHz) to an engine without one, whose output
// "st. 1" runs a delay built before any rate. What the new rate rebuilds is
// rebuilt by the parameter-job worker, off the audio thread: the blocks
// allocate nothing, through operator new or the module's heaps, and stay
// silent until the worker has applied the rate; the first block rendered
// then reports the outputs in use, the tuning tone sounds at its pitch at
// the new rate, and the delay runs at it.
TEST(HostThreads, ARateTheFirstBlockBringsIsAppliedOffTheAudioThread)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    Engine* engine = KitHost::EngineOf(process);
    ASSERT_EQ(0.0f, engine->sampleRate);
    EffectSlot& delay = engine->rack.outputs[0].effects[0];
    delay.SetDefaults();
    delay.effectType = EffectDelay;
    delay.delay.time = 10.0f;
    delay.delay.noteValue_time.enabled = 0;
    engine->rack.SyncOutputs(false, false);
    ASSERT_TRUE(engine->rack.outputs[0].modules[0].IsActive());
    engine->toneOn = true;

    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    // After the tone's fade-in: 32 blocks of host channel 0.
    constexpr int32_t Measured = 32 * Frames;
    std::vector<float> tone;
    tone.reserve(Measured);
    const long allocations = ThreadAllocationCount();
    {
        // The worker takes this lock before any job: held, it keeps the
        // rate from being applied while the blocks render.
        std::lock_guard<std::recursive_mutex> heldWorker(engine->loadMutex);
        const int64_t bytes = HeapBytes();
        for (int32_t b = 0; b < 4; ++b) {
            host.Render(process, buffers, Frames);
            EXPECT_TRUE(Silent(buffers, 2)) << "block " << b;
        }
        EXPECT_EQ(bytes, HeapBytes()) << "the blocks took memory of the module's heaps";
        EXPECT_EQ(0.0f, engine->sampleRate) << "the audio thread applied the rate itself";
        EXPECT_FALSE(engine->outputsChanged) << "a silent block reported the outputs";
    }
    // Silent blocks until the worker has applied the rate.
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the rate never came";
        host.Render(process, buffers, Frames);
    } while (Silent(buffers, 2));
    EXPECT_EQ(44100.0f, engine->sampleRate);
    EXPECT_EQ(44100.0f, engine->rack.outputs[0].modules[0].object->sampleRate) << "the delay";
    EXPECT_TRUE(engine->outputsChanged) << "the first block rendered reports the outputs";
    for (int32_t b = 0; b < 48; ++b) {
        host.Render(process, buffers, Frames);
        if (b >= 16)
            tone.insert(tone.end(), buffers.data.begin(), buffers.data.begin() + Frames);
    }
    EXPECT_EQ(allocations, ThreadAllocationCount()) << "the blocks allocated";
    const std::string file = std::string(VANTREL_TEST_BINARY_DIR) + "/first-rate-" + std::to_string(getpid()) + ".raw";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(tone.data()), Measured * sizeof(float));
    const std::vector<double> measured = MeasureToneFrequencies(file, Measured, {44100.0});
    std::remove(file.c_str());
    const Preferences& preferences = GetPreferences();
    const double expected = 440.0 * std::exp2((preferences.refTone.load() - 69) / 12.0) *
                            double(preferences.GetMasterTuneFactor());
    ASSERT_EQ(1u, measured.size());
    EXPECT_LT(std::fabs(1200.0 * std::log2(measured[0] / expected)), 0.1) << measured[0] << " Hz";
}

// A load holds the load lock for as long as it runs, and may wait for the
// host's own thread meanwhile (a script's load that asks the editor, whose
// tick runs on the host's main thread): a rate the host gives then does not
// wait for the load. The blocks are silent from the moment the call
// returns until the worker has applied the rate after the load; none of
// them renders at the old rate.
TEST(HostThreads, ARateTheHostGivesDuringALoadIsAppliedAfterItWithoutWaitingForIt)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    engine->toneOn = true;
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the tone never sounded";
        host.Render(process, buffers, Frames);
    } while (Silent(buffers, 2));
    ASSERT_EQ(44100.0f, EngineRate(*engine));
    {
        HeldOnThread load([engine] { engine->loadMutex.lock(); }, [engine] { engine->loadMutex.unlock(); },
                          "the load lock was never free");
        ReturnsWithin([&] { host.kit.SetSampleRate(process, 48000); });
        for (int32_t b = 0; b < 4; ++b) {
            host.Render(process, buffers, Frames);
            EXPECT_TRUE(Silent(buffers, 2)) << "block " << b << " rendered at the old rate";
        }
        EXPECT_EQ(44100.0f, EngineRate(*engine)) << "the rate was applied during the load";
    }
    int32_t silentBlocks = 0;
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the rate never came";
        host.Render(process, buffers, Frames);
        ++silentBlocks;
    } while (Silent(buffers, 2));
    EXPECT_EQ(48000.0f, EngineRate(*engine)) << "a block rendered at the old rate after " << silentBlocks;
    host.Delete(process);
}

// A host gives its rate again on every resume, also during a long load: the
// rate in force changes nothing and the blocks keep sounding, unless another
// rate was handed on meanwhile, which the one given last replaces.
TEST(HostThreads, TheRateInForceTheHostGivesDuringALoadKeepsTheBlocksSounding)
{
    struct Case {
        const char* name;
        std::vector<int32_t> given;
        bool soundsDuringTheLoad;
        float rateAfter;
    };
    const Case cases[] = {
        {"the rate in force", {44100}, true, 44100.0f},
        {"a new rate, then the one in force", {48000, 44100}, false, 44100.0f},
    };
    for (const Case& c : cases) {
        KitHost host;
        KitProcessHandle* process = host.Create();
        host.kit.SetSampleRate(process, 44100);
        Engine* engine = KitHost::EngineOf(process);
        engine->toneOn = true;
        KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        do {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << c.name << ": the tone never sounded";
            host.Render(process, buffers, Frames);
        } while (Silent(buffers, 2));
        ASSERT_EQ(44100.0f, EngineRate(*engine)) << c.name;
        const DspObject* delay = engine->rack.outputs[0].modules[0].object;
        {
            HeldOnThread load([engine] { engine->loadMutex.lock(); }, [engine] { engine->loadMutex.unlock(); },
                              "the load lock was never free");
            for (int32_t rate : c.given)
                ReturnsWithin([&] { host.kit.SetSampleRate(process, rate); });
            for (int32_t b = 0; b < 4; ++b) {
                host.Render(process, buffers, Frames);
                EXPECT_EQ(c.soundsDuringTheLoad, !Silent(buffers, 2)) << c.name << ": block " << b;
            }
            EXPECT_EQ(44100.0f, EngineRate(*engine)) << c.name << ": the rate was applied during the load";
        }
        int32_t silentBlocks = 0;
        for (host.Render(process, buffers, Frames); Silent(buffers, 2); host.Render(process, buffers, Frames)) {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << c.name << ": the blocks never sounded again";
            ++silentBlocks;
        }
        EXPECT_EQ(c.rateAfter, EngineRate(*engine)) << c.name << ": a rate handed on was lost";
        if (c.soundsDuringTheLoad) {
            EXPECT_EQ(0, silentBlocks) << c.name << ": the load's end silenced the blocks";
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            EXPECT_EQ(delay, engine->rack.outputs[0].modules[0].object) << c.name << ": the load's end rebuilt the chain";
        }
        host.Delete(process);
    }
}

// A host's rate change takes the interface's configuration, which a block
// holds while it renders: the host's rate given while the first block hands
// on the one its time information brings waits for that block, so that the
// block's hand-on never overwrites a rate the host handed on just before
// it. Here the host gives the rate its time information reports, during a
// load; the blocks wait silent until the worker has applied it after the
// load, and none renders at the old rate.
TEST(HostThreads, AHostsRateGivenWhileABlockHandsOnItsOwnWaitsForTheBlock)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    engine->toneOn = true;
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    std::atomic<bool> calling{false};
    std::atomic<bool> returned{false};
    std::thread hostThread;
    bool started = false;
    bool returnedDuringTheHandOn = true;
    engine->SetRateHandOnHook([&] {
        if (started)
            return;
        started = true;
        hostThread = std::thread([&] {
            calling = true;
            host.kit.SetSampleRate(process, 48000);
            returned = true;
        });
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (!calling && std::chrono::steady_clock::now() < ceiling)
            std::this_thread::yield();
        // A wait for something that must not happen: a loaded machine can
        // only hide the fault.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (!returned && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        returnedDuringTheHandOn = returned;
    });
    {
        HeldWorker load(*engine);
        host.Render(process, buffers, Frames);
        ASSERT_TRUE(started) << "the block handed on no rate";
        EXPECT_FALSE(returnedDuringTheHandOn) << "the host's rate came in while the block handed on its own";
        EXPECT_TRUE(Silent(buffers, 2));
        // The host's call goes on once the block has ended, and does not wait
        // for the load.
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (!returned) {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the host's call never returned";
            host.Render(process, buffers, Frames);
            EXPECT_TRUE(Silent(buffers, 2)) << "a block rendered during the host's call";
        }
        hostThread.join();
        host.Render(process, buffers, Frames);
        EXPECT_TRUE(Silent(buffers, 2)) << "a block rendered before the rate was applied";
        EXPECT_EQ(44100.0f, EngineRate(*engine)) << "the rate was applied during the load";
    }
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the rate never came";
        host.Render(process, buffers, Frames);
    } while (Silent(buffers, 2));
    EXPECT_EQ(48000.0f, EngineRate(*engine)) << "a block rendered at the old rate";
    host.Delete(process);
}

// A rate the worker applied after a load, or the one the first block's time
// information brought, is the rate in force for the host's thread as well:
// given again during the next load, it changes nothing and the blocks keep
// sounding.
TEST(HostThreads, ARateTheWorkerAppliedIsInForceForTheHostsNextCallDuringALoad)
{
    struct Case {
        const char* name;
        // Brings 48 kHz into force through the worker; the host's process.
        std::function<KitProcessHandle*(KitHost&, ReportedTimeInfo&)> bring;
    };
    const Case cases[] = {
        {"given during a load",
         [](KitHost& host, ReportedTimeInfo&) {
             KitProcessHandle* process = host.Create();
             host.kit.SetSampleRate(process, 44100);
             Engine* engine = KitHost::EngineOf(process);
             {
                 HeldWorker load(*engine);
                 ReturnsWithin([&] { host.kit.SetSampleRate(process, 48000); });
             }
             return process;
         }},
        {"brought by the first block's time information",
         [](KitHost& host, ReportedTimeInfo& transport) {
             KitProcessHandle* process = host.Create();
             host.kit.SetSampleRate(process, 44100);
             transport.given.sampleRate = 48000.0;
             static_cast<OV::AB::InterfaceRTAS*>(KitHost::Native(process)->GetSynth())->SetHostProcess(&transport);
             return process;
         }},
    };
    for (const Case& c : cases) {
        ReportedTimeInfo transport;
        KitHost host;
        KitProcessHandle* process = c.bring(host, transport);
        Engine* engine = KitHost::EngineOf(process);
        engine->toneOn = true;
        KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        do {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << c.name << ": the tone never sounded";
            host.Render(process, buffers, Frames);
        } while (Silent(buffers, 2));
        ASSERT_EQ(48000.0f, EngineRate(*engine)) << c.name;
        {
            HeldWorker load(*engine);
            ReturnsWithin([&] { host.kit.SetSampleRate(process, 48000); });
            for (int32_t b = 0; b < 4; ++b) {
                host.Render(process, buffers, Frames);
                EXPECT_FALSE(Silent(buffers, 2)) << c.name << ": block " << b;
            }
        }
        host.Render(process, buffers, Frames);
        EXPECT_FALSE(Silent(buffers, 2)) << c.name << ": the load's end silenced the blocks";
        EXPECT_EQ(48000.0f, EngineRate(*engine)) << c.name;
        host.Delete(process);
    }
}

// The host MIDI of the blocks that wait for a rate the time information
// brings is not lost: here a host gives 44.1 kHz, then reports 48 kHz in
// its time information from the first block on. A song that starts at once
// keeps its first notes and controllers: each event waits in the engine's
// queue as far behind the earlier ones as the host gave it, and the engine
// plays it from the first block rendered on.
TEST(HostThreads, TheHostMidiOfTheBlocksWaitingForTheRateIsPlayedAfterwards)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    rig.transport.given.tempo = 120.0;
    rig.transport.given.flags = OV::AB::TimeInfoTempoValid;
    const std::vector<KitMidiEvent> song = {{0, {0x90, 60, 100, 0}},
                                            {5, {0xB0, 7, 20, 0}},
                                            {2 * Frames + 3, {0xB0, 7, 90, 0}},
                                            {2 * Frames + 10, {0x80, 60, 0, 0}}};
    host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    {
        HeldWorker heldWorker(*engine);
        for (int32_t b = 0; b < 4; ++b) {
            host.Render(process, buffers, Frames);
            EXPECT_TRUE(Silent(buffers, 2)) << "block " << b;
        }
        ASSERT_EQ(44100.0f, engine->sampleRate);
        EXPECT_EQ(90, engine->midiControllers[0][7]) << "the controllers of the silent blocks";
        // In the queue: the note, its end two blocks later, and each
        // controller as the last event of its block.
        struct Kept {
            int32_t type;
            int32_t data1;
            int32_t time;
        };
        std::vector<Kept> kept;
        for (const InputEvent* event = engine->midiEventPool.GetHead(); event != nullptr; event = event->next)
            kept.push_back({event->type, event->data1, event->time});
        const Kept expected[] = {{EventNoteOn, 60, 0},
                                 {EventController, 7, 5 * 1024},
                                 {EventNoteOff, 60, (2 * Frames + 10) * 1024},
                                 {EventController, 7, (2 * Frames + 3) * 1024}};
        ASSERT_EQ(std::size(expected), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(expected[i].type, kept[i].type) << i;
            EXPECT_EQ(expected[i].data1, kept[i].data1) << i;
            EXPECT_EQ(expected[i].time, kept[i].time) << i;
        }
    }
    ASSERT_TRUE(rig.RenderUntilTheRate(buffers)) << "the rate never came";
    // Three blocks on, every kept event has been played.
    for (int32_t b = 0; b < 3; ++b)
        host.Render(process, buffers, Frames);
    EXPECT_TRUE(engine->midiEventPool.IsEmpty());
    host.Delete(process);
}

// Blocks that wait for the rate longer than the queue's stamps reach keep
// no new notes past that limit, but the ends of the notes and the
// controllers kept before it still come, so that nothing kept before it
// sounds or stays held for good once the blocks render.
TEST(HostThreads, TheHostMidiPastTheHeldLimitStillEndsTheNotesKept)
{
    constexpr int32_t Limit = 1 << 20;
    constexpr int32_t AtLimit = Limit * 1024;
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    const std::vector<KitMidiEvent> song = {{0, {0x90, 60, 100, 0}},
                                            {1, {0xB0, 64, 127, 0}},
                                            {2, {0x90, 67, 100, 0}},
                                            {Limit + 100, {0x80, 60, 0, 0}},
                                            {Limit + 200, {0x90, 62, 100, 0}},
                                            {Limit + Frames + 5, {0x90, 67, 0, 0}},
                                            {Limit + Frames + 9, {0xB0, 64, 0, 0}}};
    host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    struct Kept {
        int32_t type;
        int32_t data1;
        int32_t data2;
        int32_t time;
    };
    std::vector<Kept> kept;
    {
        HeldWorker heldWorker(*engine);
        for (int32_t b = 0; b < Limit / Frames + 2; ++b)
            host.Render(process, buffers, Frames);
        ASSERT_EQ(44100.0f, engine->sampleRate);
        EXPECT_EQ(0, engine->midiControllers[0][64]) << "the pedal let go past the limit";
        for (const InputEvent* event = engine->midiEventPool.GetHead(); event != nullptr; event = event->next)
            kept.push_back({event->type, event->data1, event->data2, event->time});
    }
    const Kept expected[] = {{EventNoteOn, 60, 100, 0},
                             {EventNoteOn, 67, 100, 2 * 1024},
                             {EventController, 64, 127, 1024},
                             {EventNoteOff, 60, 0, AtLimit},
                             {EventNoteOn, 67, 0, AtLimit},
                             {EventController, 64, 0, AtLimit}};
    ASSERT_EQ(std::size(expected), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(expected[i].type, kept[i].type) << i;
        EXPECT_EQ(expected[i].data1, kept[i].data1) << i;
        EXPECT_EQ(expected[i].data2, kept[i].data2) << i;
        EXPECT_EQ(expected[i].time, kept[i].time) << i;
    }
    host.Delete(process);
}

// A flood of host MIDI larger than the engine's queue while the blocks wait
// for the rate takes no room from the ends of what was kept before it: the
// notes, the sustain pedal and the pitch bend given before the flood all
// end once the blocks render, and the notes did sound until then. Nor do
// the controllers of the ends' block, which take their entries only when
// the block's intake ends.
TEST(HostThreads, AFloodWhileTheBlocksWaitLeavesNothingKeptBeforeItHeld)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    ASSERT_TRUE(rig.CreateInstrument());
    constexpr int32_t Kept[] = {60, 61, 62, 63};
    std::vector<KitMidiEvent> song;
    for (int32_t i = 0; i < 4; ++i)
        song.push_back({i, {0x90, uint8_t(Kept[i]), 100, 0}});
    song.push_back({4, {0xB0, 64, 127, 0}});
    song.push_back({5, {0xE0, 0, 100, 0}});
    // Notes on and off, key and channel pressure, four events a frame from
    // frame 16 on: 6,000 events over 1,500 frames, more than the queue holds.
    constexpr int32_t Flood = 6000;
    static_assert(Flood > Engine::InputEventPoolCapacity);
    for (int32_t i = 0; i < Flood / 4; ++i) {
        const int64_t frame = 16 + i;
        const uint8_t key = uint8_t(20 + i % 30);
        song.push_back({frame, {0x90, key, 90, 0}});
        song.push_back({frame, {0xA0, key, 50, 0}});
        song.push_back({frame, {0x80, key, 0, 0}});
        song.push_back({frame, {0xD0, uint8_t(i % 128), 0, 0}});
    }
    constexpr int32_t Ends = 16 + Flood / 4 + 100;
    for (int32_t key : Kept)
        song.push_back({Ends, {0x80, uint8_t(key), 0, 0}});
    song.push_back({Ends + 1, {0xB0, 64, 0, 0}});
    song.push_back({Ends + 2, {0xE0, 0, 64, 0}});
    // Other controllers after the ends in the same block, which the block's
    // intake queues with the pedal, and before it.
    for (uint8_t controller = 1; controller < 64; ++controller)
        if (controller != 6 && controller != 38)
            song.push_back({Ends + 3, {0xB0, controller, 1, 0}});
    host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    constexpr int32_t HeldBlocks = Ends / Frames + 2;
    ASSERT_EQ(44100.0f, rig.RenderHeld(buffers, HeldBlocks, Frames));
    ASSERT_TRUE(rig.RenderUntilTheRate(buffers)) << "the rate never came";
    // The first block rendered has played the kept frames 0 .. 255.
    EXPECT_EQ(std::vector<int32_t>(std::begin(Kept), std::end(Kept)), HeldKeys(*engine, Kept[0], Kept[3])) << "the notes kept sound";
    EXPECT_EQ(127, engine->scriptControllers[0][64]) << "the pedal kept is down";
    EXPECT_NE(0, engine->scriptPitchBend[0]) << "the bend kept is off centre";
    for (int32_t b = 0; b < HeldBlocks + 2; ++b)
        host.Render(process, buffers, Frames);
    EXPECT_TRUE(HeldKeys(*engine, Kept[0], Kept[3]).empty()) << "a note kept before the flood stays held";
    EXPECT_EQ(0, engine->scriptControllers[0][64]) << "the pedal kept before the flood stays down";
    EXPECT_EQ(0, engine->scriptPitchBend[0]) << "the bend kept before the flood stays off centre";
    host.Delete(process);
}

// The editor's keyboard queues its notes beside the host's MIDI while the
// MIDI the waiting blocks kept still fills the queue, to be played at the
// next chunk: they take none of the room kept for the ends of the notes
// kept.
TEST(HostThreads, TheEditorsKeysDuringTheCatchUpLeaveTheEndsOfTheNotesKeptTheirRoom)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    ASSERT_TRUE(rig.CreateInstrument());
    constexpr int32_t Kept[] = {60, 61, 62, 63};
    std::vector<KitMidiEvent> song;
    for (int32_t i = 0; i < 4; ++i)
        song.push_back({i, {0x90, uint8_t(Kept[i]), 100, 0}});
    // A flood late in the wait, 16 events a frame, more than the queue
    // holds: the first blocks rendered do not reach it.
    constexpr int32_t Flood = 6000;
    static_assert(Flood > Engine::InputEventPoolCapacity);
    constexpr int32_t FloodStart = 4 * Frames;
    for (int32_t i = 0; i < Flood / 4; ++i) {
        const int64_t frame = FloodStart + i / 4;
        const uint8_t key = uint8_t(20 + i % 30);
        song.push_back({frame, {0x90, key, 90, 0}});
        song.push_back({frame, {0xA0, key, 50, 0}});
        song.push_back({frame, {0x80, key, 0, 0}});
        song.push_back({frame, {0xD0, uint8_t(i % 128), 0, 0}});
    }
    host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    constexpr int32_t HeldBlocks = (FloodStart + Flood / 16) / Frames + 1;
    ASSERT_EQ(44100.0f, rig.RenderHeld(buffers, HeldBlocks, Frames));
    // Every pending entry of the editor, for the first block rendered:
    // note-ons and note-offs of keys the host does not play.
    for (int32_t k = 0; k < Engine::PendingNoteCount / 2; ++k) {
        engine->QueueChannelNoteEvent(0, k % 12, 100, -1);
        engine->QueueChannelNoteEvent(0, k % 12, 0, -1);
    }
    ASSERT_TRUE(rig.RenderUntilTheRate(buffers)) << "the rate never came";
    EXPECT_GT(engine->midiEventPool.GetCount(), Engine::InputEventPoolCapacity - 16) << "the queue is full";
    // The ends, in the block after the editor's notes reached the queue.
    std::vector<KitMidiEvent> ends;
    for (int32_t key : Kept)
        ends.push_back({host.position + 5, {0x80, uint8_t(key), 0, 0}});
    host.kit.QueueMidi(process, ends.data(), int32_t(ends.size()));
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the queue never played";
        host.Render(process, buffers, Frames);
    } while (!engine->midiEventPool.IsEmpty());
    host.Render(process, buffers, Frames);
    std::vector<int32_t> held;
    for (const NoteRecord* note = engine->notePool.GetHead(); note != nullptr; note = note->next)
        if (note->release == nullptr && (note->key < 12 || (note->key >= Kept[0] && note->key <= Kept[3])))
            held.push_back(note->key);
    EXPECT_EQ(std::vector<int32_t>{}, held) << "a note kept or an editor's note stays held";
    host.Delete(process);
}

// A host may end its notes with an all-notes-off or an all-sound-off
// alone, which an instrument's system script turns into the end of every
// note of the channel: after a flood larger than the queue, that controller
// still comes, and no note kept before the flood stays held.
TEST(HostThreads, AFloodWhileTheBlocksWaitStillTakesTheAllNotesOffThatEndsTheNotesKept)
{
    for (const uint8_t allOff : {uint8_t(123), uint8_t(120)}) {
        SCOPED_TRACE(testing::Message() << "controller " << int(allOff));
        RateWaitingHost rig;
        KitHost& host = rig.host;
        KitProcessHandle* process = rig.process;
        Engine* engine = rig.engine;
        ASSERT_TRUE(rig.CreateInstrument());
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            ASSERT_NE(0, engine->rack.GetInstrument(0)->useStdCC_120_123);
        }
        // The system scripts, as a load compiles them.
        engine->RecompileInstrumentScripts(0, false);
        constexpr int32_t Kept[] = {60, 61, 62, 63};
        std::vector<KitMidiEvent> song;
        for (int32_t i = 0; i < 4; ++i)
            song.push_back({i, {0x90, uint8_t(Kept[i]), 100, 0}});
        // Notes on and off and key pressure, three events a frame from frame
        // 16 on, more than the queue holds.
        constexpr int32_t Flood = 6000;
        static_assert(Flood > Engine::InputEventPoolCapacity);
        for (int32_t i = 0; i < Flood / 3; ++i) {
            const int64_t frame = 16 + i;
            const uint8_t key = uint8_t(20 + i % 30);
            song.push_back({frame, {0x90, key, 90, 0}});
            song.push_back({frame, {0xA0, key, 50, 0}});
            song.push_back({frame, {0x80, key, 0, 0}});
        }
        constexpr int32_t Ends = 16 + Flood / 3 + 100;
        song.push_back({Ends, {0xB0, allOff, 0, 0}});
        host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
        KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
        constexpr int32_t HeldBlocks = Ends / Frames + 2;
        ASSERT_EQ(44100.0f, rig.RenderHeld(buffers, HeldBlocks, Frames));
        ASSERT_TRUE(rig.RenderUntilTheRate(buffers)) << "the rate never came";
        EXPECT_EQ(std::vector<int32_t>(std::begin(Kept), std::end(Kept)), HeldKeys(*engine, Kept[0], Kept[3])) << "the notes kept sound";
        for (int32_t b = 0; b < HeldBlocks + 2; ++b)
            host.Render(process, buffers, Frames);
        EXPECT_TRUE(HeldKeys(*engine, Kept[0], Kept[3]).empty()) << "a note kept before the flood stays held";
        host.Delete(process);
    }
}

// The MIDI the waiting blocks kept plays for as long as they waited; the
// MIDI of the blocks rendered meanwhile comes after it instead of
// overtaking it: a note the last waiting block started and the second block
// rendered ends is ended, not started after its end and held for good.
TEST(HostThreads, TheMidiOfTheFirstBlocksRenderedComesAfterWhatTheWaitingBlocksKept)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    ASSERT_TRUE(rig.CreateInstrument());
    constexpr int32_t Waiting = 8;
    const std::vector<KitMidiEvent> start = {{(Waiting - 1) * Frames + 10, {0x90, 60, 100, 0}}};
    host.kit.QueueMidi(process, start.data(), int32_t(start.size()));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    ASSERT_EQ(44100.0f, rig.RenderHeld(buffers, Waiting, Frames));
    ASSERT_TRUE(rig.RenderUntilTheRate(buffers)) << "the rate never came";
    auto queued = [&](int32_t type) { return QueuedEvents(*engine, type, 60); };
    ASSERT_EQ(1, queued(EventNoteOn)) << "the note kept waits to be played";
    // The note's end in the second block rendered, which plays as many
    // blocks later as the blocks from the host's start to the one rendered
    // waited.
    const std::vector<KitMidiEvent> end = {{host.position + 5, {0x80, 60, 0, 0}}};
    host.kit.QueueMidi(process, end.data(), int32_t(end.size()));
    const int32_t keptBlocks = int32_t(host.position / Frames) - 1;
    for (int32_t b = 0; b < keptBlocks + 2; ++b)
        host.Render(process, buffers, Frames);
    EXPECT_EQ(0, queued(EventNoteOn) + queued(EventNoteOff)) << "the note and its end were played";
    for (const NoteRecord* note = engine->notePool.GetHead(); note != nullptr; note = note->next)
        EXPECT_FALSE(note->key == 60 && note->release == nullptr) << "the note is held for good";
    host.Delete(process);
}

// The MIDI of the blocks rendered after the waiting ones follows what they
// kept at twice the host's pace, not gathered into one burst after it:
// a note that the second block rendered starts and the fourth ends starts
// right after the kept MIDI and sounds for one block, half as long as the
// host gave it. Once the blocks have rendered twice as long as they
// waited, a block's MIDI plays in that block again.
TEST(HostThreads, TheMidiOfTheBlocksRenderedAfterTheWaitingOnesCatchesUpAtTwiceThePace)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    ASSERT_TRUE(rig.CreateInstrument());
    constexpr int32_t Waiting = 8;
    const std::vector<KitMidiEvent> start = {{(Waiting - 1) * Frames + 10, {0x90, 60, 100, 0}}};
    host.kit.QueueMidi(process, start.data(), int32_t(start.size()));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    ASSERT_EQ(44100.0f, rig.RenderHeld(buffers, Waiting, Frames));
    ASSERT_TRUE(rig.RenderUntilTheRate(buffers)) << "the rate never came";
    // The blocks from the host's start to the one rendered waited.
    const int32_t keptBlocks = int32_t(host.position / Frames) - 1;
    ASSERT_GE(keptBlocks, Waiting);
    auto sounding = [&](int32_t key) {
        for (const NoteRecord* note = engine->notePool.GetHead(); note != nullptr; note = note->next)
            if (note->key == key && note->release == nullptr)
                return true;
        return false;
    };
    const std::vector<KitMidiEvent> live = {{host.position + 5, {0x80, 60, 0, 0}},
                                            {host.position + 5, {0x90, 62, 100, 0}},
                                            {host.position + 2 * Frames + 5, {0x80, 62, 0, 0}}};
    host.kit.QueueMidi(process, live.data(), int32_t(live.size()));
    // The blocks rendered after the first, at whose ends the note sounds:
    // it starts half a block after the kept MIDI's span and ends a block
    // later.
    std::vector<int32_t> soundingAt;
    for (int32_t b = 1; b <= 2 * keptBlocks + 1; ++b) {
        host.Render(process, buffers, Frames);
        if (sounding(62))
            soundingAt.push_back(b);
    }
    EXPECT_EQ(std::vector<int32_t>{keptBlocks}, soundingAt);
    EXPECT_FALSE(sounding(60)) << "the kept note is held for good";
    EXPECT_TRUE(engine->midiEventPool.IsEmpty());
    // Caught up: the next block plays its own note.
    const std::vector<KitMidiEvent> later = {{host.position + 7, {0x90, 64, 100, 0}},
                                             {host.position + Frames + 7, {0x80, 64, 0, 0}}};
    host.kit.QueueMidi(process, later.data(), int32_t(later.size()));
    host.Render(process, buffers, Frames);
    EXPECT_TRUE(sounding(64)) << "the note plays in its own block";
    host.Render(process, buffers, Frames);
    EXPECT_FALSE(sounding(64));
    host.Delete(process);
}

// While the MIDI of the rendered blocks catches up, it waits in the queue
// even once the kept MIDI has played: a flood larger than the queue over
// a few blocks then takes no room from the end of a note given before it.
TEST(HostThreads, AFloodWhileTheMidiCatchesUpLeavesNoNoteGivenBeforeItHeld)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    ASSERT_TRUE(rig.CreateInstrument());
    // A note the first waiting block keeps, over before the second.
    const std::vector<KitMidiEvent> start = {{10, {0x90, 60, 100, 0}}, {20, {0x80, 60, 0, 0}}};
    host.kit.QueueMidi(process, start.data(), int32_t(start.size()));
    constexpr int32_t Waiting = 8;
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    ASSERT_EQ(44100.0f, rig.RenderHeld(buffers, Waiting, Frames));
    ASSERT_TRUE(rig.RenderUntilTheRate(buffers)) << "the rate never came";
    const int32_t keptBlocks = int32_t(host.position / Frames) - 1;
    ASSERT_TRUE(engine->midiEventPool.IsEmpty()) << "the kept MIDI has played";
    // A note, then notes on and off and key pressure, three events a frame
    // over the next blocks, more than the queue holds, then the note's end.
    std::vector<KitMidiEvent> live = {{host.position, {0x90, 62, 100, 0}}};
    constexpr int32_t Flood = 6000;
    static_assert(Flood > Engine::InputEventPoolCapacity);
    for (int32_t i = 0; i < Flood / 3; ++i) {
        const int64_t frame = host.position + 1 + i;
        const uint8_t key = uint8_t(20 + i % 30);
        live.push_back({frame, {0x90, key, 90, 0}});
        live.push_back({frame, {0xA0, key, 50, 0}});
        live.push_back({frame, {0x80, key, 0, 0}});
    }
    live.push_back({host.position + 1 + Flood / 3, {0x80, 62, 0, 0}});
    ASSERT_LT(Flood / 3 + 1, keptBlocks * Frames) << "the flood comes while the MIDI catches up";
    host.kit.QueueMidi(process, live.data(), int32_t(live.size()));
    for (int32_t b = 0; b < 2 * keptBlocks + 2; ++b)
        host.Render(process, buffers, Frames);
    for (const NoteRecord* note = engine->notePool.GetHead(); note != nullptr; note = note->next)
        EXPECT_FALSE(note->key == 62 && note->release == nullptr) << "the note given before the flood is held";
    host.Delete(process);
}

// The stamps of the catch-up, read from the queue at the end of each block
// for blocks of odd sizes, of the engine's largest and of one it renders
// in two chunks: an event the host gives at frame T after the start, with
// H frames waited, plays at H + T while the blocks wait, at
// H + max(T - H, H + (T - H) / 2) from the first block rendered on, a
// second event at the same frame one unit later; one due within the block
// it came in never waits in the queue.
TEST(HostThreads, TheCatchUpStampsEveryEventAtHalfTheHostsPaceUntilItMeetsTheHostsStamps)
{
    for (const int32_t frames : {77, 1024, 1500}) {
        SCOPED_TRACE(frames);
        RateWaitingHost rig;
        KitHost& host = rig.host;
        KitProcessHandle* process = rig.process;
        Engine* engine = rig.engine;
        // Two key-pressure events at each of the frames, told apart by
        // their data bytes.
        const int32_t step = frames / 2 + 1;
        const int64_t span = 20 * int64_t(frames);
        std::vector<KitMidiEvent> song;
        std::vector<int64_t> given;
        for (int64_t t = 3; t < span; t += step)
            for (int32_t k = 0; k < 2; ++k) {
                const int32_t j = int32_t(given.size());
                song.push_back({t, {0xA0, uint8_t(j % 128), uint8_t(j / 128), 0}});
                given.push_back(t);
            }
        host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
        KitHost::Buffers buffers(PlugInOutputs, frames, 2);
        ASSERT_EQ(44100.0f, rig.RenderHeld(buffers, 4, frames));
        // The worker applies the rate before the next block, so exactly the
        // four blocks waited.
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (engine->handedOnRate.load() != 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the rate never came";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        host.Render(process, buffers, frames);
        ASSERT_TRUE(engine->outputsChanged) << "the block rendered";
        const int64_t waited = host.position - frames;
        ASSERT_EQ(4 * frames, waited);
        std::vector<int64_t> seen(given.size(), -1);
        auto look = [&] {
            for (const InputEvent* event = engine->midiEventPool.GetHead(); event != nullptr; event = event->next) {
                const size_t j = size_t(event->data1 + 128 * event->data2);
                if (event->type == EventPolyPressure && seen[j] < 0)
                    seen[j] = host.position * 1024 + event->time;
            }
        };
        look();
        while (host.position < 3 * waited + 2 * frames) {
            host.Render(process, buffers, frames);
            look();
        }
        for (size_t j = 0; j < given.size() && given[j] < host.position - frames; ++j) {
            const int64_t t = given[j];
            const int64_t expected =
                (t < waited ? (waited + t) * 1024
                            : waited * 1024 + std::max((t - waited) * 1024, waited * 1024 + (t - waited) * 512)) +
                int64_t(j % 2);
            const int64_t blockEnd = std::max((t / frames + 1) * frames, waited + frames);
            if (expected >= blockEnd * 1024)
                EXPECT_EQ(expected, seen[j]) << "event " << j << " at " << t << ", " << waited << " waited";
            else
                EXPECT_EQ(-1, seen[j]) << "event " << j << " at " << t << " waited though due in its block";
        }
        host.Delete(process);
    }
}

// An offline host's huge block takes its MIDI in pieces of 2^20 frames;
// after a long wait its catch-up spans the boundary of the first two: a
// note begun just before it and ended just after it still starts and ends
// where the catch-up puts them, H + T / 2 frames into the block for an
// event at frame T after H frames waited, ten frames apart.
TEST(HostThreads, ACatchUpAcrossTheBoundaryOfAHugeBlocksPiecesPlaysBothEndsOfANoteInPlace)
{
    RateWaitingHost rig;
    KitHost& host = rig.host;
    KitProcessHandle* process = rig.process;
    Engine* engine = rig.engine;
    ASSERT_TRUE(rig.CreateInstrument());
    constexpr int32_t Piece = 1 << 20;
    constexpr int32_t WaitFrames = 1 << 18;
    constexpr int32_t Waited = 3 * WaitFrames;
    // The block ends between the note's start and its end.
    constexpr int32_t Huge = Piece + (1 << 18);
    constexpr int32_t Start = Waited + (Piece - 10) / 2;
    constexpr int32_t End = Waited + (Piece + 10) / 2;
    static_assert(Start < Huge && End > Huge && Waited + Piece / 2 > Piece);
    // Two connected outputs of the plug-in's outputs, the others passed as
    // unconnected: the blocks' buffers stay small.
    KitHost::Buffers waiting(2, WaitFrames, 2);
    waiting.pointers.resize(PlugInOutputs, nullptr);
    ASSERT_EQ(44100.0f, rig.RenderHeld(waiting, 3, WaitFrames));
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    while (engine->handedOnRate.load() != 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the rate never came";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Waited, host.position);
    const std::vector<KitMidiEvent> note = {{host.position + Piece - 10, {0x90, 61, 100, 0}},
                                            {host.position + Piece + 10, {0x80, 61, 0, 0}}};
    host.kit.QueueMidi(process, note.data(), int32_t(note.size()));
    KitHost::Buffers huge(2, Huge, 2);
    huge.pointers.resize(PlugInOutputs, nullptr);
    host.Render(process, huge, Huge);
    ASSERT_TRUE(engine->outputsChanged) << "the block rendered";
    std::vector<int32_t> held;
    for (const NoteRecord* record = engine->notePool.GetHead(); record != nullptr; record = record->next)
        if (record->release == nullptr)
            held.push_back(record->key);
    EXPECT_EQ(std::vector<int32_t>{61}, held) << "the note started where the catch-up puts it, and not yet ended";
    // The key's counter starts at the note's place in its chunk and counts
    // the chunk's frames from then on.
    EXPECT_EQ(Start % 1024 + 1024, engine->keyNoteTimes[61]) << "the note began in its place in the block's last chunk";
    ASSERT_EQ(1, engine->midiEventPool.GetCount());
    const InputEvent* end = engine->midiEventPool.GetHead();
    EXPECT_EQ(EventNoteOff, end->type);
    EXPECT_EQ((End - Huge) * 1024, end->time) << "the note's end waits for its place after the block";
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    host.Render(process, buffers, Frames);
    EXPECT_TRUE(engine->midiEventPool.IsEmpty());
    for (const NoteRecord* record = engine->notePool.GetHead(); record != nullptr; record = record->next)
        EXPECT_FALSE(record->key == 61 && record->release == nullptr) << "the note is held for good";
    host.Delete(process);
}

// A host may move its rendering to another thread (a thread pool, a
// restarted device): the thread inside each render call is the audio
// thread, so that the calls on the new thread apply the values the host
// sets, as the first call did on the first thread.
TEST(HostThreads, TheRenderCallsOfAnotherThreadApplyTheHostsValues)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    KitHost::Buffers buffers(PlugInOutputs, Frames, PlugInOutputs);
    const auto render = [&](int64_t block) {
        KitRenderCall call{nullptr, 0, buffers.pointers.data(), PlugInOutputs, Frames, Frames, 0, block * Frames, 0};
        host.kit.Render(process, &call);
    };
    // Control 8 is the engine's parameter 7, kept until a render call
    // applies it.
    const auto kept = [&] { return (engine->keptHostParameters[0].load() & (1u << 7)) != 0; };
    ASSERT_EQ(host.kit.SetControlValue(process, 8, 1073741824), KitNoError);
    ASSERT_TRUE(kept());
    render(0);
    ASSERT_FALSE(kept()) << "the first thread's call applies the value";
    std::thread later([&] {
        for (int64_t block = 1; block < 4; ++block) {
            ASSERT_EQ(host.kit.SetControlValue(process, 8, int32_t(block) << 28), KitNoError);
            render(block);
            EXPECT_FALSE(kept()) << "block " << block;
        }
    });
    later.join();
}

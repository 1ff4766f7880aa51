// The ends of host MIDI given while the queue keeps room for them (a
// silenced or stalled block) for notes the engine does not hold under the
// host's key when the keeping starts: a note whose start still waits in the
// queue for a loading slot, a note a multi script turned into another, and
// notes, pedals and bends whose ends find no room because the queue is
// already full of events that wait for a loading slot.
#include "engine/core/Engine.h"
#include "rtas/SamplerSynth.h"
#include "script/Script.h"
#include "tests/rtas/HeldKeys.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/rtas/KitHost.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int32_t KeptFrames = 256;

// A multi script that holds every event back while a slot it reaches
// loads.
const char* const DelayingScript = "on midi_in\n"
                                   "_delay_event_for_loading_slots($EVENT_ID)\n"
                                   "end on\n";

// A multi script that plays every host note an octave higher.
const char* const TransposingScript = "on midi_in\n"
                                      "if (($MIDI_COMMAND = 144) or ($MIDI_COMMAND = 128))\n"
                                      "ignore_midi\n"
                                      "set_midi($MIDI_CHANNEL, $MIDI_COMMAND, $MIDI_BYTE_1 + 12, $MIDI_BYTE_2)\n"
                                      "end if\n"
                                      "end on\n";

// An instrument script that plays a note of its own, an octave higher,
// for every note, ending with it.
const char* const OwnNoteScript = "on note\n"
                                  "ignore_event($EVENT_ID)\n"
                                  "play_note($EVENT_NOTE + 12, $EVENT_VELOCITY, 0, -1)\n"
                                  "end on\n";

// Applies the script to the first script slot of the address (-1: the
// multi's); whether it compiled.
bool ApplyScript(Engine& engine, int32_t address, const char* text)
{
    engine.SetScriptSource(address, 0, text, true);
    const Script* script = engine.FindCompiledScript(address, 0);
    return script != nullptr && script->errorText.Length() == 0;
}

// An instance at the host's rate with an instrument in slot 0, which hears
// channel 1.
KitProcessHandle* CreateInstance(KitHost& host)
{
    KitProcessHandle* process = host.Create();
    if (process == nullptr)
        return nullptr;
    host.kit.SetSampleRate(process, 44100);
    Engine* engine = KitHost::EngineOf(process);
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
    engine->rack.CreateInstrument(0, false);
    return process;
}

// A block the queue keeps room in: renders one block of the host's MIDI
// while what begin() returns lives.
struct KeptBlock {
    const char* name;
    std::function<std::unique_ptr<HeldOnThread>(KitHost&, KitProcessHandle*, Engine&)> begin;
    std::function<void(KitHost&, KitProcessHandle*)> end;
};

const KeptBlock SilencedBlocks[] = {
    {"a silenced block",
     [](KitHost& host, KitProcessHandle* process, Engine&) {
         host.kit.SetSilenced(process, true);
         return std::unique_ptr<HeldOnThread>();
     },
     [](KitHost& host, KitProcessHandle* process) { host.kit.SetSilenced(process, false); }},
    {"a silenced block while another thread holds the engine lock",
     [](KitHost& host, KitProcessHandle* process, Engine& engine) {
         host.kit.SetSilenced(process, true);
         return std::unique_ptr<HeldOnThread>(new HeldEngineLock(engine));
     },
     [](KitHost& host, KitProcessHandle* process) { host.kit.SetSilenced(process, false); }},
};

const KeptBlock StalledBlock = {
    "a stalled block",
    [](KitHost&, KitProcessHandle*, Engine& engine) { return std::unique_ptr<HeldOnThread>(new HeldGate(engine)); },
    [](KitHost&, KitProcessHandle*) {}};

void RenderKept(const KeptBlock& kept, KitHost& host, KitProcessHandle* process, KitHost::Buffers& buffers)
{
    Engine& engine = *KitHost::EngineOf(process);
    {
        const auto held = kept.begin(host, process, engine);
        host.Render(process, buffers, KeptFrames);
    }
    kept.end(host, process);
}

// Renders until the queue and the callbacks waiting are played.
void RenderUntilPlayed(KitHost& host, KitProcessHandle* process, KitHost::Buffers& buffers)
{
    const Engine& engine = *KitHost::EngineOf(process);
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    do {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the queue never played";
        host.Render(process, buffers, KeptFrames);
    } while (!engine.midiEventPool.IsEmpty() || !engine.waitPool.IsEmpty());
    for (int32_t b = 0; b < 2; ++b)
        host.Render(process, buffers, KeptFrames);
}

} // namespace

// The host's note-off of a note whose note-on still waits in the queue for
// a loading slot when a silence begins ends the note once the slot has
// loaded; so does the note-off of a host note that a multi script turned
// into another, or that an instrument script plays a note of its own for:
// the room kept covers every note the host began and has not ended, on
// whichever channel, and another channel's all-notes-off leaves it so.
TEST(WaitingNoteEnds, TheNoteOffOfANoteTheEngineHoldsUnderAnotherKeyOrNotYetEndsIt)
{
    struct Case {
        const char* name;
        const char* multiScript;
        const char* instrumentScript;
        bool loading;
        // The key of the note the host's key 60 plays.
        int32_t sounding;
        // The host's channel of the note, less one. A note beyond the first
        // channel is followed by an all-notes-off of the first, which ends
        // none of its notes, and sounds on an instrument that hears every
        // channel.
        uint8_t channel;
    };
    const Case cases[] = {
        {"a note-on waiting for a loading slot", DelayingScript, nullptr, true, 60, 0},
        {"a note-on on channel 2 waiting for a loading slot after channel 1's all-notes-off", DelayingScript,
         nullptr, true, 60, 1},
        {"a multi script's note", TransposingScript, nullptr, false, 72, 0},
        {"an instrument script's note", nullptr, OwnNoteScript, false, 72, 0},
    };
    for (const Case& c : cases) {
        for (const KeptBlock& kept : SilencedBlocks) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << kept.name);
            KitHost host;
            KitProcessHandle* process = CreateInstance(host);
            ASSERT_NE(nullptr, process);
            Engine* engine = KitHost::EngineOf(process);
            if (c.multiScript != nullptr) {
                ASSERT_TRUE(ApplyScript(*engine, -1, c.multiScript));
            }
            if (c.instrumentScript != nullptr) {
                ASSERT_TRUE(ApplyScript(*engine, 0, c.instrumentScript));
            }
            if (c.loading)
                engine->loadingSlotsMask = 1;
            std::vector<KitMidiEvent> start = {{host.position + 10, {uint8_t(0x90 | c.channel), 60, 100, 0}}};
            if (c.channel != 0) {
                engine->rack.midiChannel[0] = 0;
                start.push_back({host.position + 11, {0xB0, 123, 0, 0}});
            }
            host.kit.QueueMidi(process, start.data(), int32_t(start.size()));
            KitHost::Buffers buffers(PlugInOutputs, KeptFrames, 2);
            host.Render(process, buffers, KeptFrames);
            if (c.loading) {
                ASSERT_EQ(int32_t(start.size()), engine->midiEventPool.GetCount()) << "the note-on waits for the slot";
                ASSERT_EQ(1, engine->midiEventPool.GetHead()->waiting);
            } else {
                ASSERT_EQ(std::vector<int32_t>{c.sounding}, HeldKeys(*engine, c.sounding, c.sounding));
            }
            const std::vector<KitMidiEvent> end = {{host.position + 5, {uint8_t(0x80 | c.channel), 60, 0, 0}}};
            host.kit.QueueMidi(process, end.data(), int32_t(end.size()));
            RenderKept(kept, host, process, buffers);
            engine->loadingSlotsMask = 0;
            host.Render(process, buffers, KeptFrames);
            EXPECT_EQ(100, engine->keyStates[0][c.sounding].velocity) << "the note never started";
            RenderUntilPlayed(host, process, buffers);
            EXPECT_EQ(std::vector<int32_t>{}, HeldKeys(*engine, 0, 127)) << "the note is held for good";
            host.Delete(process);
        }
    }
}

// A silence or a stall that begins while the queue is full of events that
// wait for a loading slot leaves no room for the ends of what sounds: the
// ends given then wait beside the engine until the queue has room, and end
// the notes, the pedal and the bend once the slot has loaded.
TEST(WaitingNoteEnds, EndsGivenWhileTheQueueIsFullOfEventsWaitingForALoadingSlotComeOnceThereIsRoom)
{
    std::vector<KeptBlock> keptBlocks(std::begin(SilencedBlocks), std::end(SilencedBlocks));
    keptBlocks.push_back(StalledBlock);
    for (const KeptBlock& kept : keptBlocks) {
        SCOPED_TRACE(kept.name);
        KitHost host;
        KitProcessHandle* process = CreateInstance(host);
        ASSERT_NE(nullptr, process);
        Engine* engine = KitHost::EngineOf(process);
        ASSERT_TRUE(ApplyScript(*engine, -1, DelayingScript));
        const std::vector<KitMidiEvent> start = {{host.position + 10, {0x90, 60, 100, 0}},
                                                 {host.position + 11, {0x90, 61, 100, 0}},
                                                 {host.position + 12, {0xB0, 64, 127, 0}},
                                                 {host.position + 13, {0xE0, 0, 100, 0}}};
        host.kit.QueueMidi(process, start.data(), int32_t(start.size()));
        KitHost::Buffers buffers(PlugInOutputs, KeptFrames, 2);
        host.Render(process, buffers, KeptFrames);
        ASSERT_EQ((std::vector<int32_t>{60, 61}), HeldKeys(*engine, 60, 61));
        ASSERT_EQ(127, engine->scriptControllers[0][64]);
        ASSERT_NE(0, engine->scriptPitchBend[0]);
        // As many channel pressures as the queue holds, all held back. They
        // come at one frame: each callback holds its own event back at the
        // cost of one event, however many wait before it, so the script's
        // work keeps up with a whole queue in one block.
        engine->loadingSlotsMask = 1;
        std::vector<KitMidiEvent> flood;
        const int64_t at = host.position;
        for (int32_t i = 0; i < Engine::InputEventPoolCapacity; ++i)
            flood.push_back({at, {0xD0, uint8_t(i % 128), 0, 0}});
        host.kit.QueueMidi(process, flood.data(), int32_t(flood.size()));
        while (host.position <= at)
            host.Render(process, buffers, KeptFrames);
        ASSERT_EQ(Engine::InputEventPoolCapacity, engine->midiEventPool.GetCount()) << "the flood filled the queue";
        const std::vector<KitMidiEvent> ends = {{host.position + 5, {0x80, 60, 0, 0}},
                                                {host.position + 6, {0x80, 61, 0, 0}},
                                                {host.position + 7, {0xB0, 64, 0, 0}},
                                                {host.position + 8, {0xE0, 0, 64, 0}}};
        host.kit.QueueMidi(process, ends.data(), int32_t(ends.size()));
        RenderKept(kept, host, process, buffers);
        engine->loadingSlotsMask = 0;
        RenderUntilPlayed(host, process, buffers);
        EXPECT_EQ(std::vector<int32_t>{}, HeldKeys(*engine, 60, 61)) << "a note sounding before is held for good";
        EXPECT_EQ(0, engine->scriptControllers[0][64]) << "the pedal down before stays down";
        EXPECT_EQ(0, engine->scriptPitchBend[0]) << "the bend given before stays off centre";
        host.Delete(process);
    }
}

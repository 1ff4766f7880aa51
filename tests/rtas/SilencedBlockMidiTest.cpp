// The host MIDI of the blocks that never reach the engine because the host
// interface leaves them silent (the host's mute or bypass, the interface's
// own bypass or its configuration): the host hands it only once, so its
// ends still reach the engine, and its new notes are left out.
#include "ab/src/InterfaceRTAS.h"
#include "engine/core/Engine.h"
#include "rtas/SamplerSynth.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/rtas/KitHost.h"
#include "tests/rtas/RenderModeHost.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int32_t Frames = 256;

// The keys of the engine's notes in the range, and whether each is
// released.
struct Note {
    int32_t key;
    bool released;
    bool operator==(const Note&) const = default;
};

std::vector<Note> Notes(const Engine& engine, int32_t first, int32_t last)
{
    std::vector<Note> notes;
    for (const NoteRecord* note = engine.notePool.GetHead(); note != nullptr; note = note->next)
        if (note->key >= first && note->key <= last)
            notes.push_back({note->key, note->release != nullptr});
    return notes;
}

// A configuration of the interface held open on a thread of its own: the
// host gives a new rate, and the engine's part of it waits for the rebuilds,
// which another thread holds (as an editor's rebuild does). Blocks find the
// interface unready meanwhile, with the engine lock free.
class HeldConfiguration {
public:
    HeldConfiguration(KitHost& host, KitProcessHandle* process)
        : rebuilds_(std::make_unique<HeldOnThread>(
              [engine = KitHost::EngineOf(process)] { engine->rebuildMutex.lock(); },
              [engine = KitHost::EngineOf(process)] { engine->rebuildMutex.unlock(); },
              "the rebuilds were never free")),
          configuring_([&host, process] { host.kit.SetSampleRate(process, 48000); })
    {
        SamplerSynth* synth = KitHost::Native(process)->GetSynth();
        WaitUntil([synth] { return !synth->IsReady(); }, "the configuration never began");
    }
    ~HeldConfiguration()
    {
        rebuilds_.reset();
        configuring_.join();
    }
    HeldConfiguration(const HeldConfiguration&) = delete;
    HeldConfiguration& operator=(const HeldConfiguration&) = delete;

private:
    std::unique_ptr<HeldOnThread> rebuilds_;
    std::thread configuring_;
};

using Silence = std::function<void(KitHost&, KitProcessHandle*, bool)>;

struct SilenceCase {
    const char* name;
    Silence silence;
};

const SilenceCase SilenceCases[] = {
    {"the host's mute", [](KitHost& host, KitProcessHandle* process, bool on) { host.kit.SetSilenced(process, on); }},
    {"the host's bypass", [](KitHost& host, KitProcessHandle* process, bool on) { host.kit.SetBypass(process, on); }},
    {"the interface's bypass",
     [](KitHost&, KitProcessHandle* process, bool on) { KitHost::Native(process)->GetSynth()->SetBypass(on); }},
    {"a configuration",
     [held = std::make_shared<std::unique_ptr<HeldConfiguration>>()](KitHost& host, KitProcessHandle* process,
                                                                     bool on) {
         if (on)
             *held = std::make_unique<HeldConfiguration>(host, process);
         else
             held->reset();
     }},
};

// A note, a pedal and a bend begun in a rendered block and ended in a
// silenced one end once blocks render again; a note begun in the silenced
// block never starts. The silenced block renders while what during()
// returns lives, in every render mode.
template <class During> void EndTheSilencedBlocksNotes(During during)
{
    for (const OV::RTAS::RenderMode mode : AllRenderModes) {
        for (const SilenceCase& c : SilenceCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << RenderModeName(mode));
            KitHost host;
            KitProcessHandle* process = CreateInRenderMode(host, mode);
            ASSERT_NE(nullptr, process);
            Engine* engine = KitHost::EngineOf(process);
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                engine->rack.CreateInstrument(0, false);
            }
            ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
            const int64_t at = host.position;
            const std::vector<KitMidiEvent> song = {{at + 10, {0x90, 60, 100, 0}},
                                                    {at + 11, {0xB0, 64, 127, 0}},
                                                    {at + 12, {0xE0, 0, 100, 0}},
                                                    {at + Frames + 5, {0x80, 60, 0, 0}},
                                                    {at + Frames + 6, {0xB0, 64, 0, 0}},
                                                    {at + Frames + 7, {0xE0, 0, 64, 0}},
                                                    {at + Frames + 20, {0x90, 62, 100, 0}}};
            host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
            KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
            host.Render(process, buffers, Frames);
            ASSERT_EQ((std::vector<Note>{{60, false}}), Notes(*engine, 60, 62));
            ASSERT_EQ(127, engine->scriptControllers[0][64]);
            ASSERT_NE(0, engine->scriptPitchBend[0]);
            c.silence(host, process, true);
            {
                const auto held = during(*engine);
                host.Render(process, buffers, Frames);
            }
            c.silence(host, process, false);
            for (int32_t b = 0; b < 3; ++b)
                host.Render(process, buffers, Frames);
            EXPECT_TRUE(engine->midiEventPool.IsEmpty());
            for (const Note& note : Notes(*engine, 60, 62)) {
                EXPECT_NE(62, note.key) << "the note begun in the silenced block started";
                EXPECT_TRUE(note.key != 60 || note.released) << "the note ended in the silenced block is held for good";
            }
            EXPECT_EQ(0, engine->scriptControllers[0][64]) << "the pedal released in the silenced block stays down";
            EXPECT_EQ(0, engine->scriptPitchBend[0]) << "the bend returned in the silenced block stays off centre";
            host.Delete(process);
        }
    }
}

} // namespace

TEST(SilencedBlockMidi, TheEndsASilencedBlockWasGivenPlayAtTheNextBlockRendered)
{
    EndTheSilencedBlocksNotes([](Engine&) { return std::unique_ptr<HeldOnThread>(); });
}

// The silenced block never waits for the engine lock, which an editor, the
// worker or a configuration may hold: the ends it was given while another
// thread held it still come.
TEST(SilencedBlockMidi, TheEndsGivenWhileAnotherThreadHoldsTheEngineLockStillCome)
{
    EndTheSilencedBlocksNotes([](Engine& engine) { return std::make_unique<HeldEngineLock>(engine); });
}

// A silence lasts as long as the user wants, and the host goes on sending
// MIDI through it: only the ends of what sounded when it began are kept,
// so the queue does not fill with what the silence would have played and
// refuse the notes played once blocks render again.
TEST(SilencedBlockMidi, ALongSilenceKeepsOnlyTheEndsOfWhatSoundedAndTheNotesAfterItPlay)
{
    struct Case {
        const char* name;
        std::function<void(KitHost&, KitProcessHandle*, bool)> silence;
    };
    const Case cases[] = {
        {"the host's mute", [](KitHost& host, KitProcessHandle* process, bool on) { host.kit.SetSilenced(process, on); }},
        {"the interface's bypass",
         [](KitHost&, KitProcessHandle* process, bool on) { KitHost::Native(process)->GetSynth()->SetBypass(on); }},
    };
    // Another thread may hold the engine lock all through the silence: the
    // ends wait beside the engine until the first block after it.
    for (const bool lockHeld : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (lockHeld ? ", the engine lock held" : ""));
            KitHost host;
            KitProcessHandle* process = host.Create();
            host.kit.SetSampleRate(process, 44100);
            Engine* engine = KitHost::EngineOf(process);
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                engine->rack.CreateInstrument(0, false);
            }
            ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
            const std::vector<KitMidiEvent> start = {{10, {0x90, 60, 100, 0}}};
            host.kit.QueueMidi(process, start.data(), int32_t(start.size()));
            KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
            host.Render(process, buffers, Frames);
            ASSERT_EQ((std::vector<Note>{{60, false}}), Notes(*engine, 60, 60));
            c.silence(host, process, true);
            // Many more events than the queue holds: in every block pressures,
            // a wheel and a note begun and ended; the note sounding before the
            // silence ends halfway through it.
            constexpr int32_t Blocks = 400;
            std::unique_ptr<HeldOnThread> held;
            if (lockHeld)
                held = std::make_unique<HeldEngineLock>(*engine);
            for (int32_t b = 0; b < Blocks; ++b) {
                std::vector<KitMidiEvent> song;
                for (int32_t i = 0; i < 16; ++i)
                    song.push_back({host.position + i * 10, {0xD0, uint8_t(i * 5), 0, 0}});
                song.push_back({host.position + 200, {0xB0, 1, uint8_t(b % 128), 0}});
                song.push_back({host.position + 210, {0x90, 40, 100, 0}});
                song.push_back({host.position + 220, {0x80, 40, 0, 0}});
                if (b == Blocks / 2)
                    song.push_back({host.position + 230, {0x80, 60, 0, 0}});
                host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
                host.Render(process, buffers, Frames);
            }
            held.reset();
            host.Render(process, buffers, Frames);
            EXPECT_EQ(1, engine->midiEventPool.GetCount()) << "the silence kept more than the end of the note sounding";
            c.silence(host, process, false);
            const std::vector<KitMidiEvent> after = {{host.position + 10, {0x90, 70, 100, 0}}};
            host.kit.QueueMidi(process, after.data(), int32_t(after.size()));
            for (int32_t b = 0; b < 3; ++b)
                host.Render(process, buffers, Frames);
            EXPECT_TRUE(engine->midiEventPool.IsEmpty());
            for (const Note& note : Notes(*engine, 60, 60))
                EXPECT_TRUE(note.released) << "the note ended in the silence is held for good";
            EXPECT_TRUE(Notes(*engine, 40, 40).empty()) << "a note begun in the silence started";
            EXPECT_EQ((std::vector<Note>{{70, false}}), Notes(*engine, 70, 70)) << "the note played after the silence";
            host.Delete(process);
        }
    }
}

// The ends a silenced block kept while another thread held the engine lock
// were given before the next block's own MIDI, and play before it: a key
// and a pedal released in the silence and pressed again at the first frame
// after it are down afterwards.
TEST(SilencedBlockMidi, TheEndsKeptWhileTheLockWasHeldPlayBeforeTheNextBlocksOwnMidi)
{
    for (const OV::RTAS::RenderMode mode : AllRenderModes) {
        SCOPED_TRACE(RenderModeName(mode));
        KitHost host;
        KitProcessHandle* process = CreateInRenderMode(host, mode);
        ASSERT_NE(nullptr, process);
        Engine* engine = KitHost::EngineOf(process);
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            engine->rack.CreateInstrument(0, false);
        }
        ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
        const int64_t at = host.position;
        const std::vector<KitMidiEvent> song = {{at + 10, {0x90, 60, 100, 0}},
                                                {at + 11, {0xB0, 64, 127, 0}},
                                                {at + Frames + 5, {0x80, 60, 0, 0}},
                                                {at + Frames + 6, {0xB0, 64, 0, 0}},
                                                {at + 2 * Frames, {0x90, 60, 100, 0}},
                                                {at + 2 * Frames, {0xB0, 64, 127, 0}}};
        host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
        KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
        host.Render(process, buffers, Frames);
        ASSERT_EQ((std::vector<Note>{{60, false}}), Notes(*engine, 60, 60));
        host.kit.SetSilenced(process, true);
        {
            const HeldEngineLock held(*engine);
            host.Render(process, buffers, Frames);
        }
        host.kit.SetSilenced(process, false);
        for (int32_t b = 0; b < 3; ++b)
            host.Render(process, buffers, Frames);
        EXPECT_TRUE(engine->midiEventPool.IsEmpty());
        const std::vector<Note> notes = Notes(*engine, 60, 60);
        EXPECT_EQ(1, std::count(notes.begin(), notes.end(), Note{60, false})) << "the key pressed again is not down";
        EXPECT_EQ(127, engine->scriptControllers[0][64]) << "the pedal pressed again is not down";
        host.Delete(process);
    }
}

// A note's end kept while another thread held the engine lock comes in
// any of the forms a host may give it: a note-off, a note-on of velocity
// 0, or its channel's all-notes-off or all-sound-off, which the
// instrument's system script turns into the end of every note.
TEST(SilencedBlockMidi, EveryFormOfANotesEndGivenWhileTheLockIsHeldEndsIt)
{
    struct Case {
        const char* name;
        uint8_t end[4];
    };
    const Case cases[] = {
        {"a note-off", {0x80, 60, 0, 0}},
        {"a note-on of velocity 0", {0x90, 60, 0, 0}},
        {"an all-notes-off", {0xB0, 123, 0, 0}},
        {"an all-sound-off", {0xB0, 120, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitHost host;
        KitProcessHandle* process = host.Create();
        host.kit.SetSampleRate(process, 44100);
        Engine* engine = KitHost::EngineOf(process);
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            engine->rack.CreateInstrument(0, false);
        }
        ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
        ASSERT_NE(0, engine->rack.GetInstrument(0)->useStdCC_120_123);
        // The system scripts, as a load compiles them.
        engine->RecompileInstrumentScripts(0, false);
        const int64_t at = host.position;
        std::vector<KitMidiEvent> song = {{at + 10, {0x90, 60, 100, 0}}, {at + Frames + 5, {}}};
        std::copy(std::begin(c.end), std::end(c.end), song[1].bytes);
        host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
        KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
        host.Render(process, buffers, Frames);
        ASSERT_EQ((std::vector<Note>{{60, false}}), Notes(*engine, 60, 60));
        host.kit.SetSilenced(process, true);
        {
            const HeldEngineLock held(*engine);
            host.Render(process, buffers, Frames);
        }
        host.kit.SetSilenced(process, false);
        for (int32_t b = 0; b < 3; ++b)
            host.Render(process, buffers, Frames);
        EXPECT_TRUE(engine->midiEventPool.IsEmpty());
        for (const Note& note : Notes(*engine, 60, 60))
            EXPECT_TRUE(note.released) << "the note ended in the silenced block is held for good";
        host.Delete(process);
    }
}

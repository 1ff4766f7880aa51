// The host MIDI of the blocks a host renders while another thread holds the
// engine's render gate (the substitute, rendering for a suspension of the
// thread of the last call): the blocks are silent, and the MIDI the host
// handed them once plays from the next block rendered.
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "tests/rtas/HeldKeys.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/rtas/KitHost.h"
#include "tests/rtas/RateWaitingHost.h"
#include "tests/rtas/RenderModeHost.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

constexpr int32_t Frames = RateWaitingHost::BlockFrames;

bool Silent(const KitHost::Buffers& buffers, int32_t channels, int32_t frames = Frames)
{
    for (int32_t i = 0; i < channels * frames; ++i)
        if (buffers.data[size_t(i)] != 0.0f)
            return false;
    return true;
}

// An instance at the host's rate, so that its blocks render from the first,
// in the render mode, with an instrument whose system script takes the
// notes and controllers.
KitProcessHandle* CreateRenderingInstance(KitHost& host, OV::RTAS::RenderMode mode = OV::RTAS::RenderDirect)
{
    KitProcessHandle* process = CreateInRenderMode(host, mode);
    if (process == nullptr)
        return nullptr;
    Engine* engine = KitHost::EngineOf(process);
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
    engine->rack.CreateInstrument(0, false);
    return process;
}

} // namespace

// A note, a pedal and a bend begun in a rendered block and ended in a
// stalled one end; a note the stalled block starts and the next block ends
// starts first, at the next block's start with the ends, in the host's
// order. In every render mode, with the host's calls of the render length
// in short blocks.
TEST(StalledBlockMidi, WhatAStalledBlockWasGivenPlaysAtTheStartOfTheNextBlockRendered)
{
    for (const OV::RTAS::RenderMode mode : AllRenderModes) {
        SCOPED_TRACE(RenderModeName(mode));
        const int32_t frames = mode == OV::RTAS::RenderShortBlocks ? OV::RTAS::NativeRtasProcess::ShortBlockFrames : Frames;
        KitHost host;
        KitProcessHandle* process = CreateRenderingInstance(host, mode);
        ASSERT_NE(nullptr, process);
        Engine* engine = KitHost::EngineOf(process);
        ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
        const int64_t at = host.position;
        const std::vector<KitMidiEvent> song = {{at + 10, {0x90, 60, 100, 0}},
                                                {at + 11, {0xB0, 64, 127, 0}},
                                                {at + 12, {0xE0, 0, 100, 0}},
                                                {at + frames + 5, {0x80, 60, 0, 0}},
                                                {at + frames + 6, {0xB0, 64, 0, 0}},
                                                {at + frames + 7, {0xE0, 0, 64, 0}},
                                                {at + frames + 20, {0x90, 62, 100, 0}},
                                                {at + 2 * frames, {0x80, 62, 0, 0}}};
        host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
        KitHost::Buffers buffers(PlugInOutputs, frames, 2);
        host.Render(process, buffers, frames);
        ASSERT_EQ(std::vector<int32_t>{60}, HeldKeys(*engine, 60, 62));
        ASSERT_EQ(127, engine->scriptControllers[0][64]);
        ASSERT_NE(0, engine->scriptPitchBend[0]);
        {
            HeldGate substitute(*engine);
            host.Render(process, buffers, frames);
            EXPECT_TRUE(Silent(buffers, 2, frames)) << "the stalled block";
        }
        // Queued for the first frame of the next block: the notes in the
        // host's order, then the block's controller and bend changes.
        struct Kept {
            int32_t type;
            int32_t data1;
        };
        std::vector<Kept> kept;
        std::vector<int32_t> stamps;
        for (const InputEvent* event = engine->midiEventPool.GetHead(); event != nullptr; event = event->next) {
            kept.push_back({event->type, event->data1});
            stamps.push_back(event->time);
        }
        const Kept expected[] = {{EventNoteOff, 60}, {EventNoteOn, 62}, {EventPitchBend, 0}, {EventController, 64}};
        ASSERT_EQ(std::size(expected), kept.size()) << "the stalled block's MIDI waits to be played";
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(expected[i].type, kept[i].type) << i;
            EXPECT_EQ(expected[i].data1, kept[i].data1) << i;
            EXPECT_GE(stamps[i], 0) << i;
            EXPECT_LT(stamps[i], 1024) << i;
        }
        EXPECT_LT(stamps[0], stamps[1]) << "the note-off and the note-on in the host's order";
        for (int32_t b = 0; b < 3; ++b)
            host.Render(process, buffers, frames);
        EXPECT_TRUE(engine->midiEventPool.IsEmpty());
        EXPECT_TRUE(HeldKeys(*engine, 60, 62).empty()) << "a note ended in or after the stalled block is held for good";
        EXPECT_EQ(0, engine->scriptControllers[0][64]) << "the pedal released in the stalled block stays down";
        EXPECT_EQ(0, engine->scriptPitchBend[0]) << "the bend returned in the stalled block stays off centre";
        host.Delete(process);
    }
}

// Stalled blocks fill the queue without playing it: a flood larger than
// the queue given to them leaves room for the ends of the note, pedal and
// bend they started before it.
TEST(StalledBlockMidi, AFloodInStalledBlocksLeavesNothingTheyStartedHeld)
{
    KitHost host;
    KitProcessHandle* process = CreateRenderingInstance(host);
    Engine* engine = KitHost::EngineOf(process);
    ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    host.Render(process, buffers, Frames);
    std::vector<KitMidiEvent> song = {
        {Frames, {0x90, 60, 100, 0}}, {Frames + 1, {0xB0, 64, 127, 0}}, {Frames + 2, {0xE0, 0, 100, 0}}};
    // Notes on and off, key and channel pressure, four events a frame.
    constexpr int32_t Flood = 6000;
    static_assert(Flood > Engine::InputEventPoolCapacity);
    for (int32_t i = 0; i < Flood / 4; ++i) {
        const int64_t frame = Frames + 16 + i;
        const uint8_t key = uint8_t(20 + i % 30);
        song.push_back({frame, {0x90, key, 90, 0}});
        song.push_back({frame, {0xA0, key, 50, 0}});
        song.push_back({frame, {0x80, key, 0, 0}});
        song.push_back({frame, {0xD0, uint8_t(i % 128), 0, 0}});
    }
    constexpr int32_t Ends = Frames + 16 + Flood / 4 + 100;
    song.push_back({Ends, {0x80, 60, 0, 0}});
    song.push_back({Ends + 1, {0xB0, 64, 0, 0}});
    song.push_back({Ends + 2, {0xE0, 0, 64, 0}});
    host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
    {
        HeldGate substitute(*engine);
        while (host.position <= Ends + 2) {
            host.Render(process, buffers, Frames);
            EXPECT_TRUE(Silent(buffers, 2)) << "the stalled block at " << host.position;
        }
    }
    EXPECT_GT(engine->midiEventPool.GetCount(), Engine::InputEventPoolCapacity - Engine::PendingNoteCount - 8)
        << "the flood filled the queue up to the room left to the editor";
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    while (!engine->midiEventPool.IsEmpty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the queue never played";
        host.Render(process, buffers, Frames);
    }
    host.Render(process, buffers, Frames);
    EXPECT_TRUE(HeldKeys(*engine, 60, 60).empty()) << "the note started before the flood is held for good";
    EXPECT_EQ(0, engine->scriptControllers[0][64]) << "the pedal held before the flood stays down";
    EXPECT_EQ(0, engine->scriptPitchBend[0]) << "the bend given before the flood stays off centre";
    host.Delete(process);
}

// A block stalled while the MIDI the blocks waiting for the rate kept still
// waits in the queue: what the host gave it plays after that MIDI, so the
// end of a kept note that the stalled block brings ends the note.
TEST(StalledBlockMidi, AStalledBlockWhileTheKeptMidiWaitsPlaysItsMidiAfterIt)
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
    const std::vector<KitMidiEvent> end = {{host.position + 5, {0x80, 60, 0, 0}}};
    host.kit.QueueMidi(process, end.data(), int32_t(end.size()));
    {
        HeldGate substitute(*engine);
        host.Render(process, buffers, Frames);
        EXPECT_TRUE(Silent(buffers, 2)) << "the stalled block";
    }
    ASSERT_EQ(1, queued(EventNoteOff)) << "the stalled block's note-off waits to be played";
    const int32_t keptBlocks = int32_t(host.position / Frames);
    for (int32_t b = 0; b < keptBlocks + 2; ++b)
        host.Render(process, buffers, Frames);
    EXPECT_EQ(0, queued(EventNoteOn) + queued(EventNoteOff)) << "the note and its end were played";
    EXPECT_TRUE(HeldKeys(*engine, 60, 60).empty()) << "the kept note is held for good";
    host.Delete(process);
}

// What already sounds when a stall begins has its end to come as well: a
// flood in the stalled blocks larger than the queue still leaves room for
// the note-offs of the notes of two channels, the pedal's release and the
// bend's return given after it.
TEST(StalledBlockMidi, AFloodInStalledBlocksLeavesNothingSoundingBeforeTheStallHeld)
{
    for (const OV::RTAS::RenderMode mode : AllRenderModes) {
        SCOPED_TRACE(RenderModeName(mode));
        const int32_t frames = mode == OV::RTAS::RenderShortBlocks ? OV::RTAS::NativeRtasProcess::ShortBlockFrames : Frames;
        KitHost host;
        KitProcessHandle* process = CreateRenderingInstance(host, mode);
        ASSERT_NE(nullptr, process);
        Engine* engine = KitHost::EngineOf(process);
        ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
        {
            // The slot hears every channel.
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            engine->rack.midiChannel[0] = 0;
        }
        const int64_t at = host.position;
        std::vector<KitMidiEvent> song = {{at + 10, {0x90, 60, 100, 0}},
                                          {at + 11, {0x91, 61, 100, 0}},
                                          {at + 12, {0x91, 62, 100, 0}},
                                          {at + 13, {0xB0, 64, 127, 0}},
                                          {at + 14, {0xE0, 0, 100, 0}}};
        constexpr int32_t Flood = 6000;
        static_assert(Flood > Engine::InputEventPoolCapacity);
        for (int32_t i = 0; i < Flood / 4; ++i) {
            const int64_t frame = at + frames + 16 + i;
            const uint8_t key = uint8_t(20 + i % 30);
            song.push_back({frame, {0x92, key, 90, 0}});
            song.push_back({frame, {0xA2, key, 50, 0}});
            song.push_back({frame, {0x82, key, 0, 0}});
            song.push_back({frame, {0xD2, uint8_t(i % 128), 0, 0}});
        }
        const int64_t ends = at + frames + 16 + Flood / 4 + 100;
        song.push_back({ends, {0x80, 60, 0, 0}});
        song.push_back({ends + 1, {0x81, 61, 0, 0}});
        song.push_back({ends + 1, {0x81, 62, 0, 0}});
        song.push_back({ends + 2, {0xB0, 64, 0, 0}});
        song.push_back({ends + 3, {0xE0, 0, 64, 0}});
        host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
        KitHost::Buffers buffers(PlugInOutputs, frames, 2);
        host.Render(process, buffers, frames);
        ASSERT_EQ((std::vector<int32_t>{60, 61, 62}), HeldKeys(*engine, 60, 62));
        ASSERT_EQ(127, engine->scriptControllers[0][64]);
        ASSERT_NE(0, engine->scriptPitchBend[0]);
        {
            HeldGate substitute(*engine);
            while (host.position <= ends + 3) {
                host.Render(process, buffers, frames);
                EXPECT_TRUE(Silent(buffers, 2, frames)) << "the stalled block at " << host.position;
            }
        }
        EXPECT_GT(engine->midiEventPool.GetCount(), Engine::InputEventPoolCapacity - Engine::PendingNoteCount - 16)
            << "the flood filled the queue up to the room left to the editor";
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (!engine->midiEventPool.IsEmpty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the queue never played";
            host.Render(process, buffers, frames);
        }
        host.Render(process, buffers, frames);
        EXPECT_EQ(std::vector<int32_t>{}, HeldKeys(*engine, 60, 62)) << "a note sounding before the stall is held for good";
        EXPECT_EQ(0, engine->scriptControllers[0][64]) << "the pedal down before the stall stays down";
        EXPECT_EQ(0, engine->scriptPitchBend[0]) << "the bend given before the stall stays off centre";
        host.Delete(process);
    }
}

// The host's MIDI reaches the engine's first 16 channels only, so at most
// 2,048 keys of the host's sound at once: when a stall begins with all of
// them held, every pedal down and every bend off centre, the room the gate
// keeps still holds a note-off for each key beside the all-notes-offs, the
// releases and the returns, and a flood in the stalled blocks larger than
// the queue leaves none of them without its end.
TEST(StalledBlockMidi, AFloodInStalledBlocksLeavesNoneOfTheMostTheHostCanHoldSounding)
{
    KitHost host;
    KitProcessHandle* process = CreateRenderingInstance(host);
    Engine* engine = KitHost::EngineOf(process);
    ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
    {
        // The slot hears every channel.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        engine->rack.midiChannel[0] = 0;
    }
    constexpr int32_t Channels = 16;
    constexpr int32_t Keys = 128;
    std::vector<KitMidiEvent> song;
    for (int32_t c = 0; c < Channels; ++c) {
        for (int32_t k = 0; k < Keys; ++k)
            song.push_back({10, {uint8_t(0x90 | c), uint8_t(k), 100, 0}});
        for (const uint8_t pedal : {uint8_t(64), uint8_t(66), uint8_t(69)})
            song.push_back({11, {uint8_t(0xB0 | c), pedal, 127, 0}});
        song.push_back({12, {uint8_t(0xE0 | c), 0, 100, 0}});
    }
    constexpr int32_t Flood = 6000;
    static_assert(Flood > Engine::InputEventPoolCapacity);
    for (int32_t i = 0; i < Flood / 2; ++i) {
        const int64_t frame = Frames + 16 + i / 4;
        song.push_back({frame, {uint8_t(0xA0 | i % Channels), uint8_t(i % Keys), 50, 0}});
        song.push_back({frame, {uint8_t(0xD0 | i % Channels), uint8_t(i % 128), 0, 0}});
    }
    const int64_t ends = Frames + 16 + Flood / 8 + 100;
    for (int32_t c = 0; c < Channels; ++c) {
        for (int32_t k = 0; k < Keys; ++k)
            song.push_back({ends, {uint8_t(0x80 | c), uint8_t(k), 0, 0}});
        for (const uint8_t pedal : {uint8_t(64), uint8_t(66), uint8_t(69)})
            song.push_back({ends + 1, {uint8_t(0xB0 | c), pedal, 0, 0}});
        song.push_back({ends + 2, {uint8_t(0xE0 | c), 0, 64, 0}});
    }
    host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
    KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
    host.Render(process, buffers, Frames);
    auto heldNotes = [&] {
        int32_t n = 0;
        for (const NoteRecord* note = engine->notePool.GetHead(); note != nullptr; note = note->next)
            n += note->release == nullptr;
        return n;
    };
    ASSERT_EQ(Channels * Keys, heldNotes());
    {
        HeldGate substitute(*engine);
        while (host.position <= ends + 2)
            host.Render(process, buffers, Frames);
    }
    // Less the entries of a block's controller and bend changes on every
    // channel.
    EXPECT_GT(engine->midiEventPool.GetCount(),
              Engine::InputEventPoolCapacity - Engine::PendingNoteCount - Channels * 4)
        << "the flood filled the queue up to the room left to the editor";
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    while (!engine->midiEventPool.IsEmpty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the queue never played";
        host.Render(process, buffers, Frames);
    }
    host.Render(process, buffers, Frames);
    EXPECT_EQ(0, heldNotes()) << "notes sounding before the stall are held for good";
    for (int32_t c = 0; c < Channels; ++c) {
        for (const uint8_t pedal : {uint8_t(64), uint8_t(66), uint8_t(69)})
            EXPECT_EQ(0, engine->scriptControllers[c][pedal]) << "channel " << c << ", pedal " << int(pedal);
        EXPECT_EQ(0, engine->scriptPitchBend[c]) << "channel " << c;
    }
    host.Delete(process);
}

// A host may end its notes with an all-notes-off or an all-sound-off
// alone, which an instrument's system script turns into the end of every
// note: after a flood in stalled blocks larger than the queue, the one that
// ends the notes already sounding when the stall began still comes.
TEST(StalledBlockMidi, AFloodInStalledBlocksStillTakesTheAllNotesOffThatEndsWhatSoundedBeforeTheStall)
{
    for (const uint8_t allOff : {uint8_t(123), uint8_t(120)}) {
        SCOPED_TRACE(testing::Message() << "controller " << int(allOff));
        KitHost host;
        KitProcessHandle* process = CreateRenderingInstance(host);
        Engine* engine = KitHost::EngineOf(process);
        ASSERT_NE(nullptr, engine->rack.GetInstrument(0));
        {
            // The slot hears every channel.
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
            engine->rack.midiChannel[0] = 0;
            ASSERT_NE(0, engine->rack.GetInstrument(0)->useStdCC_120_123);
        }
        // The system scripts, as a load compiles them.
        engine->RecompileInstrumentScripts(0, false);
        // The notes of channel 1 sound before the stall; the flood's notes
        // are another channel's, so that none of them keeps channel 1's
        // all-notes-off.
        std::vector<KitMidiEvent> song = {{11, {0x91, 61, 100, 0}}, {12, {0x91, 62, 100, 0}}};
        constexpr int32_t Flood = 6000;
        static_assert(Flood > Engine::InputEventPoolCapacity);
        for (int32_t i = 0; i < Flood / 4; ++i) {
            const int64_t frame = Frames + 16 + i;
            const uint8_t key = uint8_t(20 + i % 30);
            song.push_back({frame, {0x92, key, 90, 0}});
            song.push_back({frame, {0xA2, key, 50, 0}});
            song.push_back({frame, {0x82, key, 0, 0}});
            song.push_back({frame, {0xD2, uint8_t(i % 128), 0, 0}});
        }
        constexpr int32_t Ends = Frames + 16 + Flood / 4 + 100;
        song.push_back({Ends, {0xB1, allOff, 0, 0}});
        host.kit.QueueMidi(process, song.data(), int32_t(song.size()));
        KitHost::Buffers buffers(PlugInOutputs, Frames, 2);
        host.Render(process, buffers, Frames);
        ASSERT_EQ((std::vector<int32_t>{61, 62}), HeldKeys(*engine, 60, 62));
        {
            HeldGate substitute(*engine);
            while (host.position <= Ends)
                host.Render(process, buffers, Frames);
        }
        EXPECT_GT(engine->midiEventPool.GetCount(), Engine::InputEventPoolCapacity - Engine::PendingNoteCount - 16)
            << "the flood filled the queue up to the room left to the editor";
        // The flood's callbacks, all due at the next block's start, take
        // more script work than a chunk has: those left go on in the chunks
        // after it, the all-notes-off's among them.
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (!engine->midiEventPool.IsEmpty() || !engine->waitPool.IsEmpty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "the queue or the callbacks never played";
            host.Render(process, buffers, Frames);
        }
        EXPECT_EQ(std::vector<int32_t>{}, HeldKeys(*engine, 60, 62)) << "a note sounding before the stall is held for good";
        host.Delete(process);
    }
}

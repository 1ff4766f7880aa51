// The room the gate keeps in the engine's input queue: asked directly with
// the free entries given, for an end owed (one that found no entry when the
// gate started); and through the plug-in, for the keys the host holds.
#include "ab/src/InterfaceBase.h"
#include "engine/core/Engine.h"
#include "engine/core/MidiIntakeRoom.h"
#include "rtas/HeldMidiGate.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The plug-in's host MIDI given on another host port than 0, mapped to an
// engine port, while the object lives: this system's host interface gives
// every event port 0.
class HostPortMidi final : public OV::AB::InterfaceBase {
public:
    HostPortMidi(KitProcessHandle* process, int32_t hostPort, int32_t enginePort)
        : processor_(*KitHost::Native(process)->GetSynth()->GetProcessor()), own_(*processor_.hostInterface),
          hostPort_(hostPort)
    {
        KitHost::EngineOf(process)->hostPorts[hostPort].enginePort = enginePort;
        processor_.hostInterface = this;
    }
    ~HostPortMidi() override { processor_.hostInterface = &own_; }
    HostPortMidi(const HostPortMidi&) = delete;
    HostPortMidi& operator=(const HostPortMidi&) = delete;

    bool GetMidiEvent(int32_t position, OV::AB::MidiEvent& event, int32_t kind, int32_t& next) override
    {
        const bool given = own_.GetMidiEvent(position, event, kind, next);
        event.port = hostPort_;
        return given;
    }
    void GetTimeInfo(OV::AB::TimeInfo& info) override { own_.GetTimeInfo(info); }

private:
    OV::AB::Processor& processor_;
    OV::AB::InterfaceBase& own_;
    int32_t hostPort_;
};

} // namespace

// A gate that starts with the queue full owes the end of a key the host
// holds. Once there is room again, a new note on that key and its end come
// and leave the room kept as it was, the editor's entries and no more: the
// end the note shares is still owed, not reserved.
TEST(HeldMidiGate, ANoteOnAKeyWhoseEndIsOwedLeavesTheRoomKeptAsItWas)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    ASSERT_NE(nullptr, process);
    // The rate prepares the engine, which takes the host's MIDI from then on.
    host.kit.SetSampleRate(process, 44100);
    Engine& engine = *KitHost::EngineOf(process);
    auto gate = std::make_unique<HeldMidiGate>();
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        for (int32_t i = 0; i < Engine::InputEventPoolCapacity; ++i)
            engine.ReceiveMidiEvent(0xD0, 0, 0, 0, 0);
        ASSERT_EQ(0, FreeInputEvents(engine));
        gate->FollowHostKey(0x90, 60, 100, 0, true);
        gate->Activate(engine);
    }
    ASSERT_TRUE(gate->EndsKept(0x80, 60, 0, 0)) << "the held key's end is not kept";
    EXPECT_FALSE(gate->Admit(0x80, 60, 0, 0, 0)) << "an owed end was taken without an entry";

    constexpr int32_t EditorEvents = Engine::PendingNoteCount;
    const int32_t free = EditorEvents + 8;
    ASSERT_TRUE(gate->Admit(0x90, 60, 100, 0, free));
    ASSERT_TRUE(gate->Admit(0x80, 60, 0, 0, free - 1));
    EXPECT_FALSE(gate->Admit(0xD0, 0, 0, 0, EditorEvents)) << "the editor's room was given away";
    EXPECT_TRUE(gate->Admit(0xD0, 0, 0, 0, EditorEvents + 1)) << "room beyond the editor's stays kept";
    host.Delete(process);
}

// A gate that starts while the whole engine is suspended (a stalled block
// of the suspension) still reserves the ends of the keys the host holds,
// on the engine channel the host port maps to: the note-offs given after
// the suspension ends go there.
TEST(HeldMidiGate, AGateStartedWhileTheEngineIsSuspendedKeepsTheHostKeysEndsOnTheirPortsChannel)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    ASSERT_NE(nullptr, process);
    host.kit.SetSampleRate(process, 44100);
    Engine& engine = *KitHost::EngineOf(process);
    engine.hostPorts[3].enginePort = 2;
    constexpr int32_t Mapped = 2 * 16 + 1;
    auto gate = std::make_unique<HeldMidiGate>();
    gate->FollowHostKey(0x91, 60, 100, 3, true);
    engine.Suspend();
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        gate->Activate(engine);
    }
    engine.Resume();
    EXPECT_TRUE(gate->EndsKept(0x81, 60, 0, Mapped)) << "the held key's note-off";
    EXPECT_TRUE(gate->EndsKept(0xB1, 123, 0, Mapped)) << "its channel's all-notes-off";
    EXPECT_FALSE(gate->EndsKept(0x81, 60, 0, 1)) << "a channel the port does not map to";
    host.Delete(process);
}

// The gate reserves the ends of the keys the host holds down when it
// starts. A key the host has let go takes no room, whatever the engine made
// of its note-off or all-notes-off: one the whole engine dropped while
// suspended, one whose host port maps to another engine channel since the
// note-on, one of another host port than 0 (which no silenced block keeps)
// dropped while another thread held the engine lock. A note-on the
// suspended engine dropped, or one a silenced block's gate refused, holds
// no key either. The room is read from
// a stalled block's intake, the queue filled up to the editor's entries
// and one more: a pressure finds that entry unless an end is kept in it.
TEST(HeldMidiGate, AKeyTheHostLetGoOfKeepsNoRoomWhateverTheEngineDidWithItsNoteOff)
{
    // Renders one block with the events, given at its tenth frame.
    using Render = std::function<void(std::vector<KitMidiEvent>)>;
    struct Case {
        const char* name;
        // Gives the host's note-on of key 60 and what follows it, each block
        // rendered through render.
        std::function<void(KitHost&, KitProcessHandle*, const Render&)> play;
        bool roomKept;
    };
    const KitMidiEvent noteOn = {0, {0x90, 60, 100, 0}};
    const KitMidiEvent noteOff = {0, {0x80, 60, 0, 0}};
    const Case cases[] = {
        {"a key still held", [&](KitHost&, KitProcessHandle*, const Render& render) { render({noteOn}); }, true},
        {"the note-off given while the whole engine is suspended",
         [&](KitHost&, KitProcessHandle* process, const Render& render) {
             Engine& engine = *KitHost::EngineOf(process);
             render({noteOn});
             engine.Suspend();
             render({noteOff});
             engine.Resume();
         },
         false},
        {"the note-off given in a silenced block while the whole engine is suspended",
         [&](KitHost& host, KitProcessHandle* process, const Render& render) {
             Engine& engine = *KitHost::EngineOf(process);
             render({noteOn});
             engine.Suspend();
             host.kit.SetSilenced(process, true);
             render({noteOff});
             host.kit.SetSilenced(process, false);
             engine.Resume();
         },
         false},
        {"the all-notes-off given while the whole engine is suspended",
         [&](KitHost&, KitProcessHandle* process, const Render& render) {
             Engine& engine = *KitHost::EngineOf(process);
             render({noteOn});
             engine.Suspend();
             render({{0, {0xB0, 123, 0, 0}}});
             engine.Resume();
         },
         false},
        {"the note-on given while the whole engine is suspended",
         [&](KitHost&, KitProcessHandle* process, const Render& render) {
             Engine& engine = *KitHost::EngineOf(process);
             engine.Suspend();
             render({noteOn});
             engine.Resume();
         },
         false},
        {"the note-on given in a silenced block",
         [&](KitHost& host, KitProcessHandle* process, const Render& render) {
             host.kit.SetSilenced(process, true);
             render({noteOn});
             host.kit.SetSilenced(process, false);
         },
         false},
        {"a key of another host port still held",
         [&](KitHost&, KitProcessHandle* process, const Render& render) {
             HostPortMidi port(process, 3, 2);
             render({noteOn});
         },
         true},
        {"the note-off of another host port given in a silenced block while another thread holds the engine lock",
         [&](KitHost& host, KitProcessHandle* process, const Render& render) {
             HostPortMidi port(process, 3, 2);
             render({noteOn});
             host.kit.SetSilenced(process, true);
             {
                 HeldEngineLock held(*KitHost::EngineOf(process));
                 render({noteOff});
             }
             host.kit.SetSilenced(process, false);
         },
         false},
        {"the note-off given after the port was mapped to another engine port",
         [&](KitHost&, KitProcessHandle* process, const Render& render) {
             Engine& engine = *KitHost::EngineOf(process);
             render({noteOn});
             engine.hostPorts[0].enginePort = 1;
             render({noteOff});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitHost host;
        KitProcessHandle* process = host.Create();
        ASSERT_NE(nullptr, process);
        host.kit.SetSampleRate(process, 44100);
        Engine& engine = *KitHost::EngineOf(process);
        KitHost::Buffers buffers(PlugInOutputs, 256, 2);
        const Render render = [&](std::vector<KitMidiEvent> events) {
            for (KitMidiEvent& event : events)
                event.position = host.position + 10;
            host.kit.QueueMidi(process, events.data(), int32_t(events.size()));
            host.Render(process, buffers, 256);
        };
        c.play(host, process, render);
        render({});
        ASSERT_TRUE(engine.midiEventPool.IsEmpty());
        const int32_t waiting = Engine::InputEventPoolCapacity - Engine::PendingNoteCount - 1;
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            for (int32_t i = 0; i < waiting; ++i)
                engine.ReceiveMidiEvent(0xD0, 0, 0, 0, 0);
        }
        ASSERT_EQ(waiting, engine.midiEventPool.GetCount());
        {
            HeldGate stall(engine);
            render({{0, {0xD0, 1, 0, 0}}});
        }
        EXPECT_EQ(c.roomKept ? waiting : waiting + 1, engine.midiEventPool.GetCount())
            << (c.roomKept ? "the held key's end has no room kept" : "room is kept for a key the host let go of");
        host.Delete(process);
    }
}

// The room the gate keeps in the engine's input queue, asked directly with
// the free entries given, for an end owed: one that found no entry when the
// gate started.
#include "engine/core/Engine.h"
#include "engine/core/MidiIntakeRoom.h"
#include "rtas/HeldMidiGate.h"
#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

#include <memory>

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
        gate->FollowHostKey(0x90, 60, 100, 0);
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

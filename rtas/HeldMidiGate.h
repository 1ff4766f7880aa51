#pragma once
// Chooses which host MIDI the engine's input queue takes while it fills
// without being played: the blocks that wait for a rate keep their MIDI
// there, and the first blocks rendered after them play it off. The queue
// holds a fixed number of events and drops what comes when it is full; the
// gate keeps room for the end of everything it let in that would otherwise
// sound or stay held for good: a note-off for each key with a kept note
// (one note-off releases every note of its key and channel), an
// all-notes-off for each channel with a kept note (an instrument's system
// script ends every note of the channel on an all-notes-off or
// all-sound-off, which a host may send instead of the note-offs), a release
// for each kept sustain, sostenuto or hold pedal, and a return to the
// centre for each kept pitch bend. Once the room left is no more than those
// ends need, new notes, pedals and bends are refused, and so is whatever else
// costs an entry (other controllers, pressures, program changes), while
// the ends still come. Reservations are made only with room for them, so
// they never exceed the free entries: every end reserved finds its entry.
// What already sounds when the gate starts, or will, has its end reserved
// then, as far as the free entries go: a note the engine holds, a key the host
// pressed and has not let go (its note-on may still wait in the queue, for
// a loading slot, or a script may have turned it into notes of its own,
// which end with the host's note-off all the same), a pedal down, a bend
// off centre. The all-notes-off of every channel with a held note and the
// pedals and bends come first (at most 320 entries), then a note-off per
// held key of a channel, so that every note is ended at least by its
// channel's all-notes-off. The host's MIDI reaches the engine's first 16
// channels only: with the queue empty when the gate starts, the 2,048 keys
// they hold at most all have their note-offs. An end that found no entry
// free then (the queue already held events that wait for a loading slot)
// is still owed: it is taken wherever the queue has room beside the
// reservations, and refused, to be given again later, where it has none.
// The editor's keyboard and wheels queue their pending events beside the
// host's at the end of a block, to be played at the next chunk, after the
// next block's intake: the gate leaves them their most,
// Engine::PendingNoteCount entries, too. Nothing allocates and nothing
// locks.

#include "engine/core/Engine.h"
#include "rtas/MidiEnds.h"

#include <cstdint>

class HeldMidiGate {
public:
    // Starts keeping room, with the ends of what sounds in the engine now
    // reserved.
    void Activate(const Engine& engine);
    void Deactivate() { active_ = false; }
    bool IsActive() const { return active_; }
    // Starts a block of host MIDI: the engine queues its controller and
    // pitch-bend changes when the block's intake ends, one entry for each
    // controller and channel that changed.
    void BeginBlock();
    // Whether the engine takes the event, with free entries left in its
    // queue; an event the engine takes is counted. Channel is the engine's
    // MIDI channel of the event, or -1 when the engine drops it anyway.
    bool Admit(uint8_t status, uint8_t data1, uint8_t data2, int32_t channel, int32_t free);
    // Whether the event ends what the gate keeps an end for: a note-off of a
    // key with a note kept or sounding, the release of a pedal down, the
    // return of a bend off centre, an all-notes-off of a channel with a
    // note. Channel as for Admit. Admit refuses such an end only when it
    // is owed and the queue has no room for it.
    bool EndsKept(uint8_t status, uint8_t data1, uint8_t data2, int32_t channel) const;
    // Follows the keys the host holds down, the gate on or off, by the host
    // port, MIDI channel and key the host sent them with: a note-on the
    // engine takes (taken) presses its key; the key's note-off or the
    // channel's all-off lets it go whether the engine takes it or not (a
    // suspended engine drops every event), and whatever engine channel the
    // port maps to now.
    void FollowHostKey(uint8_t status, uint8_t data1, uint8_t data2, int32_t hostPort, bool taken);

private:
    static constexpr int32_t Channels = Engine::MidiChannelCount;
    static constexpr int32_t HostPorts = Engine::HostPortCount;
    static constexpr int32_t PortChannels = 16;
    static constexpr int32_t Keys = 128;
    static constexpr int32_t Controllers = Engine::ControllerCount;
    static constexpr int32_t EditorEvents = Engine::PendingNoteCount;
    // The states of an end the gate keeps: reserved, or owed for want of
    // an entry when the gate started.
    static constexpr uint8_t EndReserved = 1;
    static constexpr uint8_t EndOwed = 2;

    // Reserves the ends of the host's notes the engine holds, of the host's
    // keys pressed, of its pedals down and its bends off centre; those that
    // find no room are owed.
    void ReserveSounding(const Engine& engine);

    // Whether an event that costs cost entries now (and at the flush)
    // finds room beside the ends kept, and one more entry when it
    // reserves an end of its own.
    bool HasRoom(int32_t free, int32_t cost) const
    {
        return free - flushEntries_ - reserved_ - EditorEvents >= cost;
    }
    // A state that ends (a note, a pedal, a bend): its end is always taken
    // and gives its reservation back, or taken with room for it when it is
    // owed; a new one is taken only with room for itself and its end.
    bool AdmitHeldState(uint8_t& held, bool on, int32_t free, int32_t cost);
    void CountFlush(uint32_t* seen, int32_t index);

    bool active_ = false;
    // Ends reserved: keys with a kept note, channels with a kept note since
    // their last all-notes-off, pedals held, bends off centre. Each entry
    // below is 0, EndReserved or EndOwed.
    int32_t reserved_ = 0;
    uint8_t noteOpen_[Channels][Keys] = {};
    // Channels with a note kept since their last all-notes-off.
    uint8_t allOffOpen_[Channels] = {};
    uint8_t holdOn_[Channels][HoldPedalCount] = {};
    uint8_t bendOff_[Channels] = {};
    // What the flush of the current block queues: a controller of a
    // channel, a channel's pitch bend, a channel's data entry.
    int32_t flushEntries_ = 0;
    uint32_t controllerSeen_[Channels][Controllers / 32] = {};
    uint32_t bendSeen_[Channels / 32] = {};
    uint32_t dataEntrySeen_[Channels / 32] = {};
    // The host's keys pressed, a bit a key of a host port's MIDI channel;
    // their ends are reserved on the engine channels the ports map to when
    // the gate starts.
    uint32_t hostKeys_[HostPorts][PortChannels][Keys / 32] = {};
};

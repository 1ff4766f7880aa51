#pragma once
// The ends of host MIDI (note-offs, pedal releases, bend returns,
// all-notes-offs and all-sound-offs) of a block the engine could not take
// them in, because another thread held its lock or because its queue had no
// room for an end owed: the audio thread keeps them here, without waiting
// and without the engine, and hands them to the engine with the next
// block's MIDI, ahead of it. One entry a channel and
// key (a note-off), a channel and pedal, a channel's bend or a channel's
// all-off controller, the latest given for it: what the ends leave is the
// same however often they came, so the store never fills. The host
// interface gives every event port 0; an event of another port is not
// kept. Only the audio thread uses it.

#include "rtas/MidiEnds.h"
#include "script/EventRecords.h"

#include <cstdint>

class KeptMidiEnds {
public:
    // Keeps the event when it is an end of port 0, and answers whether it
    // did; anything else is left out.
    bool Keep(uint8_t status, uint8_t data1, uint8_t data2, int32_t port);
    bool IsEmpty() const { return count_ == 0; }
    // Hands every end kept to the visit, as (status, data1, data2), the
    // note-offs first, and empties the store; an end the visit keeps again
    // stays for the next take.
    template <class Visit> void Take(Visit visit);

private:
    static constexpr int32_t Channels = 16;
    static constexpr int32_t Keys = 128;

    void Mark(uint8_t& slot, uint8_t value);

    int32_t count_ = 0;
    // The status of the note-off kept for a key (a note-off's or a
    // note-on's of velocity 0), 0 when none, and its velocity.
    uint8_t noteStatus_[Channels][Keys] = {};
    uint8_t noteVelocity_[Channels][Keys] = {};
    // A pedal's release value plus one, 0 when none.
    uint8_t hold_[Channels][HoldPedalCount] = {};
    uint8_t bend_[Channels] = {};
    uint8_t allOff_[Channels][AllOffCount] = {};
};

template <class Visit> void KeptMidiEnds::Take(Visit visit)
{
    if (count_ == 0)
        return;
    // Each entry is emptied before its visit, so that an end the visit
    // keeps again waits for the next take.
    auto take = [&](uint8_t& slot) {
        const uint8_t value = slot;
        slot = 0;
        --count_;
        return value;
    };
    for (int32_t c = 0; c < Channels; ++c)
        for (int32_t k = 0; k < Keys; ++k)
            if (noteStatus_[c][k] != 0) {
                const uint8_t status = take(noteStatus_[c][k]);
                visit(uint8_t(status | c), uint8_t(k), noteVelocity_[c][k]);
            }
    for (int32_t c = 0; c < Channels; ++c) {
        for (int32_t h = 0; h < HoldPedalCount; ++h)
            if (hold_[c][h] != 0) {
                const uint8_t value = take(hold_[c][h]);
                visit(uint8_t(EventController | c), HoldPedals[h], uint8_t(value - 1));
            }
        if (bend_[c] != 0) {
            take(bend_[c]);
            visit(uint8_t(EventPitchBend | c), uint8_t(0), uint8_t(64));
        }
        for (int32_t a = 0; a < AllOffCount; ++a)
            if (allOff_[c][a] != 0) {
                take(allOff_[c][a]);
                visit(uint8_t(EventController | c), AllOffControllers[a], uint8_t(0));
            }
    }
}

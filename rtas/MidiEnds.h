#pragma once
// Which host MIDI events end something the engine holds on a channel: a
// note-off (or a note-on of velocity 0) ends the notes of its key, a
// sustain, sostenuto or hold pedal below its middle value the pedal, a bend
// back at its centre the bend, and an all-sound-off or all-notes-off every
// note of the channel (an instrument's system script ends them). What keeps
// the ends of host MIDI and what keeps room for them ask here, so that they
// agree on what an end is.

#include <cstdint>

inline constexpr int32_t HoldPedalCount = 3;
// Sustain, sostenuto and hold 2.
inline constexpr uint8_t HoldPedals[HoldPedalCount] = {64, 66, 69};
inline constexpr int32_t AllOffCount = 2;
// All sound off and all notes off.
inline constexpr uint8_t AllOffControllers[AllOffCount] = {120, 123};
// A pedal is down from this value on.
inline constexpr int32_t PedalDown = 64;
inline constexpr int32_t PitchBendCentre = 8192;

// The index of the controller among HoldPedals, or -1.
int32_t HoldPedalIndex(int32_t controller);
// The index of the controller among AllOffControllers, or -1.
int32_t AllOffIndex(int32_t controller);

struct MidiEnd {
    enum Kind : uint8_t { None, Note, Hold, Bend, AllOff };
    Kind kind = None;
    // The key a note's end ends, or the index of the pedal or the all-off
    // controller.
    int32_t index = 0;
};

// What the event ends on its channel; None for what ends nothing, and for
// a note's end of a key beyond 127.
MidiEnd EndOf(uint8_t status, uint8_t data1, uint8_t data2);

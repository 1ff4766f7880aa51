#pragma once
// One MIDI message between the host interface and the processor.

#include <cstdint>

namespace OV::AB {

constexpr int32_t MidiEventKindMidi = 1;

struct MidiEvent {
    int32_t size = 40;
    // The host event's second word.
    uint32_t word = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t data3 = 0;
    // Always 0 for this host.
    int32_t port = 0;
    int32_t reserved = 0;
    int32_t kind = MidiEventKindMidi;
    // Frame offset within the block (output records).
    int32_t time = 0;
};

} // namespace OV::AB

/*
 * Files each MIDI end in a fixed slot chosen by EndOf, overwriting an earlier one, while Mark
 * counts the slots filled so that emptiness is known without a scan.
 */
#include "rtas/KeptMidiEnds.h"

void KeptMidiEnds::Mark(uint8_t& slot, uint8_t value)
{
    if (slot == 0)
        ++count_;
    slot = value;
}

bool KeptMidiEnds::Keep(uint8_t status, uint8_t data1, uint8_t data2, int32_t port)
{
    if (port != 0 || data1 >= 128 || data2 >= 128)
        return false;
    const int32_t channel = status & 0x0F;
    const MidiEnd end = EndOf(status, data1, data2);
    switch (end.kind) {
    case MidiEnd::Note:
        Mark(noteStatus_[channel][end.index], uint8_t(status & 0xF0));
        noteVelocity_[channel][end.index] = data2;
        break;
    case MidiEnd::Hold:
        // Stored plus one, so that a release value of 0 differs from an empty slot.
        Mark(hold_[channel][end.index], uint8_t(data2 + 1));
        break;
    case MidiEnd::Bend:
        Mark(bend_[channel], 1);
        break;
    case MidiEnd::AllOff:
        Mark(allOff_[channel][end.index], 1);
        break;
    case MidiEnd::None:
        return false;
    }
    return true;
}

/*
 * Sorts a host MIDI event by its status and data bytes into the one thing it ends; the channel
 * bits are masked off, so the channel is left to the caller.
 */
#include "rtas/MidiEnds.h"

#include "script/EventRecords.h"

int32_t HoldPedalIndex(int32_t controller)
{
    for (int32_t h = 0; h < HoldPedalCount; ++h)
        if (controller == HoldPedals[h])
            return h;
    return -1;
}

int32_t AllOffIndex(int32_t controller)
{
    for (int32_t a = 0; a < AllOffCount; ++a)
        if (controller == AllOffControllers[a])
            return a;
    return -1;
}

MidiEnd EndOf(uint8_t status, uint8_t data1, uint8_t data2)
{
    const int32_t type = status & 0xF0;
    if (type == EventNoteOff || (type == EventNoteOn && data2 == 0))
        return data1 < 128 ? MidiEnd{MidiEnd::Note, data1} : MidiEnd{};
    // The first data byte holds the low seven bits: bytes 0 and 64 give 64 * 128 + 0 = 8192, the
    // centre.
    if (type == EventPitchBend)
        return data2 * 128 + data1 == PitchBendCentre ? MidiEnd{MidiEnd::Bend, 0} : MidiEnd{};
    if (type != EventController)
        return {};
    if (const int32_t hold = HoldPedalIndex(data1); hold >= 0)
        return data2 < PedalDown ? MidiEnd{MidiEnd::Hold, hold} : MidiEnd{};
    if (const int32_t allOff = AllOffIndex(data1); allOff >= 0)
        return {MidiEnd::AllOff, allOff};
    return {};
}

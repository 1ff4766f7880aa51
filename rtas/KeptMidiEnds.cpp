#include "rtas/KeptMidiEnds.h"

#include "script/EventRecords.h"

namespace {

constexpr int32_t PitchBendCentre = 8192;
constexpr int32_t PedalOn = 64;

} // namespace

void KeptMidiEnds::Mark(uint8_t& slot, uint8_t value)
{
    if (slot == 0)
        ++count_;
    slot = value;
}

void KeptMidiEnds::Keep(uint8_t status, uint8_t data1, uint8_t data2, int32_t port)
{
    if (port != 0 || data1 >= 128 || data2 >= 128)
        return;
    const int32_t type = status & 0xF0;
    const int32_t channel = status & 0x0F;
    if (type == EventNoteOff || (type == EventNoteOn && data2 == 0)) {
        Mark(noteStatus_[channel][data1], uint8_t(type));
        noteVelocity_[channel][data1] = data2;
        return;
    }
    if (type == EventPitchBend) {
        if (data2 * 128 + data1 == PitchBendCentre)
            Mark(bend_[channel], 1);
        return;
    }
    if (type != EventController)
        return;
    for (int32_t h = 0; h < HoldCount; ++h)
        if (data1 == HoldControllers[h] && data2 < PedalOn)
            Mark(hold_[channel][h], uint8_t(data2 + 1));
    for (int32_t a = 0; a < 2; ++a)
        if (data1 == AllOffControllers[a])
            Mark(allOff_[channel][a], 1);
}

/*
 * Counts the queue entries that the ends of held notes, pedals and bends will need, and refuses
 * events that would use them up. Activate clears the held states and reserves what already sounds;
 * then each block runs BeginBlock and passes its events to Admit. Admit moves reserved_ and
 * flushEntries_, the two sums HasRoom takes off the free entries, while EndsKept only reads the
 * states. FollowHostKey keeps hostKeys_ apart from all this, so it has to run while the gate is
 * off too: the next Activate reads those keys.
 */
#include "rtas/HeldMidiGate.h"

#include "engine/core/MidiIntakeRoom.h"
#include "script/EventRecords.h"

#include <bit>
#include <cstring>

namespace {

bool IsSeen(const uint32_t* bits, int32_t n) { return (bits[n / 32] >> (n % 32)) & 1u; }

bool IsDataEntry(int32_t controller) { return controller == 6 || controller == 38; }

} // namespace

void HeldMidiGate::Activate(const Engine& engine)
{
    active_ = true;
    reserved_ = 0;
    std::memset(noteOpen_, 0, sizeof noteOpen_);
    std::memset(allOffOpen_, 0, sizeof allOffOpen_);
    std::memset(holdOn_, 0, sizeof holdOn_);
    std::memset(bendOff_, 0, sizeof bendOff_);
    // Must come before the reserving: HasRoom subtracts flushEntries_, which an earlier run may
    // have left above 0. hostKeys_ is not cleared, as ReserveSounding needs the keys pressed so
    // far.
    BeginBlock();
    ReserveSounding(engine);
}

void HeldMidiGate::ReserveSounding(const Engine& engine)
{
    const int32_t free = FreeInputEvents(engine);
    // free is read once and reserved_ grows instead, so with room for two ends the first two
    // states are reserved and the third is owed. A state already set is skipped, so two notes on
    // one key count once.
    auto reserve = [&](uint8_t& held) {
        if (held != 0)
            return;
        if (HasRoom(free, 1)) {
            held = EndReserved;
            ++reserved_;
        } else {
            held = EndOwed;
        }
    };
    // The keys a host note-off ends a note of: a host note's, not yet
    // released, and a key the host pressed and has not let go, on the
    // engine channel its port maps to now, which its note-off will reach.
    auto forEachHeldNote = [&](auto visit) {
        for (const NoteRecord* note = engine.notePool.GetHead(); note != nullptr; note = note->next) {
            const int32_t key = note->MatchKey();
            if (note->scriptSlot < 0 && note->release == nullptr && note->channel >= 0 && note->channel < Channels &&
                key >= 0 && key < Keys)
                visit(note->channel, key);
        }
        for (int32_t port = 0; port < HostPorts; ++port)
            for (int32_t portChannel = 0; portChannel < PortChannels; ++portChannel) {
                const int32_t channel = MappedInputChannel(engine, uint8_t(portChannel), port);
                if (channel < 0 || channel >= Channels)
                    continue;
                // Each pass clears the lowest set bit: bit 28 of word 1 is key 60.
                for (int32_t w = 0; w < Keys / 32; ++w)
                    for (uint32_t bits = hostKeys_[port][portChannel][w]; bits != 0; bits &= bits - 1)
                        visit(channel, w * 32 + std::countr_zero(bits));
            }
    };
    forEachHeldNote([&](int32_t channel, int32_t) { reserve(allOffOpen_[channel]); });
    for (int32_t channel = 0; channel < Channels; ++channel) {
        for (int32_t h = 0; h < HoldPedalCount; ++h)
            if (engine.midiControllers[channel][HoldPedals[h]] >= PedalDown)
                reserve(holdOn_[channel][h]);
        if (engine.midiPitchBend[channel] != 0)
            reserve(bendOff_[channel]);
    }
    forEachHeldNote([&](int32_t channel, int32_t key) { reserve(noteOpen_[channel][key]); });
}

void HeldMidiGate::BeginBlock()
{
    flushEntries_ = 0;
    std::memset(controllerSeen_, 0, sizeof controllerSeen_);
    std::memset(bendSeen_, 0, sizeof bendSeen_);
    std::memset(dataEntrySeen_, 0, sizeof dataEntrySeen_);
}

void HeldMidiGate::CountFlush(uint32_t* seen, int32_t index)
{
    if (IsSeen(seen, index))
        return;
    seen[index / 32] |= 1u << (index % 32);
    ++flushEntries_;
}

bool HeldMidiGate::AdmitHeldState(uint8_t& held, bool on, int32_t free, int32_t cost)
{
    if (held != 0 && !on) {
        // An owed end was never counted in reserved_, so it needs room of its own and gives
        // nothing back. A reserved one skips the check, because its entry is already set aside.
        if (held == EndOwed && !HasRoom(free, cost))
            return false;
        reserved_ -= held == EndReserved ? 1 : 0;
        held = 0;
        return true;
    }
    if (held == 0 && on) {
        // The extra entry is for the end: a pedal pressed for the first time in a block needs 2.
        if (!HasRoom(free, cost + 1))
            return false;
        held = EndReserved;
        ++reserved_;
        return true;
    }
    // The state does not change here, as when a held pedal is pressed again, so only the event's
    // own cost counts. An owed end stays owed.
    return HasRoom(free, cost);
}

bool HeldMidiGate::Admit(uint8_t status, uint8_t data1, uint8_t data2, int32_t channel, int32_t free)
{
    if (channel < 0 || channel >= Channels)
        return true;
    const int32_t type = status & 0xF0;
    if (type == EventNoteOn || type == EventNoteOff) {
        if (data1 >= Keys)
            return HasRoom(free, 1);
        uint8_t& open = noteOpen_[channel][data1];
        if (type == EventNoteOff || data2 == 0)
            return AdmitHeldState(open, false, free, 1);
        // A second note on a key that is already kept shares its end, and a
        // note shares the all-notes-off of the channel's notes kept before.
        uint8_t& allOff = allOffOpen_[channel];
        // The first note on a channel needs 3 entries (itself, its note-off, the all-notes-off),
        // another key then 2, and the same key again 1.
        const int32_t ends = (open == 0 ? 1 : 0) + (allOff == 0 ? 1 : 0);
        if (!HasRoom(free, 1 + ends))
            return false;
        open = open == 0 ? EndReserved : open;
        allOff = allOff == 0 ? EndReserved : allOff;
        reserved_ += ends;
        return true;
    }
    if (type == EventPitchBend) {
        // A channel's later bends in the same block cost nothing, as the flush queues one entry
        // for them all.
        const int32_t cost = IsSeen(bendSeen_, channel) ? 0 : 1;
        const bool off = data2 * 128 + data1 != PitchBendCentre;
        if (!AdmitHeldState(bendOff_[channel], off, free, cost))
            return false;
        CountFlush(bendSeen_, channel);
        return true;
    }
    if (type != EventController)
        return HasRoom(free, 1);
    // The engine keeps no controller beyond the MIDI range.
    if (data1 >= Controllers)
        return true;
    // The first controller 6 of a block costs 3, a following 38 costs 2, and a repeated 6 costs 1.
    int32_t cost = IsSeen(controllerSeen_[channel], data1) ? 0 : 1;
    // A data entry may queue its parameter at once and again at the flush.
    if (IsDataEntry(data1))
        cost += 1 + (IsSeen(dataEntrySeen_, channel) ? 0 : 1);
    const int32_t hold = HoldPedalIndex(data1);
    bool admitted;
    if (hold >= 0)
        admitted = AdmitHeldState(holdOn_[channel][hold], data2 >= PedalDown, free, cost);
    else if (AllOffIndex(data1) >= 0)
        admitted = AdmitHeldState(allOffOpen_[channel], false, free, cost);
    else
        admitted = HasRoom(free, cost);
    if (!admitted)
        return false;
    // Counted only once admitted, so a refused event leaves the block's sums untouched.
    CountFlush(controllerSeen_[channel], data1);
    if (IsDataEntry(data1))
        CountFlush(dataEntrySeen_, channel);
    return true;
}

bool HeldMidiGate::EndsKept(uint8_t status, uint8_t data1, uint8_t data2, int32_t channel) const
{
    if (channel < 0 || channel >= Channels)
        return false;
    const MidiEnd end = EndOf(status, data1, data2);
    switch (end.kind) {
    case MidiEnd::Note:
        return noteOpen_[channel][end.index] != 0;
    case MidiEnd::Hold:
        return holdOn_[channel][end.index] != 0;
    case MidiEnd::Bend:
        return bendOff_[channel] != 0;
    // All the all-off controllers share one state per channel, so the index is not used.
    case MidiEnd::AllOff:
        return allOffOpen_[channel] != 0;
    case MidiEnd::None:
        break;
    }
    return false;
}

void HeldMidiGate::FollowHostKey(uint8_t status, uint8_t data1, uint8_t data2, int32_t hostPort, bool taken)
{
    if (hostPort < 0 || hostPort >= HostPorts)
        return;
    uint32_t* keys = hostKeys_[hostPort][status & 0x0F];
    if ((status & 0xF0) == EventNoteOn && data2 != 0) {
        if (taken && data1 < Keys)
            keys[data1 / 32] |= 1u << (data1 % 32);
        return;
    }
    const MidiEnd end = EndOf(status, data1, data2);
    if (end.kind == MidiEnd::Note)
        keys[end.index / 32] &= ~(1u << (end.index % 32));
    else if (end.kind == MidiEnd::AllOff)
        std::memset(keys, 0, sizeof hostKeys_[hostPort][0]);
}

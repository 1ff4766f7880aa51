#pragma once
// A note queued by the editor's keyboard: key 0..127, or 128 pitch bend,
// 129 modulation wheel, 130 program change; -1 marks a free entry.

#include <cstdint>

constexpr int32_t PendingPitchBend = 128;
constexpr int32_t PendingModulation = 129;
constexpr int32_t PendingProgramChange = 130;

struct PendingNoteEntry {
    int32_t channel = 0;
    int32_t key = -1;
    int32_t value = 0;
    // -1 = every slot listening on the channel.
    int32_t target = -1;
};

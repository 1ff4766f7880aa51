#pragma once
// One Emulator III voice over a key range becomes a zone record: its
// sample file, tuning, loop, pan, envelopes, filter and modulations.

#include "converter/hardware/emu/EmuBank.h"

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <cstdint>

// The cutoff in hertz of a filter index, 20000 at most.
int32_t E3FilterCutoff(int32_t index);

// The velocity range of voice slot j of zone entry c of the preset at
// presetAt, held to 0..127. A split at either end, or a pair of range bytes
// with low above high, leaves a slot no velocity: the answer is then false
// and the slot plays nothing.
bool GetE3VelocityRange(int32_t presetAt, const ByteBuffer& image, int32_t c, int32_t j, int32_t& low, int32_t& high);

struct E3ZonePlace {
    int32_t presetAt = 0;
    int32_t voiceArea = 0;
    int32_t voice = 0;
    int32_t lowKeyIndex = 0, highKeyIndex = 0;
    int32_t lowVelocity = 0, highVelocity = 127;
};

// 2 with the zone filled; 1 when the voice's sample has no written file.
int MapEmuE3Zone(CVantrelStruct& zone, const ByteBuffer& image, const FileTable& table, const E3BankLayout& layout,
                 const E3ZonePlace& place);
void MapEmuE3Modulations(int32_t presetAt, const ByteBuffer& image, int32_t voiceAt, CVantrelStruct& zone);

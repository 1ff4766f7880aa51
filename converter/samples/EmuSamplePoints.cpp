/*
 * Works out the frame positions of an Emulator III sample from the byte offsets in its header. The
 * kind byte at 68 decides which of two interleaved sets of fields is read, and each offset is then
 * turned into a frame.
 */
#include "converter/samples/EmuSamplePoints.h"

#include <cstring>

int ClassifyHighNibble(uint8_t byte)
{
    if (byte < 0x40)
        return 1;
    return byte < 0x60 ? 2 : 3;
}

EmuSamplePoints GetE3SamplePoints(const ByteBuffer& bank, int32_t offset)
{
    const bool chunk = offset >= 0 && static_cast<int64_t>(offset) + 4 <= bank.Size() &&
                       std::memcmp(bank.Data() + offset, "E3S1", 4) == 0;
    const int64_t base = chunk ? offset : static_cast<int64_t>(offset) - 9;
    const auto word = [&](int field) {
        const int64_t at = base + field;
        return at >= 0 && at + 4 <= bank.Size() ? bank.GetInt32LE(static_cast<int32_t>(at)) : 0;
    };
    const int64_t kindAt = base + 68;
    const uint8_t kindByte = kindAt >= 0 && kindAt < bank.Size() ? bank.Data()[kindAt] : 0;
    const int kind = ClassifyHighNibble(kindByte);
    // Kind 3 takes the set with the smaller start.
    const bool setA = kind == 1 || (kind == 3 && word(30) < word(34));
    const int first = setA ? 30 : 34;
    // Offsets count from 92 bytes before the first 16-bit frame: 2092 is frame 1000, or 997 as an
    // end.
    const auto frame = [&](int field, int less) { return static_cast<int32_t>((static_cast<int64_t>(word(field)) - 92) / 2 - less); };
    return {frame(first, 0), frame(first + 8, 3), frame(first + 16, 4), frame(first + 24, 3)};
}

#pragma once
// Powers of two in steps of 1/100 octave over nine octaves: entry k holds
// 2^(k/100) for k = 0..901, so that linear interpolation between k and k + 1
// reaches 2^9 at position 900. The pitch kernel of the DBD envelope reads it.

#include <cstdint>

constexpr int32_t OctaveTableSize = 902;

extern float OctaveTable[OctaveTableSize];

// Fills the table; run once at module start-up, before any engine renders.
void InitOctaveTable();

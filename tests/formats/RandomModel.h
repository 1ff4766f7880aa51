#pragma once
// Seeded random multis for the round trips: every field the multi, rack
// slot, instrument, group, voice group, zone, loop and effect elements
// store, set to values a load keeps as they are (valid indexes, ranges and
// loops inside the samples, outputs in use, effects their chains accept),
// with texts of chosen bytes.

#include "engine/core/Engine.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct RandomModelOptions {
    int slots = 3;
    int instrumentsPerSlot = 2;
    // Every slot a bank (else each one by chance).
    bool banksOnly = false;
    int groups = 3;
    int zones = 5;
    // The bytes texts are made of.
    std::vector<unsigned char> textBytes;
};

// Bytes 0x01..0xFF; bytes 0x20..0xFF with line feed and carriage return
// (what an XML reader takes without a tab or other control byte).
std::vector<unsigned char> AllTextBytes();
std::vector<unsigned char> XmlTextBytes();

// Fills the engine's rack (reset first) from the seed; zones play the
// sample files given (16-bit WAVs at the engine's rate). The scripts are
// compiled and started, as a load leaves them.
void FillRandomMulti(Engine& engine, uint32_t seed, const std::vector<std::string>& samples,
                     const RandomModelOptions& options);

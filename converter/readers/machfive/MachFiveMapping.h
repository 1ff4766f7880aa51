#pragma once
// One keygroup record of a program, with its program header and
// performance block, as one zone record of the converter: the sample file
// where the search settled it, ranges, tune, levels, the three envelopes, the
// filter, and the modulation slots with the LFO records they share.

#include "converter/files/ByteBuffer.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/machfive/MachFiveLayout.h"

#include <array>
#include <string_view>

// Which LFO record each of the four (program A and B, keygroup A and B)
// has become for one zone, 0 for none, and how many were met.
struct MachFiveLfoAssignment {
    std::array<int, 4> numbers{};
    int count = 0;
};

// Fills the zone from a keygroup that names a sample (as the walk gave
// it), playing samplePath: where the search settled the sample the
// keygroup names. The performance block is read from performance at base
// when it begins with "perf". Always 2.
int MapMachFiveZone(CVantrelStruct& zone, const ByteBuffer& program, const ByteBuffer& performance,
                    std::u16string_view samplePath, const MachFiveKeygroup& keygroup, int32_t base);

// The modulation slots, velocity and key amounts of a keygroup.
void MapMachFiveModulations(CVantrelStruct& zone, const ByteBuffer& program, int32_t keygroup);

// One modulation slot: false when unused (code 0 or amount 0); else the
// source, its controller and the amount times 127.
bool ReadMachFiveModSlot(int32_t slot, const ByteBuffer& program, CMod& mod);

// The LFO record a source code 4 to 15 stands for: its index among the
// four, and where it lies.
void LocateMachFiveLfo(int code, int32_t keygroup, int& index, int32_t& record);

// Points the modulation at the zone's LFO for the code's record, taking
// the record into the next free LFO at its first use. Whether the
// modulation is to be added: not once four records have been met, and
// not for the third record, for which the zone has no LFO.
bool AssignMachFiveLfo(CVantrelStruct& zone, const ByteBuffer& program, CMod& mod, MachFiveLfoAssignment& lfos,
                       int32_t keygroup, int code);

// Copies an LFO record into LFO number 1 or 2 of the zone (3: nothing).
void FillMachFiveLfo(CVantrelStruct& zone, const ByteBuffer& program, int32_t record, int number);

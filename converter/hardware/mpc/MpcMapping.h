#pragma once
// The zones of an MPC program: the walk over the 64 pad notes (35 to 98),
// where runs of notes with byte-identical records share one key range and
// each record's mode names the sounds that play, and the mapper that makes
// one zone record of a sound over a key and velocity range.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <vector>

constexpr int MpcFirstNote = 35;
constexpr int MpcLastNote = 98;

// One zone of the walk: the note record that names the sound and the
// rectangle it plays over.
struct MpcZone {
    int32_t record;
    int sound;
    int lowKey, highKey, lowVelocity, highVelocity;
};

// The zones of the program whose bytes start at program and run for size
// bytes. Note numbers above 98 are ignored, and records past the program's
// bytes end the walk.
std::vector<MpcZone> WalkMPCNotes(const ByteBuffer& container, int32_t program, int32_t size);

// Fills the zone for the sound of the note record (its sample-table row s)
// over the rectangle; 0 when the row is empty (a sound that was not
// written), 2 otherwise.
int MapMPCZone(CVantrelStruct& zone, const ByteBuffer& container, const FileTable& table, const MpcZone& place);

#pragma once
// SampleCell instruments laid onto a zone table of 8 planes x 128 keys x 128
// velocities, cut into rectangles, and each rectangle mapped to a zone
// record. Every offset, count and size read from the bank buffer is checked:
// nothing is read outside it and the table is never indexed outside its
// planes.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// SampleCell numbers: big-endian when the bank (offset 512) starts with
// "FORM", else little-endian; 16-bit values signed.
struct SampleCellReaders {
    const ByteBuffer& buffer;
    bool bigEndian = true;
    int R16(int64_t offset) const;
    int32_t R32(int64_t offset) const;
};
SampleCellReaders SampleCellReadersOf(const ByteBuffer& buffer);

constexpr int SampleCellPlanes = 8;

// A cell: offsets in the bank buffer of the KeyS entry, the velocity layer
// (below 1: empty) and the instrument's FILP chunk, the layer's slot, the
// written-files row, and 1 for a stereo instrument.
struct SampleCellCell {
    int32_t keyS = -1;
    int32_t layer = -1;
    int32_t filp = -1;
    int32_t slot = -1;
    int32_t row = -1;
    int32_t stereo = -1;
};

class SampleCellZoneTable {
public:
    SampleCellZoneTable() : cells_(std::size_t(SampleCellPlanes) * 128 * 128) {}
    void Reset() { std::fill(cells_.begin(), cells_.end(), SampleCellCell{}); }
    SampleCellCell& At(int plane, int key, int velocity)
    {
        return cells_[(std::size_t(plane) * 128 + std::size_t(key)) * 128 + std::size_t(velocity)];
    }
    const SampleCellCell& At(int plane, int key, int velocity) const
    {
        return cells_[(std::size_t(plane) * 128 + std::size_t(key)) * 128 + std::size_t(velocity)];
    }

private:
    std::vector<SampleCellCell> cells_;
};

// One rectangle of a plane.
struct SampleCellZone {
    int plane = 0;
    int lowKey = 0, highKey = 0;
    int lowVelocity = 0, highVelocity = 0;
};

// What one instrument of the bank gives: its name and rectangles, with the
// offset of its general-parameter block in the bank buffer (-1 when the
// instrument has none).
struct SampleCellInstrument {
    bool found = false;
    std::u16string name;
    int32_t general = 0;
    std::vector<SampleCellZone> zones;
};

// Lays instrument b of the bank (its FILP entry and InsP entry at the given
// offsets) onto the table and cuts the table into rectangles.
SampleCellInstrument LaySampleCellInstrument(const SampleCellReaders& read, int32_t bankEntry, int32_t placement,
                                             const FileTable& files, SampleCellZoneTable& table,
                                             SampleCellZoneTable& copy);

// Fills the zone of one rectangle from the cell at (plane, lowest key,
// highest velocity): 2.
int MapSampleCellZone(const SampleCellReaders& read, CVantrelStruct& zone, const SampleCellZone& rectangle,
                      const SampleCellZoneTable& table, const FileTable& files, int32_t general);

// The waveform index of a SampleCell LFO waveform; fallback for values
// without one.
int SampleCellWaveform(int value, int fallback);

#pragma once
// The layered zone table of a Kurzweil program: 32 planes of 128 keys x 128
// velocities, each cell naming the sample a layer's keymap plays there. A
// layer takes the first plane free over its whole key and velocity
// rectangle, so overlapping layers stack; the table is then cut into
// rectangles that play one sample.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/hardware/kurzweil/KurzweilMapping.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int KurzweilPlanes = 32;

class KurzweilZoneTable {
public:
    KurzweilZoneTable() : cells_(static_cast<std::size_t>(KurzweilPlanes) * 128 * 128) {}

    KurzweilCell& At(int plane, int key, int velocity) { return cells_[Index(plane, key, velocity)]; }
    const KurzweilCell& At(int plane, int key, int velocity) const { return cells_[Index(plane, key, velocity)]; }
    // Every cell empty again.
    void Clear() { std::fill(cells_.begin(), cells_.end(), KurzweilCell{}); }

private:
    static std::size_t Index(int plane, int key, int velocity)
    {
        return (static_cast<std::size_t>(plane) * 128 + static_cast<std::size_t>(key)) * 128 +
               static_cast<std::size_t>(velocity);
    }
    std::vector<KurzweilCell> cells_;
};

// The sample object of every ID 0..1023 (the first of its ID), 0 for none,
// so that a program's keys look their samples up without a walk each.
using KurzweilSampleIndex = std::array<int32_t, 1024>;
KurzweilSampleIndex IndexKurzweilSamples(const ByteBuffer& file);

struct KurzweilTableFill {
    bool written = false; // a cell was written
    bool keySeen = false; // a keymap slot walked its keys
};

// Lays the layers of the program whose block is given onto the table (all
// empty at the call). Keys whose sample has no row in the written-files
// table (an empty name) stay empty.
KurzweilTableFill BuildKurzweilZoneTable(const ByteBuffer& file, int32_t programBlock, KurzweilZoneTable& table,
                                         const FileTable& written, const KurzweilSampleIndex& samples);

struct KurzweilRectangle {
    int plane, lowKey, highKey, lowVelocity, highVelocity;
};

// The table cut into rectangles, plane by plane, key by key, velocity by
// velocity: each runs up the velocities of its first key while they hold
// its sample, then up the keys while every velocity of the run does.
std::vector<KurzweilRectangle> FindKurzweilRectangles(const KurzweilZoneTable& table);

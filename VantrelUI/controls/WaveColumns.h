#pragma once
// A waveform drawn as one vertical line per pixel column from a table of
// {minimum, maximum} pairs (values in −1..1 about a centre row), each column
// joined to the one before it where the two do not overlap.

#include "uia/src/graphics/Image.h"

#include <cstdint>
#include <span>

struct WaveColumn {
    float minimum = 0.0f;
    float maximum = 0.0f;
};

// The rows [top, bottom) that a column covers: its two values at
// centre − trunc(value × half height), ordered, one row when they meet. The
// products are held to the 32-bit range (and NaN to 0), so any value a host
// stores gives rows. A column whose minimum lies above its maximum holds no
// frame (a block past the sample's end keeps its empty peak) and covers no
// row: it is drawn as nothing, and no join reaches it.
struct WaveColumnRows {
    int64_t top, bottom;
    bool empty = false;
};
WaveColumnRows RowsOfColumn(const WaveColumn& column, int64_t centre, float halfHeight);

// Draws the columns of the table that show in the image's visible area,
// column i at x = left + i, the one before the first visible column taken
// for the first join.
void DrawWaveColumns(OV::UIA::Image& image, int64_t left, int64_t centre, float halfHeight,
                     std::span<const WaveColumn> columns, uint32_t colour);

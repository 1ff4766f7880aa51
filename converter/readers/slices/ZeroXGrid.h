#pragma once
// Zero-X grid files (".zgr"): a slice grid that names a WAV file. Every
// field lies at a fixed distance from a tag, the first place where the
// tag's bytes occur (a tag at byte 0 counts as absent); the stored slice
// positions are exclusive-or a mask made from the grid's key.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

// The byte of the tempo, a 64-bit float; a grid shorter than this and the
// tempo holds no tempo.
constexpr int32_t ZeroXTempoOffset = 31;
constexpr int32_t ZeroXShortestGrid = ZeroXTempoOffset + 8;

// The stored position count (0 when "Positions" is absent or the count lies
// past the end, never negative) and the tag's place.
int32_t ReadZeroXPositions(const ByteBuffer& grid, int32_t& tagPosition);
// How many positions the bytes after the tag hold.
int32_t ZeroXPositionsAvailable(const ByteBuffer& grid, int32_t tagPosition);
// Position i as stored (before the mask).
int32_t ReadZeroXStoredPosition(const ByteBuffer& grid, int32_t tagPosition, int32_t index);
// The mask: the low 32 bits of the square of the key (0 when "Zero-X Grid"
// is absent or its key lies past the end).
uint32_t ReadZeroXGrid(const ByteBuffer& grid);
// The sample file the grid names, else the file of that name beside the
// grid, else empty (also when the path's length reaches past the end).
std::u16string ReadZeroXWavPath(std::u16string_view gridPath, const ByteBuffer& grid);

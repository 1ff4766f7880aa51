/*
 * Measures how many keys or velocities a keygroup or zone shares with its neighbours at each end
 * of its range. Both public functions work alike: the id bytes choose between the chunked and the
 * fixed record layout, a walk in equal steps collects the neighbours' ranges, and Overlaps
 * compares them with the range asked for. Byte gives 0 for an offset outside the buffer, and each
 * walk stops where the buffer ends.
 */
#include "converter/hardware/akai/AkaiOverlaps.h"

#include "converter/samples/AkaiNames.h"
#include "converter/files/ChunkFinder.h"

#include <vector>

namespace akai {

namespace {

struct Range {
    int low = 0;
    int high = 0;
};

int Byte(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
}

bool HasId(const ByteBuffer& buffer, int64_t offset, const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (offset + i < 0 || offset + i >= buffer.Size() || buffer.Data()[offset + i] != uint8_t(id[i]))
            return false;
    return true;
}

// Whole length of a chunk: the size field at byte 4 plus the 8 header bytes, so a size of 46 gives
// 54. The size is taken as unsigned, as a negative step would send a walk backwards.
int64_t ChunkSpan(const ByteBuffer& buffer, int64_t chunk)
{
    return chunk + 8 <= buffer.Size() ? int64_t(static_cast<uint32_t>(buffer.GetInt32LE(int32_t(chunk + 4)))) + 8 : 8;
}

// The overlaps of the given range with the neighbours', as both measures
// count them: the first neighbour across each end, touching ranges and
// ranges inside the given one not counted.
bool Overlaps(const Range& own, const std::vector<Range>& neighbours, int& low, int& high)
{
    bool found = false;
    // For an own range of 40..60, a neighbour at 30..45 gives low = 45 - 40 + 1 = 6, the shared
    // values 40 to 45. The first match in file order wins, not the widest.
    for (const Range& n : neighbours)
        if (n.low < own.low && n.high > own.low) {
            low = n.high - own.low + 1;
            found = true;
            break;
        }
    // At the upper end a neighbour at 55..70 gives high = 60 - 55 + 1 = 6.
    for (const Range& n : neighbours)
        if (n.low < own.high && n.high > own.high) {
            high = own.high - n.low + 1;
            return true;
        }
    return found;
}

} // namespace

bool AkaiKeyOverlap(const ByteBuffer& buffer, int32_t program, int32_t keygroup, int& low, int& high)
{
    low = high = 0;
    const bool chunked = HasId(buffer, keygroup, "kgrp");
    int count;
    int64_t first, spacing;
    int keys;
    if (chunked) {
        // The high byte is signed: a count with its top bit set turns negative, and the walk below
        // then finds no neighbours.
        count = Byte(buffer, int64_t(program) + 10) + static_cast<int8_t>(Byte(buffer, int64_t(program) + 11)) * 256;
        first = FindChunk(buffer, u"kgrp", program);
        // The given keygroup's span serves as the step for the whole walk, which therefore relies
        // on adjacent "kgrp" chunks of equal length.
        spacing = ChunkSpan(buffer, keygroup);
        keys = 20;
    } else {
        count = Byte(buffer, int64_t(program) + 42) + static_cast<int8_t>(Byte(buffer, int64_t(program) + 43)) * 256;
        // A keygroup record starts with the byte 2; where the first one is found, at 150 or 192,
        // gives the length of the program header and of each keygroup.
        spacing = Byte(buffer, int64_t(program) + 150) == 2 ? 150 : Byte(buffer, int64_t(program) + 192) == 2 ? 192 : 0;
        // Without a keygroup stride the program has no keygroups to measure.
        if (spacing == 0)
            return false;
        first = int64_t(program) + spacing;
        keys = 3;
    }
    if (first < 0)
        return false;
    std::vector<Range> neighbours;
    for (int k = 0; k < count; ++k) {
        const int64_t at = first + spacing * k;
        // The walk ends where the buffer does.
        if (at + keys + 2 > buffer.Size())
            break;
        if (at != keygroup)
            neighbours.push_back({Byte(buffer, at + keys), Byte(buffer, at + keys + 1)});
    }
    const Range own{Byte(buffer, int64_t(keygroup) + keys), Byte(buffer, int64_t(keygroup) + keys + 1)};
    return Overlaps(own, neighbours, low, high);
}

bool AkaiVelocityOverlap(const ByteBuffer& buffer, int32_t keygroup, int32_t zone, int zoneNumber, int& low, int& high)
{
    low = high = 0;
    const bool chunked = HasId(buffer, keygroup, "kgrp") && HasId(buffer, zone, "zone");
    const int64_t first = chunked ? FindChunk(buffer, u"zone", int64_t(keygroup) + 8) : int64_t(keygroup) + 34;
    const int64_t spacing = chunked ? ChunkSpan(buffer, zone) : 24;
    const int velocities = chunked ? 42 : 12;
    if (first < 0)
        return false;
    std::vector<Range> neighbours;
    for (int z = 0; z < 4; ++z) {
        const int64_t at = first + spacing * z;
        if (at + velocities + 2 > buffer.Size())
            break;
        // The own zone is left out by its number while its range is read through its offset, so
        // zoneNumber and zone must name the same record.
        if (z == zoneNumber)
            continue;
        const std::u16string name = chunked ? buffer.GetText(1, int32_t(at + 10), Byte(buffer, at + 9))
                                            : AkaiNameToString(buffer, int32_t(at));
        const Range range{Byte(buffer, at + velocities), Byte(buffer, at + velocities + 1)};
        if (!name.empty() && range.low != range.high)
            neighbours.push_back(range);
    }
    const Range own{Byte(buffer, int64_t(zone) + velocities), Byte(buffer, int64_t(zone) + velocities + 1)};
    return Overlaps(own, neighbours, low, high);
}

} // namespace akai

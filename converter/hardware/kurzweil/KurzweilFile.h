#pragma once
// Kurzweil library files (".krz", ".k25", ".k26"): reading one whole from a
// FAT16 medium, the 512-byte prefix every Kurzweil source carries in memory,
// and the lookups over the file's objects. File fields are big-endian and
// offsets are into the file image (the buffer without its prefix). Every
// walk is bounded by the object area and the buffer: a block word of 0 or
// above, an unknown segment tag, or an offset past the data ends it.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t KurzweilPrefixSize = 512;
constexpr int32_t KurzweilFirstBlock = 32;

constexpr int KurzweilProgramType = 0x90;
constexpr int KurzweilKeymapType = 0x94;
constexpr int KurzweilSampleType = 0x98;

constexpr int KurzweilProgramTag = 8;
constexpr int KurzweilLayerTag = 9;
constexpr int KurzweilCalibrationTag = 64;

// Reads the file named (its last path component) from the folder at
// directorySector (3 or less: the root directory) of the FAT volume at the
// medium's start. The output holds the prefix, which carries the first 31
// bytes of the directory entry, then the file in whole sectors (contiguous)
// or whole clusters (fragmented). Answers 2, the failing read's result, or
// 1 with a log line when no entry matches or the entry's chain or size does
// not fit the volume.
int ReadKurzweil(std::u16string_view volume, ByteBuffer& output, std::u16string_view fileName,
                 int64_t directorySector);

// Puts 512 zero bytes in front of the buffer, the first up to 8 characters
// of the name at their start.
void AddKurzweilPrefix(ByteBuffer& buffer, std::u16string_view name);

// The end of the object area (file offset 4), held to the buffer.
int32_t KurzweilObjectAreaEnd(const ByteBuffer& file);

// Calls visit(block) for each block of the object area, from offset 32 on,
// until visit answers false or the walk ends.
template <class Visit>
void ForEachKurzweilBlock(const ByteBuffer& file, Visit&& visit)
{
    const int32_t end = KurzweilObjectAreaEnd(file);
    for (int64_t block = KurzweilFirstBlock; block + 5 < end;) {
        if (!visit(static_cast<int32_t>(block)))
            return;
        // Blocks in use carry negative words; any other word ends the chain.
        const auto word = static_cast<int32_t>(file.GetUInt32BE(static_cast<int32_t>(block)));
        if (word >= 0)
            return;
        block -= word;
    }
}

int KurzweilObjectType(const ByteBuffer& file, int32_t block);
int KurzweilObjectId(const ByteBuffer& file, int32_t block);
// The object's data start, block + 8 + the data offset; -1 when it lies
// outside the file.
int32_t KurzweilDataStart(const ByteBuffer& file, int32_t block);
std::u16string KurzweilObjectName(const ByteBuffer& file, int32_t block);

// The first block of the type byte and the ID; 0 when none.
int32_t FindKurzweilObject(const ByteBuffer& file, int id, int type);
int32_t FindKurzweilSample(const ByteBuffer& file, int id);

// A segment's length by its tag; 0 for the end tag and unknown tags.
int32_t KurzweilSegmentSize(int tag);
// The first segment of the tag after the one at position, skipping one
// segment at a time; -1 when the list ends first (a zero or unknown tag, a
// segment that does not fit the file) or, for any other tag, at the next
// layer's segment: a layer's segments are never another layer's.
int32_t FindKurzweilSegment(const ByteBuffer& file, int32_t position, int tag);

// True when the eight level offsets at position read 16, 14, ..., 2: every
// velocity level uses the one table after them.
bool HasSingleVelocityLevel(const ByteBuffer& file, int32_t position);
// The start of velocity level i's entry table of the keymap whose data
// starts at data; -1 when it lies outside the file.
int32_t KurzweilLevelTable(const ByteBuffer& file, int32_t data, int level);

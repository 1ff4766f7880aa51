#pragma once
// Roland S-50 and S-550 data (".out"/".sdk" files, 12-bit packed, or a
// disk's area read whole) turned into a Roland object image: the patches
// become patches, each tone in use one partial with one sample, and the
// tone's wave data that sample's data.

#include "converter/files/ByteBuffer.h"

#include <string>
#include <string_view>

// Bytes of a file that come before its patches.
constexpr int32_t RolandS50FileHeader = 0xFC00;
// Sectors of one S-550 disk's area on a medium.
constexpr int32_t RolandS50DiskSectors = 1748;

// With a file path, reads the file into source first (a file of no more
// than 0xFC00 bytes is refused, logged). 2 with the image in source; 1 when
// no patch has a name or the file cannot be used.
int ReadRolandS50(std::u16string_view path, std::u16string_view name, ByteBuffer& source);
// The image patch index that ReadRolandS50 gives the disk area's patch
// record at byte offset (16 records of 256 bytes): the named records before
// it are counted. -1 when the offset names no such record or it has no
// name.
int RolandS50PatchIndex(const ByteBuffer& area, int64_t offset);
// The 16 bytes at position: bytes below 32 or above 125 as spaces,
// trailing spaces removed.
std::u16string GetRolandS50Name(const ByteBuffer& buffer, int32_t position);
// Every 3 bytes b0 b1 b2 become the words b0 * 256 + (b1 & 0xF0) and
// b2 * 256 + (b1 & 0x0F) * 16 (little-endian), padded to a multiple of
// 9216 bytes.
void UnpackRolandS50Samples(ByteBuffer& buffer);
// Fills the cluster counts of the image's partial, patch, performance and
// volume directory entries from the objects below them.
void RecomputeRolandObjectSizes(ByteBuffer& image);

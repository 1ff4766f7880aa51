#pragma once
// The two clipboard blocks, little-endian:
//   zone block:  n, 12 zero bytes, n zone records of 592 bytes, m, 12 zero
//                bytes, m slice entries of 8 bytes;
//   group block: g, 12 zero bytes, g group images of 49116 bytes, then the
//                zone block's two sections.
// A block comes from any process of the user and is read as outside input:
// its size must match its counts before anything is read, every record and
// image must hold what the patch reader would accept, and the slice stream
// must be headers naming records, each followed by its slices in ascending
// order inside the record's sample. A block that fails is refused whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ClipboardContents;

constexpr size_t ZoneClipRecordSize = 592;
constexpr size_t ClipSliceEntrySize = 8;
constexpr size_t ClipCountHeaderSize = 16;

std::vector<uint8_t> WriteZoneBlock(const ClipboardContents& contents);
std::vector<uint8_t> WriteGroupBlock(const ClipboardContents& contents);
// Fill the emptied holder from a block; false, with the holder empty, when
// the block is refused.
bool ReadZoneBlock(std::span<const uint8_t> block, ClipboardContents& contents);
bool ReadGroupBlock(std::span<const uint8_t> block, ClipboardContents& contents);

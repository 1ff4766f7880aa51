#pragma once
// An Ensoniq EPS/ASR instrument held in one buffer: a 512-byte header block
// (a host file's own, zeros from a disk) followed by the instrument's blocks
// as stored. The accessors here read its size fields, object pointers and
// word addresses; every object they answer lies wholly inside the buffer.
// The disk reader follows the instrument's block chain through the
// allocation table.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t EnsoniqHeaderBlock = 512;
// The object numbers of the pointer table: layers 0..7 and wavesamples 1..127.
constexpr int EnsoniqFirstLayerObject = 10;
constexpr int EnsoniqLayers = 8;
constexpr int EnsoniqWavesampleObjectBase = 18;
constexpr int EnsoniqWavesamples = 127;
constexpr int EnsoniqKeys = 88;
// The bytes of each record kind that the readers look at.
constexpr int32_t EnsoniqLayerBytes = 48 + 2 * EnsoniqKeys;
constexpr int32_t EnsoniqPitchTableBytes = 36 + 2 * EnsoniqKeys;
constexpr int32_t EnsoniqWavesampleHeader = 288;

// The 4-byte size field at offset: s2 * 65536 + s3 * 256 + s0 * 16 + (s1 >> 4).
int32_t GetEnsoniqSize(const ByteBuffer& buffer, int32_t offset);
// The offset that object pointer k of the instrument names; 512 ("no
// object") when its three bytes are zero.
int32_t GetEnsoniqPointer(const ByteBuffer& buffer, int object);
// The object's offset when it is present and its first `bytes` bytes lie in
// the buffer; 0 otherwise (absent).
int32_t FindEnsoniqObject(const ByteBuffer& buffer, int object, int32_t bytes);
// The wavesample's record (n = 1..127) or layer's record (0..7), or 0.
int32_t FindEnsoniqWavesample(const ByteBuffer& buffer, int n);
int32_t FindEnsoniqLayer(const ByteBuffer& buffer, int layer);
// The word address spread over bytes offset, offset + 2 and offset + 4:
// (a * 256 + b) * 128 + (c >> 1).
int32_t GetEnsoniqAddress(const ByteBuffer& buffer, int32_t offset);
// The sample-rate table in kHz by index 0..100 (100 - the rate code);
// indexes outside it count as 100.
float GetEnsoniqSampleRate(int index);
// The rate in hertz of a wavesample's rate code (codes above 100 as 100).
int32_t EnsoniqRateHz(int code);

// count 512-byte blocks of the disk from block start, as ReadDiskSectors
// reads sectors, wherever the device places the disk's first block.
int ReadEnsoniqBlocks(std::u16string_view device, int64_t start, int32_t count, ByteBuffer& buffer);

// Reads the instrument starting at first block (0: block 3) of the device
// into the buffer. Always 2: a first block that cannot be read leaves 512
// zero bytes. The instrument ends where its chain is cut or the medium ends,
// whatever its size field claims (logged), so that nothing sized by the
// instrument outgrows what the medium holds.
int ReadEnsoniq(std::u16string_view device, ByteBuffer& buffer, int32_t firstBlock);
// The chain of count blocks from first through the allocation table into
// blocks; the first block when every next block is one more, else -1. A
// chain that returns to one of its blocks ends before it (logged).
int32_t IsEnsoniqChainContiguous(std::u16string_view device, int32_t first, int32_t count,
                                 std::vector<int32_t>& blocks);
// Reads the blocks of the list in runs of consecutive numbers, block k of
// the list to 512 + 512 * k of the buffer, up to the first block the medium
// does not hold; the buffer ends after the last byte read. Always 2.
int ReadEnsoniqChain(std::u16string_view device, const std::vector<int32_t>& blocks, ByteBuffer& buffer);

/*
 * Loads an instrument from a disk or image into one buffer and finds the records inside it.
 * ReadEnsoniq takes the size from the first block, has IsEnsoniqChainContiguous follow the
 * allocation table, then reads in one go or, for a chain with gaps or a cut, run by run through
 * ReadEnsoniqChain. Either way HoldEnsoniqToRead shortens the buffer to the bytes that arrived.
 * The finders rely on that length: they turn an object number into an offset and answer 0 when the
 * record would pass the buffer's end.
 */
#include "converter/hardware/ensoniq/EnsoniqInstrument.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace {

constexpr int32_t BlockBytes = 512;
constexpr int32_t AllocationStart = 5;
// An entry takes 3 bytes, so 170 of them fill 510 bytes of a block and the last 2 belong to no
// entry.
constexpr int32_t EntriesPerBlock = 170;
// Counted from the buffer's start, header block included: the pointer of object k lies at 572 + 4
// * k, that of wavesample 1 (object 19) at 648.
constexpr int32_t PointerTable = 572;

// The values rise up to index 98 and then break off: 44.1 and 48 kHz stand at 99 and 100, for rate
// codes 1 and 0, so the table can't be searched as a sorted one.
constexpr std::array<float, 101> RateTable = {
    6.25f, 6.31f, 6.38f, 6.44f, 6.51f, 6.58f, 6.65f, 6.72f, 6.79f, 6.87f, 6.94f, 7.02f, 7.1f,  7.18f, 7.27f,
    7.35f, 7.4f,  7.5f,  7.6f,  7.7f,  7.8f,  7.9f,  8.0f,  8.1f,  8.2f,  8.3f,  8.4f,  8.6f,  8.7f,  8.8f,
    8.9f,  9.1f,  9.2f,  9.3f,  9.5f,  9.6f,  9.8f,  9.9f,  10.1f, 10.2f, 10.4f, 10.6f, 10.8f, 11.0f, 11.2f,
    11.4f, 11.6f, 11.8f, 12.0f, 12.3f, 12.5f, 12.8f, 13.0f, 13.3f, 13.6f, 13.9f, 14.2f, 14.5f, 14.9f, 15.2f,
    15.6f, 16.0f, 16.4f, 16.9f, 17.4f, 17.9f, 18.4f, 18.9f, 19.5f, 20.2f, 20.8f, 21.6f, 22.3f, 23.1f, 24.0f,
    25.0f, 26.0f, 27.2f, 28.4f, 29.8f, 31.3f, 32.9f, 34.7f, 36.8f, 39.1f, 41.7f, 44.6f, 48.1f, 52.1f, 56.8f,
    62.5f, 69.4f, 78.1f, 89.3f, 104.0f, 125.0f, 156.0f, 208.0f, 312.0f, 44.1f, 48.0f};

int Byte(const ByteBuffer& buffer, int32_t at) { return buffer.GetIntLE(at, 1); }

// Cuts the buffer to its first read bytes, with a log line when that leaves
// some out.
void HoldEnsoniqToRead(ByteBuffer& buffer, int32_t read)
{
    if (read >= buffer.Size())
        return;
    // Both counts include the header block, which is taken off here so that the log speaks of the
    // instrument's own bytes.
    WriteLogLine(u"Ensoniq: " + TextUtil::IntToString(read - EnsoniqHeaderBlock) + u" of the instrument's " +
                 TextUtil::IntToString(buffer.Size() - EnsoniqHeaderBlock) + u" bytes were read; the rest is left out");
    buffer.Resize(read);
}

} // namespace

int32_t GetEnsoniqSize(const ByteBuffer& buffer, int32_t offset)
{
    // The bytes 0x20, 0x10, 0x00, 0x12 give 0 + 18 * 256 + 32 * 16 + 1 = 5121.
    return Byte(buffer, offset + 2) * 65536 + Byte(buffer, offset + 3) * 256 + Byte(buffer, offset) * 16 +
           (Byte(buffer, offset + 1) >> 4);
}

int32_t GetEnsoniqPointer(const ByteBuffer& buffer, int object)
{
    return buffer.GetPackedShifted(PointerTable + 4 * object) + EnsoniqHeaderBlock;
}

int32_t FindEnsoniqObject(const ByteBuffer& buffer, int object, int32_t bytes)
{
    // The pointer's 4 bytes must lie in the buffer before they are read; the 64-bit product keeps
    // a large object number from overflowing.
    if (object < 0 || PointerTable + 4 * int64_t(object) + 4 > buffer.Size())
        return 0;
    const int32_t at = GetEnsoniqPointer(buffer, object);
    if (at == EnsoniqHeaderBlock || int64_t(at) + bytes > buffer.Size())
        return 0;
    return at;
}

int32_t FindEnsoniqWavesample(const ByteBuffer& buffer, int n)
{
    // Without this check number 0 would read the pointer of object 18, which belongs to no
    // wavesample.
    if (n < 1 || n > EnsoniqWavesamples)
        return 0;
    return FindEnsoniqObject(buffer, EnsoniqWavesampleObjectBase + n, EnsoniqWavesampleHeader);
}

int32_t FindEnsoniqLayer(const ByteBuffer& buffer, int layer)
{
    if (layer < 0 || layer >= EnsoniqLayers)
        return 0;
    return FindEnsoniqObject(buffer, EnsoniqFirstLayerObject + layer, EnsoniqLayerBytes);
}

int32_t GetEnsoniqAddress(const ByteBuffer& buffer, int32_t offset)
{
    // The bytes 1, 2 and 6 at offsets 0, 2 and 4 give (256 + 2) * 128 + 3 = 33027.
    return (Byte(buffer, offset) * 256 + Byte(buffer, offset + 2)) * 128 + (Byte(buffer, offset + 4) >> 1);
}

float GetEnsoniqSampleRate(int index)
{
    return RateTable[static_cast<std::size_t>(index >= 0 && index <= 100 ? index : 100)];
}

int32_t EnsoniqRateHz(int code)
{
    // The code is capped first because a negative index would pick entry 100, 48 kHz, instead of
    // entry 0. Rounding is needed as 44.1f * 1000 falls just short of 44100.
    return static_cast<int32_t>(std::lround(GetEnsoniqSampleRate(100 - std::min(code, 100)) * 1000.0));
}

int ReadEnsoniqBlocks(std::u16string_view device, int64_t start, int32_t count, ByteBuffer& buffer)
{
    if (count <= 0 || !IsEnsoniqGkhImage(device))
        return ReadDiskSectors(device, start, count, buffer);
    ByteBuffer sectors;
    // The disk's blocks begin 58 bytes into such an image, so each one straddles two sectors and
    // count blocks need one sector more.
    const int result = ReadDiskSectors(device, start, count + 1, sectors);
    buffer.Free();
    // For one block, 1024 bytes read less 58 leave 966, held to 512. A short read gives fewer, and
    // with none the buffer stays freed: callers here judge a read by the buffer's size.
    const int32_t bytes = std::clamp(sectors.Size() - EnsoniqGkhPrefix, 0, count * BlockBytes);
    if (bytes > 0) {
        buffer.Allocate(bytes);
        ByteBuffer::CopyBytes(sectors, EnsoniqGkhPrefix, bytes, buffer, 0);
    }
    return result;
}

int32_t IsEnsoniqChainContiguous(std::u16string_view device, int32_t first, int32_t count,
                                 std::vector<int32_t>& blocks)
{
    blocks.clear();
    bool contiguous = true;
    int32_t current = first;
    int32_t tableBlock = -1;
    ByteBuffer table;
    std::unordered_set<int32_t> visited;
    for (int32_t k = 0; k < count; ++k) {
        // A chain that comes back to a block of its own is cut there: the
        // rest of the instrument reads as zeros.
        if (!visited.insert(current).second) {
            WriteLogLine(u"Ensoniq: the block chain loops back to block " + TextUtil::IntToString(current) +
                         u"; the instrument is cut after " + TextUtil::IntToString(k) + u" blocks");
            return -1;
        }
        blocks.push_back(current);
        // The last block needs no successor, so its table entry is not looked up.
        if (k + 1 == count)
            break;
        // Block 200 has its entry in table block 5 + 1 = 6, as entry 30, at byte 90. The table
        // block is kept between rounds, since neighbouring blocks mostly share it.
        const int32_t wanted = AllocationStart + current / EntriesPerBlock;
        if (wanted != tableBlock) {
            // A block whose entry lies past the medium has no successor: the
            // chain ran off the disk, which is not a loop.
            ReadEnsoniqBlocks(device, wanted, 1, table);
            if (table.Size() < BlockBytes) {
                WriteLogLine(u"Ensoniq: the block chain leaves the medium at block " + TextUtil::IntToString(current) +
                             u"; the instrument is cut after " + TextUtil::IntToString(k + 1) + u" blocks");
                return -1;
            }
            tableBlock = wanted;
        }
        const int32_t at = 3 * (current % EntriesPerBlock);
        const int32_t next = Byte(table, at) * 65536 + Byte(table, at + 1) * 256 + Byte(table, at + 2);
        // A gap does not end the walk: the list must still hold the whole chain for
        // ReadEnsoniqChain.
        if (next != current + 1)
            contiguous = false;
        current = next;
    }
    return contiguous ? first : -1;
}

int ReadEnsoniqChain(std::u16string_view device, const std::vector<int32_t>& blocks, ByteBuffer& buffer)
{
    ByteBuffer run;
    int32_t read = EnsoniqHeaderBlock;
    for (std::size_t k = 0; k < blocks.size();) {
        std::size_t end = k + 1;
        // The list 3, 4, 5, 9 is read as a run of three blocks and a run of one.
        while (end < blocks.size() && blocks[end] == blocks[end - 1] + 1)
            ++end;
        const auto length = static_cast<int32_t>(end - k);
        ReadEnsoniqBlocks(device, blocks[k], length, run);
        ByteBuffer::CopyBytes(run, 0, length * BlockBytes, buffer, read);
        read += std::min(run.Size(), length * BlockBytes);
        // A short run means the medium ended here. Going on would put later blocks behind a hole,
        // while the final length counts the bytes as one unbroken stretch.
        if (run.Size() < length * BlockBytes)
            break;
        k = end;
    }
    HoldEnsoniqToRead(buffer, read);
    return 2;
}

int ReadEnsoniq(std::u16string_view device, ByteBuffer& buffer, int32_t firstBlock)
{
    WriteLogLine(u"Entering ReadEnsoniq");
    WriteLogLine(u"  FileLoc: " + TextUtil::IntToString(firstBlock));
    if (firstBlock == 0)
        firstBlock = 3;
    ByteBuffer block;
    ReadEnsoniqBlocks(device, firstBlock, 1, block);
    // The size field holds at most 2^24 + 2^16 bytes, so the buffer stays
    // within what the format can describe. It counts bytes: a last partial
    // block holds the end of the last wavesample's words and is read whole.
    const int32_t count = (GetEnsoniqSize(block, 0) + BlockBytes - 1) / BlockBytes;
    WriteLogLine(u"InstSize: " + TextUtil::IntToString(count));
    // Sized by the instrument's claim at first. With no size to go by, the header block is all the
    // caller gets.
    buffer.Allocate(count * BlockBytes + EnsoniqHeaderBlock);
    if (count < 1)
        return 2;
    std::vector<int32_t> blocks;
    // A cut chain answers -1 as a gap does, so the single read below is reached just when all
    // count blocks follow one another.
    if (IsEnsoniqChainContiguous(device, firstBlock, count, blocks) == firstBlock) {
        ByteBuffer whole;
        ReadEnsoniqBlocks(device, firstBlock, count, whole);
        ByteBuffer::CopyBytes(whole, 0, count * BlockBytes, buffer, EnsoniqHeaderBlock);
        HoldEnsoniqToRead(buffer, EnsoniqHeaderBlock + std::min(whole.Size(), count * BlockBytes));
    } else {
        ReadEnsoniqChain(device, blocks, buffer);
    }
    return 2;
}

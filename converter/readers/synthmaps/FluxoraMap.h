#pragma once
// Sample maps of the maker's modular synthesizer: a header, then one record
// per entry. Each record names a sample file (a folder and a file name) and
// either refers to that file on disk (an external entry) or carries the
// frames itself as 32-bit floats (an embedded entry), followed by a
// parameter block with the entry's keys, root key, pan and loop. The byte
// order is the map's own; every read stays inside the map's bytes.

#include "converter/files/ByteBuffer.h"
#include "converter/sources/FileTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr FileType FluxoraMapFileType = 221;

// Typed reads in the map's byte order; 0 for bytes past the data.
class FluxoraMapBytes {
public:
    FluxoraMapBytes(const ByteBuffer& map, bool bigEndian) : map_(map), bigEndian_(bigEndian) {}
    int32_t Int32(int64_t offset) const;
    float Float(int64_t offset) const;

private:
    const ByteBuffer& map_;
    bool bigEndian_;
};

struct FluxoraMapLayout {
    bool bigEndian = false;
    bool hasMagic = false;
    int32_t version = 0;
    // As stored, read without a sign: no map holds more records than bytes.
    uint32_t recordCount = 0;
    int32_t firstRecord = 0;
    // 92, 88 (big-endian with the magic, before version 355) or 64 (no
    // magic).
    int32_t parameterSize = 0;
};

// An embedded block: frame count, channel count, rate and channel layout,
// 8 bytes, the floats, then loop start, loop end and root key 16, 12 and 8
// bytes before its end.
namespace FluxoraBlock {
constexpr int32_t Frames = 0;
constexpr int32_t Channels = 4;
constexpr int32_t Rate = 8;
constexpr int32_t Layout = 12;
constexpr int32_t Data = 24;
constexpr int32_t LoopStartFromEnd = 16;
constexpr int32_t LoopEndFromEnd = 12;
constexpr int32_t RootKeyFromEnd = 8;
// The bytes around the floats.
constexpr int32_t Overhead = Data + LoopStartFromEnd;
// A one-frame entry holds one float whatever its channel count says.
constexpr int32_t OneFrameSize = Overhead + 4;
} // namespace FluxoraBlock

struct FluxoraRecord {
    int32_t offset = 0;      // the sample reference
    std::u16string path;     // the sample file it names
    int32_t blockSize = 0;   // 0 for an external entry
    int32_t block = 0;       // the embedded block
    int32_t parameters = 0;  // the parameter block
};

// Where a record's parameter fields lie: a block that starts with "entr"
// by the tagged layout, every field after the tag 4 bytes earlier in the
// 88-byte form; any other block by the plain layout. The sample file
// written for an entry and the entry's zone read the same fields.
struct FluxoraParameters {
    bool tagged = false;
    // Where the tagged layout's offsets count from, or the block itself.
    int64_t base = 0;

    int64_t RootKey() const { return base + (tagged ? 28 : 4); }
    int64_t Pan() const { return base + (tagged ? 44 : 20); }
    int64_t Reverse() const { return base + (tagged ? 56 : 32); }
    int64_t LoopCount() const { return base + (tagged ? 60 : 36); }
    int64_t Alternating() const { return base + (tagged ? 64 : 40); }
    int64_t UntilRelease() const { return base + (tagged ? 68 : 44); }
    int64_t LoopStart() const { return base + (tagged ? 72 : 48); }
    int64_t LoopEnd() const { return base + (tagged ? 76 : 52); }
};

FluxoraParameters FluxoraParametersOf(const ByteBuffer& map, const FluxoraMapLayout& layout,
                                      const FluxoraRecord& record);

// Reads the header: false, with a log line, for bytes too short to hold one
// or a header reference that runs past them.
bool ReadFluxoraMapLayout(const ByteBuffer& map, std::u16string_view defaultFolder, FluxoraMapLayout& layout);

// Reads the sample reference at position: the folder (the default folder
// for length 0), the file name (an empty path for length 0) and the value
// after them. Answers the offset after the reference, or -1 when a length
// is negative or runs past the data (path and value then unset).
int32_t ReadFluxoraSampleRef(const ByteBuffer& map, int32_t position, std::u16string_view defaultFolder,
                             std::u16string& path, int32_t& value, bool bigEndian);

// The records in map order as far as they lie wholly inside the data: a
// reference length, block size or record count that runs past the data
// ends the list there, with a log line naming it. A one-frame entry's
// block spans OneFrameSize bytes, whatever its stored size.
std::vector<FluxoraRecord> ListFluxoraRecords(const ByteBuffer& map, const FluxoraMapLayout& layout,
                                              std::u16string_view defaultFolder);

// The key range the zone of record i gets without an "entr" tag in its
// block. With the magic: the low and high key of the tagged form. Without
// it (no high key stored): from the record's low key to one below the next
// record's, the last record up to 127.
void FluxoraRecordKeys(const ByteBuffer& map, const FluxoraMapLayout& layout,
                       const std::vector<FluxoraRecord>& records, std::size_t i, int& low, int& high);

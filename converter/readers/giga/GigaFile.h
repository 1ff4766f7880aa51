#pragma once
// GigaStudio instrument files (".gig", versions 2 and 3, with extension
// files that hold further samples): the file-level data, the instrument
// list, names, the dimensions of a region, the samples an instrument uses,
// the start offsets of release samples, and the position of every wave pool
// entry. The file is read with positioned reads on the open file; only the
// instrument list, the pool table, the group names and single wave pool
// entries are held in memory.
//
// Every count, index and position read from the file is checked against
// what the file or buffer holds before it is followed: a chunk reaching
// past the end is cut there, a pool index, file index or region outside
// what exists is skipped, each with a log line.

#include "converter/files/ByteBuffer.h"

#include "platform/os/NativeFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Dimension types of a region's dimension records; values below 0x80 are
// MIDI controller numbers.
enum GigaDimensionType : int32_t {
    GigaDimModWheel = 0x01,
    GigaDimSampleChannel = 0x80,
    GigaDimLayer = 0x81,
    GigaDimVelocity = 0x82,
    GigaDimReleaseTrigger = 0x84,
    GigaDimKeyboard = 0x85,
    GigaDimRoundRobin = 0x86,
};

struct GigaFileInfo {
    // The ".gig" file, or its first extension file when it has some.
    std::u16string sampleFile;
    ByteBuffer groupInfo;
    ByteBuffer poolTable;
    int32_t instrumentCount = 0;
    // Cut to the entries the pool table holds.
    int32_t poolEntryCount = 0;
    // File positions in the sample file.
    int64_t wavePoolBase = 0;
    int64_t poolSize = 0;
    // 8 for version 3 files, 5 otherwise.
    int32_t slotCount = 0;
    ByteBuffer instrumentList;
    // The file offset of the instrument-list buffer's first byte.
    int64_t instrumentListBase = 0;
};

constexpr int GigaMaxSlots = 8;

// One region's used dimensions in slot order.
struct GigaDimensionSet {
    int32_t count = 0;
    std::array<int32_t, GigaMaxSlots> type{};
    // 2 to the power of the record's bit count.
    std::array<int32_t, GigaMaxSlots> slots{};
    // Version 3: the record's zone count; version 2: the slot count.
    std::array<int32_t, GigaMaxSlots> zones{};
    std::array<int32_t, GigaMaxSlots> bits{};
};

// Where a wave pool entry lives: the open sample file that holds it, its
// pool table and wave pool.
struct GigaPoolCursor {
    int32_t fileIndex = 0;
    std::unique_ptr<os::NativeFile> file;
    std::u16string path;
    ByteBuffer poolTable;
    int64_t ptblPosition = 0;
    int64_t wavePoolBase = 0;
    int64_t poolSize = 0;
    int64_t fileSize = 0;
    // Entry 0 the ".gig" file, entry n its extension file n; empty when the
    // file has none.
    std::vector<std::u16string> files;
    int32_t slotCount = 5;
    int32_t poolEntryCount = 0;
};

void ReadGiga(std::u16string_view path, GigaFileInfo& info);
void ReadGigaInstrumentList(std::u16string_view path, GigaFileInfo& info);

enum : uint32_t {
    GigaInstrumentNames = 1,
    GigaGroupNames = 2,
    GigaSampleNames = 4,
};
// Sample names are indexed by pool index; an entry whose sample file is
// missing keeps an empty name.
void ReadGigaNames(std::u16string_view path, GigaFileInfo& info, uint32_t flags,
                   std::vector<std::u16string>& instruments, std::vector<std::u16string>& groups,
                   std::vector<std::u16string>& samples);

// The text of the first "INAM" chunk from the instrument on, which is the
// next named instrument's name when this one has none.
std::u16string GigaInstrumentName(const ByteBuffer& list, int32_t instrument);

// The buffer positions of the instruments ("ins " lists) that lie wholly
// inside the instrument-list buffer, at most the instrument count of them.
std::vector<int32_t> GigaInstrumentPositions(const GigaFileInfo& info);
// The buffer positions of an instrument's regions ("rgn " lists), each
// wholly inside its "lrgn" list and the buffer.
std::vector<int32_t> GigaRegionPositions(const ByteBuffer& list, int32_t instrument);

// A region's "3lnk" chunk: its position (-1 without one) and how many
// dimension regions it lists, cut to the wave pool indexes it holds.
struct GigaRegionLinks {
    int32_t position = -1;
    int32_t count = 0;
    int32_t PoolIndexOffset(int32_t slotCount, int32_t d) const { return position + 12 + 8 * slotCount + 4 * d; }
};
GigaRegionLinks ReadGigaRegionLinks(const ByteBuffer& list, int32_t region, int32_t slotCount);
GigaDimensionSet ReadGigaDimensions(const ByteBuffer& list, int32_t region, int32_t slotCount, bool version3);
// The buffer positions of a region's dimension region lists in "3prg", one
// per dimension region while they lie inside the buffer.
std::vector<int32_t> GigaDimensionRegionPositions(const ByteBuffer& list, int32_t links, int32_t count);

// The fields of a dimension region's "3ewa" chunk are addressed from its
// list as in a list whose "wsmp" chunk holds one loop record (the chunk at
// +56). Lists whose "wsmp" holds no or several loop records place it
// elsewhere: this is the position from which the fields lie at those
// offsets, found from the list's own "3ewa" chunk; -1 when the list has
// none or it reaches past the buffer.
int32_t GigaDimensionRegionBase(const ByteBuffer& list, int32_t dimensionRegion);
constexpr int32_t GigaEwaOffset = 56;
constexpr int32_t GigaSampleStartOffsetField = 168;

// Appends every distinct wave pool index (>= 0) the instrument uses.
void MarkGigaInstrumentSamples(int targetKind, int32_t instrument, const ByteBuffer& list,
                               std::vector<int32_t>& indexes, int32_t slotCount);
void GetGigaReleaseStartOffsets(std::u16string_view path, GigaFileInfo& info, std::vector<int32_t>& offsets);

std::u16string ReadGigaExtensionFiles(std::u16string_view path, std::vector<std::u16string>& files, int64_t start);
void OpenGigaWavePool(std::u16string_view path, const GigaFileInfo& info, GigaPoolCursor& cursor);
// The file position of the entry's LIST "wave" in the cursor's current
// file, switching files when the entry lives in another; -1 when the entry,
// its file or its position does not exist.
int64_t GetGigaSamplePosition(GigaPoolCursor& cursor, int32_t index);
// The position of the entry's LIST "wave" through the pool table of the
// file at path itself (the ".gig" file or an extension file), opened into
// the cursor; -1 when the file, the entry or its position does not exist.
int64_t LocateGigaWave(GigaPoolCursor& cursor, std::u16string_view path, int32_t slotCount, int32_t index);
// The name (from the entry's first 128 bytes, trimmed) and the byte size,
// header included, of the LIST "wave" at position in the cursor's file.
struct GigaWaveHead {
    std::u16string name;
    int64_t size = 0;
};
GigaWaveHead ReadGigaWaveHead(GigaPoolCursor& cursor, int64_t position);

#pragma once
// The patch files of the NN-XT sampler (".sxt") as far as a conversion
// needs them: the sample references ("REFE" chunks), the patch name and
// where the group records, zone records and per-zone sample links lie in
// the "BODY" chunk. Numbers are big-endian and signed. Every length, count
// and position read from the file is held to the buffer: walks only move
// forward and end at the buffer's end, texts never read past it, and what
// does not fit is cut off with a line in the session log.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t NnxtFileType = 278;
constexpr int32_t NnxtGroupRecordSize = 7;
constexpr int32_t NnxtZoneRecordSize = 241;
// Where the first sample reference starts, and where the length of the
// reference container lies.
constexpr int32_t NnxtFirstReference = 24;
constexpr int32_t NnxtReferenceLength = 16;

// One sample reference: where the sample lay relative to the patch, inside
// a library and on the computer, and its file name.
class CREFEChunk {
public:
    CREFEChunk() = default;
    virtual ~CREFEChunk() = default;

    // Fills the members from the chunk at position; basePath is the path of
    // the patch that holds it. Texts and fields past the chunk's end (the
    // buffer's end for a length outside it) read as empty and 0.
    void Parse(const ByteBuffer& file, int32_t position, std::u16string_view patchPath);

    std::u16string GetRelativePath() const { return relativePath; }
    std::u16string GetAbsolutePath() const { return absolutePath; }
    std::u16string GetFileName() const { return fileName; }

    ByteBuffer buffer;
    // "..\" per parent level, then the components.
    std::u16string relativePath;
    // "X:\" and the folders and the file name.
    std::u16string absolutePath;
    std::u16string libraryPath;
    std::u16string fileName;
    std::u16string libraryName;
    std::u16string tailText1, tailText2;
    std::u16string locationText;
    // 0..15; 15 when the file's value is larger.
    uint8_t locationKind = 15;
    std::u16string basePath;
};

// The sample file a reference names: its absolute path when a file lies
// there, else its relative path from the patch's folder when a file lies
// there, else its file name in the patch's folder; empty for a reference
// without a file name.
std::u16string ChooseNNXTSampleFile(const CREFEChunk& reference, std::u16string_view patchPath);

// The text at position (a 32-bit byte count, then the bytes), its count
// held to the bytes before end (at most the buffer's end); position moves
// past it. A position outside gives an empty text and stays.
std::u16string ReadNNXTString(const ByteBuffer& file, int32_t& position, int32_t end);

// The positions of the "REFE" chunks in file order. The walk stops at the
// end of the reference container, at the buffer's end, and at a chunk
// whose length is negative or runs past the buffer (logged).
std::vector<int32_t> ListNNXTReferences(const ByteBuffer& file);

// The patch name from the name chunk behind the reference container; empty
// when its length is 0 or the chunk lies outside the file.
std::u16string ReadNNXTPatchName(const ByteBuffer& file);

struct NnxtBody {
    int32_t firstGroup = 0;   // position of the first group record
    int32_t groupCount = 0;
    int32_t firstZone = 0;    // position of the first zone record
    int32_t zoneCount = 0;
    int32_t firstLink = 0;
    // One per zone: the position of its sample link, -1 past the buffer.
    std::vector<int32_t> links;

    int32_t ZonePosition(int32_t zone) const { return firstZone + NnxtZoneRecordSize * zone; }
    // The position of a group's record; -1 for a number outside the table.
    int32_t GroupPosition(int32_t group) const
    {
        return group >= 0 && group < groupCount ? firstGroup + NnxtGroupRecordSize * group : -1;
    }
};

// Finds the "BODY" chunk and lays out its tables. False (logged) when there
// is none or its group or zone table does not fit the chunk; links that do
// not fit leave their zones without a sample (logged).
bool FindNNXTBody(const ByteBuffer& file, NnxtBody& body);

// The sample number of a zone's link; false when the zone has none.
bool GetNNXTSampleLink(const ByteBuffer& file, const NnxtBody& body, int32_t zone, int32_t& sample);

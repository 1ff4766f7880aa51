#pragma once
// A HALion program as the converter reads it: a VST program file whose
// opaque chunk (from offset 60) is a run of chunks, each a 4-character
// identifier, a big-endian 32-bit data size and the data. "HaSm" chunks
// are sample zones in one of three record layouts; "HaPa" chunks are parts.
// All numbers are big-endian. Nothing is ever written in this format.

#include "converter/files/ByteBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t HalionFileType = 251;
constexpr int32_t HalionFirstChunk = 60;

// The chunk positions of the walk from the first chunk: each next chunk at
// position + size + 8, until that is not below the file's size minus 4. A
// size that does not move the walk forward ends it (logged).
std::vector<int32_t> WalkHALionChunks(const ByteBuffer& file);
bool IsHALionChunk(const ByteBuffer& file, int32_t position, const char* id);

// The record layout of a chunk by its version word at +8: 0 below 4111, 1
// at 4111, 2 from 4112 on.
int GetHALionVersionCode(const ByteBuffer& file, int32_t chunk);

// The positions of one zone record. Derived positions that the record's
// point counts would put outside the file are -1: the zone keeps its
// defaults for what lies there.
struct HalionRecord {
    int layout = 0;
    int32_t version = 0;     // the chunk's version word
    int64_t names = 0;       // N, the position after the names
    // Layouts 1 and 2: the envelope points and sustain points.
    int32_t filterPoints = 0, ampPoints = 0;
    int64_t filterEnvelope = -1, ampEnvelope = -1; // F1 and A
    int64_t zone = -1;       // B (layouts 1 and 2)
    int64_t loop = -1;       // L, or N for layout 0
    int64_t selection = -1;  // S
    int64_t curves = -1;     // C

    // The position of modulation slot k (0..11) and of modulation amount j
    // (22..33); -1 when not in the record.
    int64_t Slot(int k) const;
    int64_t Amount(int j) const;
};

// Reads the names of the chunk at position (path and name out) and lays
// out its record.
HalionRecord ReadHALionRecord(const ByteBuffer& file, int32_t chunk, std::u16string& path, std::u16string& name);

// Bounded big-endian reads: 0 outside the file.
int32_t HalionInt32(const ByteBuffer& file, int64_t at);
int HalionInt16(const ByteBuffer& file, int64_t at);
float HalionFloat(const ByteBuffer& file, int64_t at);
double HalionDouble(const ByteBuffer& file, int64_t at);
// The integer part of a stored real, within the 32-bit range (0 for a
// value that is not a number).
int32_t HalionTrunc(double value);

// The program number of every "HaSm" chunk (numbers gets one each, in file
// order) and the highest number; always 2. Without the split flag the
// target kinds of whole instruments give every chunk program 0. Split, the
// chunks are ranked by their key-switch value (the lower bound times 127,
// plus 1, of their last key-switch selection on controller 122, read in
// the chunk's own layout; 0 without one): equal values share a number;
// values above 128 get -1 (no program).
int NumberHALionPrograms(const ByteBuffer& file, const std::vector<int32_t>& chunks,
                         std::vector<int32_t>& numbers, int32_t& highest, int32_t targetKind, bool split);

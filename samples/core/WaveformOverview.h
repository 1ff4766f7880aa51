#pragma once
// A sample's waveform overview: per block of 128 frames and per channel the
// smallest and the largest value as 16-bit integers, so that a zoomed-out
// wave display needs no pass over the file. It is cached in a file beside
// the sample file (the sample's name with the extension "vqo"), and a
// monolith stores the same bytes inside the sample's entry.

#include "gp/src/Memory/RecordArray.h"

#include <cstdint>

class Path;

struct WaveformOverview {
    static constexpr uint32_t Magic = 0x0040179F;
    static constexpr uint32_t Version = 272;
    static constexpr uint32_t OldVersion = 256;
    static constexpr int32_t BlockFrames = 128;
    static constexpr int32_t ValueBits = 16;
    // The header: magic, version and the five fields below; version 272
    // adds the sample file's extension.
    static constexpr uint32_t HeaderBytes = 28;
    static constexpr uint32_t ExtensionBytes = 8;

    // Empties the overview.
    void Clear()
    {
        entries.Clear();
        loaded = false;
    }

    // Writes the record to the cache file of the sample file at samplePath
    // (a plain file; anything else is refused). False when there is nothing
    // to write or the file cannot be written (no partial file stays).
    bool Write(const Path& samplePath) const;
    // Reads the record. With offset 0 the path is the sample file's and the
    // cache file beside it is read, unless it is older than the sample file
    // or was computed from a file of another extension; with an offset of 1
    // or more the path is the file that holds the record (a monolith) and
    // the record starts there, and with a length of 0 or more the record
    // must lie within that many bytes (the size its entry gives it). False,
    // the overview empty or as it was, for anything that does not fit.
    bool Read(const Path& path, int64_t offset, int64_t length = -1);

    // The entry of block b and channel c: the minimum in the low half, the
    // maximum in the high half.
    static uint32_t Pack(int16_t minimum, int16_t maximum)
    {
        return uint32_t(uint16_t(minimum)) | uint32_t(uint16_t(maximum)) << 16;
    }
    static int16_t Minimum(uint32_t entry) { return int16_t(uint16_t(entry)); }
    static int16_t Maximum(uint32_t entry) { return int16_t(uint16_t(entry >> 16)); }

    int32_t valueSize = ValueBits;
    int32_t channelCount = 0;
    int32_t blockCount = 0;
    // The sample's target rate when the overview was built; only carried.
    float rate = 0.0f;
    int32_t framesPerBlock = BlockFrames;
    // Read from a file (not built here).
    bool loaded = false;
    // blockCount × channelCount entries, blocks outer, channels inner.
    RecordArray<uint32_t> entries;
    // The extension of the sample file the overview was computed from, at
    // most 7 characters.
    char extension[ExtensionBytes] = {};
};

#pragma once
// Packs a tree of folders and files already on disk into one container
// file: every offset is laid out before the first byte is written, so the
// file is written front to back. The container takes the target's place
// only when every member was read and every byte written.

#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class File;

struct MonolithFileNode {
    uint16_t kind = 0; // MonolithEntryKind: 2 sample, 3 patch, 4 plain file
    std::u16string name;
    Path source;
    uint32_t always255 = 255;
    uint32_t sampleSize = 0;
    uint32_t overviewSize = 0;
    int sampleFormat = 0; // 1 WAV, 2 AIFF, 0 other
    uint32_t patchSize = 0;
    uint32_t displaySize = 0;
    int patchType = 0; // 1 instrument, 2 multi, 3 bank
    uint64_t offset = 0;

    // The entry's bytes by kind; false when a source cannot be opened.
    bool GetSampleEntrySize(uint64_t& size);
    bool GetPatchEntrySize(uint64_t& size);
    bool GetFileEntrySize(uint64_t& size);
    bool WriteSampleEntry(File& out, uint32_t tagWord) const;
    bool WritePatchEntry(File& out, uint32_t tagWord) const;
    bool WriteFileEntry(File& out, uint32_t tagWord) const;
    // The sample's waveform-overview file: its source with the extension vqo.
    Path OverviewPath() const;
};

struct MonolithFolderNode {
    uint16_t kind = 1;
    std::u16string name;
    std::vector<std::unique_ptr<MonolithFolderNode>> subfolders;
    std::vector<std::unique_ptr<MonolithFileNode>> files;
    uint64_t offset = 0;

    MonolithFolderNode* AddFolder(const std::u16string& folderName);
    MonolithFileNode* AddFile(uint16_t fileKind, const std::u16string& fileName, const Path& fileSource);
    // Sets the offsets below this folder (whose own offset is set) and
    // answers the bytes of its block and contents; false when a member
    // cannot be opened or its name cannot be a member name.
    bool ComputeLayout(uint64_t& size);
    bool Write(File& out, uint32_t tagWord, uint32_t folderFlags) const;
};

class MonolithWriter {
public:
    MonolithFolderNode root;
    uint32_t tagWord = 0;
    uint32_t folderFlags = 0;

    // The container with the prefix (may be null) in front; false, and the
    // target untouched, when a member cannot be read, the container would
    // pass 4 GiB, or a write fails.
    bool WriteContainer(const Path& output, const unsigned char* prefix, uint32_t prefixLength);
};

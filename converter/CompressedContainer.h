#pragma once
// Patch files as the converter stores them: a binary header, then the patch
// text as one zlib stream written in pieces of at most 8192 bytes. A file is
// written under a temporary name beside its target and renamed over it only
// when every byte is written, so a failure keeps the earlier file.
//
// A file that replaces an earlier one is on disk before the rename, so a
// crash keeps one of the two whole. A new file is synchronised with the
// others of its conversion by SyncWrittenContainers, once per file system,
// at the end of the call into the library: one sync per file costs more
// than writing it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum ContainerKind : int { InstrumentContainer = 1, MultiContainer = 2, PresetContainer = 3 };

enum ContainerResult : int16_t {
    ContainerWritten = 0,
    // The file could not be created (or the kind is none of the three).
    ContainerNotOpened = 1,
    // The compressed text could not be written completely.
    ContainerDataFailed = 5,
    ContainerHeaderFailed = 6,
};

constexpr int ContainerHeaderSize = 36;
constexpr int CompressedPieceSize = 8192;

// The 36-byte little-endian header of a first-generation container; empty
// for a kind other than 1..3.
std::vector<uint8_t> MakeContainerHeader(int kind, uint32_t creationTime, uint32_t sampleBytes);
// Writes header and compressed text to the converter path.
int16_t WriteCompressedFile(std::u16string_view path, const std::vector<uint8_t>& header, const uint8_t* text,
                            std::size_t length);
// The same for a document of UTF-16 text, stored one byte per unit: the
// document is ASCII by construction; any other unit becomes "_", and no
// byte is zero.
int16_t WriteCompressedDocument(std::u16string_view path, const std::vector<uint8_t>& header,
                                std::u16string_view document);
// The first-generation container of a kind (1 instrument, 2 multi, 3
// preset), made now.
int16_t WriteCompressedContainer(std::u16string_view path, const uint8_t* text, std::size_t length, int kind,
                                 uint32_t sampleBytes);

// Puts every file written since the last call on disk (their data and their
// names); false when a file system could not be synchronised (each logged).
bool SyncWrittenContainers();

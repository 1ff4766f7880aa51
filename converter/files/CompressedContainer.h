#pragma once
// Patch files as the converter stores them: a binary header, then the patch
// text as one zlib stream written in pieces of at most 8192 bytes. A file is
// written under a temporary name beside its target and renamed over it only
// when every byte is written, so a failure keeps the earlier file.
//
// A file that replaces an earlier one is on disk before the rename, so a
// crash keeps one of the two whole. A new file is synchronised with the
// others of its conversion by SyncWrittenContainers at the end of the call
// into the library, each file and then each of their folders once, several
// at once: a sync as each file is written would wait on the disk once per
// file. Its data is sent on its way to the disk as it is closed, without
// waiting, so that the sync finds little left to write.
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
// A patch document deflated in memory as it is formed, stored one byte per
// UTF-16 unit: the document is ASCII by construction; any other unit becomes
// "_", and no byte is zero. The stream equals one deflate of the whole text
// at the default level, however the text was handed over.
class DocumentDeflater {
public:
    DocumentDeflater();
    ~DocumentDeflater();
    DocumentDeflater(const DocumentDeflater&) = delete;
    DocumentDeflater& operator=(const DocumentDeflater&) = delete;

    void Append(std::string_view text);
    // Ends the stream; false when the compressor failed at any point.
    bool Finish();
    // The units appended so far.
    std::size_t Length() const { return length_; }
    const std::vector<uint8_t>& Stream() const { return stream_; }

private:
    void Deflate(const uint8_t* bytes, std::size_t n, int flush);

    struct State;
    State* state_;
    std::vector<uint8_t> stream_;
    std::size_t length_ = 0;
    bool failed_ = false;
};
// Writes header and a finished stream to the converter path, as
// WriteCompressedFile does.
int16_t WriteCompressedStream(std::u16string_view path, const std::vector<uint8_t>& header,
                              const std::vector<uint8_t>& stream);
// The first-generation container of a kind (1 instrument, 2 multi, 3
// preset), made now.
int16_t WriteCompressedContainer(std::u16string_view path, const uint8_t* text, std::size_t length, int kind,
                                 uint32_t sampleBytes);

// Whether the bytes begin with one of the six first-generation kind magics
// (primary or alternate, of any kind) in either byte order.
bool HasContainerMagic(const uint8_t* bytes, std::size_t size);
// The 16-bit format version behind such a magic, read in the byte order the
// magic was found in; -1 without a magic or a version. First-generation
// headers carry versions below 256, the current format's from 256 on.
int ContainerFormatVersion(const uint8_t* bytes, std::size_t size);
// The zlib text behind a container's header, as bytes. False when the
// stream is damaged, ends before its end mark or would inflate beyond
// limit bytes; text then holds what was inflated.
bool InflateContainerText(const uint8_t* bytes, std::size_t size, std::size_t limit, std::string& text);

// Puts every file written since the last call on disk (their data and their
// names); false when a file or its folder could not be synchronised (each
// folder logged).
bool SyncWrittenContainers();

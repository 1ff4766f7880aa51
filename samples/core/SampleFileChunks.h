#pragma once
// Reading the chunks of RIFF (WAV, little-endian sizes) and IFF (AIFF,
// big-endian sizes) sample files from an open File at 64-bit positions.
// Sample files are outside input: every declared size is cut to the bytes
// that the enclosing form (and so the file) really holds, and all position
// arithmetic is 64-bit, so nothing reads past the region or wraps around.
// A chunk of odd size is followed by a pad byte; files that leave it out
// are still walked, by looking where the next chunk id really begins.

#include <cstdint>

class File;

// Moves the file to an absolute position, also beyond what one 32-bit seek
// reaches. False when the position cannot be reached.
bool SeekFileTo(File& file, int64_t position);
// Reads up to n bytes at an absolute position; answers the count read (0
// when the position cannot be reached).
uint32_t ReadFileAt(File& file, int64_t position, void* buffer, uint32_t n);

// The contents of one chunk: where they begin and how many bytes of them
// lie in the form.
struct SampleChunk {
    int64_t position = 0;
    int64_t size = 0;
};

// Bytes of a file that a reader holds already: size bytes from the position.
struct HeldFileBytes {
    int64_t position = 0;
    const unsigned char* bytes = nullptr;
    int64_t size = 0;
};

// Copies the n bytes at an absolute position from the held bytes when they
// cover them all, moving the file past them as a read would. False, having
// copied nothing, when they do not or the file cannot be moved: the bytes
// are to be read from the file.
bool CopyHeldBytes(const HeldFileBytes& held, File& file, int64_t position, void* buffer, uint32_t n);

class SampleChunkReader {
public:
    // The sample file is the region [start, end) of the file.
    SampleChunkReader(File& file, int64_t start, int64_t end, bool bigEndianSizes);

    // Walks the top-level chunks from the start for a form (id "RIFF" or
    // "FORM") with the given form type; its chunks are then searched. False
    // when none is found.
    bool FindForm(uint32_t id, uint32_t formType);
    // The first chunk of the form with the id.
    bool FindChunk(uint32_t id, SampleChunk& chunk);

    // Reads the first n bytes of a chunk's contents into buffer; bytes that
    // the chunk does not hold are set to 0. False when the bytes the chunk
    // does hold cannot all be read.
    bool ReadContents(const SampleChunk& chunk, void* buffer, uint32_t n);
    // The head of the region as far as it has been read: a small file's
    // data lies in it, and is decoded from there without reading it again.
    HeldFileBytes Head() const { return {start_, head_, headHeld_}; }

private:
    // The position of the chunk header after one whose contents begin at
    // contents and declare size bytes.
    int64_t NextHeader(int64_t contents, uint32_t size, int64_t limit);
    // Four printable characters, with room for a chunk header before the
    // limit.
    bool LooksLikeChunkId(int64_t position, int64_t limit);
    // ReadFileAt through the head of the region: its first HeadBytes are
    // read once, on the first call, and the chunk headers and small chunks
    // that lie in them are served from there (the file's position moved
    // past them as a read would); every other read goes to the file. Each
    // system call is dear next to a header's few bytes.
    uint32_t ReadAt(int64_t position, void* buffer, uint32_t n);

    static constexpr uint32_t HeadBytes = 4096;

    File& file_;
    int64_t start_;
    int64_t end_;
    bool bigEndianSizes_;
    int64_t formContents_ = 0;
    int64_t formEnd_ = 0;
    bool headRead_ = false;
    uint32_t headHeld_ = 0;
    unsigned char head_[HeadBytes];
};

/*
 * Walks the chunks of a sample file and hands out their positions and contents. FindForm must
 * succeed first, since it sets the bounds that FindChunk searches; ReadContents then takes the
 * chunk found. Reads made by the walk go through a head buffer filled once, and fall back to the
 * file.
 */
#include "samples/core/SampleFileChunks.h"

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cstring>

bool SeekFileTo(File& file, int64_t position) { return file.Seek64(position) == ResultOk; }

uint32_t ReadFileAt(File& file, int64_t position, void* buffer, uint32_t n)
{
    if (!SeekFileTo(file, position))
        return 0;
    return file.Read(buffer, n);
}

bool CopyHeldBytes(const HeldFileBytes& held, File& file, int64_t position, void* buffer, uint32_t n)
{
    // The seek comes last, so the file moves only when the held bytes cover the request. With 50
    // bytes held from position 100, 10 bytes at 140 fit exactly and 11 do not.
    if (position < held.position || position - held.position + n > held.size || !SeekFileTo(file, position + n))
        return false;
    std::memcpy(buffer, held.bytes + (position - held.position), n);
    return true;
}

SampleChunkReader::SampleChunkReader(File& file, int64_t start, int64_t end, bool bigEndianSizes)
    : file_(file), start_(start), end_(end), bigEndianSizes_(bigEndianSizes)
{
}

uint32_t SampleChunkReader::ReadAt(int64_t position, void* buffer, uint32_t n)
{
    if (!headRead_) {
        // Set before the read, so a failed or short one is not tried again; requests the head does
        // not cover go to the file.
        headRead_ = true;
        if (end_ > start_)
            headHeld_ = ReadFileAt(file_, start_, head_, uint32_t(std::min<int64_t>(HeadBytes, end_ - start_)));
    }
    // The file is left where the read would have left it: the readers
    // decode the data from there.
    return CopyHeldBytes(Head(), file_, position, buffer, n) ? n : ReadFileAt(file_, position, buffer, n);
}

bool SampleChunkReader::LooksLikeChunkId(int64_t position, int64_t limit)
{
    unsigned char id[4];
    if (position + 8 > limit || ReadAt(position, id, 4) != 4)
        return false;
    return std::all_of(id, id + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

// For contents at 20 and size 5, a zero byte at 25 with an id at 26 gives 26; an id directly at 25
// gives 25; with neither, the pad is assumed and the answer is 26.
int64_t SampleChunkReader::NextHeader(int64_t contents, uint32_t size, int64_t limit)
{
    int64_t next = contents + size;
    if ((size & 1) == 0)
        return next;
    // The pad byte (0) belongs after an odd chunk, but some writers leave it
    // out: unless a zero byte and a chunk id follow, take a chunk id that
    // begins at once.
    unsigned char pad = 0xFF;
    if (next < limit && ReadAt(next, &pad, 1) == 1 && pad == 0 && LooksLikeChunkId(next + 1, limit))
        return next + 1;
    return LooksLikeChunkId(next, limit) ? next : next + 1;
}

bool SampleChunkReader::FindForm(uint32_t id, uint32_t formType)
{
    // Each step advances by at least the 8 header bytes, so the walk ends even when chunks declare
    // size 0.
    for (int64_t position = start_; position + 12 <= end_;) {
        unsigned char header[12];
        if (ReadAt(position, header, 12) != 12)
            return false;
        uint32_t size = LoadU32(header + 4, bigEndianSizes_);
        // Ids are compared in one byte order, whatever order the sizes have.
        if (LoadU32(header, true) == id && LoadU32(header + 8, true) == formType) {
            formContents_ = position + 12;
            // The declared size counts the form type.
            formEnd_ = std::min(position + 8 + int64_t(size), end_);
            return true;
        }
        position = NextHeader(position + 8, size, end_);
    }
    return false;
}

bool SampleChunkReader::FindChunk(uint32_t id, SampleChunk& chunk)
{
    for (int64_t position = formContents_; position + 8 <= formEnd_;) {
        unsigned char header[8];
        if (ReadAt(position, header, 8) != 8)
            return false;
        uint32_t size = LoadU32(header + 4, bigEndianSizes_);
        int64_t contents = position + 8;
        if (LoadU32(header, true) == id) {
            chunk.position = contents;
            // The loop condition keeps the whole header inside the form, so this size cannot be
            // negative.
            chunk.size = std::min(int64_t(size), formEnd_ - contents);
            return true;
        }
        position = NextHeader(contents, size, formEnd_);
    }
    return false;
}

bool SampleChunkReader::ReadContents(const SampleChunk& chunk, void* buffer, uint32_t n)
{
    // Cleared first, so a 16-byte chunk read into 40 bytes leaves the last 24 at 0; an empty chunk
    // succeeds without a read.
    std::memset(buffer, 0, n);
    uint32_t held = uint32_t(std::min<int64_t>(n, chunk.size));
    return held == 0 || ReadAt(chunk.position, buffer, held) == held;
}

/*
 * Puts a zlib stream between the caller's plain bytes and the stored bytes. Written bytes gather
 * in a staging buffer, pass through Deflate and leave by RawWrite; reads pull stored bytes by
 * RawRead and pass them through Inflate. Derived streams replace only those two raw ends to keep
 * the data elsewhere. The zlib states exist from InitCompression to FinishCompression, and a
 * failed write blocks further compression until the next open. Closing has to finish the
 * compressed data before the file itself is closed.
 */
#include "gp/src/Files/CompressedFile.h"

#include "gp/src/Common/ResultCode.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uInt TransferSize = 32'768;
constexpr uint32_t CountLinesLimit = 134'217'727;

} // namespace

// Both zlib states and their buffers in one heap block. zlib keeps a pointer back to its z_stream,
// so the block is handed on by pointer and never copied. The live flags let the destructor end
// just those states that were set up.
struct CompressedFile::Zlib {
    z_stream deflater{};
    z_stream inflater{};
    bool deflaterLive = false;
    bool inflaterLive = false;
    unsigned char input[TransferSize];
    unsigned char output[TransferSize];
    // Written bytes gathered for the compressor: one deflate call per
    // transfer instead of one per small write.
    unsigned char staged[TransferSize];
    uInt stagedSize = 0;

    ~Zlib()
    {
        if (deflaterLive)
            deflateEnd(&deflater);
        if (inflaterLive)
            inflateEnd(&inflater);
    }
};

// Defined here, where Zlib is complete, as the unique_ptr member needs for its deletion.
CompressedFile::CompressedFile() = default;

CompressedFile::~CompressedFile() { CompressedFile::Close(); }

bool CompressedFile::InitCompression(bool write)
{
    // Built aside and moved into zlib_ only when both states are ready; on a failure the
    // destructor ends whatever was set up.
    auto zlib = std::make_unique<Zlib>();
    zlib->deflaterLive = deflateInit(&zlib->deflater, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!zlib->deflaterLive)
        return false;
    // inflateInit looks at next_in and avail_in, so they are set before it.
    zlib->inflater.next_in = zlib->input;
    zlib->inflater.avail_in = 0;
    zlib->inflaterLive = inflateInit(&zlib->inflater) == Z_OK;
    if (!zlib->inflaterLive)
        return false;
    zlib_ = std::move(zlib);
    writeMode_ = write;
    pendingFinish_ = false;
    writeFailed_ = false;
    inflateFailed_ = false;
    inflateLimitReached_ = false;
    return true;
}

bool CompressedFile::Deflate(const unsigned char* bytes, unsigned n, int flush)
{
    z_stream& deflater = zlib_->deflater;
    deflater.next_in = const_cast<Bytef*>(bytes);
    deflater.avail_in = n;
    for (;;) {
        deflater.next_out = zlib_->output;
        deflater.avail_out = TransferSize;
        int result = deflate(&deflater, flush);
        // Z_BUF_ERROR only says that no progress was possible. It is normal when the previous
        // round filled the output exactly and nothing was left to come.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            writeFailed_ = true;
            return false;
        }
        uint32_t produced = TransferSize - deflater.avail_out;
        // A round that produced nothing passes too, since RawWrite answers 0 for 0 bytes.
        if (RawWrite(zlib_->output, produced) != produced) {
            writeFailed_ = true;
            return false;
        }
        // Done when the input is taken and the output was not full (for
        // a finish: when the stream ended).
        if (flush == Z_FINISH ? result == Z_STREAM_END : deflater.avail_out != 0)
            return true;
        // No progress although the stream is not done: another round would loop forever.
        if (result == Z_BUF_ERROR) {
            writeFailed_ = true;
            return false;
        }
    }
}

bool CompressedFile::DeflateStaged()
{
    uInt n = zlib_->stagedSize;
    // Can be cleared first because Deflate answers true only when it has taken the whole input;
    // after a failure the bytes are given up.
    zlib_->stagedSize = 0;
    return n == 0 || Deflate(zlib_->staged, n, Z_NO_FLUSH);
}

void CompressedFile::WriteFinish()
{
    // Cleared first, so a Close after FinishAndWriteRaw does not end the stream a second time. A
    // stream that was never written to gets no compressed bytes at all, not even a zlib header.
    pendingFinish_ = false;
    if (!zlib_ || writeFailed_)
        return;
    if (DeflateStaged())
        Deflate(nullptr, 0, Z_FINISH);
}

void CompressedFile::FinishCompression()
{
    if (pendingFinish_)
        WriteFinish();
    zlib_.reset();
}

int CompressedFile::Open(const Path& path, bool write, bool create, bool direct, uint32_t fileType)
{
    if (direct)
        return ResultNotSupported;
    if (IsOpen())
        return ResultAlreadyOpen;
    // Comes after the check for an open stream, because it would replace that stream's states and
    // clear its failure flags.
    if (!InitCompression(write))
        return ResultRefusedBySystem;
    int result = File::Open(path, write, create, false, fileType);
    if (result != ResultOk)
        zlib_.reset();
    return result;
}

void CompressedFile::Close()
{
    if (!IsOpen())
        return;
    // Must come before File::Close, as finishing still writes through RawWrite.
    FinishCompression();
    File::Close();
}

uint32_t CompressedFile::Read(void* buffer, uint32_t n)
{
    if (!IsOpen() || !zlib_ || inflateLimitReached_)
        return 0;
    // total_out counts the bytes inflated so far. With 10 bytes left to the limit and 100 asked,
    // 10 are inflated and then one more is tried. If that one arrives, both flags are set, the 10
    // are still delivered and later reads answer 0. A stream ending exactly at the limit sets
    // neither flag.
    uint64_t allowed = InflateLimit - std::min<uint64_t>(zlib_->inflater.total_out, InflateLimit);
    uint32_t asked = uint32_t(std::min<uint64_t>(n, allowed));
    uint32_t got = Inflate(buffer, asked);
    if (got == asked && asked < n && !inflateFailed_) {
        // At the limit: a byte more means the stream goes on beyond it.
        unsigned char beyond;
        if (Inflate(&beyond, 1) == 1)
            inflateFailed_ = inflateLimitReached_ = true;
    }
    return got;
}

uint32_t CompressedFile::Inflate(void* buffer, uint32_t n)
{
    z_stream& inflater = zlib_->inflater;
    inflater.next_out = static_cast<Bytef*>(buffer);
    inflater.avail_out = n;
    while (inflater.avail_out > 0) {
        if (inflater.avail_in == 0) {
            inflater.next_in = zlib_->input;
            // Getting 0 bytes here is not yet an error: inflate may still hold output. Only when
            // it can make no progress does it answer Z_BUF_ERROR, which counts as a failure below.
            inflater.avail_in = RawRead(zlib_->input, TransferSize);
        }
        int result = inflate(&inflater, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK) {
            // Corrupt data, or no input left before the stream's end.
            inflateFailed_ = true;
            break;
        }
    }
    return n - inflater.avail_out;
}

void CompressedFile::RestartInflation()
{
    if (!zlib_)
        return;
    // The reset also sets total_out to 0, so the inflate limit counts afresh. Dropping the
    // leftover input makes the next read start at the current raw position.
    inflateReset(&zlib_->inflater);
    zlib_->inflater.next_in = zlib_->input;
    zlib_->inflater.avail_in = 0;
    inflateFailed_ = false;
    inflateLimitReached_ = false;
}

uint32_t CompressedFile::Write(const void* buffer, uint32_t n)
{
    if (!IsOpen() || !writeMode_ || n == 0 || !zlib_ || writeFailed_)
        return 0;
    pendingFinish_ = true;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    Zlib& zlib = *zlib_;
    // With 30,000 bytes staged, a write of 5,000 does not fit: 2,768 fill the buffer, which is
    // compressed, and the remaining 2,232 are staged. A write that fits exactly leaves the buffer
    // full until the next call.
    if (n <= TransferSize - zlib.stagedSize) {
        std::memcpy(zlib.staged + zlib.stagedSize, bytes, n);
        zlib.stagedSize += n;
        return n;
    }
    // Fill the transfer up and hand it over; a large rest goes to the
    // compressor directly, a small one waits for the next transfer.
    uInt fill = TransferSize - zlib.stagedSize;
    std::memcpy(zlib.staged + zlib.stagedSize, bytes, fill);
    zlib.stagedSize = TransferSize;
    if (!DeflateStaged())
        return 0;
    uint32_t rest = n - fill;
    if (rest >= TransferSize)
        return Deflate(bytes + fill, rest, Z_NO_FLUSH) ? n : 0;
    std::memcpy(zlib.staged, bytes + fill, rest);
    zlib.stagedSize = rest;
    return n;
}

char* CompressedFile::LineSpace(std::size_t n)
{
    // The zlib states live exactly while the stream is open.
    if (!zlib_ || !writeMode_ || n == 0 || n > TransferSize || writeFailed_)
        return nullptr;
    // Makes room by compressing what is staged, so the caller gets n bytes in one piece. The
    // pointer holds only until the next write, and LineWritten must then report no more than n.
    if (n > TransferSize - zlib_->stagedSize && !DeflateStaged())
        return nullptr;
    pendingFinish_ = true;
    return reinterpret_cast<char*>(zlib_->staged + zlib_->stagedSize);
}

void CompressedFile::LineWritten(std::size_t n) { zlib_->stagedSize += uInt(n); }

uint32_t CompressedFile::FinishAndWriteRaw(const void* buffer, uint32_t n)
{
    if (!IsOpen())
        return 0;
    if (pendingFinish_)
        WriteFinish();
    return RawWrite(buffer, n);
}

uint32_t CompressedFile::CountLines(uint32_t start, uint32_t)
{
    if (!IsOpen())
        return 0;
    // Positions here are those of the stored bytes, while Read delivers inflated ones.
    int64_t remembered = Tell64();
    Seek64(start);
    uint32_t lines = 0;
    char block[1024];
    for (uint32_t total = 0; total < CountLinesLimit;) {
        // The last block is cut to 1,023 bytes so that the total meets the limit exactly.
        uint32_t wanted = std::min<uint32_t>(sizeof block, CountLinesLimit - total);
        uint32_t got = Read(block, wanted);
        lines += static_cast<uint32_t>(std::count(block, block + got, '\n'));
        total += got;
        if (got < wanted)
            break;
    }
    Seek64(remembered);
    // The inflater has moved on and no longer matches the restored position, so both states are
    // made anew. This clears the failure flags as well.
    zlib_.reset();
    InitCompression(writeMode_);
    return lines;
}

uint32_t CompressedFile::RawRead(void* buffer, uint32_t n) { return File::Read(buffer, n); }

uint32_t CompressedFile::RawWrite(const void* buffer, uint32_t n)
{
    if (n == 0)
        return 0;
    return File::Write(buffer, n);
}

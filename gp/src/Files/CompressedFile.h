#pragma once
// A file whose contents are one zlib stream (RFC 1950): reading inflates,
// writing deflates at zlib's default level, and callers see plain bytes.
// Tell, Seek, GetSize and IsAtEnd work on the compressed bytes.
//
// Every compressed stream has its own zlib states and 32 KB transfer
// buffers, so streams on different threads never disturb each other; the
// bytes they produce are those of zlib with the default level.

#include "gp/src/Files/File.h"

#include <memory>

class CompressedFile : public File {
public:
    // No stream inflates to more than this: far above the text of any real
    // patch (and above a multi whose values fill the patch loader's arena
    // more than once), and a bound on what a small hostile file can make a
    // reader take in.
    static constexpr uint64_t InflateLimit = uint64_t(512) << 20;

    CompressedFile();
    ~CompressedFile() override;

    // ResultNotSupported when direct is asked (nothing is set up);
    // ResultRefusedBySystem when zlib cannot be set up; else File::Open's
    // result, always without direct.
    int Open(const Path& path, bool write, bool create, bool direct, uint32_t fileType) override;
    // Completes the compressed data of a written stream, then closes.
    void Close() override;
    // Decompressed bytes delivered: fewer than asked at the end of the zlib
    // stream, on corrupt data, when the compressed bytes run out, or at the
    // inflate limit.
    uint32_t Read(void* buffer, uint32_t n) override;
    // A read met corrupt data, the compressed bytes ran out before the end
    // of the zlib stream, or the stream goes on beyond the inflate limit.
    bool InflateFailed() const { return inflateFailed_; }
    // The stream goes on beyond InflateLimit: reading stopped there.
    bool InflateLimitReached() const { return inflateLimitReached_; }
    // Reading inflates afresh from the current raw position, as from the
    // start of a zlib stream.
    void RestartInflation();
    // Compressed bytes from the position on, as they are stored; 0 when
    // closed.
    uint32_t ReadRaw(void* buffer, uint32_t n) { return RawRead(buffer, n); }
    // Input bytes taken: n, or 0 when closed, not opened for writing, for
    // n = 0, and once writing failed. Small writes are gathered and
    // compressed a transfer at a time, so a failure of the compressed
    // bytes can surface on a later write or at the end: a writer checks
    // WriteFailed after Close (or FinishAndWriteRaw).
    uint32_t Write(const void* buffer, uint32_t n) override;
    // A write of compressed bytes fell short, or the compressor failed,
    // since the stream was opened; kept after Close until the next open.
    bool WriteFailed() const { return writeFailed_; }
    // Line feeds in the decompressed data from a compressed offset on
    // (meaningful for 0 on a stream not read yet); the compressed position
    // is kept and both zlib states start again.
    uint32_t CountLines(uint32_t start, uint32_t unused) override;

    // Ends the compressed data when anything was written, then writes n
    // bytes uncompressed behind it. Answers the raw write's count.
    uint32_t FinishAndWriteRaw(const void* buffer, uint32_t n);

protected:
    // Lines go straight into the gathered bytes for the compressor.
    char* LineSpace(std::size_t n) override;
    void LineWritten(std::size_t n) override;

    // The compressed bytes: the file itself here, memory in derived streams.
    virtual uint32_t RawRead(void* buffer, uint32_t n);
    virtual uint32_t RawWrite(const void* buffer, uint32_t n);

    // Sets up both zlib states (whatever the mode); false when zlib refuses.
    bool InitCompression(bool write);
    // Completes pending compressed data, then ends both states.
    void FinishCompression();

private:
    struct Zlib;

    void WriteFinish();
    // Inflates up to n bytes; fewer at the end of the zlib stream or on a
    // failure.
    uint32_t Inflate(void* buffer, uint32_t n);
    // Compresses n bytes (none for a finish) and writes what comes out;
    // false, and writing failed, on any failure.
    bool Deflate(const unsigned char* bytes, unsigned n, int flush);
    // Compresses the gathered bytes.
    bool DeflateStaged();

    std::unique_ptr<Zlib> zlib_;
    bool pendingFinish_ = false;
    bool writeMode_ = false;
    bool writeFailed_ = false;
    bool inflateFailed_ = false;
    bool inflateLimitReached_ = false;
};

#pragma once
// A compressed stream over a growable buffer in memory instead of a file:
// patch images built or read in memory (the plug-in state, patch saving and
// loading from memory).
//
// Writing: OpenMemory with write, Write, Close; then GetBuffer and
// GetBufferSize give the finished zlib data until the next open. Reading:
// OpenMemory with the compressed bytes (copied), Read, Close.

#include "gp/src/Files/CompressedFile.h"

#include <cstdlib>
#include <memory>

class CompressedMemoryStream : public CompressedFile {
public:
    CompressedMemoryStream() = default;
    ~CompressedMemoryStream() override;

    // A path cannot be opened: always ResultNotSupported.
    int Open(const Path& path, bool write, bool create, bool direct, uint32_t fileType) override;
    bool IsOpen() const override;
    uint32_t Tell() override;
    // Clamps to the held bytes: a target before the start or beyond the
    // bytes held stops there and answers ResultSeekFailed.
    int Seek(int32_t offset, bool relative) override;
    // As Seek from the start; the held bytes stay below 2 GB.
    int Seek64(int64_t position) override;
    // -1 when closed.
    int64_t Tell64() const override;
    // Completes written data; the buffer and its size stay.
    void Close() override;
    bool IsAtEnd() override;

    // ResultOk; ResultRefusedBySystem when zlib cannot be set up;
    // ResultNoMemory when the buffer cannot be had. Reading copies the
    // compressed bytes; writing starts with room for 8,192 bytes and doubles
    // it as needed.
    int OpenMemory(const void* data, uint32_t size, bool write);

    const unsigned char* GetBuffer() const { return buffer_.get(); }
    uint32_t GetBufferSize() const { return used_; }

protected:
    uint32_t RawRead(void* buffer, uint32_t n) override;
    // Appends at the end only, and only to a stream opened for writing. The
    // buffer doubles as often as needed, up to 2 GB; a buffer that cannot
    // grow takes nothing (answers 0).
    uint32_t RawWrite(const void* buffer, uint32_t n) override;

private:
    struct FreeMemory {
        void operator()(unsigned char* memory) const { std::free(memory); }
    };

    unsigned char* Data() { return buffer_.get(); }

    // The compressed bytes, on the process heap: every save opens a stream
    // anew, and memory the last one gave back is ready for the next, where
    // fresh pages from the system would cost a page fault each and a
    // mapping change at every doubling.
    std::unique_ptr<unsigned char, FreeMemory> buffer_;
    uint32_t capacity_ = 0;
    bool open_ = false;
    uint32_t cursor_ = 0;
    uint32_t used_ = 0;
    bool memoryWriteMode_ = false;
};

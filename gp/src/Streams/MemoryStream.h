#pragma once
// A base-library stream over a block of memory: either the caller's block,
// or an owned block that grows by a factor when a write crosses its end. An
// owned block's capacity is also its readable size.

#include "gp/src/Streams/GPStream.h"

namespace OV::GP {

class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    ~MemoryStream() override { Close(); }

    // Reads and writes the caller's block, which never grows. Answers 1.
    int OpenOnData(int mode, void* data, size_t size);
    // Allocates a zeroed block of capacity bytes (none when that fails) that
    // grows by capacity × factor at a time; a factor of 0 or less never
    // grows. Answers 1.
    int OpenGrowable(int mode, size_t capacity, float growthFactor);
    // Frees an owned block and forgets everything.
    void Close();

    // A read or write that crosses the end is cut to what fits and leaves
    // state 3; one that ends exactly at the end leaves state 2.
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Tell() override;
    // The block and its size (an owned block's capacity); null and 0 when
    // closed.
    const unsigned char* Data() const { return data_; }
    size_t Size() const { return size_; }
    // A target from 0 to the size inclusive becomes the position; any other
    // leaves the position and sets state 3.
    void Seek(int64_t offset, int origin) override;

private:
    // Grows an owned block to hold needed bytes; false when it may not or
    // cannot grow.
    bool Grow(size_t needed);
    void MarkEnd();

    bool owned_ = false;
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
    float growthFactor_ = 0;
    size_t position_ = 0;
};

} // namespace OV::GP

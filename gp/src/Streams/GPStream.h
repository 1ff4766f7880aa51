#pragma once
// The base library's byte stream, under its typed readers and writers. Sizes
// and positions are 64-bit.

#include <cstddef>
#include <cstdint>

namespace OV::GP {

enum StreamMode : int32_t {
    StreamModeClosed = 0,
    StreamModeRead = 1,
    StreamModeWrite = 2,
    StreamModeReadWrite = 3,
};

enum StreamState : int32_t {
    StreamClosed = 0,
    StreamOpen = 1,
    StreamAtEnd = 2,
    StreamError = 3,
};

enum SeekOrigin : int {
    SeekFromStart = 0,
    SeekFromCurrent = 1,
    SeekFromEnd = 2,
};

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    virtual bool IsOpen() const { return state_ != StreamClosed; }
    // Answer the bytes transferred; nothing happens unless the state is open
    // or at the end.
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t count) = 0;
    // The position, or -1 when the stream is not open.
    virtual int64_t Tell() = 0;
    // Any origin other than the three changes nothing; a seek from the
    // current position needs the state open or at the end.
    virtual void Seek(int64_t offset, int origin) = 0;

    int32_t Mode() const { return mode_; }
    int32_t State() const { return state_; }

protected:
    bool CanTransfer() const { return state_ == StreamOpen || state_ == StreamAtEnd; }

    int32_t mode_ = StreamModeClosed;
    int32_t state_ = StreamClosed;
};

// A reader or writer over the stream succeeded: it is open and not in its
// error state (at its end is fine).
inline bool StreamIsGood(const Stream* stream)
{
    return stream != nullptr && stream->State() != StreamClosed && stream->State() != StreamError;
}

} // namespace OV::GP

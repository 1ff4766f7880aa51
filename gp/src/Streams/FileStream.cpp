/*
 * Carries the stream interface onto a C runtime file and keeps the state in step with it. Open
 * must succeed before any transfer; after an error, Read and Write are refused until a Seek
 * succeeds or the file is opened again.
 */
#include "gp/src/Streams/FileStream.h"

namespace OV::GP {

int FileStream::Open(const Path& path, int mode)
{
    // Whatever was open is closed first, so a refused mode or path leaves the stream closed.
    Close();
    const char* how;
    switch (mode) {
    case StreamModeRead:
        how = "rbe";
        break;
    case StreamModeWrite:
        if (path.Kind() != FilePathKind || !path.Type())
            return 0;
        how = "wbe";
        break;
    case StreamModeReadWrite:
        // The "r+" mode opens only an existing file, so it has to be there before fopen.
        path.CreateIfMissing();
        how = "r+be";
        break;
    default:
        return 0;
    }
    file_ = std::fopen(path.OsText().c_str(), how);
    if (!file_) {
        state_ = StreamError;
        return 0;
    }
    mode_ = mode;
    state_ = StreamOpen;
    path_ = path;
    direction_ = Direction::None;
    return 1;
}

void FileStream::Close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    mode_ = StreamModeClosed;
    state_ = StreamClosed;
    path_.Clear();
}

void FileStream::TurnTo(Direction direction)
{
    // The first transfer after Open or Seek needs no extra positioning call, which is why both
    // reset the direction to None.
    if (direction_ != Direction::None && direction_ != direction)
        fseeko(file_, 0, SEEK_CUR);
    direction_ = direction;
}

size_t FileStream::Read(void* buffer, size_t count)
{
    if (!file_ || !CanTransfer())
        return 0;
    TurnTo(Direction::Reading);
    size_t got = std::fread(buffer, 1, count, file_);
    if (got < count) {
        state_ = StreamError;
        return got;
    }
    // The end is only seen by trying to read past it.
    int next = std::getc(file_);
    // In a 10-byte file, reading 10 bytes finds the end here; reading 9 puts the tenth byte back
    // for the next read.
    if (next == EOF)
        state_ = StreamAtEnd;
    else
        std::ungetc(next, file_);
    return got;
}

size_t FileStream::Write(const void* buffer, size_t count)
{
    if (!file_ || !CanTransfer())
        return 0;
    TurnTo(Direction::Writing);
    if (std::fwrite(buffer, 1, count, file_) != count) {
        state_ = StreamError;
        return 0;
    }
    state_ = StreamOpen;
    return count;
}

int64_t FileStream::Tell()
{
    if (!file_)
        return -1;
    int64_t position = ftello(file_);
    if (position < 0)
        state_ = StreamError;
    return position;
}

void FileStream::Seek(int64_t offset, int origin)
{
    if (!file_ || origin < SeekFromStart || origin > SeekFromEnd)
        return;
    if (origin == SeekFromCurrent && !CanTransfer())
        return;
    // Indexed by origin, so the order follows SeekOrigin and the range check has to come first.
    static constexpr int Whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (fseeko(file_, offset, Whence[origin]) != 0) {
        state_ = StreamError;
        return;
    }
    direction_ = Direction::None;
    if (state_ == StreamError || state_ == StreamClosed)
        state_ = StreamOpen;
}

} // namespace OV::GP

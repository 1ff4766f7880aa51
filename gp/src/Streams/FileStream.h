#pragma once
// A base-library stream over a C runtime file.

#include "gp/src/Paths/GPPath.h"
#include "gp/src/Streams/GPStream.h"

#include <cstdio>

namespace OV::GP {

class FileStream final : public Stream {
public:
    FileStream() = default;
    ~FileStream() override { Close(); }

    // Mode 1 reads; mode 2 writes a new file and needs a file path with a
    // file type; mode 3 reads and writes, creating a missing typed file
    // first. Answers 1 on success, 0 on failure (state 3 when the file could
    // not be opened).
    int Open(const Path& path, int mode);
    void Close();

    // A short read leaves state 3; a read that ends exactly at the end of
    // the file leaves state 2.
    size_t Read(void* buffer, size_t count) override;
    // Answers count when everything was written, else 0 with state 3.
    size_t Write(const void* buffer, size_t count) override;
    int64_t Tell() override;
    // A successful seek makes a stream in error usable again.
    void Seek(int64_t offset, int origin) override;

    const Path& GetPath() const { return path_; }

private:
    enum class Direction { None, Reading, Writing };
    // The C runtime needs a positioning call between reading and writing.
    void TurnTo(Direction direction);

    FILE* file_ = nullptr;
    Path path_;
    Direction direction_ = Direction::None;
};

} // namespace OV::GP

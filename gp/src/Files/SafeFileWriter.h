#pragma once
// Writes a file without ever destroying the one it replaces: the bytes go to
// a temporary file in the target's folder, and only a commit after every
// write succeeded puts it on the disk and renames it over the target.
// Dropped without a commit, the temporary file is deleted and the target
// stays as it was.

#include "gp/src/Paths/Path.h"

class File;

class SafeFileWriter {
public:
    // The file (any kind of File) is opened by Open and closed by Commit.
    SafeFileWriter(File& file, const Path& target);
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
    ~SafeFileWriter();

    // File::Open's result for the temporary file, opened to be written.
    int Open(uint32_t fileType);
    // Closes the file and puts it in the target's place; false (and the
    // target unchanged) when that fails.
    bool Commit();

private:
    void Discard();

    File& file_;
    Path target_;
    Path temporary_;
    bool opened_ = false;
};

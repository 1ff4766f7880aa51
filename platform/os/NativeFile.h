#pragma once
// One open file of the operating system with a position of our own: reads and
// writes go through pread/pwrite at that position, so sizes and positions are
// 64-bit throughout.

#include <cstddef>
#include <cstdint>

namespace os {

// How the caller means to read the file; a hint to the system's cache.
enum class FileAccess {
    Sequential,
    Random,
    // Bypasses the system's file cache. Reads and writes must then use
    // buffers, sizes and positions aligned to the block size; a filesystem
    // that cannot bypass its cache opens the file cached.
    RandomUncached,
};

class NativeFile {
public:
    NativeFile() = default;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    ~NativeFile() { Close(); }

    // Opens a UTF-8 path for reading (and writing with `write`); `create`
    // creates the file or truncates an existing one. Answers 0 or the errno.
    // Opening anything but a regular file is refused (EISDIR, or ENXIO for
    // devices, pipes and sockets), so a stray pipe never blocks a read.
    int Open(const char* path, bool write, bool create, FileAccess access);
    // Opens a regular file, or a block device (a disk or disc read raw), for
    // reading only; anything else is refused as by Open.
    int OpenMedium(const char* path);
    bool IsOpen() const { return descriptor_ >= 0; }
    int Descriptor() const { return descriptor_; }
    void Close();

    // Reads up to n bytes at the position and advances it; answers the count
    // (short only at the end of the file) or -1 on failure.
    int64_t Read(void* buffer, std::size_t n);
    // Writes all n bytes at the position and advances it; answers n, or the
    // count written before a failure (-1 when nothing was written).
    int64_t Write(const void* buffer, std::size_t n);

    int64_t Position() const { return position_; }
    // Any position from 0 on, also beyond the end; false for a negative one.
    bool SetPosition(int64_t position);
    // The current size, or -1 when it cannot be read.
    int64_t Size() const;
    // The size a regular file had when it was opened, as the open's check of
    // the file read it; -1 for a block device or when closed.
    int64_t OpenedSize() const { return descriptor_ >= 0 ? openedSize_ : -1; }
    // The preferred transfer size of the file's filesystem (a multiple of
    // its sector size); 512 when it cannot be read.
    int32_t BlockSize() const;

private:
    static constexpr int32_t DefaultBlockSize = 512;

    // Keeps an open descriptor when it names a regular file (or a block
    // device, when allowed); otherwise closes it and answers the errno.
    // flags are the status flags it was opened with.
    int Adopt(int descriptor, int flags, bool blockDeviceToo, FileAccess access);

    int descriptor_ = -1;
    int64_t position_ = 0;
    int64_t openedSize_ = -1;
    int32_t blockSize_ = DefaultBlockSize;
};

} // namespace os

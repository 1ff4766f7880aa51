#pragma once
// A file on disk, opened by Path. Positions and sizes are 64-bit inside and
// answered in 32 bits by the stream operations (a position beyond 4 GB cannot
// be told, and a larger size is answered as 0xFFFFFFFF); Seek64, Tell64 and
// GetSize64 answer them whole.

#include "gp/src/Paths/Path.h"
#include "gp/src/Files/Stream.h"
#include "platform/os/NativeFile.h"

#include <cstddef>
#include <memory>

class File : public Stream {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() override;

    // ResultOk; ResultAlreadyOpen; ResultNotPlainPath for any path that is
    // not a plain file-system path (nothing on disk is touched);
    // ResultRefusedBySystem when the system refuses (the error is kept).
    // `create` creates the file or empties an existing one. `direct` opens
    // for random reading; with the disk-cache preference set also past the
    // system's file cache, and then the caller reads in blocks aligned to
    // GetSectorSize().
    int Open(const Path& path, bool write, bool create, bool direct, uint32_t fileType) override;
    bool IsOpen() const override;
    uint32_t Tell() override;
    int Seek(int32_t offset, bool relative) override;
    uint32_t GetSize() override;
    // The whole size, beyond 4 GB too; -1 when it cannot be read.
    int64_t GetSize64() const { return handle_.Size(); }
    // The size the file had when it was opened, for a reader that takes the
    // file as it was then (GetSize64 when that was not kept).
    int64_t GetOpenedSize64() const
    {
        int64_t size = handle_.OpenedSize();
        return size >= 0 ? size : handle_.Size();
    }
    // From the start to any position, also beyond what the 32-bit Seek
    // reaches (members of a container lie up to 4 GB in). ResultOk or
    // ResultSeekFailed (a negative position, or the file is closed).
    virtual int Seek64(int64_t position);
    // The whole position; -1 when closed.
    virtual int64_t Tell64() const;
    void Close() override;
    bool IsAtEnd() override;
    uint32_t Read(void* buffer, uint32_t n) override;
    // n = 0 answers 0 at once.
    uint32_t Write(const void* buffer, uint32_t n) override;

    // Writes at most 1023 characters of the text and a terminating zero;
    // answers the bytes written (the characters + 1).
    virtual uint32_t WriteText(const char* text);
    // The count of line feeds from the offset to the end (at most the first
    // 134,217,727 bytes); the position is kept. 0 when closed.
    virtual uint32_t CountLines(uint32_t start, uint32_t unused);

    // The system's error of the last failed open (an errno); 0 after a
    // successful one.
    int GetLastError() const { return lastError_; }
    // The block size for uncached reads of the open file; 512 for a path
    // that is not absolute.
    int32_t GetSectorSize() const { return sectorSize_; }
    bool IsDirect() const { return direct_; }
    // Opened past the system's file cache: reads go in aligned blocks.
    bool IsUncached() const { return uncached_; }
    // The system's descriptor of the open file, -1 when closed; for the
    // streaming library, which reads it with pread.
    int GetDescriptor() const { return handle_.Descriptor(); }
    const Path& GetPath() const { return path_; }

    int GetIndentWidth() const { return indentWidth_; }
    // At most 64.
    void SetIndentWidth(int width);
    int GetLinesWritten() const { return linesWritten_; }

    // The preference that lets direct opens bypass the system's file cache
    // (off until the settings say otherwise).
    static void SetDiskCacheDisabled(bool disabled);

protected:
    // Room for the next n bytes written in place of a Write, for a stream
    // that can take them so (the caller fills all n and then calls
    // LineWritten); nullptr sends them through Write.
    virtual char* LineSpace(std::size_t) { return nullptr; }
    virtual void LineWritten(std::size_t) {}

private:
    friend class Stream;

    int lastError_ = 0;
    int32_t sectorSize_ = 512;
    os::NativeFile handle_;
    int indentWidth_ = 2;
    int linesWritten_ = 0;
    Path path_;
    bool direct_ = false;
    bool uncached_ = false;
    // The formatting buffer of WriteIndentedLine, made on first use and
    // grown for longer lines; each stream has its own, so lines can be
    // written on several threads.
    std::unique_ptr<char[]> lineBuffer_;
    std::size_t lineBufferSize_ = 0;
};

/*
 * Finds a chunk by its four-character name in a buffer, file or stream, going from header to
 * header by the stored sizes, little-endian by default and big-endian on request. A LIST matches
 * when its type is the wanted name; otherwise the search enters it and treats its children as
 * siblings. FindChunkFrom searches memory; Walk searches files and streams through two source
 * classes with the same methods. A failed search gives -1 from a buffer or an unopened file but 0
 * from Walk, so callers of FindChunkInFile and FindChunkInBuffer must expect both.
 */
#include "converter/ChunkFinder.h"

#include "converter/FileUtil.h"

#include <climits>
#include <string>

namespace {

constexpr std::u16string_view ListId = u"LIST";

// A buffer offset; one beyond any buffer reads nothing.
int32_t Offset(int64_t position) { return position <= INT32_MAX ? static_cast<int32_t>(position) : INT32_MAX; }

// An open file as the walk reads it.
class FileSource {
public:
    explicit FileSource(os::NativeFile& file) : file_(file) {}
    std::u16string Name(int64_t position) { return FileUtil::ReadTextAt(position, file_, 4); }
    uint32_t Size(int64_t position, bool bigEndian)
    {
        // Starts at 0, so a read that leaves it alone counts as an empty chunk and the walk goes
        // on 8 bytes further.
        int32_t size = 0;
        if (bigEndian)
            FileUtil::ReadInt32BEAt(file_, position, size);
        else
            FileUtil::ReadInt32LEAt(file_, position, size);
        // Unsigned, or a size from 2 GB up would turn negative and send the walk backwards.
        return static_cast<uint32_t>(size);
    }
    int Byte(int64_t position)
    {
        // A failed read gives -1, which keeps it apart from 0, the value Walk takes as a pad byte.
        ByteBuffer byte;
        byte.Allocate(1);
        return FileUtil::ReadBufferAt(file_, position, byte) ? byte.Data()[0] : -1;
    }

private:
    os::NativeFile& file_;
};

// A C stream as the walk reads it.
class StreamSource {
public:
    explicit StreamSource(std::FILE* stream) : stream_(stream) {}
    std::u16string Name(int64_t position) { return FileUtil::ReadTextAtStream(stream_, position, 4); }
    uint32_t Size(int64_t position, bool bigEndian)
    {
        int32_t size = 0;
        if (bigEndian)
            FileUtil::ReadBigEndian32At(position, stream_, size);
        else
            FileUtil::ReadInt32At(position, stream_, size);
        return static_cast<uint32_t>(size);
    }
    int Byte(int64_t position)
    {
        uint8_t byte;
        return FileUtil::ReadByteAt(position, stream_, byte) ? byte : -1;
    }

private:
    std::FILE* stream_;
};

// The walk over a file or stream: the chunk's position, or 0.
template <typename Source>
int64_t Walk(Source& source, std::u16string_view id, int64_t start, int64_t end, bool bigEndian)
{
    int64_t p = start;
    bool afterOddChunk = false, steppedBack = false;
    while (p >= 0 && p <= end) {
        const std::u16string name = source.Name(p);
        if (name.empty())
            return 0;
        if (name == ListId) {
            // The type stands at offset 8, behind name and size. A match returns the LIST header
            // itself; otherwise the first child is 12 bytes on.
            if (source.Name(p + 8) == id)
                return p;
            p += 12;
            afterOddChunk = false;
            continue;
        }
        if (name == id)
            return p;
        uint32_t size = source.Size(p + 4, bigEndian);
        // A size this large right behind an odd chunk means the writer left
        // out the pad byte: the chunk starts one byte earlier.
        if (!bigEndian && afterOddChunk && !steppedBack && size >= 0x80000000u) {
            // A chunk at 100 with 5 data bytes ends at 113. Counting a pad byte, the walk went to
            // 114, so it returns to 113 and reads the header again.
            p -= 1;
            steppedBack = true;
            afterOddChunk = false;
            continue;
        }
        steppedBack = false;
        afterOddChunk = size % 2 != 0;
        // An odd size of 5 moves on 8 + 5 + 1 = 14 bytes. The 64-bit sum keeps sizes near 4 GB
        // from wrapping.
        p += 8 + int64_t(size) + (bigEndian ? 0 : size % 2);
        // In IFF files a zero byte where a chunk should start is a pad byte.
        if (bigEndian && p <= end && source.Byte(p) == 0)
            p += 1;
    }
    return 0;
}

} // namespace

int64_t FindChunk(const ByteBuffer& buffer, std::u16string_view id, int64_t start)
{
    return FindChunkFrom(buffer, id, start, false);
}

int64_t FindChunkFrom(const ByteBuffer& buffer, std::u16string_view id, int64_t start, bool bigEndian)
{
    const int64_t size = buffer.Size();
    int64_t p = start;
    while (p >= 0 && p < size) {
        const std::u16string name = buffer.GetText(1, Offset(p), 4);
        if (name == ListId) {
            if (buffer.GetText(1, Offset(p + 8), 4) == id)
                return p;
            p += 12;
            continue;
        }
        if (name == id)
            return p;
        if (!bigEndian) {
            const uint32_t chunk = static_cast<uint32_t>(buffer.GetInt32LE(Offset(p + 4)));
            p += 8 + int64_t(chunk) + chunk % 2;
        } else {
            p += 8 + int64_t(buffer.GetUInt32BE(Offset(p + 4)));
            // Checked before the pad byte is read, as p may now lie beyond the buffer.
            if (p >= size)
                break;
            if (buffer.Data()[p] == 0)
                p += 1;
        }
    }
    return -1;
}

int64_t FindChunkInFile(std::u16string_view path, std::u16string_view id, int64_t start)
{
    return FindChunkInFileFrom(path, id, start, false);
}

int64_t FindChunkInFileFrom(std::u16string_view path, std::u16string_view id, int64_t start, bool bigEndian)
{
    std::unique_ptr<os::NativeFile> file = FileUtil::OpenForRead(path);
    if (!file || !file->IsOpen())
        return -1;
    return FindTag(*file, id, start, file->Size(), bigEndian);
}

int64_t FindChunkInBuffer(const ByteBuffer& buffer, std::u16string_view path, std::u16string_view id, int64_t start,
                          bool bigEndian)
{
    // The file is read only when the buffer is empty and there is a path.
    if (path.empty() || !buffer.IsEmpty())
        return FindChunkFrom(buffer, id, start, bigEndian);
    return FindChunkInFileFrom(path, id, start, bigEndian);
}

int64_t FindTag(os::NativeFile& file, std::u16string_view id, int64_t start, int64_t end, bool bigEndian)
{
    FileSource source(file);
    return Walk(source, id, start, end, bigEndian);
}

int64_t FindChunkInStream(std::FILE* stream, std::u16string_view id, int64_t start, int64_t end, bool bigEndian)
{
    if (!stream)
        return 0;
    // An end of 0 means the end of the stream. If the seek fails, end stays 0 and a start beyond
    // it finds nothing.
    if (end == 0 && ::fseeko(stream, 0, SEEK_END) == 0)
        end = ::ftello(stream);
    StreamSource source(stream);
    return Walk(source, id, start, end, bigEndian);
}

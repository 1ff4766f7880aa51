#include "converter/files/ChunkFinder.h"

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <climits>
#include <string>

namespace {

constexpr std::u16string_view ListId = u"LIST";

// A buffer offset; one beyond any buffer reads nothing.
int32_t Offset(int64_t position) { return position <= INT32_MAX ? static_cast<int32_t>(position) : INT32_MAX; }

// What the walk reads, over a function that reads count bytes at a
// position and answers how many it read (fewer where the data end), or -1
// when the medium fails; a failure marks the walk as failed.
template <typename Read>
class Source {
public:
    explicit Source(Read read) : read_(read) {}
    std::u16string Name(int64_t position) { return Bytes(position, 4).GetText(1, 0, 4); }
    // 0 unless all four bytes are there.
    uint32_t Size(int64_t position, bool bigEndian)
    {
        int64_t got = 0;
        const ByteBuffer bytes = Bytes(position, 4, &got);
        if (got != 4)
            return 0;
        return bigEndian ? bytes.GetUInt32BE(0) : static_cast<uint32_t>(bytes.GetInt32LE(0));
    }
    // -1 beyond the end.
    int Byte(int64_t position)
    {
        int64_t got = 0;
        const ByteBuffer byte = Bytes(position, 1, &got);
        return got == 1 ? byte.Data()[0] : -1;
    }

    bool failed = false;

private:
    // count bytes at position, zeros where the data end.
    ByteBuffer Bytes(int64_t position, int32_t count, int64_t* got = nullptr)
    {
        ByteBuffer bytes;
        bytes.Allocate(count);
        const int64_t read = read_(position, bytes.Data(), count);
        failed = failed || read < 0;
        if (got)
            *got = read;
        return bytes;
    }

    Read read_;
};

auto FileReader(os::NativeFile& file)
{
    return [&file](int64_t position, uint8_t* bytes, int32_t count) -> int64_t {
        return file.SetPosition(position) ? file.Read(bytes, static_cast<std::size_t>(count)) : 0;
    };
}

auto StreamReader(std::FILE* stream)
{
    return [stream](int64_t position, uint8_t* bytes, int32_t count) -> int64_t {
        if (position < 0 || ::fseeko(stream, position, SEEK_SET) != 0)
            return 0;
        const std::size_t read = std::fread(bytes, 1, static_cast<std::size_t>(count), stream);
        if (read < static_cast<std::size_t>(count) && std::ferror(stream)) {
            std::clearerr(stream);
            return -1;
        }
        return static_cast<int64_t>(read);
    };
}

// The walk over a file or stream: the chunk's position, or 0.
template <typename Source>
int64_t Walk(Source& source, std::u16string_view id, int64_t start, int64_t end, bool bigEndian)
{
    int64_t p = start;
    bool afterOddChunk = false, steppedBack = false;
    // A medium that cannot be read where the walk stands ends it, with a
    // line in the log.
    auto failedAt = [&](int64_t position) {
        if (source.failed)
            WriteLogLine(u"Error in FindTag: " + TextUtil::IntToString(position));
        return source.failed;
    };
    while (p >= 0 && p <= end) {
        const std::u16string name = source.Name(p);
        if (failedAt(p) || name.empty())
            return 0;
        if (name == ListId) {
            const std::u16string type = source.Name(p + 8);
            if (failedAt(p))
                return 0;
            if (type == id)
                return p;
            p += 12;
            afterOddChunk = false;
            continue;
        }
        if (name == id)
            return p;
        uint32_t size = source.Size(p + 4, bigEndian);
        if (failedAt(p))
            return 0;
        // A size this large right behind an odd chunk means the writer left
        // out the pad byte: the chunk starts one byte earlier.
        if (!bigEndian && afterOddChunk && !steppedBack && size >= 0x80000000u) {
            p -= 1;
            steppedBack = true;
            afterOddChunk = false;
            continue;
        }
        steppedBack = false;
        afterOddChunk = size % 2 != 0;
        p += 8 + int64_t(size) + (bigEndian ? 0 : size % 2);
        // In IFF files a zero byte where a chunk should start is a pad byte.
        if (bigEndian && p <= end) {
            const int pad = source.Byte(p);
            if (failedAt(p))
                return 0;
            if (pad == 0)
                p += 1;
        }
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
    if (path.empty() || !buffer.IsEmpty())
        return FindChunkFrom(buffer, id, start, bigEndian);
    return FindChunkInFileFrom(path, id, start, bigEndian);
}

int64_t FindTag(os::NativeFile& file, std::u16string_view id, int64_t start, int64_t end, bool bigEndian)
{
    Source source(FileReader(file));
    return Walk(source, id, start, end, bigEndian);
}

int64_t FindChunkInStream(std::FILE* stream, std::u16string_view id, int64_t start, int64_t end, bool bigEndian)
{
    if (!stream)
        return 0;
    if (end == 0 && ::fseeko(stream, 0, SEEK_END) == 0)
        end = ::ftello(stream);
    Source source(StreamReader(stream));
    return Walk(source, id, start, end, bigEndian);
}

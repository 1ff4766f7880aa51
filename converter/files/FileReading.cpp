/*
 * Reads whole files, byte ranges, texts and single integers. Range reads share OpenRange, which
 * opens the file and clips the request to its size; the bytes then go to a fresh buffer or
 * straight into the caller's, and Reported turns the outcome into a bool and a log line.
 * Positioned reads work on a file or stream the caller has already opened, through a small
 * temporary buffer that is decoded at once.
 */
#include "converter/files/FileUtil.h"

#include "converter/files/CompressedContainer.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <cstring>

namespace FileUtil {

namespace {

constexpr int64_t TextFileLimit = 32000000;

// Missing is kept apart from Failed because Reported lets a missing file pass as success, while
// ReadTextFile answers both with an empty text.
enum class RangeRead { Done, Missing, Failed };

// The file at path, open, and how many of the length bytes at position it
// holds (all from position on for a negative length).
RangeRead OpenRange(std::u16string_view path, int64_t position, int64_t length,
                    std::unique_ptr<os::NativeFile>& file, int64_t& count)
{
    file = OpenForRead(path);
    if (!file)
        return RangeRead::Missing;
    const int64_t size = file->Size();
    if (!file->IsOpen() || size < 0 || position < 0)
        return RangeRead::Failed;
    // With 100 bytes in the file, position 90 and length 20 give a count of 10; position 120 gives
    // 0 and still counts as Done.
    const int64_t available = std::max<int64_t>(size - position, 0);
    count = length < 0 ? available : std::min(length, available);
    return RangeRead::Done;
}

RangeRead ReadRange(std::u16string_view path, ByteBuffer& buffer, int64_t position, int64_t length)
{
    // Freed before anything can fail, so a missing or unreadable file never leaves the caller with
    // bytes of an earlier read.
    buffer.Free();
    std::unique_ptr<os::NativeFile> file;
    int64_t count = 0;
    const RangeRead opened = OpenRange(path, position, length, file, count);
    if (opened != RangeRead::Done)
        return opened;
    // A buffer holds at most 2^31 - 1 bytes.
    if (count > INT32_MAX)
        return RangeRead::Failed;
    buffer.Allocate(static_cast<int32_t>(count));
    if (count > 0 && !ReadBufferAt(*file, position, buffer)) {
        buffer.Free();
        return RangeRead::Failed;
    }
    return RangeRead::Done;
}

RangeRead ReadRangeInto(std::u16string_view path, ByteBuffer& target, int32_t targetOffset, int64_t position,
                        int64_t length)
{
    std::unique_ptr<os::NativeFile> file;
    int64_t count = 0;
    const RangeRead opened = OpenRange(path, position, length, file, count);
    if (opened != RangeRead::Done)
        return opened;
    // The clipped count has to fit, not the length asked for: 4 bytes left in the file fit at
    // offset 96 of a 100-byte target even when 50 were requested. The 64-bit difference turns
    // negative for an offset past the end, which fails even a count of 0.
    if (targetOffset < 0 || count > int64_t(target.Size()) - targetOffset)
        return RangeRead::Failed;
    uint8_t* bytes = target.Data() + targetOffset;
    const auto n = static_cast<std::size_t>(count);
    // A read shorter than count is a failure, as the file may have shrunk since its size was
    // taken.
    if (n > 0 && !(file->SetPosition(position) && file->Read(bytes, n) == count)) {
        std::memset(bytes, 0, n);
        return RangeRead::Failed;
    }
    return RangeRead::Done;
}

bool Reported(RangeRead result, std::u16string_view path)
{
    if (result != RangeRead::Failed)
        return true;
    WriteLogLine(std::u16string(path) + u" could not be read!");
    return false;
}

bool ReadExactly(std::FILE* stream, int64_t position, void* bytes, std::size_t count)
{
    return stream && position >= 0 && ::fseeko(stream, position, SEEK_SET) == 0 &&
           std::fread(bytes, 1, count, stream) == count;
}

// count bytes at position of a stream, zeros when not all can be read.
ByteBuffer StreamBytes(std::FILE* stream, int64_t position, int32_t count, bool& read)
{
    ByteBuffer bytes;
    bytes.Allocate(count);
    // A count of 0 succeeds without touching the stream, even a null one.
    read = count <= 0 || ReadExactly(stream, position, bytes.Data(), static_cast<std::size_t>(count));
    // A short fread may have stored some bytes already; clearing them all lets the stream readers
    // decode 0 without testing read.
    if (!read)
        std::memset(bytes.Data(), 0, static_cast<std::size_t>(count));
    return bytes;
}

// count bytes at position of an open file, zeros when not all can be read.
ByteBuffer FileBytes(os::NativeFile& file, int64_t position, int32_t count, bool& read)
{
    ByteBuffer bytes;
    bytes.Allocate(count);
    read = ReadBufferAt(file, position, bytes);
    return bytes;
}

} // namespace

int64_t GetFileSize64(std::u16string_view path)
{
    std::unique_ptr<os::NativeFile> file = OpenForRead(path);
    // A missing, unopened or empty file all give 0, so the size alone does not tell them apart.
    return file && file->IsOpen() ? std::max<int64_t>(file->Size(), 0) : 0;
}

std::unique_ptr<os::NativeFile> OpenForRead(std::u16string_view path)
{
    std::string os = ToOsPath(path);
    // Existence is tested first so that null means only a path with nothing at it; a failed open
    // shows in IsOpen of the returned file.
    if (os.empty() || !FileExists(path))
        return nullptr;
    auto file = std::make_unique<os::NativeFile>();
    file->OpenMedium(os.c_str());
    return file;
}

Stream OpenStream(std::u16string_view path)
{
    std::string os = ToOsPath(path);
    // Folders are refused here because fopen can open one for reading on Linux and only the later
    // reads would fail.
    if (os.empty() || !FileExists(path) || (GetAttributes(path) & AttributeFolder))
        return nullptr;
    return Stream(std::fopen(os.c_str(), "rb"));
}

bool ReadFileToBuffer(ByteBuffer& buffer, std::u16string_view path)
{
    return Reported(ReadRange(path, buffer, 0, -1), path);
}

bool ReadFileRange(std::u16string_view path, ByteBuffer& buffer, int64_t position, int64_t length)
{
    return Reported(ReadRange(path, buffer, position, length), path);
}

bool ReadFileRangeInto(std::u16string_view path, ByteBuffer& target, int32_t targetOffset, int64_t position,
                       int64_t length)
{
    return Reported(ReadRangeInto(path, target, targetOffset, position, length), path);
}

std::u16string ReadTextFile(std::u16string_view path)
{
    ByteBuffer bytes;
    // The size is checked before the read, so a file at the limit is never loaded. This calls
    // ReadRange without Reported, so a failed read gives an empty text and no log line.
    if (GetFileSize64(path) >= TextFileLimit || ReadRange(path, bytes, 0, -1) != RangeRead::Done)
        return {};
    if (HasContainerMagic(bytes.Data(), static_cast<std::size_t>(bytes.Size()))) {
        if (ContainerFormatVersion(bytes.Data(), static_cast<std::size_t>(bytes.Size())) >= 256) {
            WriteLogLine(std::u16string(path) + u": a current-format patch, not a first-generation text");
            return {};
        }
        std::string text;
        // The bound is the largest size a plain text file may have here, 31999999 bytes, so both
        // kinds of text keep to one limit.
        if (!InflateContainerText(bytes.Data(), static_cast<std::size_t>(bytes.Size()), TextFileLimit - 1, text)) {
            WriteLogLine(std::u16string(path) + u": the compressed text is damaged or too long");
            return {};
        }
        return NarrowToWide(text);
    }
    return NarrowToWide(std::string_view(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::size_t>(bytes.Size())));
}

bool ReadBufferAt(os::NativeFile& file, int64_t position, ByteBuffer& buffer)
{
    if (buffer.IsEmpty())
        return true;
    // Cleared before the read, not after it: a failed seek leaves zeros, but a short read can
    // leave the bytes that did arrive at the front.
    std::memset(buffer.Data(), 0, static_cast<std::size_t>(buffer.Size()));
    if (!file.SetPosition(position))
        return false;
    return file.Read(buffer.Data(), static_cast<std::size_t>(buffer.Size())) == buffer.Size();
}

bool ReadInt32LEAt(os::NativeFile& file, int64_t position, int32_t& result)
{
    bool read;
    result = FileBytes(file, position, 4, read).GetInt32LE(0);
    // Those leading bytes would decode to a false number, hence the 0. The test needs its own
    // statement, since read is set by the call above.
    result = read ? result : 0;
    return read;
}

bool ReadInt16LEAt(os::NativeFile& file, int64_t position, int16_t& result)
{
    bool read;
    result = FileBytes(file, position, 2, read).GetInt16LE(0);
    result = read ? result : int16_t(0);
    return read;
}

bool ReadInt32BEAt(os::NativeFile& file, int64_t position, int32_t& result)
{
    bool read;
    // The cast keeps the bit pattern, so the bytes FF FF FF FE give -2.
    result = static_cast<int32_t>(FileBytes(file, position, 4, read).GetUInt32BE(0));
    result = read ? result : 0;
    return read;
}

std::u16string ReadTextAt(int64_t position, os::NativeFile& file, int32_t length)
{
    bool read;
    // The read flag is dropped, so a short read shows only in the text itself.
    return FileBytes(file, position, length, read).GetText(1, 0, length);
}

bool ReadByteAt(int64_t position, std::FILE* stream, uint8_t& result)
{
    bool read;
    // StreamBytes has zeroed the byte on failure, so result is 0 then with no further test.
    result = static_cast<uint8_t>(StreamBytes(stream, position, 1, read).GetIntLE(0, 1));
    return read;
}

bool ReadInt32At(int64_t position, std::FILE* stream, int32_t& result)
{
    bool read;
    result = StreamBytes(stream, position, 4, read).GetInt32LE(0);
    return read;
}

bool ReadBigEndian32At(int64_t position, std::FILE* stream, int32_t& result)
{
    bool read;
    result = static_cast<int32_t>(StreamBytes(stream, position, 4, read).GetUInt32BE(0));
    return read;
}

std::u16string ReadTextAtStream(std::FILE* stream, int64_t position, int32_t length)
{
    bool read;
    return StreamBytes(stream, position, length, read).GetText(1, 0, length);
}

} // namespace FileUtil

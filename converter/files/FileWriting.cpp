#include "converter/files/FileUtil.h"

#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"

#include "platform/os/FileSystem.h"
#include "platform/os/Utf8.h"

#include <cinttypes>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileUtil {

namespace {

// Writes all bytes and closes the stream; false when either fails. An
// empty buffer has no bytes to point at, so nothing is handed to fwrite.
bool WriteAndClose(std::FILE* stream, const void* bytes, std::size_t count)
{
    bool written = count == 0 || std::fwrite(bytes, 1, count, stream) == count;
    return std::fclose(stream) == 0 && written;
}

// Copies the whole source into an open descriptor; false on any failure.
bool CopyInto(int descriptor, std::u16string_view source)
{
    std::unique_ptr<os::NativeFile> in = OpenForRead(source);
    if (!in || !in->IsOpen())
        return false;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        int64_t got = in->Read(chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (int64_t done = 0; done < got;) {
            ssize_t put = ::write(descriptor, chunk.data() + done, static_cast<std::size_t>(got - done));
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

} // namespace

bool CheckFreeSpace(std::u16string_view path, int64_t bytesNeeded)
{
    // A volume whose free space cannot be told (a missing folder) is left
    // to the write to fail.
    uint64_t available = 0;
    std::string folder = ToOsPath(PathUtil::GetFolder(path));
    if (bytesNeeded <= 0 || folder.empty() || os::AvailableSpace(folder.c_str(), available) != 0 ||
        available >= static_cast<uint64_t>(bytesNeeded))
        return true;
    char counts[96];
    std::snprintf(counts, sizeof counts, "', %" PRId64 " bytes required, %" PRIu64 " bytes free", bytesNeeded, available);
    WriteLogLine(u"Out of space writing '" + std::u16string(path) + os::Utf8ToUtf16(counts));
    return false;
}

int AppendBufferToFile(std::u16string_view path, const ByteBuffer& buffer)
{
    if (!CheckFreeSpace(path, buffer.Size()))
        return 4;
    std::string os = ToOsPath(path);
    std::FILE* stream = os.empty() ? nullptr : std::fopen(os.c_str(), "ab");
    if (!stream)
        return 1;
    bool written = WriteAndClose(stream, buffer.Data(), static_cast<std::size_t>(buffer.Size()));
    return written && buffer.Size() > 0 ? 2 : 1;
}

void AppendBytesToTextFile(std::u16string_view path, std::string_view bytes)
{
    std::string os = ToOsPath(path);
    if (std::FILE* stream = os.empty() ? nullptr : std::fopen(os.c_str(), "ab"))
        WriteAndClose(stream, bytes.data(), bytes.size());
}

bool WriteInt32LEAt(int32_t value, std::FILE* stream, int64_t position)
{
    const auto bits = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    return stream && position >= 1 && ::fseeko(stream, position - 1, SEEK_SET) == 0 &&
           std::fwrite(bytes, 1, 4, stream) == 4;
}

void CopyFile(std::u16string_view target, std::u16string_view source)
{
    // The copy is made beside the target and renamed over it once complete.
    std::string os = ToOsPath(target);
    if (os.empty())
        return;
    std::string temporary = TemporaryPathBeside(os, ".xvtXXXXXX");
    int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return;
    // The copy gets the source's permissions rather than mkstemp's private ones.
    struct stat status;
    std::string sourceOs = ToOsPath(source);
    if (!sourceOs.empty() && ::stat(sourceOs.c_str(), &status) == 0)
        ::fchmod(descriptor, status.st_mode & 07777);
    bool copied = CopyInto(descriptor, source);
    copied = ::close(descriptor) == 0 && copied;
    if (!copied || os::ReplaceFile(temporary.c_str(), os.c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace FileUtil

/*
 * Tells file kinds apart, some by extension alone and others by their leading bytes, and measures
 * and copies files by the same path rules. For a path into a container, the size and copy
 * functions open the container and find the member, which leaves the handle at the member's data;
 * the copy then reads on from there. A test that has to open a file answers false when it cannot,
 * so false does not prove that the file is of another kind. Copies go through a SafeFileWriter and
 * count only once it has committed.
 */
#include "gp/src/Files/FileTypeDetection.h"

#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/SafeFileWriter.h"
#include "platform/os/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Converter file types of sampler formats that are kept in WAV or AIFF
// files and are converted rather than played.
constexpr int32_t ConverterOwnFormatA = 369;
constexpr int32_t ConverterOwnFormatB = 229;

// The extension is raised to upper case before comparing, so candidates must be written in upper
// case: "wav" matches "WAV". A path without an extension matches nothing, and the early return
// keeps a null text away from strcmp.
bool ExtensionIsOneOf(const Path& path, std::initializer_list<const char*> extensions)
{
    String extension = path.GetExtension();
    if (!extension.Text())
        return false;
    extension.MakeUpper();
    for (const char* candidate : extensions) {
        if (std::strcmp(extension.Text(), candidate) == 0)
            return true;
    }
    return false;
}

int OpenForReading(File& file, const Path& path) { return file.Open(path, false, false, false, NoFileType); }

// Seeks to a position told by Tell, which may lie beyond a signed 32-bit
// offset from the start.
void SeekBack(Stream& stream, uint32_t position)
{
    uint32_t here = stream.Tell();
    // 0xFFFFFFFF is Tell's answer for a position it cannot give, so no step may be worked out from
    // it.
    if (here == 0xFFFFFFFF || position == 0xFFFFFFFF)
        return;
    int64_t step = int64_t(position) - here;
    if (step >= INT32_MIN && step <= INT32_MAX)
        stream.Seek(static_cast<int32_t>(step), true);
}

// The offset of a container's directory by the file functions' rule: behind
// a patch header unless the container is a library container.
uint32_t DirectoryOffset(const Path& container) { return IsContainerFile(container) ? 0 : ContainerFileHeader::Size; }

// Opens the container of a member path and finds the member's data: the
// container is left just behind the member's entry header.
bool OpenContainerMember(const Path& path, File& container, uint32_t& dataSize)
{
    Path containerPath, member;
    if (!path.SplitContainerPath(containerPath, member))
        return false;
    MonolithReader* reader = GetMonolithReader();
    if (!reader || OpenForReading(container, containerPath) != ResultOk)
        return false;
    uint32_t offset = DirectoryOffset(containerPath);
    // The order matters: the header read is given no member name and depends on where HasEntry
    // left the container. Callers pass dataSize uninitialised and may use it only after true.
    return reader->HasEntry(container, member, offset) && ReadMonolithEntryHeader(container, offset, dataSize);
}

// Copies `size` bytes from the source's position into a new file at the
// destination, which is replaced only when every byte arrived.
int CopyIntoNewFile(const Path& destination, File& source, int64_t size)
{
    // Declared before the writer, so the writer is destroyed first, while the file it was given
    // still exists.
    File target;
    SafeFileWriter writer(target, destination);
    if (writer.Open(NoFileType) != ResultOk)
        return 0;
    static constexpr int64_t Piece = 1 << 30;
    // CopyFrom takes a signed 32-bit count, so large files go in pieces of 1 GiB: 2.5 GiB is
    // copied as 1, 1 and 0.5, after which remaining is negative and the loop ends. A size of 0
    // copies nothing and commits an empty file.
    for (int64_t remaining = size; remaining > 0; remaining -= Piece) {
        if (!target.CopyFrom(source, static_cast<int32_t>(std::min(remaining, Piece))))
            return 0;
    }
    // The source must not be held open while Commit puts the new file in place, as both paths may
    // lead to the same file.
    source.Close();
    return writer.Commit() ? 1 : 0;
}

} // namespace

bool HasPatchHeader(Stream& stream)
{
    uint32_t position = stream.Tell();
    unsigned char bytes[ContainerFileHeader::Size];
    // Stays 0 when the seek fails, so the buffer is examined only after a full read and never
    // while uninitialised.
    uint32_t got = 0;
    if (stream.Seek(0, false) == ResultOk)
        got = stream.Read(bytes, sizeof bytes);
    SeekBack(stream, position);
    ContainerFileHeader header;
    return got == sizeof bytes && ContainerFileHeader::Recognise(bytes, header);
}

bool IsMonolithPatchFile(const Path& path)
{
    File file;
    unsigned char bytes[ContainerFileHeader::Size];
    if (OpenForReading(file, path) != ResultOk || file.Read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    // Accepts the value 1 in either byte order, stored as 01 00 00 00 or as 00 00 00 01.
    return LoadU32(bytes + 42, false) == 1 || LoadU32(bytes + 42, true) == 1;
}

bool CheckPatchFileMagic(const Path& path)
{
    uint32_t offset = 0;
    // Stays the path itself for a plain file and becomes the container's path for a member, so the
    // read at the end serves both: from 0 for a file, from the member's offset otherwise.
    Path examined = path;
    if (path.GetKind() == PathKind::ThroughContainer) {
        Path member;
        if (!path.SplitContainerPath(examined, member))
            return false;
        File container;
        MonolithReader* reader = GetMonolithReader();
        if (!reader || OpenForReading(container, examined) != ResultOk)
            return false;
        // Here the content decides whether a header comes first, not the extension as in
        // DirectoryOffset.
        if (HasPatchHeader(container))
            offset = ContainerFileHeader::Size;
        uint32_t length = 0;
        // The offset goes in as the start of the directory and is used afterwards as the start of
        // the member's data.
        if (!reader->OpenPatchEntry(container, member, offset, length))
            return false;
    }
    File file;
    unsigned char bytes[PatchFileHeader::Size];
    // Seek64 is needed because a member may start beyond 2,147,483,647, the furthest a 32-bit Seek
    // reaches from the start.
    if (OpenForReading(file, examined) != ResultOk || file.Seek64(offset) != ResultOk ||
        file.Read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    return PatchFileHeader::IsFirstGeneration(bytes);
}

bool FileHasPatchHeader(const Path& path)
{
    File file;
    unsigned char bytes[4];
    if (path.GetKind() != PathKind::FileSystem || OpenForReading(file, path) != ResultOk ||
        file.Read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    // The first four bytes are tried in both byte orders, each as they stand and after
    // PrimaryKindMagic, so one match in four is enough.
    return IsPatchKindMagic(LoadU32(bytes, false)) || IsPatchKindMagic(LoadU32(bytes, true)) ||
           IsPatchKindMagic(PrimaryKindMagic(LoadU32(bytes, false))) ||
           IsPatchKindMagic(PrimaryKindMagic(LoadU32(bytes, true)));
}

bool CheckPatchMagicInMemory(const void* bytes, uint32_t count)
{
    CompressedMemoryStream stream;
    unsigned char header[PatchFileHeader::Size];
    // A block that yields fewer bytes than a whole header is answered with false.
    if (stream.OpenMemory(bytes, count, false) != ResultOk || stream.Read(header, sizeof header) != sizeof header)
        return false;
    return PatchFileHeader::IsFirstGeneration(header);
}

bool GetPatchFileType(const Path& path) { return ExtensionIsOneOf(path, {"VQI", "VQM", "VQB"}); }

bool IsMultiFile(const Path& path) { return ExtensionIsOneOf(path, {"VQM"}); }

bool IsTgaFile(const Path& path) { return ExtensionIsOneOf(path, {"TGA"}); }

// Other code builds on this answer: it decides where a container's directory is looked for, and
// which files a DeleteFolderTree without recursion leaves in place. Since only the name is
// examined, the file need not exist.
bool IsContainerFile(const Path& path) { return ExtensionIsOneOf(path, {"VQS", "VQX"}); }

bool GetAudioFileType(const Path& path, bool checkConverter)
{
    if (ExtensionIsOneOf(path, {"WAV", "AIF", "AIFF"})) {
        if (!checkConverter)
            return true;
        ConverterLocation location;
        // Only a successful query that reports 369 or 229 rules the file out; when the query
        // fails, the extension decides. SD2 and SND files below are accepted without asking.
        return !(path.QueryConverterLocation(location) &&
                 (location.FileType == ConverterOwnFormatA || location.FileType == ConverterOwnFormatB));
    }
    return ExtensionIsOneOf(path, {"SD2", "SND"});
}

bool IsVstSamplesFile(const Path& path)
{
    File file;
    // One byte more than is read, and zeroed, so the text is terminated even after a short or
    // failed read, which then simply does not match.
    char text[13] = {};
    if (OpenForReading(file, path) != ResultOk)
        return false;
    file.Read(text, 12);
    return std::strcmp(text, "vst samples,") == 0;
}

uint32_t GetFileSizeAtPath(const Path& path)
{
    File file;
    switch (path.GetKind()) {
    case PathKind::FileSystem:
        // 0 stands for an empty file as well as for one that cannot be opened, and sizes beyond 32
        // bits come back as 0xFFFFFFFF.
        return OpenForReading(file, path) == ResultOk ? file.GetSize() : 0;
    case PathKind::ThroughContainer: {
        uint32_t dataSize;
        return OpenContainerMember(path, file, dataSize) ? dataSize : 0;
    }
    default:
        return 0;
    }
}

int CopyFileToPath(const Path& destination, const Path& source)
{
    if (destination.IsEmpty() || source.IsEmpty())
        return 0;
    // Already in place, so it counts as copied without rewriting the file from itself.
    if (destination.Equals(source))
        return 1;
    File file;
    switch (source.GetKind()) {
    case PathKind::FileSystem:
        // An unreadable size of -1 must stop here: the copy loop would not run for it, and an
        // empty file would replace the destination.
        if (OpenForReading(file, source) != ResultOk || file.GetSize64() < 0)
            return 0;
        return CopyIntoNewFile(destination, file, file.GetSize64());
    case PathKind::ThroughContainer: {
        uint32_t dataSize;
        if (!OpenContainerMember(source, file, dataSize))
            return 0;
        return CopyIntoNewFile(destination, file, dataSize);
    }
    default:
        return 0;
    }
}

int GetDiskSpace(const Path& folder, double& totalBytes, double& freeBytes)
{
    totalBytes = freeBytes = 0.0;
    if (!folder.IsAbsolute() || folder.IsFile())
        return 0;
    uint64_t total, free;
    // The result tells only whether the path was an absolute folder. When this query fails the
    // answer is still 1, with both amounts left at 0.0.
    if (os::DiskSpace(folder.ToNativeText().c_str(), total, free) == 0) {
        totalBytes = static_cast<double>(total);
        freeBytes = static_cast<double>(free);
    }
    return 1;
}

/*
 * Turns requests on Paths into calls of the os layer with native text, and folds the error numbers
 * that come back into result codes. Functions that take a path check its kind first, so a path
 * into a container is not handed to the disk as if it were a file name; PathExists instead opens
 * the container and asks the shared reader. The two tree deletions share one removal routine and
 * differ in the rules they give it, whose callbacks decide file by file what stays.
 */
#include "gp/src/Files/FileSystemFunctions.h"

#include "gp/src/Paths/Drives.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/MonolithReader.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TreeRemoval.h"

#include <cerrno>
#include <string>
#include <utility>

namespace {

// The removal callbacks receive native text, while the file type tests take a Path.
Path NativeFilePath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

} // namespace

bool PathExists(const Path& path)
{
    switch (path.GetKind()) {
    case PathKind::FileSystem:
        return os::PathExists(path.ToNativeText().c_str());
    case PathKind::ThroughContainer: {
        Path containerPath, member;
        if (!path.SplitContainerPath(containerPath, member))
            return false;
        File container;
        MonolithReader* reader = GetMonolithReader();
        if (!reader || container.Open(containerPath, false, false, false, NoFileType) != ResultOk)
            return false;
        // A container with a library extension has its directory at the start; in any other it
        // lies behind a ContainerFileHeader, so the search has to begin that many bytes in.
        uint32_t offset = IsContainerFile(containerPath) ? 0 : ContainerFileHeader::Size;
        return reader->HasEntry(container, member, offset);
    }
    default:
        return false;
    }
}

int DeleteFileAtPath(const Path& path)
{
    // A missing file counts as deleted, so a repeated call succeeds. This comes before the kind
    // test: a container member that is not listed answers ResultOk, one that is listed is refused.
    if (!PathExists(path))
        return ResultOk;
    if (path.GetKind() != PathKind::FileSystem)
        return ResultRefusedBySystem;
    return os::DeleteFile(path.ToNativeText().c_str()) == 0 ? ResultOk : ResultRefusedBySystem;
}

int MoveFileToPath(const Path& destination, const Path& source)
{
    if (destination.GetKind() != PathKind::FileSystem || source.GetKind() != PathKind::FileSystem)
        return ResultRefusedBySystem;
    // The move itself refuses an existing destination. A separate test beforehand would leave a
    // gap in which another process could create it.
    int error = os::MoveNoReplace(source.ToNativeText().c_str(), destination.ToNativeText().c_str());
    return error == 0 ? ResultOk : ResultRefusedBySystem;
}

Path MoveToFreeName(const Path& file, const char* suffix)
{
    if (file.GetKind() != PathKind::FileSystem)
        return Path();
    std::string from = file.ToNativeText();
    // Names taken by others are passed over, as many as a folder may hold.
    for (int number = 1; number < 100000; ++number) {
        std::string to = from + suffix + std::to_string(number);
        int error = os::MoveNoReplace(from.c_str(), to.c_str());
        if (error == 0) {
            Path moved;
            moved.SetFromNativeText(to.c_str());
            return moved;
        }
        // Only a taken name is worth another number; any other error, such as a missing
        // permission, would most likely return for each of them. With numbers 1 and 2 taken, the
        // third round succeeds and the file ends in 3.
        if (error != EEXIST)
            break;
    }
    return Path();
}

bool FollowSymbolicLink(Path& path)
{
    std::string target;
    // The target goes into a local string first, so the caller's path is still whole when the call
    // fails.
    if (path.GetKind() != PathKind::FileSystem || os::LinkTarget(path.ToNativeText().c_str(), target) != 0)
        return false;
    path.SetFromNativeText(target.c_str());
    return true;
}

int GetFileTimes(const Path& path, uint32_t& high, uint32_t& low)
{
    // Cleared before anything can fail, so each return of 0 leaves both halves 0.
    high = low = 0;
    uint64_t time;
    if (path.GetKind() != PathKind::FileSystem || os::LastWriteTime(path.ToNativeText().c_str(), time) != 0)
        return 0;
    // The time 0x0123456789ABCDEF gives high 0x01234567 and low 0x89ABCDEF.
    high = static_cast<uint32_t>(time >> 32);
    low = static_cast<uint32_t>(time);
    return 1;
}

int RemoveFolder(const Path& path)
{
    if (path.GetKind() != PathKind::FileSystem)
        return ResultFolderFailed;
    return os::RemoveFolder(path.ToNativeText().c_str()) == 0 ? ResultOk : ResultFolderFailed;
}

int CreateFolderPath(const Path& path)
{
    Path folder = path;
    folder.MakeFolder();
    if (!folder.IsAbsolute() || folder.GetKind() != PathKind::FileSystem)
        return ResultFolderFailed;
    int count = folder.GetComponentCount();
    // Works from the outermost level inwards, since a folder needs its parent. Errors before the
    // last level are passed over because those folders often exist already; a real failure there
    // shows at the last level, whose parent is then missing. With four components n runs 2, 3, 4,
    // and only n = 4 decides the result.
    for (int n = 2; n <= count; ++n) {
        int error = os::CreateFolder(folder.GetLeadingComponents(n).ToNativeText().c_str());
        if (error && n == count)
            return ResultFolderFailed;
    }
    return ResultOk;
}

int CreateFreshFolder(const Path& stem, Path& made)
{
    std::string text = stem.ToNativeText(), folder;
    // The unique ending has to join the folder's name: "/tmp/work/" becomes "/tmp/work", or the
    // new folder's name would start after the slash. The length test keeps a lone "/" whole.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (!stem.IsAbsolute() || stem.GetKind() != PathKind::FileSystem || os::MakeFreshFolder(text, folder) != 0)
        return ResultFolderFailed;
    // The folder exists from here on, and only the caller would remove it:
    // a throw (memory) before the caller has its path takes it away again.
    try {
        Path fresh;
        fresh.SetFromNativeText((folder + "/").c_str());
        // The caller's path changes only here, once the new one is complete.
        made = std::move(fresh);
    } catch (...) {
        os::RemoveFolder(folder.c_str());
        throw;
    }
    return ResultOk;
}

bool IsFolderAtPath(const Path& path)
{
    return path.GetKind() == PathKind::FileSystem && os::IsFolder(path.ToNativeText().c_str());
}

bool IsExecutableFileAtPath(const Path& path)
{
    return path.GetKind() == PathKind::FileSystem && os::IsExecutableFile(path.ToNativeText().c_str());
}

int DeleteFolderTree(const Path& folder, bool recurse)
{
    if (folder.GetKind() != PathKind::FileSystem)
        return ResultScanFailed;
    os::TreeRemoval rules;
    // Only the contents go; the folder that was passed in stays.
    rules.keepFolder = true;
    rules.recurse = recurse;
    // Without recursion a container file counts as a folder and stays.
    if (!recurse)
        rules.keepFile = [](const std::string& path) { return IsContainerFile(NativeFilePath(path)); };
    return os::RemoveTree(folder.ToNativeText().c_str(), rules) == 0 ? ResultOk : ResultScanFailed;
}

void DeleteNonAudioFilesInTree(const Path& folder)
{
    if (folder.GetKind() != PathKind::FileSystem)
        return;
    os::TreeRemoval rules;
    rules.keepFolder = true;
    rules.keepFolders = true;
    // Goes by the extension alone: false skips the converter query, so a WAV or AIFF file is kept
    // whatever sampler format it belongs to.
    rules.keepFile = [](const std::string& path) { return GetAudioFileType(NativeFilePath(path), false); };
    // The result is dropped, so the caller does not learn of a file that could not be deleted.
    os::RemoveTree(folder.ToNativeText().c_str(), rules);
}

String GetFileExtension(const Path& path) { return path.GetExtension(); }

void ListDrives(std::vector<DriveEntry>& drives)
{
    for (const os::Volume& volume : OV::GP::ListDriveVolumes()) {
        DriveEntry drive;
        switch (volume.type) {
        case os::VolumeType::CdRom:
            drive.kind = CdRomDrive;
            break;
        case os::VolumeType::Removable:
            drive.kind = RemovableDrive;
            break;
        case os::VolumeType::Remote:
            drive.kind = NetworkDrive;
            break;
        default:
            drive.kind = FixedDrive;
            break;
        }
        // An optical or removable drive without a medium has nothing to list.
        if ((drive.kind == CdRomDrive || drive.kind == RemovableDrive) && !os::PathExists(volume.root.c_str()))
            continue;
        // Ends the root with exactly one added slash where it has none: "/" stays, "/mnt/disk"
        // becomes "/mnt/disk/". The label below keeps the text as the system gave it. Calling
        // back() requires a root that is not empty.
        std::string root = volume.root.back() == '/' ? volume.root : volume.root + "/";
        drive.path.SetFromNativeText(root.c_str());
        drive.label = String(volume.root.c_str());
        drives.push_back(std::move(drive));
    }
}

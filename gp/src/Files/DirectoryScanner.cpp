/*
 * Lists the entries of a folder, either on disk or inside a container file, through one interface.
 * Open chooses the source by the kind of path, Next makes one entry after another the current one,
 * and the getters describe that entry. A disk folder is read whole at Open, while container
 * entries are fetched from the reader one at a time. EndSearch has to come before a second scan of
 * the same source, which is otherwise refused with ResultAlreadyAllocated.
 */
#include "gp/src/Files/DirectoryScanner.h"

#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/Utf8.h"

#include <ctime>

namespace {

// Seconds from 1601 to 1970.
constexpr uint64_t EpochDifference = 11644473600ULL;

// A container file, as an entry, becomes the path into the container.
Path EntryPath(const Path& folder, const std::u16string& name, bool isFolder)
{
    Path entry = folder;
    entry.Append(Path::ConstructFromFileName(name.c_str(), isFolder));
    if (!isFolder && IsContainerFile(entry)) {
        Path container = entry;
        entry.MakeContainerMember(container, Path());
    }
    return entry;
}

} // namespace

int DirectoryScanner::Open(const Path& folder, bool foldersOnly, bool, bool containersAsFolders, bool listingFlag)
{
    folder_ = folder;
    foldersOnly_ = foldersOnly;
    containersAsFolders_ = containersAsFolders;
    listingFlag_ = listingFlag;
    // Paths into a container go their own way before the disk checks, which accept only absolute
    // file system folders.
    if (folder.GetKind() == PathKind::ThroughContainer)
        return OpenContainerFolder(folder);
    if (diskScanOpen_)
        return ResultAlreadyAllocated;
    if (folder.IsFile() || !folder.IsAbsolute() || folder.GetKind() != PathKind::FileSystem)
        return ResultScanFailed;
    if (os::ListFolder(folder.ToNativeText().c_str(), entries_) != 0)
        return ResultScanFailed;
    next_ = 0;
    diskScanOpen_ = true;
    return ResultOk;
}

int DirectoryScanner::OpenContainerFolder(const Path& folder)
{
    if (containerScanOpen_)
        return ResultAlreadyAllocated;
    Path containerPath, member;
    MonolithReader* reader = GetMonolithReader();
    if (!reader || !folder.SplitContainerPath(containerPath, member))
        return ResultScanFailed;
    if (container_.Open(containerPath, false, false, false, NoFileType) != ResultOk)
        return ResultScanFailed;
    // A monolith patch keeps its container behind the patch header.
    uint32_t directory = GetPatchFileType(containerPath) ? ContainerFileHeader::Size : 0;
    listing_ = MonolithListing{};
    if (!reader->ListFolder(container_, member, directory, listing_)) {
        // Closed again because containerScanOpen_ is not set yet, and the failed scan leaves
        // nothing open.
        container_.Close();
        return ResultScanFailed;
    }
    containerScanOpen_ = true;
    return ResultOk;
}

int DirectoryScanner::NextContainerEntry()
{
    MonolithReader* reader = GetMonolithReader();
    MonolithListingEntry entry;
    // The reader applies the folder filter itself, and listing_ carries the place reached from
    // call to call.
    if (!reader || !reader->NextFolderEntry(listing_, entry, foldersOnly_, listingFlag_))
        return ResultNoMoreEntries;
    current_ = folder_;
    current_.Append(Path::ConstructFromFileName(entry.name.c_str(), entry.kind == 1));
    size_ = entry.size;
    lastWriteTime_ = 0;
    return ResultOk;
}

int DirectoryScanner::Next()
{
    if (containerScanOpen_)
        return NextContainerEntry();
    if (!diskScanOpen_)
        return ResultScanFailed;
    while (next_ < entries_.size()) {
        // The index moves on before the filter, so a skipped entry is not met again.
        const os::FolderEntry& found = entries_[next_++];
        Path entry = EntryPath(folder_, os::Utf8ToUtf16(found.name), found.isFolder);
        // EntryPath has turned a container file into a path into the container, so IsFile tells it
        // from a plain file here. It then passes the foldersOnly_ filter if containers are to
        // count as folders.
        bool countsAsFolder = found.isFolder || (containersAsFolders_ && !entry.IsFile());
        if (foldersOnly_ && !countsAsFolder)
            continue;
        current_ = std::move(entry);
        size_ = found.size;
        lastWriteTime_ = found.lastWriteTime;
        return ResultOk;
    }
    return ResultNoMoreEntries;
}

void DirectoryScanner::EndSearch()
{
    // Clears both kinds of scan, so it can be called whichever one is open, or none.
    if (containerScanOpen_) {
        listing_ = MonolithListing{};
        containerScanOpen_ = false;
    }
    container_.Close();
    entries_.clear();
    next_ = 0;
    diskScanOpen_ = false;
}

String DirectoryScanner::GetCurrentName() const
{
    // Relies on a current entry, so Next must have answered ResultOk before.
    return current_.GetComponentName(current_.GetComponentCount() - 1);
}

String DirectoryScanner::GetDateText() const
{
    if (containerScanOpen_)
        return String("???");
    // The time counts 100 nanosecond steps from 1601. 116,444,736,010,000,000 divides to
    // 11,644,473,601 seconds, which leaves 1 second after the start of 1970.
    time_t seconds = static_cast<time_t>(lastWriteTime_ / 10'000'000ULL - EpochDifference);
    struct tm local;
    char text[256];
    // The date is given in local time and in the form of the current C locale.
    if (!localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%x", &local) == 0)
        return String("???");
    return String(text);
}

void DirectoryScanner::GetLastWriteTime(uint32_t& high, uint32_t& low) const
{
    // Split into halves: 0x0000000100000002 gives high 1 and low 2.
    high = static_cast<uint32_t>(lastWriteTime_ >> 32);
    low = static_cast<uint32_t>(lastWriteTime_);
}

/*
 * Keeps the folder tree of each container in memory and answers lookups by path and start offset
 * from it. The first lookup builds the tree, either from the cache file beside the container or by
 * scanning the container, and then adds it to a list shared under one lock. Results are copied out
 * before the lock is released, since a rebuild or ClearContainerDirectories destroys the entries.
 * Reading a cache file and scanning are both bounded in depth and in number of entries, so damaged
 * or looping data cannot grow a tree without end.
 */
#include "formats/containers/ContainerDirectoryCache.h"

#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/SafeFileWriter.h"
#include "gp/src/Files/Stream.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr uint32_t CacheMagic = 0x3FE1107A;
constexpr uint32_t CacheHeaderSize = 16;
// Layout of a record: id at 0, size at 4, kind at 8 (two bytes, then two left zero), flags at 12,
// child count at 16, name length at 20. The name follows as 16-bit units without a terminator, and
// then come the children's records.
constexpr uint32_t CacheRecordSize = 24;
// Counted in 16-bit units, so the longest name takes 4096 bytes.
constexpr uint32_t LongestCachedName = 2048;
// Folders nested deeper than this are left out of a directory; lookups of
// what lies below them read the container itself. The same bound holds for
// cache files, so a tree the scan made can always be read back.
constexpr int DeepestFolder = 128;
// Cache files larger than this are not read.
constexpr int64_t LargestCacheFile = int64_t(1) << 30;

// Recursive: building a directory loads its cache file through the public
// operation, which takes the lock too.
std::recursive_mutex listLock;
// Held by pointer so that a directory keeps its address when the vector grows; BuildLocked goes on
// using a reference after handing the directory over.
std::vector<std::unique_ptr<ContainerDirectory>> directories;

// The caller must hold listLock, also for as long as it uses the pointer.
ContainerDirectory* FindDirectory(const Path& path)
{
    for (auto& directory : directories)
        if (directory->path.Equals(path))
            return directory.get();
    return nullptr;
}

// The cache file is not older than the container: high halves first, the
// low halves only when the high halves are equal.
bool NotEarlier(uint32_t high, uint32_t low, uint32_t thanHigh, uint32_t thanLow)
{
    // Equal times count as new enough. With high halves 5 and 4 the low halves do not matter; with
    // 5 and 5 a low half of 7 passes against 7 but not against 8.
    return high != thanHigh ? high > thanHigh : low >= thanLow;
}

bool CacheFileIsNewEnough(const Path& cache, uint32_t containerHigh, uint32_t containerLow)
{
    uint32_t high = 0, low = 0;
    // A cache file whose times cannot be read counts as outdated.
    return GetFileTimes(cache, high, low) == 1 && NotEarlier(high, low, containerHigh, containerLow);
}

// Magic (in either byte order) and version of a cache file's header.
bool ReadCacheHeader(const unsigned char* bytes, bool& reversed)
{
    // Anything but the magic in plain order is taken as reversed at first; the second load then
    // has to show the magic, or the header is refused.
    reversed = LoadU32(bytes, false) != CacheMagic;
    return LoadU32(bytes, reversed) == CacheMagic && LoadU16(bytes + 4, reversed) == MonolithVersion;
}

// A read position in a buffer owned by the caller, which must outlive the cursor; end lies one
// past the last byte.
struct CacheCursor {
    const unsigned char* at;
    const unsigned char* end;
    bool reversed;
    std::size_t Left() const { return std::size_t(end - at); }
};

// One record with its subtree; `reserved` is the least number of bytes that
// the records still claimed by the entries around it need after it.
bool ReadTree(CacheCursor& cursor, ContainerEntry& entry, int depth, std::size_t reserved)
{
    // The root has depth 0 and entries down to depth 128 are accepted. That is as deep as Scan
    // goes: it still lists a folder at depth 127, and a folder at depth 128 is kept without
    // children.
    if (cursor.Left() < CacheRecordSize || depth > DeepestFolder)
        return false;
    const unsigned char* record = cursor.at;
    cursor.at += CacheRecordSize;
    entry.id = LoadU32(record, cursor.reversed);
    entry.size = LoadU32(record + 4, cursor.reversed);
    entry.kind = LoadU16(record + 8, cursor.reversed);
    entry.flags = LoadU32(record + 12, cursor.reversed);
    uint32_t children = LoadU32(record + 16, cursor.reversed);
    uint32_t length = LoadU32(record + 20, cursor.reversed);
    // The length is checked against the bytes left before the string is allocated, so a damaged
    // length cannot ask for more than the file holds.
    if (length > LongestCachedName || cursor.Left() < 2 * std::size_t(length))
        return false;
    std::u16string name(length, u'\0');
    for (uint32_t i = 0; i < length; ++i)
        name[i] = char16_t(LoadU16(cursor.at + 2 * i, cursor.reversed));
    cursor.at += 2 * std::size_t(length);
    // A name ends at its first zero unit, even when the stored length goes further.
    entry.name = name.substr(0, name.find(u'\0'));
    // Only the root goes without a name; a name that cannot be a path
    // component marks the file as damaged.
    if (depth > 0 && !IsUsableMemberName(entry.name))
        return false;
    // However the counts nest, the records claimed must fit the bytes left
    // beside those claimed around this one.
    if (reserved > cursor.Left() || children > (cursor.Left() - reserved) / CacheRecordSize)
        return false;
    entry.children.resize(children);
    for (uint32_t i = 0; i < children; ++i) {
        // Room for the siblings still to come, at one bare record each. With three children and
        // nothing reserved outside, the first must leave 48 bytes, the second 24 and the third 0.
        std::size_t after = reserved + (children - 1 - i) * std::size_t(CacheRecordSize);
        if (!ReadTree(cursor, entry.children[i], depth + 1, after)) {
            entry.children.clear();
            return false;
        }
    }
    return true;
}

// Must stay the mirror of ReadTree: record, name, then each child with its whole subtree. The
// reader finds the children by this order alone.
void AppendTree(std::vector<unsigned char>& out, const ContainerEntry& entry)
{
    unsigned char record[CacheRecordSize] = {};
    StoreU32(record, entry.id);
    StoreU32(record + 4, entry.size);
    StoreU16(record + 8, entry.kind);
    StoreU32(record + 12, entry.flags);
    StoreU32(record + 16, uint32_t(entry.children.size()));
    StoreU32(record + 20, uint32_t(entry.name.size()));
    out.insert(out.end(), record, record + sizeof record);
    for (char16_t unit : entry.name) {
        unsigned char bytes[2];
        StoreU16(bytes, unit);
        out.insert(out.end(), bytes, bytes + 2);
    }
    for (const ContainerEntry& child : entry.children)
        AppendTree(out, child);
}

// The scan's bounds: no folder block twice on the way down, no more entries
// than the container has room for records, no deeper than the cache keeps.
struct ScanBounds {
    // Block offsets of the folders now being listed, from the start folder down; its length is
    // also the current depth.
    std::vector<uint32_t> chain;
    uint64_t entriesLeft;
};

// Answers false only when the entries run out, and the whole scan is then given up. A folder that
// cannot be listed, repeats one above it or lies too deep stays in the tree without children.
bool Scan(File& container, const Path& member, uint32_t& offset, ContainerEntry& entry, ScanBounds& bounds)
{
    MonolithContainerReader reader(true);
    MonolithListing listing;
    // This must read the container itself: a cached listing would look for the directory that is
    // still being built and start another build.
    if (!reader.ListFolderAt(container, member, offset, listing))
        return true;
    entry.flags = listing.folderFlags;
    if (std::find(bounds.chain.begin(), bounds.chain.end(), offset) != bounds.chain.end() ||
        int(bounds.chain.size()) >= DeepestFolder)
        return true;
    if (listing.entries.size() > bounds.entriesLeft)
        return false;
    // One budget for the whole scan. The chain stops a folder that contains itself, but a block
    // reached through several parents is listed each time, and only this count limits that.
    bounds.entriesLeft -= listing.entries.size();
    bounds.chain.push_back(offset);
    for (MonolithListingEntry& item : listing.entries) {
        ContainerEntry child;
        child.name = std::move(item.name);
        child.id = item.offset;
        child.kind = uint16_t(item.kind);
        child.size = item.size;
        // A subfolder is read at its record's own offset: found again by
        // its name, a second folder of the same name would take the
        // first one's entries.
        if (child.kind == MonolithKindFolder) {
            // A copy, because Scan takes the offset by reference and child.id has to keep the
            // record's own value.
            uint32_t block = child.id;
            if (!Scan(container, Path(), block, child, bounds))
                return false;
        }
        entry.children.push_back(std::move(child));
    }
    bounds.chain.pop_back();
    return true;
}

void BuildLocked(File& container)
{
    const Path& path = container.GetPath();
    // The old record has to go first: LoadDirectoryCacheFile answers true at once for a container
    // that is already in the list, and nothing would be rebuilt. The caller must hold listLock.
    directories.erase(std::remove_if(directories.begin(), directories.end(),
                                     [&](const auto& directory) { return directory->path.Equals(path); }),
                      directories.end());
    if (LoadDirectoryCacheFile(path))
        return;
    // The scan reads all over the container; its caller finds the file
    // where it left it.
    int64_t position = container.Tell64();
    auto directory = std::make_unique<ContainerDirectory>();
    directory->path = path;
    GetFileTimes(path, directory->timeHigh, directory->timeLow);
    uint32_t start = HasPatchHeader(container) ? ContainerFileHeader::Size : 0;
    // After a failed scan an empty root is still stored, so later lookups do not scan again; they
    // find nothing below it and leave the caller to read the container.
    if (!ScanContainerFolder(container, Path(), start, directory->root))
        directory->root = ContainerEntry{};
    container.Seek64(position);
    const ContainerDirectory& made = *directory;
    directories.push_back(std::move(directory));
    if (!IsDirectoryCacheFileCurrent(made))
        WriteDirectoryCacheFile(made);
}

// Searches folders only, since a start offset has to name a folder; the first folder with that id
// in depth-first order is taken.
const ContainerEntry* StartFolder(const ContainerDirectory& directory, uint32_t startOffset)
{
    if (startOffset == directory.root.id)
        return &directory.root;
    for (const ContainerEntry& child : directory.root.children)
        if (child.kind == MonolithKindFolder)
            if (const ContainerEntry* found = child.FindById(startOffset))
                return found;
    return nullptr;
}

// The pointer leads into the list and is valid only while the caller holds listLock.
const ContainerEntry* FindLocked(File& container, const Path& member, uint32_t startOffset)
{
    ContainerDirectory* directory = FindDirectory(container.GetPath());
    if (directory == nullptr) {
        BuildLocked(container);
        directory = FindDirectory(container.GetPath());
    }
    const ContainerEntry* start = directory != nullptr ? StartFolder(*directory, startOffset) : nullptr;
    return start != nullptr ? start->FindByPath(member) : nullptr;
}

} // namespace

const ContainerEntry* ContainerEntry::FindById(uint32_t entryId) const
{
    if (id == entryId)
        return this;
    for (const ContainerEntry& child : children)
        if (child.kind == MonolithKindFolder)
            if (const ContainerEntry* found = child.FindById(entryId))
                return found;
    return nullptr;
}

// `first` is the component to match at this level. For "Kits/Snare" with two folders named "Kits",
// a first one without "Snare" is given up and the second is searched. The last component may name
// an entry of any kind, earlier ones only folders; when no components are left the entry itself is
// the answer.
const ContainerEntry* ContainerEntry::FindByPath(const Path& member, int first) const
{
    int count = member.GetComponentCount();
    if (first >= count)
        return this;
    const char16_t* wanted = member.GetComponentNameW(first);
    if (wanted == nullptr)
        return nullptr;
    for (const ContainerEntry& child : children) {
        if (child.name != wanted)
            continue;
        if (first + 1 == count)
            return &child;
        if (child.kind == MonolithKindFolder)
            if (const ContainerEntry* found = child.FindByPath(member, first + 1))
                return found;
    }
    return nullptr;
}

bool ContainerEntry::WriteTree(File& file) const
{
    std::vector<unsigned char> bytes;
    // The tree is gathered in memory and written with one call, so its size has to fit the 32-bit
    // length of that call.
    AppendTree(bytes, *this);
    return bytes.size() <= UINT32_MAX && file.Write(bytes.data(), uint32_t(bytes.size())) == bytes.size();
}

Path DirectoryCacheFilePath(const Path& container)
{
    Path cache = container;
    cache.ReplaceExtension(String("vqc"), -1);
    return cache;
}

bool FindCachedEntry(File& container, const Path& member, uint32_t startOffset, uint32_t& entryId)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    const ContainerEntry* entry = FindLocked(container, member, startOffset);
    if (entry == nullptr)
        return false;
    // Set only on success; a caller's value survives a failed lookup.
    entryId = entry->id;
    return true;
}

void ListCachedFolder(File& container, const Path& folder, uint32_t startOffset, MonolithListing& listing)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    const ContainerEntry* entry = FindLocked(container, folder, startOffset);
    if (entry == nullptr)
        return;
    // Adds to the listing without clearing it, so the caller passes in an empty one. An unknown
    // folder leaves it untouched.
    listing.folderFlags = entry->flags;
    for (const ContainerEntry& child : entry->children)
        listing.entries.push_back({child.name, child.kind, child.size, child.id});
}

void BuildContainerDirectory(File& container)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    BuildLocked(container);
}

bool LoadDirectoryCacheFile(const Path& container)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    // A container already in the list is not compared with its file times again.
    if (FindDirectory(container) != nullptr)
        return true;
    Path cachePath = DirectoryCacheFilePath(container);
    File cache;
    if (cache.Open(cachePath, false, false, false, NoFileType) != ResultOk)
        return false;
    auto directory = std::make_unique<ContainerDirectory>();
    directory->path = container;
    GetFileTimes(container, directory->timeHigh, directory->timeLow);
    int64_t size = cache.GetSize64();
    // These bounds also make the casts below exact: the size is at least the 16 bytes
    // ReadCacheHeader looks at, and at most 2^30, which fits 32 bits.
    if (!CacheFileIsNewEnough(cachePath, directory->timeHigh, directory->timeLow) || size < CacheHeaderSize ||
        size > LargestCacheFile)
        return false;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (cache.Read(bytes.data(), uint32_t(size)) != uint32_t(size))
        return false;
    bool reversed = false;
    if (!ReadCacheHeader(bytes.data(), reversed))
        return false;
    CacheCursor cursor{bytes.data() + CacheHeaderSize, bytes.data() + bytes.size(), reversed};
    if (!ReadTree(cursor, directory->root, 0, 0))
        return false;
    // Added only after the whole tree was read, so a damaged cache file leaves no partial
    // directory behind.
    directories.push_back(std::move(directory));
    return true;
}

// The bytes must begin at the root's record, not at the file header. After false the entry may
// hold part of the data.
bool ReadContainerEntryTree(const unsigned char* bytes, std::size_t size, ContainerEntry& entry, bool reversed)
{
    CacheCursor cursor{bytes, bytes + size, reversed};
    return ReadTree(cursor, entry, 0, 0);
}

// Compares with the container times stored in the directory, not with the container's present
// ones.
bool IsDirectoryCacheFileCurrent(const ContainerDirectory& directory)
{
    Path cachePath = DirectoryCacheFilePath(directory.path);
    if (!PathExists(cachePath) || !CacheFileIsNewEnough(cachePath, directory.timeHigh, directory.timeLow))
        return false;
    File cache;
    unsigned char header[CacheHeaderSize];
    bool reversed = false;
    return cache.Open(cachePath, false, false, false, NoFileType) == ResultOk &&
           cache.Read(header, sizeof header) == sizeof header && ReadCacheHeader(header, reversed);
}

void WriteDirectoryCacheFile(const ContainerDirectory& directory)
{
    File cache;
    SafeFileWriter writer(cache, DirectoryCacheFilePath(directory.path));
    if (writer.Open(FourCharCode("OvVC")) != ResultOk)
        return;
    unsigned char header[CacheHeaderSize] = {};
    StoreU32(header, CacheMagic);
    StoreU16(header + 4, MonolithVersion);
    // Commit is reached only after the header and the whole tree were written in full.
    if (cache.Write(header, sizeof header) == sizeof header && directory.root.WriteTree(cache))
        writer.Commit();
}

bool ScanContainerFolder(File& container, const Path& member, uint32_t& offset, ContainerEntry& entry)
{
    // Each entry needs at least one record of the smallest size, so size divided by that is the
    // most an honest container can hold; a negative size counts as 0.
    ScanBounds bounds{{}, uint64_t(std::max<int64_t>(container.GetSize64(), 0)) / MonolithMinimumRecordSize};
    return Scan(container, member, offset, entry, bounds);
}

void ClearContainerDirectories()
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    directories.clear();
}

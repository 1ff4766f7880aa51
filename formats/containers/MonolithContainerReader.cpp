/*
 * Finds, opens and lists entries inside container files. A container is a chain of folder blocks
 * whose records name entries and give their offsets. LocateEntry turns a member path into an
 * offset, first through the directory cache where the container uses it, otherwise by walking the
 * blocks. The open operations then check the header there and move the offset on to the data,
 * while the listings copy a block's records. Offsets are passed by reference: they go in as the
 * start folder and come out as what was found, so reusing one needs care.
 */
#include "formats/containers/MonolithContainerReader.h"

#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithFormat.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Text/Utf16String.h"
#include "samples/core/SampleFileChunks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

// What ReadFolderBlock learns from a block's header. ReadRecords needs the byte order, version and
// count to make sense of the records behind it.
struct FolderBlock {
    uint64_t offset = 0;
    bool reversed = false;
    uint16_t version = 0;
    uint32_t count = 0;
    uint32_t flags = 0;
};

struct FolderRecord {
    std::u16string name;
    // Read with a name that can be a path component.
    bool usable = false;
    uint32_t offset = 0;
    uint16_t kind = 0;
};

// Reads a container front to back through one buffer, so that records cost
// no system call each; never past the container's end.
class RecordReader {
public:
    RecordReader(File& file, uint64_t position) : file_(file), position_(position), size_(uint64_t(file.GetSize64())) {}

    uint64_t Left() const { return position_ < size_ ? size_ - position_ : 0; }

    // Asks for more than is left fail before anything is copied or the position moves. A request
    // may span buffers: with 10 bytes left in the buffer, a read of 30 copies 10, refills and
    // copies 20.
    bool Read(void* out, uint32_t n)
    {
        if (n > Left())
            return false;
        auto* target = static_cast<unsigned char*>(out);
        while (n > 0) {
            // True at the first read too, as the buffer is still empty, and after a Skip that left
            // the buffered range.
            if (position_ < bufferStart_ || position_ >= bufferStart_ + buffer_.size()) {
                // At most 64 KB at a time, and less near the end of the container, so a full read
                // can be demanded.
                std::size_t want = std::size_t(std::min<uint64_t>(Left(), 1 << 16));
                buffer_.resize(want);
                if (ReadFileAt(file_, int64_t(position_), buffer_.data(), uint32_t(want)) != want)
                    return false;
                bufferStart_ = position_;
            }
            std::size_t at = std::size_t(position_ - bufferStart_);
            uint32_t piece = uint32_t(std::min<std::size_t>(n, buffer_.size() - at));
            std::memcpy(target, buffer_.data() + at, piece);
            target += piece;
            position_ += piece;
            n -= piece;
        }
        return true;
    }

    bool Skip(uint64_t n)
    {
        if (n > Left())
            return false;
        // Only the position moves; the buffer is kept and still serves the next Read if the new
        // position lies inside it.
        position_ += n;
        return true;
    }

private:
    File& file_;
    uint64_t position_;
    uint64_t size_;
    std::vector<unsigned char> buffer_;
    uint64_t bufferStart_ = 0;
};

bool ReadFolderBlock(File& file, uint64_t offset, FolderBlock& block)
{
    unsigned char bytes[MonolithFolderHeaderSize];
    if (offset + sizeof bytes > uint64_t(file.GetSize64()) ||
        ReadFileAt(file, int64_t(offset), bytes, sizeof bytes) != sizeof bytes)
        return false;
    // Each block is tested for its own byte order; if the magic is not found in the reversed order
    // either, this is no folder block.
    block.reversed = LoadU32(bytes, false) != MonolithFolderMagic;
    if (LoadU32(bytes, block.reversed) != MonolithFolderMagic)
        return false;
    block.offset = offset;
    block.version = LoadU16(bytes + 4, block.reversed);
    block.count = LoadU32(bytes + 14, block.reversed);
    block.flags = LoadU32(bytes + 18, block.reversed);
    // A block without records is refused like a damaged one, so listing an empty folder fails and
    // the directory scan keeps it as a folder without children.
    return block.version <= MonolithVersion && block.count != 0;
}

bool AsciiEqualNoCase(const std::string& a, const std::string& b)
{
    // The casts matter: std::tolower is undefined for negative values, which a plain char may hold
    // for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The records of a block. Names are read only where `allNames` is set or the
// record is a folder; other records are skipped by their length.
bool ReadRecords(File& file, const FolderBlock& block, bool allNames, std::vector<FolderRecord>& records)
{
    RecordReader reader(file, block.offset + MonolithFolderHeaderSize);
    records.clear();
    if (block.version == MonolithOldVersion) {
        // The count comes from the file, so it is checked against the bytes left before memory is
        // taken for the records; the product is formed in 64 bits so that it cannot wrap.
        if (uint64_t(block.count) * MonolithOldRecordSize > reader.Left())
            return false;
        records.resize(block.count);
        for (FolderRecord& record : records) {
            unsigned char bytes[MonolithOldRecordSize];
            if (!reader.Read(bytes, sizeof bytes))
                return false;
            // Names of the old version fill a fixed field and must end inside it; one without a
            // terminator makes the whole block unreadable.
            const void* end = std::memchr(bytes, 0, MonolithOldNameSize);
            if (end == nullptr)
                return false;
            std::string narrow(reinterpret_cast<const char*>(bytes), static_cast<const unsigned char*>(end) - bytes);
            Utf16String::AssignFromAnsi(record.name, narrow.c_str());
            record.usable = IsUsableMemberName(record.name);
            record.offset = LoadU32(bytes + MonolithOldNameSize, block.reversed);
            record.kind = LoadU16(bytes + MonolithOldNameSize + 4, block.reversed);
        }
        return true;
    }
    // The smallest possible record decides here, since real lengths are only known as each record
    // is read.
    if (block.count > reader.Left() / MonolithMinimumRecordSize)
        return false;
    records.resize(block.count);
    std::vector<unsigned char> name;
    for (FolderRecord& record : records) {
        unsigned char head[MonolithRecordHeadSize];
        if (!reader.Read(head, sizeof head))
            return false;
        uint32_t length = LoadU16(head, block.reversed);
        record.offset = LoadU32(head + 2, block.reversed);
        record.kind = LoadU16(head + 6, block.reversed);
        // The stored length counts the record's head as well as its name, and the name must
        // consist of whole 16-bit units.
        if (length < MonolithMinimumRecordSize || (length - MonolithRecordHeadSize) % 2 != 0)
            return false;
        uint32_t nameBytes = length - MonolithRecordHeadSize;
        // The record keeps its place, offset and kind but gets no name. That serves the upper
        // levels of a walk, where only folders can lead on.
        if (!allNames && record.kind != MonolithKindFolder) {
            if (!reader.Skip(nameBytes))
                return false;
            continue;
        }
        name.resize(nameBytes);
        if (!reader.Read(name.data(), nameBytes))
            return false;
        std::size_t units = nameBytes / 2;
        // The last unit has to be the terminator, which is not kept: 10 name bytes are 5 units and
        // give a name of 4.
        if (LoadU16(name.data() + 2 * (units - 1), block.reversed) != 0)
            return false;
        record.name.resize(units - 1);
        for (std::size_t i = 0; i + 1 < units; ++i)
            record.name[i] = char16_t(LoadU16(name.data() + 2 * i, block.reversed));
        record.usable = IsUsableMemberName(record.name);
    }
    return true;
}

// Blocks of the old version compare narrow names without regard to case; later ones need an exact
// match of the 16-bit names.
bool NameMatches(const FolderBlock& block, const FolderRecord& record, const std::u16string& wanted,
                 const std::string& wantedNarrow)
{
    if (!record.usable)
        return false;
    if (block.version != MonolithOldVersion)
        return record.name == wanted;
    String narrow = Utf16String::ToAnsi(record.name);
    return AsciiEqualNoCase(narrow.Text() != nullptr ? narrow.Text() : "", wantedNarrow);
}

// One walk down a member path. A folder block met again on the way down ends
// that branch, and a block already tried for the same rest of the path is not
// read twice, so duplicate names cannot make the walk grow without bound.
struct Walk {
    // `chain` holds the blocks on the present way down and shrinks on the way back; `failed` holds
    // pairs of block and component index and keeps growing through the walk.
    File& file;
    const Path& member;
    std::vector<uint64_t> chain;
    std::set<std::pair<uint64_t, int>> failed;
};

// Looks up the components from `index` on, starting in the folder block at `offset`. The offset
// changes only when the answer is true.
bool LocateFrom(Walk& walk, int index, uint32_t& offset)
{
    int count = walk.member.GetComponentCount();
    if (std::find(walk.chain.begin(), walk.chain.end(), offset) != walk.chain.end() ||
        walk.failed.count({offset, index}) != 0)
        return false;
    FolderBlock block;
    if (!ReadFolderBlock(walk.file, offset, block))
        return false;
    // Nothing left to look up: the block itself is the answer, and it has already been shown to be
    // a readable folder.
    if (index == count)
        return true;
    const char16_t* component = walk.member.GetComponentNameW(index);
    std::u16string wanted = component != nullptr ? component : u"";
    if (!IsUsableMemberName(wanted))
        return false;
    // Only the last component can name something other than a folder, so only there are the names
    // of all records needed.
    bool last = index + 1 == count;
    std::vector<FolderRecord> records;
    if (!ReadRecords(walk.file, block, last, records))
        return false;
    String narrowWanted = Utf16String::ToAnsi(wanted);
    std::string wantedNarrow = narrowWanted.Text() != nullptr ? narrowWanted.Text() : "";
    if (last) {
        // The first match wins, whatever its kind; what lies at its offset is not examined here.
        for (const FolderRecord& record : records)
            if (NameMatches(block, record, wanted, wantedNarrow)) {
                offset = record.offset;
                return true;
            }
        return false;
    }
    walk.chain.push_back(offset);
    for (const FolderRecord& record : records) {
        if (record.kind != MonolithKindFolder || !NameMatches(block, record, wanted, wantedNarrow))
            continue;
        // A copy, so that a failed branch leaves `offset` on this folder for the entries of
        // `chain` and `failed`.
        uint32_t next = record.offset;
        // For "Drums/Kick" with two folders called "Drums", a first one without "Kick" answers
        // false and the loop goes on to the second.
        if (LocateFrom(walk, index + 1, next)) {
            offset = next;
            walk.chain.pop_back();
            return true;
        }
    }
    walk.chain.pop_back();
    walk.failed.insert({offset, index});
    return false;
}

// OpenEntry reads this many bytes into a buffer of MonolithSampleHeaderSize, so no other header
// may be larger than a sample's.
uint32_t HeaderSizeOf(uint32_t magic)
{
    switch (magic) {
    case MonolithSampleMagic: return MonolithSampleHeaderSize;
    case MonolithPatchMagic: return MonolithPatchHeaderSize;
    default: return MonolithFileHeaderSize;
    }
}

MonolithContainerReader installedReader;

} // namespace

// Files with the extensions VQI, VQM or VQB, in any case, are read directly; others, including
// files without an extension, go through the directory cache.
bool MonolithContainerReader::UsesCache(File& container) const
{
    if (directRead_)
        return false;
    String extension = container.GetPath().GetExtension();
    if (extension.Text() == nullptr)
        return true;
    extension.MakeUpper();
    const char* text = extension.Text();
    return std::strcmp(text, "VQI") != 0 && std::strcmp(text, "VQM") != 0 && std::strcmp(text, "VQB") != 0;
}

// Takes the start folder's offset and replaces it with the entry's; after false it is unchanged.
// An empty member path finds the start folder itself.
bool MonolithContainerReader::LocateEntry(File& container, const Path& member, uint32_t& offset)
{
    // Every entry begins with a header of at least a folder block's size: an
    // offset with less room before the container's end names nothing, and a
    // cache that answers one is not trusted.
    auto holdsHeader = [&](uint32_t at) {
        // Added in 64 bits, since an offset near the 32-bit limit would wrap and seem to fit.
        return int64_t(at) + MonolithFolderHeaderSize <= container.GetSize64();
    };
    uint32_t cached = 0;
    if (UsesCache(container) && FindCachedEntry(container, member, offset, cached) && holdsHeader(cached)) {
        offset = cached;
        return true;
    }
    // Reached also when the cache has no answer, so an entry left out of the directory, such as
    // one nested too deep, is still found.
    Walk walk{container, member, {}, {}};
    uint32_t found = offset;
    if (!LocateFrom(walk, 0, found) || !holdsHeader(found))
        return false;
    offset = found;
    return true;
}

bool MonolithContainerReader::HasEntry(File& container, const Path& member, uint32_t& offset)
{
    // An empty path would find the start folder, which does not count as an entry. On success the
    // offset is left at the entry's header.
    return !member.IsEmpty() && LocateEntry(container, member, offset);
}

// On success the offset points at the entry's data, just behind the header. A failure after the
// lookup leaves it at the header, so it has to be set to the start folder again before each call.
bool MonolithContainerReader::OpenEntry(File& container, const Path& member, uint32_t& offset, uint32_t magic,
                                        MonolithEntryHeader& header)
{
    if (member.IsEmpty() || !LocateEntry(container, member, offset))
        return false;
    unsigned char bytes[MonolithSampleHeaderSize];
    uint32_t size = HeaderSizeOf(magic);
    uint64_t available = uint64_t(container.GetSize64());
    if (uint64_t(offset) + size > available || ReadFileAt(container, offset, bytes, size) != size)
        return false;
    // Byte order is found per entry, from its own magic, and does not depend on the folder that
    // names it.
    bool reversed = LoadU32(bytes, false) != magic;
    if (LoadU32(bytes, reversed) != magic)
        return false;
    header.magic = magic;
    header.version = LoadU16(bytes + 4, reversed);
    header.tagWord = LoadU32(bytes + 6, reversed);
    if (header.version > MonolithVersion)
        return false;
    // 64 bits wide, because the two 32-bit sizes of a sample can add up to more than 32 bits hold.
    uint64_t data;
    // The header of a plain file has its size at byte 14, where the others have the type byte;
    // those carry their two sizes at 19 and 23.
    if (magic == MonolithFileMagic) {
        header.typeByte = 0;
        header.dataSize = LoadU32(bytes + 14, reversed);
        header.secondSize = 0;
        data = header.dataSize;
    } else {
        header.typeByte = bytes[14];
        header.dataSize = LoadU32(bytes + 19, reversed);
        header.secondSize = LoadU32(bytes + 23, reversed);
        // The display size of a patch is only shown; a sample's overview
        // follows its bytes.
        data = uint64_t(header.dataSize) + (magic == MonolithSampleMagic ? header.secondSize : 0);
    }
    // Header and claimed data must end within the container, so a caller can read the stated
    // length without passing the end.
    if (uint64_t(offset) + size + data > available)
        return false;
    offset += size;
    return true;
}

bool MonolithContainerReader::OpenPatchEntry(File& container, const Path& member, uint32_t& offset,
                                             uint32_t& length)
{
    MonolithEntryHeader header;
    if (!OpenEntry(container, member, offset, MonolithPatchMagic, header))
        return false;
    // The number of data bytes that start at the returned offset.
    length = header.dataSize;
    return true;
}

bool MonolithContainerReader::OpenSampleEntry(File& container, const Path& member, uint32_t& offset)
{
    MonolithEntryHeader header;
    return OpenEntry(container, member, offset, MonolithSampleMagic, header);
}

bool MonolithContainerReader::OpenFileEntry(File& container, const Path& member, uint32_t& offset)
{
    MonolithEntryHeader header;
    return OpenEntry(container, member, offset, MonolithFileMagic, header);
}

bool MonolithContainerReader::ListFolderDirect(File& container, const Path& folder, MonolithListing& listing,
                                               uint32_t& offset, bool honourHidden, uint32_t* flags)
{
    FolderBlock block;
    if (!LocateEntry(container, folder, offset) || !ReadFolderBlock(container, offset, block))
        return false;
    // Handed out before the hidden test, so the caller learns the flags of a folder that is then
    // refused.
    if (flags != nullptr)
        *flags = block.flags;
    // The hidden flag has no effect in blocks of the old version.
    if (block.version != MonolithOldVersion && honourHidden && (block.flags & MonolithHiddenFolder) != 0)
        return false;
    std::vector<FolderRecord> records;
    if (!ReadRecords(container, block, true, records))
        return false;
    for (FolderRecord& record : records) {
        // Records with unusable names are dropped without failing the listing, as no member path
        // could reach them.
        if (!record.usable)
            continue;
        MonolithListingEntry entry{std::move(record.name), record.kind, 0, record.offset};
        // A sample's size as its header gives it, unless the header or the
        // bytes it claims (the sample's and its overview's) pass the
        // container's end.
        if (entry.kind == MonolithKindSample) {
            unsigned char header[MonolithSampleHeaderSize];
            if (ReadFileAt(container, entry.offset, header, sizeof header) == sizeof header) {
                uint32_t size = LoadU32(header + 19, block.reversed);
                uint64_t end = uint64_t(entry.offset) + MonolithSampleHeaderSize + size +
                               LoadU32(header + 23, block.reversed);
                if (int64_t(end) <= container.GetSize64())
                    entry.size = size;
            }
        }
        listing.entries.push_back(std::move(entry));
    }
    return true;
}

// The cached branch leaves the offset alone and succeeds even for an unknown folder, with an empty
// listing; the direct branch moves the offset to the folder's block and can fail.
// ContainerDirectoryCache's scan relies on the direct one for its loop check.
bool MonolithContainerReader::ListFolderAt(File& container, const Path& folder, uint32_t& offset,
                                           MonolithListing& listing)
{
    listing = MonolithListing{};
    if (UsesCache(container)) {
        ListCachedFolder(container, folder, offset, listing);
    } else if (!ListFolderDirect(container, folder, listing, offset, false, &listing.folderFlags)) {
        listing = MonolithListing{};
        return false;
    }
    listing.state = 0;
    return true;
}

// Takes the offset by value, so the caller's start offset survives the listing.
bool MonolithContainerReader::ListFolder(File& container, const Path& folder, uint32_t directoryOffset,
                                         MonolithListing& listing)
{
    return ListFolderAt(container, folder, directoryOffset, listing);
}

bool MonolithContainerReader::NextFolderEntry(MonolithListing& listing, MonolithListingEntry& entry,
                                              bool foldersOnly, bool honourHidden)
{
    // The flag belongs to the folder that was listed, so a hidden folder yields no entries at all,
    // whatever they are.
    if (listing.state < 0 || (honourHidden && (listing.folderFlags & MonolithHiddenFolder) != 0))
        return false;
    while (listing.index < static_cast<int>(listing.entries.size())) {
        // The index moves past skipped entries too. With a sample followed by a folder, a call for
        // folders only answers the second and leaves the index at 2.
        const MonolithListingEntry& next = listing.entries[static_cast<std::size_t>(listing.index++)];
        if (foldersOnly && next.kind != MonolithKindFolder)
            continue;
        entry = next;
        return true;
    }
    return false;
}

// Looks through one block only, without entering subfolders. The offset goes in as the folder
// block and comes out as the entry's header; it and the name stay unchanged when nothing matches.
bool MonolithContainerReader::FindFirstEntryOfKind(File& container, int kind, std::u16string& name, uint32_t& offset)
{
    FolderBlock block;
    std::vector<FolderRecord> records;
    if (!ReadFolderBlock(container, offset, block) || !ReadRecords(container, block, true, records))
        return false;
    for (FolderRecord& record : records)
        if (record.usable && record.kind == kind) {
            offset = record.offset;
            name = std::move(record.name);
            return true;
        }
    return false;
}

// Registers the address of the one static instance, which therefore has to outlast its use by
// callers.
void InstallMonolithReader() { SetMonolithReader(&installedReader); }

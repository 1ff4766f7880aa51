/*
 * Builds a container in memory and answers the reader's questions about it. The Add methods go
 * through AddEntry, which appends a header and data to the bytes and notes offset and size in a
 * directory kept beside them. FakeMonolithReader looks entries up in that directory instead of
 * parsing the bytes; only OpenPatchEntry reads from the container. Member names must equal the
 * native text of the path asked for, folders with a trailing slash.
 */
#include "tests/gp/Common/FakeMonolith.h"

#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/Utf8.h"

namespace {

// Puts the lowest byte first, or last for big endian: 272 in two bytes gives 10 01 or 01 10 in
// hex. The bytes must exist already, as the string is not grown.
void PutWord(std::string& bytes, std::size_t at, uint32_t value, int width, bool bigEndian)
{
    for (int i = 0; i < width; ++i)
        bytes[at + (bigEndian ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i));
}

std::string MemberText(const Path& member)
{
    return member.ToNativeText();
}

} // namespace

// directory_ is the length of the prefix, taken from bytes_ because prefix has been moved from by
// then; this needs bytes_ declared before directory_ in the class.
FakeMonolith::FakeMonolith(std::string prefix, bool bigEndian)
    : bytes_(std::move(prefix)), directory_(bytes_.size()), bigEndian_(bigEndian)
{
}

void FakeMonolith::AddEntry(const std::string& member, uint32_t magic, int headerSize, int sizeOffset,
                            const std::string& data, uint32_t claimedSize)
{
    std::string header(static_cast<std::size_t>(headerSize), '\x5a');
    PutWord(header, 0, magic, 4, bigEndian_);
    PutWord(header, 4, 272, 2, bigEndian_);
    if (sizeOffset > 0)
        PutWord(header, static_cast<std::size_t>(sizeOffset), claimedSize, 4, bigEndian_);
    // The offset is counted from the end of the prefix and taken before the append: after an
    // AddFile of 5 bytes, 22 + 5, a second entry is at 27. The size noted is the real one, even
    // when the header claims another.
    entries_[member] = {static_cast<uint32_t>(bytes_.size() - directory_), magic == MonolithFolderMagic,
                        static_cast<uint32_t>(data.size())};
    bytes_ += header + data;
}

void FakeMonolith::AddFile(const std::string& member, const std::string& data)
{
    AddEntry(member, MonolithFileMagic, 22, 14, data, static_cast<uint32_t>(data.size()));
}

void FakeMonolith::AddPatch(const std::string& member, const std::string& data)
{
    AddEntry(member, MonolithPatchMagic, 27, 19, data, static_cast<uint32_t>(data.size()));
}

void FakeMonolith::AddSample(const std::string& member, const std::string& data)
{
    AddEntry(member, MonolithSampleMagic, 31, 19, data, static_cast<uint32_t>(data.size()));
}

void FakeMonolith::AddFolder(const std::string& member) { AddEntry(member, MonolithFolderMagic, 14, 0, "", 0); }

void FakeMonolith::AddOversizedFile(const std::string& member, uint32_t claimedSize)
{
    AddEntry(member, MonolithFileMagic, 22, 14, "short", claimedSize);
}

FakeMonolithReader::FakeMonolithReader(const FakeMonolith& monolith) : monolith_(monolith)
{
    SetMonolithReader(this);
}

FakeMonolithReader::~FakeMonolithReader() { SetMonolithReader(nullptr); }

bool FakeMonolithReader::HasEntry(File&, const Path& member, uint32_t& offset)
{
    if (member.IsEmpty())
        return false;
    auto found = monolith_.Entries().find(MemberText(member));
    if (found == monolith_.Entries().end())
        return false;
    // offset comes in as the directory's start in the container and goes out as the entry's
    // position; it is untouched when nothing is found.
    offset += found->second.offset;
    return true;
}

bool FakeMonolithReader::OpenPatchEntry(File& container, const Path& member, uint32_t& offset, uint32_t& length)
{
    if (!HasEntry(container, member, offset))
        return false;
    unsigned char magic[4];
    if (container.Seek(static_cast<int32_t>(offset), false) != ResultOk || container.Read(magic, 4) != 4)
        return false;
    uint32_t little = magic[0] | magic[1] << 8 | magic[2] << 16 | uint32_t(magic[3]) << 24;
    uint32_t big = magic[3] | magic[2] << 8 | magic[1] << 16 | uint32_t(magic[0]) << 24;
    if (little != MonolithPatchMagic && big != MonolithPatchMagic)
        return false;
    offset += 27;
    length = monolith_.Entries().find(MemberText(member))->second.size;
    return true;
}

bool FakeMonolithReader::ListFolder(File&, const Path& folder, uint32_t, MonolithListing& listing)
{
    std::string prefix = MemberText(folder);
    if (!prefix.empty() && !monolith_.Entries().count(prefix))
        return false;
    listing = MonolithListing{};
    for (const auto& [name, entry] : monolith_.Entries()) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // For Samples/, the name Samples/Kicks/ leaves Kicks and is listed, while
        // Samples/Kicks/k.wav leaves Kicks/k.wav, whose inner slash marks it as deeper.
        std::string rest = name.substr(prefix.size());
        if (rest.back() == '/')
            rest.pop_back();
        if (rest.find('/') != std::string::npos)
            continue;
        listing.entries.push_back({os::Utf8ToUtf16(rest), entry.isFolder ? 1 : 0, entry.size});
    }
    listing.state = 0;
    return true;
}

bool FakeMonolithReader::NextFolderEntry(MonolithListing& listing, MonolithListingEntry& entry, bool foldersOnly,
                                         bool)
{
    while (listing.index < static_cast<int>(listing.entries.size())) {
        // The index moves past skipped entries too, so the next call goes on behind them.
        const MonolithListingEntry& next = listing.entries[static_cast<std::size_t>(listing.index++)];
        if (foldersOnly && next.kind != 1)
            continue;
        entry = next;
        return true;
    }
    return false;
}

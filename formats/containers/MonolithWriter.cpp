/*
 * Builds a container in two passes over a tree of nodes. The first reads the source sizes and
 * gives each node below the root its absolute offset; the second writes headers, records and
 * contents, relying on those stored numbers. No offset is patched afterwards, so both passes must
 * visit subfolders before files and agree on every byte count. Callers fill the tree first; each
 * write computes the layout afresh.
 */
#include "formats/containers/MonolithWriter.h"

#include "formats/containers/MonolithFormat.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/SafeFileWriter.h"
#include "gp/src/Files/Stream.h"

#include <algorithm>
#include <vector>

namespace {

// Offsets are 32-bit: the container ends before 4 GiB.
constexpr uint64_t ContainerLimit = uint64_t(1) << 32;
constexpr uint32_t CopyBlock = 1 << 20;
// A record's length is a 16-bit field.
constexpr std::size_t LongestName = (0xFFFF - MonolithRecordHeadSize) / 2 - 1;

// Leaves size untouched on failure, so a caller can preset a fallback. Entry headers hold 32-bit
// sizes, hence the upper bound.
bool SizeOf(const Path& path, uint32_t& size)
{
    File file;
    if (file.Open(path, false, false, false, NoFileType) != ResultOk)
        return false;
    int64_t bytes = file.GetSize64();
    if (bytes < 0 || uint64_t(bytes) >= ContainerLimit)
        return false;
    size = uint32_t(bytes);
    return true;
}

// Copies exactly `size` bytes of the source, in blocks; a source that
// changed its size since the layout fails.
bool CopyWhole(File& out, const Path& source, uint32_t size)
{
    File in;
    if (in.Open(source, false, false, false, NoFileType) != ResultOk || in.GetSize64() != int64_t(size))
        return false;
    // A 2.5 MiB source goes out as 1, 1 and 0.5 MiB. An empty source skips the loop and succeeds.
    std::vector<unsigned char> buffer(std::min(size, CopyBlock));
    for (uint32_t left = size; left > 0;) {
        uint32_t piece = std::min(left, CopyBlock);
        if (in.Read(buffer.data(), piece) != piece || out.Write(buffer.data(), piece) != piece)
            return false;
        left -= piece;
    }
    return true;
}

// Fills the 14 bytes that all header kinds share; fields particular to a kind start at byte 14.
void StoreCommon(unsigned char* bytes, uint32_t magic, uint32_t tagWord, uint32_t always255)
{
    StoreU32(bytes, magic);
    StoreU16(bytes + 4, MonolithVersion);
    StoreU32(bytes + 6, tagWord);
    StoreU32(bytes + 10, always255);
}

void AppendRecord(std::vector<unsigned char>& block, const std::u16string& name, uint64_t offset, uint16_t kind)
{
    std::size_t at = block.size();
    // Resizing zero-fills the new bytes, so the name's closing zero unit needs no store of its
    // own. The name "ab" gives a record of 10 + 4 = 14 bytes.
    block.resize(at + MonolithMinimumRecordSize + 2 * name.size());
    unsigned char* record = block.data() + at;
    StoreU16(record, uint16_t(block.size() - at));
    StoreU32(record + 2, uint32_t(offset));
    StoreU16(record + 6, kind);
    for (std::size_t i = 0; i < name.size(); ++i)
        StoreU16(record + MonolithRecordHeadSize + 2 * i, name[i]);
}

// LongestName is (65535 - 8) / 2 - 1 = 32762 units, whose record takes 10 + 65524 = 65534 bytes;
// one unit more would need 65536 and wrap the 16-bit length to 0.
bool UsableName(const std::u16string& name) { return IsUsableMemberName(name) && name.size() <= LongestName; }

} // namespace

Path MonolithFileNode::OverviewPath() const
{
    Path overview = source;
    overview.ReplaceExtension(String("vqo"), -1);
    return overview;
}

bool MonolithFileNode::GetSampleEntrySize(uint64_t& size)
{
    if (!SizeOf(source, sampleSize))
        return false;
    // The overview file is optional: when it cannot be sized, this zero stays and the entry is
    // laid out without it.
    overviewSize = 0;
    SizeOf(OverviewPath(), overviewSize);
    size = MonolithSampleHeaderSize + uint64_t(sampleSize) + overviewSize;
    return true;
}

bool MonolithFileNode::GetPatchEntrySize(uint64_t& size)
{
    if (!SizeOf(source, patchSize))
        return false;
    size = MonolithPatchHeaderSize + uint64_t(patchSize);
    return true;
}

bool MonolithFileNode::GetFileEntrySize(uint64_t& size)
{
    // The plain file's size is kept in the sample-size field between layout
    // and write.
    if (!SizeOf(source, sampleSize))
        return false;
    size = MonolithFileHeaderSize + uint64_t(sampleSize);
    return true;
}

bool MonolithFileNode::WriteSampleEntry(File& out, uint32_t tagWord) const
{
    unsigned char header[MonolithSampleHeaderSize] = {};
    StoreCommon(header, MonolithSampleMagic, tagWord, always255);
    header[14] = static_cast<unsigned char>(sampleFormat);
    StoreU32(header + 19, sampleSize);
    StoreU32(header + 23, overviewSize);
    // A zero overview size may mean there is no such file, and trying to open it would fail the
    // whole entry.
    return out.Write(header, sizeof header) == sizeof header && CopyWhole(out, source, sampleSize) &&
           (overviewSize == 0 || CopyWhole(out, OverviewPath(), overviewSize));
}

bool MonolithFileNode::WritePatchEntry(File& out, uint32_t tagWord) const
{
    unsigned char header[MonolithPatchHeaderSize] = {};
    StoreCommon(header, MonolithPatchMagic, tagWord, always255);
    header[14] = static_cast<unsigned char>(patchType);
    StoreU32(header + 19, patchSize);
    StoreU32(header + 23, displaySize);
    return out.Write(header, sizeof header) == sizeof header && CopyWhole(out, source, patchSize);
}

bool MonolithFileNode::WriteFileEntry(File& out, uint32_t tagWord) const
{
    unsigned char header[MonolithFileHeaderSize] = {};
    StoreCommon(header, MonolithFileMagic, tagWord, MonolithAlways255);
    StoreU32(header + 14, sampleSize);
    return out.Write(header, sizeof header) == sizeof header && CopyWhole(out, source, sampleSize);
}

MonolithFolderNode* MonolithFolderNode::AddFolder(const std::u16string& folderName)
{
    subfolders.push_back(std::make_unique<MonolithFolderNode>());
    subfolders.back()->name = folderName;
    // The folder owns the node. The pointer survives later additions, since a growing vector moves
    // the unique_ptr, not the node.
    return subfolders.back().get();
}

MonolithFileNode* MonolithFolderNode::AddFile(uint16_t fileKind, const std::u16string& fileName, const Path& fileSource)
{
    files.push_back(std::make_unique<MonolithFileNode>());
    MonolithFileNode* node = files.back().get();
    node->kind = fileKind;
    node->name = fileName;
    node->source = fileSource;
    return node;
}

bool MonolithFolderNode::ComputeLayout(uint64_t& size)
{
    // Contents can be placed only once the block's full length is known, so all names are measured
    // first. A folder at 0 holding one file "a" has a block of 22 + 12 = 34 bytes, so that entry
    // starts at 34; with 100 bytes of plain data it takes 122, and size becomes 156.
    uint64_t at = offset + MonolithFolderHeaderSize;
    for (const auto& folder : subfolders) {
        if (!UsableName(folder->name))
            return false;
        at += MonolithMinimumRecordSize + 2 * folder->name.size();
    }
    for (const auto& file : files) {
        if (!UsableName(file->name))
            return false;
        at += MonolithMinimumRecordSize + 2 * file->name.size();
    }
    for (auto& folder : subfolders) {
        // Set before the recursion, which counts from the folder's own offset.
        folder->offset = at;
        uint64_t folderSize = 0;
        if (at >= ContainerLimit || !folder->ComputeLayout(folderSize))
            return false;
        at += folderSize;
    }
    for (auto& file : files) {
        file->offset = at;
        uint64_t entrySize = 0;
        bool known = false;
        switch (file->kind) {
        case MonolithKindSample: known = file->GetSampleEntrySize(entrySize); break;
        case MonolithKindPatch: known = file->GetPatchEntrySize(entrySize); break;
        case MonolithKindFile: known = file->GetFileEntrySize(entrySize); break;
        default: break;
        }
        // Each start must fit the record's 32-bit offset field, which AppendRecord fills by a
        // narrowing cast. An unknown kind also ends the layout here.
        if (!known || at >= ContainerLimit)
            return false;
        at += entrySize;
    }
    size = at - offset;
    // The end is not stored in any record, so it may equal 4 GiB exactly.
    return at <= ContainerLimit;
}

bool MonolithFolderNode::Write(File& out, uint32_t tagWord, uint32_t folderFlags) const
{
    // The block is written in one piece: its header, then the records of the
    // subfolders, then those of the files.
    std::vector<unsigned char> block(MonolithFolderHeaderSize);
    StoreCommon(block.data(), MonolithFolderMagic, tagWord, MonolithAlways255);
    StoreU32(block.data() + 14, uint32_t(subfolders.size() + files.size()));
    StoreU32(block.data() + 18, folderFlags);
    for (const auto& folder : subfolders)
        AppendRecord(block, folder->name, folder->offset, MonolithKindFolder);
    for (const auto& file : files)
        AppendRecord(block, file->name, file->offset, file->kind);
    if (out.Write(block.data(), uint32_t(block.size())) != block.size())
        return false;
    // Follows the order of ComputeLayout; swapping these two loops would leave records pointing at
    // the wrong bytes. Nested folders get the same flags as the root.
    for (const auto& folder : subfolders)
        if (!folder->Write(out, tagWord, folderFlags))
            return false;
    for (const auto& file : files) {
        // The last branch can assume a plain file, because the layout has already refused other
        // kinds.
        bool written = file->kind == MonolithKindSample  ? file->WriteSampleEntry(out, tagWord)
                       : file->kind == MonolithKindPatch ? file->WritePatchEntry(out, tagWord)
                                                         : file->WriteFileEntry(out, tagWord);
        if (!written)
            return false;
    }
    return true;
}

bool MonolithWriter::WriteContainer(const Path& output, const unsigned char* prefix, uint32_t prefixLength)
{
    // Stored offsets count from the start of the output file, so a 170-byte prefix puts the root
    // block at 170. With a null prefix the length is ignored.
    root.offset = prefix != nullptr ? prefixLength : 0;
    uint64_t size = 0;
    if (!root.ComputeLayout(size))
        return false;
    File out;
    SafeFileWriter writer(out, output);
    if (writer.Open(NoFileType) != ResultOk)
        return false;
    if (prefix != nullptr && out.Write(prefix, prefixLength) != prefixLength)
        return false;
    return root.Write(out, tagWord, folderFlags) && writer.Commit();
}

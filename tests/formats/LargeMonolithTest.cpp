// Members that lie between 2 and 4 GiB into a monolith, which the 32-bit
// offsets of the container allow: a saved monolith is laid out again as a
// sparse file of about 2.5 GiB, its folder blocks at the front and every
// entry behind 2.5 GiB, and is listed, sized, copied and loaded like the
// small original.
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFileChunks.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the first entry of the laid-out copy begins: past 2 GiB, so every
// member's offset has its top bit set.
constexpr uint64_t FarEntriesStart = uint64_t(5) << 29;

// A node of a container's tree as read from the small original: a folder
// with its children, or an entry with its header and bytes as stored.
struct LargeNode {
    // UTF-16 units as the container stores them; the root node's name stays empty.
    std::u16string name;
    // One of the MonolithKind values. The root keeps 0, which does no harm because the functions
    // below look only at the kinds of children.
    uint16_t kind = 0;
    // The entry header, the data and, for a sample, the second block behind the data, so an entry
    // can be written elsewhere unchanged. Empty for folders.
    std::string stored;
    std::vector<LargeNode> children;
    // Stays 0 until LayOutLarge sets it: the place of a folder's block, or of an entry's header,
    // in the new file.
    uint64_t offset = 0;
};

// Fills `node` depth first from the folder at path `folder`. Paths are looked up from the
// container's root block, so `start` is handed down unchanged while `folder` grows by one name per
// level. Returns false when an entry cannot be opened or comes up short.
bool ReadLargeTree(File& file, const Path& folder, uint32_t start, LargeNode& node)
{
    MonolithContainerReader reader(true);
    MonolithListing listing;
    // A copy, because the reader moves the offset it is given and `start` is needed again for each
    // entry and subfolder.
    uint32_t offset = start;
    if (!reader.ListFolderDirect(file, folder, listing, offset, false, nullptr))
        return true; // an empty folder block
    for (const MonolithListingEntry& item : listing.entries) {
        LargeNode child{item.name, uint16_t(item.kind), "", {}, 0};
        Path member = folder;
        member.Append(Path::ConstructFromFileName(item.name.c_str(), item.kind == MonolithKindFolder));
        if (item.kind == MonolithKindFolder) {
            if (!ReadLargeTree(file, member, start, child))
                return false;
        } else {
            // Indexed by kind, so the order has to follow the values of the kind constants. The
            // range check in the condition below comes before the lookup and keeps a larger kind
            // from reading past the table.
            static const uint32_t Magic[] = {0, 0, MonolithSampleMagic, MonolithPatchMagic, MonolithFileMagic};
            MonolithEntryHeader header;
            uint32_t at = start;
            if (item.kind > MonolithKindFile ||
                !reader.OpenEntry(file, member, at, Magic[item.kind], header))
                return false;
            // OpenEntry has moved `at` from the root block to the first byte behind the entry's
            // header, so the distance from the entry's start is the header's size.
            uint32_t headerSize = at - item.offset;
            // Summed in 64 bits so that two large 32-bit sizes cannot wrap. Only samples have a
            // second block to add.
            uint64_t bytes = headerSize + uint64_t(header.dataSize) +
                             (item.kind == MonolithKindSample ? header.secondSize : 0);
            child.stored.resize(bytes);
            if (ReadFileAt(file, item.offset, child.stored.data(), uint32_t(bytes)) != bytes)
                return false;
        }
        node.children.push_back(std::move(child));
    }
    return true;
}

// Size of this folder's own block, without the blocks of its subfolders: the header and a record
// per child, with two bytes for each unit of the name. It must agree with what WriteLargeTree
// builds, or the next block would overlap this one.
uint64_t LargeBlockSize(const LargeNode& folder)
{
    uint64_t size = MonolithFolderHeaderSize;
    for (const LargeNode& child : folder.children)
        size += MonolithMinimumRecordSize + 2 * child.name.size();
    return size;
}

// Folder blocks one after the other from `blocks`, entries from `entries`.
void LayOutLarge(LargeNode& folder, uint64_t& blocks, uint64_t& entries)
{
    // The block's whole size is reserved before the children are visited, so subfolder blocks land
    // behind it. Both positions are references shared by the whole recursion.
    folder.offset = blocks;
    blocks += LargeBlockSize(folder);
    for (LargeNode& child : folder.children) {
        if (child.kind == MonolithKindFolder) {
            LayOutLarge(child, blocks, entries);
        } else {
            // Entries are packed without gaps: if the first holds 1000 bytes at 2684354560, the
            // next begins at 2684355560.
            child.offset = entries;
            entries += child.stored.size();
        }
    }
}

// Writes at an absolute offset without a file position, so blocks and entries may be written in
// any order. A short write counts as failure.
bool PutLarge(int descriptor, const std::string& bytes, uint64_t offset)
{
    return pwrite(descriptor, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size());
}

// Needs the offsets from LayOutLarge, since each record names the place of a child that is written
// only afterwards.
bool WriteLargeTree(int descriptor, const LargeNode& folder)
{
    std::string block(MonolithFolderHeaderSize, '\0');
    // Valid only until `block` grows, so the header is filled in before the first record is
    // appended.
    auto* head = reinterpret_cast<unsigned char*>(block.data());
    StoreU32(head, MonolithFolderMagic);
    StoreU16(head + 4, MonolithVersion);
    StoreU32(head + 10, MonolithAlways255);
    StoreU32(head + 14, uint32_t(folder.children.size()));
    for (const LargeNode& child : folder.children) {
        std::string record(MonolithMinimumRecordSize + 2 * child.name.size(), '\0');
        auto* at = reinterpret_cast<unsigned char*>(record.data());
        // Each record begins with its own length, which varies with the name.
        StoreU16(at, uint16_t(record.size()));
        // The offset field has 32 bits: 2.5 GiB is 0xA0000000, which fits unsigned but would be
        // negative as a signed number.
        StoreU32(at + 2, uint32_t(child.offset));
        StoreU16(at + 6, child.kind);
        for (std::size_t i = 0; i < child.name.size(); ++i)
            StoreU16(at + MonolithRecordHeadSize + 2 * i, child.name[i]);
        block += record;
    }
    if (!PutLarge(descriptor, block, folder.offset))
        return false;
    for (const LargeNode& child : folder.children)
        if (!(child.kind == MonolithKindFolder ? WriteLargeTree(descriptor, child)
                                               : PutLarge(descriptor, child.stored, child.offset)))
            return false;
    return true;
}

// The monolith laid out again at `target`: its patch header, its folder
// blocks and, from FarEntriesStart on, its entries; the gap is a hole.
::testing::AssertionResult WriteLargeCopy(const std::string& small, const std::string& target, LargeNode& root)
{
    File file;
    if (file.Open(NativePath(small), false, false, false, NoFileType) != ResultOk)
        return ::testing::AssertionFailure() << "cannot open " << small;
    // The root folder's block begins at byte 170, so everything before it is copied as it is. The
    // same 170 is the start offset for each lookup in this file.
    std::string prefix = ReadBytes(small).substr(0, 170);
    // A listing that fails looks like an empty folder to ReadLargeTree, so a root without children
    // is refused here.
    if (!ReadLargeTree(file, Path(), 170, root) || root.children.empty())
        return ::testing::AssertionFailure() << "cannot read the tree of " << small;
    uint64_t blocks = 170, entries = FarEntriesStart;
    LayOutLarge(root, blocks, entries);
    int descriptor = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The steps stop at the first failure. After the layout `entries` is the end of the last
    // entry, which ftruncate makes the file's size.
    bool written = descriptor >= 0 && PutLarge(descriptor, prefix, 0) && WriteLargeTree(descriptor, root) &&
                   ftruncate(descriptor, off_t(entries)) == 0;
    if (descriptor >= 0)
        close(descriptor);
    if (!written)
        return ::testing::AssertionFailure() << "cannot write " << target;
    return ::testing::AssertionSuccess();
}

// The entries of a tree with their member paths.
void CollectLargeEntries(const LargeNode& folder, const Path& prefix,
                         std::vector<std::pair<Path, const LargeNode*>>& entries)
{
    // The collected pointers refer into the tree, so the root must outlive the list and stay
    // unchanged. Folders are walked but not listed.
    for (const LargeNode& child : folder.children) {
        Path member = prefix;
        member.Append(Path::ConstructFromFileName(child.name.c_str(), child.kind == MonolithKindFolder));
        if (child.kind == MonolithKindFolder)
            CollectLargeEntries(child, member, entries);
        else
            entries.emplace_back(member, &child);
    }
}

// Every zone's sample of the rack: its frames, channels and values.
std::vector<std::string> LargeZoneSamples(Engine& engine)
{
    std::vector<std::string> found;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        for (int16_t program : engine.rack.GetSlot(s)->usedPrograms)
            for (const Zone* zone : engine.rack.GetSlot(s)->GetInstrument(program)->zones) {
                // A zone without a sample still gets a line, so the lists keep one item per zone
                // and can be compared by position.
                if (zone->sample == nullptr) {
                    found.push_back("no sample");
                    continue;
                }
                const Sample& sample = *zone->sample;
                std::string text = std::to_string(sample.frameCount) + "x" + std::to_string(sample.channelCount);
                // Every seventh frame of the first channel is enough to tell samples apart: 1200
                // frames give 172 values, from frame 0 to frame 1197.
                for (int32_t f = 0; f < sample.frameCount; f += 7)
                    text += " " + std::to_string(sample.GetChannel0Value(f));
                found.push_back(text);
            }
    return found;
}

TEST(LargeMonolith, MembersPastTwoGibibytesAreListedSizedCopiedAndLoaded)
{
    ScratchFolder scratch;
    // Drops a reader left by an earlier test, so that the one installed next is in use.
    SetMonolithReader(nullptr);
    InstallMonolithReader();
    std::filesystem::create_directories(scratch / "src");
    std::filesystem::create_directories(scratch / "small");
    std::filesystem::create_directories(scratch / "large");
    std::vector<std::string> samples = WriteTestWavs(scratch / "src", 2, 1200, 44100, 1);
    RandomModelOptions options;
    options.slots = 1;
    options.groups = 1;
    options.zones = 2;
    options.textBytes = XmlTextBytes();
    // Collects messages from here on, over the save and both loads; the end of the test expects
    // none.
    MessageCapture capture;

    auto source = MakeEngine();
    FillRandomMulti(*source, 5, samples, options);
    std::string small = scratch / "small/patch.vqm", large = scratch / "large/patch.vqm";
    ASSERT_EQ(source->SavePatchFile(-1, NativePath(small), Path(), 2, false, true, -1, false), 0);
    LargeNode root;
    ASSERT_TRUE(WriteLargeCopy(small, large, root));
    struct stat status {};
    ASSERT_EQ(stat(large.c_str(), &status), 0);
    ASSERT_GT(uint64_t(status.st_size), FarEntriesStart);
    // st_blocks counts 512-byte units really allocated. With a hole the file takes little more
    // than its contents; above 64 MiB the gap has been filled in and the test is skipped.
    if (uint64_t(status.st_blocks) * 512 > (uint64_t(64) << 20))
        GTEST_SKIP() << "the file system keeps no sparse files";

    std::vector<std::pair<Path, const LargeNode*>> entries;
    CollectLargeEntries(root, Path(), entries);
    ASSERT_GE(entries.size(), 2u);
    File container;
    ASSERT_EQ(container.Open(NativePath(large), false, false, false, NoFileType), ResultOk);
    MonolithContainerReader reader(true);
    for (const auto& [member, node] : entries) {
        SCOPED_TRACE(node->offset);
        ASSERT_GE(node->offset, uint64_t(1) << 31);
        // Goes in as the root block's place and comes out as the entry's, so it is set anew for
        // each entry.
        uint32_t offset = 170;
        ASSERT_TRUE(reader.HasEntry(container, member, offset));
        EXPECT_EQ(offset, node->offset);
        // Sized and copied as the data behind the entry header (a sample's
        // overview is not part of the sample file).
        uint32_t headerSize = node->kind == MonolithKindSample  ? MonolithSampleHeaderSize
                              : node->kind == MonolithKindPatch ? MonolithPatchHeaderSize
                                                                : MonolithFileHeaderSize;
        // Taken from the stored bytes rather than from the reader, so the expected size does not
        // depend on the code under test. The field lies 14 bytes into a file entry's header and 19
        // into the others.
        uint32_t dataSize = LoadU32(reinterpret_cast<const unsigned char*>(node->stored.data()) +
                                        (node->kind == MonolithKindFile ? 14 : 19),
                                    false);
        std::string data = node->stored.substr(headerSize, dataSize);
        Path path;
        // From here the member is reached through a path into the container, as other code would
        // reach it, not through the reader object.
        ASSERT_TRUE(path.MakeContainerMember(NativePath(large), member));
        EXPECT_TRUE(PathExists(path));
        EXPECT_EQ(GetFileSizeAtPath(path), dataSize);
        std::string copy = scratch / "copied";
        // The destination comes first, the source second.
        EXPECT_EQ(CopyFileToPath(NativePath(copy), path), 1);
        // Compared inside EXPECT_TRUE so that a failure does not print the binary contents.
        EXPECT_TRUE(ReadBytes(copy) == data) << "the copy differs";
        // Removed so that the next entry cannot be compared with this one's copy.
        std::filesystem::remove(copy);
    }
    // The listing of the samples folder gives the far offsets and sizes.
    MonolithListing listing;
    uint32_t offset = 170;
    ASSERT_TRUE(reader.ListFolderDirect(container, Path::ConstructFromText(String("Samples"), true), listing,
                                        offset, false, nullptr));
    int listedSamples = 0;
    for (const MonolithListingEntry& item : listing.entries)
        if (item.kind == MonolithKindSample) {
            EXPECT_GE(item.offset, 1u << 31);
            EXPECT_GT(item.size, 0u);
            ++listedSamples;
        }
    // Without this the checks in the loop would pass on a listing that holds no samples.
    EXPECT_GT(listedSamples, 0);
    container.Close();

    // The patch member and its samples load from behind 2 GiB alike.
    auto fromSmall = MakeEngine(), fromLarge = MakeEngine();
    ASSERT_EQ(fromSmall->LoadPatchFile(-1, NativePath(small), true, false, false, false, false, nullptr), PatchLoaded);
    ASSERT_EQ(fromLarge->LoadPatchFile(-1, NativePath(large), true, false, false, false, false, nullptr), PatchLoaded);
    std::vector<std::string> expected = LargeZoneSamples(*fromSmall);
    // Two empty lists would be equal, so the small original must yield zones first.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(LargeZoneSamples(*fromLarge), expected);
    EXPECT_TRUE(capture.messages.empty());
    // Leaves neither the reader nor cached directories of these containers to later tests.
    SetMonolithReader(nullptr);
    ClearContainerDirectories();
}

} // namespace

// Containers: what the writer packs is read back alike by an independent
// python reader and by our lookups and listings, in both byte orders and
// with the older fixed-size records; hostile containers fail the lookup or
// lose the entry, never reading outside the file.
#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithWriter.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/MonolithEntryHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "platform/os/Utf8.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/MonolithOracle.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct OracleLine {
    std::string path;
    int kind;
    uint32_t offset;
    uint32_t first;  // size (folders: flags)
    uint32_t second; // overview or display size
};

// The oracle's output: "== name" starts a section, every other line is a node.
std::map<std::string, std::vector<OracleLine>> ParseOracle(const std::string& output)
{
    std::map<std::string, std::vector<OracleLine>> sections;
    std::istringstream lines(output);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (line.rfind("== ", 0) == 0) {
            section = line.substr(3);
            continue;
        }
        std::istringstream fields(line);
        OracleLine node;
        std::string kind, offset, first, second;
        std::getline(fields, node.path, '\t');
        fields >> node.kind >> node.offset >> node.first >> node.second;
        sections[section].push_back(node);
    }
    return sections;
}

std::string ReadAt(File& file, uint32_t offset, uint32_t size)
{
    std::string bytes(size, '\0');
    if (file.Seek(int32_t(offset), false) != ResultOk || file.Read(bytes.data(), size) != size)
        return "(short)";
    return bytes;
}

std::string Parent(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

TEST(MonolithContainer, WrittenContainersReadAlikeByPythonAndByUsInEitherByteOrderAndOldRecords)
{
    ScratchFolder scratch;
    MonolithLibrary library(scratch.Path());
    ASSERT_TRUE(library.Write(scratch / "lib.vqs", false));
    ASSERT_TRUE(library.Write(scratch / "mono.vqi", true));

    std::string script = MonolithOracle + "sources = json.loads(" + PythonText(library.SourcesJson()) +
                         ")\n"
                         "def check(tree, prefix):\n"
                         "    for child in tree[5]:\n"
                         "        path = prefix + child[0]\n"
                         "        if child[1] == 1:\n"
                         "            check(child, path + '/')\n"
                         "            continue\n"
                         "        want = b''.join(open(s, 'rb').read() for s in sources[path])\n"
                         "        assert child[4] == want, path\n"
                         "lib = open('" + scratch / "lib.vqs" + "', 'rb').read()\n"
                         "mono = open('" + scratch / "mono.vqi" + "', 'rb').read()\n"
                         "tree, mtree = parse(lib, 0), parse(mono, 170)\n"
                         "check(tree, ''); check(mtree, '')\n"
                         "assert mono[:170] == bytes(range(170)) and mtree[2] == 170\n"
                         "# Laid out exactly as the layout rules give: blocks, subfolders, then files.\n"
                         "assert build(tree, '<', False, b'', 0) == lib\n"
                         "assert build(mtree, '<', False, bytes(range(170)), 0) == mono\n"
                         "open('" + scratch / "be.vqs" + "', 'wb').write(build(tree, '>', False, b''))\n"
                         "open('" + scratch / "old.vqs" + "', 'wb').write(build(tree, '<', True, b''))\n"
                         "open('" + scratch / "oldbe.vqs" + "', 'wb').write(build(tree, '>', True, b''))\n"
                         "for name, start in (('lib.vqs', 0), ('mono.vqi', 170), ('be.vqs', 0), ('old.vqs', 0), "
                         "('oldbe.vqs', 0)):\n"
                         "    t = parse(open('" + scratch.Path() + "/' + name, 'rb').read(), start)\n"
                         "    check(t, '')\n"
                         "    print('== ' + name)\n"
                         "    print('\\n'.join(dump(t)))\n";
    auto sections = ParseOracle(RunPython(script));
    ASSERT_EQ(sections.size(), 5u);
    for (auto& [name, nodes] : sections) {
        SCOPED_TRACE(name);
        ASSERT_EQ(nodes.size(), library.MemberCount());
        uint32_t start = name == "mono.vqi" ? 170 : 0;
        File container;
        ASSERT_EQ(container.Open(NativePath(scratch / name), false, false, false, NoFileType), ResultOk);
        // Direct reads, and for library containers the directory cache too.
        for (bool direct : {true, false}) {
            MonolithContainerReader reader(direct);
            for (const OracleLine& node : nodes) {
                SCOPED_TRACE(node.path);
                Path member = MemberPath(node.path, node.kind == 1);
                uint32_t offset = start;
                ASSERT_TRUE(reader.HasEntry(container, member, offset));
                EXPECT_EQ(offset, node.offset);
                if (node.kind == 1) {
                    // The listing holds the folder's children in record order.
                    // An empty folder block cannot be listed directly; the
                    // cache (never used for patch files) lists it as empty.
                    std::vector<std::string> listed, expected;
                    for (const OracleLine& other : nodes)
                        if (Parent(other.path) == node.path)
                            expected.push_back(other.path.substr(node.path.size() + 1) + " " +
                                               std::to_string(other.kind) + " " + std::to_string(other.offset) +
                                               " " + std::to_string(other.kind == 2 ? other.first : 0));
                    MonolithListing listing;
                    offset = start;
                    bool cached = !direct && name != "mono.vqi";
                    ASSERT_EQ(reader.ListFolder(container, member, offset, listing), cached || !expected.empty());
                    MonolithListingEntry item;
                    while (reader.NextFolderEntry(listing, item, false, true))
                        listed.push_back(os::Utf16ToUtf8(item.name) + " " + std::to_string(item.kind) + " " +
                                         std::to_string(item.offset) + " " + std::to_string(item.size));
                    EXPECT_EQ(listed, expected);
                    continue;
                }
                uint32_t magic = node.kind == 2 ? MonolithSampleMagic
                                 : node.kind == 3 ? MonolithPatchMagic
                                                  : MonolithFileMagic;
                MonolithEntryHeader header;
                offset = start;
                ASSERT_TRUE(reader.OpenEntry(container, member, offset, magic, header));
                EXPECT_EQ(header.dataSize, node.first);
                uint32_t extra = node.kind == 2 ? header.secondSize : 0;
                EXPECT_EQ(ReadAt(container, offset, header.dataSize + extra), library.SourceBytes(node.path));
                // The other opens refuse a member of another kind.
                offset = start;
                EXPECT_EQ(reader.OpenSampleEntry(container, member, offset), node.kind == 2);
                offset = start;
                uint32_t length = 0;
                EXPECT_EQ(reader.OpenPatchEntry(container, member, offset, length), node.kind == 3);
                if (node.kind == 3) {
                    EXPECT_EQ(length, header.dataSize) << "a patch member ends with its data";
                }
                offset = start;
                EXPECT_EQ(reader.OpenFileEntry(container, member, offset), node.kind == 4);
            }
            // The root itself: found, listed, and never opened.
            uint32_t offset = start;
            EXPECT_TRUE(reader.LocateEntry(container, Path(), offset));
            EXPECT_FALSE(reader.HasEntry(container, Path(), offset));
        }
        // Old records match names case-insensitively, current ones exactly.
        bool old = name.rfind("old", 0) == 0;
        uint32_t offset = start;
        MonolithContainerReader reader(true);
        EXPECT_EQ(reader.HasEntry(container, MemberPath("STRINGS/legato/A.WAV", false), offset), old);
        // The patch member of a monolith, as patch loading finds it.
        if (name == "mono.vqi") {
            std::u16string found;
            offset = start;
            ASSERT_TRUE(reader.FindFirstEntryOfKind(container, 3, found, offset));
            EXPECT_EQ(found, u"Kit.vqm");
        }
    }
    ClearContainerDirectories();
}

// Containers built byte by byte, each with one fault.
std::string Le16(uint32_t value) { return {char(value & 0xFF), char(value >> 8 & 0xFF)}; }
std::string Le32(uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

std::string FolderHeader(uint32_t count, uint16_t version = 272, uint32_t flags = 0)
{
    return Le32(MonolithFolderMagic) + Le16(version) + Le32(0) + Le32(255) + Le32(count) + Le32(flags);
}

std::string Units(const std::u16string& name)
{
    std::string bytes;
    for (char16_t unit : name)
        bytes += Le16(unit);
    return bytes;
}

std::string Record(const std::u16string& name, uint32_t offset, uint16_t kind)
{
    return Le16(uint32_t(10 + 2 * name.size())) + Le32(offset) + Le16(kind) + Units(name) + Le16(0);
}

std::string FileEntry(const std::string& data, uint32_t claimed)
{
    return Le32(MonolithFileMagic) + Le16(272) + Le32(0) + Le32(255) + Le32(claimed) + Le32(0) + data;
}

struct HostileCase {
    const char* name;
    std::string bytes;
    std::string lookup;  // must fail
    std::string listed;  // the root listing ("-" when the listing fails)
};

// A root holding records (given whole) followed by one file entry "ok" whose
// offset the records may use.
std::string RootWith(const std::vector<std::u16string>& fileNames, const std::string& extraRecords = "",
                     uint32_t extraCount = 0)
{
    uint32_t size = 22 + uint32_t(extraRecords.size());
    for (const auto& n : fileNames)
        size += 10 + 2 * uint32_t(n.size());
    std::string bytes = FolderHeader(uint32_t(fileNames.size()) + extraCount) + extraRecords;
    for (const auto& n : fileNames)
        bytes += Record(n, size, 4);
    return bytes + FileEntry("data", 4);
}

std::vector<HostileCase> HostileCases()
{
    std::vector<HostileCase> cases;
    // A record whose length field is below the smallest record.
    cases.push_back({"ShortRecord", FolderHeader(1) + Le16(8) + Le32(22) + Le16(4) + "ab", "ab", "-"});
    // A name that runs to the record's end without its zero unit.
    cases.push_back({"NameWithoutZero", FolderHeader(1) + Le16(10) + Le32(22) + Le16(4) + Units(u"x"), "x", "-"});
    // Counts whose records cannot fit in the file, also where the count
    // times the record size passes 32 bits.
    cases.push_back({"OldCountPastBlock", FolderHeader(1000, 256) + std::string(135, 'a'), "a", "-"});
    cases.push_back({"OldCountOverflows", FolderHeader(0xFFFFFFFF, 256) + std::string(135, 'a'), "a", "-"});
    cases.push_back({"CountPastBlock", FolderHeader(0x20000000) + Record(u"x", 0, 4), "x", "-"});
    // A folder whose record leads back to the root: the walk ends there.
    cases.push_back({"FolderLoopsBack", RootWith({u"x"}, Record(u"a", 0, 1), 1), "a/x", "a x"});
    cases.push_back({"FolderLoopsDeep", RootWith({u"x"}, Record(u"a", 0, 1), 1), "a/a/a/a/x", "a x"});
    // Entries whose bytes pass the container's end.
    cases.push_back({"FilePastEnd", FolderHeader(1) + Record(u"x", 33, 4) + FileEntry("data", 1000), "x", "x"});
    cases.push_back({"SamplePastEnd",
                     FolderHeader(1) + Record(u"x", 33, 2) + Le32(MonolithSampleMagic) + Le16(272) + Le32(0) +
                         Le32(255) + std::string(1, '\1') + Le32(0) + Le32(4) + Le32(0xFFFFFFF0) + Le32(0) + "data",
                     "x", "x"});
    cases.push_back({"EntryOffsetPastEnd", FolderHeader(1) + Record(u"x", 0xFFFFFFF0, 4), "x", "x"});
    // Names that cannot be a path component are never listed or matched.
    for (auto [label, name] : std::vector<std::pair<const char*, std::u16string>>{
             {"DotDot", u".."}, {"Dot", u"."}, {"Slash", u"a/b"}, {"Backslash", u"a\\b"}, {"Empty", u""},
             {"Colon", u"c:"}, {"Control", u"a\x01"}, {"Nul", std::u16string(u"a\0b", 3)}})
        cases.push_back({label, RootWith({name, u"ok"}), os::Utf16ToUtf8(name), "ok"});
    // Blocks a reader must refuse: a newer version, a wrong magic, no records.
    std::string newer = RootWith({u"x"});
    newer[4] = char(273 & 0xFF), newer[5] = char(273 >> 8);
    cases.push_back({"NewerVersion", newer, "x", "-"});
    std::string wrongMagic = RootWith({u"x"});
    wrongMagic[0] ^= 0x55;
    cases.push_back({"WrongMagic", wrongMagic, "x", "-"});
    cases.push_back({"EmptyFolderHoldsNothing",
                     FolderHeader(1) + Record(u"e", 34, 1) + FolderHeader(0), "e/x", "e"});
    return cases;
}

// What the format cannot hold is refused before a byte is written, and the
// container already at the target stays: a member that cannot be read, a
// container passing 4 GiB (members made sparse, so nothing is copied) and a
// name longer than a record's 16-bit length allows.
TEST(MonolithContainer, WriterRefusesWhatTheFormatCannotHoldAndKeepsTheTarget)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "small.bin", "small");
    auto sparse = [&](const std::string& name, uint64_t size) {
        std::filesystem::resize_file(scratch / name, size);
        return NativePath(scratch / name);
    };
    WriteBytes(scratch / "half.bin", "");
    Path halfFile = sparse("half.bin", uint64_t(1) << 31);
    const struct {
        const char* name;
        std::function<void(MonolithWriter&)> fill;
        bool written;
    } cases[] = {
        {"MissingMember",
         [&](MonolithWriter& w) { w.root.AddFile(MonolithKindFile, u"gone.bin", NativePath(scratch / "gone.bin")); },
         false},
        // Two entries of 2 GiB each and the root block: 4 GiB and a few bytes.
        {"PastFourGibibytes",
         [&](MonolithWriter& w) {
             w.root.AddFile(MonolithKindFile, u"one.bin", halfFile);
             w.root.AddFile(MonolithKindFile, u"two.bin", halfFile);
         },
         false},
        {"LongestName",
         [&](MonolithWriter& w) {
             w.root.AddFile(MonolithKindFile, std::u16string(32762, u'n'), NativePath(scratch / "small.bin"));
         },
         true},
        {"NameTooLong",
         [&](MonolithWriter& w) {
             w.root.AddFile(MonolithKindFile, std::u16string(32763, u'n'), NativePath(scratch / "small.bin"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = scratch / (std::string(c.name) + ".vqs");
        WriteBytes(target, "previous");
        MonolithWriter writer;
        c.fill(writer);
        EXPECT_EQ(writer.WriteContainer(NativePath(target), nullptr, 0), c.written);
        if (!c.written) {
            EXPECT_EQ(ReadBytes(target), "previous");
            continue;
        }
        File container;
        ASSERT_EQ(container.Open(NativePath(target), false, false, false, NoFileType), ResultOk);
        MonolithContainerReader reader(true);
        uint32_t offset = 0;
        Path member = Path::ConstructFromFileName(writer.root.files[0]->name.c_str(), false);
        ASSERT_TRUE(reader.OpenFileEntry(container, member, offset));
        EXPECT_EQ(ReadAt(container, offset, 5), "small");
    }
    // No working file is left beside the targets.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LongestName.vqs", "MissingMember.vqs", "NameTooLong.vqs",
                                               "PastFourGibibytes.vqs", "half.bin", "small.bin"}));
}

// Two records of one name in a folder: the walk takes the first that leads
// to the member, turning back from a folder whose subtree lacks it, one or
// two levels down; of two records of the last name the first wins.
TEST(MonolithContainer, DuplicateNamesAreTriedInTurnPastDeadEnds)
{
    // root: a -> A1, a -> A2, x -> X0, x -> X2
    // A1: y -> Y, b -> B1; A2: x -> X2, b -> B2; B1: q -> Q; B2: z -> Z
    std::string bytes = FolderHeader(4) + Record(u"a", 70, 1) + Record(u"a", 116, 1) + Record(u"x", 230, 4) +
                        Record(u"x", 282, 4);
    bytes += FolderHeader(2) + Record(u"y", 256, 4) + Record(u"b", 162, 1);
    bytes += FolderHeader(2) + Record(u"x", 282, 4) + Record(u"b", 196, 1);
    bytes += FolderHeader(1) + Record(u"q", 308, 4);
    bytes += FolderHeader(1) + Record(u"z", 334, 4);
    ASSERT_EQ(bytes.size(), 230u);
    for (const char* data : {"x0..", "y...", "x2..", "q...", "z..."})
        bytes += FileEntry(data, 4);
    ScratchFolder scratch;
    WriteBytes(scratch / "dup.vqs", bytes);
    File container;
    ASSERT_EQ(container.Open(NativePath(scratch / "dup.vqs"), false, false, false, NoFileType), ResultOk);
    const struct {
        const char* path;
        uint32_t offset; // 0: not found
    } cases[] = {
        {"x", 230}, {"a/y", 256}, {"a/x", 282}, {"a/b/q", 308}, {"a/b/z", 334}, {"a/b/w", 0}, {"a/q", 0},
    };
    // Read directly, and through the directory cache of the library container.
    for (bool direct : {true, false}) {
        MonolithContainerReader reader(direct);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (direct ? " direct" : " cached"));
            uint32_t offset = 0;
            ASSERT_EQ(reader.HasEntry(container, MemberPath(c.path, false), offset), c.offset != 0);
            if (c.offset != 0) {
                EXPECT_EQ(offset, c.offset);
            }
            // The directory itself answers, not only the file read when it
            // finds nothing.
            if (!direct) {
                uint32_t id = 0;
                EXPECT_EQ(FindCachedEntry(container, MemberPath(c.path, false), 0, id), c.offset != 0);
                if (c.offset != 0) {
                    EXPECT_EQ(id, c.offset);
                }
            }
        }
        // A folder reached past a dead end lists its own records.
        MonolithListing listing;
        uint32_t offset = 0;
        std::string listed;
        ASSERT_TRUE(reader.ListFolderDirect(container, MemberPath("a/b", true), listing, offset, true, nullptr));
        for (const MonolithListingEntry& item : listing.entries)
            listed += os::Utf16ToUtf8(item.name);
        EXPECT_EQ(listed, "q");
    }
    ClearContainerDirectories();
}

TEST(MonolithContainer, HostileContainersFailTheLookupOrLoseTheEntry)
{
    ScratchFolder scratch;
    for (const HostileCase& hostile : HostileCases()) {
        SCOPED_TRACE(hostile.name);
        std::string file = scratch / (std::string(hostile.name) + ".vqs");
        WriteBytes(file, hostile.bytes);
        File container;
        ASSERT_EQ(container.Open(NativePath(file), false, false, false, NoFileType), ResultOk);
        for (bool direct : {true, false}) {
            MonolithContainerReader reader(direct);
            Path member = MemberPath(hostile.lookup, false);
            uint32_t offset = 0;
            EXPECT_FALSE(reader.HasEntry(container, member, offset) &&
                         reader.OpenFileEntry(container, member, offset = 0))
                << hostile.lookup;
            uint32_t sampleOffset = 0;
            EXPECT_FALSE(reader.OpenSampleEntry(container, member, sampleOffset));
            MonolithListing listing;
            std::string listed;
            if (!reader.ListFolder(container, Path(), 0, listing))
                listed = "-";
            MonolithListingEntry item;
            while (reader.NextFolderEntry(listing, item, false, false))
                listed += (listed.empty() ? "" : " ") + os::Utf16ToUtf8(item.name);
            // The cache lists what its scan could read; a root it could not
            // read lists as empty.
            EXPECT_EQ(listed, direct || hostile.listed != "-" ? hostile.listed : "");
        }
    }
    // A record whose offset leaves no room for an entry header names nothing,
    // and a sample whose bytes pass the end is listed with the size 0.
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "cached");
        MonolithContainerReader reader(direct);
        File container;
        ASSERT_EQ(container.Open(NativePath(scratch / "EntryOffsetPastEnd.vqs"), false, false, false, NoFileType),
                  ResultOk);
        uint32_t offset = 0;
        EXPECT_FALSE(reader.HasEntry(container, MemberPath("x", false), offset));
        container.Close();
        ASSERT_EQ(container.Open(NativePath(scratch / "SamplePastEnd.vqs"), false, false, false, NoFileType),
                  ResultOk);
        MonolithListing listing;
        ASSERT_TRUE(reader.ListFolder(container, Path(), 0, listing));
        ASSERT_EQ(listing.entries.size(), 1u);
        EXPECT_EQ(listing.entries[0].size, 0u);
    }
    ClearContainerDirectories();
}

} // namespace

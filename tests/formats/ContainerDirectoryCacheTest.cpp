// The directory cache of library containers: its file holds the container's
// tree as an independent reader sees it, a current file (in either byte
// order) is used, a stale or foreign-version one is rewritten, a damaged one
// is ignored, and lookups from two threads agree with direct reads.
#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithContainerReader.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/MonolithOracle.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/RunawayBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads and rewrites cache files: records as (id, size, kind, flags,
// children, name) in pre-order.
const std::string CacheOracle = R"PY(
def read_cache(path):
    data = open(path, 'rb').read()
    E = '<' if struct.unpack_from('<I', data, 0)[0] == 0x3FE1107A else '>'
    assert struct.unpack_from(E + 'I', data, 0)[0] == 0x3FE1107A
    version, = struct.unpack_from(E + 'H', data, 4)
    p, records = 16, []
    while p < len(data):
        i, size, kind, _, flags, count, n = struct.unpack_from(E + 'IIHHIII', data, p)
        name = data[p + 24:p + 24 + 2 * n].decode('utf-16-le' if E == '<' else 'utf-16-be')
        records.append([i, size, kind, flags, count, name])
        p += 24 + 2 * n
    return version, records

def write_cache(path, records, E='<', version=272):
    out = bytearray(struct.pack(E + 'IH10x', 0x3FE1107A, version))
    for i, size, kind, flags, count, name in records:
        units = name.encode('utf-16-le' if E == '<' else 'utf-16-be')
        out += struct.pack(E + 'IIHHIII', i, size, kind, 0, flags, count, len(units) // 2) + units
    open(path, 'wb').write(out)

# The container's tree as cache records.
def tree_records(node, records):
    for child in node[5]:
        size = child[3]['size'] if child[1] == 2 else 0
        flags = child[3]['flags'] if child[1] == 1 else 0
        records.append([child[2], size, child[1], flags, len(child[5]), child[0]])
        tree_records(child, records)
    return records
)PY";

uint32_t CachedOffset(File& container, const std::string& member)
{
    MonolithContainerReader reader(false);
    uint32_t offset = 0;
    return reader.HasEntry(container, MemberPath(member, false), offset) ? offset : 0xFFFFFFFF;
}

uint32_t DirectOffset(File& container, const std::string& member)
{
    MonolithContainerReader reader(true);
    uint32_t offset = 0;
    return reader.HasEntry(container, MemberPath(member, false), offset) ? offset : 0xFFFFFFFF;
}

TEST(ContainerDirectoryCache, CacheFilesAreUsedWhenCurrentRewrittenWhenStaleIgnoredWhenDamaged)
{
    ScratchFolder scratch;
    MonolithLibrary library(scratch.Path());
    std::string container = scratch / "lib.vqs", cache = scratch / "lib.vqc";
    ASSERT_TRUE(library.Write(container, false));
    File file;
    ASSERT_EQ(file.Open(NativePath(container), false, false, false, NoFileType), ResultOk);
    uint32_t readme = DirectOffset(file, "readme.txt");
    ASSERT_NE(readme, 0xFFFFFFFFu);

    ClearContainerDirectories();
    // The scan that builds the directory leaves the file where it was.
    ASSERT_EQ(file.Seek64(77), ResultOk);
    EXPECT_EQ(CachedOffset(file, "readme.txt"), readme);
    EXPECT_EQ(file.Tell64(), 77);
    // The cache file holds the container's tree: a root of id 0, kind 0 and
    // no name, then every entry in pre-order.
    std::string script = MonolithOracle + CacheOracle + "version, records = read_cache(" + PythonText(cache) +
                         ")\n"
                         "tree = parse(open(" + PythonText(container) + ", 'rb').read(), 0)\n"
                         "assert version == 272\n"
                         "assert records[0] == [0, 0, 0, 0, len(tree[5]), ''], records[0]\n"
                         "assert records[1:] == tree_records(tree, []), records\n"
                         "print('ok')\n";
    ASSERT_EQ(RunPython(script), "ok\n");
    // A second lookup reuses the record: the cache file is not read again.
    std::filesystem::remove(cache);
    EXPECT_EQ(CachedOffset(file, "Keys/notes.txt"), DirectOffset(file, "Keys/notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(cache));

    // Cache files made by the test from the container's tree; the record of
    // "readme.txt" carries the id 4242, which only a used cache answers.
    struct CacheCase {
        const char* name;
        std::string make; // python statements; `records` holds the true tree
        uint32_t expected;
        bool rewritten;
    };
    std::vector<CacheCase> cases = {
        {"Current", "write_cache(c, fake)", 4242, false},
        {"OtherByteOrder", "write_cache(c, fake, '>')", 4242, false},
        {"OlderVersion", "write_cache(c, fake, '<', 271)", readme, true},
        {"NewerVersion", "write_cache(c, fake, '>', 273)", readme, true},
        {"Truncated", "write_cache(c, fake); open(c, 'r+b').truncate(60)", readme, false},
        {"LongName", "fake[-1][5] = 'x' * 2049; write_cache(c, fake)", readme, false},
        {"NameLeadsOut", "fake[-1][5] = '..'; write_cache(c, fake)", readme, false},
        {"ChildCountPastEnd", "fake[0][4] = 0x7fffffff; write_cache(c, fake)", readme, false},
        // An id with no room for an entry before the container's end.
        {"IdPastEnd", "fake[-1][0] = 0xFFFFFF00; write_cache(c, fake)", readme, false},
    };
    // One oracle run makes every case's file beside the cache file's place.
    std::string make = MonolithOracle + CacheOracle + "tree = parse(open(" + PythonText(container) +
                       ", 'rb').read(), 0)\n"
                       "records = [[0, 0, 0, 0, len(tree[5]), '']] + tree_records(tree, [])\n";
    for (const CacheCase& entry : cases)
        make += std::string("c = ") + PythonText(scratch / (std::string(entry.name) + ".case")) +
                "\nfake = [list(r) for r in records]\nfake[-1][0] = 4242\n" + entry.make + "\n";
    RunPython(make);
    for (const CacheCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::filesystem::copy_file(scratch / (std::string(entry.name) + ".case"), cache,
                                   std::filesystem::copy_options::overwrite_existing);
        std::string written = ReadBytes(cache);
        ClearContainerDirectories();
        EXPECT_EQ(CachedOffset(file, "readme.txt"), entry.expected);
        EXPECT_EQ(ReadBytes(cache) != written, entry.rewritten);
    }

    // A container changed after its cache file was written: the stale file
    // is replaced by one of the true tree.
    std::filesystem::copy_file(scratch / "Current.case", cache, std::filesystem::copy_options::overwrite_existing);
    std::string stale = ReadBytes(cache);
    auto cacheTime = std::filesystem::last_write_time(cache);
    std::filesystem::last_write_time(container, cacheTime + std::chrono::seconds(5));
    ClearContainerDirectories();
    EXPECT_EQ(CachedOffset(file, "readme.txt"), readme);
    EXPECT_NE(ReadBytes(cache), stale);
    ClearContainerDirectories();
}

std::string CacheBytes(std::size_t n, int bytes)
{
    std::string out(std::size_t(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        out[std::size_t(i)] = char(n >> (8 * i));
    return out;
}

// A chain of cache records: the root, then folders named "n", each the first
// child of the one before; the file filled with zeros to its size. Each
// record claims as children what `claims` answers for its depth and the
// bytes that follow it.
std::string NestedCache(std::size_t size, int nesting, const std::function<uint32_t(int, std::size_t)>& claims)
{
    std::string bytes = CacheBytes(0x3FE1107A, 4) + CacheBytes(272, 2) + std::string(10, '\0');
    for (int depth = 0; depth < nesting; ++depth) {
        std::size_t name = depth == 0 ? 0 : 1;
        std::size_t after = bytes.size() + 24 + 2 * name;
        bytes += CacheBytes(depth == 0 ? 0 : 1000 + depth, 4) + CacheBytes(0, 4) + CacheBytes(depth == 0 ? 0 : 1, 2) +
                 CacheBytes(0, 6) + CacheBytes(claims(depth, size > after ? size - after : 0), 4) +
                 CacheBytes(name, 4) + (name != 0 ? std::string("n\0", 2) : std::string());
    }
    if (bytes.size() < size)
        bytes.resize(size, '\0');
    return bytes;
}

// Cache files whose nested records each claim the rest of the file as
// children are refused at once, in little memory, and a sample path into
// the container is still found (in the container itself); a deep tree the
// file does hold is read whole.
TEST(ContainerDirectoryCache, NestedCountsBeyondTheFileEndQuicklyInLittleMemory)
{
    ScratchFolder scratch;
    MonolithLibrary library(scratch.Path());
    std::string container = scratch / "lib.vqs", cache = scratch / "lib.vqc";
    ASSERT_TRUE(library.Write(container, false));
    uint32_t sample = 0;
    {
        File file;
        ASSERT_EQ(file.Open(NativePath(container), false, false, false, NoFileType), ResultOk);
        sample = DirectOffset(file, "Strings/Legato/a.wav");
        ASSERT_NE(sample, 0xFFFFFFFFu);
    }
    auto everything = [](int, std::size_t left) { return uint32_t(left / 24); };
    auto chain = [](int depth, std::size_t) { return depth < 128 ? 1u : 0u; };
    const struct {
        const char* name;
        std::string bytes;
        bool used;
    } cases[] = {
        {"190 KB, 129 nested records each claiming the rest", NestedCache(190 << 10, 129, everything), false},
        {"1 MB, 129 nested records each claiming the rest", NestedCache(1 << 20, 129, everything), false},
        {"a chain of 129 records the file holds", NestedCache(0, 129, chain), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(cache, c.bytes);
        // The cache file is not older than its container.
        std::filesystem::last_write_time(container, std::filesystem::last_write_time(cache));
        RunawayCost cost = MeasureInChild(
            [&] {
                ClearContainerDirectories();
                bool loaded = LoadDirectoryCacheFile(NativePath(container));
                ClearContainerDirectories();
                File file;
                MonolithContainerReader reader(false);
                uint32_t offset = 0;
                bool found = file.Open(NativePath(container), false, false, false, NoFileType) == ResultOk &&
                             reader.OpenSampleEntry(file, MemberPath("Strings/Legato/a.wav", false), offset) &&
                             offset == sample + 31;
                ClearContainerDirectories();
                return loaded == c.used && found;
            },
            20);
        EXPECT_TRUE(cost.ended && cost.passed) << cost.Text();
        // The cache file is read whole (by the load and again by the lookup
        // that finds it refused) and the container's directory once: a few
        // reads, not one for each record claimed.
        EXPECT_LE(cost.readCalls, 64u) << cost.Text();
        EXPECT_LE(cost.readBytes, 4 * (c.bytes.size() + std::filesystem::file_size(container))) << cost.Text();
        // The file's size 128 times over (and the baseline of a run), at
        // most 200 MB.
        EXPECT_LT(cost.megabytes, std::min(200.0, 128.0 * double(c.bytes.size()) / 1048576.0 + 8.0)) << cost.Text();
    }
}

TEST(ContainerDirectoryThreads, LookupsFromTwoThreadsAgreeWithDirectReads)
{
    ScratchFolder scratch;
    MonolithLibrary library(scratch.Path());
    std::string container = scratch / "lib.vqs";
    ASSERT_TRUE(library.Write(container, false));
    std::vector<uint32_t> expected;
    {
        File file;
        ASSERT_EQ(file.Open(NativePath(container), false, false, false, NoFileType), ResultOk);
        for (const std::string& member : library.MemberNames())
            expected.push_back(DirectOffset(file, member));
    }
    ClearContainerDirectories();
    std::vector<std::vector<uint32_t>> found(2);
    auto lookups = [&](std::vector<uint32_t>& out) {
        File file;
        if (file.Open(NativePath(container), false, false, false, NoFileType) != ResultOk)
            return;
        for (int round = 0; round < 20; ++round) {
            out.clear();
            for (const std::string& member : library.MemberNames())
                out.push_back(CachedOffset(file, member));
        }
    };
    std::thread first(lookups, std::ref(found[0]));
    std::thread second(lookups, std::ref(found[1]));
    first.join();
    second.join();
    EXPECT_EQ(found[0], expected);
    EXPECT_EQ(found[1], expected);
    ClearContainerDirectories();
}

} // namespace

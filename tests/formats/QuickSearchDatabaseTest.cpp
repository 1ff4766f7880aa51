// The quick-search database: files written by an independent python writer
// (in either byte order) load alike, a save without a sample search copies
// the sample records byte for byte, a python reader reads what we write, a
// failed save keeps the old file; searches mark what they should; a rebuild
// over a generated tree keeps favourite bits, and a cancelled one restores
// the old tree.
#include "engine/core/GuiServices.h"
#include "engine/core/ProgressReporter.h"
#include "formats/containers/QuickSearchDatabase.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/RunawayBounds.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Writes and reads database files: a folder is (path, attributes,
// subfolders, files), a file (name, attributes, size, rate, bits, channels,
// author).
const std::string DatabaseOracle = R"PY(
import struct
def folder_bytes(E, f):
    path, attrs, subs, files = f
    text = path.encode() + b'\0'
    out = struct.pack(E + '5I', 0x24524E2B, len(subs), len(files), len(text), attrs) + text
    for s in subs: out += folder_bytes(E, s)
    for name, a, size, rate, bits, ch, author in files:
        t = name.encode() + b'\0'
        out += struct.pack(E + '7I', 0xE4324E01, len(t), a, size, rate, bits, ch) + author.ljust(8, b'\0') + t
    return out
def write_db(path, E, version, folders, names=None):
    names = names or ['favourite view #%d' % (i + 1) for i in range(23)]
    head = struct.pack(E + '6I', 0xF01034E2, version, 0, 0x01D00000, 0x12345678, 0x0F000000)
    head += b''.join(n.encode()[:100].ljust(101, b'\0') for n in names) + b'\0'
    assert len(head) == 2348
    open(path, 'wb').write(head + b''.join(folder_bytes(E, f) for f in folders))
def read_db(path):
    data = open(path, 'rb').read()
    E = '<' if struct.unpack_from('<I', data, 0)[0] == 0xF01034E2 else '>'
    p, records = 2348, []
    head = struct.unpack_from(E + '6I', data, 0)
    def folder():
        nonlocal p
        magic, nsub, nfiles, length, attrs = struct.unpack_from(E + '5I', data, p)
        assert magic == 0x24524E2B
        start = p
        p += 20 + length
        path = data[start + 20:p - 1].decode()
        subs = [folder() for _ in range(nsub)]
        files = []
        for _ in range(nfiles):
            magic, length, a, size, rate, bits, ch = struct.unpack_from(E + '7I', data, p)
            assert magic == 0xE4324E01
            files.append((data[p + 36:p + 36 + length - 1].decode(), a, size, rate, bits, ch,
                          data[p + 28:p + 36].rstrip(b'\0'), data[p:p + 36 + length]))
            p += 36 + length
        return (path, attrs, subs, files)
    while p < len(data): records.append(folder())
    return head, records
)PY";

class TestProgress final : public ProgressReporter {
public:
    void SetLayout(int32_t, int32_t) override {}
    void SetTitle(const char*) override {}
    void SetMeters(const float*, const char* const* texts, int32_t) override
    {
        if (texts[0] != nullptr && (firstMeters.empty() || firstMeters.back() != texts[0]))
            firstMeters.push_back(texts[0]);
    }
    void AddStatusLine(const char*) override {}
    bool TakeFlag(int32_t) override { return ++checks == cancelAt; }
    bool Ask(const char* text) override
    {
        asked = text;
        return true;
    }
    int checks = 0;
    int cancelAt = -1;
    std::string asked;
    std::vector<std::string> firstMeters;
};

// The search locations the tests' source hands the rebuild.
std::vector<Path> searchLocations;

class QuickSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(scratch / "install");
        GetPreferences().SetInstallDir(NativeFolder(scratch / "install"));
    }
    // The database, loaded and rebuilt over the one search location.
    static QuickSearchDatabase* RebuiltOver(const std::string& root, TestProgress& progress)
    {
        searchLocations = {NativeFolder(root)};
        SearchLocationsSource = [] { return searchLocations; };
        QuickSearchDatabase* database = QuickSearchDatabase::Create();
        database->Load();
        database->Rebuild(1u << QuickSearchSampleBit, &progress);
        return database;
    }
    void TearDown() override
    {
        QuickSearchDatabase::Destroy();
        GetPreferences().SetInstallDir(Path());
        SearchLocationsSource = nullptr;
    }
    std::string DatabaseFile() { return scratch / "install/QuickAccess.db"; }

    // The tree as text: folders with their attributes, files with theirs.
    static std::string Dump(const std::vector<QuickSearchFolder>& folders, int depth = 0)
    {
        std::string text;
        for (const QuickSearchFolder& folder : folders) {
            String shown = folder.path.GetDisplayText();
            text += std::string(std::size_t(depth), ' ') + (shown.Text() ? shown.Text() : "") + " " +
                    std::to_string(folder.attributes) + " deferred " + std::to_string(folder.deferredSamples.size()) +
                    "\n";
            for (const QuickSearchEntry& entry : folder.files) {
                String name = entry.path.GetDisplayText();
                text += std::string(std::size_t(depth) + 1, ' ') + (name.Text() ? name.Text() : "") + " " +
                        std::to_string(entry.attributes) + " " + std::to_string(entry.size) + " " +
                        std::to_string(entry.sampleRate) + " " + std::to_string(entry.bitsPerSample) + " " +
                        std::to_string(entry.channels) + " " + std::string(reinterpret_cast<const char*>(entry.author), 8).c_str() +
                        "\n";
            }
            text += Dump(folder.subfolders, depth + 1);
        }
        return text;
    }

    ScratchFolder scratch;
};

TEST_F(QuickSearchTest, FilesLoadAlikeInEitherByteOrderAndSaveTheirSampleRecordsUnread)
{
    // Stored paths in the program's stored form, made from native paths.
    auto stored = [&](const std::string& native, bool folder) {
        Path path = folder ? NativeFolder(native) : NativePath(native);
        String text = path.ToStoredText();
        return PythonText(text.Text() ? text.Text() : "");
    };
    std::string tree = "[(" + stored(scratch / "lib", true) + ", (1 << 3) | (1 << 27) | (1 << 26), [(" +
                       stored(scratch / "lib/strings", true) + ", 1 << 27, [], [(" + stored("a.wav", false) +
                       ", (1 << 27) | (1 << 5), 1000, 44100, 16, 2, b''), (" + stored("b.wav", false) +
                       ", 1 << 27, 2000, 11025, 24, 1, b'')])], [(" + stored("piano.vqi", false) +
                       ", 1 << 26, 777, 0, 0, 0, b'Someone1'), (" + stored("c.wav", false) +
                       ", (1 << 27) | (1 << 31), 3000, 48000, 32, 2, b'')])]";
    std::string script = DatabaseOracle + "tree = " + tree + "\n" +
                         "write_db(" + PythonText(scratch / "le.db") + ", '<', 264, tree, ['x' * 150] + "
                         "['view %d' % i for i in range(22)])\n" +
                         "write_db(" + PythonText(scratch / "be.db") + ", '>', 264, tree, ['x' * 150] + "
                         "['view %d' % i for i in range(22)])\n" +
                         "write_db(" + PythonText(scratch / "old.db") + ", '<', 263, tree)\n" +
                         "write_db(" + PythonText(scratch / "counts.db") + ", '<', 264, [(" +
                         stored(scratch / "lib", true) + ", 0, [], [])])\n"
                         "d = bytearray(open(" + PythonText(scratch / "counts.db") + ", 'rb').read())\n"
                         "struct.pack_into('<I', d, 2348 + 4, 0x7fffffff)\n"
                         "open(" + PythonText(scratch / "counts.db") + ", 'wb').write(d)\n";
    RunPython(script);

    std::vector<std::string> dumps;
    for (const char* name : {"le.db", "be.db"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(scratch / name, DatabaseFile(), std::filesystem::copy_options::overwrite_existing);
        MessageCapture capture;
        QuickSearchDatabase* database = QuickSearchDatabase::Create();
        database->Load();
        EXPECT_FALSE(database->sampleEntriesLoaded);
        EXPECT_EQ(database->rebuildFormats, 0x0F000000u);
        EXPECT_EQ(database->rebuildTimeLow, 0x12345678u);
        EXPECT_EQ(std::string(database->viewNames[0].Text()), std::string(100, 'x'));
        EXPECT_STREQ(database->viewNames[22].Text(), "view 21");
        ASSERT_EQ(database->roots.size(), 1u);
        // Patch records are read, sample records wait in the file.
        EXPECT_EQ(database->roots[0].files.size(), 1u);
        EXPECT_EQ(database->roots[0].deferredSamples.size(), 1u);
        EXPECT_EQ(database->roots[0].subfolders[0].deferredSamples.size(), 2u);
        EXPECT_TRUE(database->HasContent());
        std::string before = Dump(database->roots);
        database->LoadSampleEntries();
        dumps.push_back(before + Dump(database->roots));
        EXPECT_TRUE(capture.messages.empty());
        QuickSearchDatabase::Destroy();
    }
    EXPECT_EQ(dumps[0], dumps[1]);

    // A save without a sample search copies the sample records byte for
    // byte; the padding byte of the header is written.
    std::filesystem::copy_file(scratch / "le.db", DatabaseFile(), std::filesystem::copy_options::overwrite_existing);
    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    database->Load();
    database->viewNames[1] = String(std::string(120, 'y').c_str());
    ASSERT_TRUE(database->Save());
    QuickSearchDatabase::Destroy();
    EXPECT_FALSE(std::filesystem::exists(scratch / "install/~~QuickAccess.db"));
    std::string check = DatabaseOracle + "h1, old = read_db(" + PythonText(scratch / "le.db") + ")\n" +
                        "h2, new = read_db(" + PythonText(DatabaseFile()) + ")\n"
                        "data = open(" + PythonText(DatabaseFile()) + ", 'rb').read()\n"
                        "assert data[24 + 101:24 + 202] == b'y' * 100 + b'\\0'\n"
                        "assert h1 == h2\n"
                        "def samples(t, out):\n"
                        "    for path, a, subs, files in t:\n"
                        "        out += [f[7] for f in files if f[1] & (1 << 27)]\n"
                        "        samples(subs, out)\n"
                        "    return out\n"
                        "assert sorted(samples(old, [])) == sorted(samples(new, [])) and len(samples(new, [])) == 3\n"
                        "def shape(t):\n"
                        "    return [(p, a & 0x7fffffff, shape(s), sorted(f[:7] for f in fs)) for p, a, s, fs in t]\n"
                        "assert shape(old) == shape(new), (shape(old), shape(new))\n"
                        "print('ok')\n";
    EXPECT_EQ(RunPython(check), "ok\n");

    // Another version: one message, the file kept aside, then an empty
    // database at once.
    {
        std::filesystem::copy_file(scratch / "old.db", DatabaseFile(), std::filesystem::copy_options::overwrite_existing);
        MessageCapture capture;
        QuickSearchDatabase* old = QuickSearchDatabase::Create();
        old->Load();
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].rfind("QuickSearch Database format has changed. Please rebuild your database!\n",
                                            0),
                  0u)
            << capture.messages[0];
        EXPECT_EQ(ReadBytes(DatabaseFile() + ".bad-1"), ReadBytes(scratch / "old.db"));
        EXPECT_TRUE(old->roots.empty());
        EXPECT_TRUE(old->sampleEntriesLoaded);
        EXPECT_STREQ(old->viewNames[4].Text(), "favourite view #5");
        EXPECT_EQ(std::filesystem::file_size(DatabaseFile()), QuickSearchDatabase::HeaderSize);
        QuickSearchDatabase::Destroy();
    }
    // A count that the file cannot hold stops the reading, and the file is
    // kept aside.
    std::filesystem::copy_file(scratch / "counts.db", DatabaseFile(), std::filesystem::copy_options::overwrite_existing);
    MessageCapture capture;
    QuickSearchDatabase::Create()->Load();
    EXPECT_TRUE(GetQuickSearchDatabase()->roots.empty());
    EXPECT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(ReadBytes(DatabaseFile() + ".bad-2"), ReadBytes(scratch / "counts.db"));
}

TEST_F(QuickSearchTest, ASaveThatCannotCompleteKeepsTheOldFileWithItsRecords)
{
    std::string script = DatabaseOracle + "write_db(" + PythonText(DatabaseFile()) + ", '<', 264, [('" +
                         std::string(NativeFolder(scratch / "lib").ToStoredText().Text()) +
                         "', 1 << 27, [], [('@Fa.wav', 1 << 27, 1, 2, 3, 4, b'')] * 200)])\n";
    RunPython(script);
    std::string before = ReadBytes(DatabaseFile());
    pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound{rlim_t(before.size() / 2), rlim_t(before.size() / 2)};
        setrlimit(RLIMIT_FSIZE, &bound);
        MessageCapture capture;
        QuickSearchDatabase* database = QuickSearchDatabase::Create();
        database->Load();
        // A change, so that the save has a new file to write.
        database->viewNames[0] = String("renamed");
        bool saved = database->Save();
        _exit(!saved && capture.messages == std::vector<std::string>{"Could not write QuickSearch database file!"}
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(DatabaseFile()), before);
}

// The file's identity and time: a file written again, even with the same
// bytes, is a new file.
std::string DatabaseStamp(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return "missing";
    return std::to_string(status.st_ino) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec) + " " + std::to_string(status.st_size);
}

// A save writes the file only when what it would write differs from what
// the file holds: loading, reading the deferred sample records and saving
// leave the file alone; a renamed view, a changed favourite bit or a
// search's marks on file records are written, each by a save of its own.
TEST_F(QuickSearchTest, ASaveRewritesTheFileOnlyWhenItsContentsChanged)
{
    // A file as the program writes it: names in their stored form, and a
    // folder's other records before its sample records.
    auto stored = [](const char* name) {
        String text = NativePath(name).ToStoredText();
        return PythonText(text.Text() ? text.Text() : "");
    };
    std::string script = DatabaseOracle + "write_db(" + PythonText(DatabaseFile()) + ", '<', 264, [('" +
                         std::string(NativeFolder(scratch / "lib").ToStoredText().Text()) +
                         "', (1 << 27) | (1 << 26), [], [(" + stored("piano.vqi") +
                         ", 1 << 26, 5, 0, 0, 0, b'Someone'), (" + stored("a.wav") +
                         ", 1 << 27, 1, 44100, 16, 2, b'')])])\n";
    RunPython(script);
    const std::string bytes = ReadBytes(DatabaseFile());
    // A time apart from that of any write in this second.
    std::filesystem::last_write_time(DatabaseFile(), std::filesystem::file_time_type::clock::now() -
                                                         std::chrono::hours(1));
    std::string stamp = DatabaseStamp(DatabaseFile());

    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    database->Load();
    ASSERT_FALSE(database->sampleEntriesLoaded);
    ASSERT_TRUE(database->Save()) << "the deferred records unchanged";
    EXPECT_EQ(DatabaseStamp(DatabaseFile()), stamp);
    database->LoadSampleEntries();
    ASSERT_TRUE(database->sampleEntriesLoaded);
    ASSERT_TRUE(database->Save()) << "the records read, none changed";
    EXPECT_EQ(DatabaseStamp(DatabaseFile()), stamp);
    EXPECT_EQ(ReadBytes(DatabaseFile()), bytes);

    const std::function<void()> changes[] = {
        [&] { database->viewNames[3] = String("drums"); },
        [&] { database->roots.at(0).files.at(0).SetAttribute(5, true); },
        [&] { database->SearchSamples(String("a"), 0, 0, 0, 0, 0); },
    };
    for (const auto& change : changes) {
        change();
        ASSERT_TRUE(database->Save());
        const std::string written = DatabaseStamp(DatabaseFile());
        EXPECT_NE(written, stamp);
        stamp = written;
        ASSERT_TRUE(database->Save()) << "saved once, the same contents again";
        EXPECT_EQ(DatabaseStamp(DatabaseFile()), stamp);
    }
    QuickSearchDatabase::Destroy();
    std::string check = DatabaseOracle + "h, t = read_db(" + PythonText(DatabaseFile()) + ")\n"
                        "data = open(" + PythonText(DatabaseFile()) + ", 'rb').read()\n"
                        "assert [f[0] for f in t[0][3]] == [" + stored("piano.vqi") + ", " + stored("a.wav") + "]\n"
                        "print(data[24 + 303:24 + 309], [hex(f[1]) for f in t[0][3]])\n";
    EXPECT_EQ(RunPython(check), "b'drums\\x00' ['0x4000020', '0x88000000']\n");
}

std::string DatabaseWord(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[std::size_t(i)] = char(value >> (8 * i));
    return bytes;
}

// A chain of folder records, each the first subfolder of the one before, the
// file filled up with zeros to its size. Each record claims as subfolders
// what `claims` answers for its depth and the bytes that follow it; the
// deepest claims `files` file records, which follow it.
std::string NestedDatabase(std::size_t size, int nesting, const std::function<uint32_t(int, std::size_t)>& claims,
                           uint32_t files)
{
    std::string bytes = DatabaseWord(0xF01034E2) + DatabaseWord(264) + std::string(2340, '\0');
    const std::string text = "nested";
    for (int depth = 0; depth < nesting; ++depth) {
        std::size_t after = bytes.size() + 20 + text.size() + 1;
        bytes += DatabaseWord(0x24524E2B) + DatabaseWord(claims(depth, size > after ? size - after : 0)) +
                 DatabaseWord(depth + 1 == nesting ? files : 0) + DatabaseWord(uint32_t(text.size() + 1)) +
                 DatabaseWord(0) + text + '\0';
    }
    for (uint32_t i = 0; i < files; ++i)
        bytes += DatabaseWord(0xE4324E01) + DatabaseWord(6) + DatabaseWord(1u << 26) + std::string(24, '\0') +
                 "a.vqi" + '\0';
    if (bytes.size() < size)
        bytes.resize(size, '\0');
    return bytes;
}

int FoldersBelow(const std::vector<QuickSearchFolder>& folders)
{
    int count = 0;
    for (const QuickSearchFolder& folder : folders)
        count += 1 + FoldersBelow(folder.subfolders);
    return count;
}

// Nested folder records that each claim a share of the rest of the file as
// subfolders: start-up reads no more records than the file holds, and the
// save at shut-down writes no more than it read, with few reads and in
// little memory.
// A deep tree whose counts the file does hold is read whole.
TEST_F(QuickSearchTest, NestedCountsBeyondTheFileEndQuicklyInLittleMemory)
{
    auto everything = [](int, std::size_t left) { return uint32_t(left / 20); };
    auto chain = [](int depth, std::size_t) { return depth < 256 ? 1u : 0u; };
    const struct {
        const char* name;
        std::string bytes;
        // Folder records read, and file records in the deepest.
        int folders;
        std::size_t files;
    } cases[] = {
        {"190 KB, 257 nested records each claiming the rest", NestedDatabase(190 << 10, 257, everything, 0), 0, 0},
        {"1 MB, 257 nested records each claiming the rest", NestedDatabase(1 << 20, 257, everything, 0), 0, 0},
        {"a chain of 257 folders the file holds", NestedDatabase(0, 257, chain, 3), 257, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(DatabaseFile(), c.bytes);
        RunawayCost cost = MeasureInChild(
            [&] {
                QuickSearchDatabase* database = QuickSearchDatabase::Create();
                database->Load();
                const QuickSearchFolder* deepest = database->roots.empty() ? nullptr : &database->roots[0];
                while (deepest != nullptr && !deepest->subfolders.empty())
                    deepest = &deepest->subfolders[0];
                bool read = FoldersBelow(database->roots) == c.folders &&
                            (deepest != nullptr ? deepest->files.size() : 0) == c.files;
                bool saved = database->Save();
                QuickSearchDatabase::Destroy();
                return read && saved && std::filesystem::file_size(DatabaseFile()) <= c.bytes.size();
            },
            20);
        EXPECT_TRUE(cost.ended && cost.passed) << cost.Text();
        // A read for each of the 257 folder records and each file record and
        // one for each of their texts, not one for each record claimed; the
        // bytes read are the file's at most, once over.
        EXPECT_LE(cost.readCalls, 2u * (257 + c.files) + 64) << cost.Text();
        EXPECT_LE(cost.readBytes, c.bytes.size() + 65536) << cost.Text();
        // The file's size 128 times over (and the baseline of a run), at
        // most 200 MB.
        EXPECT_LT(cost.megabytes, std::min(200.0, 128.0 * double(c.bytes.size()) / 1048576.0 + 8.0)) << cost.Text();
    }
}

// An editor whose progress window runs the job on the spot.
class ScanWindow final : public GuiServices {
public:
    void RunWithProgress(void (*job)(ProgressReporter*, void*), void* context) override
    {
        ++runs;
        job(&progress, context);
    }
    TestProgress progress;
    int runs = 0;
};

// The database dialog's scan: only with an editor, under its progress
// window, rebuilding for the kinds chosen unless the user skips it.
TEST_F(QuickSearchTest, TheBrowsersScanRebuildsForTheChosenKindsUnderTheProgressWindow)
{
    std::filesystem::create_directories(scratch / "tree");
    WriteTestWavs(scratch / "tree", 1, 300, 44100, 1);
    searchLocations = {NativeFolder(scratch / "tree")};
    SearchLocationsSource = [] { return searchLocations; };
    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    database->Load();
    auto engine = MakeEngine();
    constexpr uint32_t Untouched = 0xDEAD;
    database->rebuildFormats = Untouched;
    engine->RunQuickSearchScan(false, true, true, true, true);
    EXPECT_EQ(database->rebuildFormats, Untouched) << "no editor, no scan";

    ScanWindow window;
    engine->guiServices = &window;
    struct Row {
        const char* name;
        bool skip, samples, instruments, banks, multis;
        uint32_t formats;
    } rows[] = {
        {"skipped", true, true, true, true, true, Untouched},
        {"samples", false, true, false, false, false, 1u << 27},
        {"instruments", false, false, true, false, false, 1u << 26},
        {"banks", false, false, false, true, false, 1u << 25},
        {"multis", false, false, false, false, true, 1u << 24},
        {"all", false, true, true, true, true, 0x0F000000u},
    };
    int runs = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        database->rebuildFormats = Untouched;
        engine->RunQuickSearchScan(r.skip, r.samples, r.instruments, r.banks, r.multis);
        EXPECT_EQ(window.runs, ++runs) << "one progress window a scan";
        EXPECT_EQ(database->rebuildFormats, r.formats);
    }
    EXPECT_EQ(database->roots.size(), 1u);
    engine->guiServices = nullptr;
}

TEST_F(QuickSearchTest, RebuildsKeepFavouritesAndACancelRestoresTheOldTree)
{
    // A generated tree: audio files, patches (lower-case extensions too), a
    // folder of audio only, plain files, and an empty folder.
    std::string root = scratch / "tree";
    for (const char* folder : {"tree/a/deep", "tree/b", "tree/empty"})
        std::filesystem::create_directories(scratch / folder);
    WriteTestWavs(root + "/a", 2, 300, 48000, 2);
    WriteTestWavs(root + "/b", 1, 300, 44100, 1);
    auto maker = MakeEngine();
    maker->rack.CreateInstrument(0, false);
    ASSERT_EQ(maker->WriteInstrumentFile(0, NativePath(root + "/a/deep/piano.vqi")), 0);
    std::filesystem::copy_file(root + "/a/deep/piano.vqi", root + "/a/deep/organ.VQI");
    WriteBytes(root + "/a/readme.txt", "text");
    searchLocations = {Path(), NativeFolder(root)};
    SearchLocationsSource = [] { return searchLocations; };

    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    database->Load();
    TestProgress progress;
    database->Rebuild((1u << 26) | (1u << 27), &progress);
    std::string first = Dump(database->roots);
    ASSERT_EQ(database->roots.size(), 1u) << first;
    QuickSearchFolder& top = database->roots[0];
    // a (with deep) and b; the empty folder is not kept.
    ASSERT_EQ(top.subfolders.size(), 2u) << first;
    QuickSearchFolder* a = nullptr;
    for (QuickSearchFolder& sub : top.subfolders)
        if (sub.files.size() == 2)
            a = &sub;
    ASSERT_NE(a, nullptr) << first;
    EXPECT_EQ(a->files[0].sampleRate + a->files[1].sampleRate, 96000u) << first;
    EXPECT_EQ(a->files[0].channels, 2u);
    ASSERT_EQ(a->subfolders.size(), 1u);
    EXPECT_EQ(a->subfolders[0].files.size(), 2u) << "both patches, whatever the extension's case";
    EXPECT_TRUE(a->subfolders[0].HasAttribute(QuickSearchInstrumentBit));

    // Favourite bits on a folder and a file survive the next rebuild.
    a->SetAttribute(3, true, false);
    a->subfolders[0].files[0].SetAttribute(5, true);
    std::string favourites = Dump(database->roots);
    database->Rebuild((1u << 26) | (1u << 27), &progress);
    EXPECT_EQ(Dump(database->roots), favourites);

    // Samples not indexed: a folder of audio only is kept with its bit and
    // no records.
    database->Rebuild(1u << 26, &progress);
    std::string patchesOnly = Dump(database->roots);
    for (const QuickSearchFolder& sub : database->roots[0].subfolders)
        if (!sub.HasAttribute(QuickSearchInstrumentBit) && sub.subfolders.empty()) {
            EXPECT_TRUE(sub.HasAttribute(QuickSearchSampleBit));
            EXPECT_TRUE(sub.files.empty());
        }

    // A confirmed cancel brings back the tree and leaves the file alone.
    std::string file = ReadBytes(DatabaseFile());
    progress.checks = 0;
    progress.cancelAt = 1;
    database->Rebuild((1u << 26) | (1u << 27), &progress);
    EXPECT_EQ(progress.asked, "really cancel scan process?");
    EXPECT_EQ(Dump(database->roots), patchesOnly);
    EXPECT_EQ(ReadBytes(DatabaseFile()), file);

    // Searches: all filters off mark every folder with audio and every
    // sample record; a rate of 48000 only in mask bit 8.
    database->Rebuild((1u << 26) | (1u << 27), &progress);
    database->SearchSamples(String(""), 0, 0, 0, 0, 0);
    QuickSearchFolder* marked = database->FindFirstMarkedFolder();
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->files[0].HasAttribute(QuickSearchMarkBit));
    database->SearchSamples(String(""), 0, 0, 0, 8, 0);
    marked = database->FindFirstMarkedFolder();
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->files[0].sampleRate, 48000u);
    database->SearchSamples(String(""), 0, 0, 0, 128, 0);
    EXPECT_EQ(database->FindFirstMarkedFolder(), nullptr);
    database->SearchPatches(String("ORGAN"), String(""), 0, 0, QuickSearchInstrumentBit);
    marked = database->FindFirstMarkedFolder();
    ASSERT_NE(marked, nullptr);
    int organs = 0;
    for (const QuickSearchEntry& entry : marked->files)
        organs += entry.HasAttribute(QuickSearchMarkBit);
    EXPECT_EQ(organs, 1);
    std::vector<Path> holding;
    database->FindFoldersContaining(NativePath("/elsewhere/piano.vqi"), holding);
    ASSERT_EQ(holding.size(), 1u);
    EXPECT_TRUE(holding[0].Equals(marked->path));
}


// One sample record as the searches see it.
QuickSearchEntry SampleRecord(const char* name, uint32_t size, uint32_t rate, uint32_t bits, uint32_t channels)
{
    QuickSearchEntry entry;
    entry.path = Path::ConstructFromText(String(name), false);
    entry.attributes = 1u << QuickSearchSampleBit;
    entry.size = size;
    entry.sampleRate = rate;
    entry.bitsPerSample = bits;
    entry.channels = channels;
    return entry;
}

QuickSearchFolder SampleFolder(const std::string& path, std::vector<QuickSearchEntry> files)
{
    QuickSearchFolder folder;
    folder.path = NativeFolder(path);
    folder.attributes = 1u << QuickSearchSampleBit;
    folder.files = std::move(files);
    return folder;
}

TEST_F(QuickSearchTest, SampleFiltersAndTheirMasks)
{
    struct FilterCase {
        const char* name;
        QuickSearchEntry entry;
        uint32_t minSize, maxSize;
        uint16_t channelMask, rateMask;
        uint8_t bitsMask;
        bool marked;
    };
    const FilterCase cases[] = {
        {"11025 Hz outside the rate table", SampleRecord("a.wav", 10, 11025, 16, 2), 0, 0, 0, 127, 0, false},
        {"11025 Hz with mask bit 128", SampleRecord("a.wav", 10, 11025, 16, 2), 0, 0, 0, 128, 0, true},
        {"48000 Hz with bit 8", SampleRecord("a.wav", 10, 48000, 16, 2), 0, 0, 0, 8, 0, true},
        {"48000 Hz with bit 4 only", SampleRecord("a.wav", 10, 48000, 16, 2), 0, 0, 0, 4, 0, false},
        {"8 bits outside the depth table", SampleRecord("a.wav", 10, 44100, 8, 2), 0, 0, 0, 0, 7, false},
        {"8 bits with bit 8", SampleRecord("a.wav", 10, 44100, 8, 2), 0, 0, 0, 0, 8, true},
        {"24 bits with bit 2", SampleRecord("a.wav", 10, 44100, 24, 2), 0, 0, 0, 0, 2, true},
        {"17 channels never in a 16-bit mask", SampleRecord("a.wav", 10, 44100, 16, 17), 0, 0, 0xFFFF, 0, 0, false},
        {"2 channels with bit 2", SampleRecord("a.wav", 10, 44100, 16, 2), 0, 0, 4, 0, 0, true},
        {"2 channels with bit 1", SampleRecord("a.wav", 10, 44100, 16, 2), 0, 0, 2, 0, 0, false},
        {"size at the maximum", SampleRecord("a.wav", 200, 44100, 16, 2), 100, 200, 0, 0, 0, true},
        {"size one above", SampleRecord("a.wav", 201, 44100, 16, 2), 100, 200, 0, 0, 0, false},
        {"size one below the minimum", SampleRecord("a.wav", 99, 44100, 16, 2), 100, 200, 0, 0, 0, false},
        {"maximum 0 leaves sizes alone", SampleRecord("a.wav", 99, 44100, 16, 2), 100, 0, 0, 0, 0, true},
    };
    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        database->roots = {SampleFolder(scratch / "lib", {c.entry})};
        database->SearchSamples(String(""), c.minSize, c.maxSize, c.channelMask, c.rateMask, c.bitsMask);
        EXPECT_EQ(database->roots[0].files[0].HasAttribute(QuickSearchMarkBit), c.marked);
        EXPECT_EQ(database->FindFirstMarkedFolder() != nullptr, c.marked);
    }
}

// Each filter looks at every sample record of the folder, also those an
// earlier filter unmarked: two records that each pass one filter both end
// unmarked while their folder stays marked, and the first marked folder is
// one that holds a marked record.
TEST_F(QuickSearchTest, FiltersCountEveryRecordOfTheFolder)
{
    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    QuickSearchFolder top = SampleFolder(scratch / "lib", {SampleRecord("alpha.wav", 10, 22050, 16, 2),
                                                           SampleRecord("beta.wav", 10, 44100, 16, 2)});
    top.subfolders.push_back(SampleFolder(scratch / "lib/sub", {SampleRecord("ALPHABET.wav", 10, 44100, 16, 2)}));
    database->roots = {top};
    database->SearchSamples(String("alpha"), 0, 0, 0, 4, 0);
    const QuickSearchFolder& searched = database->roots[0];
    EXPECT_TRUE(searched.HasAttribute(QuickSearchMarkBit));
    EXPECT_FALSE(searched.files[0].HasAttribute(QuickSearchMarkBit));
    EXPECT_FALSE(searched.files[1].HasAttribute(QuickSearchMarkBit));
    EXPECT_EQ(database->FindFirstMarkedFolder(), &database->roots[0].subfolders[0]);
    // A search for patches clears the marks of the sample search.
    database->SearchPatches(String(""), String(""), 0, 0, QuickSearchInstrumentBit);
    EXPECT_FALSE(database->roots[0].HasAttribute(QuickSearchMarkBit));
    EXPECT_FALSE(database->roots[0].subfolders[0].files[0].HasAttribute(QuickSearchMarkBit));
}

TEST_F(QuickSearchTest, AttributeStatesAndCopies)
{
    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    QuickSearchFolder top = SampleFolder(scratch / "lib", {SampleRecord("a.wav", 1, 44100, 16, 2)});
    QuickSearchEntry patch;
    patch.path = Path::ConstructFromText(String("p.vqi"), false);
    patch.attributes = 1u << QuickSearchInstrumentBit | 1u << 3 | 1u << 5;
    top.files.push_back(patch);
    top.files[0].attributes |= 1u << 3;
    top.attributes |= 1u << 3;
    top.subfolders = {SampleFolder(scratch / "lib/x", {}), SampleFolder(scratch / "lib/y", {})};
    top.subfolders[0].attributes |= 1u << 3;
    database->roots = {top};
    QuickSearchFolder& root = database->roots[0];
    EXPECT_EQ(root.GetAttributeState(3, false), 1);
    EXPECT_EQ(root.GetAttributeState(3, true), 2) << "one subfolder without the bit";
    EXPECT_EQ(root.GetAttributeState(35, true), 2) << "bit numbers modulo 32";
    root.subfolders[1].SetAttribute(3, true, false);
    EXPECT_EQ(root.GetAttributeState(3, true), 1);
    EXPECT_EQ(root.GetAttributeState(4, true), 0);
    // Bit 5 := bit 3 on records of the sample kind; every other record loses
    // bit 5.
    database->CopyAttribute(5, 3, 1u << QuickSearchSampleBit);
    EXPECT_TRUE(root.HasAttribute(5));
    EXPECT_TRUE(root.files[0].HasAttribute(5));
    EXPECT_FALSE(root.files[1].HasAttribute(5)) << "a patch record is not of the kind";
    EXPECT_TRUE(root.subfolders[1].HasAttribute(5));
    root.SetAttribute(7, true, true);
    EXPECT_TRUE(root.files[1].HasAttribute(7));
    EXPECT_FALSE(root.subfolders[0].HasAttribute(7)) << "the browser recurses itself";
    EXPECT_EQ(root.FindFile(NativePath(scratch / "elsewhere/p.vqi")), &root.files[1]);
    EXPECT_EQ(root.FindFile(Path::ConstructFromText(String("q.vqi"), false)), nullptr);
}

// A database that cannot be read (cut short, or another file's bytes, in
// its header or in a record after it) or that is of another version is kept
// aside whole with a message, as the default multi and the output
// configuration are, and a new empty one takes its place.
TEST_F(QuickSearchTest, ADamagedDatabaseIsKeptAsideWithAMessage)
{
    const std::string header = RunPython(DatabaseOracle + "write_db(" + PythonText(DatabaseFile()) +
                                         ", '<', 264, [])\nprint(len(open(" + PythonText(DatabaseFile()) +
                                         ", 'rb').read()))\n");
    ASSERT_EQ(header, "2348\n");
    const std::string whole = ReadBytes(DatabaseFile());
    std::string foreign = whole;
    foreign.replace(0, 4, "RIFF");
    std::string otherVersion = whole;
    otherVersion[4] = char(263 & 0xFF);
    // Two folders of two patch records each: where the first file record
    // and the second folder record begin.
    const std::string offsets =
        RunPython(DatabaseOracle + "write_db(" + PythonText(scratch / "two.db") +
                  ", '<', 264, [('/lib', 0, [], [('a.vqi', 1 << 26, 10, 0, 0, 0, b''), "
                  "('b.vqi', 1 << 26, 20, 0, 0, 0, b'')]), ('/more', 0, [], [('c.vqi', 1 << 26, 30, 0, 0, 0, b''), "
                  "('d.vqi', 1 << 26, 40, 0, 0, 0, b'')])])\n"
                  "print(2348 + 20 + 5, 2348 + 20 + 5 + 2 * (36 + 6))\n");
    std::size_t file = 0, second = 0;
    ASSERT_EQ(std::sscanf(offsets.c_str(), "%zu %zu", &file, &second), 2) << offsets;
    const std::string records = ReadBytes(scratch / "two.db");
    {
        // Whole, the records load without a message.
        std::filesystem::copy_file(scratch / "two.db", DatabaseFile(), std::filesystem::copy_options::overwrite_existing);
        MessageCapture capture;
        QuickSearchDatabase* database = QuickSearchDatabase::Create();
        database->Load();
        EXPECT_TRUE(capture.messages.empty());
        ASSERT_EQ(database->roots.size(), 2u);
        EXPECT_EQ(database->roots[1].files.size(), 2u);
        QuickSearchDatabase::Destroy();
    }
    auto replaced = [&](std::size_t at, const char* bytes) {
        std::string changed = records;
        changed.replace(at, 4, bytes);
        return changed;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } damaged[] = {
        {"a header cut short", whole.substr(0, 100), "could not be read"},
        {"another file's bytes", foreign, "could not be read"},
        {"another version", otherVersion, "QuickSearch Database format has changed. Please rebuild your database!"},
        {"a file record of another magic", replaced(file, "RIFF"), "could not be read"},
        {"a folder record of another magic", replaced(second, "RIFF"), "could not be read"},
        {"cut short in a file record", records.substr(0, file + 40), "could not be read"},
        {"cut short in the last file record", records.substr(0, records.size() - 3), "could not be read"},
        {"cut short in a folder record", records.substr(0, second + 10), "could not be read"},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.name);
        const std::string& bytes = c.bytes;
        std::filesystem::remove_all(scratch / "install");
        std::filesystem::create_directories(scratch / "install");
        WriteBytes(DatabaseFile(), bytes);
        MessageCapture capture;
        QuickSearchDatabase::Create()->Load();
        EXPECT_EQ(ReadBytes(DatabaseFile() + ".bad-1"), bytes);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_NE(capture.messages[0].find("QuickAccess.db.bad-1"), std::string::npos) << capture.messages[0];
        EXPECT_NE(capture.messages[0].find(c.reason), std::string::npos) << capture.messages[0];
        EXPECT_TRUE(GetQuickSearchDatabase()->roots.empty());
        // The new file is a database of its own that loads.
        ASSERT_TRUE(std::filesystem::exists(DatabaseFile()));
        const std::string made = ReadBytes(DatabaseFile());
        ASSERT_GE(made.size(), 4u);
        EXPECT_EQ(made.substr(0, 4), whole.substr(0, 4));
        QuickSearchDatabase::Create()->Load();
        EXPECT_EQ(capture.messages.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(DatabaseFile() + ".bad-2"));
    }
}

// The database that comes with the sample library replaces the user's at
// the next start, which is kept as "QuickAccess.bak" in place of an older one.
TEST_F(QuickSearchTest, ALibraryDatabaseIsInstalledOnce)
{
    std::filesystem::create_directories(scratch / "content");
    WriteBytes(scratch / "install/QuickAccessLibrary.db", "library");
    WriteBytes(scratch / "install/QuickAccess.db", "mine");
    WriteBytes(scratch / "install/QuickAccess.bak", "older");
    // Without the library's content folder nothing moves.
    QuickSearchDatabase::Create();
    EXPECT_EQ(ReadBytes(scratch / "install/QuickAccess.db"), "mine");
    EXPECT_EQ(ReadBytes(scratch / "install/QuickAccess.bak"), "older");
    GetPreferences().contentDir = String((scratch / "content/").c_str());
    QuickSearchDatabase::Create();
    GetPreferences().contentDir = String("");
    EXPECT_EQ(ReadBytes(scratch / "install/QuickAccess.db"), "library");
    EXPECT_EQ(ReadBytes(scratch / "install/QuickAccess.bak"), "mine");
    EXPECT_FALSE(std::filesystem::exists(scratch / "install/QuickAccessLibrary.db"));
}

// A rebuild keeps every bit of a file found again, and of a folder found
// again every bit but bit 0; an empty location is skipped but counted; a
// cancelled first rebuild leaves the database empty.
TEST_F(QuickSearchTest, RebuildsKeepFolderBitsButTheFirstAndCountEveryLocation)
{
    std::string root = scratch / "tree";
    std::filesystem::create_directories(root + "/a");
    WriteTestWavs(root + "/a", 1, 300, 44100, 1);
    searchLocations = {Path(), NativeFolder(root)};
    SearchLocationsSource = [] { return searchLocations; };
    QuickSearchDatabase* database = QuickSearchDatabase::Create();
    database->Load();
    TestProgress cancelling;
    cancelling.cancelAt = 1;
    database->Rebuild(1u << QuickSearchSampleBit, &cancelling);
    EXPECT_TRUE(database->roots.empty());

    TestProgress progress;
    database->Rebuild(1u << QuickSearchSampleBit, &progress);
    std::string shown = NativeFolder(root).GetDisplayText().Text();
    EXPECT_EQ(progress.firstMeters, (std::vector<std::string>{"Preparing...", "scanning " + shown + " (2 / 2)"}));
    ASSERT_EQ(database->roots.size(), 1u);
    ASSERT_EQ(database->roots[0].subfolders.size(), 1u);
    QuickSearchFolder& a = database->roots[0].subfolders[0];
    ASSERT_EQ(a.files.size(), 1u);
    a.attributes |= 1u | 1u << 4;
    a.files[0].attributes |= 1u | 1u << 4;
    database->Rebuild(1u << QuickSearchSampleBit, &progress);
    const QuickSearchFolder& again = database->roots[0].subfolders[0];
    EXPECT_FALSE(again.HasAttribute(0));
    EXPECT_TRUE(again.HasAttribute(4));
    EXPECT_TRUE(again.files[0].HasAttribute(0));
    EXPECT_TRUE(again.files[0].HasAttribute(4));
}

// A rebuild whose scan runs out of memory partway keeps the tree it had,
// with its favourites, and the save at shut-down leaves the user's file as
// it was.
TEST_F(QuickSearchTest, ARebuildThatThrowsMidScanKeepsTheTreeAndItsFavourites)
{
    std::string root = scratch / "tree";
    for (const char* folder : {"tree/a", "tree/b/deep"})
        std::filesystem::create_directories(scratch / folder);
    WriteTestWavs(root + "/a", 2, 300, 44100, 1);
    WriteTestWavs(root + "/b/deep", 2, 300, 48000, 2);
    TestProgress progress;
    QuickSearchDatabase* database = RebuiltOver(root, progress);
    ASSERT_EQ(database->roots.size(), 1u);
    database->roots[0].subfolders.at(0).SetAttribute(3, true, false);
    database->roots[0].subfolders.at(0).files.at(0).SetAttribute(5, true);
    ASSERT_TRUE(database->Save());
    const std::string tree = Dump(database->roots);
    const std::string file = ReadBytes(DatabaseFile());
    const uint32_t timeLow = database->rebuildTimeLow;

    // Each allocation of the rebuild fails in turn, until one gets through
    // its scan.
    int thrown = 0;
    for (long round = 0;; ++round) {
        SCOPED_TRACE(round);
        FailAllocationAfter(round);
        bool threw = false;
        try {
            database->Rebuild(1u << QuickSearchSampleBit, &progress);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool failed = AllocationFailed();
        FailAllocationAfter(-1);
        EXPECT_EQ(threw, failed);
        EXPECT_EQ(Dump(database->roots), tree);
        if (!failed || database->rebuildTimeLow != timeLow)
            break;
        ++thrown;
        // The save at shut-down leaves the user's file as it was.
        ASSERT_TRUE(database->Save());
        ASSERT_EQ(ReadBytes(DatabaseFile()), file);
    }
    EXPECT_GT(thrown, 0);
    QuickSearchDatabase::Destroy();
}

// A rebuild that can scan nothing, for want of search locations or because
// none can be read now, keeps the database with its favourites, its time
// and formats and its file, also through the save at shut-down.
TEST_F(QuickSearchTest, ARebuildThatScansNothingKeepsTheDatabase)
{
    std::string root = scratch / "tree";
    std::filesystem::create_directories(root + "/a");
    WriteTestWavs(root + "/a", 2, 300, 44100, 1);
    struct Case {
        const char* name;
        bool source;
        std::vector<Path> locations;
    };
    const Case cases[] = {
        {"no source of locations", false, {}},
        {"no locations", true, {}},
        {"only empty locations", true, {Path(), Path()}},
        {"a folder gone", true, {NativeFolder(scratch / "gone")}},
        {"two folders gone", true, {NativeFolder(scratch / "gone"), NativeFolder(scratch / "lost")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(DatabaseFile());
        TestProgress progress;
        QuickSearchDatabase* database = RebuiltOver(root, progress);
        ASSERT_EQ(database->roots.size(), 1u);
        database->roots[0].subfolders.at(0).files.at(1).SetAttribute(7, true);
        ASSERT_TRUE(database->Save());
        const std::string tree = Dump(database->roots);
        const std::string file = ReadBytes(DatabaseFile());
        const uint32_t formats = database->rebuildFormats, timeLow = database->rebuildTimeLow;

        searchLocations = c.locations;
        SearchLocationsSource = c.source ? +[] { return searchLocations; } : nullptr;
        database->Rebuild((1u << QuickSearchSampleBit) | (1u << QuickSearchInstrumentBit), &progress);
        EXPECT_EQ(Dump(database->roots), tree);
        EXPECT_EQ(database->rebuildFormats, formats);
        EXPECT_EQ(database->rebuildTimeLow, timeLow);
        EXPECT_EQ(ReadBytes(DatabaseFile()), file);
        // The save at shut-down writes the same tree.
        ASSERT_TRUE(database->Save());
        QuickSearchDatabase::Destroy();
        database = QuickSearchDatabase::Create();
        database->Load();
        database->LoadSampleEntries();
        EXPECT_EQ(Dump(database->roots), tree);
        QuickSearchDatabase::Destroy();
    }
}

} // namespace

/*
 * Writes compressed containers and checks them from outside: Python unpacks the header and
 * inflates the stream, and the folder is inspected after writes that must fail. A write that fails
 * has to leave the earlier file as it was and no partial file beside it. Written files also stay
 * pending, in a list shared by the whole process, until SyncWrittenContainers puts them on disk,
 * so the last test empties that list before it starts.
 */
#include "converter/files/CompressedContainer.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(CompressedContainer, PythonReadsHeaderAndStreamOfEveryKind)
{
    ScratchFolder folder;
    // Text that compresses badly, so that the stream spans several pieces.
    std::mt19937 random(7);
    std::string big(200000, ' ');
    for (char& c : big)
        c = static_cast<char>('!' + random() % 90);
    struct Case {
        std::string name, text;
        int kind;
    } cases[] = {{"a.vqi", "<?xml version=\"1.0\"?>\r\n<x/>", 1}, {"b.vqm", big, 2}, {"c.vqp", "", 3}};
    // The script unpacks 36 header bytes, little-endian and without padding. Field 1 repeats the
    // header's length, field 8 must lie within 600 seconds of the clock, field 9 is the last
    // argument of the write, and all bytes after the header must inflate to the text.
    std::string script = "import struct, zlib, time\n";
    for (const Case& c : cases) {
        folder.Write(c.name + ".txt", c.text);
        ASSERT_EQ(WriteCompressedContainer(folder.Path(c.name), reinterpret_cast<const uint8_t*>(c.text.data()),
                                           c.text.size(), c.kind, 123456789),
                  ContainerWritten);
        script += "d = open('" + folder.Os(c.name) + "', 'rb').read()\n"
                  "f = struct.unpack('<IIHHIIHHIII', d[:36])\n"
                  "assert f[1:] [:3] == (36, 80, 0) and f[3:6] == (0, 0, 0) and f[6:8] == (2, 0), f\n"
                  "assert abs(f[8] - time.time()) < 600 and f[9] == 123456789 and f[10] == 0, f\n"
                  "assert zlib.decompress(d[36:]) == open('" + folder.Os(c.name + ".txt") + "', 'rb').read()\n"
                  "print(hex(f[0]), len(d) > 36 + 16384)\n";
    }
    // One line per kind: its leading number, and whether the stream exceeds 16384 bytes, which
    // only the long text achieves. Empty text still yields a valid stream.
    EXPECT_EQ(RunPython(script), "0xb36ee55e False\n0xa4d6e55a True\n0x74b5a69b False\n");
    std::string small = ReadBytes(folder.Os("a.vqi"));
    EXPECT_EQ(static_cast<unsigned char>(small[36]), 0x78);
    std::string multi = ReadBytes(folder.Os("b.vqm"));
    // 0xa4d6e55a is stored lowest byte first, followed by the header length 36 (0x24). The
    // explicit length 8 keeps the zero bytes in the string.
    EXPECT_EQ(multi.substr(0, 8), std::string("\x5a\xe5\xd6\xa4\x24\x00\x00\x00", 8));
}

TEST(CompressedContainer, FailuresKeepTheEarlierFile)
{
    ScratchFolder folder;
    const uint8_t text[] = "new";
    EXPECT_EQ(WriteCompressedContainer(folder.Path("missing/x.vqi"), text, 3, 1, 0), ContainerNotOpened);
    EXPECT_FALSE(std::filesystem::exists(folder.Os("missing")));
    folder.Write("old.vqi", "earlier");
    // Kinds run from 1 to 3; 4 and 0 are turned down before the existing file is touched.
    EXPECT_EQ(WriteCompressedContainer(folder.Path("old.vqi"), text, 3, 4, 0), ContainerNotOpened);
    EXPECT_EQ(WriteCompressedContainer(folder.Path("old.vqi"), text, 3, 0, 0), ContainerNotOpened);
    EXPECT_EQ(ReadBytes(folder.Os("old.vqi")), "earlier");
    EXPECT_TRUE(MakeContainerHeader(5, 0, 0).empty());
    // Writes that fall short (here: a file-size limit): the earlier file stays.
    std::string noise(100000, ' ');
    std::mt19937 random(3);
    for (char& c : noise)
        c = static_cast<char>(random());
    // By default SIGXFSZ ends the process when a write passes the file-size limit; ignored, it
    // lets the write fail with an error the writer can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    rlimit small = limit;
    // Only the soft limit drops, so the old value can be set again. Random bytes hardly compress,
    // so 100000 of them cannot fit into 20000.
    small.rlim_cur = 20000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    int16_t shortWrite = WriteCompressedContainer(folder.Path("old.vqi"), reinterpret_cast<const uint8_t*>(noise.data()),
                                                  noise.size(), 1, 0);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(shortWrite, ContainerDataFailed);
    EXPECT_EQ(ReadBytes(folder.Os("old.vqi")), "earlier");
    ::chmod(folder.Os().c_str(), 0555);
    // A privileged user can write despite mode 0555, so the refusal is expected only where access
    // confirms it.
    bool refused = ::access(folder.Os().c_str(), W_OK) != 0;
    if (refused) {
        EXPECT_EQ(WriteCompressedContainer(folder.Path("old.vqi"), text, 3, 1, 0), ContainerNotOpened);
    }
    ::chmod(folder.Os().c_str(), 0755);
    EXPECT_EQ(ReadBytes(folder.Os("old.vqi")), "earlier");
    int entries = 0;
    // Counts leftover names containing ".~"; none of the failed writes may leave one.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Os()))
        entries += entry.path().filename().string().find(".~") != std::string::npos;
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(WriteCompressedContainer(folder.Path("old.vqi"), text, 3, 1, 0), ContainerWritten);
    EXPECT_NE(ReadBytes(folder.Os("old.vqi")), "earlier");
}

TEST(CompressedContainer, NewFilesAreSyncedTogetherAndAFailedSyncIsLogged)
{
    ScratchFolder folder;
    // Earlier tests in this process leave their own, since removed,
    // folders pending: only what this test writes is to be synced here.
    SyncWrittenContainers();
    const uint8_t text[] = "text";
    for (const char* name : {"a/1.vqi", "a/2.vqi", "b/3.vqi"}) {
        // The writer does not create folders, so this file brings a and b into being first.
        folder.Write(std::string(name) + ".txt", "");
        ASSERT_EQ(WriteCompressedContainer(folder.Path(name), text, 4, 1, 0), ContainerWritten) << name;
    }
    EXPECT_TRUE(SyncWrittenContainers());
    EXPECT_TRUE(SyncWrittenContainers()) << "nothing left to sync";
    // A folder gone before the sync: its files cannot be put on disk.
    folder.Write("gone/x.txt", "");
    ASSERT_EQ(WriteCompressedContainer(folder.Path("gone/4.vqi"), text, 4, 1, 0), ContainerWritten);
    std::filesystem::remove_all(folder.Os("gone"));
    EXPECT_FALSE(SyncWrittenContainers());
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("Could not put the files written in " + N(folder.Path("gone"))),
              std::string::npos);
    // The folder that failed is dropped from the pending list, not tried again, so the next sync
    // succeeds.
    EXPECT_TRUE(SyncWrittenContainers());
}

} // namespace

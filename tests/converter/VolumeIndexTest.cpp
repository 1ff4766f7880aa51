// The volume index file: its records as python's struct reads them, its
// place beside the settings file, a failed rewrite that keeps the old file,
// and damaged files read only inside their bytes.

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/files/VolumeIndex.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/Unprivileged.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

std::string IndexFile() { return ToOsPath(VolumeIndexPath()); }

// The temporary file of this process's rewrites.
std::string TemporaryFile() { return IndexFile() + "." + std::to_string(::getpid()) + ".part"; }

// Gives a test a start without an index. remove_all is needed for the temporary name because one
// test puts a folder there; a name that does not exist is no error for either call.
void ForgetIndex()
{
    std::filesystem::remove(IndexFile());
    std::filesystem::remove_all(TemporaryFile());
}

// Python's reading of each file: size, count, then key=value per record.
std::vector<std::string> DecodeWithPython(const std::vector<std::string>& files)
{
    // The names become a python list between single quotes, so a path must hold no quote or
    // backslash. The comma after the last name is allowed in python.
    std::string list;
    for (const std::string& file : files)
        list += "'" + file + "',";
    // The rest length counts what follows it: two lengths of 4 bytes, the key and the value. With
    // its mark and the rest length itself a record takes 16 + k + v bytes, so Cells with its 14
    // characters makes a file of 8 + 16 + 5 + 14 = 43. The asserts also refuse bytes left over
    // behind the last record.
    const std::string out = RunPython(R"(
import struct
for name in [)" + list + R"(]:
    d = open(name, 'rb').read()
    assert d[:4] == b'MACM'
    count = struct.unpack('<I', d[4:8])[0]
    at, parts = 8, []
    for _ in range(count):
        assert d[at:at + 4] == b'MACI'
        rest, k = struct.unpack('<II', d[at + 4:at + 12])
        key = d[at + 12:at + 12 + k].decode('cp1252')
        v = struct.unpack('<I', d[at + 12 + k:at + 16 + k])[0]
        assert rest == 8 + k + v
        parts.append('%s=%s' % (key, d[at + 16 + k:at + 16 + k + v].decode('cp1252')))
        at += 8 + rest
    assert at == len(d)
    print('%d %d %s' % (len(d), count, ';'.join(parts)))
)");
    std::vector<std::string> lines;
    // Relies on the newline that print puts after each line, the last one included.
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(VolumeIndex, StoredRecordsReadBackAndAsPythonReadsThem)
{
    ScratchFolder copies;
    struct Case {
        const char* what;
        std::function<void()> store;
        const char* lookUp;
        const char* found;
        const char* python;
    };
    // The python text gives size, count and records in file order. Storing DISC over Disc replaces
    // the value and the spelling of the key but keeps its place before Other: 8 + 32 + 22 = 62
    // bytes. The last case shows that a stored Vol does not answer for Volume.
    const std::vector<Case> cases = {
        {"new file", [] { StoreVolumeIndex(u"Cells", u"AIFF|\\|2|a||40"); }, "cELLS", "AIFF|\\|2|a||40",
         "43 1 Cells=AIFF|\\|2|a||40"},
        {"same key twice",
         [] {
             StoreVolumeIndex(u"Disc", u"one");
             StoreVolumeIndex(u"Other", u"x");
             StoreVolumeIndex(u"DISC", u"second value");
         },
         "disc", "second value", "62 2 DISC=second value;Other=x"},
        {"fourth key",
         [] {
             for (const char16_t* key : {u"A", u"B", u"C", u"D"})
                 StoreVolumeIndex(key, std::u16string(key) + u"!");
         },
         "c", "C!", "84 4 A=A!;B=B!;C=C!;D=D!"},
        {"empty key and value", [] { StoreVolumeIndex(u"", u""); }, "", "", "24 1 ="},
        {"missing key", [] { StoreVolumeIndex(u"Vol", u"v"); }, "Volume", "", "28 1 Vol=v"},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        ForgetIndex();
        // With no index file at all, a lookup answers with an empty string.
        EXPECT_EQ(N(LookUpVolumeIndex(U(c.lookUp))), "") << c.what;
        c.store();
        EXPECT_EQ(N(LookUpVolumeIndex(U(c.lookUp))), c.found) << c.what;
        // The next case removes the index, so each result is copied under its number, and one
        // python run can then read them all in case order.
        files.push_back(copies.Os(std::to_string(files.size())));
        std::filesystem::copy_file(IndexFile(), files.back());
    }
    const std::vector<std::string> decoded = DecodeWithPython(files);
    ASSERT_EQ(decoded.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(decoded[i], cases[i].python) << cases[i].what;
}

TEST(VolumeIndex, LiesBesideTheSettingsFileAndAFailedRewriteKeepsIt)
{
    ForgetIndex();
    EXPECT_EQ(VolumeIndexPath(), GetModuleFolder() + u"Macintosh Indexes.ini");
    StoreVolumeIndex(u"Kept", u"listing");
    const std::string before = ReadBytes(IndexFile());
    // The temporary file cannot be made where a folder of its name stands.
    std::filesystem::create_directory(TemporaryFile());
    // The store reports nothing to its caller here; the failure shows only in the unchanged bytes
    // and in the session log.
    StoreVolumeIndex(u"New", u"lost");
    EXPECT_EQ(ReadBytes(IndexFile()), before);
    EXPECT_EQ(N(LookUpVolumeIndex(u"Kept")), "listing");
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("could not be written"), std::string::npos);
    // Takes away the folder at the temporary name, which would make each later rewrite in this
    // process fail too.
    ForgetIndex();
}

TEST(VolumeIndex, AFullVolumeKeepsThePreviousIndex)
{
    ScratchFolder scratch;
    // The folder must exist before the child starts, as the volume is mounted over it.
    std::filesystem::create_directories(scratch.Os("small"));
    // On a volume of 64 KB an index of 128 KB cannot be written.
    const int result = RunOnSmallVolume(scratch.Os("small"), [&] {
        // Set in the child's copy of the environment, so the tests that follow keep their own
        // folder.
        setenv("VANTREL_HOST_FOLDER", scratch.Os("small").c_str(), 1);
        StoreVolumeIndex(u"Kept", u"listing");
        StoreVolumeIndex(u"Big", std::u16string(128 * 1024, u'x'));
        bool leftover = false;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.Os("small")))
            leftover = leftover || entry.path().string().ends_with(".part");
        // Three things must hold after the failed store: the old record is readable, the big one
        // is absent, and no partial file is left taking up space.
        return LookUpVolumeIndex(u"Kept") == u"listing" && LookUpVolumeIndex(u"Big").empty() && !leftover;
    });
    if (result == ChildCannotStart)
        GTEST_SKIP() << "no mount namespace for a small volume here";
    EXPECT_EQ(result, 1);
}

// Lowest byte first, as the index stores its numbers: 0x01020304 becomes 04 03 02 01.
std::string Le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Takes the three lengths apart from the strings, so that a case can claim lengths its bytes do
// not have.
std::string Record(const std::string& key, const std::string& value, uint32_t rest, uint32_t keyLength,
                   uint32_t valueLength)
{
    return "MACI" + Le32(rest) + Le32(keyLength) + key + Le32(valueLength) + value;
}

// A record whose lengths are true: for A and 1 the rest length is 8 + 1 + 1 = 10.
std::string Good(const std::string& key, const std::string& value)
{
    return Record(key, value, uint32_t(8 + key.size() + value.size()), uint32_t(key.size()),
                  uint32_t(value.size()));
}

TEST(VolumeIndex, DamagedFilesAreReadOnlyInsideTheirBytes)
{
    // found and value are checked apart, because a record whose key is whole but whose value runs
    // out of the file is found with an empty value.
    struct Case {
        const char* what;
        std::string bytes;
        const char* key;
        bool found;
        const char* value;
    };
    const std::string head = "MACM";
    // A rest length that leads outside the file ends the search, so B behind such a record is not
    // found, while A in front of it still is. The record cut to 14 bytes keeps its 13 bytes up to
    // the end of the key and one byte of the value length, enough to find A but not its value.
    const std::vector<Case> cases = {
        {"count past the records", head + Le32(1000) + Good("A", "1") + Good("B", "2"), "b", true, "2"},
        {"count 2^31 - 1", head + Le32(0x7FFFFFFF) + Good("A", "1"), "Z", false, ""},
        {"key length 2^31", head + Le32(1) + Record("A", "1", 10, 0x80000000u, 1), "A", false, ""},
        {"value length 2^31", head + Le32(1) + Record("A", "1", 10, 1, 0x80000000u), "A", true, ""},
        {"rest length 2^31", head + Le32(2) + Record("A", "1", 0x80000000u, 1, 1) + Good("B", "2"), "B", false, ""},
        {"rest length -8", head + Le32(2) + Record("A", "1", 0xFFFFFFF8u, 1, 1) + Good("B", "2"), "A", true, "1"},
        // A step of 8 + rest must not wrap in 32 bits: back onto the same
        // record (2^32 - 1 visits) or a few bytes on into its middle.
        {"count 2^32 - 1, lone head of rest -8", head + Le32(0xFFFFFFFFu) + "MACI" + Le32(0xFFFFFFF8u), "A", false, ""},
        {"count 2^32 - 1, rest -8", head + Le32(0xFFFFFFFFu) + Record("A", "1", 0xFFFFFFF8u, 1, 1), "A", true, "1"},
        {"rest length -5", head + Le32(4) + Record("x", "1", 0xFFFFFFFBu, 1, 1), "X", true, "1"},
        {"rest length -7 then a record", head + Le32(2) + Record("", "zz", 0xFFFFFFF9u, 0, 2) + Good("a", ""), "a", false,
         ""},
        {"record cut short", head + Le32(1) + Good("A", "123456").substr(0, 14), "A", true, ""},
        {"lone head cut short", head + Le32(1) + "xyz", "A", false, ""},
        {"last head cut short", head + Le32(2) + Good("A", "1") + "MACI" + "\x09", "A", true, "1"},
        {"header only", head, "A", false, ""},
        {"not an index", "RIFF" + Le32(1) + Good("A", "1"), "Q", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh buffer for each case, since the stores below change it.
        ByteBuffer image = BufferOf(c.bytes);
        std::u16string value;
        EXPECT_EQ(FindVolumeIndexValue(image, U(c.key), value), c.found);
        EXPECT_EQ(N(value), c.value);
        // Whatever was there, a stored value is found again, and so is a
        // second one; the first stays.
        PutVolumeIndexValue(image, u"New", u"stored");
        // A second store shows that the first left an image that can be extended again, even where
        // the count or a length was wrong before.
        PutVolumeIndexValue(image, u"Next", u"also");
        EXPECT_TRUE(FindVolumeIndexValue(image, u"new", value));
        EXPECT_EQ(N(value), "stored");
        // value still holds the first answer here, so this lookup has to replace it.
        EXPECT_TRUE(FindVolumeIndexValue(image, u"NEXT", value));
        EXPECT_EQ(N(value), "also");
    }
}

} // namespace

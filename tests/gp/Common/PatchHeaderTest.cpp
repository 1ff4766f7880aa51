// Patch headers: the 170-byte container header and the 36-byte
// first-generation header in both byte orders, made by python's struct.
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/File.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/PatchHeader.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// Writes the fixture files of the table below into the folder.
void MakeFixtures(const std::string& folder)
{
    // Both helpers pack with an explicit byte order, which also stops Python from adding padding,
    // so the headers come out at exactly 170 and 36 bytes. c_169 and p_35 are cut one byte short
    // of that. Each fixture is also saved compressed as .z for the in-memory check.
    RunPython("import struct, zlib\n"
              "folder = '" + folder + "'\n"
              "def container(order, magic=0x7fa89012, version=256, mark=0x3e012a72, kind=1, monolith=0):\n"
              "    return struct.pack(order + 'IIHIHIIIHHHHHIIIII8sBBB85sHHI8s', magic, 0, version, mark, kind,\n"
              "        0x02010101, 0x56616E32, 1700000000, 12, 0, 3, 2, 1, 0, monolith, 0, 0, 5,\n"
              "        b'author', 1, 2, 3, b'http://x', 0, 7, 9, b'') + b'<V2_Instrument/>\\n'\n"
              "def first(order, magic=0xab85ef01, version=100):\n"
              "    return struct.pack(order + 'IIHHIIHHIII', magic, 1, version, 2, 3, 4, 5, 6, 7, 8, 9) + b'text'\n"
              "files = {\n"
              "  'c_le': container('<'), 'c_be': container('>'),\n"
              "  'c_le_mono': container('<', monolith=1), 'c_be_mono': container('>', monolith=1),\n"
              "  'c_169': container('<')[:169], 'c_nomark': container('<', mark=0x3e012a73),\n"
              "  'c_multi_be': container('>', magic=0xab85ef01, kind=0),\n"
              "  'p_le_255': first('<', version=255), 'p_be_255': first('>', version=255),\n"
              "  'p_le_256': first('<', version=256), 'p_be_256': first('>', version=256),\n"
              "  'p_be_0': first('>', magic=0x10874353, version=0), 'p_le_inst': first('<', magic=0x7fa89012),\n"
              "  'p_wrong_kind': first('<', magic=0x12345678, version=1),\n"
              "  'p_alternate': first('<', magic=0xa4d6e55a, version=1),\n"
              "  'p_alt_inst_be': first('>', magic=0xb36ee55e, version=128),\n"
              "  'p_alt_preset': first('<', magic=0x74b5a69b, version=80),\n"
              "  'p_alt_256': first('<', magic=0xb36ee55e, version=256),\n"
              "  'p_35': first('<')[:35],\n"
              "}\n"
              "for name, data in files.items():\n"
              "    open(folder + '/' + name, 'wb').write(data)\n"
              "    open(folder + '/' + name + '.z', 'wb').write(zlib.compress(data))\n");
}

// Expected answers of the separate checks for one fixture. First-generation and container headers
// share magic numbers, so the version decides: 255 still counts as first generation, 256 does not,
// whatever the byte order.
struct HeaderCase {
    const char* file;
    bool hasPatchHeader;
    bool monolith;
    bool firstGeneration;
};

TEST(PatchHeader, FixtureTableInBothByteOrders)
{
    ScratchFolder scratch;
    MakeFixtures(scratch.Path());
    // c_nomark differs from c_le only by one in the mark, and that is enough to lose the container
    // header. Only the two fixtures with the flag set count as monoliths.
    const HeaderCase cases[] = {
        {"c_le", true, false, false},       {"c_be", true, false, false},
        {"c_le_mono", true, true, false},   {"c_be_mono", true, true, false},
        {"c_169", false, false, false},     {"c_nomark", false, false, false},
        {"c_multi_be", true, false, false}, {"p_le_255", false, false, true},
        {"p_be_255", false, false, true},   {"p_le_256", false, false, false},
        {"p_be_256", false, false, false},  {"p_be_0", false, false, true},
        {"p_le_inst", false, false, true},  {"p_wrong_kind", false, false, false},
        {"p_alternate", false, false, true}, {"p_alt_inst_be", false, false, true},
        {"p_alt_preset", false, false, true}, {"p_alt_256", false, false, false},
        {"p_35", false, false, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.file);
        Path path = NativePath(scratch / c.file);
        File file;
        ASSERT_EQ(file.Open(path, false, false, false, NoFileType), ResultOk);
        // A start away from 0 shows two things: the header is found although the current position
        // is past its first bytes, and the position is put back. The shortest fixture has 35
        // bytes, so 5 is used.
        uint32_t start = file.GetSize() > 5 ? 5 : 0;
        ASSERT_EQ(file.Seek(static_cast<int32_t>(start), false), ResultOk);
        EXPECT_EQ(HasPatchHeader(file), c.hasPatchHeader);
        EXPECT_EQ(file.Tell(), start) << "the position is kept";
        // These checks take a path and have to read the file while it is still open here, so Open
        // must not shut out a second reader.
        EXPECT_EQ(IsMonolithPatchFile(path), c.monolith);
        EXPECT_EQ(CheckPatchFileMagic(path), c.firstGeneration);
        // The compressed copy must give the same answer as the plain file, although the header can
        // be seen only after unpacking.
        std::string compressed = ReadBytes(scratch / (std::string(c.file) + ".z"));
        EXPECT_EQ(CheckPatchMagicInMemory(compressed.data(), static_cast<uint32_t>(compressed.size())),
                  c.firstGeneration);
    }
    // A missing file, or data too short to unpack, is answered with false rather than reported as
    // an error.
    EXPECT_FALSE(IsMonolithPatchFile(NativePath(scratch / "missing")));
    EXPECT_FALSE(CheckPatchFileMagic(NativePath(scratch / "missing")));
    EXPECT_FALSE(CheckPatchMagicInMemory("x", 1));
}

// Both orders must give the same numbers, as the fields are turned into the machine's own order on
// the way in. A missed swap would show: the line count 12 would come out as 3072.
TEST(PatchHeader, ReadsEveryFieldInEitherOrder)
{
    ScratchFolder scratch;
    MakeFixtures(scratch.Path());
    for (const char* name : {"c_le", "c_be"}) {
        SCOPED_TRACE(name);
        std::string bytes = ReadBytes(scratch / name);
        ContainerFileHeader header;
        // Recognise gets no length, so the caller must hand it a full header of 170 bytes.
        ASSERT_TRUE(ContainerFileHeader::Recognise(reinterpret_cast<const unsigned char*>(bytes.data()), header));
        EXPECT_EQ(header.kindMagic, InstrumentMagic);
        EXPECT_EQ(header.headerVersion, 256);
        EXPECT_EQ(header.patchKind, InstrumentKind);
        EXPECT_EQ(header.writerVersion, 0x02010101u);
        EXPECT_EQ(header.creationTime, 1700000000u);
        EXPECT_EQ(header.lineCount, 12);
        EXPECT_EQ(header.zoneCount, 3);
        EXPECT_EQ(header.groupCount, 2);
        EXPECT_EQ(header.instrumentCount, 1);
        EXPECT_EQ(header.catIconIdx, 5u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.author), 6), "author");
        EXPECT_EQ(header.cat3, 3);
        // Read as text up to its first zero, which the packing provides by filling the rest of the
        // 85-byte field with zeros.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.url)), "http://x");
        EXPECT_EQ(header.libraryID, 7);
        EXPECT_EQ(header.loadingFlags, 9u);
    }
}

TEST(PatchHeader, NewHeadersAsPythonReadsThem)
{
    ScratchFolder scratch;
    struct Init {
        void (ContainerFileHeader::*init)();
        const char* expected;
    };
    const Init inits[] = {
        {&ContainerFileHeader::InitMulti, "0xab85ef01 0"},
        {&ContainerFileHeader::InitInstrument, "0x7fa89012 1"},
        {&ContainerFileHeader::InitBank, "0x7fa89012 2"},
        {&ContainerFileHeader::InitModulePreset, "0x10874353 3"},
    };
    for (const Init& init : inits) {
        ContainerFileHeader header;
        header.monolithFlag = 77; // a new header starts from nothing
        (header.*init.init)();
        uint32_t now = static_cast<uint32_t>(std::time(nullptr));
        // The unsigned subtraction also catches a creation time later than now: it wraps to a huge
        // number and fails the limit of 2 seconds.
        EXPECT_LE(now - header.creationTime, 2u);
        unsigned char bytes[ContainerFileHeader::Size];
        header.Write(bytes);
        WriteBytes(scratch / "h.bin", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
        // Unpacks as little-endian, so Write must put out that order. The creation time is read
        // but not printed, since it changes from run to run. The 142 bytes after the first 28 must
        // all be zero, and the monolith flag set to 77 above lies among them.
        std::string answer = RunPython(
            "import struct\n"
            "b = open('" + scratch / "h.bin" + "', 'rb').read()\n"
            "f = struct.unpack('<IIHIHIII', b[:28])\n"
            "rest = b[28:]\n"
            "print(hex(f[0]), f[4], f[1], f[2], hex(f[3]), hex(f[5]), hex(f[6]), len(b), rest == bytes(142))\n");
        EXPECT_EQ(answer, std::string(init.expected) + " 0 256 0x3e012a72 0x2010101 0x56616e32 170 True\n");
    }
}

// In this table only the reversed forms of the three kind magics count as swapped, as 0x01ef85ab
// does for 0xab85ef01. Words in normal order give 0, and so do zero itself and the container mark.
TEST(PatchHeader, SwappedMagicTest)
{
    struct {
        uint32_t word;
        int swapped;
    } const cases[] = {
        {0xab85ef01, 0}, {0x01ef85ab, 1}, {0x7fa89012, 0}, {0x1290a87f, 1},
        {0x10874353, 0}, {0x53438710, 1}, {0x3e012a72, 0}, {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSwappedHeaderMagic(c.word), c.swapped) << std::hex << c.word;
}

} // namespace

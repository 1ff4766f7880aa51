/*
 * Builds chunked files byte by byte in both byte orders, or has sox make real ones, and checks at
 * which offset the walks in memory, on an open file and on a C stream find a chunk. Chunk and Form
 * assemble the bytes; FindEverywhere writes them to a scratch file and runs all three walks over
 * them. Expected positions come from adding up the layout or from a separate walk in Python.
 * Further tests give the walks a missing pad byte, sizes that do not fit the data, cut-off input
 * and failing reads.
 */
#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/OsPath.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

std::string Size32(uint32_t size, bool bigEndian)
{
    std::string bytes(4, '\0');
    // Byte i of the value, lowest first, lands at index i or, in big-endian order, at 3 - i: 5
    // becomes 05 00 00 00 or 00 00 00 05.
    for (int i = 0; i < 4; ++i)
        bytes[bigEndian ? 3 - i : i] = static_cast<char>(size >> (8 * i));
    return bytes;
}

// A chunk: identifier, size (the payload's unless given), payload and, for
// an odd payload, a pad byte unless left out.
std::string Chunk(std::string_view id, const std::string& payload, bool bigEndian, bool pad = true,
                  int64_t size = -1)
{
    // The size parameter has 64 bits so that -1 can mean "not given" while 0xFFFFFFFF is still a
    // size to write. The pad byte is not counted in the size: "abc" is written with size 3 but
    // takes 8 + 3 + 1 = 12 bytes.
    std::string chunk = std::string(id) + Size32(size < 0 ? uint32_t(payload.size()) : uint32_t(size), bigEndian) + payload;
    if (pad && payload.size() % 2 != 0)
        chunk.push_back('\0');
    return chunk;
}

std::string Form(std::string_view kind, const std::string& body, bool bigEndian)
{
    // The form's size covers the four characters of the kind as well as the body. Identifier, size
    // and kind fill 12 bytes, so the first chunk lies at offset 12, where the walks start.
    return std::string(bigEndian ? "FORM" : "RIFF") + Size32(uint32_t(body.size() + 4), bigEndian) + std::string(kind) + body;
}

// The three walks over the same bytes: in memory, on an open file and on a
// C stream. Misses are -1 in memory and 0 in files.
struct Walks {
    int64_t buffer, file, stream;
};

Walks FindEverywhere(const ScratchFolder& scratch, const std::string& bytes, std::u16string_view id, bool bigEndian)
{
    // The file keeps these bytes after the return; MalformedChunksEndEveryWalk opens it again for
    // its extra walks.
    scratch.Write("chunks.bin", bytes);
    Walks found;
    found.buffer = FindChunkFrom(BufferOf(bytes), id, 12, bigEndian);
    found.file = FindChunkInFileFrom(scratch.Path("chunks.bin"), id, 12, bigEndian);
    FileUtil::Stream stream = FileUtil::OpenStream(scratch.Path("chunks.bin"));
    found.stream = FindChunkInStream(stream.get(), id, 12, 0, bigEndian);
    return found;
}

TEST(ChunkFinder, PositionsInSoxFilesEqualAnIndependentWalk)
{
    ScratchFolder scratch;
    RunCommand("cd '" + scratch.Os() + "' && "
               "sox -q -n -r 22050 -c 1 -b 16 plain.wav synth 0.01 sine 440 && "
               "sox -q -n --comment 'odd' -r 44100 -c 2 -b 24 comment.wav synth 0.013 sine 330 && "
               "sox -q -n -r 8000 -c 1 -b 8 plain.aiff synth 0.003 sine 220 && "
               "sox -q -n --comment 'odd comment' -r 44100 -c 2 -b 16 comment.aiff synth 0.005 sine 110");
    // The walk in python: every chunk identifier (trailing spaces cut) and
    // every list type, at its first position.
    std::istringstream oracle(RunPython(R"(
import struct, os
folder = ')" + scratch.Os() + R"('
for name in ['plain.wav', 'comment.wav', 'plain.aiff', 'comment.aiff']:
    data = open(os.path.join(folder, name), 'rb').read()
    big = name.endswith('.aiff')
    p, found = 12, {}
    while p + 8 <= len(data):
        cid = data[p:p+4]
        size = struct.unpack('>I' if big else '<I', data[p+4:p+8])[0]
        if cid == b'LIST':
            found.setdefault(data[p+8:p+12].decode('latin1').rstrip(' '), p)
            p += 12
            continue
        found.setdefault(cid.decode('latin1').rstrip(' '), p)
        p += 8 + size + (size & 1)
    for cid, position in found.items():
        print(name, cid, position)
)"));
    std::string name, id;
    int64_t position;
    int compared = 0;
    std::map<std::string, int> perFile;
    // Splitting at whitespace works because the script cuts the trailing spaces, so the walks are
    // asked for "fmt" where the file holds "fmt ". For a list, the expected position is that of
    // its LIST header, not of the type 8 bytes further on.
    while (oracle >> name >> id >> position) {
        const std::string bytes = ReadBytes(scratch.Os(name));
        const bool bigEndian = name.ends_with(".aiff");
        Walks found = FindEverywhere(scratch, bytes, U(id), bigEndian);
        EXPECT_EQ(found.buffer, position) << name << " " << id;
        EXPECT_EQ(found.file, position) << name << " " << id;
        EXPECT_EQ(found.stream, position) << name << " " << id;
        ++compared;
        ++perFile[name];
    }
    // If the script printed nothing, the loop would compare nothing and the test would pass; these
    // counts turn that into a failure.
    EXPECT_GE(perFile["comment.wav"], 3) << "fmt, fact and data of an extensible file";
    EXPECT_GE(perFile["comment.aiff"], 3) << "COMT, COMM and SSND";
    EXPECT_GT(compared, 10);
}

TEST(ChunkFinder, ThePartsOfAChunkedFileAreFound)
{
    ScratchFolder scratch;
    for (bool bigEndian : {false, true}) {
        const std::string odd = Chunk("odd ", "abc", bigEndian);
        const std::string list = Chunk("LIST", "INFO" + Chunk("ICMT", "hello", bigEndian), bigEndian);
        const std::string file = Form("WAVE", Chunk("fmt ", std::string(16, '\1'), bigEndian) + odd + list +
                                                  Chunk("data", "1234", bigEndian), bigEndian);
        // From 12 on, fmt takes 8 + 16 bytes, odd 8 + 3 + 1, the list header with its type 12 and
        // ICMT 8 + 5 + 1, which gives 36, 48, 60 and 74. ICMT has a position of its own because a
        // walk steps into a list, not over it.
        const int64_t oddAt = 12 + 24, listAt = oddAt + 12, icmtAt = listAt + 12, dataAt = icmtAt + 14;
        struct Case {
            std::u16string_view id;
            int64_t position;
        } cases[] = {{u"fmt", 12}, {u"odd", oddAt}, {u"INFO", listAt}, {u"ICMT", icmtAt},
                     {u"data", dataAt}, {u"none", -1}};
        for (const Case& c : cases) {
            Walks found = FindEverywhere(scratch, file, c.id, bigEndian);
            EXPECT_EQ(found.buffer, c.position) << N(c.id) << " big " << bigEndian;
            // Turns the table's -1 for a miss into the 0 that the file walks return; real
            // positions start at 12 and pass through unchanged.
            EXPECT_EQ(found.file, std::max<int64_t>(c.position, 0)) << N(c.id) << " big " << bigEndian;
            EXPECT_EQ(found.stream, std::max<int64_t>(c.position, 0)) << N(c.id) << " big " << bigEndian;
        }
        // FindChunk is given no byte order and reads sizes as little-endian. In the big-endian
        // file the fmt size 00 00 00 10 then reads as 0x10000000, far past the end, so data is not
        // reached.
        EXPECT_EQ(FindChunk(BufferOf(file), u"data", 12), bigEndian ? -1 : dataAt);
    }
    EXPECT_EQ(FindChunkInFile(scratch.Path("missing.wav"), u"data", 12), -1);
    ByteBuffer empty;
    scratch.Write("file.wav", Form("WAVE", Chunk("data", "12", false), false));
    EXPECT_EQ(FindChunkInBuffer(empty, scratch.Path("file.wav"), u"data", 12, false), 12) << "an empty buffer: the file";
    // A buffer with content is searched alone: the file does have a data chunk at 12, yet the
    // buffer's miss is the result.
    EXPECT_EQ(FindChunkInBuffer(BufferOf("RIFF....WAVEjunk"), scratch.Path("file.wav"), u"data", 12, false), -1);
}

TEST(ChunkFinder, AWriterThatLeftOutThePadByteIsFollowed)
{
    ScratchFolder scratch;
    // "odd" holds 3 bytes and no pad: the data chunk starts one byte early,
    // so the size read at the padded position takes the first data byte as
    // its top byte and is impossibly large.
    const std::string file =
        Form("WAVE", Chunk("odd ", "abc", false, false) + Chunk("data", "\xFF\x01\x02\x03", false), false);
    Walks found = FindEverywhere(scratch, file, u"data", false);
    // The 8 header bytes and 3 payload bytes after offset 12 lead to 23, where a pad byte would
    // make it 24. The in-memory result is not compared: for this little-endian layout that walk is
    // expected to miss, as "odd without pad" in the next test shows.
    EXPECT_EQ(found.file, 12 + 11);
    EXPECT_EQ(found.stream, 12 + 11);
}

TEST(ChunkFinder, MalformedChunksEndEveryWalk)
{
    ScratchFolder scratch;
    const std::string tail = Chunk("data", "1234", false);
    // The empty junk chunk takes 8 bytes, so data follows at 20; two nested list headers of 12
    // bytes each put it at 36. The sizes near 0xFFFFFFFF probe the step to the next chunk: in 32
    // bits, 0xFFFFFFFE plus the 8 header bytes would wrap to 6 and keep the walk inside the data.
    struct Case {
        std::string name;
        std::string bytes;
        bool bigEndian;
        int64_t data; // where "data" is found in memory, -1 when not
    } cases[] = {
        {"size past the end", Form("WAVE", Chunk("junk", "ab", false, true, 0x7FFFFF00) + tail, false), false, -1},
        {"size 0", Form("WAVE", Chunk("junk", "", false) + tail, false), false, 20},
        {"size 0xFFFFFFFF", Form("WAVE", Chunk("junk", "ab", false, true, 0xFFFFFFFF) + tail, false), false, -1},
        {"size 0xFFFFFFFF big", Form("AIFF", Chunk("junk", "ab", true, true, 0xFFFFFFFF) + tail, true), true, -1},
        {"size 0xFFFFFFFE", Form("WAVE", Chunk("junk", "ab", false, true, 0xFFFFFFFE) + tail, false), false, -1},
        {"nested lists", Form("WAVE", Chunk("LIST", "outr" + Chunk("LIST", "innr" + tail, false), false), false), false, 36},
        {"list cut short", Form("WAVE", "LIST\x40\0\0\0in", false), false, -1},
        {"header cut short", Form("WAVE", "junk\x04\0", false), false, -1},
        {"odd without pad", Form("WAVE", Chunk("odd ", "abc", false, false) + tail, false), false, -1},
        {"odd with pad big", Form("AIFF", Chunk("odd ", "abc", true) + Chunk("data", "1", true), true), true, 24},
        {"odd without pad big", Form("AIFF", Chunk("odd ", "abc", true, false) + Chunk("data", "1", true), true), true, 23},
        {"only the form", Form("WAVE", "", false), false, -1},
        {"empty", "", false, -1},
        {"zeros", std::string(64, '\0'), false, -1},
    };
    for (const Case& c : cases) {
        Walks found = FindEverywhere(scratch, c.bytes, u"data", c.bigEndian);
        EXPECT_EQ(found.buffer, c.data) << c.name;
        // The file walks are compared only where the memory walk finds the chunk, since the two
        // kinds may differ on a miss: without the pad byte, the file walks find a little-endian
        // data chunk that the memory walk does not.
        if (c.data > 0) {
            EXPECT_EQ(found.file, c.data) << c.name;
            EXPECT_EQ(found.stream, c.data) << c.name;
        }
        // Every walk ends, wherever it starts.
        for (int64_t start : {int64_t(-5), int64_t(0), int64_t(3), int64_t(c.bytes.size()), int64_t(1) << 40}) {
            // The result is dropped, as returning at all is what counts here. The starts lie
            // before the data, inside the form header, at the very end and far beyond it.
            FindChunkFrom(BufferOf(c.bytes), u"data", start, c.bigEndian);
            std::unique_ptr<os::NativeFile> file = FileUtil::OpenForRead(scratch.Path("chunks.bin"));
            FindTag(*file, u"data", start, file->Size(), c.bigEndian);
        }
    }
}

TEST(ChunkFinder, AReadErrorIsLoggedWithItsPositionAndEndsTheWalk)
{
    // The process's own memory reads as a file whose first pages fail with
    // an I/O error, as a damaged medium does.
    const std::u16string memory = FromOsPath("/proc/self/mem");
    std::unique_ptr<os::NativeFile> file = FileUtil::OpenForRead(memory);
    ASSERT_TRUE(file && file->IsOpen());
    EXPECT_EQ(FindTag(*file, u"data", 8, 64, false), 0);
    FileUtil::Stream stream = FileUtil::OpenStream(memory);
    ASSERT_TRUE(stream);
    // Starting at 16 instead of 8 gives this walk a log line of its own, so the two searches below
    // cannot both be met by one error. The stream walk logs under the name FindTag too.
    EXPECT_EQ(FindChunkInStream(stream.get(), u"data", 16, 64, true), 0);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Error in FindTag: 8\r\n"), std::string::npos);
    EXPECT_NE(log.find("Error in FindTag: 16\r\n"), std::string::npos);
}

} // namespace

// Compressed files and memory streams against python's zlib in both
// directions, and their edge cases.
#include "gp/src/Files/CompressedFile.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/resource.h>

namespace {

// Text and binary bytes that compress to more than one 32 KB transfer.
std::string Payload(std::size_t size)
{
    std::string bytes;
    // The seed is fixed, so the bytes are the same on each call and a shorter payload is the
    // beginning of a longer one. The recurrence relies on uint32_t wrapping modulo 2^32.
    uint32_t state = 12345;
    while (bytes.size() < size) {
        state = state * 1103515245 + 12345;
        // The top bit picks between a text line of 19 to 21 bytes, which repeats well, and one
        // byte from bits 16 to 23, which breaks the repetition up.
        if (state >> 31)
            bytes += "<V2_Zone key=\"" + std::to_string(state % 128) + "\"/>\n";
        else
            bytes += static_cast<char>(state >> 16);
    }
    // The last text line can run up to 20 bytes past the requested size, so the surplus is cut
    // off.
    bytes.resize(size);
    return bytes;
}

std::string ReadAllDecompressed(CompressedFile& stream)
{
    std::string out;
    // 5000 does not divide a 32 KB transfer, so reads regularly straddle the end of one.
    char chunk[5000];
    uint32_t got;
    // A read of zero ends the loop for a finished stream as well as for a damaged or truncated
    // one. Callers that must tell these apart ask InflateFailed afterwards.
    while ((got = stream.Read(chunk, sizeof chunk)) > 0)
        out.append(chunk, got);
    return out;
}

TEST(CompressedStream, ReadsWhatPythonCompressesAtLevels0_1_9)
{
    ScratchFolder scratch;
    std::string payload = Payload(300'000);
    WriteBytes(scratch / "plain.bin", payload);
    // Level 0 makes zlib store the data uncompressed, while 1 and 9 are its fastest and strongest
    // compression, so the reader meets different kinds of deflate blocks.
    for (int level : {0, 1, 9}) {
        SCOPED_TRACE(level);
        std::string zfile = scratch / ("l" + std::to_string(level) + ".z");
        RunPython("import zlib\n"
                  "data = open('" + scratch / "plain.bin" + "', 'rb').read()\n"
                  "open('" + zfile + "', 'wb').write(zlib.compress(data, " + std::to_string(level) + "))\n");
        CompressedFile file;
        ASSERT_EQ(file.Open(NativePath(zfile), false, false, false, NoFileType), ResultOk);
        EXPECT_EQ(ReadAllDecompressed(file), payload);
        // The loop's own copy of level merely serves as a one-byte target; the result must be
        // zero, not a repeat of the last data.
        EXPECT_EQ(file.Read(&level, 1), 0u) << "nothing after the end of the zlib stream";
        file.Close();

        std::string compressed = ReadBytes(zfile);
        CompressedMemoryStream memory;
        ASSERT_EQ(memory.OpenMemory(compressed.data(), static_cast<uint32_t>(compressed.size()), false), ResultOk);
        EXPECT_EQ(ReadAllDecompressed(memory), payload);
    }
}

TEST(CompressedStream, PythonReadsWhatWeCompress)
{
    ScratchFolder scratch;
    std::string payload = Payload(200'000);
    WriteBytes(scratch / "plain.bin", payload);

    CompressedFile file;
    ASSERT_EQ(file.Open(NativePath(scratch / "ours.z"), true, true, false, NoFileType), ResultOk);
    // Writes of many sizes, then a line through the indented-line writer.
    const uint32_t sizes[] = {1, 7, 1000, 32'768, 40'000, 65'539};
    // The six sizes add up to 139,315 bytes. The second round gets through 1, 7, 1000 and 32,768,
    // and the min then trims the 40,000 to the 26,909 bytes that are left.
    for (std::size_t at = 0, i = 0; at < payload.size(); ++i) {
        uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(sizes[i % 6], payload.size() - at));
        ASSERT_EQ(file.Write(payload.data() + at, n), n);
        at += n;
    }
    // Indented lines go into the gathered bytes directly: lines across
    // transfer ends, pieces of every short length, deep indentation, a
    // raw write between lines, and a line longer than a transfer.
    std::string lines;
    // The views below point into this string, so it has to outlive the loop. The second view
    // starts at 7 and is at most 44 long, ending at byte 51 of 100.
    const std::string source = Payload(100);
    for (int i = 0; i < 3000; ++i) {
        // Indentation and the two lengths repeat after 40, 41 and 45 rounds, so no combination
        // occurs twice in 3000. For i = 43 the line has 3 units (6 spaces), 2 bytes, the equals
        // sign, 31 bytes and a line feed, 41 bytes in all.
        const int units = i % 40;
        const std::string_view a(source.data(), std::size_t(i % 41));
        const std::string_view b(source.data() + 7, std::size_t((i * 7) % 45));
        Stream::WriteIndentedPieces(file, units, {a, "=", b});
        // The expected text is built independently of the stream: two spaces per unit, the pieces
        // unchanged, one line feed.
        lines += std::string(std::size_t(2 * units), ' ') + std::string(a) + "=" + std::string(b) + "\n";
        // The raw bytes land behind a finished line and before the next indentation, which shows
        // that both ways of writing share one order of output.
        if (i % 500 == 0) {
            ASSERT_EQ(file.Write("raw", 3), 3u);
            lines += "raw";
        }
    }
    const std::string longLine(40'000, 'q');
    Stream::WriteIndentedLine(file, 3, "<%s>", longLine.c_str());
    lines += "      <" + longLine + ">\n";
    Stream::WriteIndentedLine(file, 1, "%d", 42);
    lines += "  42\n";
    // Close has to come before the check and before python opens the file, because bytes still
    // gathered are compressed and written here.
    file.Close();
    EXPECT_FALSE(file.WriteFailed());
    WriteBytes(scratch / "lines.txt", lines);

    CompressedMemoryStream memory;
    ASSERT_EQ(memory.OpenMemory(nullptr, 0, true), ResultOk);
    EXPECT_EQ(memory.Write(payload.data(), static_cast<uint32_t>(payload.size())), payload.size());
    // Closing completes the zlib stream, yet the buffer and its size stay readable afterwards. The
    // length is passed to the string explicitly, as compressed data may contain zero bytes.
    memory.Close();
    WriteBytes(scratch / "memory.z", std::string(reinterpret_cast<const char*>(memory.GetBuffer()), memory.GetBufferSize()));

    // The first printed line checks the contents, the second the exact compressed bytes. The
    // second holds only while the streams use the same settings as python's default zlib.compress;
    // another level would still pass the first.
    std::string answer = RunPython(
        "import zlib\n"
        "plain = open('" + scratch / "plain.bin" + "', 'rb').read()\n"
        "lines = open('" + scratch / "lines.txt" + "', 'rb').read()\n"
        "ours = zlib.decompress(open('" + scratch / "ours.z" + "', 'rb').read())\n"
        "memory = zlib.decompress(open('" + scratch / "memory.z" + "', 'rb').read())\n"
        "print(ours == plain + lines, memory == plain)\n"
        // However the input was split, the bytes are zlib's own.
        "print(open('" + scratch / "ours.z" + "', 'rb').read() == zlib.compress(plain + lines),\n"
        "      open('" + scratch / "memory.z" + "', 'rb').read() == zlib.compress(plain))\n");
    EXPECT_EQ(answer, "True True\nTrue True\n");
}

// A full disk (files of this process may not grow past 16 bytes): small
// writes are gathered, so their failure shows at the end; a write large
// enough to produce compressed bytes fails at once and every later write is
// refused. Either way the stream tells after Close.
TEST(CompressedStream, AFullDiskIsReportedAtOnceOrAtTheEnd)
{
    ScratchFolder scratch;
    std::string incompressible;
    // Taking the top eight bits of each state gives bytes with no pattern deflate can use, so
    // compressed output appears soon after writing starts.
    uint32_t state = 99;
    for (int i = 0; i < 200'000; ++i) {
        state = state * 1664525 + 1013904223;
        incompressible += static_cast<char>(state >> 24);
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool refusedAtOnce;
    };
    const Case cases[] = {{"one line", "<V2_Zone key=\"60\"/>\n", false},
                          {"incompressible 200 KB", incompressible, true}};
    // By default SIGXFSZ ends the process when a write exceeds the file size limit. Ignored, it
    // lets the write fail with an error the stream can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previousLimit{};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    // Copying the old limits keeps the hard limit unchanged; only the soft one drops to 16, so it
    // can be raised again without privileges.
    rlimit full = previousLimit;
    full.rlim_cur = 16;
    // One object serves both cases and the lines below, so each Open must also clear the failure
    // left by the one before.
    CompressedFile file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(file.Open(NativePath(scratch / "full.z"), true, true, false, NoFileType), ResultOk);
        ::setrlimit(RLIMIT_FSIZE, &full);
        // The single line has 20 bytes without a repeat worth coding. With the two-byte zlib
        // header and four-byte check value it comes out longer than 16 bytes, so closing has to
        // fail.
        uint32_t n = static_cast<uint32_t>(c.bytes.size());
        uint32_t taken = file.Write(c.bytes.data(), n);
        // The outcome is kept in locals and checked after the limit is lifted, because the limit
        // covers the whole process, including test output redirected to a file.
        bool failedAtOnce = file.WriteFailed();
        uint32_t takenAfter = file.Write("x", 1);
        file.Close();
        ::setrlimit(RLIMIT_FSIZE, &previousLimit);
        EXPECT_EQ(taken, c.refusedAtOnce ? 0u : n);
        EXPECT_EQ(failedAtOnce, c.refusedAtOnce);
        EXPECT_EQ(takenAfter, c.refusedAtOnce ? 0u : 1u) << "nothing is taken after a failure";
        EXPECT_TRUE(file.WriteFailed());
    }
    // Lines gathered in place fail as soon as their compressed bytes
    // cannot be written, not only at the end.
    ASSERT_EQ(file.Open(NativePath(scratch / "full.z"), true, true, false, NoFileType), ResultOk);
    ::setrlimit(RLIMIT_FSIZE, &full);
    // This makes 2000 lines of 103 bytes each: two spaces, 100 bytes and a line feed. The loop
    // carries on after the failure, so later lines must be dropped without harm.
    for (std::size_t at = 0; at + 100 <= incompressible.size(); at += 100)
        Stream::WriteIndentedPieces(file, 1, {std::string_view(incompressible).substr(at, 100)});
    // Checked before Close, since afterwards a failure at the end would look the same.
    EXPECT_TRUE(file.WriteFailed()) << "lines";
    file.Close();
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    std::signal(SIGXFSZ, previousHandler);
    // A new open forgets the failure, and a stream written whole reports
    // none.
    ASSERT_EQ(file.Open(NativePath(scratch / "fine.z"), true, true, false, NoFileType), ResultOk);
    EXPECT_EQ(file.Write(incompressible.data(), static_cast<uint32_t>(incompressible.size())), incompressible.size());
    file.Close();
    EXPECT_FALSE(file.WriteFailed());
}

TEST(CompressedStream, TruncatedOrCorruptDataGivesAShortRead)
{
    std::string payload = Payload(100'000);
    CompressedMemoryStream writer;
    ASSERT_EQ(writer.OpenMemory(nullptr, 0, true), ResultOk);
    writer.Write(payload.data(), static_cast<uint32_t>(payload.size()));
    writer.Close();
    std::string compressed(reinterpret_cast<const char*>(writer.GetBuffer()), writer.GetBufferSize());

    // Every cut delivers a prefix of the data and then stops; cuts before
    // the last deflate block lose data.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(2), compressed.size() / 3,
                            compressed.size() / 2, compressed.size() - 1}) {
        // Cuts 0, 1 and 2 leave nothing, half and all of the two-byte zlib header. The cut at size
        // minus one loses only part of the check value, so a lower amount of data is not demanded
        // there.
        SCOPED_TRACE(cut);
        CompressedMemoryStream reader;
        ASSERT_EQ(reader.OpenMemory(compressed.data(), static_cast<uint32_t>(cut), false), ResultOk);
        std::string got = ReadAllDecompressed(reader);
        // If more than the payload came out, substr would stop at its end and the comparison would
        // fail, so surplus bytes are noticed too.
        EXPECT_EQ(got, payload.substr(0, got.size()));
        if (cut <= compressed.size() / 2) {
            EXPECT_LT(got.size(), payload.size());
        }
    }
    // Damaged data ends the read; what came before the damage is delivered.
    std::string corrupt = compressed;
    corrupt[corrupt.size() / 3] ^= 0x55;
    CompressedMemoryStream reader;
    ASSERT_EQ(reader.OpenMemory(corrupt.data(), static_cast<uint32_t>(corrupt.size()), false), ResultOk);
    // Just inequality is asked for, as flipped bits may decode to wrong bytes for a while before
    // the damage is detected.
    EXPECT_NE(ReadAllDecompressed(reader), payload);
}

TEST(CompressedStream, OpenCodesAndEmptyStreams)
{
    ScratchFolder scratch;
    CompressedFile file;
    // The fourth argument is refused here, and the stream must stay closed so that the same object
    // can be opened again below.
    EXPECT_EQ(file.Open(NativePath(scratch / "d.z"), true, true, true, NoFileType), ResultNotSupported);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Open(NativePath(scratch / "missing.z"), false, false, false, NoFileType), ResultRefusedBySystem);
    // Closing a written stream that took nothing writes nothing at all.
    ASSERT_EQ(file.Open(NativePath(scratch / "empty.z"), true, true, false, NoFileType), ResultOk);
    // The refused second open leaves the first one in place; the write and Close that follow still
    // belong to it.
    EXPECT_EQ(file.Open(NativePath(scratch / "empty.z"), true, true, false, NoFileType), ResultAlreadyOpen);
    EXPECT_EQ(file.Write("x", 0), 0u);
    file.Close();
    // Even an empty zlib stream would take eight bytes, so an empty file shows that neither header
    // nor check value was written.
    EXPECT_EQ(ReadBytes(scratch / "empty.z"), "");
    // A stream opened for reading takes no writes.
    WriteBytes(scratch / "r.z", "x");
    // One letter is no zlib stream, yet opening succeeds: the contents are not examined until
    // something is read.
    ASSERT_EQ(file.Open(NativePath(scratch / "r.z"), false, false, false, NoFileType), ResultOk);
    EXPECT_EQ(file.Write("abc", 3), 0u);
    file.Close();

    CompressedMemoryStream memory;
    // The path exists and can be read, so the refusal comes from the memory stream itself, which
    // is opened through OpenMemory.
    EXPECT_EQ(memory.Open(NativePath(scratch / "r.z"), false, false, false, NoFileType), ResultNotSupported);
    EXPECT_FALSE(memory.IsOpen());
    ASSERT_EQ(memory.OpenMemory(nullptr, 0, true), ResultOk);
    memory.Close();
    EXPECT_EQ(memory.GetBufferSize(), 0u);
    EXPECT_EQ(memory.GetSize(), 0u) << "no file";
}

TEST(CompressedStream, MemoryStreamRawAccessSeekAndGrowth)
{
    CompressedMemoryStream reader;
    const char bytes[] = "0123456789";
    // The length of 10 leaves out the string's terminating zero.
    ASSERT_EQ(reader.OpenMemory(bytes, 10, false), ResultOk);
    EXPECT_EQ(reader.Seek(4, false), ResultOk);
    EXPECT_EQ(reader.Tell(), 4u);
    // With true the offset counts from the current position. 4 - 10 lies before the start, so the
    // seek fails but still moves to 0; likewise 11 fails and stops at the end, 10.
    EXPECT_EQ(reader.Seek(-10, true), ResultSeekFailed);
    EXPECT_EQ(reader.Tell(), 0u);
    EXPECT_EQ(reader.Seek(11, false), ResultSeekFailed);
    EXPECT_EQ(reader.Tell(), 10u);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_EQ(reader.FinishAndWriteRaw("x", 1), 0u) << "a read stream takes no raw bytes";
    EXPECT_EQ(reader.Seek(7, false), ResultOk);
    char got[8] = {};
    // Raw reads skip inflation and return the stored bytes. From position 7 of 10 only three of
    // the eight requested remain.
    EXPECT_EQ(reader.ReadRaw(got, 8), 3u);
    EXPECT_EQ(std::string(got, 3), "789");
    reader.Close();
    EXPECT_EQ(reader.ReadRaw(got, 8), 0u);
    EXPECT_EQ(reader.Seek(0, false), ResultSeekFailed);
    EXPECT_EQ(reader.Tell(), 0u);

    // A written stream grows from 8 KB past several doublings, and a raw
    // tail goes behind the finished zlib data.
    std::string payload = Payload(400'000);
    CompressedMemoryStream writer;
    ASSERT_EQ(writer.OpenMemory(nullptr, 0, true), ResultOk);
    EXPECT_EQ(writer.Write(payload.data(), static_cast<uint32_t>(payload.size())), payload.size());
    // This ends the zlib stream before the tail is appended, so Close must not add anything behind
    // it; the last four bytes are checked for that below.
    EXPECT_EQ(writer.FinishAndWriteRaw("TAIL", 4), 4u);
    EXPECT_EQ(writer.Seek(0, false), ResultOk);
    EXPECT_EQ(writer.FinishAndWriteRaw("X", 1), 0u) << "raw writes only at the end";
    writer.Close();
    std::string all(reinterpret_cast<const char*>(writer.GetBuffer()), writer.GetBufferSize());
    // More than 16 KB means the buffer has doubled at least twice from 8 KB.
    ASSERT_GT(all.size(), 16'384u);
    EXPECT_EQ(all.substr(all.size() - 4), "TAIL");
    CompressedMemoryStream again;
    ASSERT_EQ(again.OpenMemory(all.data(), static_cast<uint32_t>(all.size()), false), ResultOk);
    // Inflation stops at the end of the zlib stream, so the tail does not show up in the data.
    EXPECT_EQ(ReadAllDecompressed(again), payload);
}

TEST(CompressedStream, CountLinesCountsDecompressedLineFeedsAndKeepsThePosition)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "<line n=\"" + std::to_string(i) + "\"/>\n";
    CompressedMemoryStream writer;
    ASSERT_EQ(writer.OpenMemory(nullptr, 0, true), ResultOk);
    writer.Write(text.data(), static_cast<uint32_t>(text.size()));
    writer.Close();
    CompressedMemoryStream reader;
    ASSERT_EQ(reader.OpenMemory(writer.GetBuffer(), writer.GetBufferSize(), false), ResultOk);
    // Counting has to inflate the whole stream, so it must put back both the position and the
    // inflation state, or the read below would start in the wrong place.
    EXPECT_EQ(reader.CountLines(0, 0), 5000u);
    EXPECT_EQ(reader.Tell(), 0u);
    EXPECT_EQ(ReadAllDecompressed(reader), text) << "reading starts afresh after the count";
}

// Streams that python compresses from zero bytes: one of exactly the inflate
// limit reads whole; one byte more stops at the limit and is told apart from
// a stream's end, also when read in pieces that straddle the limit.
TEST(CompressedStream, InflatingStopsAtTheLimit)
{
    ScratchFolder scratch;
    const uint64_t extras[] = {0, 1};
    // The script compresses one 1 MB block again and again, so python never holds the full data.
    // The total matches the limit only if InflateLimit is a multiple of 1 MB.
    std::string script = "import zlib\n"
                         "chunk = bytes(1 << 20)\n"
                         "def write(path, extra):\n"
                         "    c = zlib.compressobj(1)\n"
                         "    out = [c.compress(chunk) for _ in range(" +
                         std::to_string(CompressedFile::InflateLimit >> 20) +
                         ")]\n"
                         "    out.append(c.compress(bytes(extra)) + c.flush())\n"
                         "    open(path, 'wb').write(b''.join(out))\n";
    for (uint64_t extra : extras)
        script +=
            "write('" + scratch / ("zeros" + std::to_string(extra) + ".z") + "', " + std::to_string(extra) + ")\n";
    RunPython(script);
    // The odd size keeps reads from lining up with power-of-two blocks, so the last read before
    // the limit is a partial one.
    const std::string zeros(3'000'001, '\0');
    for (uint64_t extra : extras) {
        SCOPED_TRACE(extra);
        CompressedFile file;
        ASSERT_EQ(file.Open(NativePath(scratch / ("zeros" + std::to_string(extra) + ".z")), false, false, false,
                            NoFileType),
                  ResultOk);
        // Filled with ones, so that a first read that reports bytes without delivering them does
        // not pass as zeros.
        std::string piece(zeros.size(), '\1');
        uint64_t total = 0;
        bool allZero = true;
        while (uint32_t got = file.Read(piece.data(), uint32_t(piece.size()))) {
            total += got;
            allZero = allZero && std::memcmp(piece.data(), zeros.data(), got) == 0;
        }
        EXPECT_TRUE(allZero);
        // Both streams deliver the same amount; only the two flags below reveal that the longer
        // one was stopped.
        EXPECT_EQ(total, CompressedFile::InflateLimit);
        EXPECT_EQ(file.InflateLimitReached(), extra > 0);
        EXPECT_EQ(file.InflateFailed(), extra > 0);
        EXPECT_EQ(file.Read(piece.data(), 1), 0u);
    }
}

} // namespace

TEST(CompressedStream, CutAndCorruptStreamsAreToldApartFromTheirEndAndReadingRestarts)
{
    std::string payload = Payload(100'000);
    CompressedMemoryStream writer;
    ASSERT_EQ(writer.OpenMemory(nullptr, 0, true), ResultOk);
    writer.Write(payload.data(), static_cast<uint32_t>(payload.size()));
        writer.Close();
    std::string whole(reinterpret_cast<const char*>(writer.GetBuffer()), writer.GetBufferSize());

    std::string corrupt = whole;
    // Both this damage and the second cut lie at the middle of the compressed bytes, well before
    // the check value.
    corrupt[corrupt.size() / 2] ^= 0x55;
    struct Case {
        const char* name;
        std::string bytes;
        bool failed;
    } cases[] = {
        {"whole, with bytes after the stream's end", whole + "trailing", false},
        {"cut inside the data", whole.substr(0, whole.size() / 2), true},
        {"cut inside the check value", whole.substr(0, whole.size() - 2), true},
        {"corrupt", corrupt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompressedMemoryStream reader;
        ASSERT_EQ(reader.OpenMemory(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false), ResultOk);
        EXPECT_FALSE(reader.InflateFailed());
        std::string first = ReadAllDecompressed(reader);
        // A cut inside the check value may deliver all the data and still counts as failed,
        // because the data could not be verified. Bytes behind a complete stream are no failure.
        EXPECT_EQ(reader.InflateFailed(), c.failed);
        if (!c.failed) {
            EXPECT_EQ(first, payload);
        }
        // From the start again, the same bytes come out.
        ASSERT_EQ(reader.Seek(0, false), ResultOk);
        // Seek moves the position in the compressed bytes, and this call resets the inflation
        // state with its failure flag. Both are needed, in this order, to read from the beginning.
        reader.RestartInflation();
        EXPECT_FALSE(reader.InflateFailed());
        // This holds for the damaged streams too: the same part comes out before the same failure.
        EXPECT_EQ(ReadAllDecompressed(reader), first);
        EXPECT_EQ(reader.InflateFailed(), c.failed);
    }
}

/*
 * Checks that typed values written to a stream come back unchanged, and that their bytes lie in
 * the expected order. Most checks are rows of a table: a row pairs bytes with a small function
 * that reads them through a reader and compares the result. The writer's output is first compared
 * with bytes spelled out by hand, so that a mistake shared by writer and reader can't cancel
 * itself out. Further tests read hand-made bytes without a writer, cut streams short, and let
 * Python unpack a real file. Byte order is a setting of the reader and the writer, not of the
 * stream, so both ends must be given the same one.
 */
#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"
#include "gp/src/Streams/StreamReaders.h"

#include "gp/src/Paths/FileTypes.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace BinaryReaderWriterTestScope {

using namespace OV::GP;
using Bytes = std::vector<unsigned char>;

// The sequence matters to the file test: its Python script unpacks the first half as '<' and the
// second as '>'.
constexpr int32_t ByteOrders[] = {LeastSignificantFirst, MostSignificantFirst};

// Takes the stream's position as the number of bytes written, so call it straight after writing,
// before any seek. It moves the position, and a caller that wants to read the value must seek back
// to the start.
Bytes Contents(MemoryStream& stream)
{
    int64_t size = stream.Tell();
    // A position of zero or below gives an empty result instead of a huge size after the cast to
    // size_t.
    Bytes bytes(size_t(size > 0 ? size : 0));
    stream.Seek(0, SeekFromStart);
    stream.Read(bytes.data(), bytes.size());
    return bytes;
}

// One value written, its bytes in the stream when the least significant byte
// comes first, how many leading bytes form the number that turns with the
// byte order, and the check that reading it back gives the value.
struct RoundTrip {
    const char* name;
    std::function<void(BinaryWriter&)> write;
    Bytes leastSignificantFirst;
    // Covers the number alone: 4 for a string, whose characters keep their order after the turned
    // length, and 0 for raw bytes, which have no order.
    size_t turning;
    // Must read the value to its last byte, because the test compares the stream's position with
    // the full size afterwards.
    std::function<void(BinaryReader&)> readAndCheck;
};

TEST(BinaryReaderWriter, EveryWrittenTypeRoundTripsInBothOrders)
{
    const double pi = 3.141592653589793;
    // The length is given because a string built from the bare literal would stop at the zero and
    // hold just "a".
    const std::string withZero("a\0b", 3);
    // 70000 is 0x11170, so the length also needs more than 16 bits of its four-byte prefix.
    const std::string longText(70000, 'q'); // more than one read chunk
    RoundTrip cases[] = {
        {"UInt8", [](BinaryWriter& w) { w.WriteUInt8(0xA5); }, {0xA5}, 1,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt8(), 0xA5); }},
        {"Bool true", [](BinaryWriter& w) { w.WriteBool(true); }, {1}, 1,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt8(), 1); }},
        {"Bool false", [](BinaryWriter& w) { w.WriteBool(false); }, {0}, 1,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt8(), 0); }},
        {"UInt32", [](BinaryWriter& w) { w.WriteUInt32(0x01020304); }, {4, 3, 2, 1}, 4,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt32(), 0x01020304u); }},
        {"UInt32 as Int32", [](BinaryWriter& w) { w.WriteUInt32(0xFFFFFFFE); }, {0xFE, 0xFF, 0xFF, 0xFF}, 4,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadInt32(), -2); }},
        {"Double", [pi](BinaryWriter& w) { w.WriteDouble(pi); }, {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}, 8,
         [pi](BinaryReader& r) { EXPECT_EQ(r.ReadDouble(), pi); }},
        {"Double -0", [](BinaryWriter& w) { w.WriteDouble(-0.0); }, {0, 0, 0, 0, 0, 0, 0, 0x80}, 8,
         [](BinaryReader& r) { EXPECT_TRUE(std::signbit(r.ReadDouble())); }},
        {"Double denormal", [](BinaryWriter& w) { w.WriteDouble(std::numeric_limits<double>::denorm_min()); },
         {1, 0, 0, 0, 0, 0, 0, 0}, 8,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadDouble(), std::numeric_limits<double>::denorm_min()); }},
        {"String empty", [](BinaryWriter& w) { w.WriteString(""); }, {0, 0, 0, 0}, 4,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadString(), ""); }},
        {"String", [](BinaryWriter& w) { w.WriteString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}, 4,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadString(), "abc"); }},
        {"String with zero", [&](BinaryWriter& w) { w.WriteString(withZero); }, {3, 0, 0, 0, 'a', 0, 'b'}, 4,
         [&](BinaryReader& r) { EXPECT_EQ(r.ReadString(), withZero); }},
        {"Bytes", [](BinaryWriter& w) { EXPECT_EQ(w.WriteBytes("xyz", 3), 3u); }, {'x', 'y', 'z'}, 0,
         [](BinaryReader& r) {
             // Holds no terminating zero, which is why the comparison builds its string with a
             // length of 3.
             char out[3];
             EXPECT_EQ(r.ReadBytes(out, 3), 3u);
             EXPECT_EQ(std::string(out, 3), "xyz");
         }},
    };
    for (const RoundTrip& c : cases) {
        for (int32_t order : ByteOrders) {
            SCOPED_TRACE(testing::Message() << c.name << ", byte order " << order);
            MemoryStream stream;
            stream.OpenGrowable(StreamModeReadWrite, 4, 1.0f);
            BinaryWriter writer(&stream);
            writer.SetByteOrder(order);
            c.write(writer);
            Bytes expected = c.leastSignificantFirst;
            // For "abc" the bytes 3 0 0 0 a b c become 0 0 0 3 a b c: the first four are reversed
            // and the text stays.
            if (order != LeastSignificantFirst)
                std::reverse(expected.begin(), expected.begin() + c.turning);
            EXPECT_EQ(Contents(stream), expected);

            stream.Seek(0, SeekFromStart);
            BinaryReader reader(&stream);
            reader.SetByteOrder(order);
            c.readAndCheck(reader);
            // Shows that the read used up exactly what was written, which the value alone wouldn't
            // tell.
            EXPECT_EQ(stream.Tell(), int64_t(expected.size()));
            // Reading up to the last byte is no error; only asking for more than the stream holds
            // is.
            EXPECT_NE(stream.State(), StreamError);
        }
    }

    // A long text, in both orders, through a file-sized block.
    for (int32_t order : ByteOrders) {
        MemoryStream stream;
        stream.OpenGrowable(StreamModeReadWrite, 16, 1.0f);
        BinaryWriter writer(&stream);
        writer.SetByteOrder(order);
        EXPECT_TRUE(writer.WriteString(longText));
        stream.Seek(0, SeekFromStart);
        BinaryReader reader(&stream);
        reader.SetByteOrder(order);
        EXPECT_EQ(reader.ReadString(), longText);
    }
}

// Covers types such as Int8, UInt16, Float and ShortString, for which the round trips have no row.
// A ShortString has a single length byte, so 3 a b c d reads as "abc" and the d is left alone.
TEST(BinaryReaderWriter, ReaderOnlyTypesFromKnownBytes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        // A plain number, so that a row can also pass a value that names neither order: with 0 the
        // bytes 1 2 3 4 read as 0x01020304, the same as with 2.
        int32_t order;
        std::function<void(BinaryReader&)> check;
    } cases[] = {
        {"Int32 order 2", {1, 2, 3, 4}, 2, [](BinaryReader& r) { EXPECT_EQ(r.ReadInt32(), 0x01020304); }},
        {"Int32 order 1", {1, 2, 3, 4}, 1, [](BinaryReader& r) { EXPECT_EQ(r.ReadInt32(), 0x04030201); }},
        {"Int32 any other order", {1, 2, 3, 4}, 0, [](BinaryReader& r) { EXPECT_EQ(r.ReadInt32(), 0x01020304); }},
        {"UInt32 order 2", {0xFF, 0, 0, 1}, 2, [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt32(), 0xFF000001u); }},
        {"UInt16 order 1", {1, 2}, 1, [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt16(), 0x0201); }},
        {"UInt16 order 2", {1, 2}, 2, [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt16(), 0x0102); }},
        {"Int8", {0x80}, 2, [](BinaryReader& r) { EXPECT_EQ(r.ReadInt8(), -128); }},
        {"Float order 1", {0, 0, 0x80, 0x3F}, 1, [](BinaryReader& r) { EXPECT_EQ(r.ReadFloat(), 1.0f); }},
        {"Float order 2", {0xC0, 0x49, 0x0F, 0xDB}, 2, [](BinaryReader& r) { EXPECT_EQ(r.ReadFloat(), -3.14159274f); }},
        {"Double order 2 fully reversed", {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, 2,
         [](BinaryReader& r) { EXPECT_EQ(r.ReadDouble(), 3.141592653589793); }},
        {"ShortString", {3, 'a', 'b', 'c', 'd'}, 2, [](BinaryReader& r) { EXPECT_STREQ(r.ReadShortString().get(), "abc"); }},
        {"ShortString empty", {0, 'x'}, 1, [](BinaryReader& r) { EXPECT_STREQ(r.ReadShortString().get(), ""); }},
        {"String order 2", {0, 0, 0, 2, 'h', 'i'}, 2, [](BinaryReader& r) { EXPECT_EQ(r.ReadString(), "hi"); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryBinaryReader reader;
        reader.OpenOnData(StreamModeRead, c.bytes.data(), c.bytes.size());
        reader.SetByteOrder(c.order);
        c.check(reader);
        EXPECT_NE(reader.GetStream()->State(), StreamError);
    }
}

// A number that is cut short reads as 0, not as a part of its bytes, while texts and raw bytes
// keep what arrived. No row sets a byte order, so the reader's initial one counts: FF FF FF 7F is
// the length 2147483647 only with the least significant byte first; the other way round it would
// be negative and the text empty.
TEST(BinaryReaderWriter, TruncatedStreamsReportShortReads)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<void(BinaryReader&)> check;
    } cases[] = {
        {"Int8", {}, [](BinaryReader& r) { EXPECT_EQ(r.ReadInt8(), 0); }},
        {"UInt16", {7}, [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt16(), 0); }},
        {"Int32", {1, 2, 3}, [](BinaryReader& r) { EXPECT_EQ(r.ReadInt32(), 0); }},
        {"UInt32", {1, 2, 3}, [](BinaryReader& r) { EXPECT_EQ(r.ReadUInt32(), 0u); }},
        {"Float", {1, 2, 3}, [](BinaryReader& r) { EXPECT_EQ(r.ReadFloat(), 0.0f); }},
        {"Double", {1, 2, 3, 4, 5, 6, 7}, [](BinaryReader& r) { EXPECT_EQ(r.ReadDouble(), 0.0); }},
        {"String length", {5, 0}, [](BinaryReader& r) { EXPECT_EQ(r.ReadString(), ""); }},
        {"String characters", {10, 0, 0, 0, 'a', 'b', 'c'}, [](BinaryReader& r) { EXPECT_EQ(r.ReadString(), "abc"); }},
        // A damaged length claims 2 GiB; only what the stream holds is taken.
        {"String huge length", {0xFF, 0xFF, 0xFF, 0x7F, 'a'}, [](BinaryReader& r) { EXPECT_EQ(r.ReadString(), "a"); }},
        {"ShortString", {4, 'a', 'b'}, [](BinaryReader& r) { EXPECT_STREQ(r.ReadShortString().get(), "ab"); }},
        {"Bytes", {1, 2}, [](BinaryReader& r) {
             // The nines mark untouched places: two bytes arrive, so out[2] is the first that must
             // still be 9.
             unsigned char out[4] = {9, 9, 9, 9};
             EXPECT_EQ(r.ReadBytes(out, 4), 2u);
             EXPECT_EQ(out[2], 9) << "nothing is written past what arrived";
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact-size heap copy, so that a read past the end is an error
        // the address sanitizer reports.
        auto block = std::make_unique<unsigned char[]>(c.bytes.size());
        // An empty vector may answer a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!c.bytes.empty())
            std::memcpy(block.get(), c.bytes.data(), c.bytes.size());
        MemoryBinaryReader reader;
        reader.OpenOnData(StreamModeRead, block.get(), c.bytes.size());
        c.check(reader);
        // Has to follow the check, since it is the short read that puts the stream into this
        // state.
        EXPECT_EQ(reader.GetStream()->State(), StreamError);
    }

    // Four bytes of FF are -1 in either byte order. Only the length is consumed, so the next read
    // finds the 'a'.
    MemoryBinaryReader negative;
    Bytes minusOne{0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    negative.OpenOnData(StreamModeRead, minusOne.data(), minusOne.size());
    EXPECT_EQ(negative.ReadString(), "") << "a negative length reads as an empty text";
    EXPECT_EQ(negative.ReadUInt8(), 'a');

    // Without a stream the reader still answers, with 0 and an empty text.
    BinaryReader detached;
    EXPECT_EQ(detached.ReadUInt32(), 0u);
    EXPECT_EQ(detached.ReadString(), "");
}

// Adds no set-up of its own; TEST_F needs a fixture class and takes the suite's name from it.
class BinaryFiles : public ::testing::Test {};

TEST_F(BinaryFiles, FileWrittenByTheWriterReadsInPythonStruct)
{
    ScratchFolder scratch;
    OV::GP::Path path(scratch / "typed.bin");
    path.SetFileType(GetFileType(UnknownFileType));
    {
        // The enclosing block ends the stream's life before the script and the file reader open
        // the same path.
        FileStream file;
        ASSERT_EQ(file.Open(path, StreamModeWrite), 1);
        BinaryWriter writer(&file);
        // Writes two records of 32 bytes back to back: 19 for the fixed fields and the first
        // text's length, 7 for its characters, 4 for the empty text's length and 2 raw bytes. The
        // script and the reading loop below follow this sequence field by field, so a change here
        // must be made in both.
        for (int32_t order : ByteOrders) {
            writer.SetByteOrder(order);
            writer.WriteUInt8(0xC3);
            writer.WriteBool(true);
            writer.WriteBool(false);
            writer.WriteUInt32(0xDEADBEEF);
            writer.WriteDouble(-1234.5678e-9);
            writer.WriteString("Vantrel");
            writer.WriteString("");
            writer.WriteBytes("\x01\x02", 2);
        }
        EXPECT_EQ(file.State(), StreamOpen);
    }
    // The oracle unpacks both halves with Python's struct module.
    const std::string script = "path = r'" + path.OsText() + "'\n" + R"(
import struct
data = open(path, 'rb').read()
at = 0
for order in '<>':
    u8, t, f, u32, d, n = struct.unpack_from(order + 'B??IdI', data, at)
    at += struct.calcsize(order + 'B??IdI')
    text = data[at:at + n]; at += n
    (empty,) = struct.unpack_from(order + 'I', data, at); at += 4
    raw = data[at:at + 2]; at += 2
    assert (u8, t, f, u32, d, n, text, empty, raw) == \
        (0xC3, True, False, 0xDEADBEEF, -1234.5678e-9, 7, b'Vantrel', 0, b'\x01\x02'), order
assert at == len(data), (at, len(data))
print('ok')
)";
    // A failed assertion ends the script before it prints, so anything but this exact output means
    // a mismatch. With '<' and '>' struct adds no padding, so the fields must lie directly one
    // after another.
    EXPECT_EQ(RunPython(script), "ok\n");

    // And back through the file reader.
    FileBinaryReader reader;
    ASSERT_EQ(reader.Open(OV::GP::Path(path.OsText()), StreamModeRead), 1);
    for (int32_t order : ByteOrders) {
        // Switches the order in the middle of the stream; it applies to the reads that follow.
        reader.SetByteOrder(order);
        EXPECT_EQ(reader.ReadUInt8(), 0xC3);
        EXPECT_EQ(reader.ReadUInt8(), 1);
        EXPECT_EQ(reader.ReadUInt8(), 0);
        EXPECT_EQ(reader.ReadUInt32(), 0xDEADBEEFu);
        EXPECT_EQ(reader.ReadDouble(), -1234.5678e-9);
        EXPECT_EQ(reader.ReadString(), "Vantrel");
        EXPECT_EQ(reader.ReadString(), "");
        char raw[2];
        EXPECT_EQ(reader.ReadBytes(raw, 2), 2u);
    }
    // Check this before the extra read below. Having taken exactly the last byte counts as the
    // end, and only one read more, which answers 0, turns the state into an error.
    EXPECT_EQ(reader.GetStream()->State(), StreamAtEnd);
    EXPECT_EQ(reader.ReadUInt8(), 0);
    EXPECT_EQ(reader.GetStream()->State(), StreamError);
}

} // namespace BinaryReaderWriterTestScope
} // namespace

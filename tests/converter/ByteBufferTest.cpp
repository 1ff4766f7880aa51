/*
 * Pins down the edge behaviour of ByteBuffer and of the small array and list helpers. Most tests
 * run a table of cases, each starting from a fresh buffer or list, and compare the whole content
 * afterwards, so a stray write shows up as well as a wrong result. Offsets and counts that do not
 * fit are tried throughout: reads then answer zero or an empty text, and writes are cut short or
 * dropped. The last test replays chains of size changes to show that bytes from an earlier, larger
 * size do not come back.
 */
#include "converter/files/ByteBuffer.h"
#include "converter/text/SmallArrays.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <random>
#include <sstream>

namespace {

// Two lower-case digits per byte. An empty buffer gives an empty text without its null Data being
// touched.
std::string Hex(const ByteBuffer& buffer)
{
    std::string hex;
    char digits[4];
    for (int32_t i = 0; i < buffer.Size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", buffer.Data()[i]);
        hex += digits;
    }
    return hex;
}

TEST(ByteBuffer, ManagementKeepsZeroedBytesAndTheSize)
{
    ByteBuffer buffer;
    EXPECT_EQ(buffer.Data(), nullptr);
    buffer.Allocate(3);
    EXPECT_EQ(Hex(buffer), "000000");
    buffer = BufferOf("abc");
    buffer.Resize(5);
    // The length is given because the literal alone would end at its first zero byte.
    EXPECT_EQ(BytesOf(buffer), std::string("abc\0\0", 5));
    buffer.Resize(2);
    EXPECT_EQ(BytesOf(buffer), "ab");
    // Size 0 gives the storage up, so Data is null again, as in a new buffer.
    buffer.Resize(0);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0);
    buffer.Allocate(-4);
    EXPECT_TRUE(buffer.IsEmpty());

    ByteBuffer target;
    // Three bytes get one zero byte of padding, so the next append starts at offset 4.
    BufferOf("xyz").AppendPaddedTo(target, true);
    EXPECT_EQ(BytesOf(target), std::string("xyz\0", 4));
    BufferOf("12").AppendTo(target);
    // The literal is split because \012 in one piece would be read as a single octal character.
    EXPECT_EQ(BytesOf(target), std::string("xyz\0" "12", 6));
    // Source and target are the same buffer, so the append must cope with growing the very bytes
    // it copies: 6 become 12.
    target.AppendTo(target);
    EXPECT_EQ(target.Size(), 12);

    buffer = BufferOf("abcde");
    buffer.PadToMultiple(4);
    EXPECT_EQ(buffer.Size(), 8);
    // A multiple of 0 leaves the size alone instead of dividing by it.
    buffer.PadToMultiple(0);
    EXPECT_EQ(buffer.Size(), 8);
}

TEST(ByteBuffer, RemovingAndReplacingRanges)
{
    // A count that runs too far is cut at the end: from offset 4 only the e is replaced. An offset
    // past the end appends without a gap, and a negative one counts as 0, so -3 with count 1 takes
    // out the a.
    struct Case {
        int32_t offset, count;
        std::string replacement, expected;
    } replaces[] = {
        {1, 2, "XYZ", "aXYZde"}, {1, 2, "X", "aXde"}, {1, 2, "XY", "aXYde"},
        {4, 9, "Q", "abcdQ"},    {7, 1, "Q", "abcdeQ"}, {-3, 1, "", "bcde"},
    };
    for (const Case& c : replaces) {
        ByteBuffer buffer = BufferOf("abcde");
        buffer.Replace(BufferOf(c.replacement), c.offset, c.count);
        EXPECT_EQ(BytesOf(buffer), c.expected) << c.offset << " " << c.count;
    }
    // The count is cut at the end here too, but an offset past the end removes nothing.
    struct Removal {
        int32_t offset, count;
        std::string expected;
    } removals[] = {{1, 2, "ade"}, {3, 9, "abc"}, {9, 1, "abcde"}, {0, 5, ""}};
    for (const Removal& c : removals) {
        ByteBuffer buffer = BufferOf("abcde");
        buffer.RemoveRange(c.offset, c.count);
        EXPECT_EQ(BytesOf(buffer), c.expected) << c.offset << " " << c.count;
    }
}

TEST(ByteBuffer, CopyingAndMovingStayInsideBothBuffers)
{
    // The count is cut to what the source still holds (2 bytes from offset 3) and to the room in
    // the target (2 bytes from offset 4); the target does not grow. A negative offset or count
    // drops the whole copy: -1 with count 2 does not copy the one byte that would be inside.
    struct Case {
        int32_t sourceOffset, count, targetOffset;
        std::string expected;
    } cases[] = {
        {0, 3, 1, "_abc__"}, {0, 0, 0, "______"}, {3, 9, 0, "de____"}, {0, 9, 4, "____ab"},
        {-1, 2, 0, "______"}, {0, 2, -1, "______"}, {0, -2, 0, "______"}, {5, 1, 0, "______"}, {0, 1, 6, "______"},
    };
    for (const Case& c : cases) {
        ByteBuffer target = BufferOf("______");
        ByteBuffer::CopyBytes(BufferOf("abcde"), c.sourceOffset, c.count, target, c.targetOffset);
        EXPECT_EQ(BytesOf(target), c.expected) << c.sourceOffset << " " << c.count << " " << c.targetOffset;
    }
    ByteBuffer same = BufferOf("abcdef");
    // The arguments are count, source offset, source, target offset, target. Copying forwards byte
    // by byte would read bytes already overwritten and give ababab.
    ByteBuffer::MoveBytes(4, 0, same, 2, same);
    EXPECT_EQ(BytesOf(same), "ababcd") << "an overlapping move copies as if through a spare buffer";
    same = BufferOf("abcdef");
    ByteBuffer::MoveBytes(4, 2, same, 0, same);
    EXPECT_EQ(BytesOf(same), "cdefef");
    // From offset 1 five bytes are left, but from offset 3 there is room for three, so only def is
    // moved.
    ByteBuffer::MoveBytes(9, 1, same, 3, same);
    EXPECT_EQ(BytesOf(same), "cdedef");
}

TEST(ByteBuffer, TextsReadTheWayHeadersStoreThem)
{
    // The stride is the step between the bytes of a text, and the length counts characters, not
    // bytes: stride 3 from offset 2 reads the B and then falls off the end. A zero byte ends the
    // text, trailing spaces go, a tab becomes a space and 0x7F a dash. Bytes from 0x80 up are read
    // as Windows-1252, where 0x80 is the euro sign.
    struct Case {
        std::string bytes;
        int32_t stride, offset, length;
        std::u16string_view expected;
    } cases[] = {
        {std::string("AB\0CD", 5), 1, 0, 5, u"AB"},
        {"A\x7F" "B", 1, 0, 3, u"A-B"},
        {"A\tB", 1, 0, 3, u"A B"},
        {"AB   ", 1, 0, 5, u"AB"},
        {"AB", 1, 5, 2, u""},
        {"ABCDEF", 1, 4, 10, u"EF"},
        {"A\x80\xE9", 1, 0, 3, u"A\u20AC\u00E9"},
        {"A.B.C.", 2, 0, 3, u"ABC"},
        {"A.B.C", 2, 0, 9, u"ABC"},
        {"A.B.C", 3, 2, 9, u"B"},
        {"AB", 1, -1, 2, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(BufferOf(c.bytes).GetText(c.stride, c.offset, c.length)), N(c.expected)) << c.bytes;
    // The first flag keeps trailing spaces, which GetText cuts. The second turns characters that
    // Windows file names cannot hold into underscores.
    EXPECT_EQ(N(BufferOf("AB  ").ReadText(1, 0, 4, true, false)), "AB  ");
    EXPECT_EQ(N(BufferOf("A:B?").ReadText(1, 0, 4, false, true)), "A_B_");
}

TEST(ByteBuffer, TextsAreWrittenInsideTheBufferOnly)
{
    ByteBuffer buffer;
    buffer.Allocate(6);
    buffer.PutTextAtOffset("abcdef", 2);
    EXPECT_EQ(BytesOf(buffer), std::string("\0\0abcd", 6));
    // An empty view with a null pointer and an empty literal must both pass.
    buffer.PutTextAtOffset(std::string_view(), 1);
    buffer.PutTextAtOffset("", 1);
    EXPECT_EQ(BytesOf(buffer), std::string("\0\0abcd", 6)) << "nothing for an empty text";
    buffer.PutAnsiText(u"\u20AC\u00E9", 0);
    EXPECT_EQ(BytesOf(buffer), std::string("\x80\xE9" "abcd", 6));
    // A fixed field is filled up with zeros: x and y take two of its 4 bytes, and the old b and c
    // are cleared.
    buffer.PutAnsiTextFixed(u"xy", 1, 4);
    EXPECT_EQ(BytesOf(buffer), std::string("\x80xy\0\0d", 6));
    // This one writes to every second byte: A lands at 1 and B at 3, and the y between them stays.
    // The accent is dropped to fit 7 bits.
    buffer.Put7BitText(u"\u00C1B", 1);
    EXPECT_EQ(BytesOf(buffer), std::string("\x80" "A" "y" "B" "\0d", 6));
    buffer.PutWideAsAnsi(u"zz", 5, 0);
    EXPECT_EQ(buffer.Data()[5], 'd');
    // Q goes to 3 and R to 5; S would go to 7, past the end, so the rest is dropped.
    buffer.Put7BitText(u"QRSTUVW", 3);
    EXPECT_EQ(BytesOf(buffer), std::string("\x80" "AyQ" "\0R", 6));
}

TEST(ByteBuffer, TypedAccessInBothByteOrders)
{
    ByteBuffer buffer = BufferOf("\xFF\xFF\xFF\xFF\xFF\x7F\x12\x34\x56\x78");
    // Three-byte values carry their sign, so FF FF FF is -1 and FF FF 7F is 8388607. One- and
    // two-byte values are unsigned here, unlike in GetInt16LE, and a width of 5 answers 0.
    EXPECT_EQ(buffer.GetIntLE(0, 3), -1);
    EXPECT_EQ(buffer.GetIntLE(3, 3), 8388607);
    EXPECT_EQ(buffer.GetIntLE(0, 1), 255);
    EXPECT_EQ(buffer.GetIntLE(0, 2), 65535);
    EXPECT_EQ(buffer.GetIntLE(0, 4), -1);
    EXPECT_EQ(buffer.GetIntLE(0, 5), 0);
    EXPECT_EQ(buffer.GetUInt32BE(6), 0x12345678u);
    EXPECT_EQ(buffer.GetInt32LE(6), 0x78563412);
    EXPECT_EQ(buffer.GetInt16BE(6), 0x1234);
    EXPECT_EQ(buffer.GetInt16LE(6), 0x3412);
    EXPECT_EQ(buffer.GetInt16LE(0), -1);
    EXPECT_EQ(buffer.GetUInt16LE(8), 0x7856);
    EXPECT_EQ(buffer.GetIntLE(8, 2), 0x7856) << "a value that ends the buffer is read";

    ByteBuffer numbers;
    numbers.Allocate(16);
    // The float and double getters reinterpret stored bits, so the values are put in as integers:
    // 0x3F800000 is 1.0, and the two halves at 8 and 12 form pi with the high half first.
    numbers.PutInt32BE(0, 0x3F800000);
    numbers.PutInt32LE(4, 0x40490FDB);
    EXPECT_EQ(numbers.GetFloatBE(0), 1.0f);
    EXPECT_FLOAT_EQ(numbers.GetFloatLE(4), 3.14159265f);
    numbers.PutInt32BE(8, 0x400921FB);
    numbers.PutInt32BE(12, 0x54442D18);
    EXPECT_DOUBLE_EQ(numbers.GetDoubleBE(8), 3.141592653589793);
    numbers.PutInt16LE(0, -2);
    numbers.PutInt16BE(2, -2);
    EXPECT_EQ(Hex(numbers).substr(0, 8), "feffff" "fe");

    ByteBuffer packed = BufferOf("\x01\x37\x02\x03");
    // The sums come to 0x20313 and 0x31020. The low half of 0x37, the 7, is in neither.
    EXPECT_EQ(packed.GetPacked20(0), 1 * 16 + 3 * 256 + 2 * 65536 + 0x37 / 16);
    EXPECT_EQ(packed.GetPackedShifted(0), ((1 + 3 * 16) * 256 + 2) * 16);
}

TEST(ByteBuffer, EveryTypedAccessStaysInside)
{
    ByteBuffer buffer = BufferOf("\x11\x22\x33");
    // Offsets 2 and -1 lie partly inside a 4-byte access and must fail like those wholly outside.
    // INT32_MAX catches a range check that adds the width to the offset and overflows.
    for (int32_t offset : {-4, -1, 2, 3, 100, INT32_MAX}) {
        EXPECT_EQ(buffer.GetInt32LE(offset), 0) << offset;
        EXPECT_EQ(buffer.GetUInt32BE(offset), 0u) << offset;
        EXPECT_EQ(buffer.GetDoubleBE(offset), 0.0) << offset;
        EXPECT_EQ(buffer.GetPacked20(offset), 0) << offset;
        EXPECT_EQ(buffer.GetClusterPosition(offset), 0) << offset;
        buffer.PutInt32LE(offset, -1);
        buffer.PutInt32BE(offset, -1);
        buffer.PutClusterPosition(offset, 12345, 3);
    }
    EXPECT_EQ(buffer.GetInt16LE(2), 0);
    buffer.PutInt16BE(2, -1);
    // Covers the writes of the loop as well: not even the part of a value that would have fitted
    // may be stored.
    EXPECT_EQ(BytesOf(buffer), "\x11\x22\x33");
    ByteBuffer empty;
    EXPECT_EQ(empty.GetIntLE(0, 1), 0);
    EXPECT_EQ(N(empty.GetText(1, 0, 4)), "");
}

TEST(ByteBuffer, ClusterPositionsReadBackWhatWasWritten)
{
    ByteBuffer record;
    record.Allocate(8);
    // A fixed seed, so each run tries the same positions.
    std::mt19937 random(7);
    for (int exponent : {0, 3, 9, 14}) {
        // A cluster is 64 bytes shifted left by the exponent: 5 gives 2048, and 14 gives 1 MiB.
        // Positions in 4000 clusters of that size can pass the range of a signed 32-bit number,
        // hence int64_t.
        const int64_t clusterSize = int64_t(1) << (exponent + 6);
        for (int64_t position : {int64_t(0), int64_t(511), int64_t(512), clusterSize - 1, clusterSize,
                                 clusterSize + 513, int64_t(random() % (clusterSize * 4000))}) {
            record.PutClusterPosition(0, position, exponent);
            EXPECT_EQ(record.GetClusterPosition(0), position) << position << " e=" << exponent;
            EXPECT_EQ(record.Data()[7], exponent);
        }
    }
    // The layout: cluster 2, block 3 and byte 5 of clusters of 2048 bytes.
    record.PutClusterPosition(0, 2048 + 2 * 512 + 5, 5);
    // Clusters and blocks count from 1, bytes from 0. Position 3077 is one whole cluster of 2048,
    // two blocks of 512 and 5 bytes, stored as 2, 3 and 5 in little-endian pairs, with the
    // exponent in byte 7.
    EXPECT_EQ(Hex(record), "0200" "0300" "0500" "00" "05");
}

TEST(ByteBuffer, SampleByteOrderIsSwappedPerSample)
{
    // Only whole samples are turned round; bytes left over at the end stay as they are. 20 bits
    // swap in pairs like 16, and 8 bits have nothing to swap.
    struct Case {
        int bits;
        std::string in, out;
    } cases[] = {
        {24, "\x01\x02\x03\x04\x05\x06", "\x03\x02\x01\x06\x05\x04"},
        {24, "\x01\x02\x03\x04", "\x03\x02\x01\x04"},
        {32, "\x01\x02\x03\x04\x05", "\x04\x03\x02\x01\x05"},
        {16, "\x01\x02\x03", "\x02\x01\x03"},
        {20, "\x01\x02", "\x02\x01"},
        {8, "\x01\x02", "\x01\x02"},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer = BufferOf(c.in);
        buffer.SwapSampleByteOrder(c.bits);
        EXPECT_EQ(BytesOf(buffer), c.out) << c.bits;
    }
    ByteBuffer pairs = BufferOf("\x01\x02");
    pairs.SwapByteOrder16();
    EXPECT_EQ(BytesOf(pairs), "\x02\x01");
}

TEST(SmallArrays, IntegerArrays)
{
    // Starts with other values, so old content left in place would show.
    IntArray array{9, 9};
    AllocZeroedIntArray(3, array);
    EXPECT_EQ(array, (IntArray{0, 0, 0}));
    AllocZeroedIntArray(-1, array);
    EXPECT_TRUE(array.empty());
    ShortArray shorts{1};
    AllocZeroedShortArray(2, shorts);
    EXPECT_EQ(shorts, (ShortArray{0, 0}));
    ReallocZeroedShortArray(1, shorts);
    EXPECT_EQ(shorts, ShortArray{0});

    array = {5, 6};
    GrowIntArray(array, 4);
    EXPECT_EQ(array, (IntArray{5, 6, 0, 0}));
    ResizeIntArray(array, 1);
    EXPECT_EQ(array, IntArray{5});
    ResetIntArray(2, array);
    EXPECT_EQ(array, (IntArray{0, 0}));
    shorts = {7, 8};
    GrowShortArray(shorts, 3);
    EXPECT_EQ(shorts, (ShortArray{7, 8, 0}));
    // A negative length empties the array, even when growing.
    GrowShortArray(shorts, -1);
    EXPECT_TRUE(shorts.empty());

    array = {};
    // -1 means the value was appended, otherwise the result is the index where it was found. With
    // false there is no search, so the second 4 is added although one is there.
    EXPECT_EQ(FindOrAddInt(true, array, 4), -1);
    EXPECT_EQ(FindOrAddInt(true, array, 7), -1);
    EXPECT_EQ(FindOrAddInt(true, array, 4), 0);
    EXPECT_EQ(FindOrAddInt(false, array, 4), -1);
    EXPECT_EQ(array, (IntArray{4, 7, 4}));

    array = {3, 1, 2, 9};
    // Only the first 3 elements are sorted, so the 9 keeps its place. A last argument of 1 sorts
    // downwards, and a count of 99 is cut to the array's size.
    SortIntArray(3, array, 0);
    EXPECT_EQ(array, (IntArray{1, 2, 3, 9}));
    SortIntArray(4, array, 1);
    EXPECT_EQ(array, (IntArray{9, 3, 2, 1}));
    SortIntArray(99, array, 0);
    EXPECT_EQ(array, (IntArray{1, 2, 3, 9}));
}

TEST(SmallArrays, StringAndPointerLists)
{
    TextList list;
    EXPECT_EQ(FindOrAddString(false, u"a", list), -1);
    EXPECT_EQ(FindOrAddString(false, u"a", list), -1);
    EXPECT_EQ(list.size(), 2u) << "without unique duplicates are appended";
    EXPECT_EQ(AddStringUnique(list, u"a"), 0);
    // Case matters here: A does not match a and is appended, which makes the last index 2.
    // RemoveListEntry below ignores case.
    EXPECT_EQ(AddStringUnique(list, u"A"), -1);
    EXPECT_EQ(LastIndex(list), 2);
    EXPECT_EQ(LastIndex({}), -1);

    int x = 0, y = 0;
    PointerList pointers;
    EXPECT_EQ(FindOrAddPointer(true, &x, pointers), -1);
    // Pointers are compared by address: x and y are both 0 and still count as two.
    EXPECT_EQ(FindOrAddPointer(true, &y, pointers), -1);
    EXPECT_EQ(FindOrAddPointer(true, &x, pointers), 0);

    // A key that is not empty is looked up and the index plays no part: b at index 0 removes the B
    // at 1. With an empty key the index decides, and one outside the list changes nothing. When
    // blankOnly is set and no key matches, the first entry is emptied, even with index 2.
    struct Case {
        TextList list;
        int index;
        std::u16string_view key;
        bool blankOnly;
        TextList expected;
    } removals[] = {
        {{u"a", u"B", u"c"}, 0, u"b", false, {u"a", u"c"}},
        {{u"a", u"B", u"c"}, 0, u"b", true, {u"a", u"", u"c"}},
        {{u"a", u"B", u"c"}, 0, u"z", false, {u"a", u"B", u"c"}},
        {{u"a", u"B", u"c"}, 2, u"", false, {u"a", u"B"}},
        {{u"a", u"B", u"c"}, 2, u"", true, {u"", u"B", u"c"}},
        {{u"a", u"B", u"c"}, 7, u"", false, {u"a", u"B", u"c"}},
        {{u"a", u"B", u"c"}, -1, u"", false, {u"a", u"B", u"c"}},
        {{u"One"}, 0, u"one", false, {}},
        {{u"One"}, 0, u"", false, {}},
        {{u"One"}, 0, u"two", false, {u"One"}},
        {{u"One"}, 0, u"two", true, {u""}},
        {{}, 0, u"", false, {}},
    };
    for (Case& c : removals) {
        RemoveListEntry(c.list, c.index, c.key, c.blankOnly);
        EXPECT_EQ(c.list, c.expected) << c.index << " " << N(c.key) << " " << c.blankOnly;
    }
}

} // namespace

// Cutting and refilling a buffer keeps its bytes where it can; what it
// then holds anew is zero all the same, and nothing past its size is read.
TEST(ByteBufferReuse, BytesHeldAnewAreZeroWhetherKeptOrReplaced)
{
    struct Step {
        const char* name;
        void (*change)(ByteBuffer&);
        int32_t size;
        bool keepsOld; // the old bytes lead the new ones
    };
    // The order matters, as each size follows from the steps before: removing 20 bytes gives 80
    // only because the buffer was cut to 100 first.
    const Step steps[] = {
        {"cut a little", [](ByteBuffer& b) { b.Resize(900); }, 900, true},
        {"grown back within its bytes", [](ByteBuffer& b) { b.Resize(1000); }, 1000, true},
        {"refilled at a similar size", [](ByteBuffer& b) { b.Allocate(800); }, 800, false},
        {"cut to a tenth", [](ByteBuffer& b) { b.Resize(100); }, 100, true},
        {"range removed", [](ByteBuffer& b) { b.RemoveRange(10, 20); }, 80, true},
        {"grown past its bytes", [](ByteBuffer& b) { b.Resize(5000); }, 5000, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ByteBuffer buffer;
        buffer.Allocate(1000);
        std::memset(buffer.Data(), 0xAB, 1000);
        // Replays the steps before this one on a new buffer, refilling it after each. After the
        // cut to 900, the 100 bytes behind the size may still hold 0xAB, which growing back must
        // not reveal. Both loops go by reference because the end is found by address.
        for (const Step& before : steps) {
            if (&before == &step)
                break;
            before.change(buffer);
            std::memset(buffer.Data(), 0xAB, std::size_t(buffer.Size()));
        }
        const int32_t filled = buffer.Size();
        step.change(buffer);
        ASSERT_EQ(buffer.Size(), step.size);
        // Growing back from 900 to 1000 keeps 900 old bytes and needs 100 zeros; a refill by
        // Allocate keeps none.
        const int32_t kept = step.keepsOld ? std::min(filled, step.size) : 0;
        for (int32_t i = 0; i < buffer.Size(); ++i)
            ASSERT_EQ(buffer.Data()[i], i < kept ? 0xAB : 0) << i;
        // Two of the four bytes lie inside and two past the size. The answer must be 0 even where
        // the storage goes on behind the size.
        EXPECT_EQ(buffer.GetInt32LE(buffer.Size() - 2), 0) << "a read past the size answers 0";
    }
}

/*
 * Exercises a stream over memory, both on a block it sets up itself and can enlarge, and on a
 * fixed block handed in by the caller. The tests move the stream with reads, writes and seeks,
 * then compare return values, position and state. The state steers what follows: a transfer that
 * cannot be completed leaves an error, and a seek to a place within the block clears it. A stream
 * not yet opened ignores seeks, reads and writes, and its position is -1.
 */
#include "gp/src/Streams/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// The names of this file, apart from those of the files it is compiled with.
namespace MemoryStreamTestScope {

using namespace OV::GP;

// Measures by seeking to the end and then back to the saved position. The return seek sets the
// state anew, so an earlier error would be lost; read State before calling this.
int64_t SizeOf(MemoryStream& stream)
{
    int64_t position = stream.Tell();
    stream.Seek(0, SeekFromEnd);
    int64_t size = stream.Tell();
    stream.Seek(position, SeekFromStart);
    return size;
}

TEST(MemoryStream, GrowsByItsFactor)
{
    // grownSize follows from repeated steps, each adding the current size times the factor until
    // the write fits. For 600000 bytes, 262144 becomes 524288, still too small, then 1048576. With
    // 3 and 0.1 the step is 0.3, cut to nothing, so the size becomes the 4 bytes needed.
    struct Case {
        size_t capacity;
        float factor;
        std::vector<size_t> writes;
        int64_t grownSize;
    } cases[] = {
        {262144, 1.0f, {262144, 1}, 524288},       // the first write that crosses the end
        {262144, 1.0f, {600000}, 1048576},         // one write of more than twice the capacity
        {262144, 1.0f, {262144}, 262144},          // ending exactly at the end is no crossing
        {1000, 0.5f, {1001}, 1500},
        {3, 0.1f, {4}, 4},                         // a step that adds nothing goes to what is needed
        {0, 1.0f, {10}, 10},                       // an empty block starts at what is needed
        {1 << 20, 1e-9f, {(1 << 20) + 1}, (1 << 20) + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << " x " << c.factor);
        MemoryStream stream;
        ASSERT_EQ(stream.OpenGrowable(StreamModeReadWrite, c.capacity, c.factor), 1);
        EXPECT_EQ(SizeOf(stream), int64_t(c.capacity)) << "the capacity is the readable size";
        size_t total = 0;
        // Each write gets its own fill value, 1 then 2, so the read-back can tell which write a
        // byte came from.
        unsigned char value = 1;
        for (size_t count : c.writes) {
            std::vector<unsigned char> bytes(count, value++);
            EXPECT_EQ(stream.Write(bytes.data(), count), count);
            total += count;
        }
        EXPECT_NE(stream.State(), StreamError);
        EXPECT_EQ(stream.Tell(), int64_t(total));
        EXPECT_EQ(SizeOf(stream), c.grownSize);

        // Every byte written is still there after the moves.
        std::vector<unsigned char> back(total);
        stream.Seek(0, SeekFromStart);
        ASSERT_EQ(stream.Read(back.data(), total), total);
        size_t at = 0;
        value = 1;
        for (size_t count : c.writes) {
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(back[at + i], value) << at + i;
            at += count;
            ++value;
        }
    }
}

TEST(MemoryStream, FixedBlockCutsWhatDoesNotFit)
{
    unsigned char block[8] = {};
    const unsigned char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (bool growable : {false, true}) {
        SCOPED_TRACE(growable);
        MemoryStream stream;
        if (growable)
            stream.OpenGrowable(StreamModeWrite, 8, 0.0f); // no factor: never grows
        else
            stream.OpenOnData(StreamModeWrite, block, sizeof block);
        // From position 5 of 8 only three of the ten bytes fit; the stream keeps those three,
        // stops at 8 and reports the error.
        stream.Seek(5, SeekFromStart);
        EXPECT_EQ(stream.Write(bytes, 10), 3u);
        EXPECT_EQ(stream.State(), StreamError);
        EXPECT_EQ(stream.Tell(), 8);
        EXPECT_EQ(stream.Write(bytes, 1), 0u) << "nothing moves in state 3";
    }
    // The growable round is not given block, so this sees the first round's result: five untouched
    // zeros, then 1, 2, 3. The zeros are why a length is given instead of comparing strings.
    EXPECT_EQ(std::memcmp(block, "\0\0\0\0\0\x01\x02\x03", 8), 0);
}

TEST(MemoryStream, EndAndErrorStates)
{
    unsigned char block[4] = {1, 2, 3, 4};
    unsigned char out[8] = {};
    MemoryStream stream;
    stream.OpenOnData(StreamModeRead, block, sizeof block);
    EXPECT_EQ(stream.State(), StreamOpen);
    EXPECT_EQ(stream.Read(out, 4), 4u);
    EXPECT_EQ(stream.State(), StreamAtEnd) << "reading exactly up to the end";
    EXPECT_EQ(stream.Read(out, 1), 0u);
    EXPECT_EQ(stream.State(), StreamError) << "one byte more";

    stream.Seek(1, SeekFromCurrent);
    EXPECT_EQ(stream.State(), StreamError) << "a seek from the current position needs a usable stream";
    stream.Seek(-1, SeekFromEnd);
    EXPECT_EQ(stream.State(), StreamOpen) << "an in-range seek makes the stream usable again";
    EXPECT_EQ(stream.Tell(), 3);

    // Expected outcome of one seek from position 3 in the 4-byte block. -2 from the current
    // position gives 1, while a target below 0 or above 4 sets the error and leaves 3. The two
    // INT64 limits check that extreme offsets are refused in the same way.
    struct Case {
        int64_t offset;
        int origin;
        int32_t state;
        int64_t position;
    } seeks[] = {
        {4, SeekFromStart, StreamAtEnd, 4},  {5, SeekFromStart, StreamError, 3},
        {-1, SeekFromStart, StreamError, 3}, {0, SeekFromEnd, StreamAtEnd, 4},
        {1, SeekFromEnd, StreamError, 3},    {-4, SeekFromEnd, StreamOpen, 0},
        {-2, SeekFromCurrent, StreamOpen, 1}, {1, SeekFromCurrent, StreamAtEnd, 4},
        {INT64_MIN, SeekFromEnd, StreamError, 3}, {INT64_MAX, SeekFromCurrent, StreamError, 3},
        {2, 7, StreamOpen, 3},               // any other origin keeps the position
    };
    for (const Case& c : seeks) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        // Puts every row at position 3 in a usable state, since a refused row before it leaves an
        // error behind.
        stream.Seek(3, SeekFromStart);
        stream.Seek(c.offset, c.origin);
        EXPECT_EQ(stream.State(), c.state);
        EXPECT_EQ(stream.Tell(), c.position);
    }
}

TEST(MemoryStream, ClosedStreamDoesNothing)
{
    unsigned char block[4] = {};
    MemoryStream stream;
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.Tell(), -1);
    stream.Seek(0, SeekFromStart);
    EXPECT_EQ(stream.State(), StreamClosed);
    EXPECT_EQ(stream.Read(block, 1), 0u);
    EXPECT_EQ(stream.Write(block, 1), 0u);

    stream.OpenGrowable(StreamModeWrite, 16, 1.0f);
    EXPECT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Mode(), StreamModeWrite);
    stream.Close();
    EXPECT_EQ(stream.State(), StreamClosed);
    EXPECT_EQ(stream.Mode(), StreamModeClosed);
    EXPECT_EQ(stream.Tell(), -1);
}

} // namespace MemoryStreamTestScope
} // namespace

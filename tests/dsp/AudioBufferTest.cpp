/*
 * Checks how a multi-channel sample buffer gets, keeps, clears and mixes its storage, and how the
 * ring built on it serves as a delay line. Storage depends on channel count times capacity, so the
 * tests set the two in turn and watch the data pointer. A ring is filled by WriteAt at an offset
 * from its read position and drained by ReadAndClear, which zeroes what it hands out and moves the
 * position on. The samples are whole numbers or halves small enough for a float to hold exactly,
 * so they are compared for equality.
 */
#include "dsp/src/AudioBuffer.h"
#include "dsp/src/RingBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// Gives each sample a value that tells its channel and frame, so that a swapped channel or a
// shifted frame shows: with base 1, frame 5 of channel 1 holds 10006. It writes the whole
// capacity, past the filled length too, which the mixing test relies on.
void Fill(AudioBuffer& buffer, float base)
{
    for (int32_t c = 0; c < buffer.GetChannelCount(); ++c)
        for (int32_t i = 0; i < buffer.GetCapacity(); ++i)
            buffer.GetChannel(c)[i] = base + float(c * 10000 + i);
}

TEST(AudioBuffer, StorageFollowsTheSampleCount)
{
    AudioBuffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);

    // A capacity without channels holds nothing.
    buffer.Reallocate(1028);
    EXPECT_EQ(buffer.GetCapacity(), 1028);
    EXPECT_EQ(buffer.GetData(), nullptr);

    buffer.SetChannelCount(2);
    ASSERT_NE(buffer.GetData(), nullptr);
    Fill(buffer, 1.0f);

    // The same capacity again keeps storage and contents.
    float* data = buffer.GetData();
    buffer.Reallocate(1028);
    EXPECT_EQ(buffer.GetData(), data);
    EXPECT_EQ(buffer.GetChannel(1)[5], 1.0f + 10005.0f);

    // The same sample count in another shape keeps the storage too.
    buffer.SetChannelCount(4);
    // Two channels of 1028 frames and four of 514 are both 2056 samples.
    buffer.Reallocate(514);
    EXPECT_EQ(buffer.GetData(), data);

    // A new capacity gives cleared storage.
    buffer.Reallocate(1032);
    ASSERT_NE(buffer.GetData(), nullptr);
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t i = 0; i < 1032; ++i)
            ASSERT_EQ(buffer.GetChannel(c)[i], 0.0f);

    buffer.SetChannelCount(0);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

// The buffer holds 2 * 1028 = 2056 samples. The request adds its last two arguments, rounds up to
// a multiple of four and multiplies by the channels: 1 * (1032 + 1024) is 2056 too, while 5 + 1024
// = 1029 rounds to 1032 and gives 2064. Zero frames ask for zero samples whatever the extra, which
// differs from a filled buffer and matches an empty one.
TEST(AudioBuffer, NeedsResizeComparesSampleCountsOnly)
{
    AudioBuffer buffer;
    buffer.Reallocate(1028);
    buffer.SetChannelCount(2);
    EXPECT_FALSE(buffer.NeedsResize(1, 1032, 1024));
    EXPECT_FALSE(buffer.NeedsResize(2, 1, 1024));
    EXPECT_FALSE(buffer.NeedsResize(2, 4, 1024));
    EXPECT_TRUE(buffer.NeedsResize(2, 5, 1024));
    EXPECT_TRUE(buffer.NeedsResize(2, 0, 1024));

    AudioBuffer empty;
    EXPECT_FALSE(empty.NeedsResize(2, 0, 1024));
    EXPECT_TRUE(empty.NeedsResize(2, 1, 0));
}

TEST(AudioBuffer, MixFromAddsAndExtendsTheFilledLength)
{
    AudioBuffer a, b;
    for (AudioBuffer* x : {&a, &b}) {
        x->Reallocate(16);
        x->SetChannelCount(2);
    }
    Fill(a, 0.0f);
    Fill(b, 0.5f);
    a.SetLength(4);
    b.SetLength(9);
    a.MixFrom(b);
    EXPECT_EQ(a.GetLength(), 9);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < 16; ++i) {
            float own = float(c * 10000 + i), other = 0.5f + own;
            // Up to a's length of 4 the samples add, from there to 9 b's replace a's stale ones,
            // and beyond that a keeps its own. In channel 1, frame 2 becomes 10002 + 10002.5 =
            // 20004.5 and frame 5 becomes 10005.5.
            float expected = i < 4 ? own + other : i < 9 ? other : own;
            ASSERT_EQ(a.GetChannel(c)[i], expected) << c << " " << i;
        }
    }
    // A longer buffer keeps its length.
    b.SetLength(2);
    a.MixFrom(b);
    EXPECT_EQ(a.GetLength(), 9);

    // Another shape: nothing changes on either side.
    AudioBuffer c;
    c.Reallocate(20);
    c.SetChannelCount(2);
    Fill(c, 3.0f);
    c.SetLength(20);
    float before = a.GetChannel(1)[0];
    a.MixFrom(c);
    c.MixFrom(a);
    EXPECT_EQ(a.GetChannel(1)[0], before);
    EXPECT_EQ(a.GetLength(), 9);
    EXPECT_EQ(c.GetChannel(0)[0], 3.0f);
}

TEST(AudioBuffer, BufferWithoutStorageIsLeftAloneByEveryOperation)
{
    // More samples than one heap block can hold: the buffer stays empty.
    RingBuffer ring;
    ring.SetChannelCount(16);
    // 16 channels of 200001024 frames are 3200016384 samples, more than a signed 32-bit integer
    // holds.
    ring.SetFrameCount(200'000'000, 1024);
    ASSERT_EQ(ring.GetData(), nullptr);
    std::vector<float> block(64, 1.0f);
    std::vector<float*> channels(16, block.data());
    ring.WriteAt(channels.data(), 0, 64, true);
    ring.ReadAndClear(channels.data(), 64);
    EXPECT_EQ(block[0], 1.0f);

    AudioBuffer other;
    other.SetChannelCount(16);
    other.Reallocate(ring.GetCapacity());
    // The other buffer takes the ring's channel count and capacity, so that a differing shape is
    // not what turns the mix away. The test is that both directions return.
    other.MixFrom(ring);
    ring.MixFrom(other);
}

// 1 + 1024 = 1025 frames round up to 1028, and 5 + 0 to 8. Reallocate(4) does not shrink a ring;
// SetFrameCount does, and zero frames release the storage without counting the extra 1024.
TEST(RingBuffer, FrameCountRoundsUpAndClears)
{
    RingBuffer ring;
    ring.SetChannelCount(1);
    ring.SetFrameCount(1, 1024);
    EXPECT_EQ(ring.GetCapacity(), 1028);
    ring.Reallocate(4);
    EXPECT_EQ(ring.GetCapacity(), 1028);
    ring.SetFrameCount(0, 1024);
    EXPECT_EQ(ring.GetCapacity(), 0);
    EXPECT_EQ(ring.GetData(), nullptr);
    ring.SetFrameCount(5, 0);
    EXPECT_EQ(ring.GetCapacity(), 8);
    EXPECT_EQ(ring.GetPosition(), 0);
}

// A signal pushed through the ring as a delay line comes out exactly d frames
// later, whatever the block lengths and wherever the blocks wrap.
TEST(RingBuffer, DelaysASignalByTheWriteOffset)
{
    for (int32_t delay : {1, 100, 1023, 2000}) {
        for (int32_t blockFrames : {1, 7, 64, 1024}) {
            SCOPED_TRACE(testing::Message() << "delay " << delay << " block " << blockFrames);
            RingBuffer ring;
            ring.SetChannelCount(2);
            ring.SetFrameCount(delay, 1024);
            std::vector<float> in0(blockFrames), in1(blockFrames), out0(blockFrames), out1(blockFrames);
            const float* in[2] = {in0.data(), in1.data()};
            float* out[2] = {out0.data(), out1.data()};
            int32_t t = 0;
            // Each run lasts over 5000 frames, more than the largest ring of 2000 + 1024 = 3024,
            // so that every ring wraps.
            for (int32_t block = 0; block < 5000 / blockFrames + 3; ++block) {
                for (int32_t i = 0; i < blockFrames; ++i) {
                    in0[i] = float(t + i + 1);
                    in1[i] = -float(t + i + 1);
                }
                // The write comes first because a delay shorter than the block returns part of
                // that same block: with delay 1 and 7 frames, six of the samples just written are
                // read at once. Adding gives the plain signal because ReadAndClear leaves zeros
                // behind.
                ring.WriteAt(in, delay, blockFrames, false);
                ring.ReadAndClear(out, blockFrames);
                for (int32_t i = 0; i < blockFrames; ++i) {
                    // With delay 100, frame 150 must carry source frame 50, whose value is 51; the
                    // frames before the delay are silent.
                    int32_t source = t + i - delay;
                    float expected = source >= 0 ? float(source + 1) : 0.0f;
                    ASSERT_EQ(out0[i], expected) << "frame " << t + i;
                    ASSERT_EQ(out1[i], -expected);
                }
                ASSERT_GE(ring.GetPosition(), 0);
                ASSERT_LT(ring.GetPosition(), ring.GetCapacity());
                t += blockFrames;
            }
        }
    }
}

TEST(RingBuffer, BlockEndingAtTheEndOfTheRingLeavesThePositionAtZero)
{
    RingBuffer ring;
    ring.SetChannelCount(1);
    ring.SetFrameCount(4, 0);
    std::vector<float> in = {1, 2, 3, 4}, out(4, -1.0f);
    const float* source[1] = {in.data()};
    float* destination[1] = {out.data()};
    ring.WriteAt(source, 0, 4, true);
    ring.ReadAndClear(destination, 4);
    EXPECT_EQ(out, in);
    // A position left at 4, the capacity, would point past the last frame, so it has to wrap here.
    EXPECT_EQ(ring.GetPosition(), 0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ring.GetChannel(0)[i], 0.0f);
}

TEST(RingBuffer, ReplaceOverwritesAndAddMixes)
{
    RingBuffer ring;
    ring.SetChannelCount(1);
    ring.SetFrameCount(8, 0);
    std::vector<float> a(3, 2.0f), b(3, 5.0f), out(8);
    const float* pa[1] = {a.data()};
    const float* pb[1] = {b.data()};
    float* po[1] = {out.data()};
    // From offset 6, three frames fall on 6, 7 and, past the end, 0. Adding 2 twice makes them 4;
    // replacing from offset 7 then puts 5 on 7, 0 and 1, which leaves a 4 at frame 6.
    ring.WriteAt(pa, 6, 3, false);
    ring.WriteAt(pa, 6, 3, false);
    ring.WriteAt(pb, 7, 3, true);
    ring.ReadAndClear(po, 8);
    EXPECT_EQ(out, (std::vector<float>{5, 5, 0, 0, 0, 0, 4, 5}));
}

TEST(RingBuffer, OversizedBlocksAndOffsetsNeverOverrunTheRing)
{
    RingBuffer ring;
    ring.SetChannelCount(1);
    ring.SetFrameCount(8, 0);
    std::vector<float> big(40, 1.0f), out(40, -1.0f);
    const float* source[1] = {big.data()};
    float* destination[1] = {out.data()};
    // Adding makes a second visit to a frame visible: 40 frames going round a ring of 8 would
    // leave 5.0 in each. All stay at 1.0, so no frame is written twice.
    ring.WriteAt(source, 13, 40, false);
    ring.WriteAt(source, -1, 4, false);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(ring.GetChannel(0)[i], 1.0f);
    // The read stops after the ring's 8 frames too and leaves the rest of the destination as it
    // was.
    ring.ReadAndClear(destination, 40);
    EXPECT_EQ(out[7], 1.0f);
    EXPECT_EQ(out[8], -1.0f);
    EXPECT_EQ(ring.GetPosition(), 0);
}

} // namespace

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"
#include "samples/core/ChannelSegment.h"
#include "samples/core/SampleBufferSet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ChannelSegment, FrameCountLeavesOutTheGuardSamples)
{
    ChannelSegment16 segment;
    EXPECT_FALSE(segment.IsAllocated());
    EXPECT_EQ(segment.FrameCount(), 0);
    EXPECT_EQ(segment.GetFramePointer(), nullptr);
    EXPECT_EQ(segment.GetValue(3), 0.0f);

    ASSERT_EQ(segment.AllocateFrames(0), 0); // 64 bytes
    EXPECT_EQ(segment.FrameCount(), 0);
    segment.Release();
    ASSERT_EQ(segment.AllocateFrames(2), 0); // 68 bytes
    EXPECT_EQ(segment.FrameCount(), 2);

    ChannelSegment24 packed;
    ASSERT_EQ(packed.AllocateFrames(5), 0);
    EXPECT_EQ(packed.FrameCount(), 5);
    EXPECT_EQ(packed.GetFramePointer() - packed.dataBase[0], 48);
    ChannelSegmentFloat floats;
    ASSERT_EQ(floats.AllocateFrames(7), 0);
    EXPECT_EQ(floats.FrameCount(), 7);
    EXPECT_EQ(floats.GetFramePointer() - floats.dataBase[1], 64);
}

// A block of the sample heap, freed and then filled with 0x5A.
void* DirtyFreedBlock(int32_t bytes)
{
    void* block = SampleHeap->Allocate(bytes);
    SampleHeap->Free(block);
    std::memset(block, 0x5A, size_t(bytes));
    return block;
}

TEST(ChannelSegment, AllocationClearsDataAndEveryGuardSampleAndSetsBothViews)
{
    // Dirty the heap block first, so that only the segment's own clearing
    // can make it zero. Sanitizer builds clear a block as it is freed, so
    // the bytes are written after the free: the heap keeps nothing of its
    // own in a freed block's payload, and the next allocation of the same
    // size takes that block.
    void* dirty = DirtyFreedBlock((100 + 32) * 2);

    ChannelSegment16 segment;
    ASSERT_EQ(segment.AllocateFrames(100), 0);
    const uint8_t* base = segment.dataBase[0];
    for (int32_t i = 0; i < (100 + 32) * 2; ++i)
        ASSERT_EQ(base[i], 0) << "byte " << i;
    for (int32_t pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(segment.dataBase[pass], base);
        EXPECT_EQ(segment.readPointer[pass], base + 32);
        EXPECT_EQ(segment.frameCount[pass], 100);
        EXPECT_EQ(segment.position[pass], 0);
    }
    segment.Release();
    EXPECT_EQ(segment.readPointer[0], nullptr);
    EXPECT_EQ(segment.readPointer[1], nullptr);
    EXPECT_FALSE(segment.IsAllocated());

    // For a caller that writes every frame, only the guard samples are
    // cleared; the frames keep what the heap block held.
    dirty = DirtyFreedBlock((100 + 32) * 2);
    ChannelSegment16 written;
    ASSERT_EQ(written.AllocateFrames(100, SegmentClear::GuardsOnly), 0);
    EXPECT_EQ(written.dataBase[0], dirty);
    EXPECT_EQ(written.readPointer[0], written.dataBase[0] + 32);
    for (int32_t i = 0; i < (100 + 32) * 2; ++i)
        ASSERT_EQ(written.dataBase[0][i], i < 32 || i >= (100 + 16) * 2 ? 0 : 0x5A) << "byte " << i;
}

TEST(ChannelSegment, ValuesDecodeEachStoredFormat)
{
    ChannelSegment16 s16;
    ASSERT_EQ(s16.AllocateFrames(4), 0);
    const uint8_t int16Bytes[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0xFF, 0xFF};
    std::memcpy(s16.GetFramePointer(), int16Bytes, sizeof int16Bytes);
    EXPECT_EQ(s16.GetValue(0), -1.0f);
    EXPECT_EQ(s16.GetValue(1), 32767.0f / 32768.0f);
    EXPECT_EQ(s16.GetValue(2), 0.5f);
    EXPECT_EQ(s16.GetValue(3), -1.0f / 32768.0f);

    ChannelSegment24 s24;
    ASSERT_EQ(s24.AllocateFrames(3), 0);
    const uint8_t int24Bytes[] = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0xC0};
    std::memcpy(s24.GetFramePointer(), int24Bytes, sizeof int24Bytes);
    EXPECT_EQ(s24.GetValue(0), -1.0f);
    EXPECT_EQ(s24.GetValue(1), 8388607.0f / 8388608.0f);
    EXPECT_EQ(s24.GetValue(2), float(-4194303) / 8388608.0f);

    ChannelSegmentFloat sf;
    ASSERT_EQ(sf.AllocateFrames(2), 0);
    const float values[] = {0.25f, -3.5f};
    std::memcpy(sf.GetFramePointer(), values, sizeof values);
    EXPECT_EQ(sf.GetValue(0), 0.25f);
    EXPECT_EQ(sf.GetValue(1), -3.5f);

    // Below −16 the first guard sample is read.
    uint8_t* firstGuard = s16.GetFramePointer() - 32;
    firstGuard[0] = 0x00;
    firstGuard[1] = 0x20;
    EXPECT_EQ(s16.GetValue(-16), 0.25f);
    EXPECT_EQ(s16.GetValue(-20), 0.25f);
    EXPECT_EQ(s16.GetValue(-15), 0.0f);
}

TEST(SampleBufferSet, CountChangesReleaseTheSegmentsTheyDrop)
{
    int64_t usedBefore = SampleHeap->GetUsedSize();
    {
        SampleBufferSet16 set;
        set.SetHeap(SampleHeap);
        EXPECT_EQ(set.GetCount(), 0u);
        ASSERT_EQ(set.Create(3), 0);
        EXPECT_EQ(set.Create(3), 2);
        ASSERT_EQ(set.GetCount(), 3u);
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_FALSE(set.GetElement(c)->IsAllocated());
            ASSERT_EQ(set.GetElement(c)->AllocateFrames(10 + int32_t(c)), 0);
            set.GetElement(c)->GetFramePointer()[0] = uint8_t(c + 1);
        }

        // The same count: nothing changes.
        ChannelSegment16* first = set.GetElement(0);
        EXPECT_EQ(set.SetCount(3), 0);
        EXPECT_EQ(set.GetElement(0), first);

        // Growing keeps the segments and their data and adds empty ones.
        ASSERT_EQ(set.SetCount(5), 0);
        ASSERT_EQ(set.GetCount(), 5u);
        for (uint32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(set.GetElement(c)->FrameCount(), 10 + int32_t(c));
            EXPECT_EQ(set.GetElement(c)->GetFramePointer()[0], c + 1);
        }
        EXPECT_FALSE(set.GetElement(4)->IsAllocated());

        // Removing moves the later segments down.
        ASSERT_EQ(set.RemoveAt(1), 0);
        ASSERT_EQ(set.GetCount(), 4u);
        EXPECT_EQ(set.GetElement(1)->FrameCount(), 12);
        EXPECT_EQ(set.GetElement(1)->GetFramePointer()[0], 3);

        ASSERT_EQ(set.SetCount(1), 0);
        EXPECT_EQ(set.GetCount(), 1u);
        ASSERT_EQ(set.SetCount(0), 0);
        EXPECT_EQ(set.GetCount(), 0u);
        EXPECT_FALSE(set.IsAllocated());

        ASSERT_EQ(set.SetCount(2), 0);
        ASSERT_EQ(set.GetElement(1)->AllocateFrames(1000), 0);
    }
    // Every segment's memory went back with the set.
    EXPECT_EQ(SampleHeap->GetUsedSize(), usedBefore);
}

} // namespace

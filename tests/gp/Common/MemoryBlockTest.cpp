// Memory blocks from the system and from a heap, the aligned heap chunk, and
// the locking policy with its one-time warning.
#include "MemoryTestSupport.h"

#include "gp/src/Memory/HeapChunk.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Drives MemoryBlock and HeapChunk through allocating, resizing, copying, handing over and
// locking, and checks result codes, contents and system calls. The parameterised tests run once
// with blocks straight from the system and once with blocks carved from a heap, so both sources
// must behave alike. Elsewhere FakeSystemMemory forces refusals and lock answers; its counters and
// commit log run on through a test, so the expected numbers depend on the steps before them.
// MessageCapture collects the message boxes, whose text must match the warning here exactly.
const char* const WarningText = "WARNING: memory is getting low.\nThis may cause dropouts or other artefacts!";

// The range is half open: with from equal to to, the answer is true and the data is not touched.
bool AllBytesAre(const void* data, int32_t from, int32_t to, uint8_t value)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (int32_t i = from; i < to; ++i)
        if (bytes[i] != value)
            return false;
    return true;
}

class MemoryBlockSource : public ::testing::TestWithParam<bool> {
protected:
    // The parameter says whether the blocks draw on a heap.
    MemoryHeap* Heap() { return GetParam() ? &heap_ : nullptr; }

private:
    // A fixture member outlives the locals of a test body, so blocks drawing on this heap are
    // destroyed before it.
    MemoryHeap heap_;
};

TEST_P(MemoryBlockSource, ResultCodesFollowTheBlockState)
{
    MemoryBlock block;
    block.SetHeap(Heap());
    // Resize does not stand in for a first Allocate: on an empty block it fails with a code of its
    // own, distinct from running out of memory.
    EXPECT_EQ(block.Resize(100, true), ResultNotAllocated);
    EXPECT_EQ(block.Allocate(-5, true), ResultNoMemory);
    ASSERT_EQ(block.Allocate(100, true), ResultOk);
    void* data = block.GetData();
    EXPECT_EQ(block.Allocate(200, true), ResultAlreadyAllocated);
    EXPECT_EQ(block.GetData(), data);
    EXPECT_EQ(block.GetSize(), 100);
    // Resizing to zero succeeds and frees. The block is then back in its initial state, so the
    // next Resize answers ResultNotAllocated again.
    EXPECT_EQ(block.Resize(0, true), ResultOk);
    EXPECT_FALSE(block.IsAllocated());
    EXPECT_EQ(block.GetSize(), 0);
    EXPECT_EQ(block.Resize(100, true), ResultNotAllocated);
}

TEST_P(MemoryBlockSource, ResizeKeepsTheContentsAndZeroesWhatItAdds)
{
    MemoryBlock block;
    block.SetHeap(Heap());
    ASSERT_EQ(block.Allocate(300, false), ResultOk);
    std::memset(block.GetData(), 0xAB, 300);
    // Growing from 300 to 5000 bytes must carry over bytes 0 to 299 and zero 300 to 4999. The
    // first allocation was not cleared, so the pattern comes from the memset alone.
    ASSERT_EQ(block.Resize(5000, true), ResultOk);
    EXPECT_TRUE(AllBytesAre(block.GetData(), 0, 300, 0xAB));
    EXPECT_TRUE(AllBytesAre(block.GetData(), 300, 5000, 0));
    ASSERT_EQ(block.Resize(100, true), ResultOk);
    EXPECT_EQ(block.GetSize(), 100);
    EXPECT_TRUE(AllBytesAre(block.GetData(), 0, 100, 0xAB));
    // The heap counts the requested bytes of live blocks. Exactly 100 shows that the earlier 300
    // and 5000 byte areas were both given back.
    if (Heap()) {
        EXPECT_EQ(Heap()->GetUsedSize(), 100);
    }
}

TEST_P(MemoryBlockSource, TakeOverMovesTheMemoryAndCopyContentsCopiesWhatFits)
{
    MemoryBlock source, target;
    source.SetHeap(Heap());
    target.SetHeap(Heap());
    ASSERT_EQ(source.Allocate(64, false), ResultOk);
    std::memset(source.GetData(), 7, 64);
    ASSERT_EQ(target.Allocate(32, true), ResultOk);
    // The smaller size limits the copy: 32 of the 64 source bytes. The target started out cleared,
    // so the sevens can come from nowhere else.
    target.CopyContents(source);
    EXPECT_TRUE(AllBytesAre(target.GetData(), 0, 32, 7));

    void* data = source.GetData();
    // The pointer itself changes hands, without a copy, and the source ends up empty. The target
    // takes on the size of 64 as well.
    target.TakeOver(source);
    EXPECT_EQ(target.GetData(), data);
    EXPECT_EQ(target.GetSize(), 64);
    EXPECT_FALSE(source.IsAllocated());
    target.CopyContents(source); // the other is empty: nothing happens
    EXPECT_TRUE(AllBytesAre(target.GetData(), 0, 64, 7));
}

INSTANTIATE_TEST_SUITE_P(FromSystemAndHeap, MemoryBlockSource, ::testing::Bool(),
                         ::testing::PrintToStringParamName());

TEST(MemoryBlock, AFailedAllocationOrResizeLeavesTheBlockAsItWas)
{
    FakeSystemMemory system;
    SetMemoryLocking(true);
    MemoryBlock block;
    system.refuseCommit = true;
    EXPECT_EQ(block.Allocate(100, true), ResultNoMemory);
    EXPECT_FALSE(block.IsAllocated());
    system.refuseCommit = false;
    ASSERT_EQ(block.Allocate(100, false), ResultOk);
    std::memset(block.GetData(), 3, 100);
    ASSERT_TRUE(block.LockInRam());
    void* data = block.GetData();

    // The new memory is obtained before the old is unlocked or let go, so a refusal leaves
    // pointer, contents and lock untouched. Unlocking first would show up here as one unlock.
    system.refuseCommit = true;
    EXPECT_EQ(block.Resize(200, true), ResultNoMemory);
    EXPECT_EQ(block.GetData(), data);
    EXPECT_TRUE(AllBytesAre(data, 0, 100, 3));
    EXPECT_TRUE(block.IsLocked());
    EXPECT_EQ(system.unlocks, 0);

    system.refuseCommit = false;
    ASSERT_EQ(block.Resize(200, true), ResultOk);
    EXPECT_TRUE(block.IsLocked()) << "a locked block is locked again after a resize";
    // One lock comes from LockInRam and one from the resize, which unlocks the old memory once.
    // Free then brings the unlocks to two.
    EXPECT_EQ(system.locks, 2);
    EXPECT_EQ(system.unlocks, 1);
    block.Free();
    EXPECT_FALSE(block.IsLocked());
    EXPECT_EQ(system.unlocks, 2);
}

TEST(MemoryBlock, LockingFollowsThePolicyAndWarnsOncePerArming)
{
    FakeSystemMemory system;
    MessageCapture messages;
    MemoryBlock block;
    EXPECT_TRUE(block.LockInRam()) << "nothing allocated";
    ASSERT_EQ(block.Allocate(4096, true), ResultOk);

    // With locking switched off, LockInRam counts as a success although nothing is locked. Callers
    // must ask IsLocked to learn the real state.
    EXPECT_TRUE(block.LockInRam()) << "locking not enabled";
    EXPECT_EQ(system.locks, 0);
    EXPECT_FALSE(block.IsLocked());

    SetMemoryLocking(true);
    system.lockResult = os::LockResult::Failed;
    EXPECT_FALSE(block.LockInRam());
    EXPECT_FALSE(block.LockInRam());
    ASSERT_EQ(messages.texts.size(), 1u) << "later failures stay silent";
    EXPECT_EQ(messages.texts[0], WarningText);
    EXPECT_EQ(messages.icons[0], OV::GP::IconInformation);
    // Showing the warning uses up the pending flag, which is what keeps the second failure silent
    // until ArmLowMemoryWarning sets it again.
    EXPECT_FALSE(IsLowMemoryWarningPending());
    ArmLowMemoryWarning();
    EXPECT_FALSE(block.LockInRam());
    EXPECT_EQ(messages.texts.size(), 2u) << "armed again, the warning shows again";

    // The system's limit on locked memory turns locking off without a word.
    ArmLowMemoryWarning();
    system.lockResult = os::LockResult::Refused;
    // Unlike Failed, Refused counts as success: it clears the global setting and leaves the armed
    // warning unspent.
    EXPECT_TRUE(block.LockInRam());
    EXPECT_FALSE(IsMemoryLockingEnabled());
    EXPECT_FALSE(block.IsLocked());
    EXPECT_TRUE(IsLowMemoryWarningPending());
    EXPECT_EQ(messages.texts.size(), 2u);
    // Earlier attempts have already raised the counter, so it is compared with its present value:
    // once locking is off, the system is not asked again.
    int locks = system.locks;
    EXPECT_TRUE(block.LockInRam());
    EXPECT_EQ(system.locks, locks);
}

TEST(MemoryBlock, HeapChunksAreLockedWhenLockingIsEnabled)
{
    FakeSystemMemory system;
    MemoryHeap heap;
    heap.AddChunk(4096);
    EXPECT_EQ(system.locks, 0);
    SetMemoryLocking(true);
    // Enabling the setting does not reach back to the first chunk. Just this one is locked, so
    // releasing both chunks gives a single unlock.
    heap.AddChunk(4096);
    EXPECT_EQ(system.locks, 1);
    heap.ReleaseChunks();
    EXPECT_EQ(system.unlocks, 1);
}

TEST(MemoryBlock, MemoryFromTheSystemIsClearedByTheSystemAloneAndHeapBlocksByTheBlock)
{
    FakeSystemMemory system;
    // Fresh memory carries a mark in place of zeros, which makes a second, needless clearing
    // visible: it would wipe the mark.
    system.markFreshMemory = true;
    const auto mark = FakeSystemMemory::FreshMark;
    // Asked to be clear, memory from the system comes resident, and what the
    // system cleared is not cleared again (the mark stays), also where a
    // resize adds to it.
    MemoryBlock cleared;
    ASSERT_EQ(cleared.Allocate(3 * 4096, true), ResultOk);
    ASSERT_EQ(system.commits.size(), 1u);
    EXPECT_TRUE(system.commits[0].second);
    EXPECT_TRUE(AllBytesAre(cleared.GetData(), 0, 3 * 4096, mark));
    ASSERT_EQ(cleared.Resize(5 * 4096, true), ResultOk);
    ASSERT_EQ(system.commits.size(), 2u);
    EXPECT_TRUE(system.commits[1].second);
    // Just the added part, bytes 12288 to 20479, is checked here: the block relies on the system
    // for it and does not zero it itself.
    EXPECT_TRUE(AllBytesAre(cleared.GetData(), 3 * 4096, 5 * 4096, mark));
    // Without a clear the pages arrive on their first touch.
    MemoryBlock raw;
    ASSERT_EQ(raw.Allocate(4096, false), ResultOk);
    ASSERT_EQ(system.commits.size(), 3u);
    EXPECT_FALSE(system.commits[2].second);

    // A heap chunk comes the same way: resident, and untouched past the
    // allocator's block header, free-tree links and end marker.
    MemoryHeap heap;
    heap.AddChunk(65536);
    ASSERT_EQ(system.commits.size(), 4u);
    EXPECT_TRUE(system.commits[3].second);
    EXPECT_TRUE(AllBytesAre(heap.GetChunk(0)->GetData(), 48, 65536 - 16, mark));
    // A block carved from a chunk may hold what an earlier block left: a
    // clear is done there.
    MemoryBlock fromHeap;
    fromHeap.SetHeap(&heap);
    ASSERT_EQ(fromHeap.Allocate(1000, true), ResultOk);
    EXPECT_TRUE(AllBytesAre(fromHeap.GetData(), 0, 1000, 0));
}

TEST(HeapChunk, TheUsableAreaIsAlignedAndAHeapBlockNeedsNoRoomForAligning)
{
    HeapChunk fromSystem;
    ASSERT_EQ(fromSystem.Allocate(1000, true), ResultOk);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fromSystem.GetData()) % 16, 0u);
    EXPECT_EQ(fromSystem.GetSize(), 1000);
    // Memory from the system is asked for with 16 spare bytes, 1000 + 16, so that an aligned start
    // can be found inside it.
    EXPECT_EQ(fromSystem.GetRawSize(), 1016);

    MemoryHeap heap;
    HeapChunk fromHeap;
    fromHeap.SetHeap(&heap);
    ASSERT_EQ(fromHeap.Allocate(1000, true), ResultOk);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fromHeap.GetData()) % 16, 0u);
    // A heap block already starts on a 16-byte boundary, so the raw and the aligned pointer are
    // the same and no spare bytes are needed.
    EXPECT_EQ(fromHeap.GetRawData(), fromHeap.GetData());
    EXPECT_EQ(fromHeap.GetRawSize(), 1000);
    EXPECT_EQ(heap.GetUsedSize(), 1000) << "no 16-byte over-allocation";
    EXPECT_EQ(fromHeap.Allocate(10, true), ResultAlreadyAllocated);

    ASSERT_EQ(fromHeap.Resize(2000, true), ResultOk);
    EXPECT_EQ(fromHeap.GetSize(), 2000);
    EXPECT_EQ(fromHeap.GetData(), fromHeap.GetRawData());
    ASSERT_EQ(fromHeap.Resize(0, true), ResultOk);
    EXPECT_FALSE(fromHeap.IsAllocated());
    EXPECT_EQ(fromHeap.GetData(), nullptr);
    EXPECT_EQ(heap.GetUsedSize(), 0);
}

TEST(HeapChunk, CopiesAndTakeOverUseTheAlignedViews)
{
    HeapChunk a, b;
    ASSERT_EQ(a.Allocate(48, true), ResultOk);
    ASSERT_EQ(b.Allocate(32, true), ResultOk);
    std::memset(a.GetData(), 9, 48);
    b.CopyAlignedContents(a);
    EXPECT_TRUE(AllBytesAre(b.GetData(), 0, 32, 9));

    MemoryBlock plain;
    ASSERT_EQ(plain.Allocate(100, false), ResultOk);
    std::memset(plain.GetData(), 5, 100);
    a.CopyContents(plain);
    EXPECT_TRUE(AllBytesAre(a.GetData(), 0, 48, 5)) << "as much of the raw data as the aligned area holds";

    void* aligned = a.GetData();
    void* raw = a.GetRawData();
    b.TakeOver(a);
    EXPECT_EQ(b.GetData(), aligned);
    EXPECT_EQ(b.GetRawData(), raw);
    EXPECT_EQ(b.GetSize(), 48);
    // The aligned pointer lies inside the raw memory, so both must move together. The raw size is
    // 48 + 16 = 64.
    EXPECT_EQ(b.GetRawSize(), 64);
    EXPECT_FALSE(a.IsAllocated());
    EXPECT_EQ(a.GetRawData(), nullptr);
}

TEST(HeapChunk, SizesBeyond32BitsAreRefused)
{
    HeapChunk chunk;
    // The request itself fits in 32 bits, but with the 16 bytes for aligning it becomes
    // 2147483655, beyond INT32_MAX (2147483647).
    EXPECT_EQ(chunk.Allocate(INT32_MAX - 8, true), ResultNoMemory);
    EXPECT_EQ(chunk.Allocate(-1, true), ResultNoMemory);
    EXPECT_FALSE(chunk.IsAllocated());
}

TEST(MemoryBlock, DetachAndForeignOwnershipLeaveTheMemoryAlone)
{
    MemoryHeap heap;
    auto* block = new MemoryBlock(true);
    block->SetHeap(&heap);
    ASSERT_EQ(block->Allocate(100, true), ResultOk);
    // Detach makes the block forget its memory without freeing it, so the pointer has to be kept
    // here for the later heap.Free.
    void* data = block->GetData();
    block->Detach();
    EXPECT_FALSE(block->IsAllocated());
    delete block;
    EXPECT_EQ(heap.GetUsedSize(), 100) << "the memory still belongs to someone";
    // Needed for the next check too: without it the used size would read 150 instead of 50.
    heap.Free(data);

    auto* notOwning = new MemoryBlock(false);
    notOwning->SetHeap(&heap);
    ASSERT_EQ(notOwning->Allocate(50, true), ResultOk);
    data = notOwning->GetData();
    delete notOwning;
    EXPECT_EQ(heap.GetUsedSize(), 50) << "a block that does not own its memory leaves it";
    heap.Free(data);
}

} // namespace

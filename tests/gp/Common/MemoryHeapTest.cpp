// The heap's edge cases: request rounding and chunk growth, the tie rule and
// the one-unit surplus, chunk release, corruption reports, the PANIC report
// and the fixed heap.
#include "HeapWalker.h"
#include "MemoryTestSupport.h"

#include "gp/src/Memory/HeapChunk.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Takes a MemoryHeap through its limits and checks the pointers given, the chunk count, the block
// layout and the messages shown. Expected sizes rest on 16-byte units: a request takes its bytes
// plus 20, rounded up, and each chunk gives up another 16 at its end. Where a call must change
// nothing, the heap is walked before and after and the two pictures compared. Corruption and
// failed growth are reported as message boxes, or to a sink while one is set, and the heap stays
// usable afterwards.
const char* const CorruptionText = "ERROR: memory corruption!";
const char* const PanicText = "PANIC: could not allocate enough memory.\nApplication is likely to become unstable";

// A block's header is the 16 bytes just before the pointer the caller gets.
std::byte* HeaderOf(void* payload) { return static_cast<std::byte*>(payload) - 16; }

// Reads the block's length in 16-byte units from the second header word, with the top bit masked
// off. A request for 100 bytes gives (100 + 20) / 16, rounded up to 8.
uint32_t UnitsOf(void* payload)
{
    uint32_t word;
    std::memcpy(&word, HeaderOf(payload) + 4, 4);
    return word & 0x7FFFFFFFu;
}

void ExpectSamePicture(const heapwalk::Picture& before, const heapwalk::Picture& after)
{
    EXPECT_EQ(after.chunks, before.chunks);
    EXPECT_EQ(after.freeBySize, before.freeBySize);
    EXPECT_EQ(after.designated, before.designated);
}

TEST(MemoryHeap, EmptyAndNegativeRequestsGiveNullAndChangeNothing)
{
    MessageCapture messages;
    MemoryHeap heap;
    for (int32_t n : {0, -1, -16, INT32_MIN}) {
        EXPECT_EQ(heap.Allocate(n), nullptr) << n;
        EXPECT_EQ(heap.ChunkCount(), 0) << n;
    }
    MemoryBlock block;
    block.SetHeap(&heap);
    // For a block, allocating zero bytes is a failure, whereas resizing an allocated one to zero
    // succeeds.
    EXPECT_EQ(block.Allocate(0, true), ResultNoMemory);
    EXPECT_EQ(heap.ChunkCount(), 0);
    EXPECT_TRUE(messages.texts.empty());
}

TEST(MemoryHeap, RequestsAboveTheChunkSizeGetAChunkOfTheirOwn)
{
    struct Case {
        int32_t n;
        int32_t chunkBytes; // of the chunk added for it
    } cases[] = {
        {1048540, 1048576},  // fits a default chunk exactly: a default chunk
        {1048541, 1048592},  // n + 36 rounded up to 16
        {5000000, 5000048},
        {1048576, 1048624},
    };
    for (const Case& c : cases) {
        MemoryHeap heap;
        // Keeps the first chunk occupied, so even the request that would just fit an empty default
        // chunk needs a second one. It also lets the emptied second chunk go later, since another
        // remains.
        void* small = heap.Allocate(100);
        void* large = heap.Allocate(c.n);
        ASSERT_NE(large, nullptr) << c.n;
        ASSERT_EQ(heap.ChunkCount(), 2) << c.n;
        EXPECT_EQ(heap.GetChunk(1)->GetSize(), c.chunkBytes) << c.n;
        heapwalk::Picture picture = heapwalk::Walk(heap);
        EXPECT_EQ(picture.chunks[1].size(), 1u) << "one block fills the chunk, n = " << c.n;
        heap.Free(large);
        EXPECT_EQ(heap.ChunkCount(), 1) << "the emptied chunk is given back, n = " << c.n;
        heap.Free(small);
    }
}

TEST(MemoryHeap, RequestsBeyond32BitSizesAreRefusedQuietly)
{
    MessageCapture messages;
    MemoryHeap heap;
    // The second value fits until the overhead is added: 2147483607 + 36 is 2147483643, which
    // rounds up to 2147483648, one more than INT32_MAX. No chunk is tried, so no PANIC message
    // appears.
    for (int32_t n : {INT32_MAX, INT32_MAX - 40}) {
        EXPECT_EQ(heap.Allocate(n), nullptr) << n;
        EXPECT_EQ(heap.ChunkCount(), 0) << n;
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST(MemoryHeap, EqualSizeBlocksAreTakenLatestFirstAndTheTreeNodeLast)
{
    MemoryHeap heap;
    void* same[3];
    void* separators[3];
    for (int i = 0; i < 3; ++i) {
        same[i] = heap.Allocate(100);
        // A used block between the equal ones stops them from merging when freed, which would
        // leave one large block instead of three alike.
        separators[i] = heap.Allocate(40);
    }
    for (void* block : same)
        heap.Free(block);
    EXPECT_EQ(heap.Allocate(100), same[2]);
    EXPECT_EQ(heap.Allocate(100), same[1]);
    EXPECT_EQ(heap.Allocate(100), same[0]) << "the tree node itself comes last";
    heapwalk::Walk(heap);
    for (void* block : separators)
        heap.Free(block);
}

TEST(MemoryHeap, ASurplusOfOneUnitStaysInTheBlock)
{
    // A freed block of 5 units (60 bytes) at unit 4, between two used ones,
    // then a request for 5, 4 or 3 units.
    struct Case {
        int32_t n;
        uint32_t units;          // of the block given
        // 60 bytes need 5 units and fit exactly. 44 need 4, and the one unit over is too small for
        // a block, so it stays inside. 28 need 3, and the 2 left become a free block.
        uint32_t remainderUnits; // split off as the designated block; 0: none
    } cases[] = {{60, 5, 0}, {44, 5, 0}, {28, 3, 2}};
    for (const Case& c : cases) {
        MemoryHeap heap;
        void* before = heap.Allocate(40);
        void* freed = heap.Allocate(60);
        void* after = heap.Allocate(40);
        heap.Free(freed);
        void* given = heap.Allocate(c.n);
        ASSERT_EQ(given, freed) << c.n;
        EXPECT_EQ(UnitsOf(given), c.units) << c.n;
        heapwalk::Picture picture = heapwalk::Walk(heap);
        if (c.remainderUnits) {
            // The block before takes 4 units, so the given one starts at unit 4 and a remainder
            // after 3 units starts at unit 7.
            EXPECT_EQ(picture.designated, (heapwalk::Location{0, 4 + c.units})) << c.n;
            EXPECT_EQ(picture.chunks[0][2].units, c.remainderUnits) << c.n;
        } else {
            EXPECT_FALSE(picture.designated.has_value()) << c.n;
        }
        heap.Free(given);
        heap.Free(before);
        heap.Free(after);
    }
}

TEST(MemoryHeap, AnEmptiedChunkIsGivenBackOnlyWhenAnotherRemains)
{
    MemoryHeap heap;
    heap.SetDefaultChunkSize(65536);
    void* first = heap.Allocate(1000);
    void* second = heap.Allocate(100000);
    ASSERT_EQ(heap.ChunkCount(), 2);
    heap.Free(first);
    EXPECT_EQ(heap.ChunkCount(), 1) << "the first chunk went, the second holds a block";
    heap.Free(second);
    EXPECT_EQ(heap.ChunkCount(), 1) << "a heap's only chunk stays";
    heapwalk::Picture picture = heapwalk::Walk(heap);
    EXPECT_EQ(picture.chunks[0].size(), 1u);

    MemoryHeap fixed;
    fixed.SetDefaultChunkSize(4096);
    fixed.AddChunk(0);
    fixed.AddChunk(0);
    fixed.SetFixed(true);
    // 4000 bytes with overhead fill most of a 4096-byte chunk, so each of the two chunks ends up
    // with one block.
    void* blocks[2] = {fixed.Allocate(4000), fixed.Allocate(4000)};
    ASSERT_NE(blocks[0], nullptr);
    ASSERT_NE(blocks[1], nullptr);
    fixed.Free(blocks[0]);
    fixed.Free(blocks[1]);
    EXPECT_EQ(fixed.ChunkCount(), 2) << "a fixed heap keeps its chunks";
}

// Among many chunks each block is counted in its own chunk, a freed block
// gives back exactly its chunk whatever the order, pointers just outside a
// chunk's area are strays, and a chunk added after the last one went still
// joins the end of the list.
TEST(MemoryHeap, ManyChunksEachAnswerForTheirOwnBlocks)
{
    MessageCapture messages;
    MemoryHeap heap;
    heap.SetDefaultChunkSize(4096);
    heap.AddChunk(0);
    std::vector<void*> blocks;
    // Each size exceeds the 4096-byte default, so block i gets chunk i + 1; chunk 0 stays empty.
    // The sizes differ by 16, which lets the used bytes identify the block.
    for (int32_t i = 0; i < 40; ++i)
        blocks.push_back(heap.Allocate(8000 + 16 * i));
    ASSERT_EQ(heap.ChunkCount(), 41);
    for (int32_t i = 0; i < 40; ++i) {
        const HeapChunk* chunk = heap.GetChunk(i + 1);
        EXPECT_EQ(chunk->GetData(), HeaderOf(blocks[size_t(i)])) << i;
        EXPECT_EQ(chunk->UsedBytes(), 8000 + 16 * i) << i;
    }
    const heapwalk::Picture before = heapwalk::Walk(heap);
    for (int32_t i : {0, 17, 39}) {
        std::byte* area = static_cast<std::byte*>(heap.GetChunk(i + 1)->GetData());
        // The first stray lies before the area. For the second, the supposed header would begin
        // exactly where the area ends.
        for (std::byte* stray : {area - 16, area + heap.GetChunk(i + 1)->GetSize() + 16}) {
            messages.texts.clear();
            heap.Free(stray);
            ASSERT_EQ(messages.texts.size(), 1u) << i;
            EXPECT_EQ(messages.texts[0], CorruptionText) << i;
        }
    }
    ExpectSamePicture(before, heapwalk::Walk(heap));
    messages.texts.clear();

    std::vector<size_t> order(blocks.size());
    // 17 and 40 share no factor, so this visits each of the 40 indexes once in a scattered order:
    // 5, 22, 39, 16 and so on.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (i * 17 + 5) % order.size();
    int32_t chunks = heap.ChunkCount();
    for (size_t i : order) {
        const void* area = HeaderOf(blocks[i]);
        heap.Free(blocks[i]);
        --chunks;
        ASSERT_EQ(heap.ChunkCount(), chunks) << i;
        // The count alone would not show that the right chunk went, so the freed block's area must
        // be absent from the rest.
        for (int32_t c = 0; c < chunks; ++c)
            ASSERT_NE(heap.GetChunk(c)->GetData(), area) << i;
    }
    EXPECT_TRUE(messages.texts.empty());
    void* last = heap.Allocate(9000);
    ASSERT_EQ(heap.ChunkCount(), 2);
    EXPECT_EQ(heap.GetChunk(1)->GetData(), HeaderOf(last));
    heap.Free(last);
    EXPECT_EQ(heap.ChunkCount(), 1);
}

TEST(MemoryHeap, AFixedHeapAnswersNullWhenARequestDoesNotFit)
{
    MessageCapture messages;
    MemoryHeap heap;
    heap.SetDefaultChunkSize(4096);
    heap.AddChunk(0);
    heap.SetFixed(true);
    EXPECT_EQ(heap.Allocate(5000), nullptr);
    int served = 0;
    // A 100-byte block takes 128 bytes and the chunk has 4080 to give, which makes room for 31.
    // Running full ends the loop with null and without a message.
    while (heap.Allocate(100))
        ++served;
    EXPECT_GT(served, 20);
    EXPECT_EQ(heap.ChunkCount(), 1);
    EXPECT_TRUE(messages.texts.empty());
    heapwalk::Walk(heap);
}

TEST(MemoryHeap, AFixedHeapSizedByBlockBytesHoldsExactlyThoseBlocks)
{
    struct Case {
        int32_t bytes, count;
    };
    for (const Case& c : {Case{1, 1}, Case{12, 3}, Case{16, 64}, Case{24104, 64}, Case{67728, 5}}) {
        SCOPED_TRACE(c.bytes);
        // BlockBytes gives the rounded cost of one block and ChunkReserveBytes what the chunk
        // keeps for itself. The sum must be exact: the last block has to fit and one more must
        // not.
        const int64_t size = c.count * MemoryHeap::BlockBytes(c.bytes) + MemoryHeap::ChunkReserveBytes;
        MemoryHeap heap;
        heap.SetDefaultChunkSize(int32_t(size));
        heap.AddChunk(int32_t(size));
        heap.SetFixed(true);
        for (int32_t k = 0; k < c.count; ++k)
            ASSERT_NE(heap.Allocate(c.bytes), nullptr) << "block " << k;
        EXPECT_EQ(heap.Allocate(c.bytes), nullptr) << "no room for one more";
        heapwalk::Walk(heap);
    }
    EXPECT_EQ(0, MemoryHeap::BlockBytes(0));
}

TEST(MemoryHeap, FreeingNullDoesNothingAndFreeingAFreeBlockIsCorruption)
{
    MessageCapture messages;
    MemoryHeap heap;
    heap.Free(nullptr);
    EXPECT_EQ(heap.ChunkCount(), 0);
    EXPECT_TRUE(messages.texts.empty());

    // Free blocks of one size: a tree node, a list member and the designated
    // block; used separators keep them apart.
    void* blocks[6];
    for (void*& block : blocks)
        block = heap.Allocate(100);
    heap.Free(blocks[0]);
    heap.Free(blocks[2]);
    heap.Free(blocks[4]);
    heapwalk::Picture before = heapwalk::Walk(heap);
    // 100-byte blocks are 8 units long. Two of the three freed ones are listed under that size;
    // the third is the designated block, which is held apart.
    ASSERT_EQ(before.freeBySize[8].size(), 2u);
    struct Case {
        const char* kind;
        void* block;
    } cases[] = {{"tree node", blocks[0]}, {"list member", blocks[2]}, {"designated block", blocks[4]}};
    for (const Case& c : cases) {
        messages.texts.clear();
        // The block is already free, so this second Free must report it and leave the free lists
        // as they were; linking it in twice would change the picture.
        heap.Free(c.block);
        ASSERT_EQ(messages.texts.size(), 1u) << c.kind;
        EXPECT_EQ(messages.texts[0], CorruptionText) << c.kind;
        EXPECT_EQ(messages.icons[0], OV::GP::IconStop) << c.kind;
        ExpectSamePicture(before, heapwalk::Walk(heap));
    }
}

TEST(MemoryHeap, BrokenHeadersAndStrayPointersAreReportedAndLeftAlone)
{
    MessageCapture messages;
    MemoryHeap heap;
    void* a = heap.Allocate(100);
    void* b = heap.Allocate(100);
    heapwalk::Picture before = heapwalk::Walk(heap);
    int local = 0;

    std::byte* header = HeaderOf(a);
    uint32_t saved;
    std::memcpy(&saved, header + 4, 4);
    struct Case {
        const char* kind;
        void* pointer;
        uint32_t sizeWord; // written into a's header for the case
    } cases[] = {
        {"pointer outside every chunk", &local, saved},
        {"pointer inside a block", static_cast<char*>(b) + 16, saved},
        {"size word that does not match the next block", a, saved + 1},
        {"size word running out of the chunk", a, 0x7FFFFFF0u},
    };
    for (const Case& c : cases) {
        messages.texts.clear();
        std::memcpy(header + 4, &c.sizeWord, 4);
        heap.Free(c.pointer);
        // The true size word goes back before the walk, which would otherwise stumble over the
        // planted one. Any difference left in the picture is then the work of Free.
        std::memcpy(header + 4, &saved, 4);
        ASSERT_EQ(messages.texts.size(), 1u) << c.kind;
        EXPECT_EQ(messages.texts[0], CorruptionText) << c.kind;
        ExpectSamePicture(before, heapwalk::Walk(heap));
    }
    heap.Free(a);
    heap.Free(b);
}

TEST(MemoryHeap, AChunkThatCannotBeHadIsReportedAndTriedAgainLater)
{
    FakeSystemMemory system;
    MessageCapture messages;
    MemoryHeap heap;
    system.refuseCommit = true;
    EXPECT_EQ(heap.Allocate(100), nullptr);
    MemoryBlock block;
    block.SetHeap(&heap);
    EXPECT_EQ(block.Allocate(100, true), ResultNoMemory);
    EXPECT_EQ(heap.ChunkCount(), 0);
    // One message for the direct request and one for the block's: each failed growth is reported
    // anew, unlike the low-memory warning, which shows once per arming.
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[0], PanicText);
    EXPECT_EQ(messages.icons[0], OV::GP::IconStop);
    EXPECT_EQ(messages.buttons[0], std::vector<int>{OV::GP::AnswerOk});

    system.refuseCommit = false;
    EXPECT_EQ(block.Allocate(100, true), ResultOk);
    EXPECT_EQ(heap.ChunkCount(), 1);
}

TEST(MemoryHeap, MessagesGoToTheSinkWhileOneIsSet)
{
    FakeSystemMemory system;
    MessageCapture boxes;
    RecordingSink sink;
    MemoryHeap heap;
    system.refuseCommit = true;
    heap.Allocate(100);
    system.refuseCommit = false;
    void* block = heap.Allocate(100);
    // A used neighbour keeps the freed block from merging with the free rest of the chunk, so the
    // second Free below meets an intact but free block.
    heap.Allocate(100);
    heap.Free(block);
    heap.Free(block);
    SetMemoryLocking(true);
    system.lockResult = os::LockResult::Failed;
    // Zero asks for a chunk of the default size. Its failed lock gives the third message; the
    // chunk is wanted for nothing else.
    heap.AddChunk(0);

    EXPECT_TRUE(boxes.texts.empty());
    using Message = std::pair<std::string, int>;
    std::vector<Message> expected = {
        {PanicText, 2},
        {CorruptionText, 2},
        {"WARNING: memory is getting low.\nThis may cause dropouts or other artefacts!", 5},
    };
    EXPECT_EQ(sink.messages, expected);
}

TEST(MemoryHeap, ReleasedChunksLeaveNothingBehind)
{
    MemoryHeap heap;
    heap.SetDefaultChunkSize(8192);
    for (int i = 0; i < 50; ++i)
        heap.Allocate(300 + i);
    ASSERT_GT(heap.ChunkCount(), 1);
    // Done with blocks still live, whose pointers are dead from here on. The free tree and the
    // designated block must be reset too, or the next request would be served from released
    // memory.
    heap.ReleaseChunks();
    EXPECT_EQ(heap.ChunkCount(), 0);
    EXPECT_EQ(heap.GetTotalSize(), 0);
    EXPECT_EQ(heap.Allocator().Root(), nullptr);
    EXPECT_EQ(heap.Allocator().Designated(), nullptr);
    // Rebuilt the way an owner rebuilds a fixed heap.
    heap.AddChunk(4096);
    heap.SetFixed(true);
    void* block = heap.Allocate(1000);
    EXPECT_NE(block, nullptr);
    heapwalk::Walk(heap);
}

TEST(MemoryHeap, ChunksTooSmallForOneBlockAreNotAdded)
{
    MemoryHeap heap;
    // 16 bytes go to the end of the chunk, which leaves 32 bytes one unit, less than the smallest
    // block. With 48 bytes, 2 units remain and form a single free block.
    heap.AddChunk(32);
    EXPECT_EQ(heap.ChunkCount(), 0);
    heap.AddChunk(48);
    ASSERT_EQ(heap.ChunkCount(), 1);
    heapwalk::Picture picture = heapwalk::Walk(heap);
    EXPECT_EQ(picture.chunks[0], (std::vector<heapwalk::Block>{{0, 2, false, 0}}));
}

} // namespace

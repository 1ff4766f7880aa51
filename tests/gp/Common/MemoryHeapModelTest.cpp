// Random allocate, free and resize sequences on a heap, each step checked
// against the model (placement, free-block order, merging, chunk growth and
// release) and by the invariant walker.
#include "HeapModel.h"
#include "HeapWalker.h"

#include "gp/src/Memory/HeapChunk.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Common/ResultCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs the same random allocations, frees and resizes on a MemoryHeap and on a HeapModel, and
// compares the two after the steps. The model predicts whether a request succeeds and where it
// lands; the walker then turns the real heap into a picture that must equal the model's. Each live
// block is kept with its predicted location and the seed of its fill pattern, so damage by a
// neighbour is noticed when the block is next freed or resized. Both sides must see the same
// operations in the same order, or they drift apart.
struct LiveBlock {
    std::unique_ptr<MemoryBlock> block;
    heapwalk::Location at;
    uint8_t seed;
};

// Byte i holds seed + 7i modulo 256: seed 250 gives 250, 1, 8. The factor is odd, so the pattern
// repeats only every 256 bytes and a shifted copy is noticed.
void Fill(MemoryBlock& block, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(block.GetData());
    for (int32_t i = 0; i < block.GetSize(); ++i)
        bytes[i] = uint8_t(seed + i * 7);
}

// Takes its own length because after a resize just the part common to both sizes still holds the
// old pattern.
bool Holds(const MemoryBlock& block, uint8_t seed, int32_t bytes)
{
    const auto* data = static_cast<const uint8_t*>(block.GetData());
    for (int32_t i = 0; i < bytes; ++i)
        if (data[i] != uint8_t(seed + i * 7))
            return false;
    return true;
}

void ExpectPicture(const heapwalk::Picture& actual, const heapwalk::Picture& expected, int step)
{
    EXPECT_EQ(actual.chunks, expected.chunks) << "block layout after step " << step;
    EXPECT_EQ(actual.freeBySize, expected.freeBySize) << "free blocks by size after step " << step;
    EXPECT_EQ(actual.designated, expected.designated) << "designated block after step " << step;
}

class SizeSource {
public:
    explicit SizeSource(int32_t chunkBytes) : chunkBytes_(chunkBytes) {}

    int32_t operator()(std::mt19937& random)
    {
        // Few distinct sizes make same-size lists; 12 and 28 bytes leave a
        // one-unit surplus in a block freed by 13 or 29.
        static constexpr int32_t repeated[] = {1, 12, 13, 28, 29, 44, 100, 200, 1000};
        // Half the draws repeat a size, 35 in 100 are up to 3000 bytes, 10 go up to the largest
        // that fits a default chunk and 5 start there. With 16384-byte chunks that limit is 16348.
        // No size is below 1, so a resize never turns into a free.
        int kind = std::uniform_int_distribution<int>(0, 99)(random);
        if (kind < 50)
            return repeated[std::uniform_int_distribution<int>(0, 8)(random)];
        if (kind < 85)
            return std::uniform_int_distribution<int32_t>(1, 3000)(random);
        if (kind < 95)
            return std::uniform_int_distribution<int32_t>(3000, chunkBytes_ - 36)(random);
        return std::uniform_int_distribution<int32_t>(chunkBytes_ - 36, 3 * chunkBytes_)(random);
    }

private:
    int32_t chunkBytes_;
};

void RunSequence(MemoryHeap& heap, HeapModel& model, uint32_t seed, int steps)
{
    std::mt19937 random(seed);
    SizeSource nextSize(heap.GetDefaultChunkSize());
    std::vector<LiveBlock> live;

    // The EXPECT checks in ExpectPicture do not end this loop, so it stops itself at the first
    // failure; later steps would repeat the same mismatch.
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
        int action = std::uniform_int_distribution<int>(0, 99)(random);
        // Out of 100 draws 45 allocate, 35 free and 20 resize, so live blocks tend to pile up.
        // With none live the step must allocate, since the index draws below need a block.
        if (live.empty() || action < 45) {
            int32_t size = nextSize(random);
            auto block = std::make_unique<MemoryBlock>(true);
            block->SetHeap(&heap);
            std::optional<heapwalk::Location> expected = model.Allocate(size);
            int result = block->Allocate(size, false);
            ASSERT_EQ(result == ResultOk, expected.has_value()) << "step " << step << " size " << size;
            if (result == ResultOk) {
                // Places are compared as chunk and unit, not as addresses, because the model has
                // no real memory.
                ASSERT_EQ(heapwalk::Locate(heap, block->GetData()), expected) << "step " << step;
                uint8_t fill = uint8_t(random());
                Fill(*block, fill);
                live.push_back({std::move(block), *expected, fill});
            }
        } else if (action < 80) {
            size_t index = std::uniform_int_distribution<size_t>(0, live.size() - 1)(random);
            LiveBlock& victim = live[index];
            ASSERT_TRUE(Holds(*victim.block, victim.seed, victim.block->GetSize())) << "step " << step;
            // The location has to be read before the block is freed: afterwards the pointer is
            // gone and the chunk may be too.
            model.Free(*heapwalk::Locate(heap, victim.block->GetData()));
            victim.block->Free();
            live.erase(live.begin() + std::ptrdiff_t(index));
        } else {
            size_t index = std::uniform_int_distribution<size_t>(0, live.size() - 1)(random);
            LiveBlock& target = live[index];
            int32_t oldSize = target.block->GetSize();
            int32_t newSize = nextSize(random);
            heapwalk::Location old = *heapwalk::Locate(heap, target.block->GetData());
            // Allocates before freeing, as Resize does: the new block cannot use the room of the
            // old one, and a resize can fail even though that room would have sufficed. On failure
            // the old block stays in both.
            std::optional<heapwalk::Location> expected = model.Allocate(newSize);
            // Where the new block lands is checked through the picture below:
            // freeing the old block may give back a chunk and shift indexes.
            int result = target.block->Resize(newSize, true);
            ASSERT_EQ(result == ResultOk, expected.has_value()) << "step " << step;
            if (result != ResultOk)
                continue;
            model.Free(old);
            int32_t kept = std::min(oldSize, newSize);
            ASSERT_TRUE(Holds(*target.block, target.seed, kept)) << "step " << step;
            const auto* data = static_cast<const uint8_t*>(target.block->GetData());
            for (int32_t i = kept; i < newSize; ++i)
                ASSERT_EQ(data[i], 0) << "grown part not zeroed, step " << step;
            target.seed = uint8_t(random());
            Fill(*target.block, target.seed);
        }
        ASSERT_EQ(heap.ChunkCount(), model.ChunkCount()) << "step " << step;
        heapwalk::Picture picture = heapwalk::Walk(heap);
        ExpectPicture(picture, model.Expected(), step);
    }
    // Each block is located afresh, because freeing an earlier one may remove a chunk and renumber
    // those after it.
    for (LiveBlock& remaining : live) {
        model.Free(*heapwalk::Locate(heap, remaining.block->GetData()));
        remaining.block->Free();
    }
    heapwalk::Picture picture = heapwalk::Walk(heap);
    ExpectPicture(picture, model.Expected(), steps);
    EXPECT_EQ(heap.GetUsedSize(), 0);
}

class MemoryHeapModel : public ::testing::TestWithParam<uint32_t> {};

TEST_P(MemoryHeapModel, GrowingHeapFollowsTheModel)
{
    constexpr int32_t chunkBytes = 16384;
    MemoryHeap heap;
    heap.SetDefaultChunkSize(chunkBytes);
    HeapModel model(chunkBytes, false);
    RunSequence(heap, model, GetParam(), 3000);
    EXPECT_EQ(heap.ChunkCount(), 1) << "every chunk but one is given back once empty";
}

TEST_P(MemoryHeapModel, FixedHeapFollowsTheModel)
{
    // Sizes are drawn up to 196608 bytes, three times the one chunk, so refusals are part of these
    // runs.
    constexpr int32_t chunkBytes = 65536;
    MemoryHeap heap;
    heap.SetDefaultChunkSize(chunkBytes);
    heap.AddChunk(0);
    heap.SetFixed(true);
    HeapModel model(chunkBytes, true);
    model.AddChunk(0);
    RunSequence(heap, model, GetParam(), 3000);
    heapwalk::Picture picture = heapwalk::Walk(heap);
    ASSERT_EQ(picture.chunks.size(), 1u);
    EXPECT_EQ(picture.chunks[0].size(), 1u) << "all blocks merged back into one";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MemoryHeapModel, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         ::testing::PrintToStringParamName());

} // namespace

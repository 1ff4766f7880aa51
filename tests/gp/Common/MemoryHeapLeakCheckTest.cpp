// What a live heap block owns is reachable for the leak checker run while the
// block lives (as a fuzzer runs it after each input); what a block freed
// without its destructor owned, or a block whose chunk went, is still a leak.
#include "gp/src/Memory/LeakCheckRegions.h"
#include "gp/src/Memory/MemoryHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>

namespace {

struct TextOwner {
    std::unique_ptr<char[]> text = std::make_unique<char[]>(64);
};

// The address of a text kept where the checker does not read it as one.
constexpr uintptr_t Veil = 0x5a5a5a5a5a5a5a5aull;

// An owner at the start of a block of `bytes`; answers the text's veiled
// address, so that no stack slot of the test holds it.
[[gnu::noinline]] uintptr_t NewOwnerIn(MemoryHeap& heap, int32_t bytes, void*& block)
{
    block = heap.Allocate(bytes);
    if (!block)
        return 0;
    return reinterpret_cast<uintptr_t>((new (block) TextOwner)->text.get()) ^ Veil;
}

TEST(MemoryHeapLeakCheck, ALiveBlockKeepsWhatItOwnsAndAGoneOneDoesNot)
{
#ifndef VANTREL_LEAK_CHECK
    GTEST_SKIP() << "needs the leak checker";
#else
    constexpr int32_t ChunkBytes = 4096;
    enum class Gone { FreedInAKeptChunk, FreedWithItsOwnChunk, ChunksReleased };
    struct Case {
        const char* name;
        int32_t bytes;
        Gone gone;
    } cases[] = {
        {"a small block freed, its chunk kept", int32_t(sizeof(TextOwner)), Gone::FreedInAKeptChunk},
        {"a block with a chunk of its own freed", 2 * ChunkBytes, Gone::FreedWithItsOwnChunk},
        {"the chunks released under a live block", int32_t(sizeof(TextOwner)), Gone::ChunksReleased},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHeap heap;
        heap.SetDefaultChunkSize(ChunkBytes);
        heap.AddChunk(0);
        // A neighbour that lives on, so that the first chunk stays.
        void* neighbour = heap.Allocate(64);
        ASSERT_NE(neighbour, nullptr);
        void* block = nullptr;
        uintptr_t veiled = NewOwnerIn(heap, c.bytes, block);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(heap.ChunkCount(), c.gone == Gone::FreedWithItsOwnChunk ? 2 : 1);
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);

        // Gone as a faulty owner lets it go: without the destructor.
        if (c.gone == Gone::ChunksReleased)
            heap.ReleaseChunks();
        else
            heap.Free(block);
        block = nullptr;
        EXPECT_EQ(heap.ChunkCount(), c.gone == Gone::ChunksReleased ? 0 : 1);
        EXPECT_NE(__lsan_do_recoverable_leak_check(), 0);
        delete[] reinterpret_cast<char*>(veiled ^ Veil);
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
        if (c.gone != Gone::ChunksReleased)
            heap.Free(neighbour);
    }
#endif
}

} // namespace

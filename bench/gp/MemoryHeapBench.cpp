// Allocate and free on the best-fit heap against the C library's malloc:
// one block at a time, and a churn of random sizes over a set of live blocks.
// And the loads and frees of sample-sized blocks on a heap like the sample
// heap (2 MiB chunks, one kept), each block written whole as a load writes
// it, against mapping, writing and unmapping the same sizes. And the cost per
// block of many blocks that each take a chunk of their own (as samples larger
// than the sample heap's chunks do), loaded and freed, at growing counts:
// constant per block when finding a block's chunk does not walk every chunk.
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemorySystem.h"

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct HeapAllocator {
    explicit HeapAllocator(bool locked)
    {
        if (locked) {
            static const bool started = OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild) == 1;
            benchmark::DoNotOptimize(started);
            heap.CreateLock();
        }
        heap.AddChunk(0);
    }
    void* Allocate(int32_t bytes) { return heap.Allocate(bytes); }
    void Free(void* block) { heap.Free(block); }

    MemoryHeap heap;
};

struct MallocAllocator {
    void* Allocate(int32_t bytes) { return std::malloc(std::size_t(bytes)); }
    void Free(void* block) { std::free(block); }
};

template <typename Allocator>
void AllocateFreeOne(benchmark::State& state, Allocator& allocator)
{
    auto bytes = int32_t(state.range(0));
    for (auto _ : state) {
        void* block = allocator.Allocate(bytes);
        benchmark::DoNotOptimize(block);
        allocator.Free(block);
    }
    state.SetItemsProcessed(state.iterations());
}

// Keeps `live` blocks of random sizes up to `largest` bytes and replaces one
// at random per iteration.
template <typename Allocator>
void Churn(benchmark::State& state, Allocator& allocator)
{
    auto live = std::size_t(state.range(0));
    auto largest = int32_t(state.range(1));
    std::mt19937 random(7);
    std::vector<int32_t> sizes(4096);
    std::vector<std::size_t> slots(4096);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sizes[i] = std::uniform_int_distribution<int32_t>(16, largest)(random);
        slots[i] = std::uniform_int_distribution<std::size_t>(0, live - 1)(random);
    }
    std::vector<void*> blocks(live);
    for (std::size_t i = 0; i < live; ++i)
        blocks[i] = allocator.Allocate(sizes[i % sizes.size()]);
    std::size_t step = 0;
    for (auto _ : state) {
        std::size_t slot = slots[step % slots.size()];
        allocator.Free(blocks[slot]);
        blocks[slot] = allocator.Allocate(sizes[step % sizes.size()]);
        benchmark::DoNotOptimize(blocks[slot]);
        ++step;
    }
    for (void* block : blocks)
        allocator.Free(block);
    state.SetItemsProcessed(state.iterations());
}

void HeapAllocateFree(benchmark::State& state)
{
    HeapAllocator allocator(false);
    AllocateFreeOne(state, allocator);
}

void LockedHeapAllocateFree(benchmark::State& state)
{
    HeapAllocator allocator(true);
    AllocateFreeOne(state, allocator);
}

void MallocAllocateFree(benchmark::State& state)
{
    MallocAllocator allocator;
    AllocateFreeOne(state, allocator);
}

void HeapChurn(benchmark::State& state)
{
    HeapAllocator allocator(false);
    Churn(state, allocator);
}

void LockedHeapChurn(benchmark::State& state)
{
    HeapAllocator allocator(true);
    Churn(state, allocator);
}

void MallocChurn(benchmark::State& state)
{
    MallocAllocator allocator;
    Churn(state, allocator);
}

void HeapLoadFree(benchmark::State& state)
{
    auto bytes = int32_t(state.range(0));
    MemoryHeap heap;
    heap.SetDefaultChunkSize(SampleHeapChunkBytes);
    heap.AddChunk(0);
    // The kept chunk is busy, as the sample heap's is with the decode buffer.
    void* resident = heap.Allocate(SampleHeapChunkBytes * 3 / 4);
    for (auto _ : state) {
        void* block = heap.Allocate(bytes);
        std::memset(block, 1, std::size_t(bytes));
        benchmark::DoNotOptimize(block);
        heap.Free(block);
    }
    heap.Free(resident);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void MmapLoadFree(benchmark::State& state)
{
    auto bytes = std::size_t(state.range(0));
    for (auto _ : state) {
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::memset(block, 1, bytes);
        benchmark::DoNotOptimize(block);
        ::munmap(block, bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Args: the number of blocks, each twice the heap's small chunk size, all
// allocated and then all freed in the order they came.
void HeapOwnChunks(benchmark::State& state)
{
    constexpr int32_t ChunkBytes = 4096;
    const auto count = std::size_t(state.range(0));
    MemoryHeap heap;
    heap.SetDefaultChunkSize(ChunkBytes);
    heap.AddChunk(0);
    std::vector<void*> blocks(count);
    for (auto _ : state) {
        for (void*& block : blocks)
            block = heap.Allocate(2 * ChunkBytes);
        for (void* block : blocks)
            heap.Free(block);
    }
    state.counters["per block"] = benchmark::Counter(double(count) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One channel of ten seconds of 16-bit audio at 44.1 kHz, a block that fills
// a chunk, and one that needs a chunk larger than the default.
void SampleSizes(benchmark::internal::Benchmark* b) { b->Arg(882000)->Arg(2 << 20)->Arg(3 << 20)->Unit(benchmark::kMicrosecond); }

BENCHMARK(HeapAllocateFree)->Arg(64)->Arg(4096);
BENCHMARK(LockedHeapAllocateFree)->Arg(64)->Arg(4096);
BENCHMARK(MallocAllocateFree)->Arg(64)->Arg(4096);
BENCHMARK(HeapChurn)->Args({1000, 512})->Args({10000, 4096})->Args({2000, 65536});
BENCHMARK(LockedHeapChurn)->Args({1000, 512})->Args({10000, 4096})->Args({2000, 65536});
BENCHMARK(MallocChurn)->Args({1000, 512})->Args({10000, 4096})->Args({2000, 65536});
BENCHMARK(HeapLoadFree)->Apply(SampleSizes);
BENCHMARK(HeapOwnChunks)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(MmapLoadFree)->Apply(SampleSizes);

} // namespace

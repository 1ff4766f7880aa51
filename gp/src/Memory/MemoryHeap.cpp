#include "gp/src/Memory/MemoryHeap.h"

#include "gp/src/Memory/HeapChunk.h"
#include "gp/src/Memory/LeakCheckRegions.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "gp/src/Common/ResultCode.h"

#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr int64_t Unit = BlockAllocator::UnitBytes;
// One block of two units and the end marker.
constexpr int64_t SmallestChunk = 3 * Unit;
// The requested byte count stored at the end of every used block.
constexpr int64_t CountBytes = 4;

int64_t RoundUpToUnit(int64_t bytes) { return (bytes + Unit - 1) / Unit * Unit; }

std::byte* AreaOf(const HeapChunk* chunk) { return static_cast<std::byte*>(chunk->GetData()); }

bool Contains(const HeapChunk* chunk, const void* pointer)
{
    const std::byte* at = static_cast<const std::byte*>(pointer);
    return at >= AreaOf(chunk) && at < AreaOf(chunk) + chunk->GetSize();
}

// A chunk the heap took in whole (AddChunkLocked): the leak checker stops
// scanning it as the memory goes.
void DestroyChunk(HeapChunk* chunk)
{
    LeakCheck::RemoveRegion(AreaOf(chunk), std::size_t(chunk->GetSize()));
    delete chunk;
}

} // namespace

class MemoryHeap::Guard {
public:
    explicit Guard(OV::GP::CriticalSection& lock) : lock_(lock)
    {
        if (lock_.IsCreated())
            lock_.Enter();
    }
    ~Guard()
    {
        if (lock_.IsCreated())
            lock_.Leave();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    OV::GP::CriticalSection& lock_;
};

MemoryHeap::~MemoryHeap()
{
    ReleaseChunksLocked();
    lock_.Destroy();
}

void MemoryHeap::CreateLock() { lock_.Create(); }

void* MemoryHeap::Allocate(int32_t n)
{
    PendingMemoryMessages messages;
    void* payload;
    {
        Guard guard(lock_);
        payload = AllocateLocked(n, messages);
    }
    messages.Show();
    return payload;
}

void MemoryHeap::Free(void* payload)
{
    if (!payload)
        return;
    PendingMemoryMessages messages;
    {
        Guard guard(lock_);
        FreeLocked(payload, messages);
    }
    messages.Show();
}

void MemoryHeap::AddChunk(int32_t bytes)
{
    PendingMemoryMessages messages;
    {
        Guard guard(lock_);
        AddChunkLocked(bytes, messages);
    }
    messages.Show();
}

void MemoryHeap::ReleaseChunks()
{
    Guard guard(lock_);
    ReleaseChunksLocked();
}

int64_t MemoryHeap::GetTotalSize() const
{
    Guard guard(lock_);
    int64_t total = 0;
    for (ChunkNode* node = chunks_; node; node = node->next)
        total += node->chunk->GetSize();
    return total;
}

int64_t MemoryHeap::BlockBytes(int64_t n) { return n > 0 ? RoundUpToUnit(n + CountBytes) + Unit : 0; }

int64_t MemoryHeap::GetUsedSize() const
{
    Guard guard(lock_);
    int64_t used = 0;
    for (ChunkNode* node = chunks_; node; node = node->next)
        used += node->chunk->UsedBytes();
    return used;
}

int MemoryHeap::ChunkCount() const
{
    Guard guard(lock_);
    int count = 0;
    for (ChunkNode* node = chunks_; node; node = node->next)
        ++count;
    return count;
}

const HeapChunk* MemoryHeap::GetChunk(int index) const
{
    Guard guard(lock_);
    ChunkNode* node = chunks_;
    while (node && index-- > 0)
        node = node->next;
    return node ? node->chunk : nullptr;
}

void MemoryHeap::NoteCorruption(PendingMemoryMessages& messages)
{
    if (allocator_.TakeCorruption())
        messages.Add(MemoryMessage::Corruption);
}

MemoryHeap::ChunkNode** MemoryHeap::FindNode(const void* payload)
{
    auto after = chunksByArea_.upper_bound(static_cast<const std::byte*>(payload));
    if (after == chunksByArea_.begin())
        return nullptr;
    ChunkNode* node = std::prev(after)->second;
    return Contains(node->chunk, payload) ? node->link : nullptr;
}

void* MemoryHeap::AllocateLocked(int64_t n, PendingMemoryMessages& messages)
{
    if (n <= 0)
        return nullptr;
    int64_t need = n + CountBytes;
    if (need > int64_t(defaultChunkSize_) - 2 * Unit) {
        // A chunk of its own: exactly one block and the end marker.
        int64_t chunkBytes = RoundUpToUnit(need + 2 * Unit);
        if (fixed_ || chunkBytes > INT32_MAX)
            return nullptr;
        AddChunkLocked(chunkBytes, messages);
    } else if (need > Unit * allocator_.GetLargestFree() - 2 * Unit) {
        // Two units of reserve: a new chunk may come although a free block
        // would just fit.
        if (fixed_)
            return nullptr;
        AddChunkLocked(0, messages);
    }
    std::byte* payload = allocator_.Allocate(uint32_t((need + Unit - 1) / Unit));
    NoteCorruption(messages);
    if (!payload)
        return nullptr;
    std::byte* header = payload - Unit;
    uint32_t units;
    std::memcpy(&units, header + 4, sizeof units);
    uint32_t count = uint32_t(n);
    std::memcpy(header + units * Unit - CountBytes, &count, sizeof count);
    if (ChunkNode** link = FindNode(payload)) {
        ++(*link)->chunk->blockCount_;
        (*link)->chunk->usedBytes_ += count;
    }
    return payload;
}

void MemoryHeap::FreeLocked(void* pointer, PendingMemoryMessages& messages)
{
    // Only a used block inside one of this heap's chunks is handed to the
    // allocator: a stray pointer must not make it write elsewhere.
    ChunkNode** link = FindNode(pointer);
    std::byte* payload = static_cast<std::byte*>(pointer);
    HeapChunk* chunk = link ? (*link)->chunk : nullptr;
    int64_t offset = chunk ? payload - AreaOf(chunk) : 0;
    uint32_t units = 0;
    if (chunk && offset % Unit == 0 && offset >= Unit)
        std::memcpy(&units, payload - Unit + 4, sizeof units);
    units &= 0x7FFFFFFFu;
    // The block and the header behind it must lie inside the chunk.
    if (units < 2 || offset + units * Unit > chunk->GetSize()) {
        messages.Add(MemoryMessage::Corruption);
        return;
    }
    uint32_t count;
    std::memcpy(&count, payload - Unit + units * Unit - CountBytes, sizeof count);
    bool freed = allocator_.Free(payload);
    NoteCorruption(messages);
    if (!freed)
        return;
    // Nothing of the allocator's lies in the payload right after a free: the
    // block is either the one set aside for the next allocation or part of
    // the free block before it.
    LeakCheck::ClearFreed(payload, std::size_t(units - 1) * Unit);
    --chunk->blockCount_;
    chunk->usedBytes_ -= count;

    if (chunk->blockCount_ != 0 || fixed_ || !chunks_->next ||
        int64_t(allocator_.EndReachedUnits()) != chunk->GetSize() / Unit)
        return;
    bool released = allocator_.ReleaseRegion(allocator_.EndReachedUnits());
    NoteCorruption(messages);
    if (!released)
        return;
    ChunkNode* node = *link;
    *link = node->next;
    if (node->next)
        node->next->link = link;
    else
        tail_ = link;
    chunksByArea_.erase(AreaOf(node->chunk));
    DestroyChunk(node->chunk);
    delete node;
}

void MemoryHeap::AddChunkLocked(int64_t bytes, PendingMemoryMessages& messages)
{
    if (bytes <= 0)
        bytes = defaultChunkSize_;
    // A region must hold at least one block and its end marker.
    if (bytes < SmallestChunk || bytes > INT32_MAX)
        return;
    HeapChunk* chunk = new (std::nothrow) HeapChunk(true);
    ChunkNode* node = new (std::nothrow) ChunkNode{chunk, nullptr, nullptr};
    if (!chunk || !node || chunk->Allocate(int32_t(bytes), true) != ResultOk || !IndexChunk(node)) {
        delete chunk;
        delete node;
        messages.Add(MemoryMessage::ChunkRefused);
        return;
    }
    chunk->LockInRam(messages);
    LeakCheck::AddRegion(AreaOf(chunk), std::size_t(chunk->GetSize()));
    *tail_ = node;
    node->link = tail_;
    tail_ = &node->next;
    allocator_.AddRegion(AreaOf(chunk), uint32_t(chunk->GetSize() / Unit));
}

bool MemoryHeap::IndexChunk(ChunkNode* node)
{
    try {
        chunksByArea_.emplace(AreaOf(node->chunk), node);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void MemoryHeap::ReleaseChunksLocked()
{
    while (ChunkNode* node = chunks_) {
        chunks_ = node->next;
        DestroyChunk(node->chunk);
        delete node;
    }
    chunksByArea_.clear();
    tail_ = &chunks_;
    // The allocator must not remember blocks in memory that is gone, so the
    // heap can be given chunks again.
    allocator_.Reset();
}

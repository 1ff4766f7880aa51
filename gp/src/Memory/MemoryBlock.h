#pragma once
// One block of raw memory, taken either straight from the system (committed
// read-write pages, optionally locked in RAM) or from a MemoryHeap.

#include <cstdint>

class MemoryHeap;
class PendingMemoryMessages;

class MemoryBlock {
public:
    // ownsMemory: the destructor frees the memory.
    explicit MemoryBlock(bool ownsMemory = true);
    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    // Forgets data and size without freeing: someone else owns the memory now.
    virtual void Detach();
    virtual ~MemoryBlock();
    virtual bool IsAllocated() const;
    // Later allocations come from this heap (null: from the system). Call it
    // while the block is empty.
    virtual void SetHeap(MemoryHeap* heap);
    virtual void* GetData() const { return data_; }
    virtual void* GetRawData() const { return data_; }
    virtual int32_t GetSize() const { return size_; }
    virtual int32_t GetRawSize() const { return size_; }
    // ResultOk, ResultNoMemory, or ResultAlreadyAllocated (nothing changes).
    // Does not lock; callers lock with LockInRam.
    virtual int Allocate(int32_t size, bool zeroFill);
    // Always moves the contents to new memory. ResultOk, ResultNoMemory (the
    // old contents stay), or ResultNotAllocated. A new size of 0 frees.
    virtual int Resize(int32_t newSize, bool zeroFill);
    virtual void Free();
    // Frees own memory and takes the other's; the heap, the locked flag and
    // the ownership stay this block's own, so both must draw on the same heap.
    virtual void TakeOver(MemoryBlock& other);
    // Copies as much of the other's contents as fits when both are allocated.
    virtual void CopyContents(const MemoryBlock& other);

    // True when the pages are now locked, or when locking is not enabled. A
    // system that refuses to lock this much turns locking off quietly; a lock
    // that fails otherwise shows the low-memory warning once.
    bool LockInRam();
    void Unlock();

    MemoryHeap* GetHeap() const { return heap_; }
    bool IsLocked() const { return locked_; }

protected:
    MemoryHeap* heap_ = nullptr;
    bool locked_ = false;
    void* data_ = nullptr;
    int32_t size_ = 0;
    bool ownsMemory_;

private:
    friend class MemoryHeap;
    bool LockInRam(PendingMemoryMessages& messages);
};

#pragma once
// A fixed-capacity pool of engine records (event records and voices), so
// that the audio thread never waits for the general memory manager. The
// records live in zero-filled blocks on the engine memory heap; each record
// carries its trailer {poolFree, poolIndex, previous, next}. Records in use
// form a list in allocation order (oldest first). Allocation searches
// round-robin for the first free record from the search index on, so a
// released record is reused only after the search has passed every later
// index. A full pool answers null at once, from its in-use count, without a
// search: the caller drops what it wanted to create.
//
// A record type derives from PoolTrailer and provides Init(index), which marks
// the record free with the index and both links null and resets its payload.
// Records with a new mark (isNew) get it set by the allocation, so that a
// later pass of the event loops can visit only the records created since.
// Those are the end of the in-use list, from the first record allocated
// since the pool's last visit of its new records: such a pass walks them
// alone, not the whole pool.

#include "engine/kernels/ModelAllocation.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <cstdint>
#include <new>
#include <type_traits>

template <typename Record>
class RecordPool {
    static_assert(std::is_trivially_destructible_v<Record>, "pool records are never destroyed one by one");

public:
    RecordPool() = default;
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    ~RecordPool() { Clear(); }

    // Frees every block; the pool is empty with capacity 0.
    void Clear()
    {
        if (first_ != nullptr) {
            FreeBlockChain(first_);
            DeleteModelObject(first_);
        }
        first_ = nullptr;
        head_ = tail_ = nullptr;
        firstNew_ = nullptr;
        searchIndex_ = 0;
        count_ = 0;
        capacity_ = 0;
    }

    // An empty pool of capacity records in one block. False (and an empty
    // pool) when the heap cannot supply the block.
    bool Create(int32_t capacity)
    {
        Clear();
        PoolBlock* block = CreateBlock(0, capacity);
        if (block == nullptr)
            return false;
        first_ = block;
        capacity_ = capacity;
        return true;
    }

    // Makes the pool hold capacity records while none is in use: growing
    // appends a block for the new records, shrinking frees the blocks past
    // the one that holds record capacity - 1 (that one is kept whole; the
    // capacity bounds the search). False, with the pool unchanged, when the
    // heap cannot supply a new block.
    bool Resize(int32_t capacity)
    {
        if (capacity < 0)
            capacity = 0;
        if (first_ == nullptr)
            return Create(capacity);
        if (capacity > capacity_) {
            PoolBlock* block = CreateBlock(capacity_, capacity - capacity_);
            if (block == nullptr)
                return false;
            PoolBlock* last = first_;
            while (last->next != nullptr)
                last = last->next;
            last->next = block;
        } else if (capacity < capacity_) {
            PoolBlock* keep = first_;
            for (int32_t sum = keep->count; sum < capacity && keep->next != nullptr; sum += keep->count)
                keep = keep->next;
            if (keep->next != nullptr) {
                FreeBlockChain(keep->next);
                DeleteModelObject(keep->next);
                keep->next = nullptr;
            }
        }
        capacity_ = capacity;
        if (searchIndex_ >= capacity_)
            searchIndex_ = 0;
        return true;
    }

    // The first free record, appended to the in-use list; null when the
    // pool is full (nothing changes then).
    Record* Allocate()
    {
        // A script may ask a full pool again and again in one block: the
        // refusal must cost no walk of the records.
        if (count_ >= capacity_)
            return nullptr;
        if (head_ == nullptr) {
            Record* record = ElementAt(0);
            searchIndex_ = 1 % capacity_;
            head_ = tail_ = record;
            Take(record);
            return record;
        }
        Record* record = FindFree(searchIndex_, capacity_);
        if (record == nullptr)
            record = FindFree(0, searchIndex_);
        if (record == nullptr)
            return nullptr;
        record->previous = tail_;
        record->next = nullptr;
        tail_->next = record;
        tail_ = record;
        searchIndex_ = (record->poolIndex + 1) % capacity_;
        Take(record);
        return record;
    }

    // Unlinks the record and marks it free. A record that is already free
    // is left alone: releasing it twice must not take another count off the
    // pool nor touch the list.
    void Release(Record* record)
    {
        if (record->poolFree)
            return;
        if (count_ > 0)
            --count_;
        if (record == firstNew_)
            firstNew_ = record->next;
        Unlink(record);
        record->previous = nullptr;
        record->next = nullptr;
        record->poolFree = 1;
    }

    // Moves a record of the in-use list to just before another one.
    void MoveBefore(Record* record, Record* position)
    {
        if (record == position || record->next == position)
            return;
        Unlink(record);
        record->previous = position->previous;
        record->next = position;
        if (position->previous != nullptr)
            position->previous->next = record;
        else
            head_ = record;
        position->previous = record;
        // The new records need no longer be the end of the list: the next
        // visit of them walks it all.
        if (firstNew_ != nullptr)
            firstNew_ = head_;
    }

    // Calls visit(record) for every record in use, in list order; the
    // visitor may release the record it is given.
    template <typename Visit>
    void ForEach(Visit visit)
    {
        for (Record* record = head_; record != nullptr;) {
            Record* next = record->next;
            visit(record);
            record = next;
        }
    }

    // Calls visit(record) for every record allocated since the last call
    // (or ForgetNew), in list order; the visitor may release the record it
    // is given. Records moved within the list are all visited again.
    template <typename Visit>
    void ForEachNew(Visit visit)
    {
        Record* record = firstNew_;
        firstNew_ = nullptr;
        while (record != nullptr) {
            Record* next = record->next;
            visit(record);
            record = next;
        }
    }
    // The records allocated so far count as visited by ForEachNew.
    void ForgetNew() { firstNew_ = nullptr; }

    // Marks every record free and empties the list.
    void ReleaseAll()
    {
        for (Record* record = head_; record != nullptr;) {
            Record* next = record->next;
            record->previous = nullptr;
            record->next = nullptr;
            record->poolFree = 1;
            record = next;
        }
        head_ = tail_ = nullptr;
        firstNew_ = nullptr;
        searchIndex_ = 0;
        count_ = 0;
    }

    // Record i of the blocks; no range check: callers pass 0..capacity - 1.
    Record* ElementAt(int32_t index) const
    {
        PoolBlock* block = first_;
        while (index >= block->count) {
            index -= block->count;
            block = block->next;
        }
        return block->GetRecord(index);
    }

    Record* GetHead() const { return head_; }
    Record* GetTail() const { return tail_; }
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetSearchIndex() const { return searchIndex_; }
    bool IsEmpty() const { return head_ == nullptr; }
    int32_t GetBlockCount() const
    {
        int32_t n = 0;
        for (PoolBlock* block = first_; block != nullptr; block = block->next)
            ++n;
        return n;
    }

    // Set by every allocation; the event loops clear it before a pass and
    // repeat the pass when it was set again.
    bool newEntries = false;

private:
    // Takes the record out of the in-use list; its own links are left as
    // they were.
    void Unlink(Record* record)
    {
        if (record->previous != nullptr)
            record->previous->next = record->next;
        if (record->next != nullptr)
            record->next->previous = record->previous;
        if (head_ == record)
            head_ = record->next;
        if (tail_ == record)
            tail_ = record->previous;
    }

    // One link of the chain: memory for count records on the engine memory
    // heap, and the next link.
    class PoolBlock : public MemoryBlock {
    public:
        PoolBlock() : MemoryBlock(true) { SetHeap(ModelHeap); }
        Record* GetRecord(int32_t i) const { return static_cast<Record*>(GetData()) + i; }

        int32_t count = 0;
        PoolBlock* next = nullptr;
    };

    // A block of count initialised records numbered from firstIndex; null
    // when the heap has no room.
    static PoolBlock* CreateBlock(int32_t firstIndex, int32_t count)
    {
        PoolBlock* block = NewModelObject<PoolBlock>();
        if (block == nullptr)
            return nullptr;
        int64_t bytes = int64_t(count) * int64_t(sizeof(Record));
        if (count > 0 && (bytes > INT32_MAX || block->Allocate(int32_t(bytes), true) != ResultOk)) {
            DeleteModelObject(block);
            return nullptr;
        }
        block->count = count;
        for (int32_t i = 0; i < count; ++i)
            (new (block->GetRecord(i)) Record())->Init(firstIndex + i);
        return block;
    }

    // Frees the block's memory and destroys every later block.
    static void FreeBlockChain(PoolBlock* block)
    {
        block->Free();
        block->count = 0;
        if (block->next != nullptr) {
            FreeBlockChain(block->next);
            DeleteModelObject(block->next);
            block->next = nullptr;
        }
    }

    // The first free record with an index in from..to - 1, or null.
    Record* FindFree(int32_t from, int32_t to) const
    {
        int32_t base = 0;
        for (PoolBlock* block = first_; block != nullptr && base < to; base += block->count, block = block->next) {
            int32_t end = base + block->count < to ? base + block->count : to;
            for (int32_t i = from > base ? from : base; i < end; ++i) {
                Record* record = block->GetRecord(i - base);
                if (record->poolFree)
                    return record;
            }
        }
        return nullptr;
    }

    void Take(Record* record)
    {
        record->poolFree = 0;
        if constexpr (requires { record->isNew; })
            record->isNew = 1;
        ++count_;
        newEntries = true;
        if (firstNew_ == nullptr)
            firstNew_ = record;
    }

    PoolBlock* first_ = nullptr;
    Record* head_ = nullptr;
    Record* tail_ = nullptr;
    // The first record of the list allocated since the last visit of the
    // new ones; all after it are newer.
    Record* firstNew_ = nullptr;
    int32_t searchIndex_ = 0;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

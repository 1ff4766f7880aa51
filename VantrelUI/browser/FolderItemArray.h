#pragma once
// The buffer into which the engine copies the listing of a converter
// location or of a container folder: the browser's records in one memory
// block. Records are constructed when they come into use and destroyed
// when they go; when the block grows, shrinks or a record is removed, the
// records are moved by assignment into their new places, never copied as
// bytes, since each holds a path that owns memory.
//
// Without capacity management the block holds exactly the records created.
// With it the block keeps room for a power-of-two multiple of the minimum
// capacity: it doubles as records are added and halves once at most half of
// it is used, never below the minimum.

#include "formats/containers/ContainerBrowserListing.h"
#include "gp/src/Memory/MemoryBlock.h"

#include <cstdint>

class FolderItemArray {
public:
    // No capacity management.
    FolderItemArray();
    // Capacity management with this smallest capacity (records).
    explicit FolderItemArray(int32_t minimumCapacity);
    FolderItemArray(const FolderItemArray&) = delete;
    FolderItemArray& operator=(const FolderItemArray&) = delete;
    ~FolderItemArray() { Clear(); }

    int32_t GetCount() const { return count_; }
    // The records the block has room for; the count without management.
    int32_t GetCapacity() const { return managed_ ? capacity_ : count_; }
    bool IsManaged() const { return managed_; }
    // Null for an index outside 0..count - 1.
    BrowserListEntry* GetItem(int32_t index) const;
    // Record 0 of count records in a row; null when empty.
    BrowserListEntry* GetData() const { return static_cast<BrowserListEntry*>(block_.GetData()); }

    // ResultAlreadyAllocated while records exist. Otherwise makes n
    // zero-filled records with empty paths. ResultOk, or ResultNoMemory
    // (also for a negative n or one the block cannot hold) with nothing
    // changed.
    int Create(int32_t n);
    // Destroys record i and moves the later records down; nothing for an
    // index out of range.
    void Remove(int32_t index);
    // Keeps the first min(n, count) records, destroys the rest and makes
    // the new ones empty. ResultOk, or ResultNoMemory with nothing changed.
    int SetCount(int32_t n);
    // Destroys every record and frees the block; the capacity goes back to
    // the minimum.
    void Clear();

private:
    // Moves the first kept records into a new zero-filled block with room
    // for that many records, destroys the constructed ones left behind and
    // frees the old block. ResultNoMemory changes nothing.
    int Reallocate(int32_t room, int32_t kept, int32_t constructed);
    void ConstructRecords(int32_t from, int32_t to);
    void DestroyRecords(int32_t from, int32_t to);
    // The managed capacity that holds n records, from the current one.
    int32_t GrownCapacity(int32_t n) const;
    int32_t ShrunkCapacity(int32_t n) const;

    MemoryBlock block_;
    bool managed_;
    int32_t minimum_;
    int32_t capacity_;
    int32_t count_ = 0;
};

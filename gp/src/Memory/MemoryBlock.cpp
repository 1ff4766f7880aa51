#include "gp/src/Memory/MemoryBlock.h"

#include "gp/src/Memory/MemoryHeap.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Memory/SystemMemory.h"

#include <algorithm>
#include <cstring>

MemoryBlock::MemoryBlock(bool ownsMemory) : ownsMemory_(ownsMemory) {}

MemoryBlock::~MemoryBlock()
{
    // A derived block has already freed through its own Free; this one only
    // sees what is left.
    if (ownsMemory_)
        MemoryBlock::Free();
}

void MemoryBlock::Detach()
{
    data_ = nullptr;
    size_ = 0;
}

bool MemoryBlock::IsAllocated() const { return data_ != nullptr; }

void MemoryBlock::SetHeap(MemoryHeap* heap) { heap_ = heap; }

int MemoryBlock::Allocate(int32_t size, bool zeroFill)
{
    if (IsAllocated())
        return ResultAlreadyAllocated;
    if (size <= 0)
        return ResultNoMemory;
    // Pages from the system come cleared; asked to be clear they come
    // resident as well, which keeps their first touch (and its page fault)
    // away from the audio thread. Only a heap block may hold old data.
    void* memory = heap_ ? heap_->Allocate(size) : SystemMemory().commit(std::size_t(size), zeroFill);
    if (!memory)
        return ResultNoMemory;
    if (zeroFill && heap_)
        std::memset(memory, 0, std::size_t(size));
    data_ = memory;
    size_ = size;
    return ResultOk;
}

int MemoryBlock::Resize(int32_t newSize, bool zeroFill)
{
    if (!IsAllocated())
        return ResultNotAllocated;
    if (newSize == 0) {
        Free();
        return ResultOk;
    }
    if (newSize < 0)
        return ResultNoMemory;
    void* memory = heap_ ? heap_->Allocate(newSize) : SystemMemory().commit(std::size_t(newSize), zeroFill);
    if (!memory)
        return ResultNoMemory;
    std::size_t kept = std::size_t(std::min(size_, newSize));
    std::memcpy(memory, data_, kept);
    if (zeroFill && heap_ && newSize > size_)
        std::memset(static_cast<char*>(memory) + kept, 0, std::size_t(newSize) - kept);
    void* old = data_;
    int32_t oldSize = size_;
    bool wasLocked = locked_;
    if (heap_) {
        data_ = memory;
        size_ = newSize;
        heap_->Free(old);
    } else {
        // The old pages stay locked until the new ones have taken over, so a
        // failed resize leaves the block as locked as it was.
        Unlock();
        SystemMemory().release(old, std::size_t(oldSize));
        data_ = memory;
        size_ = newSize;
        if (wasLocked)
            LockInRam();
    }
    return ResultOk;
}

void MemoryBlock::Free()
{
    if (!data_)
        return;
    if (heap_) {
        heap_->Free(data_);
    } else {
        Unlock();
        SystemMemory().release(data_, std::size_t(size_));
    }
    data_ = nullptr;
    size_ = 0;
}

void MemoryBlock::TakeOver(MemoryBlock& other)
{
    Free();
    data_ = other.GetRawData();
    size_ = other.GetRawSize();
    other.Detach();
}

void MemoryBlock::CopyContents(const MemoryBlock& other)
{
    if (!IsAllocated() || !other.IsAllocated())
        return;
    std::memcpy(data_, other.GetRawData(), std::size_t(std::min(size_, other.GetRawSize())));
}

bool MemoryBlock::LockInRam()
{
    PendingMemoryMessages messages;
    bool locked = LockInRam(messages);
    messages.Show();
    return locked;
}

bool MemoryBlock::LockInRam(PendingMemoryMessages& messages)
{
    if (!IsAllocated() || !IsMemoryLockingEnabled())
        return true;
    switch (SystemMemory().lock(data_, std::size_t(size_))) {
    case os::LockResult::Locked:
        locked_ = true;
        return true;
    case os::LockResult::Refused:
        // This process may not lock that much: run unlocked, without alarm.
        SetMemoryLocking(false);
        return true;
    case os::LockResult::Failed:
        break;
    }
    locked_ = false;
    if (TakeLowMemoryWarning())
        messages.Add(MemoryMessage::LowMemory);
    return false;
}

void MemoryBlock::Unlock()
{
    if (!locked_)
        return;
    SystemMemory().unlock(data_, std::size_t(size_));
    locked_ = false;
}

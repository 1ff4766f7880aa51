/*
 * Carves fixed-size records out of pages and hands them out from a free chain in each page. A page
 * is in the list of all pages and, while it has a free element, also in the available list.
 * Allocate takes from the back of the available list, and Free finds the page through the word
 * stored in front of the record. Init must come before Allocate, and after Release the pool can be
 * initialised again. LockedFixedPool adds a lock that its clients take around these calls.
 */
#include "gp/src/Common/FixedPool.h"

#include "gp/src/Common/CriticalSection.h"

#include <algorithm>

namespace OV::GP {

// A page: this header, then the elements at stride intervals. An element in
// use holds its page's address in its first header word; a free element holds
// the next free element there.
struct FixedPool::Page {
    Page* previous;
    Page* next;
    Page* previousAvailable;
    Page* nextAvailable;
    // Null once the page is full; such a page is not in the available list.
    void* freeHead;
    int32_t used;
    int32_t count;
};

namespace {
constexpr int Word = sizeof(void*);
constexpr int AlignedBoundary = 32;
constexpr int NoLimit = 0x10000000;

// Works for a multiple that is no power of two as well: RoundUp(13, 8) is 20 / 8 * 8 = 16.
int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }
} // namespace

int FixedPool::Init(int elementSize, int firstCount, int pageByteLimit, uint32_t flags)
{
    if (initialised_)
        return 1;
    flags_ = flags;
    bool aligned = (flags & Aligned) != 0;
    pageHeaderSize_ = aligned ? RoundUp(sizeof(Page), AlignedBoundary) : RoundUp(sizeof(Page), Word);
    elementHeaderSize_ = aligned ? AlignedBoundary : Word;
    elementSize_ = elementSize;
    int perElement = std::max(elementSize + elementHeaderSize_, Word);
    stride_ = RoundUp(perElement, aligned ? AlignedBoundary : Word);
    int limit = pageByteLimit > 0 ? pageByteLimit : NoLimit;
    // Uses the size before rounding: a 20-byte record with an 8-byte header and a limit of 1024
    // gives 1024 / 28 = 36 elements. The minimum of 1 lets a record larger than the limit still
    // get a page. firstCount is not held to this maximum.
    maximumPageCount_ = std::max(limit / perElement, 1);
    totalBytes_ = 0;
    nextPageCount_ = largestPageCount_ = firstCount;
    initialised_ = true;
    // A failure is not reported here: Init still answers 1, and the next Allocate tries to add the
    // page again.
    AddPage();
    return 1;
}

bool FixedPool::AddPage()
{
    if (!initialised_ || nextPageCount_ <= 0)
        return false;
    if ((flags_ & SinglePage) && pages_.front)
        return false;
    bool aligned = (flags_ & Aligned) != 0;
    // Multiplied in 64 bits, so a large count cannot overflow int. The extra 32 bytes leave room
    // to move the first element up to a boundary.
    int64_t bytes = pageHeaderSize_ + int64_t(nextPageCount_) * stride_ + (aligned ? AlignedBoundary : 0);
    void* memory = nullptr;
    try {
        memory = AllocateRaw(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!memory)
        return false;

    auto* page = static_cast<Page*>(memory);
    *page = Page{nullptr, nullptr, nullptr, nullptr, nullptr, 0, nextPageCount_};
    totalBytes_ += bytes;
    PushFront(pages_, page, false);
    PushFront(available_, page, true);
    if (!firstPage_)
        firstPage_ = page;

    auto first = reinterpret_cast<uintptr_t>(page) + pageHeaderSize_;
    // The raw block may start off a 32-byte boundary. With a 64-byte page header, a page at 0x1010
    // has its first element at 0x1050, moved up to 0x1060. The element header is 32 bytes too, so
    // the record behind it is also aligned.
    if (aligned)
        first = (first + AlignedBoundary - 1) & ~uintptr_t(AlignedBoundary - 1);
    // Chained so that the last element is the head and the first ends the chain.
    void* chain = nullptr;
    for (int i = 0; i < page->count; ++i) {
        auto* element = reinterpret_cast<void**>(first + uintptr_t(i) * stride_);
        *element = chain;
        chain = element;
    }
    page->freeHead = chain;

    largestPageCount_ = std::max(largestPageCount_, page->count);
    // Page sizes double up to the maximum: a first count of 16 and a maximum of 100 give 16, 32,
    // 64, 100. The test fails only after a first page larger than the maximum, and the count then
    // stays as it is.
    if (nextPageCount_ >= largestPageCount_)
        nextPageCount_ = std::min(nextPageCount_ * 2, maximumPageCount_);
    return true;
}

// The size argument is ignored; each record has the size given to Init.
void* FixedPool::Allocate(std::size_t)
{
    // Pages in the available list have at least one free element, so only an empty list calls for
    // a new page.
    if (!available_.back && !AddPage())
        throw PoolExhausted();
    Page* page = available_.back;
    auto* element = static_cast<void**>(page->freeHead);
    page->freeHead = *element;
    *element = page;
    // A full page leaves the list here, which keeps freeHead non-null for the next Allocate.
    if (++page->used == page->count)
        Unlink(available_, page, true);
    return reinterpret_cast<char*>(element) + elementHeaderSize_;
}

void FixedPool::Free(void* record)
{
    if (!record)
        return;
    // The header word holds the page address only while the record is in use. The next steps
    // overwrite it with the chain link, so a record must come from this pool and be freed once.
    auto* element = reinterpret_cast<void**>(static_cast<char*>(record) - elementHeaderSize_);
    auto* page = static_cast<Page*>(*element);
    *element = page->freeHead;
    page->freeHead = element;
    // Must be tested before the count drops: only a page that was full is missing from the
    // available list.
    if (page->used == page->count)
        PushFront(available_, page, true);
    --page->used;
    // The first page stays even when empty, so a pool that goes back and forth between none and
    // one record does not return to the heap each time.
    if (page->used == 0 && page != firstPage_) {
        bool aligned = (flags_ & Aligned) != 0;
        totalBytes_ -= pageHeaderSize_ + int64_t(page->count) * stride_ + (aligned ? AlignedBoundary : 0);
        // Takes back the last doubling: with pages of 16 and 32 the next count is 64, and freeing
        // the page of 32 makes it 32 again.
        if (page->count >= largestPageCount_)
            nextPageCount_ = largestPageCount_;
        Unlink(pages_, page, false);
        Unlink(available_, page, true);
        FreeRaw(page);
    }
}

// Frees the pages whether or not records are still in use, so pointers to records are invalid
// afterwards. A second call does nothing.
void FixedPool::Release()
{
    if (!initialised_)
        return;
    while (Page* page = pages_.front) {
        Unlink(pages_, page, false);
        FreeRaw(page);
    }
    available_ = {};
    firstPage_ = nullptr;
    totalBytes_ = 0;
    initialised_ = false;
}

int FixedPool::PageCount() const
{
    int count = 0;
    for (Page* page = pages_.front; page; page = page->next)
        ++count;
    return count;
}

void* FixedPool::AllocateRaw(std::size_t bytes) { return ::operator new(bytes); }

void FixedPool::FreeRaw(void* memory) { ::operator delete(memory); }

void FixedPool::PushFront(PageList& list, Page* page, bool available)
{
    Page*& previous = available ? page->previousAvailable : page->previous;
    Page*& next = available ? page->nextAvailable : page->next;
    previous = nullptr;
    next = list.front;
    if (list.front)
        (available ? list.front->previousAvailable : list.front->previous) = page;
    else
        list.back = page;
    list.front = page;
}

void FixedPool::Unlink(PageList& list, Page* page, bool available)
{
    Page*& previous = available ? page->previousAvailable : page->previous;
    Page*& next = available ? page->nextAvailable : page->next;
    // The only page of a list has no neighbours, so the front pointer must tell it from an
    // unlinked page.
    bool linked = previous || next || list.front == page;
    if (!linked)
        return;
    if (previous)
        (available ? previous->nextAvailable : previous->next) = next;
    else
        list.front = next;
    if (next)
        (available ? next->previousAvailable : next->previous) = previous;
    else
        list.back = previous;
    previous = next = nullptr;
}

LockedFixedPool::LockedFixedPool() : lock_(nullptr) {}

// The base destructor frees no pages, so they are released here along with the lock.
LockedFixedPool::~LockedFixedPool() { Release(); }

int LockedFixedPool::Init(int elementSize, int firstCount, int pageByteLimit, uint32_t flags)
{
    // A repeated Init keeps the existing lock.
    if (!lock_) {
        lock_ = new CriticalSectionRecord{};
        lock_->mutex.Init();
        lock_->initialised = 1;
    }
    return FixedPool::Init(elementSize, firstCount, pageByteLimit, flags);
}

void LockedFixedPool::Release()
{
    // No client may hold the lock or wait for it now, since it is destroyed right after the pages.
    FixedPool::Release();
    if (lock_)
        lock_->mutex.Destroy();
    delete lock_;
    lock_ = nullptr;
}

// Valid only between Init and Release; outside them lock_ is null.
void LockedFixedPool::Enter() { lock_->mutex.Lock(); }

void LockedFixedPool::Leave() { lock_->mutex.Unlock(); }

} // namespace OV::GP

#pragma once
// Pools of fixed-size records carved from pages, so that creating and
// destroying small objects (lock records, region rectangles) does not touch
// the heap for each record.

#include <cstddef>
#include <cstdint>
#include <new>

namespace OV::GP {

struct CriticalSectionRecord;

// Thrown when a pool cannot add a page.
class PoolExhausted : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

class FixedPool {
public:
    enum Flags : uint32_t {
        SinglePage = 1u << 0, // no page is added once one exists
        Aligned = 1u << 2,    // elements on 32-byte boundaries
    };

    FixedPool() = default;
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;
    virtual ~FixedPool() = default;

    // elementSize: bytes per record; firstCount: elements of the first page;
    // pageByteLimit: caps the elements of one page (0 or less: 0x10000000).
    // Does nothing and answers 1 when already initialised.
    int Init(int elementSize, int firstCount, int pageByteLimit, uint32_t flags);
    // Throws PoolExhausted when no page can be added.
    void* Allocate(std::size_t size);
    void Free(void* record);
    void Release();

    bool IsInitialised() const { return initialised_; }
    int Stride() const { return stride_; }
    int NextPageCount() const { return nextPageCount_; }
    int LargestPageCount() const { return largestPageCount_; }
    int MaximumPageCount() const { return maximumPageCount_; }
    int64_t TotalBytes() const { return totalBytes_; }
    int PageCount() const;

protected:
    virtual void* AllocateRaw(std::size_t bytes);
    virtual void FreeRaw(void* memory);

private:
    struct Page;
    struct PageList {
        Page* front = nullptr;
        Page* back = nullptr;
    };

    bool AddPage();
    static void PushFront(PageList& list, Page* page, bool available);
    static void Unlink(PageList& list, Page* page, bool available);

    int elementSize_ = 0;
    int stride_ = 0;
    int nextPageCount_ = 0;
    int largestPageCount_ = 0;
    int maximumPageCount_ = 0;
    int64_t totalBytes_ = 0;
    int pageHeaderSize_ = 0;
    int elementHeaderSize_ = 0;
    uint32_t flags_ = 0;
    PageList pages_;
    PageList available_;
    Page* firstPage_ = nullptr;
    bool initialised_ = false;
};

// A pool with a lock of its own. The pool never takes the lock itself:
// every client holds it around Allocate and Free.
class LockedFixedPool : public FixedPool {
public:
    LockedFixedPool();
    ~LockedFixedPool() override;

    int Init(int elementSize, int firstCount, int pageByteLimit, uint32_t flags);
    void Release();

    void Enter();
    void Leave();

private:
    CriticalSectionRecord* lock_;
};

} // namespace OV::GP

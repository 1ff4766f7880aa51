/*
 * Lends out lock records from one shared pool, which must be set up before the first Create and
 * outlive the last Destroy.
 */
#include "gp/src/Common/CriticalSection.h"

#include "gp/src/Common/FixedPool.h"

#include <new>

namespace OV::GP {

namespace {
LockedFixedPool recordPool;
constexpr int FirstPageRecords = 40;
constexpr int PageByteLimit = 20480;
} // namespace

int InitCriticalSectionPool()
{
    return recordPool.Init(sizeof(CriticalSectionRecord), FirstPageRecords, PageByteLimit, 0);
}

void ReleaseCriticalSectionPool() { recordPool.Release(); }

int CriticalSection::Create()
{
    // A repeated call keeps the existing record, so its mutex is not initialised twice.
    if (record_)
        return 1;
    void* memory;
    {
        ScopedLock lock(recordPool);
        memory = recordPool.Allocate(sizeof(CriticalSectionRecord));
    }
    record_ = new (memory) CriticalSectionRecord{};
    record_->mutex.Init();
    record_->initialised = 1;
    return 1;
}

void CriticalSection::Destroy()
{
    if (!record_)
        return;
    if (record_->initialised) {
        record_->initialised = 0;
        record_->mutex.Destroy();
    }
    {
        // Freed only after the mutex is destroyed, because another Create may then take the same
        // memory.
        ScopedLock lock(recordPool);
        recordPool.Free(record_);
    }
    record_ = nullptr;
}

} // namespace OV::GP

/*
 * Keeps the table of system calls in use behind one pointer, which falls back to the system's own
 * table and so is never null.
 */
#include "gp/src/Memory/SystemMemory.h"

namespace {

// The minimum is dropped, as the platform call takes only the upper limit.
bool AllowWorkingSet(uint64_t, uint64_t maximum) { return os::AllowLockedMemory(maximum); }

constexpr SystemMemoryCalls systemCalls = {
    &os::CommitMemory, &os::ReleaseMemory,    &os::LockMemory,
    &os::UnlockMemory, &os::InstalledMemory, &AllowWorkingSet,
};

const SystemMemoryCalls* current = &systemCalls;

} // namespace

const SystemMemoryCalls& SystemMemory() { return *current; }

void SetSystemMemoryCalls(const SystemMemoryCalls* calls) { current = calls ? calls : &systemCalls; }

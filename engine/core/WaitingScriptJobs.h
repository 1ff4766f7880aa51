#pragma once
// The script jobs the audio thread could not post because another thread
// held the job table, oldest first, until a later call hands them on; a job
// whose entry other threads' posts took meanwhile waits for the next one. Once
// one waits, every later job of the audio thread's scripts waits behind it,
// so that the worker gets them in the order the scripts posted them. Only
// the audio thread changes the list; it is a fixed ring, made with the
// engine, and never allocates. The rack slots its patch loads are for count
// as loading from the moment they wait, as a posted load's slot does, so
// that the events a script holds back for its load wait for it too.

#include "engine/core/ParameterJobs.h"
#include "engine/model/InstrumentRack.h"

#include <atomic>
#include <cstdint>

class WaitingScriptJobs {
public:
    // Room for as many jobs as the table has entries: a job that waits here
    // holds a place that its post, had it waited for the lock, would have
    // taken in the table.
    static constexpr int32_t Capacity = ParameterJobCount;

    // False when the jobs in the table and those waiting here fill the
    // table's entries: the job is dropped, as a post to a full table drops
    // it.
    bool Add(const ScriptJob& job, int32_t jobsInTable)
    {
        if (count_ == Capacity || jobsInTable + count_ >= ParameterJobCount)
            return false;
        jobs_[(head_ + count_) % Capacity] = job;
        ++count_;
        if (const int32_t slot = LoadedSlot(job); slot >= 0 && loadsPerSlot_[slot]++ == 0)
            loadingSlots_.fetch_or(uint64_t(1) << slot, std::memory_order_release);
        return true;
    }
    bool Empty() const { return count_ == 0; }
    // The oldest job; the list must not be empty.
    const ScriptJob& Front() const { return jobs_[head_]; }
    // Called once the oldest job is in the table: a posted load's slot is
    // marked loading by the table before its mark here goes.
    void DropFront()
    {
        if (const int32_t slot = LoadedSlot(jobs_[head_]); slot >= 0 && --loadsPerSlot_[slot] == 0)
            loadingSlots_.fetch_and(~(uint64_t(1) << slot), std::memory_order_release);
        head_ = (head_ + 1) % Capacity;
        --count_;
    }
    // Bit n for rack slot n while a patch load for it waits here; read by
    // the event processing on any thread.
    uint64_t LoadingSlots() const { return loadingSlots_.load(std::memory_order_acquire); }

private:
    // The rack slot a patch load is for; -1 for every other job.
    static int32_t LoadedSlot(const ScriptJob& job)
    {
        const bool rackSlot = job.firstIndex >= 0 && job.firstIndex < InstrumentRack::SlotCount;
        return job.kind == JobLoadPatch && rackSlot ? job.firstIndex : -1;
    }

    ScriptJob jobs_[Capacity];
    int32_t head_ = 0;
    int32_t count_ = 0;
    int32_t loadsPerSlot_[InstrumentRack::SlotCount] = {};
    std::atomic<uint64_t> loadingSlots_{0};
};

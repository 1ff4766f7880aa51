#pragma once
// The script jobs the audio thread could not post because another thread
// held the job table, oldest first, until a later call hands them on. Once
// one waits, every later job of the audio thread's scripts waits behind it,
// so that the worker gets them in the order the scripts posted them. Only
// the audio thread touches the list; it is a fixed ring, made with the
// engine, and never allocates.

#include "engine/core/ParameterJobs.h"

#include <cstdint>

class WaitingScriptJobs {
public:
    // Other threads hold the table's lock only for a post, a cancel or a
    // step of the worker's sweep, so a few jobs wait at most.
    static constexpr int32_t Capacity = 64;

    // False when the list is full: the job is dropped, as a full table drops
    // it.
    bool Add(const ScriptJob& job)
    {
        if (count_ == Capacity)
            return false;
        jobs_[(head_ + count_) % Capacity] = job;
        ++count_;
        return true;
    }
    bool Empty() const { return count_ == 0; }
    // The oldest job; the list must not be empty.
    const ScriptJob& Front() const { return jobs_[head_]; }
    void DropFront()
    {
        head_ = (head_ + 1) % Capacity;
        --count_;
    }

private:
    ScriptJob jobs_[Capacity];
    int32_t head_ = 0;
    int32_t count_ = 0;
};

#pragma once
// Parameter writes of automation that came on threads other than the audio
// thread, waiting for the audio thread's next render call. Any number of
// threads add; only the audio thread takes, oldest first. A fixed ring of
// cells, each with its own sequence number: adding claims a cell with one
// compare-exchange and publishes it with a store, so neither side ever
// waits for the other or allocates. A full ring refuses the write.

#include "engine/parametertable/ParameterWriteCall.h"

#include <atomic>
#include <cstdint>

class AutomationWriteRing {
public:
    static constexpr uint32_t Capacity = 1024;

    AutomationWriteRing();
    AutomationWriteRing(const AutomationWriteRing&) = delete;
    AutomationWriteRing& operator=(const AutomationWriteRing&) = delete;

    // Any thread. False when every cell holds a write not yet taken.
    bool Add(const ParameterWriteCall& call);
    // The audio thread: the oldest published write, or null; it stays in
    // the ring until DropFront.
    const ParameterWriteCall* Front() const;
    void DropFront();

private:
    static_assert((Capacity & (Capacity - 1)) == 0, "the position is masked into the ring");

    struct Cell {
        // pos: free for the write at position pos; pos + 1: holds it.
        std::atomic<uint32_t> sequence{0};
        ParameterWriteCall call;
    };

    Cell cells_[Capacity];
    std::atomic<uint32_t> addPosition_{0};
    uint32_t takePosition_ = 0;
};

#pragma once
// Counts the messages the module's heaps report while it lives (a block
// freed twice shows as corruption in our own heap, which the address
// sanitizer does not see).

#include "gp/src/Memory/MemoryPolicy.h"

#include <atomic>

class CountingMemorySink final : public MemoryMessageSink {
public:
    CountingMemorySink() { SetMemoryMessageSink(this); }
    ~CountingMemorySink() { SetMemoryMessageSink(nullptr); }
    CountingMemorySink(const CountingMemorySink&) = delete;
    CountingMemorySink& operator=(const CountingMemorySink&) = delete;
    void ShowMessage(const char*, int) override { ++messages; }
    std::atomic<int> messages{0};
};

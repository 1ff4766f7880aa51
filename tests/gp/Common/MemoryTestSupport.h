#pragma once
// Test doubles for the memory layer: a message presenter that records what
// would be shown, and system calls that can refuse memory or locks.

#include "gp/src/Memory/MemoryPolicy.h"
#include "gp/src/Memory/SystemMemory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Records every message box (answering with a chosen answer) while alive.
class MessageCapture {
public:
    explicit MessageCapture(int answer = -1);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<std::string> texts;
    std::vector<std::vector<int>> buttons;
    std::vector<int> defaults;
    std::vector<int> icons;
};

// Records what reaches the message sink while it is installed.
class RecordingSink : public MemoryMessageSink {
public:
    RecordingSink() { SetMemoryMessageSink(this); }
    ~RecordingSink() { SetMemoryMessageSink(nullptr); }
    void ShowMessage(const char* text, int iconCode) override { messages.emplace_back(text, iconCode); }

    std::vector<std::pair<std::string, int>> messages;
};

// System calls that pass through to the real ones unless told otherwise;
// installed while alive, together with a clean memory policy.
class FakeSystemMemory {
public:
    FakeSystemMemory();
    ~FakeSystemMemory();
    FakeSystemMemory(const FakeSystemMemory&) = delete;
    FakeSystemMemory& operator=(const FakeSystemMemory&) = delete;

    bool refuseCommit = false;
    // Every commit granted: its byte count and whether it was to be resident.
    std::vector<std::pair<std::size_t, bool>> commits;
    // Fills committed memory with FreshMark, so that a test sees whether
    // anyone cleared memory that the system had cleared already.
    bool markFreshMemory = false;
    static constexpr uint8_t FreshMark = 0xA5;
    os::LockResult lockResult = os::LockResult::Locked;
    uint64_t installed = 0;
    // Working-set sizes (minimum, maximum) asked for, and which one succeeds
    // (by its position; -1: none).
    std::vector<std::pair<uint64_t, uint64_t>> workingSets;
    int acceptWorkingSet = -1;
    int locks = 0;
    int unlocks = 0;
};

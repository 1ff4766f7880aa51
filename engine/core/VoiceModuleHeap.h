#pragma once
// The engine's voice module heap: one fixed-size heap out of which every
// playing voice takes the block for its own copies of its modulators, its
// group's source module and its insert modules. Its size follows the
// instruments in the rack; when the size changes while voices hold blocks,
// their blocks move into the new heap and their pointers follow.

#include <cstdint>
#include <functional>

class MemoryHeap;
class VoiceModuleDemand;
struct Voice;

namespace OV::GP {
class CriticalSection;
}

class VoiceModuleHeap {
public:
    static constexpr int64_t MinimumBytes = 1048576;

    VoiceModuleHeap() = default;
    VoiceModuleHeap(const VoiceModuleHeap&) = delete;
    VoiceModuleHeap& operator=(const VoiceModuleHeap&) = delete;
    ~VoiceModuleHeap();

    // The bytes the rack's voices may need: per slot, the largest per-voice
    // module memory of its groups plus the per-voice memory of the last
    // surround panner found among their insert slots (each a block as the
    // heap cuts it, and the chunk's reserve once), times the voice limit
    // of a bank (state 2) or of the program-0 instrument of a single-program
    // slot (state 1), each limit taken within 0 and the voice pool's size,
    // and in all no more than the pool's voices at the largest such need;
    // at least 1 MB, a multiple of 16, and at most what one heap chunk can
    // hold.
    static int64_t ComputeSize(const VoiceModuleDemand& demand);

    // Gives the heap the size the rack needs. A new heap replaces the old one
    // under the engine lock; every copy the active voices (the list from
    // activeVoices on) hold is cloned to the same place in a block of the new
    // heap and destroyed in place in the old one; a surround panner copy's
    // work memory moves into the new heap with its contents. When a block
    // does not fit into the new heap nothing changes and the answer is false.
    bool Resize(const VoiceModuleDemand& demand, OV::GP::CriticalSection& engineLock, Voice* activeVoices);
    // The same with the list's head read under the engine lock.
    bool Resize(const VoiceModuleDemand& demand, OV::GP::CriticalSection& engineLock,
                const std::function<Voice*()>& activeVoices);

    // None before the first sizing.
    MemoryHeap* GetHeap() const { return heap_; }

private:
    MemoryHeap* heap_ = nullptr;
};

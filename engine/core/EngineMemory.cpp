// The engine's pooled voices, its per-block scratch memory and the memory of
// direct-from-disk playback, whose pages are backed once the engine loads
// its first streamed sample.
#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "VantrelUI/base/Preferences.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/MessageBox.h"
#include "platform/os/VirtualMemory.h"

#include <algorithm>
#include <optional>

namespace {

constexpr uint32_t EasyModeUnit = 768;
constexpr int32_t EasyModeBaseUnits = 16384;
constexpr double EasyModeScale = 2.1046605603448276e-6;
constexpr int32_t EasyModeSlotBase = 49152;
constexpr int64_t SegmentGuardBytes = 128;

} // namespace

void Engine::AllocateVoices()
{
    EngineBase::AllocateVoices();
    std::lock_guard<std::mutex> guard(streamServeMutex);
    voicePool.Resize(GetMaxVoiceCount());
    ResizeVoiceModuleHeap();
}

void Engine::AllocateScratchMemory()
{
    scratchMemory.SetHeap(ModelHeap);
    if (scratchMemory.Allocate(ScratchBytes, true) != ResultOk)
        return;
    auto* base = static_cast<uint8_t*>(scratchMemory.GetData());
    for (int i = 0; i < 4; ++i)
        scratchAreas[i] = base + ScratchAreaOffsets[i];
}

DfdGeometry Engine::ComputeDfdEasyModeGeometry(uint32_t budgetBytes)
{
    uint32_t a = budgetBytes / EasyModeUnit;
    // Budgets below 12 MB give x below -1 rather than a wrapped count.
    double x = (double(a) - double(EasyModeBaseUnits)) * 2.0 * EasyModeScale - 1.0;
    double t = x >= 0.0 ? x * x : x * x * x;
    double r = (t + 1.0) * 288.0 + 0.5;
    int32_t l = r < 1.0 ? 0 : int32_t(r);
    return {int32_t(a / uint32_t(l + 64)), int32_t(EasyModeUnit) * l + EasyModeSlotBase};
}

void Engine::AllocateDfdMemory(bool suspend)
{
    if (dfdBinding == nullptr || !dfdBinding->IsReady())
        return;
    const Preferences& preferences = GetPreferences();
    if (preferences.dfdEasyMode) {
        DfdGeometry geometry = ComputeDfdEasyModeGeometry(uint32_t(preferences.dfdEasyModeMem.load()));
        dfdSlotCount = geometry.slotCount;
        dfdSlotSize = geometry.slotSize;
    } else {
        dfdSlotSize = preferences.dfdChannelSlotSize;
        dfdSlotCount = preferences.dfdNumChannelSlots;
    }
    std::optional<SuspensionScope> suspended;
    if (suspend)
        suspended.emplace(*this);
    dfdMemoryMissing = true;
    dfdSegmentMemory.Free();
    dfdVoiceBufferMemory.Free();
    for (void*& buffer : dfdVoiceBuffers)
        buffer = nullptr;

    int64_t voiceBytes = int64_t(dfdSlotSize) * DfdVoiceBuffers;
    SetStreamingBufferSize(0);
    SetStreamingBufferSize(voiceBytes);
    int64_t segmentBytes = (int64_t(dfdSlotSize) + SegmentGuardBytes) * dfdSlotCount + SegmentGuardBytes;
    // Pages from the system come cleared. Until the engine has loaded a
    // streamed sample they stay unbacked, which costs no memory; after
    // that they come resident, so that no voice's first touch faults.
    const bool resident = dfdMemoryResident;
    bool allocated = segmentBytes <= INT32_MAX &&
                     dfdSegmentMemory.Allocate(int32_t(segmentBytes), resident) == ResultOk &&
                     dfdVoiceBufferMemory.Allocate(int32_t(voiceBytes), resident) == ResultOk;
    if (allocated) {
        auto* base = static_cast<uint8_t*>(dfdVoiceBufferMemory.GetData());
        for (int32_t i = 0; i < DfdVoiceBuffers; ++i)
            dfdVoiceBuffers[i] = base + int64_t(i) * dfdSlotSize;
        streamBuffers = StreamBufferMap();
        streamBuffers.capacity = std::min(dfdSlotCount, StreamBufferMap::MaxBuffers);
        streamBuffers.segmentBytes = dfdSlotSize;
        streamBuffers.base = static_cast<uint8_t*>(dfdSegmentMemory.GetData());
        dfdMemoryMissing = false;
    } else {
        dfdSegmentMemory.Free();
        OV::GP::ShowMessageBox(
            "Could not allocate DFD memory (not enough memory available)!\nAudio engine will be stopped!",
            OV::GP::ButtonsOk, OV::GP::AnswerOk, OV::GP::IconStop);
    }
}

void Engine::CommitStreamingMemory()
{
    if (dfdMemoryResident)
        return;
    dfdMemoryResident = true;
    if (!dfdSegmentMemory.IsAllocated() || !dfdVoiceBufferMemory.IsAllocated())
        return;
    // Page contents stay as they are: no voice holds the memory yet, and
    // one that did would read what it read before.
    if (os::MakeResident(dfdSegmentMemory.GetData(), size_t(dfdSegmentMemory.GetSize())) &&
        os::MakeResident(dfdVoiceBufferMemory.GetData(), size_t(dfdVoiceBufferMemory.GetSize())))
        return;
    AllocateDfdMemory(false);
}

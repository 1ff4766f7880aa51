#include "engine/core/VoiceModuleHeap.h"

#include "engine/core/VoiceCopyMoves.h"
#include "engine/core/VoiceModuleDemand.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Memory/MemoryBlock.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "effects/base/DspModule.h"
#include "modulation/Modulator.h"
#include "voice/SourceCursor.h"
#include "voice/Voice.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

// The largest multiple of 16 that one heap chunk can hold: the chunk takes
// 16 bytes more from the system to align its start, within 32 bits.
constexpr int64_t MaximumBytes = (int64_t(INT32_MAX) - 16) & ~int64_t(15);

MemoryHeap* CreateFixedHeap(int64_t bytes)
{
    auto* heap = new MemoryHeap();
    heap->SetDefaultChunkSize(int32_t(bytes));
    heap->AddChunk(int32_t(bytes));
    heap->SetFixed(true);
    return heap;
}

// The per-voice need of one rack slot: the largest module memory of any of
// its groups, plus the panner memory of the last panner found, each a block
// of its own.
int64_t SlotNeed(const VoiceModuleDemand& demand, int32_t slot)
{
    int64_t largest = 0, panner = 0;
    for (int32_t i = 0; i < demand.GetUsedProgramCount(slot); ++i) {
        int32_t address = slot * 128 + demand.GetUsedProgram(slot, i);
        for (int32_t group = 0; group < demand.GetGroupCount(address); ++group) {
            int64_t memory = demand.GetGroupModuleMemory(address, group);
            if (memory > largest)
                largest = memory;
            for (int32_t insert = 0; insert < VoiceModuleDemand::InsertSlots; ++insert) {
                int32_t bytes = demand.GetInsertPannerMemory(address, group, insert);
                if (bytes >= 0)
                    panner = bytes;
            }
        }
    }
    return MemoryHeap::BlockBytes(largest) + MemoryHeap::BlockBytes(panner);
}

// Clones a copy that lies in the old block to the same offset in the new
// one and destroys the old one in place.
template <typename Pointer>
void MoveIntoBlock(Pointer*& pointer, const std::byte* oldBlock, int32_t bytes, std::byte* newBlock)
{
    auto* p = reinterpret_cast<std::byte*>(pointer);
    if (p == nullptr || p < oldBlock || p >= oldBlock + bytes)
        return;
    pointer = MoveCopy(pointer, newBlock + (p - oldBlock));
}

// The voice's panner copies that hold work memory, in insert order.
template <typename Visit>
void ForEachPannerWork(Voice& voice, Visit visit)
{
    for (DspModule* insert : voice.insertModules)
        if (SurroundPannerDsp* panner = AsPannerCopy(insert); panner != nullptr && panner->HasWorkMemory())
            visit(*panner);
}

} // namespace

VoiceModuleHeap::~VoiceModuleHeap() { delete heap_; }

int64_t VoiceModuleHeap::ComputeSize(const VoiceModuleDemand& demand)
{
    const int64_t pool = std::max(demand.GetVoicePoolSize(), 0);
    int64_t total = 0, largest = 0;
    for (int32_t slot = 0; slot < VoiceModuleDemand::RackSlots; ++slot) {
        if (demand.GetUsedProgramCount(slot) <= 0)
            continue;
        int64_t need = SlotNeed(demand, slot);
        int32_t state = demand.GetSlotState(slot);
        int64_t voices = 0;
        if (state == 2)
            voices = demand.GetSlotVoiceLimit(slot);
        else if (state == 1)
            voices = demand.GetInstrumentVoiceLimit(slot * 128);
        // Limits are stored as a patch gives them: a slot counts no fewer
        // than none and no more voices than the pool can start.
        voices = std::clamp<int64_t>(voices, 0, pool);
        total += need * voices;
        largest = std::max(largest, need);
    }
    // However the slots share them, no more voices than the pool holds
    // sound at once.
    total = std::min(total, largest * pool);
    if (total > 0)
        total += MemoryHeap::ChunkReserveBytes;
    if (total > MaximumBytes)
        return MaximumBytes;
    if (total < MinimumBytes)
        total = MinimumBytes;
    return (total + 15) & ~int64_t(15);
}

bool VoiceModuleHeap::Resize(const VoiceModuleDemand& demand, OV::GP::CriticalSection& engineLock,
                             Voice* activeVoices)
{
    return Resize(demand, engineLock, [activeVoices] { return activeVoices; });
}

bool VoiceModuleHeap::Resize(const VoiceModuleDemand& demand, OV::GP::CriticalSection& engineLock,
                             const std::function<Voice*()>& listHead)
{
    int64_t total = ComputeSize(demand);
    if (!heap_) {
        heap_ = CreateFixedHeap(total);
        return true;
    }
    if (heap_->GetTotalSize() == total)
        return true;

    MemoryHeap* replacement = CreateFixedHeap(total);
    std::vector<void*> moved;
    // The panners' work memory moves into the new heap too.
    std::vector<std::unique_ptr<MemoryBlock>> work;
    bool fits = true;
    engineLock.Enter();
    Voice* const activeVoices = listHead();
    for (Voice* voice = activeVoices; voice && fits; voice = voice->next) {
        if (!voice->moduleBlock || voice->moduleBlockBytes <= 0)
            continue;
        void* block = replacement->Allocate(voice->moduleBlockBytes);
        if (!block) {
            fits = false;
            break;
        }
        moved.push_back(block);
        ForEachPannerWork(*voice, [&](SurroundPannerDsp& panner) {
            auto lines = std::make_unique<MemoryBlock>();
            lines->SetHeap(replacement);
            fits = fits && lines->Allocate(panner.history.block.GetSize(), false) == 0;
            work.push_back(std::move(lines));
        });
    }
    if (fits) {
        size_t next = 0, nextWork = 0;
        for (Voice* voice = activeVoices; voice; voice = voice->next) {
            if (!voice->moduleBlock || voice->moduleBlockBytes <= 0)
                continue;
            auto* oldBlock = static_cast<const std::byte*>(voice->moduleBlock);
            auto* newBlock = static_cast<std::byte*>(moved[next++]);
            int32_t bytes = voice->moduleBlockBytes;
            ForEachPannerWork(*voice, [&](SurroundPannerDsp& panner) { panner.MoveWorkBuffers(*work[nextWork++]); });
            for (int32_t m = 0; m < voice->modulatorCount && m < Voice::MaxModulators; ++m)
                MoveIntoBlock(voice->modulators[m], oldBlock, bytes, newBlock);
            MoveIntoBlock(voice->playCursor, oldBlock, bytes, newBlock);
            for (DspModule*& insert : voice->insertModules)
                MoveIntoBlock(insert, oldBlock, bytes, newBlock);
            voice->moduleBlock = newBlock;
        }
        std::swap(heap_, replacement);
    }
    engineLock.Leave();
    // The heap that is no longer in use: the old one, or the new one that
    // could not take every voice (with the blocks taken from it).
    work.clear();
    delete replacement;
    return fits;
}

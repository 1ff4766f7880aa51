// The changed-parameter flags, through which scripts and the parameter-job
// worker tell the editor what changed behind its back: written without a
// lock from any thread, the audio thread included, and polled by the
// editor.
#include "engine/core/Engine.h"
#include "engine/model/InstrumentSlot.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int32_t ChangedFlagCount = Engine::ChangedFlagWords * 32;

} // namespace

// An address inside the rack picks the flags of its slot, so the programs of one slot share a set;
// any other address, negative ones included, picks the engine-wide set. For a slot that does not
// exist the change is dropped rather than reported engine-wide.
void Engine::SetFlagBit(int32_t address, int32_t bit)
{
    if (bit < 0 || bit >= ChangedFlagCount)
        return;
    uint32_t* flags = changedParameterFlags;
    if (address >= 0 && address < InstrumentRack::AddressLimit) {
        InstrumentSlot* slot = rack.GetSlot(address / InstrumentRack::ProgramCount);
        if (slot == nullptr)
            return;
        flags = slot->changedParameterFlags;
    }
    // Bit 37 lands in word 1 as bit 5. The atomic OR keeps flags that other threads set in the
    // same word at the same moment, and the release pairs with the acquire in TestFlagBit: a
    // poller that sees the flag also sees what this thread wrote before it.
    std::atomic_ref<uint32_t>(flags[bit / 32]).fetch_or(uint32_t(1) << (bit % 32), std::memory_order_release);
}

namespace {

bool TestBit(const uint32_t* bits, int32_t n)
{
    return (std::atomic_ref<const uint32_t>(bits[n / 32]).load(std::memory_order_relaxed) >> (n % 32) & 1) != 0;
}

void ClearBits(uint32_t* bits, int32_t words)
{
    for (int32_t w = 0; w < words; ++w)
        std::atomic_ref<uint32_t>(bits[w]).store(0, std::memory_order_relaxed);
}

} // namespace

bool Engine::TestFlagBit(int32_t address, int32_t bit)
{
    if (bit < 0 || bit >= ChangedFlagCount)
        return false;
    const uint32_t* flags = changedParameterFlags;
    if (address >= 0 && address < InstrumentRack::AddressLimit) {
        const InstrumentSlot* slot = rack.GetSlot(address / InstrumentRack::ProgramCount);
        if (slot == nullptr)
            return false;
        flags = slot->changedParameterFlags;
    }
    return (std::atomic_ref<const uint32_t>(flags[bit / 32]).load(std::memory_order_acquire) >> (bit % 32) & 1) != 0;
}

void Engine::ClearChangedParameterFlags()
{
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        if (InstrumentSlot* slot = rack.GetSlot(s))
            ClearBits(slot->changedParameterFlags, ChangedFlagWords);
    ClearBits(changedParameterFlags, ChangedFlagWords);
}

// Reading does not clear: the bit stays set until ClearAutomationActivity, so repeated calls in
// between give the same answer.
bool Engine::TestMidiControllerActivity(int32_t controller)
{
    return controller >= 0 && controller < ControllerCount && TestBit(changedControllers, controller);
}

bool Engine::TestHostParameterActivity(int32_t parameter)
{
    return parameter >= 0 && parameter < HostParameterSlots && TestBit(hostParameterChanged, parameter);
}

void Engine::ClearAutomationActivity()
{
    ClearBits(changedControllers, ControllerCount / 32);
    ClearBits(hostParameterChanged, HostParameterSlots / 32);
}

int32_t Engine::GetLargestProcessedBlock() const
{
    // 0 stands for "not known yet" until 16 blocks have been counted. The acquire keeps the
    // relaxed read of the size below from moving ahead of the count.
    if (std::atomic_ref<const int32_t>(blocksSeen).load(std::memory_order_acquire) < 16)
        return 0;
    return std::atomic_ref<const int32_t>(largestBlock).load(std::memory_order_relaxed);
}

// Changes not polled before this call are lost, since it wipes the slot change bits and the
// parameter flags whether or not they were read.
void Engine::EndGuiCycle()
{
    EndPreview();
    ClearKeyStates(false);
    ClearBits(changeMask, 2);
    ClearChangedParameterFlags();
}

int32_t Engine::TakeSlotMidiActivity(int32_t slot)
{
    InstrumentSlot* owner = slot >= 0 && slot < InstrumentRack::SlotCount ? rack.GetSlot(slot) : nullptr;
    if (owner == nullptr)
        return 0;
    // Reading takes the state back to 0, except for the purged-sample state, which survives being
    // read; ResetSampleUseMarkers resets that one too.
    std::atomic_ref<uint8_t> activity(owner->activity);
    uint8_t state = activity.load(std::memory_order_relaxed);
    // Only a byte the audio thread did not change since the reading is
    // taken back: a new event between the two stays lit.
    if (state != SlotActivityPurgedSample)
        activity.compare_exchange_strong(state, 0, std::memory_order_relaxed);
    return state;
}

bool Engine::TakeSlotChangeBit(int32_t slot)
{
    if (slot < 0 || slot >= InstrumentRack::SlotCount)
        return false;
    const uint32_t bit = 1u << (slot % 32);
    // Test and clear are one atomic step on the old word, so a change marked just afterwards is
    // kept for the next call. Slot 40 is bit 8 of word 1.
    return (std::atomic_ref<uint32_t>(changeMask[slot / 32]).fetch_and(~bit, std::memory_order_relaxed) & bit) != 0;
}

void Engine::StepShownSlot(int32_t direction)
{
    // Adding SlotCount first keeps the remainder from going negative: −1 becomes the last slot,
    // and SlotCount becomes 0.
    auto wrap = [](int32_t s) { return (s + InstrumentRack::SlotCount) % InstrumentRack::SlotCount; };
    // Direction 0 starts at the shown slot itself and searches upwards, so an occupied shown slot
    // stays shown.
    const int32_t first = wrap(shownSlot + (direction > 0 ? 1 : direction < 0 ? -1 : 0));
    const int32_t step = direction < 0 ? -1 : 1;
    int32_t s = first;
    for (int32_t n = 0; n < InstrumentRack::SlotCount; ++n, s = wrap(s + step)) {
        const InstrumentSlot* slot = rack.GetSlot(s);
        if (slot != nullptr && slot->state != SlotEmpty) {
            shownSlot = s;
            return;
        }
    }
    // With no occupied slot found, the view still moves one step.
    shownSlot = first;
}

void Engine::QueueNoteEvent(int32_t address, int32_t key, int32_t value, bool aimed)
{
    // Slot channels count from 1 and queued ones from 0; a result of 0 or less also ends up as
    // channel 0.
    const int32_t channel = std::max(GetSlotMidiChannel(address / InstrumentRack::ProgramCount) - 1, 0);
    QueueChannelNoteEvent(channel, key, value, aimed ? address : int32_t(-1));
}

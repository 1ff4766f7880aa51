// The changed-parameter flags, through which scripts and the parameter-job
// worker tell the editor what changed behind its back: written without a
// lock from any thread, the audio thread included, and polled by the
// editor.
#include "engine/Engine.h"
#include "engine/InstrumentSlot.h"

#include <atomic>

namespace {

constexpr int32_t ChangedFlagCount = Engine::ChangedFlagWords * 32;

} // namespace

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
    std::atomic_ref<uint32_t>(flags[bit / 32]).fetch_or(uint32_t(1) << (bit % 32), std::memory_order_release);
}

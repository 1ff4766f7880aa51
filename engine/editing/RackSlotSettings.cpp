// The rack's per-slot settings (program of a bank, MIDI channel, output,
// mute and solo), the voice limits and key settings of instruments, and the
// voice pool that follows the limits. Single fields that the audio thread
// reads are stored under the engine lock; a new output or a swap of
// programs runs with the slot suspended, a new pool size with the engine
// suspended and the streaming thread held off.
#include "engine/core/Engine.h"

#include "engine/core/DfdBinding.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Common/ScopeExit.h"
#include "VantrelUI/base/Preferences.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

bool IsRackSlot(int32_t slot)
{
    return slot >= 0 && slot < InstrumentRack::SlotCount;
}

// The smallest pool: the sum of the limits is raised to this, and this many
// voices are added on top.
constexpr int32_t PoolReserve = 16;

} // namespace

int32_t Engine::GetActiveSlotProgram(int32_t slot)
{
    const InstrumentSlot* holder = IsRackSlot(slot) ? rack.GetSlot(slot) : nullptr;
    // The bank views ask on every tick; a load on another thread fills and
    // empties the slot, and a program change moves its current program,
    // both under the engine lock.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    if (holder == nullptr || holder->state == SlotEmpty)
        return 0;
    return holder->state == SlotMultiProgram ? holder->currentProgram : -1;
}

void Engine::SetSlotProgram(int32_t slot, int16_t program)
{
    InstrumentSlot* holder = IsRackSlot(slot) ? rack.GetSlot(slot) : nullptr;
    if (holder == nullptr || holder->state != SlotMultiProgram)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    holder->currentProgram = program;
}

void Engine::SetSlotMidiChannel(int32_t slot, int32_t channel)
{
    if (midiChannelsLocked || !IsRackSlot(slot))
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    rack.midiChannel[slot] = int16_t(std::clamp(channel, 0, MidiChannelCount));
}

int32_t Engine::GetSlotMidiChannel(int32_t slot) const
{
    return IsRackSlot(slot) ? rack.midiChannel[slot] : 0;
}

void Engine::SetSlotOutput(int32_t slot, int32_t output)
{
    // The new channel count goes to every instrument of the slot: a load on
    // another thread (the worker's, for a script) must not add or free them
    // meanwhile.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    InstrumentSlot* holder = IsRackSlot(slot) ? rack.GetSlot(slot) : nullptr;
    if (holder == nullptr || holder->state == SlotEmpty)
        return;
    // The new channel count reshapes the chains a rebuild may be reshaping.
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    SuspensionScope suspended(*this, slot);
    holder->SetOutput(output, false);
}

int32_t Engine::GetSlotOutput(int32_t slot) const
{
    const InstrumentSlot* holder = IsRackSlot(slot) ? rack.GetSlot(slot) : nullptr;
    return holder == nullptr || holder->state == SlotEmpty ? 0 : holder->currentOutput;
}

int32_t Engine::GetSlotOutputChannelCount(int32_t slot) const
{
    const InstrumentSlot* holder = IsRackSlot(slot) ? rack.GetSlot(slot) : nullptr;
    return holder != nullptr ? holder->GetOutputChannelCount() : 0;
}

void Engine::SetSlotMute(int32_t slot, bool on)
{
    if (!IsRackSlot(slot))
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    if (on)
        rack.slotFlags[slot] |= SlotMuted;
    else
        rack.slotFlags[slot] &= ~uint32_t(SlotMuted);
    rack.UpdateMuteStates();
    muteSoloChanged = true;
}

void Engine::SetSlotSolo(int32_t slot, bool on)
{
    if (!IsRackSlot(slot))
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    if (on)
        rack.slotFlags[slot] |= SlotSoloed;
    else
        rack.slotFlags[slot] &= ~uint32_t(SlotSoloed);
    rack.ClearOtherSolos(slot);
    rack.UpdateMuteStates();
    muteSoloChanged = true;
}

void Engine::GetSlotMuteSolo(int32_t slot, bool& silenced, bool& soloed) const
{
    uint32_t flags = IsRackSlot(slot) ? rack.slotFlags[slot] : 0;
    silenced = (flags & SlotSilenced) != 0;
    soloed = (flags & SlotSoloed) != 0;
}

int32_t Engine::ClearSlotMuteSolo(int32_t slot)
{
    if (!IsRackSlot(slot))
        return 0;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    rack.slotFlags[slot] &= ~uint32_t(SlotSoloed);
    rack.ClearOtherSolos(slot);
    rack.UpdateMuteStates();
    rack.slotFlags[slot] &= ~uint32_t(SlotMuted);
    rack.UpdateMuteStates();
    return 0;
}

void Engine::SwapSlotPrograms(int32_t slot, int32_t mode, int32_t a, int32_t b)
{
    // The slot's program list is rewritten in place, as a load on another
    // thread (the worker's, for a script) grows and shrinks it.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    InstrumentSlot* holder = IsRackSlot(slot) ? rack.GetSlot(slot) : nullptr;
    if (holder == nullptr || holder->state == SlotEmpty)
        return;
    SuspensionScope suspended(*this, slot);
    holder->SwapPrograms(mode, a, b);
}

void Engine::SetMaxVoices(int32_t target, bool byAddress, int32_t limit)
{
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        if (byAddress) {
            if (Instrument* instrument = rack.GetInstrument(target))
                instrument->voiceGroups[0].maxNumVoices = limit;
        } else if (InstrumentSlot* holder = IsRackSlot(target) ? rack.GetSlot(target) : nullptr) {
            if (holder->state == SlotMultiProgram)
                holder->polyphony.maxNumVoices = limit;
            else if (holder->state == SlotSingleProgram)
                if (Instrument* instrument = holder->GetInstrument(0))
                    instrument->voiceGroups[0].maxNumVoices = limit;
        }
    }
    UpdateVoicePoolSize(true);
}

int32_t Engine::ComputeVoicePoolSize() const
{
    // Every voice the sum counts is memory taken at once, on a limit that
    // any patch may carry: -5 must not cut the others' share, nor 100000
    // ask for gigabytes, nor the sum of 64 of them overflow.
    auto counted = [](int32_t limit) { return std::clamp(limit, 0, MaxPooledSlotVoices); };
    int32_t sum = 0;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* holder = rack.GetSlot(s);
        if (holder->state == SlotMultiProgram) {
            sum += counted(holder->polyphony.maxNumVoices);
        } else if (holder->state == SlotSingleProgram) {
            if (const Instrument* instrument = holder->GetInstrument(0))
                sum += counted(instrument->voiceGroups[0].maxNumVoices);
        }
    }
    return std::max(sum, PoolReserve) + PoolReserve;
}

void Engine::UpdateVoicePoolSize(bool useSuspend)
{
    int32_t size = ComputeVoicePoolSize();
    if (size == GetMaxVoiceCount())
        return;
    // The audio thread takes voices from the pool and the streaming thread
    // walks them: both are kept out while it is resized.
    std::optional<SuspensionScope> suspended;
    std::optional<OV::GP::ScopedLock<OV::GP::CriticalSection>> locked;
    if (useSuspend)
        suspended.emplace(*this);
    else
        locked.emplace(lock);
    // Under the lock alone voices may still sound, and a smaller pool would
    // free the records they play in: the pool keeps its size until a later
    // change finds it silent.
    if (!useSuspend && size < GetMaxVoiceCount() && voicePool.GetHead() != nullptr)
        return;
    DfdBinding& streaming = DfdBinding::Get();
    bool holdStreaming = streaming.IsReady();
    if (holdStreaming)
        streaming.BeginReallocation();
    // The streaming thread serves nothing while the count is raised: it is
    // put back even when the voices' memory runs out.
    const OV::GP::ScopeExit reallocated([&] {
        if (holdStreaming)
            streaming.EndReallocation();
    });
    SetMaxVoiceCount(size);
    AllocateVoices();
}

void Engine::SetInstrumentKeySettings(int32_t address, int32_t keySwitch, int32_t lowKey, int32_t highKey,
                                      int32_t lowVelocity, int32_t highVelocity, int32_t transpose,
                                      bool setTranspose)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = address >= 0 ? rack.GetInstrument(address) : nullptr;
    if (instrument == nullptr)
        return;
    bool remap = false;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        if (keySwitch >= 0) {
            remap = remap || instrument->defaultKeyKeySwitch != keySwitch;
            instrument->defaultKeyKeySwitch = int16_t(keySwitch);
        }
        if (lowKey >= 0)
            instrument->lowKey = uint8_t(lowKey);
        if (highKey >= 0)
            instrument->highKey = uint8_t(highKey);
        if (lowVelocity >= 0)
            instrument->lowVelocity = uint8_t(lowVelocity);
        if (highVelocity >= 0)
            instrument->highVelocity = uint8_t(highVelocity);
        if (setTranspose) {
            remap = remap || instrument->transpose != transpose;
            instrument->transpose = int8_t(transpose);
        }
    }
    if (remap)
        RebuildZoneMaps(address, false);
}

void Engine::SetVoiceGroupZeroKillMode(int32_t address, int32_t mode, int32_t fadeTime)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = address >= 0 ? rack.GetInstrument(address) : nullptr;
    if (instrument == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    if (mode >= 0)
        instrument->voiceGroups[0].mode = int16_t(mode);
    if (fadeTime >= 0)
        instrument->voiceGroups[0].msFadeTime = fadeTime;
}

void Engine::SetInstrumentPreloadSize(int32_t address, int32_t size)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Instrument* instrument = address >= 0 ? rack.GetInstrument(address) : nullptr;
    if (instrument == nullptr)
        return;
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    instrument->dfdChannelPreloadSize = size;
}

void Engine::ApplyPreviewVolume()
{
    EngineBase::SetPreviewVolume(float(std::pow(2.0, -double(GetPreferences().previewVolume) * 0.01 / 6.0)));
}

void Engine::ResetHostOutputMap()
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    for (int32_t i = 0; i < InstrumentRack::MixChannelCount; ++i)
        rack.hostRouting[i] = i < GetHostOutputCount() ? i : InstrumentRack::Unrouted;
}

// What the effect panels, the output section and the rack header set and
// read of the effects: the impulse response of a convolution slot and its
// envelope, the running effects' state (loaded response, filter curve,
// limiter reduction, surround source places, speaker count), and the engine
// readouts of latency and beat mark.
//
// Records change with the rebuilds held (a rebuild reads them outside the
// engine lock) and the chain is rebuilt before they are let go. Running
// objects are read with the rebuilds held, so that none is replaced while
// it is read, and their audio-thread state under the engine lock.
#include "engine/core/Engine.h"

#include "effects/convolution/Convolution.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "effects/filters/FilterDsp.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/editing/AudioFileNeighbours.h"
#include "engine/core/EffectChains.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t ConvolutionClassId = EffectClassId(EffectConvolution);
constexpr int32_t LimiterClassId = EffectClassId(EffectLimiter);

bool IsOutputAddress(int32_t address) { return address >= InstrumentRack::AddressLimit; }

EngineOutputChannel* OutputOf(InstrumentRack& rack, int32_t address)
{
    return IsOutputAddress(address) ? rack.GetOutput(address - InstrumentRack::AddressLimit) : nullptr;
}

// The record of the slot: an output channel's insert, a group's insert, or
// the instrument's insert or send; null where there is none.
EffectSlot* SlotRecord(InstrumentRack& rack, int32_t address, int32_t group, int32_t slot, bool insert)
{
    if (EngineOutputChannel* output = OutputOf(rack, address))
        return slot >= 0 && slot < EngineOutputChannel::InsertCount ? &output->effects[slot] : nullptr;
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return nullptr;
    if (group >= 0) {
        Group* g = instrument->GetGroup(group);
        return g != nullptr ? g->GetInsertEffect(slot) : nullptr;
    }
    return insert ? instrument->GetInsertEffect(slot) : instrument->GetSendEffect(slot);
}

// The running entry of the same slot.
DspSlot* RunningEntry(InstrumentRack& rack, int32_t address, int32_t group, int32_t slot, bool insert)
{
    if (EngineOutputChannel* output = OutputOf(rack, address))
        return slot >= 0 && slot < EngineOutputChannel::InsertCount ? &output->modules[slot] : nullptr;
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return nullptr;
    if (group >= 0) {
        Group* g = instrument->GetGroup(group);
        return g != nullptr && slot >= 0 && slot < Group::InsertSlotCount ? &g->insertObjects[slot] : nullptr;
    }
    if (slot < 0 || slot >= Instrument::EffectSlotCount)
        return nullptr;
    return insert ? &instrument->insertModules[slot] : &instrument->sendModules[slot];
}

// The running object of the entry when it is of that class (an active
// entry only with requireActive).
template <typename T>
T* RunningOf(DspSlot* entry, int32_t classId, bool requireActive)
{
    if (entry == nullptr || entry->object == nullptr || (requireActive && !entry->IsActive()))
        return nullptr;
    return entry->object->classId == classId ? static_cast<T*>(entry->object) : nullptr;
}

Convolution* RunningConvolution(InstrumentRack& rack, int32_t address, int32_t slot, bool insert)
{
    return RunningOf<Convolution>(RunningEntry(rack, address, -1, slot, insert), ConvolutionClassId, false);
}

bool IsFilterClass(int32_t classId)
{
    return ModuleCategoryOf(classId) == ModuleCategoryEffect && ModuleKindOf(classId) == EffectFilter;
}

// The chain of the slot takes its records again; loadNow makes the objects
// take the settings at once.
void RebuildChainOf(InstrumentRack& rack, int32_t address, bool insert, bool loadNow)
{
    if (IsOutputAddress(address)) {
        rack.SyncOutputs(false, loadNow);
        return;
    }
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    if (insert)
        instrument->RebuildInsertEffects(loadNow);
    else
        instrument->RebuildSendEffects(loadNow);
}

} // namespace

int32_t Engine::SetConvolutionEnvelope(int32_t address, int32_t slot, bool insert, const float* times,
                                       const float* levels)
{
    // Edits here hold the load lock from their start: a load on another
    // thread (a script's, on the worker) may free the instrument they edit.
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (times == nullptr || levels == nullptr)
        return 0;
    auto rebuilding = HoldChainRebuilds(*this);
    EffectSlot* record = SlotRecord(rack, address, -1, slot, insert);
    if (record == nullptr || record->effectType != EffectConvolution)
        return 0;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        for (int32_t i = 0; i < ConvolutionSettings::EnvelopePointCount; ++i) {
            record->irc.envTime[i] = times[i];
            record->irc.envLevel[i] = levels[i];
        }
    }
    RebuildChainOf(rack, address, insert, false);
    return 0;
}

int32_t Engine::CommitConvolutionChanges(int32_t address, int32_t slot, bool insert)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    if (!IsConvolutionExtensionLoaded())
        return -1;
    auto rebuilding = HoldChainRebuilds(*this);
    if (Convolution* convolution = RunningConvolution(rack, address, slot, insert))
        convolution->CommitParameters();
    return 0;
}

int32_t Engine::SetImpulseResponseFile(int32_t address, Path file, int32_t slot, bool insert, bool rebuild)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    auto rebuilding = HoldChainRebuilds(*this);
    EffectSlot* record = SlotRecord(rack, address, -1, slot, insert);
    if (record == nullptr || (!IsOutputAddress(address) && record->IsEmpty()))
        return -1;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        record->irc.irFile = file;
    }
    RebuildChainOf(rack, address, insert, rebuild);
    return 0;
}

void Engine::StepImpulseResponseFile(int32_t address, int32_t slot, bool insert, bool forward)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoads();
    Path current;
    {
        auto rebuilding = HoldChainRebuilds(*this);
        const EffectSlot* record = SlotRecord(rack, address, -1, slot, insert);
        if (record != nullptr && (IsOutputAddress(address) || !record->IsEmpty()))
            current = record->irc.irFile;
    }
    if (current.IsEmpty() || !IsSteppablePath(current))
        return;
    const Path next = NeighbourAudioFile(current, forward);
    if (!next.IsEmpty() && !next.Equals(current))
        SetImpulseResponseFile(address, next, slot, insert, false);
}

Path& Engine::GetLoadedImpulseResponsePath(Path& path, int32_t address, int32_t slot, bool insert)
{
    auto rebuilding = HoldChainRebuilds(*this);
    const Convolution* convolution = RunningConvolution(rack, address, slot, insert);
    if (convolution != nullptr)
        path = convolution->impulseResponsePath;
    else
        path.Clear();
    return path;
}

int32_t Engine::GetImpulseResponseMismatch(int32_t address, int32_t slot, bool insert)
{
    auto rebuilding = HoldChainRebuilds(*this);
    const Convolution* convolution = RunningConvolution(rack, address, slot, insert);
    return convolution != nullptr && convolution->channelMismatch ? 1 : 0;
}

bool Engine::SpeakerCountDiffers(int32_t address, int32_t group, int32_t slot)
{
    if (IsOutputAddress(address))
        return false;
    const EffectSlot* record = SlotRecord(rack, address, group, slot, true);
    const InstrumentSlot* holder = rack.GetSlot(address / InstrumentRack::ProgramCount);
    if (record == nullptr || holder == nullptr || record->effectType != EffectSurroundPanner)
        return false;
    return record->surroundPanner.numSpk != holder->GetOutputChannelCount();
}

void Engine::GetSurroundSourcePosition(int32_t address, int32_t group, int32_t slot, int32_t source, float& x,
                                       float& y)
{
    if (IsOutputAddress(address) || slot < 0 || slot >= Group::InsertSlotCount)
        return;
    auto rebuilding = HoldChainRebuilds(*this);
    DspSlot* entry = RunningEntry(rack, address, group, slot, true);
    if (entry == nullptr)
        return;
    // The panner's place cache is written as it is read, and the audio
    // thread moves the places: both under the engine lock.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    const SurroundPannerDsp* panner = nullptr;
    if (group >= 0) {
        for (const Voice* voice = voicePool.GetHead(); voice != nullptr && panner == nullptr; voice = voice->next) {
            const DspModule* module = voice->insertModules[slot];
            if (voice->instrumentAddress == address && voice->groupIndex == group && module != nullptr &&
                module->classId == SurroundPannerClassId)
                panner = static_cast<const SurroundPannerDsp*>(module);
        }
    }
    if (panner == nullptr)
        panner = RunningOf<SurroundPannerDsp>(entry, SurroundPannerClassId, true);
    if (panner == nullptr)
        return;
    const SurroundPannerDsp::Place place = panner->GetSourcePosition(source);
    x = place.x;
    y = place.y;
}

int32_t Engine::GetFilterResponse(int32_t address, int32_t group, int32_t slot, int32_t count, double* response)
{
    auto rebuilding = HoldChainRebuilds(*this);
    DspSlot* entry = RunningEntry(rack, address, group, slot, true);
    if (entry == nullptr || !entry->IsActive() || !IsFilterClass(entry->object->classId))
        return -1;
    if (response != nullptr && count > 0) {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
        static_cast<const FilterBaseDsp*>(entry->object)->GetMagnitudeResponse(response, count);
    }
    return 0;
}

float Engine::GetLimiterReduction(int32_t address, int32_t group, int32_t slot)
{
    auto rebuilding = HoldChainRebuilds(*this);
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(lock);
    if (group >= 0 && !IsOutputAddress(address)) {
        if (slot < 0 || slot >= Voice::InsertSlots)
            return 0.0f;
        float reduction = 0.0f;
        for (const Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
            const DspModule* module = voice->insertModules[slot];
            if (voice->instrumentAddress == address && voice->groupIndex == group && module != nullptr &&
                module->classId == LimiterClassId)
                reduction = std::min(reduction, static_cast<const LimiterDsp*>(module)->gainDb);
        }
        return reduction;
    }
    const LimiterDsp* limiter = RunningOf<LimiterDsp>(RunningEntry(rack, address, -1, slot, true), LimiterClassId, true);
    return limiter != nullptr && limiter->IsActive() ? limiter->gainDb : 0.0f;
}

float Engine::GetLatencyMs() const
{
    if (!(sampleRate > 0.0f))
        return 0.0f;
    return float(double(rack.compensationLatency + maxInstrumentLatency) * (1.0 / double(sampleRate)) * 1000.0);
}

int32_t Engine::TakeOverloadMark()
{
    std::atomic_ref<int16_t> mark(referenceSignals.beatDisplay);
    int16_t value = mark.load();
    while (value > 0 && !mark.compare_exchange_weak(value, int16_t(value - 1))) {
    }
    return -int32_t(value);
}

int32_t Engine::GetImpulseResponsePeaks(int32_t address, float* peaks, int32_t columns, float* split, int32_t slot,
                                        bool insert)
{
    auto rebuilding = HoldChainRebuilds(*this);
    const Convolution* convolution = RunningConvolution(rack, address, slot, insert);
    if (convolution == nullptr)
        return 0;
    if (convolution->instance < 0 || convolution->impulseResponsePath.IsEmpty() || !IsConvolutionExtensionLoaded()) {
        for (int32_t t = 0; peaks != nullptr && t < columns; ++t)
            peaks[2 * t] = peaks[2 * t + 1] = 0.0f;
        if (split != nullptr)
            *split = -1.0f;
        return 0;
    }
    const IrcEntryPoints& calls = ConvolutionCalls();
    if (split != nullptr)
        calls.GetImpulse(convolution->instance, nullptr, nullptr, nullptr, split);
    const int32_t channels = std::min(convolution->impulseResponseChannels, int32_t(DspModule::MaxChannels));
    const int32_t stored = convolution->impulseResponseFrames;
    if (peaks == nullptr || columns <= 0 || channels <= 0 || stored <= 0)
        return 0;
    // The library copies up to three times the frames it was given (a
    // response resampled to a higher rate grows), into as many channels as
    // it was given; the convolution gives it its own channel count or one,
    // never more than a module has. So these buffers hold whatever it can
    // write, and the count it reports is only trusted within them.
    const int32_t capacity = 3 * stored;
    std::vector<float> buffer(std::size_t(channels) * std::size_t(capacity));
    float* channelBuffers[DspModule::MaxChannels] = {};
    for (int32_t c = 0; c < channels; ++c)
        channelBuffers[c] = buffer.data() + std::size_t(c) * std::size_t(capacity);
    int32_t frames = 0;
    uint32_t reportedChannels = 0;
    calls.GetImpulse(convolution->instance, channelBuffers, &frames, &reportedChannels, nullptr);
    frames = std::clamp(frames, 0, capacity);
    if (frames == 0)
        return 0;
    // Each column folds the frames under it, at least one: with fewer
    // frames than columns neighbouring columns share a frame, and with more
    // none is left out.
    const float scale = 1.0f / float(channels);
    for (int32_t t = 0; t < columns; ++t) {
        const int64_t first = int64_t(t) * frames / columns;
        const int64_t end = std::max(first + 1, int64_t(t + 1) * frames / columns);
        float minimum = 1e6f, maximum = -1e6f;
        for (int64_t n = first; n < end; ++n) {
            float sum = 0.0f;
            for (int32_t c = 0; c < channels; ++c)
                sum += channelBuffers[c][n];
            const float v = sum * scale;
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
        peaks[2 * t] = minimum;
        peaks[2 * t + 1] = maximum;
    }
    return 0;
}

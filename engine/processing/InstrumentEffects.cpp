// An instrument's insert and send chains: their rebuild from the records,
// the latency compensation between sends, dry path and instruments, and
// their processing per block.
#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SendLevelsDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/core/EffectChains.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t DelayRoom = 1024;

DspModule* ActiveModule(DspSlot& slot) { return slot.IsActive() ? static_cast<DspModule*>(slot.object) : nullptr; }

// The most sources a surround panner record of the chain asks for.
int32_t PannerSources(EffectSlot* const* records, int32_t count)
{
    int32_t sources = 0;
    for (int32_t i = 0; i < count; ++i)
        if (records[i] != nullptr && records[i]->effectType == EffectSurroundPanner)
            sources = std::max(sources, std::clamp(records[i]->surroundPanner.numSrc, 0, SurroundSpeakerCount));
    return sources;
}

} // namespace

void Instrument::SetChannelCount(int32_t n)
{
    channelCount = n;
    // The mix is as wide as the chain's widest point: a panner's sources
    // may outnumber the output's channels.
    const int32_t width = std::max(n, GetVoiceChannelCount());
    for (AudioBuffer& buffer : mixBuffers)
        buffer.SetChannelCount(width);
    const int32_t passes = engine != nullptr && engine->UsesSecondRenderPass() ? 2 : 1;
    for (DspSlot& slot : sendModules) {
        if (DspModule* effect = ActiveModule(slot)) {
            for (int32_t pass = 0; pass < passes; ++pass)
                effect->SetUpWorkBuffer(pass, n);
            effect->SetUpChannelCount(n);
            // A ring keeps its length and takes the new count, so that it is
            // never read into inputs the send no longer has.
            if (effect->sendRing.GetCapacity() > 0)
                effect->ResizeSendRing(effect->sendRing.GetCapacity() - DspModule::MaxBlockFrames);
        }
    }
    for (DspSlot& slot : insertModules) {
        if (DspModule* effect = ActiveModule(slot)) {
            if (effect->UsesWorkBuffer())
                for (int32_t pass = 0; pass < passes; ++pass)
                    effect->SetUpWorkBuffer(pass, n);
            effect->SetUpChannelCount(n);
        }
    }
    UpdateDelayLine();
}

void Instrument::RebuildInsertEffects(bool forceApply)
{
    if (engine == nullptr)
        return;
    auto rebuilding = HoldChainRebuilds(*engine);
    if (reorderRequest) {
        ReorderEffectChain(*engine, insertModules, insertOrder, EffectSlotCount);
        reorderRequest = false;
        return;
    }
    // A panner may widen the chain: the mix grows with it, while no block
    // runs, and before the panner's object goes in, since a block between
    // its swap and a later widening would hand it sources the mix lacks.
    OV::GP::CriticalSection& engineLock = engine->GetEngineLock();
    auto widen = [this](int32_t width) {
        if (mixBuffers[0].GetChannelCount() < width)
            for (AudioBuffer& buffer : mixBuffers)
                buffer.SetChannelCount(width);
    };
    engineLock.Enter();
    widen(std::max(channelCount, PannerSources(insertEffects, EffectSlotCount)));
    engineLock.Leave();
    EffectChainProfile profile;
    profile.channels = channelCount;
    const int32_t latency = RebuildEffectChain(*engine, insertEffects, insertModules, EffectSlotCount, profile, forceApply);
    const int32_t width = std::max(channelCount, GetVoiceChannelCount());
    engineLock.Enter();
    insertLatency = latency;
    widen(width);
    engineLock.Leave();
    UpdateLatencyCompensation();
}

void Instrument::RebuildSendEffects(bool forceApply)
{
    if (engine == nullptr)
        return;
    auto rebuilding = HoldChainRebuilds(*engine);
    EffectChainProfile profile;
    profile.sendChain = true;
    profile.sumLatency = false;
    profile.channels = channelCount;
    const int32_t latency = RebuildEffectChain(*engine, sendEffects, sendModules, EffectSlotCount, profile, forceApply);
    // The audio thread reads the latencies while it feeds the sends.
    OV::GP::CriticalSection& engineLock = engine->GetEngineLock();
    engineLock.Enter();
    sendLatency = latency;
    engineLock.Leave();
    UpdateLatencyCompensation();
}

void Instrument::UpdateLatencyCompensation()
{
    if (engine != nullptr) {
        // The events of every instrument are delayed by what this answers.
        OV::GP::CriticalSection& engineLock = engine->GetEngineLock();
        engineLock.Enter();
        engine->OnRackChanged();
        engineLock.Leave();
    }
    const int32_t total = insertLatency + sendLatency;
    for (DspSlot& slot : sendModules) {
        if (DspModule* effect = ActiveModule(slot)) {
            int32_t own = effect->GetLatency();
            if (own < total)
                effect->SetDelayCompensation(total - own);
        }
    }
    UpdateDelayLine();
}

void Instrument::UpdateDelayLine()
{
    const int32_t length = sendLatency;
    if (!delayLine.NeedsResize(channelCount, length, DelayRoom))
        return;
    lock.Enter();
    resizing = true;
    lock.Leave();
    delayLine.SetChannelCount(channelCount);
    delayLine.SetFrameCount(length, DelayRoom);
    lock.Enter();
    resizing = false;
    lock.Leave();
    const bool ready = delayLine.GetCapacity() > 0 && delayLine.GetChannelCount() > 0;
    OV::GP::CriticalSection* engineLock = engine != nullptr ? &engine->GetEngineLock() : nullptr;
    if (engineLock != nullptr)
        engineLock->Enter();
    delayLineReady = ready;
    if (engineLock != nullptr)
        engineLock->Leave();
}

void Instrument::ClearEffectStates()
{
    for (DspSlot* chain : {insertModules, sendModules})
        for (int32_t i = 0; i < EffectSlotCount; ++i)
            if (DspModule* effect = ActiveModule(chain[i])) {
                effect->Reset();
                effect->ClearState();
            }
}

bool Instrument::ProcessInsertEffects(int32_t frames, int32_t pass)
{
    if (!insertChainActive)
        return false;
    const int32_t f = channelCount;
    int32_t m = f;
    for (DspSlot& slot : insertModules) {
        DspModule* effect = ActiveModule(slot);
        if (effect != nullptr && ModuleKindOf(effect->classId) == EffectSurroundPanner) {
            m = static_cast<SurroundPannerDsp*>(effect)->sources.count;
            break;
        }
    }
    const int32_t count = std::min(std::max(m, f), DspModule::MaxChannels);
    AudioBuffer& mix = mixBuffers[0];
    float* channels[DspModule::MaxChannels] = {};
    for (int32_t l = 0; l < count && l < mix.GetChannelCount() && mix.GetData() != nullptr; ++l)
        channels[l] = mix.GetChannel(l);
    const int32_t filled = mix.GetLength();
    if (filled < frames)
        for (int32_t l = 0; l < count; ++l)
            if (channels[l] != nullptr)
                std::fill(channels[l] + std::max(filled, 0), channels[l] + frames, 0.0f);
    insertChainActive = false;
    int32_t latency = 0;
    int32_t width = m;
    for (DspSlot& slot : insertModules) {
        DspModule* effect = ActiveModule(slot);
        if (effect == nullptr || effect->bypass)
            continue;
        const bool panner = ModuleKindOf(effect->classId) == EffectSurroundPanner;
        const int32_t out = panner ? f : width;
        effect->SetInputPresent(voiceStartCount > 0);
        if (ModuleKindOf(effect->classId) == EffectSendLevels) {
            ProcessInstrumentSendLevels(*effect, width, frames, latency, pass);
        } else {
            latency += effect->GetLatency();
            if (width == out) {
                effect->SetChannelCount(width);
            } else {
                effect->SetInputChannelCount(width);
                effect->SetOutputChannelCount(out);
            }
            for (int32_t l = 0; l < count; ++l) {
                effect->SetInputChannel(channels[l], l);
                effect->SetOutputChannel(channels[l], l);
            }
            effect->SetBlockLength(frames);
            effect->Process(pass, true);
        }
        if (effect->IsActive())
            insertChainActive = true;
        width = out;
    }
    if (insertChainActive)
        mix.SetLength(frames);
    return true;
}

PeakMeter* Instrument::SendLevelsMeter(int32_t send)
{
    Engine* core = engine != nullptr ? engine->GetEffectEngine() : nullptr;
    if (core == nullptr || core->rack.editedAddress != address || !ifxBeingEdited || !ifxVisible ||
        idxIFXBeingEdited < 0 || idxIFXBeingEdited >= EffectSlotCount)
        return nullptr;
    const EffectSlot* edited = insertEffects[idxIFXBeingEdited];
    if (edited == nullptr || edited->effectType != EffectSendLevels)
        return nullptr;
    return &core->GetSendMeter(send);
}

void Instrument::ProcessInstrumentSendLevels(DspModule& module, int32_t channels, int32_t frames,
                                             int32_t latencyBefore, int32_t pass)
{
    auto& levels = static_cast<SendLevelsDsp&>(module);
    AudioBuffer& mix = mixBuffers[0];
    for (int32_t i = 0; i < EffectSlotCount; ++i) {
        DspModule* effect = ActiveModule(sendModules[i]);
        if (effect == nullptr)
            continue;
        const float target = levels.levels[i] * levels.factors[i];
        const float current = levels.gainStates[i];
        const bool ramp = GainsDiffer(current, target);
        // A level that is no number counts as below: it would only poison
        // the send's state.
        if (!ramp && !(target >= SendLevelsDsp::SendThreshold))
            continue;
        const bool delayed = effect->HasSendRing();
        AudioBuffer& input = *effect->rowBuffer[0];
        const bool firstWriter = input.GetLength() <= 0;
        input.SetLength(frames);
        // A send is fed no wider than its input buffer holds.
        const int32_t width =
            std::min({channels, delayed ? DspModule::MaxChannels : input.GetChannelCount(), mix.GetChannelCount()});
        float* destinations[DspModule::MaxChannels] = {};
        PeakMeter* meter = SendLevelsMeter(i);
        float g = current;
        for (int32_t c = 0; c < width; ++c) {
            const float* source = mix.GetData() != nullptr ? mix.GetChannel(c) : nullptr;
            float* destination = delayed ? effect->scratch[pass][c] : input.GetChannel(c);
            destinations[c] = destination;
            if (source == nullptr || destination == nullptr)
                continue;
            const bool write = delayed || firstWriter;
            if (ramp) {
                g = current;
                for (int32_t n = 0; n < frames; ++n) {
                    destination[n] = write ? source[n] * g : destination[n] + source[n] * g;
                    g = g + 1e-28f + (target - g) * (1.0f / 1800.0f);
                }
            } else if (write) {
                ApplyGainRamp(destination, source, target, nullptr, frames);
            } else {
                MixSamplesWithGain(destination, source, target, nullptr, frames);
            }
            if (meter != nullptr)
                meter->Process(source, frames, frames, target, false);
        }
        if (ramp)
            levels.gainStates[i] = g;
        // Ahead of a panner with fewer sources than the instrument has
        // outputs the chain carries fewer channels than the send has: those
        // are silent for the block. The input would still hold the send's
        // output of the block before, and the ring adds one cleared channel
        // for each of them.
        if (delayed) {
            float* silence = width < DspModule::MaxChannels ? effect->scratch[pass][width] : nullptr;
            if (silence != nullptr) {
                std::fill_n(silence, frames, 0.0f);
                std::fill(destinations + width, destinations + DspModule::MaxChannels, silence);
            }
        } else if (firstWriter && input.GetData() != nullptr) {
            for (int32_t c = width; c < input.GetChannelCount(); ++c)
                std::fill_n(input.GetChannel(c), frames, 0.0f);
        }
        // Every send that was fed takes part in this block, ramp or not.
        effect->SetInputPresent(true);
        if (delayed) {
            int32_t d = insertLatency + sendLatency - latencyBefore - effect->GetLatency();
            effect->AddToCompensationDelay(destinations, std::max(d, 0), frames);
        }
    }
}

void Instrument::PrepareSendInputs()
{
    // The second partition's voices cannot tell a send of their input from
    // their own thread: what they fed joins the first partition's input
    // here, and the send runs on it even when no voice of the first fed it.
    for (DspSlot& slot : sendModules) {
        DspModule* effect = ActiveModule(slot);
        if (effect == nullptr || effect->rowBuffer[1]->GetLength() <= 0)
            continue;
        effect->MergePassInputs();
        effect->SetInputPresent(true);
    }
}

bool Instrument::ProcessSendEffects(int32_t frames, int32_t pass)
{
    bool ran = false;
    for (DspSlot& slot : sendModules) {
        DspModule* effect = ActiveModule(slot);
        if (effect == nullptr)
            continue;
        AudioBuffer& input = *effect->rowBuffer[0];
        const int32_t written = input.GetLength();
        input.SetLength(0);
        if (effect->bypass || !effect->IsInputPresent())
            continue;
        effect->SetBlockLength(frames);
        if (written < frames && input.GetData() != nullptr)
            for (int32_t c = 0; c < input.GetChannelCount(); ++c)
                std::fill(input.GetChannel(c) + std::max(written, 0), input.GetChannel(c) + frames, 0.0f);
        effect->ReadFromSendRing(frames);
        effect->BeginBlock();
        effect->Process(pass, true);
        ran = true;
    }
    return ran;
}

void Instrument::ApplyOutputDelay(int32_t frames)
{
    AudioBuffer& mix = mixBuffers[0];
    if (mix.GetLength() == 0 || mix.GetData() == nullptr)
        return;
    lock.Enter();
    // The flag first: while it is set the editor is reshaping the line
    // outside the lock, and not even its size may be read.
    if (!resizing && delayLine.GetCapacity() > 0 && delayLine.GetChannelCount() > 0) {
        const float* in[DspModule::MaxChannels] = {};
        float* out[DspModule::MaxChannels] = {};
        const int32_t n = std::min({channelCount, mix.GetChannelCount(), delayLine.GetChannelCount(),
                                    DspModule::MaxChannels});
        for (int32_t c = 0; c < n; ++c) {
            in[c] = mix.GetChannel(c);
            out[c] = mix.GetChannel(c);
        }
        if (n == delayLine.GetChannelCount()) {
            delayLine.WriteAt(in, sendLatency, frames, true);
            delayLine.ReadAndClear(out, frames);
        }
    }
    lock.Leave();
}

/*
 * Carries sound from voices, slots and sends to the host through the rack's mix channels. An
 * output owns a run of numChannels buffers in mixChannels, starting at GetOutputChannelOffset,
 * with a separate set for each render pass. A writer fetches the buffers, marks the output filled
 * and mixes into them; ProcessOutputInserts then runs the insert modules in place on pass 0, and
 * ReadHostChannel delays a channel to the common latency and hands it over. AlignOutputLatencies
 * sets that common latency and the delay lines, with the resizing flag keeping the two apart.
 */
#include "engine/model/EngineServices.h"
#include "engine/model/InstrumentRack.h"

#include "effects/base/DspModule.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/core/EffectChains.h"
#include "engine/model/Instrument.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

bool ValidPass(int32_t pass) { return pass >= 0 && pass < InstrumentRack::RenderPassCount; }

} // namespace

// Returns the output's full channel count, even where entries are null because a channel lies past
// MixChannelCount or has no storage. A positive count therefore does not mean that the pointers
// can be used. On 0 the array may be left unwritten.
int32_t InstrumentRack::GetOutputChannelBuffers(int32_t pass, int32_t k, float** channels) const
{
    int32_t offset = GetOutputChannelOffset(k);
    if (!ValidPass(pass) || offset < 0)
        return 0;
    int32_t count = outputs[k].numChannels;
    for (int32_t i = 0; i < count; ++i) {
        const AudioBuffer* channel = offset + i < MixChannelCount ? &mixChannels[pass][offset + i] : nullptr;
        bool holdsData = channel != nullptr && channel->GetCapacity() > 0 && channel->GetChannelCount() > 0 &&
                         channel->GetData() != nullptr;
        channels[i] = holdsData ? channel->GetChannel(0) : nullptr;
    }
    return count;
}

void InstrumentRack::SetOutputFilled(int32_t pass, int32_t k, int32_t frames)
{
    int32_t offset = GetOutputChannelOffset(k);
    if (!ValidPass(pass) || offset < 0)
        return;
    // Voices and slots of both render passes fill outputs.
    std::atomic_ref<uint8_t>(outputSignal[k]).store(1, std::memory_order_relaxed);
    for (int32_t i = 0; i < outputs[k].numChannels && offset + i < MixChannelCount; ++i)
        mixChannels[pass][offset + i].SetLength(frames);
}

// The first channel answers for the whole output, as SetOutputFilled sets the lengths together. A
// fill of 0 frames counts as not filled.
bool InstrumentRack::IsOutputFilled(int32_t pass, int32_t k) const
{
    int32_t offset = GetOutputChannelOffset(k);
    return ValidPass(pass) && offset >= 0 && offset < MixChannelCount && mixChannels[pass][offset].GetLength() > 0;
}

void InstrumentRack::ProcessOutputInserts(int32_t k, int32_t frames)
{
    if (k < 0 || k >= OutputCount || outputSignal[k] == 0)
        return;
    float* channels[MixChannelCount];
    int32_t count = GetOutputChannelBuffers(0, k, channels);
    // The mark is used up here and set again below by a module that is still active, so a tail
    // keeps its inserts running in the next block without new input.
    outputSignal[k] = 0;
    if (count == 0)
        return;
    const bool inputPresent = IsOutputFilled(0, k);
    // The mark can be set without a pass 0 writer, by a tail from the last block or by the other
    // pass. The buffers may then hold old samples, which the modules would process again.
    if (!inputPresent) {
        for (int32_t i = 0; i < count; ++i) {
            int32_t n = std::min(frames, mixChannels[0][GetOutputChannelOffset(k) + i].GetCapacity());
            if (channels[i] != nullptr && n > 0)
                std::memset(channels[i], 0, std::size_t(n) * sizeof(float));
        }
    }
    // Channels past this width skip the inserts and keep their samples.
    const int32_t width = std::min(count, int32_t(DspModule::MaxChannels));
    for (DspSlot& slot : outputs[k].modules) {
        if (!slot.IsActive())
            continue;
        auto* module = static_cast<DspModule*>(slot.object);
        if (module->bypass)
            continue;
        module->SetChannelCount(width);
        for (int32_t i = 0; i < width; ++i) {
            // Input and output are the same buffer, so a module works on what the one before it
            // left.
            module->SetInputChannel(channels[i], i);
            module->SetOutputChannel(channels[i], i);
        }
        module->SetBlockLength(frames);
        module->SetInputPresent(inputPresent);
        module->Process(0, true);
        if (module->IsActive())
            outputSignal[k] = 1;
    }
}

bool InstrumentRack::RouteInstrumentSends(int32_t pass, Instrument& instrument, int32_t frames)
{
    bool routed = false;
    for (DspSlot& slot : instrument.sendModules) {
        if (!slot.IsActive())
            continue;
        auto* effect = static_cast<DspModule*>(slot.object);
        // A send without an aux target sounds in its slot, which takes its
        // output later (InstrumentSlot::MixSendEffects).
        if (effect->sendFXOutPartition == -1)
            continue;
        const bool present = effect->IsInputPresent();
        // The feeders mark a send again in every block they feed it.
        effect->SetInputPresent(false);
        if (effect->bypass || !present)
            continue;
        // Set before the target is looked up: the result is true for a live send even if no output
        // matches or its buffers cannot be mixed.
        routed = true;
        int32_t k = 0;
        while (k < OutputCount && !(outputs[k].numChannels > 0 && outputs[k].auxIdx == effect->sendFXOutPartition))
            ++k;
        if (k == OutputCount)
            continue;
        float* destinations[MixChannelCount];
        const int32_t count = GetOutputChannelBuffers(pass, k, destinations);
        const AudioBuffer& output = *effect->rowBuffer[0];
        // The smallest count wins and keeps the array below in bounds: a 2-channel instrument with
        // a 6-channel row buffer gives at most 2 sources.
        const int32_t sources = std::min({instrument.channelCount, output.GetChannelCount(), DspModule::MaxChannels});
        if (count == 0 || sources <= 0 || output.GetData() == nullptr || output.GetCapacity() < frames)
            continue;
        const float* from[DspModule::MaxChannels];
        for (int32_t c = 0; c < sources; ++c)
            from[c] = output.GetChannel(c);
        // Must be asked before SetOutputFilled, which sets the length and would make the first
        // writer look like a later one.
        const bool firstWriter = !IsOutputFilled(pass, k);
        SetOutputFilled(pass, k, frames);
        MixChannelsWithGain(destinations, from, count, sources, frames, instrument.volume, firstWriter);
    }
    return routed;
}

// Delays the mix channel in place, so a second call for the same channel in one block would feed
// the delayed samples through the line again. Without storage the destination stays untouched,
// even with replace.
void InstrumentRack::ReadHostChannel(int32_t c, float* destination, int32_t frames, bool replace)
{
    int32_t k = FindOutputOfMixChannel(c);
    if (k < 0 || c >= MixChannelCount || destination == nullptr)
        return;
    AudioBuffer& channel = mixChannels[0][c];
    if (channel.GetCapacity() <= 0 || channel.GetChannelCount() <= 0 || channel.GetData() == nullptr)
        return;
    frames = std::min(frames, channel.GetCapacity());
    if (frames <= 0)
        return;
    float* source = channel.GetChannel(0);
    // The worker may store a new latency while this mixes.
    const int32_t latency = std::atomic_ref<int32_t>(outputs[k].latency).load(std::memory_order_relaxed);
    // With a common latency of 256, an output at 64 is written 192 frames ahead, while one at 256
    // passes straight through. During a resize the channel passes undelayed.
    if (!resizing && compensationLatency != 0 && latency != compensationLatency) {
        const float* in[1] = {source};
        float* out[1] = {source};
        latencyLines[c].WriteAt(in, compensationLatency - latency, frames, true);
        latencyLines[c].ReadAndClear(out, frames);
    }
    if (replace) {
        std::memcpy(destination, source, std::size_t(frames) * sizeof(float));
    } else {
        for (int32_t n = 0; n < frames; ++n)
            destination[n] += source[n];
    }
}

void InstrumentRack::SyncOutputs(bool rebuildAll, bool forceApply)
{
    // Stays empty without an engine; otherwise it is held to the end, so the latencies are aligned
    // under the same hold.
    std::unique_lock<std::recursive_mutex> rebuilding;
    if (engine != nullptr)
        rebuilding = HoldChainRebuilds(*engine);
    for (int32_t k = 0; k < OutputCount; ++k) {
        EngineOutputChannel& output = outputs[k];
        if (output.numChannels <= 0)
            continue;
        if (engine != nullptr)
            output.SyncInsertEffects(*engine, true, rebuildAll, forceApply);
    }
    AlignOutputLatencies();
}

void InstrumentRack::AlignOutputLatencies()
{
    int32_t maxLatency = 0;
    for (const EngineOutputChannel& output : outputs)
        if (output.numChannels > 0)
            maxLatency = std::max(maxLatency, output.latency);
    // An equal maximum needs no new lines even if a lower latency moved, say from 64 to 128 under
    // 256: ReadHostChannel takes the difference afresh in each call.
    if (maxLatency == compensationLatency)
        return;
    OV::GP::CriticalSection* lock = engine != nullptr ? &engine->GetEngineLock() : nullptr;
    if (lock != nullptr)
        lock->Enter();
    // The lock covers only the switch of flag and latency. The lines are resized outside it, which
    // relies on readers holding the engine lock while they test the flag and use a line.
    resizing = true;
    compensationLatency = maxLatency;
    if (lock != nullptr)
        lock->Leave();
    for (RingBuffer& line : latencyLines)
        line.SetFrameCount(maxLatency, BlockFrames);
    if (lock != nullptr)
        lock->Enter();
    resizing = false;
    if (lock != nullptr)
        lock->Leave();
}

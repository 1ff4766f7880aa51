// One block of the engine: the suspend handshake is answered, the editor's
// notes are queued, delayed releases are carried out, the voices and the
// instruments are rendered (part of them on the render helper), finished
// voices are freed, the engine outputs get their inserts, gain and meters,
// the reference signals join output 0, the host channels are written with
// the master volume, and a requested suspension fades the output to silence.
#include "engine/core/Engine.h"
#include "engine/core/SharedValues.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/core/EngineHost.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "platform/os/Thread.h"
#include "engine/model/InstrumentSlot.h"
#include "voice/VoiceStep.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// The voice and slot split needs blocks of at least this many frames.
constexpr int32_t SplitFrames = 192;
constexpr int32_t SplitVoices = 3;
constexpr float MasterTolerance = 0.001f;
constexpr float OutputGainTolerance = 0.00001f;

// Adds frames to a frame counter, wrapping within the positive range.
int32_t AdvanceCounter(int32_t counter, int32_t frames)
{
    return int32_t((uint32_t(counter) + uint32_t(frames)) & 0x7fffffffu);
}

// Multiplies every sample by the gain, the gain moving towards the target
// after each one; answers the gain reached.
float RampChannel(float* data, int32_t frames, float gain, float target)
{
    for (int32_t i = 0; i < frames; ++i) {
        data[i] *= gain;
        gain = SmoothGainStep(gain, target);
    }
    return gain;
}

} // namespace

bool Engine::BeginRenderCall()
{
    if (!renderGate.TryEnter())
        return false;
    // The thread inside the call is the audio thread, whichever thread the
    // host renders on this time (a thread pool, a restarted device): the
    // call drains the writes and the host values kept for the audio thread,
    // its own among them (host values set before its first block, MIDI
    // automation of its first chunk), which are made before that block
    // renders. The engine lock the call holds keeps the calls apart.
    CaptureAudioThread();
    return true;
}

void Engine::CaptureAudioThread() { audioThread_.store(os::CurrentThreadToken(), std::memory_order_release); }

void Engine::EndRenderCall() { renderGate.Leave(); }

void Engine::ProcessBlock(float* const* outputs, int32_t, int32_t frames)
{
    if (renderGate.IsHeldBy(std::this_thread::get_id())) {
        RenderBlock(outputs, frames, false);
        return;
    }
    // The substitute thread renders while a suspension finds the audio
    // thread absent; a returning audio thread writes silence meanwhile
    // instead of waiting.
    if (!renderGate.TryEnter()) {
        WriteSilence(outputs, std::clamp(frames, 0, MaxBlockFrames));
        return;
    }
    RenderBlock(outputs, frames, false);
    renderGate.Leave();
}

void Engine::WriteSilence(float* const* outputs, int32_t frames)
{
    if (outputs == nullptr)
        return;
    for (int32_t h = 0; h < HostOutputCount; ++h)
        if (outputs[h] != nullptr)
            std::memset(outputs[h], 0, sizeof(float) * size_t(frames));
}

bool Engine::IsAudioThread() const
{
    return audioThread_.load(std::memory_order_acquire) == os::CurrentThreadToken();
}

void Engine::AssignVoiceParts()
{
    double totals[2] = {0.0, 0.0};
    int32_t index = 0;
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next, ++index) {
        // The voices the editor watches write its meters and values: they
        // stay on the audio thread, so that one thread writes them.
        if (IsVoiceInFocus(*voice) || GetFocusMonitor(*voice) != nullptr) {
            voice->part = 0;
        } else if (!(voice->renderTime > 0.0)) {
            voice->part = int16_t(index & 1);
        } else {
            voice->part = totals[0] <= totals[1] ? 0 : 1;
            totals[voice->part] += voice->renderTime;
        }
    }
}

int32_t Engine::AssignSlotParts()
{
    double totals[2] = {0.0, 0.0};
    int32_t index = 0;
    for (uint64_t occupied = rack.OccupiedSlots(); occupied != 0; occupied &= occupied - 1) {
        InstrumentSlot* slot = rack.GetSlot(std::countr_zero(occupied));
        if (slot->suspendCount >= 1 || !slot->renderedThisBlock)
            continue;
        if (!(slot->renderTime > 0.0)) {
            slot->renderPart = int16_t(index & 1);
        } else {
            slot->renderPart = totals[0] <= totals[1] ? 0 : 1;
            totals[slot->renderPart] += slot->renderTime;
        }
        ++index;
    }
    return index;
}

void Engine::RunOverloadProtection(int32_t frames)
{
    double n = double(frames);
    double budget = msPerSample * n * 0.95;
    double rest = restTimePerFrame * n;
    double voices = voiceTimePerFrame * n;
    double free = budget - rest;
    if (!(budget > 0.0) || playedVoices <= 0)
        return;
    double r = std::sqrt(std::max(free, 0.1 * budget) / budget);
    int32_t mode = GetPreferences().overloadVoiceKillMode;
    double k = mode == 1 ? 0.1 : mode == 2 ? 0.25 : 0.4;
    double allowed = free * (1.0 - std::pow(k, r));
    // A voice time of 0 (nothing measured) kills nothing.
    if (!(voices > allowed) || !(voices > 0.0))
        return;
    overloadFlag.store(true, std::memory_order_relaxed);
    double perVoice = voices / double(playedVoices);
    double wanted = std::trunc((voices - allowed) / perVoice + 0.5);
    int32_t kills = int32_t(std::min(wanted, double(playedVoices)));
    VoiceGroup oldest;
    oldest.mode = VoiceKillOldest;
    oldest.preferReleased = true;
    oldest.msFadeTime = 10;
    for (int32_t i = 0; i < kills; ++i)
        StealVoice(nullptr, oldest, false, true);
}

void Engine::WriteEngineOutputs(float* const* outputs, int32_t frames)
{
    bool channelActive[InstrumentRack::MixChannelCount] = {};
    bool output0Written = false;
    bool multiprocessor = renderHelperRunning_;
    bool metering = GetPreferences().outputsVisible;
    int32_t c = 0;
    for (int32_t k = 0; k < InstrumentRack::OutputCount && c < InstrumentRack::MixChannelCount; ++k) {
        EngineOutputChannel& output = rack.outputs[k];
        int32_t count = output.numChannels;
        if (count <= 0)
            break;
        count = std::min(count, InstrumentRack::MixChannelCount - c);
        bool active = rack.outputSignal[k] != 0 || rack.IsOutputFilled(0, k) || rack.IsOutputFilled(1, k);
        if (!active) {
            c += count;
            continue;
        }
        if (k == 0)
            output0Written = true;
        for (int32_t i = 0; i < count; ++i) {
            channelActive[c + i] = true;
            AudioBuffer& helper = rack.mixChannels[1][c + i];
            if (multiprocessor && helper.GetLength() > 0) {
                rack.mixChannels[0][c + i].ClearTail(helper);
                helper.SetLength(0);
            }
        }
        rack.ProcessOutputInserts(k, frames);

        float* data[InstrumentRack::MixChannelCount] = {};
        rack.GetOutputChannelBuffers(0, k, data);
        float target = output.volume;
        if (GainsDiffer(output.secondLevel, target)) {
            float reached = output.secondLevel;
            for (int32_t i = 0; i < count; ++i)
                if (data[i] != nullptr)
                    reached = RampChannel(data[i], frames, output.secondLevel, target);
            output.secondLevel = reached;
        } else if (std::fabs(target - 1.0f) > OutputGainTolerance) {
            for (int32_t i = 0; i < count; ++i)
                if (data[i] != nullptr)
                    ApplyGainInPlace(data[i], target, nullptr, frames);
        }
        if (metering) {
            int32_t position = frames + rack.compensationLatency -
                               std::atomic_ref<int32_t>(output.latency).load(std::memory_order_relaxed);
            for (int32_t i = 0; i < count; ++i)
                if (data[i] != nullptr)
                    rack.meters[c + i].Process(data[i], frames, position, 1.0f, true);
        }
        for (int32_t i = 0; i < count; ++i)
            rack.mixChannels[0][c + i].SetLength(0);
        c += count;
    }

    if ((LoadShared(toneOn) || LoadShared(clickOn)) && rack.outputs[0].numChannels > 0) {
        RenderReferenceSignals(!output0Written, frames);
        for (int32_t i = 0; i < rack.outputs[0].numChannels && i < InstrumentRack::MixChannelCount; ++i)
            channelActive[i] = true;
    }

    bool written[HostOutputCount] = {};
    bool hostless = hostObject == nullptr || !hostObject->HasHostInterface();
    for (int32_t channel = 0; channel < InstrumentRack::MixChannelCount && !hostless; ++channel) {
        // Most channels are silent in most blocks: their test comes first.
        if (!channelActive[channel])
            continue;
        int32_t h = rack.hostRouting[channel];
        if (h < 0 || h >= HostOutputCount || outputs == nullptr || outputs[h] == nullptr)
            continue;
        rack.ReadHostChannel(channel, outputs[h], frames, !written[h]);
        written[h] = true;
    }
    for (int32_t h = 0; h < HostOutputCount && outputs != nullptr; ++h)
        if (outputs[h] != nullptr && !written[h])
            std::memset(outputs[h], 0, sizeof(float) * size_t(frames));
    ApplyMasterVolume(outputs, written, frames);

    if (suspendState == 1) {
        for (int32_t h = 0; h < HostOutputCount; ++h) {
            if (!written[h])
                continue;
            float step = 1.0f / float(frames);
            for (int32_t i = 0; i < frames; ++i)
                outputs[h][i] *= 1.0f - float(i) * step;
        }
    }
}

void Engine::ApplyMasterVolume(float* const* outputs, const bool* written, int32_t frames)
{
    float target = GetPreferences().masterGain.load(std::memory_order_relaxed);
    // Unity applies at once, and a later change ramps from there.
    if (std::fabs(target - 1.0f) < MasterTolerance) {
        masterGain = 1.0f;
        return;
    }
    bool ramp = std::fabs(target - masterGain) >= MasterTolerance;
    float reached = masterGain;
    for (int32_t h = 0; h < HostOutputCount; ++h) {
        if (!written[h])
            continue;
        if (ramp)
            reached = RampChannel(outputs[h], frames, masterGain, target);
        else
            ApplyGainInPlace(outputs[h], target, nullptr, frames);
    }
    if (ramp)
        masterGain = reached;
}

void Engine::RenderBlock(float* const* outputs, int32_t frames, bool substitute)
{
    frames = std::clamp(frames, 0, MaxBlockFrames);
    if (frames == 0)
        return;
    // The editor's tick reads both while blocks run.
    std::atomic_ref<int32_t>(largestBlock).store(std::min(std::max(largestBlock, frames), MaxBlockFrames),
                                                 std::memory_order_relaxed);
    if (blocksSeen < 16)
        std::atomic_ref<int32_t>(blocksSeen).store(blocksSeen + 1, std::memory_order_release);
    // A bare block outside a render call makes its thread the audio thread
    // as a call does; the substitute renders for an absent audio thread and
    // never takes its place.
    if (!substitute)
        CaptureAudioThread();
    if (OV::GP::Event* acknowledgement = acknowledgementSlot.exchange(nullptr))
        acknowledgement->Set();
    lastBlock = frames;
    EnableFlushToZero();
    // A stopped or silenced engine leaves nothing of an earlier block in the
    // host's buffers.
    if (dfdMemoryMissing || suspendState == 2) {
        WriteSilence(outputs, frames);
        return;
    }
    offline = offlineRequest.load(std::memory_order_relaxed);
    offlineActive.store(offline, std::memory_order_relaxed);
    MasterTuningFactor.store(GetPreferences().GetMasterTuneFactor(), std::memory_order_relaxed);

    if (muteSoloChanged) {
        muteSoloChanged = false;
        for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
            int32_t slot = voice->instrumentAddress >= 0 ? voice->instrumentAddress / InstrumentRack::ProgramCount : -1;
            if (slot >= 0 && slot < InstrumentRack::SlotCount && (rack.slotFlags[slot] & SlotSilenced) &&
                rack.GetSlot(slot)->state != SlotEmpty)
                voice->Release(0, SuspendFadeMs, true);
        }
    }
    ServicePreviewVoice();

    if (!substitute) {
        int32_t midiOut = -1;
        for (PendingNoteEntry& entry : pendingNoteRecords) {
            std::atomic_ref<int32_t> entryKey(entry.key);
            const int32_t key = entryKey.load(std::memory_order_acquire);
            if (key == -1)
                continue;
            if (midiOut < 0)
                midiOut = GetPreferences().midiOutMode & 1;
            if (InputEvent* event = AllocateInputEvent()) {
                event->time = 0;
                event->midiOut = uint8_t(midiOut);
                event->channel = int16_t(entry.channel);
                event->id = NewEventId();
                event->targetAddress = int16_t(entry.target);
                if (key < KeyCount) {
                    bool on = entry.value >= 1;
                    event->type = on ? EventNoteOn : EventNoteOff;
                    event->data1 = int16_t(key);
                    event->data2 = int16_t(on ? entry.value : 100);
                } else if (key == PendingPitchBend) {
                    event->type = EventPitchBend;
                    event->data1 = int16_t((entry.value + 8192) & 0x7F);
                    event->data2 = int16_t(((entry.value + 8192) >> 7) & 0x7F);
                } else if (key == PendingModulation) {
                    event->type = EventController;
                    event->data1 = 1;
                    event->data2 = int16_t(entry.value);
                } else {
                    event->type = EventProgramChange;
                    event->data1 = int16_t(entry.value);
                    event->data2 = 0;
                }
            }
            entryKey.store(-1, std::memory_order_release);
        }
    }
    eventBlockLength = frames;

    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        if (!voice->releaseDelayPending)
            continue;
        if (voice->releaseDelay < frames) {
            StartPendingRelease(*voice);
            voice->releaseDelayPending = 0;
        } else {
            voice->releaseDelay -= frames;
        }
    }

    double n = double(frames);
    bool timing = GetPreferences().overloadVoiceKillMode != 0 && ClockScale > 0.0;
    if (timing && !offline)
        RunOverloadProtection(frames);
    double start = timing ? GetClockMilliseconds() : 0.0;

    RenderSharedModulatorBlocks(frames);
    if (renderHelperRunning_ && frames >= SplitFrames && voicePool.GetCount() >= SplitVoices) {
        AssignVoiceParts();
        RenderVoices(-1, true);
        RunSplit(1);
    } else {
        RenderVoices(-1, false);
    }
    if (timing) {
        double now = GetClockMilliseconds();
        voiceTimePerFrame = (now - start) / n;
        start = now;
    }
    CommitGroupRamps(frames);
    AdvanceMeterHistories();

    // A rate below 1 (none set yet) advances no key timer.
    if (sampleRate >= 1.0f) {
        float milliseconds = float(frames) * 1000.0f / sampleRate;
        for (int32_t key = 0; key < KeyCount; ++key) {
            keyElapsedMs[key] += milliseconds;
            keyNoteTimes[key] = AdvanceCounter(keyNoteTimes[key], frames);
        }
    }

    if (renderHelperRunning_ && frames >= SplitFrames && AssignSlotParts() >= 2)
        RunSplit(2);
    else
        RenderInstruments(-1);

    for (Voice* voice = voicePool.GetHead(); voice != nullptr;) {
        Voice* next = voice->next;
        if (voice->finished)
            FreeVoice(*voice);
        voice = next;
    }
    DispatchStreamRequests();

    WriteEngineOutputs(outputs, frames);

    if (timing) {
        double t = (GetClockMilliseconds() - start) / n;
        restTimePerFrame = restTimePerFrame == 0.0 ? t : restTimePerFrame + (t - restTimePerFrame) * 0.15 + 1e-28;
    }
    if (suspendState == 1) {
        suspendState = 2;
        suspendAckEvent.Set();
    }
    // The editor's tap tempo reads it beside the blocks.
    StoreShared(framePosition, AdvanceCounter(framePosition, frames));
}

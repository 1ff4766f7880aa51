// One block of the engine: the suspend handshake is answered, the editor's
// notes are queued, the voices' fades run and finished voices are freed, the
// host channels are written, and a requested suspension fades the output to
// silence.
#include "engine/Engine.h"
#include "VantrelUI/Preferences.h"
#include "engine/InstrumentSlot.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// The host channel a routing entry names, or null.
float* HostChannel(float* const* outputs, int32_t hostChannel)
{
    if (outputs == nullptr || hostChannel < 0 || hostChannel >= Engine::HostOutputCount)
        return nullptr;
    return outputs[hostChannel];
}

} // namespace

bool Engine::BeginRenderCall() { return renderGate.TryEnter(); }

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
    for (int32_t route : rack.hostRouting)
        if (float* channel = HostChannel(outputs, route))
            std::memset(channel, 0, sizeof(float) * size_t(frames));
}

bool Engine::IsAudioThread() const
{
    if (!audioThreadCaptured_.load(std::memory_order_acquire))
        return false;
    OV::GP::ThreadHandle current;
    current.AttachToCurrentThread();
    return audioThread_.Equals(current);
}

void Engine::RenderBlock(float* const* outputs, int32_t frames, bool substitute)
{
    frames = std::clamp(frames, 0, MaxBlockFrames);
    if (frames == 0)
        return;
    largestBlock = std::min(std::max(largestBlock, frames), MaxBlockFrames);
    if (blocksSeen < 16)
        ++blocksSeen;
    if (!substitute && !audioThreadCaptured_.load(std::memory_order_relaxed)) {
        audioThread_.AttachToCurrentThread();
        audioThreadCaptured_.store(true, std::memory_order_release);
    }
    if (OV::GP::Event* acknowledgement = acknowledgementSlot.exchange(nullptr))
        acknowledgement->Set();
    lastBlock = frames;
    EnableFlushToZero();
    if (dfdMemoryMissing)
        return;
    if (suspendState == 2) {
        WriteSilence(outputs, frames);
        return;
    }
    if (muteChanged) {
        muteChanged = false;
        for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
            int32_t slot = voice->instrumentAddress >= 0 ? voice->instrumentAddress / InstrumentRack::ProgramCount : -1;
            if (slot >= 0 && slot < InstrumentRack::SlotCount && (rack.slotFlags[slot] & SlotSilenced) &&
                rack.GetSlot(slot)->state != SlotEmpty)
                voice->Release(0, SuspendFadeMs, true);
        }
    }

    if (!substitute) {
        int32_t midiOut = -1;
        for (PendingNoteEntry& entry : pendingNoteRecords) {
            if (entry.key == -1)
                continue;
            if (midiOut < 0)
                midiOut = GetPreferences().midiOutMode & 1;
            if (InputEvent* event = AllocateInputEvent()) {
                event->time = 0;
                event->midiOut = uint8_t(midiOut);
                event->channel = int16_t(entry.channel);
                event->id = NewEventId();
                event->targetAddress = int16_t(entry.target);
                if (entry.key < KeyCount) {
                    bool on = entry.value >= 1;
                    event->type = on ? EventNoteOn : EventNoteOff;
                    event->data1 = int16_t(entry.key);
                    event->data2 = int16_t(on ? entry.value : 100);
                } else if (entry.key == PendingPitchBend) {
                    event->type = EventPitchBend;
                    event->data1 = int16_t((entry.value + 8192) & 0x7F);
                    event->data2 = int16_t(((entry.value + 8192) >> 7) & 0x7F);
                } else if (entry.key == PendingModulation) {
                    event->type = EventController;
                    event->data1 = 1;
                    event->data2 = int16_t(entry.value);
                } else {
                    event->type = EventProgramChange;
                    event->data1 = int16_t(entry.value);
                    event->data2 = 0;
                }
            }
            entry.key = -1;
        }
    }
    eventBlockLength = frames;

    RenderSharedModulatorBlocks(frames);

    // The voices' fades; finished voices are freed after the block.
    float fade[MaxBlockFrames];
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        RenderFadeEnvelope(*voice, frames, fade);
        if (voice->state == VoiceFinished)
            voice->finished = 1;
        ++voice->age;
    }

    // A rate below 1 (none set yet) advances no key timer.
    if (sampleRate >= 1.0f) {
        float milliseconds = float(frames) * 1000.0f / sampleRate;
        for (int32_t key = 0; key < KeyCount; ++key) {
            keyElapsedMs[key] += milliseconds;
            keyNoteTimes[key] += frames;
        }
    }

    for (Voice* voice = voicePool.GetHead(); voice != nullptr;) {
        Voice* next = voice->next;
        if (voice->finished)
            FreeVoice(*voice);
        voice = next;
    }

    // The voices' audio reaches no engine output here, so every routed host
    // channel is written silent; so is an instance without host interface,
    // whose voices still fade and end so that a suspension can complete.
    WriteSilence(outputs, frames);

    if (suspendState == 1) {
        suspendState = 2;
        suspendAckEvent.Set();
    }
    framePosition += frames;
}

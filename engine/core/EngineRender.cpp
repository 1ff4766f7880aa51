// The two rendering steps of a block: every active voice into its
// instrument's buffer (or straight into an output), then every slot's
// instruments through their chains into the slot, the slot into its output
// and its aux sends. Both take a part, so that the render helper renders
// part 1 while the audio thread renders part 0. Beside them the delayed
// release of a voice and the browser's sample preview.
#include "engine/core/Engine.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/core/ExternalSources.h"
#include "engine/core/VoiceGainCeiling.h"
#include "engine/model/Group.h"
#include "engine/kernels/HighResolutionCounter.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/EnvelopeModulator.h"
#include "modulation/FlexEnvelope.h"
#include "samples/core/Sample.h"
#include "voice/RenderVoice.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace {

constexpr float ReleaseFadeMs = 10.0f;

// An envelope in use that drives the voice's amplitude: when it has ended
// the voice is silent and has ended too. The end of an envelope on anything
// else (pitch, a filter) leaves the voice sounding: ending it there would cut
// the note off, and a bypassed envelope does nothing to the voice at all.
bool IsEndingEnvelope(const Modulator& modulator)
{
    return modulator.classWord == 1 && !modulator.bypass && modulator.GetGroupObject().targets.Holds(VolumeTargetTag);
}

// Whether every volume target of an ending envelope takes its value itself
// as the gain, at full intensity: then its fall takes the voice's whole
// gain with it. At a lower or a scaled one the gain keeps a share that the
// fall does not take away, and the voice sounds on to the envelope's end.
bool TakesTheWholeGain(const Modulator& modulator)
{
    if (modulator.multiplyIntensity)
        return false;
    const ModulationTargetList& targets = modulator.targets;
    for (int32_t t = 0; t < std::min(targets.count, ModTargetCount); ++t)
        if (targets.entries[t].target == VolumeTargetTag && targets.entries[t].intensity != 1.0f)
            return false;
    return true;
}

bool HasSilencedTheVoice(Engine& engine, const Voice& voice, const Modulator& envelope)
{
    // A released envelope that can no longer reach the floor ends the voice
    // as its end does. The floor lies at the outputs: below it by the
    // ceiling of the gain behind the envelope, or, where that is not known,
    // at full scale.
    const double level = envelope.ReleasedLevelCeiling();
    if (!(level < Modulator::Unbounded) || !TakesTheWholeGain(envelope))
        return false;
    // The ceiling is 1 at least: an envelope at the floor or above keeps the
    // voice, whatever lies behind it.
    if (!(level < FlexEnvelope::SilenceFloor))
        return false;
    const float ceiling = VoiceGainCeiling(engine, voice, envelope);
    return level * double(std::isfinite(ceiling) ? ceiling : 1.0f) < FlexEnvelope::SilenceFloor;
}

constexpr int32_t FlexClassId = IntModClassId(IntModEnvelope, EnvelopeFlexible);
// Below this many frames a block's lanes spend more on lining up their
// chunks (up to a chunk's steps more than the block) than they gain: the
// voices render their envelopes themselves.
constexpr int32_t EnvelopeLaneFrames = 128;

void MarkRendered(InstrumentSlot& slot)
{
    // Voices of both render passes mark their slot.
    std::atomic_ref<bool>(slot.renderedThisBlock).store(true, std::memory_order_relaxed);
}

} // namespace

Voice* Engine::RenderEnvelopesAhead(Voice* from, int32_t part)
{
    // The voices the loop below is likely to render, with the samples their
    // envelopes will be asked for. A guess that fails costs the rendering
    // ahead and nothing else: an envelope takes its block only where it
    // stands as it stood and asks for as many samples.
    if (eventBlockLength < EnvelopeLaneFrames)
        return nullptr;
    FlexEnvelope* envelopes[FlexEnvelopeLanes::Lanes];
    int32_t counts[FlexEnvelopeLanes::Lanes];
    int32_t count = 0;
    Voice* voice = from;
    for (; voice != nullptr; voice = voice->next) {
        if ((part >= 0 && voice->part != part) || voice->finished || (part >= 0 && voice->renderedEarly) ||
            voice->sample == nullptr || voice->startDelay >= eventBlockLength)
            continue;
        const int32_t modulators = std::min<int32_t>(voice->modulatorCount, Voice::MaxModulators);
        int32_t flexible = 0;
        for (int32_t m = 0; m < modulators; ++m)
            if (const Modulator* modulator = voice->modulators[m];
                modulator != nullptr && modulator->classId == FlexClassId)
                ++flexible;
        // A voice of more envelopes than lanes renders them itself.
        if (count + flexible > FlexEnvelopeLanes::Lanes) {
            if (count == 0)
                continue;
            break;
        }
        const int32_t frames = eventBlockLength - std::max(voice->startDelay, 0);
        for (int32_t m = 0; m < modulators; ++m)
            if (Modulator* modulator = voice->modulators[m];
                modulator != nullptr && modulator->classId == FlexClassId && !modulator->bypass &&
                !modulator->freeRunning) {
                envelopes[count] = static_cast<FlexEnvelope*>(modulator);
                counts[count++] = frames;
            }
    }
    // Lanes side by side gain nothing over an envelope alone.
    if (count > 1)
        envelopeLanes_[std::max(part, 0)].Render(envelopes, counts, count);
    return voice;
}

void Engine::RenderVoices(int32_t part, bool sharedOnly)
{
    const int32_t p = std::max(part, 0);
    const bool measure = renderHelperRunning_;
    // The voice after those whose envelopes were rendered ahead.
    Voice* aheadEnd = voicePool.GetHead();
    auto rendered = [&](Voice& voice) {
        for (int32_t m = 0; m < voice.modulatorCount; ++m)
            if (const Modulator* modulator = voice.modulators[m];
                modulator != nullptr && IsEndingEnvelope(*modulator) &&
                (modulator->IsFinished() || HasSilencedTheVoice(*this, voice, *modulator)))
                voice.state = VoiceFinished;
        if (voice.state == VoiceFinished)
            voice.finished = 1;
        ++voice.age;
    };
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        // The part is looked at first: the other part writes the state of
        // its own voices meanwhile.
        if ((part >= 0 && voice->part != part) || voice->finished)
            continue;
        if (sharedOnly) {
            // The shared blocks of free-running modulators were rendered
            // before the split (RenderSharedModulatorBlocks), so both parts
            // only read them and no voice needs rendering ahead.
            voice->renderedEarly = 0;
            continue;
        }
        if (part >= 0 && voice->renderedEarly)
            continue;
        if (voice == aheadEnd)
            aheadEnd = RenderEnvelopesAhead(voice, part);

        float* channels[InstrumentRack::MixChannelCount] = {};
        // The entries of channels the voice may write.
        int32_t outputCount = 0;
        bool first = false;
        if (voice->outputOverride < 0) {
            InstrumentSlot* slot = rack.GetSlot(voice->instrumentAddress / InstrumentRack::ProgramCount);
            Instrument* instrument = voice->instrument;
            if (slot == nullptr || instrument == nullptr)
                continue;
            MarkRendered(*slot);
            AudioBuffer& buffer = instrument->mixBuffers[p];
            voice->channelCount = int16_t(std::min(instrument->GetOutputChannelCount(), InstrumentSlot::MaxChannels));
            // A panner in the insert chain may have more sources than the
            // output has channels: the voice fills every one of them.
            const int32_t destinations = std::max(slot->GetOutputChannelCount(), int32_t(voice->channelCount));
            outputCount = std::clamp(destinations, 0, InstrumentRack::MixChannelCount);
            for (int32_t i = 0; i < outputCount; ++i)
                channels[i] = i < buffer.GetChannelCount() && buffer.GetCapacity() > 0 ? buffer.GetChannel(i) : nullptr;
            first = buffer.GetLength() < 1;
            // A panner with fewer sources than the output has channels
            // leaves the others to the chain: they start the block silent.
            if (first)
                for (int32_t i = voice->channelCount; i < destinations && i < InstrumentRack::MixChannelCount; ++i)
                    if (channels[i] != nullptr)
                        ZeroFill(channels[i], eventBlockLength * int32_t(sizeof(float)));
            buffer.SetLength(eventBlockLength);
        } else {
            voice->channelCount = int16_t(rack.GetOutputChannelBuffers(p, voice->outputOverride, channels));
            outputCount = std::clamp(int32_t(voice->channelCount), 0, InstrumentRack::MixChannelCount);
            first = !rack.IsOutputFilled(p, voice->outputOverride);
            rack.SetOutputFilled(p, voice->outputOverride, eventBlockLength);
        }
        // Voices whose filters can run side by side wait for them; any
        // other voice renders after the waiting ones, as it comes after
        // them, unless it shares nothing with them.
        if (filterLanes.Takes(*voice, eventBlockLength)) {
            filterLanes.Render(*this, p, framePosition, channels, outputCount, *voice, eventBlockLength, first, measure,
                               rendered);
            continue;
        }
        if (!filterLanes.MayPass(*voice, p, channels, outputCount, eventBlockLength))
            filterLanes.Flush(*this, p, rendered);
        RenderVoice(*this, p, framePosition, channels, *voice, eventBlockLength, first, measure);
        rendered(*voice);
    }
    filterLanes.Flush(*this, p, rendered);
    envelopeLanes_[p].Clear();
}

void Engine::RenderInstruments(int32_t part)
{
    const int32_t frames = eventBlockLength;
    const int32_t p = std::max(part, 0);
    const bool multiprocessor = renderHelperRunning_;
    // The slots that hold a program, in slot order.
    for (uint64_t occupied = rack.OccupiedSlots(); occupied != 0; occupied &= occupied - 1) {
        const int32_t s = std::countr_zero(occupied);
        InstrumentSlot& slot = *rack.GetSlot(s);
        // The part is looked at first: the other part writes the state of
        // its own slots meanwhile. A suspended slot's programs are being
        // changed by the editing thread: they are looked at only after.
        if ((part >= 0 && slot.renderPart != part) || slot.suspendCount >= 1 || !slot.renderedThisBlock)
            continue;
        double start = 0.0;
        if (multiprocessor) {
            start = ReadHighResolutionCounter();
            if (slot.mixBuffers[1].GetLength() > 0) {
                slot.mixBuffers[0].ClearTail(slot.mixBuffers[1]);
                slot.mixBuffers[1].SetLength(0);
            }
        }
        slot.renderedThisBlock = false;
        for (int16_t program : slot.usedPrograms) {
            Instrument* instrument = slot.GetInstrument(program);
            if (instrument == nullptr)
                continue;
            if (multiprocessor && instrument->mixBuffers[1].GetLength() > 0) {
                instrument->mixBuffers[0].ClearTail(instrument->mixBuffers[1]);
                instrument->mixBuffers[1].SetLength(0);
            }
            if (instrument->ProcessInsertEffects(frames, p))
                slot.renderedThisBlock = true;
            if (multiprocessor)
                instrument->PrepareSendInputs();
            if (instrument->ProcessSendEffects(frames, p))
                slot.renderedThisBlock = true;
            if (instrument->delayLineReady)
                instrument->ApplyOutputDelay(frames);
            rack.RouteInstrumentSends(p, *instrument, frames);
            // An instrument none of whose voices rendered holds nothing of
            // this block.
            if (instrument->mixBuffers[0].GetLength() > 0)
                slot.MixInstrument(p, *instrument, frames);
            slot.MixSendEffects(p, *instrument, frames);
        }

        AudioBuffer& buffer = slot.mixBuffers[p];
        if (buffer.GetLength() <= 0) {
            slot.silent = true;
        } else {
            float* outputs[InstrumentRack::MixChannelCount] = {};
            int32_t outputCount = rack.GetOutputChannelBuffers(p, slot.currentOutput, outputs);
            slot.ApplyVolumeAndPan(p, frames);
            slot.UpdateMeters(p, frames);
            int32_t channels = std::min(outputCount, buffer.GetChannelCount());
            const float* sources[InstrumentSlot::MaxChannels] = {};
            for (int32_t c = 0; c < channels && c < InstrumentSlot::MaxChannels; ++c)
                sources[c] = buffer.GetChannel(c);
            auto mixInto = [&](int32_t output, float* const* destinations, int32_t count, float gain) {
                bool first = !rack.IsOutputFilled(p, output);
                rack.SetOutputFilled(p, output, frames);
                MixChannelsWithGain(destinations, sources, count, std::min(channels, InstrumentSlot::MaxChannels),
                                    frames, gain, first);
            };
            if (outputCount > 0)
                mixInto(slot.currentOutput, outputs, outputCount, 1.0f);
            for (int32_t bus = 0; bus < InstrumentRack::AuxSendCount; ++bus) {
                float level = rack.auxSendLevel[s][bus];
                if (!(level >= InstrumentRack::AuxSendThreshold))
                    continue;
                for (int32_t k = 0; k < InstrumentRack::OutputCount; ++k) {
                    if (rack.outputs[k].auxIdx != bus)
                        continue;
                    float* aux[InstrumentRack::MixChannelCount] = {};
                    if (int32_t auxCount = rack.GetOutputChannelBuffers(p, k, aux); auxCount > 0)
                        mixInto(k, aux, auxCount, level);
                    break;
                }
            }
            buffer.SetLength(0);
        }
        if (multiprocessor) {
            double dt = ReadHighResolutionCounter() - start;
            slot.renderTime = slot.renderTime < 1.0 ? dt : slot.renderTime + (dt - slot.renderTime) * 0.25 + 1e-28;
        }
    }
}

void Engine::StartPendingRelease(Voice& voice)
{
    int32_t offset = std::max(voice.releaseDelay - voice.startDelay, 0);
    if (voice.group != nullptr) {
        SetExternalSources(*voice.group, ExtModSourceReleaseVelocity, -1, float(voice.releaseVelocity) / 127.0f,
                           voice.releaseVelocity, 0.0f);
        if (voice.group->HasReleaseVelocityModulation())
            voice.group->ApplyStaticModulation(true);
    }
    voice.NoteOff();
    bool endingEnvelope = false;
    for (int32_t m = 0; m < voice.modulatorCount; ++m) {
        if (Modulator* modulator = voice.modulators[m]) {
            modulator->Release(offset);
            endingEnvelope = endingEnvelope || IsEndingEnvelope(*modulator);
        }
    }
    if (endingEnvelope)
        return;
    for (int32_t i = 0; i < Voice::NoLoop && voice.loopTable != nullptr; ++i) {
        const SampleLoop& loop = voice.loopTable[i];
        if (loop.mode == SampleLoopOneShot)
            return;
        if (loop.mode == SampleLoopUntilEnd && loop.loopCount == 0)
            break;
    }
    voice.Release(offset, ReleaseFadeMs, true);
}

void Engine::ServicePreviewVoice()
{
    if (previewState == 4) {
        // The preview voice ends with its fade, and reports the end itself;
        // a stop that finds no voice left ends the preview here.
        Voice* voice = voicePool.GetHead();
        while (voice != nullptr && !voice->preview)
            voice = voice->next;
        if (voice == nullptr)
            previewState = 1;
        else if (voice->state != VoiceFadingOut && voice->state != VoiceFinished)
            voice->Release(0, ReleaseFadeMs, true);
        return;
    }
    if (previewState != 3)
        return;
    // A preview voice has no instrument to render into: without an output it
    // would neither sound nor ever end. The preview ends at once instead.
    if (preview.output < 0) {
        previewState = 1;
        return;
    }
    // A preview that cannot start has ended: EndPreview, in state 1 only,
    // gives back a sample the preview acquired itself.
    Voice* voice = voicePool.Allocate();
    if (voice == nullptr || preview.sample == nullptr) {
        if (voice != nullptr)
            voicePool.Release(voice);
        previewState = 1;
        return;
    }
    voice->Reset();
    voice->preview = 1;
    voice->sample = preview.sample;
    voice->volume = voice->currentVolume = GetPreviewVolume();
    voice->position = voice->startBound = std::max(preview.start, 0);
    voice->endBound = std::min(preview.endOffset, 0);
    voice->loopTable = previewLoops;
    voice->currentLoop = Voice::NoLoop;
    const int32_t frames = preview.sample->frameCount;
    for (int32_t i = std::max(preview.firstLoop, 0); preview.loops != nullptr && i < Voice::NoLoop; ++i) {
        const SampleLoop& loop = voice->loopTable[i];
        if (loop.mode != SampleLoopOff && voice->BoundsOf(loop).start < int64_t(frames) + voice->endBound) {
            voice->currentLoop = i;
            break;
        }
    }
    voice->ApplyCurrentLoop();
    for (int32_t i = 0; i < Voice::NoLoop; ++i)
        voice->loopTable[i].changed = 0;
    voice->outputOverride = preview.output;
    if (!StartVoicePlayback(*voice, preview.sample->streamed != 0)) {
        voicePool.Release(voice);
        previewState = 1;
        return;
    }
    previewState = 2;
}

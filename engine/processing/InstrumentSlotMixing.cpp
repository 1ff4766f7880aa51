#include "effects/base/DspModule.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <algorithm>

namespace {

float LeftPanGain(float pan) { return 1.0f - std::clamp(pan, 0.0f, 1.0f); }
float RightPanGain(float pan) { return std::clamp(1.0f + pan, 0.0f, 1.0f); }

bool ValidPass(int32_t m) { return m >= 0 && m < InstrumentSlot::RenderPassCount; }

} // namespace

void InstrumentSlot::MixSource(int32_t m, const AudioBuffer& source, const Instrument& instrument, int32_t frames)
{
    AudioBuffer& buffer = mixBuffers[m];
    frames = std::min(frames, buffer.GetCapacity());
    int32_t n = std::min(GetOutputChannelCount(), buffer.GetChannelCount());
    if (buffer.GetData() == nullptr || frames <= 0 || n <= 0)
        return;
    bool replace = buffer.GetLength() == 0;
    bool hasSource = source.GetData() != nullptr && source.GetCapacity() >= frames;
    for (int32_t i = 0; i < n; ++i) {
        float gain = 1.0f;
        if (state == SlotMultiProgram) {
            gain = instrument.volume;
            if (n <= 2)
                gain *= i == 0 ? LeftPanGain(instrument.pan) : RightPanGain(instrument.pan);
        }
        float* destination = buffer.GetChannel(i);
        if (hasSource && i < source.GetChannelCount()) {
            if (replace)
                ApplyGainRamp(destination, source.GetChannel(i), gain, nullptr, frames);
            else
                MixSamplesWithGain(destination, source.GetChannel(i), gain, nullptr, frames);
        } else if (replace) {
            std::fill(destination, destination + frames, 0.0f);
        }
    }
    buffer.SetLength(frames);
}

void InstrumentSlot::MixInstrument(int32_t m, Instrument& instrument, int32_t frames)
{
    if (!ValidPass(m))
        return;
    // The instrument's chains leave its mix in its first buffer, whichever
    // pass renders the slot.
    AudioBuffer& source = instrument.mixBuffers[0];
    MixSource(m, source, instrument, frames);
    source.SetLength(0);
}

void InstrumentSlot::MixSendEffects(int32_t m, Instrument& instrument, int32_t frames)
{
    if (!ValidPass(m))
        return;
    for (DspSlot& slot : instrument.sendModules) {
        if (!slot.IsActive())
            continue;
        auto* effect = static_cast<DspModule*>(slot.object);
        // A send routed to an aux output goes there through the rack.
        if (effect->sendFXOutPartition != -1)
            continue;
        const bool present = effect->IsInputPresent();
        // Its output is taken: the feeders mark it again in every block
        // they feed it.
        effect->SetInputPresent(false);
        if (effect->bypass || !present)
            continue;
        // The send's output is its input buffer, processed in place.
        MixSource(m, *effect->rowBuffer[0], instrument, frames);
    }
}

void InstrumentSlot::UpdateMeters(int32_t m, int32_t frames)
{
    if (!ValidPass(m))
        return;
    const AudioBuffer& buffer = mixBuffers[m];
    frames = std::min(frames, buffer.GetCapacity());
    int32_t n = std::min({GetOutputChannelCount(), buffer.GetChannelCount(), int32_t(MeterCount)});
    if (buffer.GetData() == nullptr || frames <= 0)
        return;
    for (int32_t i = 0; i < n; ++i)
        meters[i].Process(buffer.GetChannel(i), frames, frames, 1.0f, true);
}

void InstrumentSlot::GetTargetVolumeAndPan(float& targetVolume, float& targetPan) const
{
    targetVolume = 0.0f;
    targetPan = 0.0f;
    if (state == SlotMultiProgram) {
        targetVolume = volume;
        targetPan = pan;
    } else if (state == SlotSingleProgram) {
        if (const Instrument* instrument = instruments_[0]) {
            targetVolume = instrument->volume;
            targetPan = instrument->pan;
        }
    }
}

void InstrumentSlot::ApplyVolumeAndPan(int32_t m, int32_t frames)
{
    if (!ValidPass(m))
        return;
    AudioBuffer& buffer = mixBuffers[m];
    frames = std::min({frames, buffer.GetCapacity(), BlockFrames});
    int32_t n = std::min(GetOutputChannelCount(), buffer.GetChannelCount());
    if (buffer.GetData() == nullptr || frames <= 0 || n <= 0)
        return;
    float targetVolume, targetPan;
    GetTargetVolumeAndPan(targetVolume, targetPan);
    if (silent) {
        currentVolume = targetVolume;
        currentPan = targetPan;
        silent = false;
    }

    if (GainsDiffer(currentVolume, targetVolume)) {
        float reached = currentVolume;
        for (int32_t i = 0; i < n; ++i) {
            float* channel = buffer.GetChannel(i);
            float g = currentVolume;
            for (int32_t k = 0; k < frames; ++k) {
                channel[k] *= g;
                g = SmoothGainStep(g, targetVolume);
            }
            reached = g;
        }
        currentVolume = reached;
    } else {
        for (int32_t i = 0; i < n; ++i) {
            float* channel = buffer.GetChannel(i);
            for (int32_t k = 0; k < frames; ++k)
                channel[k] *= targetVolume;
        }
    }

    if (n != 2)
        return;
    float* left = buffer.GetChannel(0);
    float* right = buffer.GetChannel(1);
    if (ValuesDiffer(currentPan, targetPan)) {
        float p = currentPan;
        for (int32_t k = 0; k < frames; ++k) {
            panRamp_[k] = p;
            p = SmoothGainStep(p, targetPan);
        }
        currentPan = p;
        for (int32_t k = 0; k < frames; ++k) {
            left[k] *= LeftPanGain(panRamp_[k]);
            right[k] *= RightPanGain(panRamp_[k]);
        }
    } else {
        float leftGain = LeftPanGain(targetPan), rightGain = RightPanGain(targetPan);
        for (int32_t k = 0; k < frames; ++k) {
            left[k] *= leftGain;
            right[k] *= rightGain;
        }
    }
}

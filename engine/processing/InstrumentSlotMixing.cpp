#include "effects/base/DspModule.h"
#include "engine/kernels/BlockKernels.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"

#include <algorithm>

namespace {

float LeftPanGain(float pan) { return 1.0f - std::clamp(pan, 0.0f, 1.0f); }
float RightPanGain(float pan) { return std::clamp(1.0f + pan, 0.0f, 1.0f); }

bool ValidPass(int32_t m) { return m >= 0 && m < InstrumentSlot::RenderPassCount; }

// A stereo slot's volume and pan in one pass over the block: each sample is
// multiplied by its frame's volume gain and then by its pan gain, the two
// roundings the volume pass and the pan pass after it would make, so the
// result is theirs to the bit. Both channels ramp from the same volume, so
// its steps are taken once per frame. A ramped pan still leaves its value
// per frame in panRamp.
template <bool RampVolume, bool RampPan>
void ScaleStereo(float* left, float* right, int32_t frames, float& volume, float targetVolume, float& pan,
                 float targetPan, float* panRamp)
{
    float g = RampVolume ? volume : targetVolume;
    float p = RampPan ? pan : targetPan;
    const float leftGain = LeftPanGain(targetPan), rightGain = RightPanGain(targetPan);
    for (int32_t k = 0; k < frames; ++k) {
        float l = left[k] * g;
        float r = right[k] * g;
        if constexpr (RampPan) {
            panRamp[k] = p;
            left[k] = l * LeftPanGain(p);
            right[k] = r * RightPanGain(p);
            p = SmoothGainStep(p, targetPan);
        } else {
            left[k] = l * leftGain;
            right[k] = r * rightGain;
        }
        if constexpr (RampVolume)
            g = SmoothGainStep(g, targetVolume);
    }
    if constexpr (RampVolume)
        volume = g;
    if constexpr (RampPan)
        pan = p;
}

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

    const bool rampVolume = GainsDiffer(currentVolume, targetVolume);
    if (n == 2) {
        const bool rampPan = ValuesDiffer(currentPan, targetPan);
        using Form = void (*)(float*, float*, int32_t, float&, float, float&, float, float*);
        static constexpr Form forms[2][2] = {{ScaleStereo<false, false>, ScaleStereo<false, true>},
                                             {ScaleStereo<true, false>, ScaleStereo<true, true>}};
        forms[rampVolume][rampPan](buffer.GetChannel(0), buffer.GetChannel(1), frames, currentVolume, targetVolume,
                                   currentPan, targetPan, panRamp_);
        return;
    }

    // Outputs of one or more than two channels take the volume only.
    if (rampVolume) {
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
}

/*
 * Multiplies a voice's tuning ratios into one playback step; both public functions share the
 * product and differ only in the key ratio they pass.
 */
#include "voice/VoiceStep.h"

#include "engine/model/Instrument.h"
#include "samples/core/SampleLoop.h"
#include "engine/model/Zone.h"
#include "engine/model/Group.h"
#include "samples/core/Sample.h"
#include "voice/Voice.h"

std::atomic<float> MasterTuningFactor{1.0f};

namespace {

float StepWithKeyRatio(const Voice& voice, double keyRatio, float pitchFactor)
{
    // A preview plays the sample at its own rate, untuned.
    double step = voice.sample->playbackRatio;
    if (!voice.preview) {
        // The double keyRatio leads the product, so no two floats are multiplied in float
        // precision first.
        step = keyRatio * voice.tuneFactor * pitchFactor * voice.sample->playbackRatio *
               MasterTuningFactor.load(std::memory_order_relaxed);
        if (voice.group != nullptr)
            step *= voice.group->tune;
        if (voice.instrument != nullptr)
            step *= voice.instrument->tune;
        if (voice.zone != nullptr)
            step *= voice.zone->zoneTune;
    }
    // Outside the preview branch, so a preview's wrapped loop is tuned too.
    if (voice.loopWrapped)
        step *= voice.CurrentLoopRecord().loopTuning;
    return float(step);
}

} // namespace

float VoiceStep(const Voice& voice, float pitchFactor)
{
    return StepWithKeyRatio(voice, double(voice.pitchFactor), pitchFactor);
}

// For a preview this equals VoiceStep, since keyRatio goes unused there.
float VoiceRate(const Voice& voice, float pitchFactor) { return StepWithKeyRatio(voice, 1.0, pitchFactor); }

#include "voice/VoiceStep.h"

#include "engine/Instrument.h"
#include "engine/SampleLoop.h"
#include "engine/Zone.h"
#include "engine/Group.h"
#include "samples/Sample.h"
#include "voice/Voice.h"

std::atomic<float> MasterTuningFactor{1.0f};

float VoiceStep(const Voice& voice, float pitchFactor)
{
    double step = 1.0;
    if (!voice.preview) {
        step = double(voice.pitchFactor) * voice.tuneFactor * pitchFactor * voice.sample->playbackRatio *
               MasterTuningFactor.load(std::memory_order_relaxed);
        if (voice.group != nullptr)
            step *= voice.group->tune;
        if (voice.instrument != nullptr)
            step *= voice.instrument->tune;
        if (voice.zone != nullptr)
            step *= voice.zone->zoneTune;
    }
    if (voice.loopWrapped)
        step *= voice.CurrentLoopRecord().loopTuning;
    return float(step);
}

// The amplifier of the root renderer: the insert effects in front of it,
// the fade envelope and the volume modulation as one amplitude curve, the
// group's volume ramp (the same for every voice of the group in a block)
// and the voice's own volume ramp.
#include "engine/kernels/BlockKernels.h"
#include "engine/model/EngineBase.h"
#include "engine/kernels/FocusMonitor.h"
#include "engine/model/Group.h"
#include "voice/RootStages.h"
#include "voice/VoiceInserts.h"

namespace {

constexpr int16_t TagPan = 3;

// Multiplies every channel by the gain ramp from start towards the target,
// each channel following the same curve; answers the gain reached.
float RampChannels(float* const* channels, int32_t count, int32_t frames, float start, float target, float extra)
{
    float g = start;
    for (int32_t c = 0; c < count; ++c) {
        float* x = channels[c];
        g = start;
        for (int32_t i = 0; i < frames; ++i) {
            x[i] *= g * extra;
            g = SmoothGainStep(g, target);
        }
    }
    return g;
}

// Makes companion the companion of every other modulator of the voice.
void SetCompanions(Voice& voice, Modulator* companion)
{
    for (int32_t m = 0; m < std::min<int32_t>(voice.modulatorCount, Voice::MaxModulators); ++m)
        if (Modulator* modulator = voice.modulators[m])
            modulator->companion = modulator != companion ? companion : nullptr;
}

} // namespace

void RunInsertsBeforeAmplifier(EngineBase& engine, const RootCall& call, RootState& state, int32_t resumeAt,
                               FilterPlan* plan)
{
    Voice& voice = *call.voice;
    if (voice.preview)
        return;
    // With no module in use from resumeAt on nothing runs: the channels
    // stay as they are and no modulator renders, so the companions stay
    // unset too. A voice resuming after its filter mostly comes here.
    if (FirstInsertInUse(voice, resumeAt, InsertsBeforeAmplifier(voice)) < 0)
        return;
    // The first modulator on the volume renders its whole block below
    // whatever the insert effects do: a modulator they render first may
    // render it beside its own.
    Modulator* amplitudeModulator = nullptr;
    ForEachModulatorTarget(voice, [&](Modulator& modulator, int32_t, const ModTarget& target) {
        if (target.target == VolumeTargetTag && amplitudeModulator == nullptr)
            amplitudeModulator = &modulator;
    });
    SetCompanions(voice, state.frames > 0 ? amplitudeModulator : nullptr);
    state.sourceCount = engine.ProcessGroupInsertEffects(call.pass, call.clock, voice, state.frames,
                                                         state.sourceCount, true, resumeAt, plan);
    SetCompanions(voice, nullptr);
}

void FinishVoiceBlock(EngineBase& engine, const RootCall& call, RootState& state)
{
    RunInsertsBeforeAmplifier(engine, call, state, -1, nullptr);
    AmplifyVoice(engine, call, state);
}

void AmplifyVoice(EngineBase& engine, const RootCall& call, RootState& state)
{
    Voice& voice = *call.voice;
    const int32_t set = call.pass;
    const int32_t n = state.frames;
    float* const* chan = engine.GetChannelBuffers(set);
    float* amplitude = engine.GetControlBuffer(set, 0);
    float* pan = engine.GetControlBuffer(set, 1);
    Group* group = voice.group;

    bool fade = engine.RenderFadeEnvelope(voice, n, amplitude);
    // A written envelope holds the voice's fade gain already.
    float blockGain = fade ? 1.0f : voice.fadeGain;
    bool amplitudeFirst = !fade;
    bool amplitudeUsed = fade;
    bool panFirst = true;
    bool panModulated = false;
    ForEachModulatorTarget(voice, [&](Modulator& modulator, int32_t m, const ModTarget& target) {
        if (target.target == VolumeTargetTag) {
            engine.PrepareModulatorModulation(set, call.clock, voice, engine.GetControlBuffer(set, 3), n, m);
            modulator.SetInputSignal(chan[0]);
            modulator.ApplyGain(set, call.clock, target.intensity, amplitude, n, amplitudeFirst);
            amplitudeFirst = false;
            amplitudeUsed = true;
        } else if (target.target == TagPan && voice.channelCount == 2 && state.sourceCount <= 2) {
            engine.PrepareModulatorModulation(set, call.clock, voice, engine.GetControlBuffer(set, 2), n, m);
            modulator.SetInputSignal(chan[0]);
            modulator.ApplyAdditive(set, call.clock, target.intensity, pan, n, 1, panFirst);
            panFirst = false;
            panModulated = true;
        }
    });

    if (amplitudeUsed) {
        if (state.monitor != nullptr)
            state.monitor->volume.Set(amplitude[0] * (group != nullptr ? group->volume : 1.0f) * voice.volume);
        for (int32_t c = 0; c < state.sourceCount; ++c)
            MultiplySamples(chan[c], amplitude, n);
    }
    if (panModulated && state.monitor != nullptr) {
        float x = pan[0] + (group != nullptr ? group->pan : 0.0f) + voice.pan;
        state.monitor->pan.Set(x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x);
    }

    if (group != nullptr) {
        if (GainsDiffer(group->volume, group->startVolume)) {
            // A voice that starts inside the block joins the group's ramp
            // where it stands at its first frame.
            float start = SmoothGainSteps(group->startVolume, group->volume, state.startDelay);
            RampChannels(chan, state.sourceCount, n, start, group->volume, blockGain);
            engine.ListVolumeRamp(set, *group);
        } else {
            for (int32_t c = 0; c < state.sourceCount; ++c)
                ApplyGainInPlace(chan[c], group->volume * blockGain, nullptr, n);
        }
    }

    if (voice.preview)
        voice.volume = engine.GetPreviewVolume();
    if (GainsDiffer(voice.volume, voice.currentVolume)) {
        voice.currentVolume = RampChannels(chan, state.sourceCount, n, voice.currentVolume, voice.volume, 1.0f);
    } else {
        for (int32_t c = 0; c < state.sourceCount; ++c)
            ApplyGainInPlace(chan[c], voice.volume, nullptr, n);
    }

    MixVoiceToDestinations(engine, call, state, panModulated);
}

/*
 * Renders one block of a voice from its sample into the pass's channel buffers, then hands the
 * block to a filter lane or to the finishing step. RenderVoiceRoot drives the sequence:
 * BeginVoiceBlock fixes the frame range and destinations in a RootState, RenderPathModulation
 * fills control buffers and sets flags in that state, and one of three source renderers consumes
 * both. The order matters, because the flags tell the renderers whether a control buffer holds
 * values for this block. Control buffer 0 carries pitch factors, buffers 1 and 2 carry loop or
 * source modulation, and buffer 3 is handed to modulator preparation.
 */
#include "voice/RootRenderer.h"

#include "engine/kernels/BlockKernels.h"
#include "engine/model/EngineBase.h"
#include "engine/kernels/FocusMonitor.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "samples/core/Sample.h"
#include "voice/DfdRenderer.h"
#include "voice/FilterLanes.h"
#include "voice/KernelPolicies.h"
#include "voice/ResamplingKernel.h"
#include "voice/RootStages.h"
#include "voice/SourceCursor.h"
#include "voice/SourceModePaths.h"

#include <algorithm>

namespace {

// The values are compared with a modulator target's own number, and the three source tags must
// stay consecutive because they are tested as a range.
enum PathTag : int16_t {
    TagPitch = 6,
    TagLoopStart = 7,
    TagLoopLength = 8,
    TagFormantShift = 10,
    TagGrainSize = 11,
    TagGrainSpeed = 12,
};

} // namespace

// Requires a voice with a sample, which RenderVoiceRoot checks beforehand. The start delay is cut
// off the front of the block: with 64 frames and a delay of 10, 54 frames are rendered and each
// destination starts at output + 10. A delay of 100 is clamped to 64 and leaves 0 frames.
RootState BeginVoiceBlock(EngineBase& engine, const RootCall& call)
{
    Voice& voice = *call.voice;
    RootState state;
    state.destinationCount = std::clamp<int32_t>(voice.channelCount, 0, RootState::MaxDestinations);
    state.startDelay = std::clamp(voice.startDelay, 0, call.frames);
    state.frames = call.frames - state.startDelay;
    for (int32_t d = 0; d < state.destinationCount; ++d) {
        float* output = call.outputs[d];
        if (output == nullptr)
            continue;
        // Only the first writer clears the delayed frames, since a later one would wipe what is
        // already in the output. The size is in bytes, so 10 frames clear 40.
        if (call.firstWriter)
            ZeroFill(output, state.startDelay * int32_t(sizeof(float)));
        state.destinations[d] = output + state.startDelay;
    }
    state.monitor = engine.GetFocusMonitor(voice);
    state.sourceCount = std::min(voice.sample->channelCount, EngineBase::ChannelBuffers);
    // The kernel multiplies in the voice's key ratio and tuning itself: the
    // root hands it only the steady factors of the pitch modulators.
    state.pitchRatio = 1.0;
    return state;
}

// Walks the voice's modulator targets and leaves their combined effect in pitchRatio, the control
// buffers and the flags of the state. Each entry of first belongs to the control buffer of the
// same index and tells the next modulator whether to overwrite that buffer or combine with it.
void RenderPathModulation(EngineBase& engine, const RootCall& call, RootState& state)
{
    Voice& voice = *call.voice;
    const int32_t set = call.pass;
    bool first[3] = {true, true, true};
    // On the stretch path the source's formant or grain size take control
    // buffer 1 and its grain speed buffer 2, the loop tags none; the slice
    // path takes the pitch alone.
    const bool stretch = TakesStretchPath(voice);
    const bool slices = !stretch && TakesSourceModePath(voice);
    ForEachModulatorTarget(voice, [&](Modulator& modulator, int32_t m, const ModTarget& target) {
        // A static pitch modulator costs no buffer: factors of 1.5 and 2 just make pitchRatio 3.
        // If all pitch targets are static, pitchModulated stays as it was.
        if (target.target == TagPitch && modulator.IsStatic()) {
            state.pitchRatio *= modulator.GetStaticPitchFactor(target.intensity);
            return;
        }
        const bool loopTag = target.target == TagLoopStart || target.target == TagLoopLength;
        const bool sourceTag = target.target >= TagFormantShift && target.target <= TagGrainSpeed;
        // Loop and source tags share buffers 1 and 2, so a loop target on the stretch path has to
        // be dropped here or it would mix into the formant or grain values.
        if (target.target != TagPitch && (slices || !(stretch ? sourceTag : loopTag)))
            return;
        engine.PrepareModulatorModulation(set, call.clock, voice, engine.GetControlBuffer(set, 3), state.frames, m);
        modulator.SetInputSignal(engine.GetChannelBuffer(set, 0));
        switch (target.target) {
        case TagFormantShift:
            modulator.ApplyPitch(set, call.clock, target.intensity, engine.GetControlBuffer(set, 1), state.frames,
                                 first[1]);
            first[1] = false;
            // On the stretch path this flag means that buffer 1 is in use, whatever tag filled it;
            // loopLengthModulated does the same for buffer 2.
            state.loopStartModulated = true;
            break;
        case TagGrainSize:
        case TagGrainSpeed: {
            const int32_t buffer = target.target == TagGrainSize ? 1 : 2;
            modulator.ApplyAdditive(set, call.clock, target.intensity, engine.GetControlBuffer(set, buffer),
                                    state.frames, 1, first[buffer]);
            first[buffer] = false;
            (buffer == 1 ? state.loopStartModulated : state.loopLengthModulated) = true;
            break;
        }
        case TagPitch:
            // A block of factors of exactly 1 is left unwritten: the first
            // factors written overwrite the buffer, and none leave it for
            // the kernel's constant step.
            if (modulator.ApplyPitch(set, call.clock, target.intensity, engine.GetControlBuffer(set, 0),
                                     state.frames, first[0], true))
                first[0] = false;
            // Set even when no factors were written, so pitchModulated alone does not say that
            // buffer 0 is valid; pitchFactorsWritten does.
            state.pitchModulated = true;
            break;
        case TagLoopStart:
            modulator.ApplyAdditive(set, call.clock, target.intensity, engine.GetControlBuffer(set, 1), state.frames,
                                    LoopModPeriod, first[1]);
            first[1] = false;
            state.loopStartModulated = true;
            break;
        // Only TagLoopLength gets here, as the test above has returned for other unlisted tags.
        default:
            modulator.ApplyToIntensity(set, call.clock, target.intensity, engine.GetControlBuffer(set, 2),
                                       state.frames, LoopModPeriod, false, first[2]);
            first[2] = false;
            state.loopLengthModulated = true;
            break;
        }
    });
    state.pitchFactorsWritten = !first[0];
}

template <typename Format>
void RenderVoiceRoot(EngineBase& engine, const RootCall& call, ChannelSegment<Format>* segments)
{
    Voice& voice = *call.voice;
    // Must come before BeginVoiceBlock, which reads the sample's channel count.
    if (voice.sample == nullptr)
        return;
    RootState state = BeginVoiceBlock(engine, call);
    RenderPathModulation(engine, call, state);
    // The tone machine shows the pitch its grains repeat at instead.
    const bool tones = TakesStretchPath(voice) && voice.playCursor->GetMode() == PlaybackToneMachine;
    float* pitchFactors = engine.GetControlBuffer(call.pass, 0);
    // Shows the block's first factor times the group's tune, so 1.5 with a tune of 2 shows 3.
    if (state.pitchModulated && state.monitor != nullptr && !tones)
        state.monitor->pitch.Set((state.pitchFactorsWritten ? pitchFactors[0] : 1.0f) *
                                 (voice.group != nullptr ? voice.group->tune : 1.0f));
    // Only the sampler path's kernel takes unwritten factors of 1 as its
    // constant step; the others read them.
    const bool samplerPath = !voice.sample->streamed && !TakesSourceModePath(voice);
    // These paths get buffer 0 along with pitchModulated, so without the fill they would read
    // whatever the buffer held before.
    if (state.pitchModulated && !state.pitchFactorsWritten && !samplerPath)
        std::fill_n(pitchFactors, std::max(state.frames, 0), 1.0f);
    float* const* channels = engine.GetChannelBuffers(call.pass);
    if (voice.sample->streamed) {
        RenderVoiceDfd<Format>({call.pass, &voice, segments, channels, engine.GetControlBuffer(call.pass, 0),
                                state.frames, state.pitchModulated, float(state.pitchRatio),
                                engine.GetLargeBuffer(call.pass, 1),
                                engine.GetStreamRequestFlag(), engine.GetStreamUnderrunFlag()});
    } else if (!RenderSourceModePath<Format>(
                   {call.pass, &voice, segments, state.sourceCount, channels, engine.GetControlBuffer(call.pass, 0),
                    state.frames, state.pitchModulated, float(state.pitchRatio),
                    state.loopLengthModulated ? engine.GetControlBuffer(call.pass, 2) : nullptr,
                    state.loopStartModulated ? engine.GetControlBuffer(call.pass, 1) : nullptr, state.monitor})) {
        // Reached when the source mode path returns false. The loop start buffer comes before the
        // loop length buffer here, the reverse of the call above.
        ResampleVoice<Format>({call.pass, &voice, segments, channels,
                               state.pitchFactorsWritten ? pitchFactors : nullptr, state.frames,
                               state.pitchModulated, float(state.pitchRatio),
                               state.loopStartModulated ? engine.GetControlBuffer(call.pass, 1) : nullptr,
                               state.loopLengthModulated ? engine.GetControlBuffer(call.pass, 2) : nullptr});
    }
    if (call.laneWait != nullptr)
        WaitAtFilterLane(engine, call, state);
    else
        FinishVoiceBlock(engine, call, state);
}

// The template's body is in this source file, so a further sample format needs its own
// instantiation here to link from elsewhere.
template void RenderVoiceRoot<Int16Samples>(EngineBase&, const RootCall&, ChannelSegment<Int16Samples>*);
template void RenderVoiceRoot<Int24Samples>(EngineBase&, const RootCall&, ChannelSegment<Int24Samples>*);
template void RenderVoiceRoot<FloatSamples>(EngineBase&, const RootCall&, ChannelSegment<FloatSamples>*);

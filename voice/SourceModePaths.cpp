#include "voice/SourceModePaths.h"

#include "engine/kernels/FocusMonitor.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "samples/core/SampleLoop.h"
#include "samples/core/Sample.h"
#include "samples/core/SliceSet.h"
#include "voice/SliceCursor.h"
#include "voice/SliceKernel.h"
#include "voice/GrainKernel.h"
#include "voice/ToneMachineKernel.h"
#include "voice/Voice.h"
#include "voice/VoiceStep.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

bool TakesSourceModePath(const Voice& voice)
{
    const SourceCursor* cursor = voice.playCursor;
    if (cursor == nullptr || voice.preview || voice.plainPlayback || !cursor->HasValidSource())
        return false;
    const int32_t mode = cursor->GetMode();
    return mode == PlaybackSliceMachine || mode == PlaybackToneMachine || mode == PlaybackTimeMachine ||
           mode == PlaybackTimeMachine2;
}

bool TakesStretchPath(const Voice& voice)
{
    return TakesSourceModePath(voice) && voice.playCursor->GetMode() != PlaybackSliceMachine;
}

template <typename Format>
bool RenderSourceModePath(const SourceModeCall<Format>& call)
{
    if (!TakesSourceModePath(*call.voice))
        return false;
    switch (call.voice->playCursor->GetMode()) {
    case PlaybackSliceMachine:
        RenderSliceMode(call);
        return true;
    case PlaybackToneMachine:
    case PlaybackTimeMachine:
    case PlaybackTimeMachine2:
        RenderStretchMode(call);
        return true;
    default:
        return false;
    }
}

namespace {

// The reads of a block: a step, or a scale of per-frame factors.
struct ReadSteps {
    float step;
    const float* factors;
};

// What the channels of a block left: the frames the last channel did not
// render, and whether the cursor had already finished when the block began
// (then no channel rendered a frame).
struct ChannelsLeft {
    int32_t frames;
    bool endedBefore;
};

// Renders every channel from one saved cursor state through the kernel of
// the reads' step.
template <typename Format, template <typename, Step> class Kernel, typename Cursor, typename Save>
ChannelsLeft RenderChannels(const SourceModeCall<Format>& call, Cursor& cursor, ReadSteps reads, Save save)
{
    const float step = reads.step;
    const bool unity = !(std::fabs(step - 1.0f) > UnityTolerance);
    int32_t left = call.frames;
    bool endedBefore = false;
    for (int32_t c = 0; c < call.channelCount; ++c) {
        if (c == 0) {
            save();
        } else {
            cursor.RestoreState();
            left = call.frames;
        }
        if (cursor.finished) {
            endedBefore = true;
            continue;
        }
        const ChannelRunCall<Format> channel{call.pass, &call.segments[c], call.outputs[c], reads.factors, step};
        if (reads.factors != nullptr)
            Kernel<Format, Step::PerFrame>::Render(cursor, channel, left);
        else if (!unity)
            Kernel<Format, Step::Const>::Render(cursor, channel, left);
        else
            Kernel<Format, Step::Unity>::Render(cursor, channel, left);
    }
    return {left, endedBefore};
}

// The block's end: the voice's position from the cursor and silence after
// the frames the last channel left. A cursor that runs out within a block
// ends its voice in the next one, which finds it finished and is silent.
template <typename Format>
void FinishSourceBlock(const SourceModeCall<Format>& call, double position, ChannelsLeft left)
{
    Voice& voice = *call.voice;
    voice.position = SaturatingFrames(position);
    if (left.frames > 0)
        for (int32_t c = 0; c < call.channelCount; ++c)
            std::fill(call.outputs[c] + (call.frames - left.frames), call.outputs[c] + call.frames, 0.0f);
    if (left.endedBefore)
        voice.state = VoiceFinished;
}

} // namespace

namespace {

// The loop window of the loop in force, held inside the sample, and the
// end of play.
void SetStretchBounds(const Voice& voice, PlayCursor& cursor)
{
    const int32_t frames = voice.sample->frameCount;
    // The loop window of the loop in force, held inside the sample.
    cursor.loopStart = cursor.loopEnd = -1;
    const SampleLoop& loop = voice.CurrentLoopRecord();
    if ((loop.mode == SampleLoopUntilEnd || loop.mode == SampleLoopUntilRelease) &&
        int64_t(voice.loopStart) + voice.loopLength >= voice.startBound) {
        const int32_t start = loop.loopStart < 0 ? 0 : loop.loopStart < frames - 4 ? loop.loopStart : frames - 5;
        const int32_t length = loop.loopLength < 0                                  ? 0
                               : int64_t(loop.loopLength) >= int64_t(frames) - start ? frames - start - 1
                                                                                     : loop.loopLength;
        cursor.loopStart = std::max(start, 0);
        cursor.loopEnd = cursor.loopStart + std::max(length, 4);
    }
    cursor.endPosition = frames + voice.endBound;
}

// The block's grain-speed modulation, and the speed the editor shows: the
// rate of the cursor's last pass.
template <typename Format>
void SetSpeedModulation(const SourceModeCall<Format>& call, PlayCursor& cursor)
{
    cursor.speedModulation = call.speedModulation;
    if (call.speedModulation != nullptr && call.monitor != nullptr)
        call.monitor->grainSpeed.Set(float(cursor.GetRate()));
}

// A wrap counts once per block, however many channels rendered it.
void CountLoopPass(Voice& voice, const PlayCursor& cursor)
{
    if (cursor.looped && voice.loopCount > 0 && --voice.loopCount == 0) {
        voice.positionBeforeJump = SaturatingFrames(cursor.GetPosition());
        voice.AdvanceToNextLoop();
    }
}

template <typename Format, typename Cursor, template <typename, Step> class Kernel>
void RenderGrainMode(const SourceModeCall<Format>& call)
{
    Voice& voice = *call.voice;
    auto& cursor = static_cast<Cursor&>(*voice.playCursor);
    SetStretchBounds(voice, cursor);
    SetSpeedModulation(call, cursor);
    if constexpr (std::is_same_v<Cursor, TimeMachineSource>) {
        cursor.sampleFrames = voice.sample->frameCount;
        cursor.grainSizeModulation = call.sourceModulation;
        if (call.sourceModulation != nullptr && call.monitor != nullptr)
            call.monitor->grainSize.Set(float(cursor.grainSize) * 1000.0f / cursor.sampleRate);
    }
    voice.effectiveStep = StepOfRate(VoiceRate(voice, call.pitchFactor));
    const float step = StepOfRate(VoiceStep(voice, call.pitchFactor));
    const ReadSteps reads{step, call.pitchModulated ? call.pitchFactors : nullptr};
    const ChannelsLeft left = RenderChannels<Format, Kernel>(call, cursor, reads, [&] { cursor.SaveState(); });
    CountLoopPass(voice, cursor);
    FinishSourceBlock(call, cursor.GetPosition(), left);
}

// The tone machine: the grain period from the played key's frequency at
// the voice's rate sets the pitch, the formant rate the reads.
template <typename Format>
void RenderToneMachineMode(const SourceModeCall<Format>& call)
{
    Voice& voice = *call.voice;
    auto& cursor = static_cast<ToneMachineCursor&>(*voice.playCursor);
    SetStretchBounds(voice, cursor);
    SetSpeedModulation(call, cursor);
    const float rate = VoiceRate(voice, call.pitchFactor);
    voice.effectiveStep = rate;
    const bool tracksKeys = voice.group == nullptr || voice.group->keyTracking != 0;
    const double keyFrequency = tracksKeys ? 440.0 * std::exp2(double(voice.key - 69) / 12.0) : 440.0;
    // An infinite period (a rate of 0) or one that is not a number falls
    // back to the shortest; a finite one is held to the longest the cursor
    // allows.
    const float period = float(double(cursor.sampleRate) / (double(rate) * keyFrequency));
    cursor.grainPeriod = period > float(ToneMachineCursor::ShortestPeriod) && std::isfinite(period)
                             ? std::min(SaturatingFrames(period), ToneMachineCursor::LongestPeriod)
                             : ToneMachineCursor::ShortestPeriod;
    cursor.pitchFactors = call.pitchModulated ? call.pitchFactors : nullptr;
    const ReadSteps reads{cursor.GetFormantRate(), call.sourceModulation};
    // The editor shows the pitch the grains repeat at and the formant rate.
    if (call.monitor != nullptr) {
        if (call.pitchModulated)
            call.monitor->pitch.Set(
                float(double(cursor.sampleRate) * double(cursor.grainRateRatio) /
                      (double(cursor.grainPeriod) * keyFrequency)));
        if (call.sourceModulation != nullptr)
            call.monitor->formantShift.Set(reads.step * call.sourceModulation[0]);
    }
    const ChannelsLeft left =
        RenderChannels<Format, ToneMachineKernel>(call, cursor, reads, [&] { cursor.SaveState(); });
    CountLoopPass(voice, cursor);
    // Over the rendered frames only: those after the cursor's end stay
    // silent, with none of the filter's decay.
    cursor.ApplyDcFilter(call.pass, call.frames - left.frames, call.channelCount, call.outputs);
    FinishSourceBlock(call, cursor.GetPosition(), left);
}

} // namespace

template <typename Format>
void RenderStretchMode(const SourceModeCall<Format>& call)
{
    const int32_t mode = call.voice->playCursor->GetMode();
    if (mode == PlaybackToneMachine)
        RenderToneMachineMode(call);
    else if (mode == PlaybackTimeMachine2)
        RenderGrainMode<Format, TimeMachine2Cursor, TimeMachine2Kernel>(call);
    else
        RenderGrainMode<Format, TimeMachineSource, TimeMachineKernel>(call);
}

template <typename Format>
void RenderSliceMode(const SourceModeCall<Format>& call)
{
    Voice& voice = *call.voice;
    auto& cursor = static_cast<SliceCursor&>(*voice.playCursor);
    // The voice reads at its step like every path: the sample's rate ratio
    // and the pitch of key and tuning. The slot grid is divided by the rate
    // ratio, so a slice's pitch and its slot both hold off the engine rate.
    const float step = StepOfRate(VoiceStep(voice, call.pitchFactor));
    voice.effectiveStep = step;
    const double ratio = voice.sample->playbackRatio;
    cursor.gridScale = ratio > 0.0 && std::isfinite(ratio) ? 1.0 / ratio : 1.0;
    const ReadSteps reads{step, call.pitchModulated ? call.pitchFactors : nullptr};
    const ChannelsLeft left = RenderChannels<Format, SliceKernel>(call, cursor, reads, [&] { cursor.SaveState(); });
    FinishSourceBlock(call, cursor.GetPosition(), left);
}

template bool RenderSourceModePath<Int16Samples>(const SourceModeCall<Int16Samples>&);
template bool RenderSourceModePath<Int24Samples>(const SourceModeCall<Int24Samples>&);
template bool RenderSourceModePath<FloatSamples>(const SourceModeCall<FloatSamples>&);
template void RenderSliceMode<Int16Samples>(const SourceModeCall<Int16Samples>&);
template void RenderSliceMode<Int24Samples>(const SourceModeCall<Int24Samples>&);
template void RenderSliceMode<FloatSamples>(const SourceModeCall<FloatSamples>&);
template void RenderStretchMode<Int16Samples>(const SourceModeCall<Int16Samples>&);
template void RenderStretchMode<Int24Samples>(const SourceModeCall<Int24Samples>&);
template void RenderStretchMode<FloatSamples>(const SourceModeCall<FloatSamples>&);

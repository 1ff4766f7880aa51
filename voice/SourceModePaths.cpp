#include "voice/SourceModePaths.h"

#include "engine/GroupSettings.h"
#include "samples/Sample.h"
#include "samples/SliceSet.h"
#include "voice/SliceCursor.h"
#include "voice/SliceKernel.h"
#include "voice/Voice.h"
#include "voice/VoiceStep.h"

#include <algorithm>
#include <cmath>

template <typename Format>
bool RenderSourceModePath(const SourceModeCall<Format>& call)
{
    const Voice& voice = *call.voice;
    const SourceCursor* cursor = voice.playCursor;
    if (cursor == nullptr || voice.plainPlayback || cursor->sliceSource == nullptr ||
        !cursor->sliceSource->markers.Exists())
        return false;
    if (cursor->GetMode() == PlaybackSliceMachine) {
        RenderSliceMode(call);
        return true;
    }
    return false;
}

template <typename Format>
void RenderSliceMode(const SourceModeCall<Format>& call)
{
    Voice& voice = *call.voice;
    auto& cursor = static_cast<SliceCursor&>(*voice.playCursor);
    // The voice reads at its step like every path: the sample's rate ratio
    // and the pitch of key and tuning. The slot grid is divided by the rate
    // ratio, so a slice's pitch and its slot both hold off the engine rate.
    const float step = HoldStep(VoiceStep(voice, call.pitchFactor));
    voice.effectiveStep = step;
    const double ratio = voice.sample->playbackRatio;
    cursor.gridScale = ratio > 0.0 && std::isfinite(ratio) ? 1.0 / ratio : 1.0;
    const bool unity = !(std::fabs(step - 1.0f) > UnityTolerance);
    int32_t left = call.frames;
    for (int32_t c = 0; c < call.channelCount; ++c) {
        if (c == 0) {
            cursor.SaveState(call.channelCount > 1);
        } else {
            cursor.RestoreState();
            left = call.frames;
        }
        if (cursor.finished)
            continue;
        const SliceChannelCall<Format> channel{call.pass, &call.segments[c], call.outputs[c], call.pitchFactors,
                                               step};
        if (call.pitchModulated)
            SliceKernel<Format, Step::PerFrame>::Render(cursor, channel, left);
        else if (!unity)
            SliceKernel<Format, Step::Const>::Render(cursor, channel, left);
        else
            SliceKernel<Format, Step::Unity>::Render(cursor, channel, left);
    }
    voice.position = SaturatingFrames(cursor.GetPosition());
    if (left > 0)
        for (int32_t c = 0; c < call.channelCount; ++c)
            std::fill(call.outputs[c] + (call.frames - left), call.outputs[c] + call.frames, 0.0f);
    if (cursor.finished)
        voice.state = VoiceFinished;
}

template bool RenderSourceModePath<Int16Samples>(const SourceModeCall<Int16Samples>&);
template bool RenderSourceModePath<Int24Samples>(const SourceModeCall<Int24Samples>&);
template bool RenderSourceModePath<FloatSamples>(const SourceModeCall<FloatSamples>&);
template void RenderSliceMode<Int16Samples>(const SourceModeCall<Int16Samples>&);
template void RenderSliceMode<Int24Samples>(const SourceModeCall<Int24Samples>&);
template void RenderSliceMode<FloatSamples>(const SourceModeCall<FloatSamples>&);

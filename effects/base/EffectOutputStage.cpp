// The output and dry stages that end every effect's processing.
#include "dsp/src/GainsDiffer.h"
#include "effects/base/DspModule.h"
#include "effects/base/EffectLevels.h"

namespace {

// A dry level below this is silent.
constexpr float DryThreshold = 1.52587890625e-05f;

int32_t HoldFrames(int32_t frames)
{
    return frames < 0 ? 0 : (frames > DspModule::MaxBlockFrames ? DspModule::MaxBlockFrames : frames);
}

// Runs the level of every channel from the same starting level, so that all
// channels get the same gain curve; answers the level reached (the start
// when the level is held or there is no channel).
template <typename Source, typename Destination>
float WriteLevel(int32_t channels, int32_t frames, bool replace, float start, float target, Source source,
                 Destination destination, LevelSource function = {})
{
    bool moving = GainsDiffer(start, target);
    float reached = start;
    for (int32_t c = 0; c < channels; ++c) {
        if (moving)
            reached = RampLevel(destination(c), source(c), start, target, frames, replace, function);
        else
            ScaleLevel(destination(c), source(c), target, frames, replace, function);
    }
    return reached;
}

}

void DspModule::WriteOutput(int32_t row, int32_t frames, bool replace, bool fromInput, LevelSource source)
{
    if (row < 0 || row >= ScratchRows)
        return;
    frames = HoldFrames(frames);
    currentOutLevel = WriteLevel(
        outputChannels, frames, replace, currentOutLevel, outLevel,
        [&](int32_t c) -> const float* { return fromInput ? input[c] : scratch[row][c]; },
        [&](int32_t c) { return output[c]; }, source);
    if (!dryWritten)
        return;
    // The dry copy belongs to this block only: a dry path that has faded out
    // must not replay it.
    dryWritten = false;
    if (row >= RowBuffers)
        return;
    const AudioBuffer& dry = *rowBuffer[row];
    for (int32_t c = 0; c < outputChannels && c < dry.GetChannelCount(); ++c)
        AddLevel(output[c], dry.GetChannel(c), frames < dry.GetCapacity() ? frames : dry.GetCapacity());
}

void DspModule::WriteDry(int32_t row, int32_t frames, bool replace, bool fromScratch)
{
    if (isSendEffect || (outLevelDry < DryThreshold && currentOutLevelDry < DryThreshold))
        return;
    if (row < 0 || row >= RowBuffers)
        return;
    frames = HoldFrames(frames);
    AudioBuffer& dry = *rowBuffer[row];
    // A row buffer that was never sized (or that the heap could not supply)
    // takes no dry copy.
    if (dry.GetData() == nullptr || dry.GetChannelCount() < outputChannels || dry.GetCapacity() < frames)
        return;
    currentOutLevelDry = WriteLevel(
        outputChannels, frames, replace, currentOutLevelDry, outLevelDry,
        [&](int32_t c) -> const float* { return fromScratch ? scratch[row][c] : input[c]; },
        [&](int32_t c) { return dry.GetChannel(c); });
    dryWritten = true;
}

/*
 * Manages the panner's settings, held positions and tail count, while the audio of each block is
 * silence that Pan writes to the scratch row and WriteOutput passes to the outputs. SetKeepActive
 * restarts the tail count, Pan advances it and IsActive reads it. The scratch memory must be set
 * before Process.
 */
#include "effects/SurroundPannerDsp.h"

#include "dsp/src/SaturatingCast.h"
#include "gp/src/Common/MemorySystem.h"

#include <algorithm>
#include <iterator>
#include <cstring>

namespace {

float Hold(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

}

SurroundPannerDsp::History::History() { block.SetHeap(SampleHeap); }

SurroundPannerDsp::History::History(const History& other) { block.SetHeap(other.block.GetHeap()); }

void SurroundPannerDsp::SetSampleRate(float rate)
{
    // For example, 44100 gives 1411.2, kept as 1411 samples.
    historyLength = SaturatingTruncate(0.032 * double(rate));
    // The base calls the virtual ClearState, so the crossover is cleared and the tail dropped
    // here, before the crossover receives its new rate.
    DspModule::SetSampleRate(rate);
    crossover.SetSampleRate(rate);
    crossover.SetChannelCount(1);
}

void SurroundPannerDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* panner = dynamic_cast<const SurroundPannerDsp*>(&other);
    if (panner == nullptr)
        return;
    speakers = panner->speakers;
    sources = panner->sources;
    std::copy(std::begin(panner->positionSetting), std::end(panner->positionSetting), positionSetting);
    // Must follow the copy of the position settings; step −1 leaves modulation out.
    UpdateControlValues(-1);
    useAirAbsorption = panner->useAirAbsorption;
    useSpeakerDelays = panner->useSpeakerDelays;
    useDopplerEffect = panner->useDopplerEffect;
    amountDelay = panner->amountDelay;
    amountAir = panner->amountAir;
    amountDoppler = panner->amountDoppler;
    volumeAlgorithm = panner->volumeAlgorithm;
    sizeTerm = panner->sizeTerm;
    divergenceTerm = panner->divergenceTerm;
    lfeVolume = panner->lfeVolume;
    crossover.CopySettings(panner->crossover);
}

void SurroundPannerDsp::Reset()
{
    changed = false;
    std::fill(std::begin(positionModulationOffset), std::end(positionModulationOffset), 0.0f);
}

void SurroundPannerDsp::SetKeepActive(bool active)
{
    // Switching off leaves the counter alone, so the tail runs on from the last active block.
    keepActive = active;
    if (active)
        tailCounter = 0;
}

bool SurroundPannerDsp::IsActive() const
{
    // The option test is needed because Pan does not advance the counter with both options off,
    // and it would then hold the module active for good.
    return keepActive || (tailCounter >= 0 && (useSpeakerDelays || useDopplerEffect));
}

void SurroundPannerDsp::ClearState()
{
    controlCounter = 0;
    crossover.ClearState();
    recalculate = true;
    tailCounter = -1;
}

void SurroundPannerDsp::UpdateControlValues(int32_t step)
{
    for (int32_t p = 0; p < Positions; ++p) {
        float value = positionSetting[p];
        if (step >= 0) {
            value += positionModulationOffset[p];
            if (positionModulation[p] != nullptr)
                value += positionModulation[p][step];
        }
        // Held after summing: an x setting of 0.8 with an offset of 0.1 and a modulation value of
        // 0.3 gives 1.2, held to 1.
        currentPosition[p] = p == Distance ? Hold(value, 0.0f, 1.0f) : Hold(value, -1.0f, 1.0f);
    }
}

void SurroundPannerDsp::Process(int32_t row, bool replace)
{
    Pan(row, 0, blockLength);
    WriteOutput(row, blockLength, replace, false);
}

void SurroundPannerDsp::Pan(int32_t row, int32_t start, int32_t count)
{
    for (int32_t c = 0; c < outputChannels; ++c)
        std::memset(scratch[row][c] + start, 0, size_t(count) * sizeof(float));
    changed = false;
    if (tailCounter >= 0 && (useSpeakerDelays || useDopplerEffect)) {
        // With a history of 1536 and blocks of 512 the counter goes from 0 to 512 and 1024, and
        // the third block ends the tail.
        tailCounter += count;
        if (tailCounter >= historyLength)
            tailCounter = -1;
    }
}

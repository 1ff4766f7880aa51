#pragma once
// The compressor (effect type 2): one object for its three models,
// "classic", "enhanced" and "pro". The frame holds every model's settings
// and detector state, clears and copies them, and hands each block to the
// kernel of the selected model; the kernel writes the scratch row and the
// output stage applies the output level. A model number outside 0 … 2 runs
// no kernel and the input passes through unchanged. No dry path.
//
// The model kernels, the parameter set-up that derives the coefficients and
// the pro model's preparation are still stand-ins: the kernels pass their
// input and the preparation clears the pro block.

#include "effects/BiquadSection.h"
#include "effects/DspModule.h"

// Everything of the pro model: settings, coefficients and state in one
// block, cleared as a whole by its preparation.
struct CompressorProBlock {
    float channelCount = 0.0f;
    // 6 · log2 of the threshold.
    float thresholdLevel = 0.0f;
    float releaseTime = 0.0f;
    float attackTime = 0.0f;
    float oneMinusRatio = 0.0f;
    float ratioMinusOne = 0.0f;
    float makeUpLevel = 0.0f;
    float lastGainLevel = 0.0f;
    float lastDetectorLevel = 0.0f;
    float lastComputerOutput = 0.0f;
    float releaseFactor = 0.0f;
    float lowestCutoff = 0.0f;
    float highestCutoff = 0.0f;
    float angularScale = 0.0f;
    BiquadSection detectorFilter;
    float inputHistory[2] = {};
    float outputHistory[2] = {};
    float delayRing[DspModule::MaxChannels][32] = {};
    int32_t delayPosition[DspModule::MaxChannels] = {};
    float peakRing[32] = {};
    int32_t peakPosition = 0;
};

class CompressorDsp final : public ModuleClass<CompressorDsp> {
public:
    enum Model : int32_t { Classic = 0, Enhanced = 1, Pro = 2 };

    // The base's rate and state clear, then the pro model's preparation.
    void SetSampleRate(float rate) override;
    // The base settings, then exactly the fields the parameter set-up
    // writes: never a detector state.
    void CopySettings(const DspObject& other) override;
    void Process(int32_t row, bool replace) override;
    // The control counter and the classic and enhanced states of all 16
    // channels to 0; the pro block is left to its preparation.
    void ClearState() override;

    // Clears the pro block and derives its rate-dependent values.
    void ResetProModel();
    // The model kernels: frames start … start + count − 1 of every input
    // channel into scratch row `row`.
    void ProcessClassic(int32_t row, int32_t start, int32_t count);
    void ProcessEnhanced(int32_t row, int32_t start, int32_t count);
    void ProcessPro(int32_t row, int32_t start, int32_t count);

    // A linear amplitude.
    float threshold = 0.125f;
    // With two or more channels every detector follows the channels' mean.
    bool stereoLink = true;
    int32_t model = Classic;
    double classicAttack = 0.0;
    double classicRelease = 0.0;
    double classicTrigger[MaxChannels] = {};
    double classicEnvelope[MaxChannels] = {};
    // The gain at full compression.
    float classicReductionGain = 1.0f;
    float enhancedSmoothing = 0.0f;
    float enhancedRelease = 0.0f;
    float enhancedScale = 0.0f;
    float enhancedBand[MaxChannels] = {};
    float enhancedLevel[MaxChannels] = {};
    float enhancedPeak[MaxChannels] = {};
    CompressorProBlock pro;

private:
    // The stand-in kernel: the input as it is.
    void PassInput(int32_t row, int32_t start, int32_t count);
};

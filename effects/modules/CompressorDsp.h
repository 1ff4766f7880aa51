#pragma once
// The compressor (effect type 2): one object for its three models,
// "classic", "enhanced" and "pro". The frame holds every model's settings
// and detector state, clears and copies them, and hands each block to the
// kernel of the selected model; the kernel writes the scratch row and the
// output stage applies the output level. A model number outside 0 … 2 runs
// no kernel and the input passes through unchanged. No dry path.
//
// - classic: per channel a trigger envelope, set to 1 when the detector
//   exceeds the threshold (only once it has decayed below 0.985) and decaying
//   by the release factor, and a gain envelope that rises towards it by the
//   attack factor and follows it down at once; the output is the input times
//   1 + (full-compression gain − 1) · gain envelope.
// - enhanced: the detector's excess over the threshold, scaled and bent by a
//   piecewise-linear curve, smoothed by a state-variable filter and held as
//   a decaying peak P; the output is the input / (1 + P).
// - pro: the input delayed by 32 frames times a gain from the peak of all
//   channels over the last 33 frames, as a level in units of 6·log2, through
//   a soft knee of ±6 around the threshold, a release glide and a low-pass
//   "attack" filter, then the ratio and make-up gain.
// With stereoLink and two or more channels, classic and enhanced detect the
// channels' mean (signed: opposite channels cancel); otherwise each channel
// its own input. A threshold at or below 0, or NaN, counts as 0.0004: the
// logarithms would send −∞ into the gains.

#include "effects/filters/BiquadSection.h"
#include "effects/base/DspModule.h"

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
    // The rate and the pro model's rate limits only; its detector follows
    // with the next SetParameters.
    void SetRate(float rate) override;
    // The base settings, then exactly the fields the parameter set-up
    // writes (of the pro block the threshold level, both held times, the
    // ratio terms, the make-up level, the release factor and the detector
    // filter): never a detector state.
    void CopySettings(const DspObject& other) override;
    void Process(int32_t row, bool replace) override;
    // The control counter and the classic and enhanced states of all 16
    // channels to 0; the pro block is left to its preparation.
    void ClearState() override;

    // Stores the threshold (linear), the model and the link, and derives the
    // selected model's coefficients from the ratio (0 … 1, 1 no compression)
    // and the attack and release times (ms). Another model value prepares
    // nothing. Values are held to their ranges first: the threshold to at
    // most 1 (0.0004 at or below 0 or for NaN), the ratio to 0 … 1 (1 for
    // NaN), the attack to 0 … 1000 ms and the release to 0 … 5000 ms (0 for
    // NaN).
    void SetParameters(float threshold, float ratio, float attack, float release, int32_t model, bool stereoLink);
    // Clears the pro block, derives its rate limits and the values of
    // cleared settings, and runs its detector once on silence: until the
    // next SetParameters the pro model passes its input delayed by 32 frames.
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
    // Per-sample detector input of classic and enhanced: the linked mean, or
    // channel c's own input.
    const float* Detector(int32_t c, int32_t start, int32_t count, float* link) const;
    // The pro detector filter for an attack time (ms; 0 gives the highest
    // cutoff).
    void DesignProDetector(float attackTime);
    // The detector's cutoff range and angular scale for the rate.
    void SetProRateLimits();
    // One frame of the pro gain chain from the peak m of its channels.
    float ProGain(float m, int32_t channels);
};

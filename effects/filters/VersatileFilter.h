#pragma once
// The versatile filter, subtype 19 ("3x2 versatile"): three two-pole
// state-variable stages A, B and C in series, each morphing from low-pass
// (type 0) through band-pass (0.5) to high-pass (1) and blended with its
// own input by its amount (0 passes the input, 1 gives the stage's output).
// Stage B sits shift B semitones above A, stage C shift C above B. A level
// compensation from the stages' estimated peak gains and their spacing
// keeps the loudness steady, and a smoothed output gain follows.
//
// Each stage's frequency coefficient f is the plain angular frequency
// (6.283 / rate per hertz), capped by a limit that belongs to its resonance
// and stays below the stability bound −q + √(q² + 4) of its damping q. The
// kernel lowers each damping by a soft term of the band state (about 0.06
// for small states, held at ±0.12 beyond ±4), so a stage above resonance
// 0.985 rings on, bounded by that clamp.
//
// Parameters are control values held to 0..1 where they are applied;
// `store` true is a user setting (base value kept, compensation updated),
// false a modulated one.

#include "effects/filters/FilterDsp.h"

class VersatileFilter final : public ModuleClass<VersatileFilter, FilterDsp> {
public:
    static constexpr int32_t Stages = 3;

    // The rate, the state clear, then the angular step and gain smoothing.
    void SetSampleRate(float rate) override;
    // The rate, the angular step and the gain smoothing only.
    void SetRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    // Clears `changed` and all five offsets.
    void Reset() override;
    // keepActive, or any sample of the last block's output above 2^-20.
    bool IsActive() const override;
    void Process(int32_t row, bool replace) override;
    // Stage states to 0, output-gain states to G · C, the cutoff at its
    // target and the control grid restarted.
    void ClearState() override;
    // |H_A · H_B · H_C| · G · C at count points from 21.5 Hz to 22050 Hz,
    // each damping raised by 0.012 and the soft term left out.
    void GetMagnitudeResponse(double* out, int32_t count) const override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
    // SetCutoff, then SetResonanceA (stored).
    void UpdateCoefficients(float cutoff, float resonance) override;
    // Parameters 2, 3 and 4 (shift, type, amount) after the filter's two.
    void SetModulationInput(int32_t k, const float* values) override
    {
        if (k == 2)
            shiftModulation = values;
        else if (k == 3)
            typeModulation = values;
        else if (k == 4)
            amountModulation = values;
        else
            FilterDsp::SetModulationInput(k, values);
    }

    // Stage A's note 20 + 111 c and all three coefficients; the target and
    // current cutoff are not touched.
    void SetCutoff(float cutoff);
    void SetResonanceA(float value, bool store) { SetResonance(0, value, store); }
    void SetResonanceB(float value, bool store) { SetResonance(1, value, store); }
    void SetResonanceC(float value, bool store) { SetResonance(2, value, store); }
    // 80 semitones at 1.
    void SetShiftB(float value);
    void SetShiftC(float value);
    void SetTypeA(float value, bool store) { SetType(0, value, store); }
    void SetTypeB(float value, bool store) { SetType(1, value, store); }
    void SetTypeC(float value, bool store) { SetType(2, value, store); }
    void SetAmountA(float value, bool store) { SetAmount(0, value, store); }
    void SetAmountB(float value, bool store) { SetAmount(1, value, store); }
    void SetAmountC(float value, bool store) { SetAmount(2, value, store); }
    // G = 10^(3 (gain − 0.5)): −30 dB to +30 dB; NaN counts as 1.
    void SetGain(float gain);
    // The gain setting G came from: log10(G) / 3 + 0.5, 0.5 at unity.
    double GetOutputGainPosition() const;

    void SetResonance(int32_t stage, float value, bool store);
    void SetType(int32_t stage, float value, bool store);
    void SetAmount(int32_t stage, float value, bool store);
    // C from the peak-gain estimates and the frequency coefficients.
    void UpdateCompensation();

    // Per channel.
    float bandState[Stages][MaxChannels] = {};
    float lowState[Stages][MaxChannels] = {};
    float gainState[MaxChannels] = {};
    float frequency[Stages] = {};
    float damping[Stages] = {};
    // Low-pass, band-pass and high-pass weights per stage.
    float weights[Stages][3] = {};
    float amount[Stages] = {};
    float baseAmount[Stages] = {};
    float compensation = 1.0f;
    float outputGain = 0.0f;
    float cutoffNote = 20.0f;
    float shiftB = 0.0f;
    float shiftC = 0.0f;
    float stageResonance[Stages] = {};
    float baseResonance[Stages] = {};
    float frequencyLimit[Stages] = {};
    float peakGain[Stages] = {1.0f, 1.0f, 1.0f};
    float baseType[Stages] = {};
    // 6.283 / rate.
    float angularStep = 0.0f;
    // 20 / rate.
    float gainSmoothing = 0.0f;
    const float* shiftModulation = nullptr;
    const float* typeModulation = nullptr;
    const float* amountModulation = nullptr;
    float shiftOffset = 0.0f;
    float typeOffset = 0.0f;
    float amountOffset = 0.0f;

private:
    // min(limit, Hz(note) · angular step).
    float StageFrequency(int32_t stage, double note) const;
    // The five-way update of a modulated or changed control period; value
    // is the modulation entry of the period.
    void UpdateModulated(const float* const sources[5], int32_t entry);
    void Run(int32_t row, int32_t offset, int32_t count, bool replace);
};

#pragma once
// The parametric equalisers, subtypes 22, 23 and 24 ("1-band EQ", "2-band
// EQ", "3-band EQ"): one to three peaking sections in series, each designed
// from a centre frequency, a bandwidth b (half the bandwidth in octaves of
// the analogue prototype, 1/Q = 2^b − 2^−b) and a linear gain G (G² at the
// centre: 1 is flat, 2 is +12 dB). A band keeps its frequency as a position
// 0..1 on the exponential curve from 20 Hz to 20 kHz (at most 0.49 of the
// rate), so that glides and modulation move it evenly on a log-like scale.
//
// Per block, a band glides its position by bandGlideCoefficient of the way
// to its target at each grid point of the 32-sample control grid; while a
// band has a modulation array, or after an offset was set, every band takes
// its modulated frequency, bandwidth and gain instead (positions do not
// glide then): position + (offset + value) / 2, gain · 4^(offset + value)
// held within [0.125, 8], bandwidth moved by 1.35 · (offset + value) and
// held at 0.3 or above. A band at unity gain without an array is skipped
// and keeps its memory.

#include "effects/filters/BiquadSection.h"
#include "effects/filters/FilterDsp.h"
#include "effects/filters/FilterKernels.h"

#include <cmath>

struct EqBand {
    // Cycles per sample: 20 Hz, 20 kHz (at most 0.49) and their distance.
    float minimum = 0.0f;
    float maximum = 0.0f;
    float range = 0.0f;
    SectionHistory<1> memory[DspModule::MaxChannels] = {};
    BiquadSection section;
    // One value per grid point of the block, or none.
    const float* frequencyModulation = nullptr;
    const float* bandwidthModulation = nullptr;
    const float* gainModulation = nullptr;
    float frequencyOffset = 0.0f;
    float bandwidthOffset = 0.0f;
    float gainOffset = 0.0f;
    float position = 0.0f;
    float bandwidth = 0.0f;
    float gain = 1.0f;
    // The values the coefficients were last designed from.
    float appliedPosition = 0.0f;
    float appliedBandwidth = 0.0f;
    float appliedGain = 1.0f;
    float targetPosition = 0.0f;

    bool Modulated() const
    {
        return frequencyModulation != nullptr || bandwidthModulation != nullptr || gainModulation != nullptr;
    }
    // Unity gain within (0.9999, 1.00001) and no array: the kernel skips it.
    bool Active() const { return Modulated() || !(appliedGain > 0.9999f && appliedGain < 1.00001f); }
    bool Gliding() const { return std::fabs(targetPosition - position) > 0.00001f; }
    // The centre frequency in cycles per sample of the applied position,
    // along the degree-8 polynomial of the exponential.
    double CentreFrequency() const;
    // The coefficients for the applied values.
    void Design();
    // The ranges for a rate.
    void SetRange(float rate);
};

// The root of the equalisers.
class ParametricEqDsp : public FilterBaseDsp {
public:
    // Sets band's position (from hertz), bandwidth and gain and designs it at
    // once; a gain or bandwidth at or below 0, or NaN, counts as 0.125 or
    // 0.3, the floors of the modulation path. The band must be below the
    // class's band count.
    virtual void SetBand(int32_t band, float hertz, float bandwidth, float gain) = 0;
    virtual void SetBandFrequencyOffset(int32_t band, float value) = 0;
    virtual void SetBandBandwidthOffset(int32_t band, float value) = 0;
    virtual void SetBandGainOffset(int32_t band, float value) = 0;
    virtual float GetBandFrequencyOffset(int32_t band) const = 0;
    virtual float GetBandBandwidthOffset(int32_t band) const = 0;
    virtual float GetBandGainOffset(int32_t band) const = 0;
    // Band 0's coefficients as t · band 1's + (1 − t) · band 2's; only the
    // 3-band equaliser does it and answers true.
    virtual bool BlendBands(float) { return false; }

    // The names the modulation code uses.
    void SetBandWidthOffset(int32_t band, float value) { SetBandBandwidthOffset(band, value); }
    float GetBandWidthOffset(int32_t band) const { return GetBandBandwidthOffset(band); }
};

template <int32_t Bands>
class ParametricEqBands : public ParametricEqDsp {
public:
    // The rate, the state clear, then the band ranges.
    void SetSampleRate(float rate) override;
    // The rate and the band ranges; coefficients and state kept.
    void SetRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    // Clears `changed` and every band's offsets.
    void Reset() override;
    // keepActive, or any memory value above 2^-20.
    bool IsActive() const override;
    void Process(int32_t row, bool replace) override;
    // Memory to 0, positions at their targets, the control grid restarted.
    void ClearState() override;
    // The sections in force, in series.
    void GetMagnitudeResponse(double* out, int32_t count) const override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;

    void SetBand(int32_t band, float hertz, float bandwidth, float gain) override;
    void SetBandFrequencyOffset(int32_t band, float value) override;
    void SetBandBandwidthOffset(int32_t band, float value) override;
    void SetBandGainOffset(int32_t band, float value) override;
    float GetBandFrequencyOffset(int32_t band) const override { return bands[band].frequencyOffset; }
    float GetBandBandwidthOffset(int32_t band) const override { return bands[band].bandwidthOffset; }
    float GetBandGainOffset(int32_t band) const override { return bands[band].gainOffset; }
    // A voice's modulation of parameter k for the block, or none: band k / 3,
    // its frequency, bandwidth or gain by k mod 3.
    void SetModulationInput(int32_t k, const float* values) override
    {
        if (k < 0 || k >= 3 * Bands)
            return;
        EqBand& band = bands[k / 3];
        const float** arrays[] = {&band.frequencyModulation, &band.bandwidthModulation, &band.gainModulation};
        *arrays[k % 3] = values;
    }
    // What the editor shows of band k / 3: its centre frequency in hertz,
    // its bandwidth and its gain, as the band is designed now.
    float GetModulatedValue(int32_t k) const override
    {
        if (k < 0 || k >= 3 * Bands)
            return 0.0f;
        const EqBand& band = bands[k / 3];
        const float values[] = {float(band.CentreFrequency() * double(sampleRate)), band.appliedBandwidth,
                                band.appliedGain};
        return values[k % 3];
    }

    EqBand bands[Bands];
    // An offset was set; the next control period designs every band anew.
    bool bandChanged = false;

private:
    bool AnyModulated() const;
    bool AnyGliding() const;
    // Designs every band from its modulated values, entry of its arrays.
    void ApplyModulation(int32_t entry);
};

using ParametricEq1Base = ParametricEqBands<1>;
using ParametricEq2Base = ParametricEqBands<2>;
using ParametricEq3Base = ParametricEqBands<3>;

class ParametricEq1Dsp final : public ModuleClass<ParametricEq1Dsp, ParametricEq1Base> {};
class ParametricEq2Dsp final : public ModuleClass<ParametricEq2Dsp, ParametricEq2Base> {};
class ParametricEq3Dsp final : public ModuleClass<ParametricEq3Dsp, ParametricEq3Base> {
public:
    bool BlendBands(float t) override;
};

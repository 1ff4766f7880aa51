#pragma once
// The distortion (effect type 10): every sample bent through one of two
// static curves, blended with the unbent sample by the drive (0 … 1), then
// a one-pole low-pass whose cutoff the damping lowers (1 − 0.4 · damping)
// and a fixed 15 Hz second-order high-pass that removes the offset the
// asymmetric curves leave, both in place on the scratch row.
//
// Curve 0 "tube" is an asymmetric soft saturator: the positive half pushed
// towards 1, the negative half pressed towards 0 for small magnitudes.
// Curve 1 "transistor" bends the low-level part of the waveform: magnitudes
// below 0.25 are lifted on the positive side and pressed on the negative
// side by two mutually inverse power laws. Any other curve number passes
// the input through unchanged.
//
// The drive may be modulated; the modulated value is recomputed on the
// 32-sample control grid. No dry path.

#include "effects/base/DspModule.h"
#include "effects/filters/OnePoleFilters.h"
#include "effects/filters/TwoPoleFilters.h"

class DistortionDsp final : public ModuleClass<DistortionDsp> {
public:
    enum Curve : int32_t { Tube = 0, Transistor = 1 };
    static constexpr float OffsetCornerHz = 15.0f;

    // The damping filter starts fully open (cutoff 1).
    DistortionDsp();

    // The base's rate and state clear; both filters take the rate, the
    // offset filter becomes the 15 Hz high-pass and the damping filter is
    // designed again at its cutoff; the curve returns to tube.
    void SetSampleRate(float rate) override;
    // A new rate for a running distortion: both filters take it and the
    // offset filter, which no setting carries, is designed again for it;
    // no state is cleared and the curve stays.
    void SetRate(float rate) override;
    // The base settings, the drive (its current value only while this
    // module is not modulated), the curve and the damping filter's settings.
    void CopySettings(const DspObject& other) override;
    // Clears `changed` and the drive's modulation offset.
    void Reset() override;
    void SetScratchMemory(float* base) override;
    // While keepActive is set or either filter still rings.
    bool IsActive() const override;
    void Process(int32_t row, bool replace) override;
    // The control counter and both filters' states.
    void ClearState() override;

    bool IsModulated() const { return driveModulation != nullptr || changed; }
    // A voice's modulation of parameter 0 (the drive) for the block, or none.
    void SetModulationInput(int32_t k, const float* values) override
    {
        if (k == 0)
            driveModulation = values;
    }
    float GetModulatedValue(int32_t k) const override { return k == 0 ? drive : 0.0f; }

    // The drive the curves use.
    float drive = 0.0f;
    int32_t curveType = Tube;
    Lp1Filter dampingFilter;
    Hp2Filter offsetFilter;
    // The slot's drive.
    float driveBase = 0.0f;
    // One value per 32-sample period of the block, or none.
    const float* driveModulation = nullptr;
    // The sum of the static modulation contributions.
    float driveOffset = 0.0f;

private:
    // Frames offset … offset + count − 1 through the curve and both filters.
    void RenderStretch(int32_t row, int32_t offset, int32_t count);
};

// The curves at a drive, for one sample.
float TubeCurve(float drive, float x);
float TransistorCurve(float drive, float x);

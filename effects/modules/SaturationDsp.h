#pragma once
// The saturation (effect type 6): one memoryless transfer curve on every
// sample. Its shape (−0.5 … 0.5) moves the curve from a cubic expander
// (negative shapes) through the identity (0) to a parabolic soft clipper
// with growing drive (positive shapes). The shape may be modulated; the
// modulated value is re-evaluated on the 32-sample control grid. No dry path.

#include "effects/base/DspModule.h"

class SaturationDsp final : public ModuleClass<SaturationDsp> {
public:
    // The base settings and the shape target; the shape itself only while
    // this module is not modulated.
    void CopySettings(const DspObject& other) override;
    // Clears `changed` and the modulation offset.
    void Reset() override;
    void Process(int32_t row, bool replace) override;

    bool IsModulated() const { return modulationInput != nullptr || changed; }
    void SetModulationInput(int32_t k, const float* values) override
    {
        if (k == 0)
            modulationInput = values;
    }
    float GetModulatedValue(int32_t k) const override { return k == 0 ? shape : 0.0f; }

    // The curve the kernel uses.
    float shape = 0.0f;
    // The slot's shape.
    float shapeTarget = 0.0f;
    // One value per 32-sample period of the block, or none.
    const float* modulationInput = nullptr;
    // The sum of the static modulation contributions.
    float modulationOffset = 0.0f;
};

// The transfer curve at a = (shape + 0.5) × 8 for one sample: the expander
// below a = 4 (limit), the blend from 4 to 5, the clipper from 5.
float SaturationCurve(float a, float x);

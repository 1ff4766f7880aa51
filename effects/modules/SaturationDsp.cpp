/*
 * Applies one of three memoryless curves to each sample, picked by a parameter a that runs from 0
 * to 8 as the shape goes from −0.5 to 0.5. Without modulation Process shapes the whole block with
 * one Shaper; with it, the shape is recomputed from shapeTarget on the control grid and each
 * stretch gets its own Shaper. The wet signal goes to scratch, which WriteOutput then uses.
 */
#include "effects/modules/SaturationDsp.h"

#include <algorithm>
#include <cmath>

namespace {

enum class Curve { Expander, Blend, Clipper };

// The curve of one stretch of samples, its constants made once.
struct Shaper {
    Shaper(Curve curve, float a) : curve(curve)
    {
        switch (curve) {
        case Curve::Expander: {
            float b = 0.975f * a + 0.1f;
            k1 = b;
            // Normalises the cubic so that an input of ±1 stays ±1 for every a.
            k2 = 1.0f / (1.0f + b);
            break;
        }
        case Curve::Blend: k1 = a - 4.0f; break;
        case Curve::Clipper: k1 = a - 4.0f; break;
        }
    }

    // 2u − u², rising from 0 to 1 with slope 2 at 0 and 0 at 1.
    static float Parabola(float u) { return 2.0f * u - u * u; }
    static float Sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }

    float operator()(float x) const
    {
        switch (curve) {
        case Curve::Expander: return (x * x * x + k1 * x) * k2;
        case Curve::Blend: {
            float u = std::min(std::fabs(x), 1.0f);
            // At a = 4.5 an input of 0.5 gives 0.25 + 0.375 = 0.625. Beyond ±1 only the linear
            // share still grows.
            return (1.0f - k1) * x + k1 * Sign(x) * Parabola(u);
        }
        // Drive runs from 1 at a = 5, where it meets the blend, to 4 at a = 8, where full level is
        // reached at |x| = 0.25.
        case Curve::Clipper: return Sign(x) * Parabola(std::min(k1 * std::fabs(x), 1.0f));
        }
        return x;
    }

    void Run(const float* in, float* out, int32_t count) const
    {
        for (int32_t i = 0; i < count; ++i)
            out[i] = (*this)(in[i]);
    }

    Curve curve;
    float k1 = 0.0f;
    float k2 = 0.0f;
};

// The curve of a modulated run: no neutral window.
Curve ModulatedCurve(float a) { return a < 4.0f ? Curve::Expander : (a < 5.0f ? Curve::Blend : Curve::Clipper); }

float CurveParameter(float shape) { return (shape + 0.5f) * 8.0f; }

}

float SaturationCurve(float a, float x) { return Shaper(ModulatedCurve(a), a)(x); }

void SaturationDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* saturation = dynamic_cast<const SaturationDsp*>(&other);
    if (saturation == nullptr)
        return;
    shapeTarget = saturation->shapeTarget;
    // Under modulation Process derives the shape from shapeTarget.
    if (!IsModulated())
        shape = saturation->shape;
}

void SaturationDsp::Reset()
{
    changed = false;
    modulationOffset = 0.0f;
}

void SaturationDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    const int32_t channels = inputChannels;
    auto run = [&](const Shaper& shaper, int32_t offset, int32_t count) {
        for (int32_t ch = 0; ch < channels; ++ch)
            shaper.Run(input[ch] + offset, scratch[row][ch] + offset, count);
    };
    if (!IsModulated()) {
        float a = CurveParameter(shape);
        // Around the identity the curve is skipped and scratch stays unfilled, which is why
        // WriteOutput is told.
        bool passThrough = a > 3.999f && a < 4.0001f;
        if (!passThrough) {
            Curve curve = a <= 3.999f ? Curve::Expander : (a < 5.0f ? Curve::Blend : Curve::Clipper);
            run(Shaper(curve, a), 0, n);
        }
        // This path bypasses RunOnControlGrid, so it advances the counter itself.
        AdvanceControlCounter(n);
        WriteOutput(row, n, replace, passThrough);
        return;
    }
    RunOnControlGrid(
        modulationInput, n,
        [&](float m) { shape = std::min(std::max(shapeTarget + 0.5f * (modulationOffset + m), -0.5f), 0.5f); },
        [&](int32_t offset, int32_t count) {
            float a = CurveParameter(shape);
            run(Shaper(ModulatedCurve(a), a), offset, count);
        });
    WriteOutput(row, n, replace, false);
}

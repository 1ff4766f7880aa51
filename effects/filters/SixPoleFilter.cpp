/*
 * Turns a cutoff and a resonance into three filter sections and an output gain, which Filter then
 * runs over each channel's state.
 */
#include "effects/filters/SixPoleFilter.h"

using namespace FilterDesign;

namespace {

// (rho1, rho2) of sections A, B and C.
constexpr float Resonance[3][2] = {{0.771f, 7.786f}, {0.572f, 2.388f}, {0.149f, 0.473f}};

} // namespace

void Lp6Filter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    double r = ResonanceCurve(resonanceValue);
    // A curved resonance of r = 0.5 gives v = 0.75, a filter gain of 0.9375 and a normalisation
    // target of 0.8625.
    double v = 1.0 - r * r;
    filterGain = float(0.25 * v + 0.75);
    double w = Warp(CutoffCurve(cutoff, rateFactor), 0.99f);
    angle = float(w);
    double k = LowpassShift(LowpassHalfAngle * w);
    SectionDesign designs[3];
    for (int32_t s = 0; s < 3; ++s)
        designs[s] = TransformSection(prototype[s], k, Resonance[s][0], Resonance[s][1], r, Shift::Lowpass);
    // Takes all three designs at once, so it must follow the last transform and precede Store.
    Normalize(designs, 3, double(0.55f) * v + double(0.45f), Shift::Lowpass);
    for (int32_t s = 0; s < 3; ++s)
        sections[s] = Store(designs[s]);
}

void Lp6Filter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    RunSections<SixPoleSeriesKernel>(*this, state, sections, offset, count, replace, SixPoleDrive, filterGain);
}

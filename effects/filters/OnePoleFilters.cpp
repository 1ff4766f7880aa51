/*
 * Maps the cutoff through its curve and a warp to an angle, then shifts the first-order prototype
 * by it into the filter's single section, low-pass or high-pass.
 */
#include "effects/filters/OnePoleFilters.h"

using namespace FilterDesign;

void Lp1Filter::UpdateCoefficients(float cutoff, float)
{
    double w = Warp(CutoffCurve(cutoff, rateFactor), 0.99f);
    angle = float(w);
    sections[0] = Store(TransformFirstOrder(prototype, LowpassShift(LowpassHalfAngle * w), Shift::Lowpass));
}

void Hp1Filter::UpdateCoefficients(float cutoff, float)
{
    double w = Warp(CutoffCurve(cutoff, rateFactor), 0.82f);
    angle = float(w);
    sections[0] = Store(TransformFirstOrder(prototype, HighpassShift(HighpassHalfAngle * w), Shift::Highpass));
}

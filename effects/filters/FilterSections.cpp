/*
 * Passes a rate change to the base before reloading the first-order prototype, and runs the
 * two-pole section unscaled.
 */
#include "effects/filters/FilterSections.h"

void FirstOrderFilterDsp::SetSampleRate(float rate)
{
    FilterDsp::SetSampleRate(rate);
    prototype = FilterDesign::FirstOrderPrototype();
}

void TwoPoleFilterDsp::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    RunSections<BiquadKernel>(*this, state, sections, offset, count, replace);
}

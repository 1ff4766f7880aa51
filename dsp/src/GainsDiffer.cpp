/*
 * Compares gains by the ratio of their magnitudes, so 0.5 and −0.5 do not differ, nor do two
 * zeros.
 */
#include "dsp/src/GainsDiffer.h"

#include <cmath>

bool GainsDiffer(float a, float b)
{
    float ratio = std::fabs(a + 1e-12f) / std::fabs(b + 1e-12f);
    return ratio > 1.001f || ratio < 0.999f;
}

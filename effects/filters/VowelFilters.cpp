/*
 * Designs two fixed vowel colours by mapping cutoff and resonance linearly onto the settings of a
 * low-pass and a high-pass section, which DesignLowHighPair writes into the filter.
 */
#include "effects/filters/VowelFilters.h"

#include <numbers>

using namespace FilterDesign;

namespace {

// The resonance terms of the two sections and the two formant lines, half
// -angles in radians per sample before the shift factors, of one vowel.
struct VowelLines {
    double resonanceA[2];
    double resonanceB[2];
    double halfAngleA[2];
    double halfAngleB[2];
};

// In each pair the first number is the slope and the second the offset. Here the A line falls with
// cutoff while the B line rises; in VowelB both rise.
constexpr VowelLines VowelA = {{0.18, 0.85}, {0.5, 0.2}, {-0.01133, 0.03562}, {0.068, 0.07124}};
constexpr VowelLines VowelB = {{0.22, 0.85}, {0.4, 0.2}, {0.0101, 0.01837}, {0.083, 0.052}};

void DesignVowel(FourPoleFilterDsp& filter, const VowelLines& lines, float cutoff, float resonance)
{
    // The negated test also sends NaN to 0.
    double c = !(cutoff > 0.0f) ? 0.0 : (cutoff > 1.0f ? 1.0 : double(cutoff));
    double r = ResonanceCurve(resonance);
    double sA = lines.resonanceA[0] * r + lines.resonanceA[1];
    double sB = lines.resonanceB[0] * r + lines.resonanceB[1];
    // Lowers the gain as the second resonance term grows: 0.2 gives 0.864, 0.7 gives 0.524.
    double gain = (1.0 - sB) * double(0.68f) + double(0.32f);
    double g = (c + double(CutoffFloor)) * double(filter.rateFactor);
    // Keeps halfPi at or below π/2 whatever the rate factor.
    g = g > 1.0 ? 1.0 : g;
    double halfPi = g * (std::numbers::pi / 2.0);
    double wB = lines.halfAngleB[0] * halfPi + lines.halfAngleB[1];
    double wA = lines.halfAngleA[0] * halfPi + lines.halfAngleA[1];
    filter.angle = float(wB);
    double kB = HighpassShift(HighpassHalfAngle * wB);
    double kA = LowpassShift(LowpassHalfAngle * wA);
    DesignLowHighPair(filter, kA, sA, kB, sB, gain);
}

} // namespace

void VowelAFilter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    DesignVowel(*this, VowelA, cutoff, resonanceValue);
}

void VowelBFilter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    DesignVowel(*this, VowelB, cutoff, resonanceValue);
}

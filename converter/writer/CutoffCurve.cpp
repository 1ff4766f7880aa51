/*
 * Converts between the source's cutoffs and positions on the written filter's curve. ModuleCutoff
 * and BankCutoff map frequencies in opposite directions, and CurveEndCents uses the latter to
 * express the curve's ends in the source's cents. CurvePosition and CutoffLfoDepth compare their
 * targets with those ends before they ask for a position.
 */
#include "converter/writer/CutoffCurve.h"

#include "converter/writer/WriterParts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double CutoffRate = 44100.0;
// The highest angle taken, just below the Nyquist frequency's.
constexpr double TopAngle = 0.4999 * std::numbers::pi;

} // namespace

// 6900 cents are 440 Hz, and 1200 more double it: 8100 give 880 Hz.
double CentsToHertz(double cents) { return 440.0 * std::pow(2.0, (cents - 6900.0) / 1200.0); }
double HertzToCents(double hertz) { return 6900.0 + 1200.0 * std::log2(hertz / 440.0); }

double ModuleCutoff(const BankResonance& resonance, double bankHertz)
{
    if (resonance.place == 1.0 && resonance.share == 1.0)
        return bankHertz;
    // Past a quarter turn the tangent turns negative, and so would the cutoff; the cap keeps the
    // angle below that.
    const double angle = std::min(std::numbers::pi * bankHertz * resonance.share / CutoffRate, TopAngle);
    // With share 1 and place 2, 11025 Hz has the tangent 1; halved, it gives about 6508 Hz, which
    // BankCutoff takes back to 11025.
    return CutoffRate / std::numbers::pi * std::atan(std::tan(angle) / resonance.place);
}

double BankCutoff(const BankResonance& resonance, double moduleHertz)
{
    if (resonance.place == 1.0 && resonance.share == 1.0)
        return moduleHertz;
    const double angle = std::min(std::numbers::pi * moduleHertz / CutoffRate, TopAngle);
    return CutoffRate / std::numbers::pi * std::atan(std::tan(angle) * resonance.place) / resonance.share;
}

double CurveEndCents(const CVantrelStruct& zone, const BankResonance& resonance, double end)
{
    return HertzToCents(BankCutoff(resonance, CutoffFrequency(zone, end)));
}

double CurvePosition(const CVantrelStruct& zone, const BankResonance& resonance, double baseCents, double cents)
{
    const double written = WrittenCutoff(zone);
    const double hertz = ModuleCutoff(resonance, CentsToHertz(cents));
    for (const double end : {1.0, 0.0}) {
        const double endCents = CurveEndCents(zone, resonance, end);
        const bool beyond = end > 0.0 ? cents > endCents : cents < endCents;
        if (!beyond)
            continue;
        // A base at or above the top's cents leaves no rise to draw a line through, so the answer
        // is 1 itself.
        if ((end > 0.0) == (endCents <= baseCents))
            return end;
        // The result leaves 0 to 1 on purpose: written 0.6, base 6000, top 8000 and cents 9000
        // give 0.6 + 0.4 * 3000 / 2000 = 1.2.
        return written + (end - written) * (cents - baseCents) / (endCents - baseCents);
    }
    return CutoffPosition(zone, hertz);
}

double CutoffLfoDepth(const CVantrelStruct& zone, const BankResonance& resonance, double position,
                      double centreCents, double cents)
{
    double inside = 0.0, ends = 0.0;
    int insideSides = 0;
    for (const double end : {1.0, 0.0}) {
        const double target = centreCents + (end > 0.0 ? 1.0 : -1.0) * std::abs(cents);
        const double endCents = CurveEndCents(zone, resonance, end);
        if (end > 0.0 ? target >= endCents : target <= endCents) {
            ends = std::max(ends, std::fabs(end - position));
        } else {
            inside += std::fabs(CutoffPosition(zone, ModuleCutoff(resonance, CentsToHertz(target))) - position);
            ++insideSides;
        }
    }
    // Distances of 0.2 and 0.3 inside the curve give 0.25. With both sides beyond, the farther end
    // decides: position 0.3 gives 0.7.
    return std::max(insideSides > 0 ? inside / insideSides : 0.0, ends);
}

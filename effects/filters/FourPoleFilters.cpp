/*
 * Turns one cutoff and one resonance into the two sections of each four-pole filter and runs them
 * with the kernel that fits their layout. An update bends both controls through their curves,
 * shifts the two prototype sections, normalises them and stores them in sections. Filter then
 * works from those stored sections, the channel state and, in the series types, filterGain, so
 * these must be set before audio runs. The low- and high-pass share one design path, the band-pass
 * and band-reject share DesignLowHighPair.
 */
#include "effects/filters/FourPoleFilters.h"

using namespace FilterDesign;

namespace {

// The resonance factors (rho1, rho2) of the two prototype sections.
constexpr float ResonanceA[2] = {0.647f, 6.294f};
constexpr float ResonanceB[2] = {0.3f, 0.796f};

// The output gain falls as the resonance rises: 1 at v = 1, 0.25 at v = 0.
double SeriesFilterGain(double v) { return 0.25 * v + 0.75; }

double SeriesGain(double v) { return double(0.35f) * v + double(0.65f); }

// Both sections moved by one K with one shared normalisation (the four-pole
// low- and high-pass).
void DesignShared(FilterDsp& filter, BiquadSection* sections, const BiquadSection* prototype, float cutoff,
                  float resonance, float warp, Shift shift)
{
    double r = ResonanceCurve(resonance);
    // For r = 0.5, v is 0.75, which makes the filter gain 0.9375 and the normalisation gain
    // 0.9125.
    double v = 1.0 - r * r;
    filter.filterGain = float(SeriesFilterGain(v));
    double w = Warp(CutoffCurve(cutoff, filter.rateFactor), warp);
    filter.angle = float(w);
    double k = shift == Shift::Lowpass ? LowpassShift(LowpassHalfAngle * w) : HighpassShift(HighpassHalfAngle * w);
    SectionDesign designs[2] = {TransformSection(prototype[0], k, ResonanceA[0], ResonanceA[1], r, shift),
                                TransformSection(prototype[1], k, ResonanceB[0], ResonanceB[1], r, shift)};
    // Both sections must be transformed before this call, because one normalisation covers the
    // pair; Store then keeps the scaled designs.
    Normalize(designs, 2, SeriesGain(v), shift);
    sections[0] = Store(designs[0]);
    sections[1] = Store(designs[1]);
}

} // namespace

void Lp4Filter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    // The sections are about to be overwritten, so the limiter kernel has to come back for them.
    plainKernel = false;
    DesignShared(*this, sections, prototype, cutoff, resonanceValue, 0.99f, Shift::Lowpass);
}

void Lp4Filter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    if (plainKernel)
        RunSections<PlainSeriesKernel>(*this, state, sections, offset, count, replace, 0.0f, filterGain);
    else
        RunSections<SeriesKernelWithLimiter>(*this, state, sections, offset, count, replace, FourPoleDrive,
                                             filterGain);
}

void Hp4Filter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    DesignShared(*this, sections, prototype, cutoff, resonanceValue, 0.82f, Shift::Highpass);
}

void Hp4Filter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    RunSections<InputLimitedSeriesKernel>(*this, state, sections, offset, count, replace, FourPoleDrive,
                                          filterGain);
}

void DesignLowHighPair(FourPoleFilterDsp& filter, double kA, double sA, double kB, double sB, double g)
{
    SectionDesign a = TransformSection(filter.prototype[0], kA, ResonanceA[0], ResonanceA[1], sA, Shift::Lowpass);
    SectionDesign b = TransformSection(filter.prototype[1], kB, ResonanceB[0], ResonanceB[1], sB, Shift::Highpass);
    // Each call sees a single section, so the low-pass and the high-pass are scaled independently,
    // unlike in DesignShared.
    Normalize(&a, 1, g, Shift::Lowpass);
    Normalize(&b, 1, g, Shift::Highpass);
    filter.sections[0] = Store(a);
    filter.sections[1] = Store(b);
}

void ParallelPairFilterDsp::GetMagnitudeResponse(double* out, int32_t count) const
{
    EvaluateSectionResponse(sections, 2, SectionLayout::Parallel, out, count, 1.0f, true);
}

void ParallelPairFilterDsp::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    RunSections<ParallelSectionKernel>(*this, state, sections, offset, count, replace);
}

void Bp4Filter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    double r = ResonanceCurve(resonanceValue);
    double v = 1.0 - r * r;
    filterGain = float(SeriesFilterGain(v));
    double w = Warp(CutoffCurve(cutoff, rateFactor), 0.82f);
    angle = float(w);
    // One warped angle sets both edges, so a single cutoff moves the low-pass and the high-pass
    // together.
    DesignLowHighPair(*this, LowpassShift(LowpassHalfAngle * w), r, HighpassShift(HighpassHalfAngle * w), r,
                      SeriesGain(v));
}

void Bp4Filter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    RunSections<SeriesKernelWithLimiter>(*this, state, sections, offset, count, replace, FourPoleDrive, filterGain);
}

void Br4Filter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    double r = ResonanceCurve(resonanceValue);
    filterGain = 1.0f;
    double w = Warp(CutoffCurve(cutoff, rateFactor), 0.82f);
    angle = float(w);
    // The gain shrinks linearly with r: 1 at r = 0, 0.9 at r = 0.5 and 0.8 at r = 1.
    DesignLowHighPair(*this, LowpassShift(LowpassHalfAngle * w), r, HighpassShift(HighpassHalfAngle * w), r,
                      (1.0 - r) * double(0.2f) + double(0.8f));
}

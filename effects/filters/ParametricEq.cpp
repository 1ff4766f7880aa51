/*
 * Filters a block through up to three peaking bands in series, splitting it at control-grid points
 * so that glides and modulation can redesign the bands on the way. SetBand designs its band at
 * once, while the offset setters only mark a change that Process works in before it filters.
 * Process derives the applied values, and EqBand::Design turns those into coefficients. Filter
 * gathers the bands that are not flat and runs them in one kernel, whose history is copied from
 * the bands and back. The rate must be set before SetBand, which needs the band's range.
 */
#include "effects/filters/ParametricEq.h"

#include "effects/filters/FilterChannels.h"
#include "effects/filters/FilterDesign.h"
#include "effects/filters/FilterResponse.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <numbers>

namespace {

// Must be a power of two, because Process finds its place on the grid by masking the counter with
// ControlPeriod − 1.
constexpr int32_t ControlPeriod = 32;

// The modulated gain G · 4^m, held within [0.125, 8].
float ModulatedGain(float gain, float m)
{
    // For gain 1 and m = 0.5 the factor is about 2, and so is the result; gain 4 with m = 1 would
    // give 16 and is held at 8.
    const float e = FilterDesign::ExpSeries6(m * FastExp{}.twoLn2);
    return UnitControl((gain * e - 0.125f) * 0.12698413f) * 7.875f + 0.125f;
}

// The modulated bandwidth, moved by 1.35 · m and held at 0.3 or above.
float ModulatedBandwidth(float bandwidth, float m)
{
    // A bandwidth of 1 with m = 1 gives n = 0.5 + 0.259 = 0.759, and 0.759 · 2.7 + 0.3 is 2.35.
    const float n = 0.5f * m + (bandwidth - 0.3f) * 0.37037036f;
    return (n > 0.0f ? n : 0.0f) * 2.7f + 0.3f;
}

// The active bands in series on every channel, their count fixed at
// compile time: each channel's band memories are gathered into one history
// for the series kernel and given back after it.
template <int32_t Count>
void RunBands(const DspModule& module, EqBand* const* bands, int32_t offset, int32_t count, bool replace)
{
    BiquadSection k[Count];
    SectionHistory<Count> h[DspModule::MaxChannels];
    const int32_t channels = std::clamp(module.inputChannels, 0, DspModule::MaxChannels);
    for (int32_t b = 0; b < Count; ++b) {
        k[b] = bands[b]->section;
        for (int32_t c = 0; c < channels; ++c) {
            std::copy(std::begin(bands[b]->memory[c].x[0]), std::end(bands[b]->memory[c].x[0]), h[c].x[b]);
            std::copy(std::begin(bands[b]->memory[c].y[0]), std::end(bands[b]->memory[c].y[0]), h[c].y[b]);
        }
    }
    RunSections<EqBandsKernel<Count>>(module, h, k, offset, count, replace);
    // Without this copy the next stretch would start from the old history. The memory lives in the
    // bands because the set of active bands can change between calls.
    for (int32_t b = 0; b < Count; ++b) {
        for (int32_t c = 0; c < channels; ++c) {
            std::copy(std::begin(h[c].x[b]), std::end(h[c].x[b]), bands[b]->memory[c].x[0]);
            std::copy(std::begin(h[c].y[b]), std::end(h[c].y[b]), bands[b]->memory[c].y[0]);
        }
    }
}

} // namespace

void EqBand::SetRange(float rate)
{
    // At 48 kHz the limits are about 0.000417 and 0.4167; at 32 kHz the top would be 0.625, so the
    // cap of 0.49 applies.
    minimum = (1.0f / rate) * 20.0f;
    const float top = (1.0f / rate) * 20000.0f;
    maximum = top > 0.49f ? 0.49f : top;
    range = maximum - minimum;
}

double EqBand::CentreFrequency() const
{
    // The factor is the reciprocal of the 388.677 in SetBand, which is the polynomial's value at
    // 6.15 less 1. The true exponential would give about 467.7 there, so putting it in place of
    // ExpSeries would push position 1 past the maximum.
    return (FilterDesign::ExpSeries(6.15 * double(appliedPosition)) - 1.0) * 0.0025728315955780086 * double(range) +
           double(minimum);
}

void EqBand::Design()
{
    const double w = 2.0 * std::numbers::pi * CentreFrequency();
    const double c = std::cos(w);
    const double s = std::sin(w);
    const double a = std::pow(2.0, double(appliedBandwidth));
    const double q = 1.0 / (a - 1.0 / a);
    const double alpha = s / (2.0 * q);
    const double g = appliedGain;
    // The gain is a divisor here, so it must not be 0; SetBand and ModulatedGain both keep it
    // above that.
    const double a0 = 1.0 + alpha / g;
    section.b0 = float((1.0 + alpha * g) / a0);
    section.b1 = float(-2.0 * c / a0);
    section.b2 = float((1.0 - alpha * g) / a0);
    // The feedback terms carry the opposite sign to the denominator's. At gain 1 they are the
    // negatives of b1 and b2, and b0 is 1, so the band is flat.
    section.a1 = float(2.0 * c / a0);
    section.a2 = float((alpha / g - 1.0) / a0);
}

template <int32_t Bands>
void ParametricEqBands<Bands>::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    for (EqBand& b : bands)
        b.SetRange(rate);
}

template <int32_t Bands>
void ParametricEqBands<Bands>::SetRate(float rate)
{
    DspModule::SetRate(rate);
    for (EqBand& b : bands)
        b.SetRange(rate);
}

template <int32_t Bands>
void ParametricEqBands<Bands>::Reset()
{
    changed = false;
    for (EqBand& b : bands)
        b.frequencyOffset = b.bandwidthOffset = b.gainOffset = 0.0f;
}

template <int32_t Bands>
bool ParametricEqBands<Bands>::IsActive() const
{
    if (keepActive)
        return true;
    for (const EqBand& b : bands)
        for (int32_t c = 0; c < inputChannels && c < MaxChannels; ++c)
            for (float v : {b.memory[c].x[0][0], b.memory[c].x[0][1], b.memory[c].y[0][0], b.memory[c].y[0][1]})
                if (std::fabs(v) > 0x1p-20f)
                    return true;
    return false;
}

template <int32_t Bands>
void ParametricEqBands<Bands>::ClearState()
{
    DspModule::ClearState();
    for (EqBand& b : bands) {
        for (auto& m : b.memory)
            m = {};
        b.position = b.targetPosition;
    }
}

template <int32_t Bands>
void ParametricEqBands<Bands>::SetBand(int32_t band, float hertz, float bandwidth, float gain)
{
    EqBand& b = bands[band];
    float nu = hertz / sampleRate;
    // A NaN fails this comparison and lands on the minimum.
    nu = nu > b.minimum ? nu : b.minimum;
    nu = nu < b.maximum ? nu : b.maximum;
    // The ends of the range map to 0 and 1. At 48 kHz, 1000 Hz lies about 0.049 of the way up the
    // range, and log(1 + 19.06) · 0.1676 puts it at about 0.503.
    const float p = float(std::log(1.0 + 388.67681884766 * (double(nu) - double(b.minimum)) / double(b.range)) *
                          0.16763566434143137);
    b.position = b.targetPosition = p;
    b.bandwidth = bandwidth > 0.0f ? bandwidth : 0.3f;
    b.gain = gain > 0.0f ? gain : 0.125f;
    b.appliedPosition = UnitControl(p);
    b.appliedBandwidth = b.bandwidth;
    b.appliedGain = b.gain;
    b.Design();
}

template <int32_t Bands>
void ParametricEqBands<Bands>::SetBandFrequencyOffset(int32_t band, float value)
{
    bands[band].frequencyOffset = value;
    bandChanged = true;
}

template <int32_t Bands>
void ParametricEqBands<Bands>::SetBandBandwidthOffset(int32_t band, float value)
{
    bands[band].bandwidthOffset = value;
    bandChanged = true;
}

template <int32_t Bands>
void ParametricEqBands<Bands>::SetBandGainOffset(int32_t band, float value)
{
    bands[band].gainOffset = value;
    bandChanged = true;
}

template <int32_t Bands>
void ParametricEqBands<Bands>::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* o = dynamic_cast<const ParametricEqBands*>(&other);
    if (o == nullptr)
        return;
    const bool steady = !bandChanged && !AnyModulated();
    for (int32_t i = 0; i < Bands; ++i) {
        EqBand& b = bands[i];
        const EqBand& from = o->bands[i];
        if (steady) {
            // A steady band either glides to a clearly different position, taking bandwidth and
            // gain as new base values, or, when the positions nearly agree, takes the finished
            // coefficients without designing anything.
            if (std::fabs(b.position - from.position) >= 0.001f) {
                // The position glides over from where it is.
                b.targetPosition = from.position;
                b.bandwidth = from.bandwidth;
                b.gain = from.gain;
            } else {
                b.section = from.section;
            }
            b.appliedPosition = from.appliedPosition;
            b.appliedBandwidth = from.appliedBandwidth;
            b.appliedGain = from.appliedGain;
        } else {
            // While a change is pending or arrays are set, only the base values are taken;
            // ApplyModulation works out the applied values and the coefficients from them.
            b.position = from.position;
            b.targetPosition = from.targetPosition;
            b.bandwidth = from.bandwidth;
            b.gain = from.gain;
        }
    }
}

template <int32_t Bands>
bool ParametricEqBands<Bands>::AnyModulated() const
{
    return std::any_of(std::begin(bands), std::end(bands), [](const EqBand& b) { return b.Modulated(); });
}

template <int32_t Bands>
bool ParametricEqBands<Bands>::AnyGliding() const
{
    return std::any_of(std::begin(bands), std::end(bands), [](const EqBand& b) { return b.Gliding(); });
}

template <int32_t Bands>
void ParametricEqBands<Bands>::ApplyModulation(int32_t entry)
{
    for (EqBand& b : bands) {
        auto value = [&](const float* source) { return source != nullptr ? source[entry] : 0.0f; };
        float position = b.position;
        float bandwidth = b.bandwidth;
        float gain = b.gain;
        if (b.frequencyModulation != nullptr || bandChanged)
            position = b.position + 0.5f * (b.frequencyOffset + value(b.frequencyModulation));
        if (b.gainModulation != nullptr || bandChanged)
            gain = ModulatedGain(b.gain, b.gainOffset + value(b.gainModulation));
        if (b.bandwidthModulation != nullptr || bandChanged)
            bandwidth = ModulatedBandwidth(b.bandwidth, b.bandwidthOffset + value(b.bandwidthModulation));
        // The base position is left as it is, so modulation does not pile up from one grid point
        // to the next. The sum can leave 0..1 and is held here: 0.9 + 0.5 · 0.4 = 1.1 becomes 1.
        b.appliedPosition = UnitControl(position);
        b.appliedBandwidth = bandwidth;
        b.appliedGain = gain;
        b.Design();
    }
}

// Every stretch ends on the 32-sample grid of the control counter or at the
// end of the block, and what a stretch does depends only on the state and
// on whether it starts on the grid, so any split of a signal into blocks
// gives the output of one block: glide steps fall on grid points, and an
// update for changed offsets between grid points reads the arrays' next
// value without taking it.
template <int32_t Bands>
void ParametricEqBands<Bands>::Process(int32_t row, bool replace)
{
    const bool modulated = AnyModulated();
    int32_t entry = 0;
    for (int32_t done = 0; done < blockLength;) {
        const bool onGrid = (controlCounter & (ControlPeriod - 1)) == 0;
        // A counter of 40 is 8 samples past a grid point, leaving 24 to the next. On the grid the
        // result is 32, never 0, so the loop moves on.
        const int32_t toGrid = ControlPeriod - (controlCounter & (ControlPeriod - 1));
        int32_t run = blockLength - done;
        if (bandChanged || modulated) {
            gliding = false;
            if (bandChanged || onGrid) {
                // With bandChanged set, an array's first value is read even if the block ends
                // before a grid point, so an array needs at least one value.
                ApplyModulation(entry);
                if (onGrid && modulated)
                    ++entry;
                bandChanged = false;
            }
            // With offsets alone and nothing gliding, the new coefficients hold for the rest of
            // the block, which then runs in one stretch.
            if (modulated || AnyGliding())
                run = std::min(run, toGrid);
        } else if (!AnyGliding()) {
            gliding = false;
        } else {
            gliding = true;
            if (onGrid)
                for (EqBand& b : bands)
                    if (b.Gliding()) {
                        // With a coefficient of 0.1, a glide from 0.2 to 0.6 steps to 0.24, then
                        // 0.276. It stops within 0.00001 of the target, where Gliding() turns
                        // false.
                        b.position += (b.targetPosition - b.position) * bandGlideCoefficient;
                        b.appliedPosition = UnitControl(b.position);
                        b.appliedBandwidth = b.bandwidth;
                        b.appliedGain = b.gain;
                        b.Design();
                    }
            run = std::min(run, toGrid);
        }
        // The sections must be designed before this call. The counter then advances by exactly the
        // samples filtered, so the next pass finds the grid again.
        Filter(row, done, run, replace);
        AdvanceControlCounter(run);
        done += run;
    }
}

template <int32_t Bands>
void ParametricEqBands<Bands>::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    if (count <= 0)
        return;
    int32_t active[Bands];
    int32_t actives = 0;
    for (int32_t i = 0; i < Bands; ++i)
        if (bands[i].Active())
            active[actives++] = i;
    // With every band flat the signal still has to pass: it is copied when replacing, unless input
    // and output are the same buffer, and added otherwise.
    if (actives == 0) {
        ForEachChannel(*this, offset, [&](int32_t, const float* in, float* out) {
            if (replace && in != out)
                std::copy(in, in + count, out);
            else if (!replace)
                for (int32_t i = 0; i < count; ++i)
                    out[i] += in[i];
        });
        return;
    }
    EqBand* run[Bands];
    for (int32_t k = 0; k < actives; ++k)
        run[k] = &bands[active[k]];
    // Bands 0 and 2 active run as a series of two, in band order. The constexpr branches keep a
    // class from instantiating kernels for more bands than it has.
    if (actives == 1) {
        RunBands<1>(*this, run, offset, count, replace);
    } else if constexpr (Bands >= 2) {
        if (actives == 2) {
            RunBands<2>(*this, run, offset, count, replace);
        } else if constexpr (Bands >= 3) {
            RunBands<3>(*this, run, offset, count, replace);
        }
    }
}

template <int32_t Bands>
void ParametricEqBands<Bands>::GetMagnitudeResponse(double* out, int32_t count) const
{
    if constexpr (Bands == 1) {
        const BiquadSection& k = bands[0].section;
        const double num[3] = {k.b0, k.b1, k.b2};
        const double den[3] = {1.0, k.a1, k.a2};
        EvaluateMagnitudeResponse(num, den, 2, out, count, 1.0f, true);
    } else {
        BiquadSection sections[Bands];
        for (int32_t i = 0; i < Bands; ++i)
            sections[i] = bands[i].section;
        EvaluateSectionResponse(sections, Bands, SectionLayout::Series, out, count, 1.0f, true);
    }
}

// With t = 0.25 each coefficient is a quarter of band 1's and three quarters of band 2's; t is not
// held to 0..1. Only band 0's section is written, until its next Design; its applied gain stays
// and still decides whether Filter runs it.
bool ParametricEq3Dsp::BlendBands(float t)
{
    const BiquadSection& one = bands[1].section;
    const BiquadSection& two = bands[2].section;
    BiquadSection& zero = bands[0].section;
    zero.b1 = t * one.b1 + (1.0f - t) * two.b1;
    zero.b2 = t * one.b2 + (1.0f - t) * two.b2;
    zero.a1 = t * one.a1 + (1.0f - t) * two.a1;
    zero.a2 = t * one.a2 + (1.0f - t) * two.a2;
    zero.b0 = t * one.b0 + (1.0f - t) * two.b0;
    return true;
}

// The member templates are defined in this source file, so a further band count needs its own line
// here to link.
template class ParametricEqBands<1>;
template class ParametricEqBands<2>;
template class ParametricEqBands<3>;

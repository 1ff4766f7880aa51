/*
 * Turns note-scaled controls into the coefficients of three cascaded state-variable stages, then
 * runs them sample by sample on each channel. Process cuts a block into chunks at the 32-sample
 * control grid, refreshes coefficients between chunks and hands each chunk to Filter through Run.
 * Setters called with store true keep a base value; modulated updates start again from those
 * bases, so offsets don't accumulate. The compensation depends on peak gains and stage
 * frequencies, so whatever changes either must be followed by UpdateCompensation before the next
 * chunk.
 */
#include "effects/filters/VersatileFilter.h"

#include "effects/filters/FilterChannels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

// Has to stay a power of two, because Process takes the position in the period with a mask of
// ControlPeriod - 1.
constexpr int32_t ControlPeriod = 32;
// Keeps the low states and the output-gain states out of the denormal range.
constexpr float StateGuard = 1e-30f;
// The largest value a band state brings into the soft term.
constexpr float SoftLimit = 4.0f;

double Hertz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// The estimated peak gain of a stage with amount w at resonance r.
float PeakGain(float w, float r) { return 1.0f + w / (1.4f * (1.0f - r) + 0.05f) - w; }

// 6 · upper / lower − 5, which fades a pair term as two stages move apart;
// a stage a limit holds at or below an earlier one counts as coincident (1),
// never as a vanishing or negative denominator.
float PairSpacing(float upper, float lower)
{
    // Equal frequencies give 1 and an octave apart gives 7, so the pair term then counts for a
    // seventh.
    float d = 6.0f * upper / lower - 5.0f;
    return d >= 1.0f ? d : 1.0f;
}

} // namespace

void VersatileFilter::SetSampleRate(float rate)
{
    FilterDsp::SetSampleRate(rate);
    angularStep = 6.283f / rate;
    // Smoothing by 20 / rate per sample gives the output gain a time constant of 1/20 second at
    // any rate.
    gainSmoothing = 20.0f / rate;
    controlCounter = 0;
}

void VersatileFilter::SetRate(float rate)
{
    FilterDsp::SetRate(rate);
    angularStep = 6.283f / rate;
    gainSmoothing = 20.0f / rate;
}

void VersatileFilter::Reset()
{
    FilterDsp::Reset();
    shiftOffset = typeOffset = amountOffset = 0.0f;
}

void VersatileFilter::ClearState()
{
    FilterDsp::ClearState();
    for (int32_t s = 0; s < Stages; ++s)
        for (int32_t c = 0; c < MaxChannels; ++c)
            bandState[s][c] = lowState[s][c] = 0.0f;
    // Starting at the full target instead of zero avoids a fade-in after a clear. The base call
    // comes first, so that the product uses whatever compensation holds once it has returned.
    std::fill(std::begin(gainState), std::end(gainState), outputGain * compensation);
}

bool VersatileFilter::IsActive() const { return OutputAboveTail(*this); }

void VersatileFilter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    SetCutoff(cutoff);
    SetResonanceA(resonanceValue, true);
}

float VersatileFilter::StageFrequency(int32_t stage, double note) const
{
    float f = float(Hertz(note) * double(angularStep));
    return f < frequencyLimit[stage] ? f : frequencyLimit[stage];
}

void VersatileFilter::SetCutoff(float cutoff)
{
    // The range is note 20 (about 26 Hz) to note 131 (about 15.8 kHz). The later setters read
    // cutoffNote to place their stages, so it must be current before they run.
    cutoffNote = 20.0f + 111.0f * UnitControl(cutoff);
    angle = float(std::numbers::pi * Hertz(cutoffNote) / double(sampleRate));
    frequency[0] = StageFrequency(0, cutoffNote);
    frequency[1] = StageFrequency(1, double(cutoffNote) + shiftB);
    frequency[2] = StageFrequency(2, double(cutoffNote) + shiftB + shiftC);
    UpdateCompensation();
}

void VersatileFilter::SetResonance(int32_t stage, float value, bool store)
{
    const float r = UnitControl(value);
    stageResonance[stage] = r;
    // The two slopes meet at 0.65 when r = 0.5, and r = 1 gives 0.98. Damping therefore falls from
    // 2 through 0.7 to 0.04 and never reaches zero here.
    const float shaped = r <= 0.5f ? 1.3f * r : 0.65f + 0.66f * (r - 0.5f);
    frequencyLimit[stage] = 0.7352f + 0.293f * shaped * (shaped + 1.3075f);
    const double notes[Stages] = {cutoffNote, double(cutoffNote) + shiftB, double(cutoffNote) + shiftB + shiftC};
    // Recomputed from the note instead of clamping the old coefficient, so that a stage the former
    // limit held down can rise again when the new limit is higher.
    frequency[stage] = StageFrequency(stage, notes[stage]);
    damping[stage] = 2.0f - 2.0f * shaped;
    peakGain[stage] = PeakGain(amount[stage], r);
    // A modulated call leaves the compensation to UpdateModulated, which refreshes it once after
    // all three stages, and leaves the base value alone so the next offset is added to the user's
    // setting.
    if (store) {
        UpdateCompensation();
        baseResonance[stage] = r;
    }
}

void VersatileFilter::SetShiftB(float value)
{
    shiftB = 80.0f * UnitControl(value);
    frequency[1] = StageFrequency(1, double(cutoffNote) + shiftB);
    // Stage C is placed relative to B, so moving B moves C by the same number of semitones.
    frequency[2] = StageFrequency(2, double(cutoffNote) + shiftB + shiftC);
    UpdateCompensation();
}

void VersatileFilter::SetShiftC(float value)
{
    shiftC = 80.0f * UnitControl(value);
    frequency[2] = StageFrequency(2, double(cutoffNote) + shiftB + shiftC);
    UpdateCompensation();
}

void VersatileFilter::SetType(int32_t stage, float value, bool store)
{
    const float t = UnitControl(value);
    if (store)
        baseType[stage] = t;
    // The weights are a crossfade that sums to 1: t = 0.25 gives half low-pass and half band-pass,
    // t = 0.75 half band-pass and half high-pass. The compensation doesn't depend on them, so it
    // needs no update here.
    float* w = weights[stage];
    if (t < 0.5f) {
        w[0] = 1.0f - 2.0f * t;
        w[1] = 2.0f * t;
        w[2] = 0.0f;
    } else {
        w[0] = 0.0f;
        w[1] = 2.0f - 2.0f * t;
        w[2] = 2.0f * t - 1.0f;
    }
}

void VersatileFilter::SetAmount(int32_t stage, float value, bool store)
{
    amount[stage] = UnitControl(value);
    peakGain[stage] = PeakGain(amount[stage], stageResonance[stage]);
    if (store) {
        UpdateCompensation();
        baseAmount[stage] = amount[stage];
    }
}

void VersatileFilter::SetGain(float gain)
{
    // NaN is the one value that differs from itself, so this test catches it before the power is
    // taken.
    const float g = gain == gain ? UnitControl(gain) : 1.0f;
    outputGain = float(std::pow(10.0, 3.0 * (double(g) - 0.5)));
}

double VersatileFilter::GetOutputGainPosition() const { return std::log10(double(outputGain)) / 3.0 + 0.5; }

void VersatileFilter::UpdateCompensation()
{
    const float* p = peakGain;
    const float* f = frequency;
    // Three bypassed stages have peak gains of 1, every pair term vanishes and the result is 3 / 3
    // = 1. Three coincident stages at full amount and resonance give 3 / (60 + 3 · 361), about
    // 0.0026.
    compensation = 3.0f / (p[0] + p[1] + p[2] + (p[0] - 1.0f) * (p[1] - 1.0f) / PairSpacing(f[1], f[0]) +
                           (p[1] - 1.0f) * (p[2] - 1.0f) / PairSpacing(f[2], f[1]) +
                           (p[0] - 1.0f) * (p[2] - 1.0f) / PairSpacing(f[2], f[0]));
}

void VersatileFilter::CopySettings(const DspObject& other)
{
    FilterDsp::CopySettings(other);
    const auto* o = dynamic_cast<const VersatileFilter*>(&other);
    if (o == nullptr)
        return;
    shiftB = o->shiftB;
    shiftC = o->shiftC;
    // Coefficients are taken over only when both filters aim at the same cutoff; otherwise this
    // filter keeps its own. The comparison must precede the assignment of targetCutoff below,
    // which would make it always true.
    if (cutoffModulation == nullptr && std::fabs(double(targetCutoff) - double(o->targetCutoff)) <= 1e-5)
        std::copy(std::begin(o->frequency), std::end(o->frequency), frequency);
    targetCutoff = o->targetCutoff;
    for (int32_t s = 0; s < Stages; ++s) {
        baseResonance[s] = o->baseResonance[s];
        if (resonanceModulation == nullptr) {
            // A damping comes with the limit that keeps its stage stable.
            stageResonance[s] = o->stageResonance[s];
            damping[s] = o->damping[s];
            frequencyLimit[s] = o->frequencyLimit[s];
        }
        // A kept frequency may exceed a limit just copied with a larger damping, so it is capped
        // again to stay within its stage's stable range.
        frequency[s] = std::min(frequency[s], frequencyLimit[s]);
        baseType[s] = o->baseType[s];
        if (typeModulation == nullptr)
            std::copy(std::begin(o->weights[s]), std::end(o->weights[s]), weights[s]);
        baseAmount[s] = o->baseAmount[s];
        if (amountModulation == nullptr) {
            amount[s] = o->amount[s];
            peakGain[s] = o->peakGain[s];
        }
    }
    // The gain states are not copied here, so the level moves smoothly to the new product in
    // Filter.
    outputGain = o->outputGain;
    compensation = o->compensation;
}

// The order matters: SetCutoff sets the note the others build on, and SetResonance sets the limits
// but places B and C by the stored shifts, so the shift step must follow it. Sources are indexed
// cutoff, resonance, shift, type, amount; an absent one counts as 0, and its group is recomputed
// only when `changed` is set.
void VersatileFilter::UpdateModulated(const float* const sources[5], int32_t entry)
{
    auto value = [&](int32_t s) { return sources[s] != nullptr ? sources[s][entry] : 0.0f; };
    GlideStep();
    effectiveCutoff = currentCutoff + cutoffOffset + value(0);
    SetCutoff(effectiveCutoff);
    if (sources[1] != nullptr || changed) {
        const float e = resonanceOffset + value(1);
        for (int32_t s = 0; s < Stages; ++s)
            SetResonance(s, baseResonance[s] + e, false);
        UpdateCompensation();
    }
    if (sources[2] != nullptr || changed) {
        const float e = 80.0f * (shiftOffset + value(2));
        // Each shift is held at 0 separately, which keeps the notes in the order A, B, C. With
        // shifts of 10 and 5 and an offset of -8, B lies 2 above A and C lies level with B.
        const float b = shiftB + e > 0.0f ? shiftB + e : 0.0f;
        const float c = shiftC + e > 0.0f ? shiftC + e : 0.0f;
        frequency[1] = StageFrequency(1, double(cutoffNote) + b);
        frequency[2] = StageFrequency(2, double(cutoffNote) + b + c);
        UpdateCompensation();
    }
    if (sources[4] != nullptr || changed) {
        const float e = amountOffset + value(4);
        for (int32_t s = 0; s < Stages; ++s)
            SetAmount(s, baseAmount[s] + e, false);
        UpdateCompensation();
    }
    if (sources[3] != nullptr || changed) {
        const float e = typeOffset + value(3);
        for (int32_t s = 0; s < Stages; ++s)
            SetType(s, baseType[s] + e, false);
    }
}

void VersatileFilter::Run(int32_t row, int32_t offset, int32_t count, bool replace)
{
    Filter(row, offset, count, replace);
    AdvanceControlCounter(count);
}

// Every chunk ends on the 32-sample grid of the control counter or at the
// end of the block, and what a chunk does depends only on the state and on
// whether it starts on the grid, so any split of a signal into blocks gives
// the output of one block. Modulation arrays hold one value per grid point of
// the block; an update between grid points (`changed`) reads the next one
// without taking it.
void VersatileFilter::Process(int32_t row, bool replace)
{
    const float* const sources[5] = {cutoffModulation, resonanceModulation, shiftModulation, typeModulation,
                                     amountModulation};
    const bool anySource = std::any_of(std::begin(sources), std::end(sources), [](const float* s) { return s; });
    const bool cutoffOnly = cutoffModulation != nullptr && resonanceModulation == nullptr &&
                            shiftModulation == nullptr && typeModulation == nullptr && amountModulation == nullptr;
    int32_t entry = 0;
    for (int32_t done = 0; done < blockLength;) {
        const bool onGrid = (controlCounter & (ControlPeriod - 1)) == 0;
        // On the grid this is a full period. With the counter at 20, a 64-sample block under
        // modulation is cut into 12, 32 and 20.
        const int32_t toGrid = ControlPeriod - (controlCounter & (ControlPeriod - 1));
        int32_t run = blockLength - done;
        if (!anySource && !changed) {
            gliding = Gliding();
            if (!gliding) {
                Run(row, done, run, replace);
                break;
            }
            // A glide moves where a chunk ends on the grid: its first chunk
            // runs on the coefficients in place.
            run = std::min(run, toGrid);
            Run(row, done, run, replace);
            // A chunk cut short by the end of the block stops off the grid and takes no glide
            // step; the step falls to the block that completes the period.
            if ((controlCounter & (ControlPeriod - 1)) == 0) {
                currentCutoff += (targetCutoff - currentCutoff) * glideCoefficient;
                SetCutoff(currentCutoff);
            }
        } else if (cutoffOnly && !changed) {
            gliding = false;
            if (onGrid) {
                GlideStep();
                effectiveCutoff = currentCutoff + sources[0][entry++] + cutoffOffset;
                SetCutoff(effectiveCutoff);
            }
            run = std::min(run, toGrid);
            Run(row, done, run, replace);
        } else {
            gliding = false;
            if (onGrid || changed) {
                UpdateModulated(sources, entry);
                if (onGrid && anySource)
                    ++entry;
                // Cleared at once, so the following chunks can take the cheaper branches above.
                changed = false;
            }
            // Taken for `changed` alone, the rest of the block is one chunk
            // unless a glide is still under way.
            if (anySource || Gliding())
                run = std::min(run, toGrid);
            Run(row, done, run, replace);
        }
        done += run;
    }
}

void VersatileFilter::Filter(int32_t, int32_t offset, int32_t count, bool replace)
{
    if (count <= 0)
        return;
    // Fixed for the whole chunk; the per-sample smoothing below turns its jumps between chunks
    // into ramps.
    const float target = outputGain * compensation;
    ForEachChannel(*this, offset, [&](int32_t c, const float* in, float* out) {
        float band[Stages] = {bandState[0][c], bandState[1][c], bandState[2][c]};
        float low[Stages] = {lowState[0][c], lowState[1][c], lowState[2][c]};
        float g = gainState[c];
        for (int32_t i = 0; i < count; ++i) {
            float u = in[i];
            for (int32_t s = 0; s < Stages; ++s) {
                const float v = band[s] < -SoftLimit ? -SoftLimit : (band[s] > SoftLimit ? SoftLimit : band[s]);
                // The term has zero slope at ±4, where it reaches ±0.12, so the clamp joins
                // without a corner. At the smallest damping, 0.04, it outweighs the damping for
                // small states and balances it at |v| of about 2.67, which bounds the ringing.
                const float soft = v * (0.06f - 0.0075f * std::fabs(v));
                const float hp = u - (band[s] * damping[s] + low[s]) + soft;
                // The high-pass value uses both old states, while the low state below takes the
                // band state just updated. GetMagnitudeResponse assumes this same order of delays,
                // so the two must change together.
                band[s] = band[s] + frequency[s] * hp;
                low[s] = low[s] + StateGuard + frequency[s] * band[s];
                const float* w = weights[s];
                // At amount 0 the stage's input passes on unchanged, but its states still follow
                // the signal, so raising the amount later finds them up to date.
                u = u + amount[s] * (w[0] * low[s] + w[1] * band[s] + w[2] * hp - u);
            }
            g = g + StateGuard + (target - g) * gainSmoothing;
            Emit(out, i, u * g, replace);
        }
        // Written back so that the next chunk continues exactly where this one ended.
        for (int32_t s = 0; s < Stages; ++s) {
            bandState[s][c] = band[s];
            lowState[s][c] = low[s];
        }
        gainState[c] = g;
    });
}

// In double precision: near the lowest points 1 − e^(−jω) loses most of its
// digits in single precision.
void VersatileFilter::GetMagnitudeResponse(double* out, int32_t count) const
{
    using Complex = std::complex<double>;
    if (count <= 0)
        return;
    // From 21.5 Hz to 22050 Hz (22050 / 21.5 = 1025.58…).
    const double ratio = count > 1 ? std::pow(1025.5813953488373, 1.0 / double(count - 1)) : 1.0;
    double hertz = 21.5;
    for (int32_t i = 0; i < count; ++i, hertz *= ratio) {
        const double w = hertz * double(angularStep);
        const Complex e(std::cos(w), -std::sin(w));
        // Here e is a one-sample delay and 1 / d the running sum of an integrator; band, low and
        // high outputs follow from solving the kernel's loop with them.
        const Complex d = 1.0 - e;
        Complex product = 1.0;
        for (int32_t s = 0; s < Stages; ++s) {
            const double f = frequency[s];
            const double q = double(damping[s]) + double(0.012f);
            const float* weight = weights[s];
            const Complex band = 1.0 / (d / f + q * e + f * e / d);
            Complex mix;
            // One weight is zero on either side of 0.5, so only the two outputs that can
            // contribute are evaluated.
            if (baseType[s] < 0.5f)
                mix = double(weight[1]) * band + double(weight[0]) / (d * d / (f * f) + q * e * d / f + e);
            else
                mix = double(weight[2]) / (1.0 + q * f * e / d + f * f * e / (d * d)) + double(weight[1]) * band;
            product *= 1.0 + double(amount[s]) * (mix - 1.0);
        }
        out[i] = std::abs(product) * double(outputGain) * double(compensation);
    }
}

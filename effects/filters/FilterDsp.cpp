#include "effects/filters/FilterDsp.h"

#include "effects/filters/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double GlideThreshold = 1e-5;
constexpr int32_t ControlPeriod = 32;

} // namespace

void FilterBaseDsp::GetMagnitudeResponse(double*, int32_t) const {}

void FilterDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    rateFactor = FilterDesign::RateFactor(rate);
}

void FilterDsp::SetRate(float rate)
{
    DspModule::SetRate(rate);
    rateFactor = FilterDesign::RateFactor(rate);
}

void FilterDsp::Reset()
{
    changed = false;
    cutoffOffset = 0.0f;
    resonanceOffset = 0.0f;
}

void FilterDsp::ClearState()
{
    DspModule::ClearState();
    currentCutoff = targetCutoff;
}

void FilterDsp::SetCutoffAndResonance(float cutoff, float newResonance)
{
    targetCutoff = cutoff;
    resonance = newResonance;
    UpdateCoefficients(cutoff, newResonance);
}

bool FilterDsp::TakesCoefficientsOf(const FilterDsp& other) const
{
    return !changed && cutoffModulation == nullptr && resonanceModulation == nullptr &&
           std::fabs(double(targetCutoff) - double(other.targetCutoff)) <= GlideThreshold;
}

bool FilterDsp::Gliding() const { return std::fabs(double(targetCutoff) - double(currentCutoff)) > GlideThreshold; }

void FilterDsp::GlideStep()
{
    if (Gliding())
        currentCutoff += (targetCutoff - currentCutoff) * glideCoefficient;
}

bool FilterDsp::Steady() const
{
    return cutoffModulation == nullptr && resonanceModulation == nullptr && !changed && !Gliding();
}

void FilterDsp::CountSteadyBlock(int32_t count)
{
    effectiveCutoff = currentCutoff;
    effectiveResonance = resonance;
    gliding = false;
    AdvanceControlCounter(count);
}

void FilterDsp::FilterStretch(int32_t row, int32_t offset, int32_t count, bool replace, FilterPlan* plan)
{
    if (plan != nullptr)
        plan->Add(*this, offset, count);
    else
        Filter(row, offset, count, replace);
    AdvanceControlCounter(count);
}

void FilterPlan::Add(const FilterDsp& filter, int32_t offset, int32_t count)
{
    Stretch& stretch = stretches[stretchCount++];
    stretch.offset = offset;
    stretch.count = count;
    filter.SaveCoefficients(stretch.coefficients);
}

void FilterDsp::Process(int32_t row, bool replace) { Drive(row, replace, nullptr); }

bool FilterDsp::PlanBlock(FilterPlan& plan)
{
    FilterCoefficients probe;
    plan.stretchCount = 0;
    if (!SaveCoefficients(probe))
        return false;
    Drive(0, true, &plan);
    return true;
}

void FilterDsp::Drive(int32_t row, bool replace, FilterPlan* plan)
{
    const int32_t n = blockLength;
    const float* cutoffValues = cutoffModulation;
    const float* resonanceValues = resonanceModulation;
    const bool modulated = cutoffValues != nullptr || resonanceValues != nullptr;
    effectiveCutoff = currentCutoff;
    effectiveResonance = resonance;
    gliding = !modulated && !changed && Gliding();
    // One coefficient update: the glide step, the values it adds, the
    // design; a grid point takes its values off the arrays.
    auto update = [&](bool onGrid) {
        GlideStep();
        float cutoffValue = cutoffValues != nullptr ? *cutoffValues : 0.0f;
        float resonanceValue = resonanceValues != nullptr ? *resonanceValues : 0.0f;
        if (changed || (cutoffValues != nullptr && resonanceValues != nullptr)) {
            effectiveCutoff = currentCutoff + (cutoffOffset + cutoffValue);
            effectiveResonance = (resonanceOffset + resonanceValue) + resonance;
            UpdateCoefficients(effectiveCutoff, effectiveResonance);
        } else if (cutoffValues != nullptr) {
            effectiveCutoff = currentCutoff + cutoffValue + cutoffOffset;
            UpdateCoefficients(effectiveCutoff, resonance);
        } else {
            effectiveResonance = resonance + resonanceValue + resonanceOffset;
            UpdateCoefficients(currentCutoff, effectiveResonance);
        }
        if (onGrid) {
            if (cutoffValues != nullptr)
                ++cutoffValues;
            if (resonanceValues != nullptr)
                ++resonanceValues;
        }
        changed = false;
    };
    bool updatedAhead = false;
    for (int32_t done = 0; done < n;) {
        const bool onGrid = (controlCounter & (ControlPeriod - 1)) == 0;
        // Which values an update adds is decided per update, so that a
        // block split never moves the point where `changed` stops counting.
        if (!updatedAhead && (changed || (modulated && onGrid)))
            update(onGrid);
        updatedAhead = false;
        // Without modulation a glide moves where a stretch ends on the grid,
        // so a block that ends inside a period leaves its step to the block
        // that completes it; once within 1e-5 the rest is one stretch.
        const bool glide = !modulated && Gliding();
        int32_t run = n - done;
        if (modulated || glide)
            run = std::min(ControlPeriod - (controlCounter & (ControlPeriod - 1)), run);
        // A modulated stretch that ends before the block does ends on the
        // grid, where the next update falls. The next coefficients are made
        // before this stretch is filtered with the ones in force: the
        // design's arithmetic then runs beside the filter's recursion
        // instead of after it, and every stretch is filtered with the
        // coefficients it was filtered with before.
        FilterCoefficients inForce, next;
        if (modulated && done + run < n && plan != nullptr) {
            // The plan keeps the coefficients in force for the stretch, so
            // the filter moves straight on to the next ones.
            plan->Add(*this, done, run);
            update(true);
            AdvanceControlCounter(run);
            updatedAhead = true;
        } else if (modulated && done + run < n && SaveCoefficients(inForce)) {
            update(true);
            SaveCoefficients(next);
            LoadCoefficients(inForce);
            FilterStretch(row, done, run, replace, plan);
            LoadCoefficients(next);
            updatedAhead = true;
        } else {
            FilterStretch(row, done, run, replace, plan);
        }
        done += run;
        if (glide && (controlCounter & (ControlPeriod - 1)) == 0) {
            currentCutoff += (targetCutoff - currentCutoff) * glideCoefficient;
            UpdateCoefficients(currentCutoff, resonance);
        }
    }
}

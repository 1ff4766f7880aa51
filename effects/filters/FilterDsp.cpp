#include "effects/filters/FilterDsp.h"

#include "effects/filters/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace {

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

// The updates of a planned block, designed together once it is planned.
struct FilterDsp::PlannedUpdates {
    float cutoffs[FilterPlan::MaxDesigns];
    float resonances[FilterPlan::MaxDesigns];
    int32_t count = 0;
    // The update each stretch of the plan is filtered with; −1 for the
    // coefficients in force when the block began.
    int32_t ofStretch[FilterPlan::MaxStretches];
};

void FilterDsp::DesignCoefficients(const float* cutoffs, const float* resonances, int32_t count,
                                   FilterCoefficients* out)
{
    for (int32_t i = 0; i < count; ++i) {
        UpdateCoefficients(cutoffs[i], resonances[i]);
        SaveCoefficients(out[i]);
    }
}

void FilterDsp::Process(int32_t row, bool replace) { Drive(row, replace, nullptr, nullptr); }

bool FilterDsp::PlanBlock(FilterPlan& plan)
{
    FilterCoefficients entry;
    plan.stretchCount = 0;
    if (!SaveCoefficients(entry))
        return false;
    PlannedUpdates updates;
    Drive(0, true, &plan, &updates);
    // The designs of the block depend on its updates' values alone, so they
    // are made together, where a class can make several at once.
    FilterCoefficients designed[FilterPlan::MaxDesigns];
    DesignCoefficients(updates.cutoffs, updates.resonances, updates.count, designed);
    for (int32_t s = 0; s < plan.stretchCount; ++s) {
        const int32_t u = updates.ofStretch[s];
        plan.stretches[s].coefficients = u < 0 ? entry : designed[u];
    }
    return true;
}

void FilterDsp::Drive(int32_t row, bool replace, FilterPlan* plan, PlannedUpdates* updates)
{
    const int32_t n = blockLength;
    const float* cutoffValues = cutoffModulation;
    const float* resonanceValues = resonanceModulation;
    const bool modulated = cutoffValues != nullptr || resonanceValues != nullptr;
    effectiveCutoff = currentCutoff;
    effectiveResonance = resonance;
    gliding = !modulated && !changed && Gliding();
    // The design of an update, or with a plan its values written down.
    auto design = [&](float cutoff, float resonanceValue) {
        if (updates != nullptr) {
            updates->cutoffs[updates->count] = cutoff;
            updates->resonances[updates->count] = resonanceValue;
            ++updates->count;
        } else {
            UpdateCoefficients(cutoff, resonanceValue);
        }
    };
    // One coefficient update: the glide step, the values it adds, the
    // design; a grid point takes its values off the arrays.
    auto update = [&](bool onGrid) {
        GlideStep();
        float cutoffValue = cutoffValues != nullptr ? *cutoffValues : 0.0f;
        float resonanceValue = resonanceValues != nullptr ? *resonanceValues : 0.0f;
        if (changed || (cutoffValues != nullptr && resonanceValues != nullptr)) {
            effectiveCutoff = currentCutoff + (cutoffOffset + cutoffValue);
            effectiveResonance = (resonanceOffset + resonanceValue) + resonance;
            design(effectiveCutoff, effectiveResonance);
        } else if (cutoffValues != nullptr) {
            effectiveCutoff = currentCutoff + cutoffValue + cutoffOffset;
            design(effectiveCutoff, resonance);
        } else {
            effectiveResonance = resonance + resonanceValue + resonanceOffset;
            design(currentCutoff, effectiveResonance);
        }
        if (onGrid) {
            if (cutoffValues != nullptr)
                ++cutoffValues;
            if (resonanceValues != nullptr)
                ++resonanceValues;
        }
        changed = false;
    };
    // Filters a stretch with the coefficients of the last update, or plans
    // it so, and moves the control counter.
    auto stretch = [&](int32_t offset, int32_t count) {
        if (plan != nullptr) {
            FilterPlan::Stretch& planned = plan->stretches[plan->stretchCount];
            planned.offset = offset;
            planned.count = count;
            updates->ofStretch[plan->stretchCount++] = updates->count - 1;
        } else {
            Filter(row, offset, count, replace);
        }
        AdvanceControlCounter(count);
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
        // grid, where the next update falls. Without a plan the next
        // coefficients are made before this stretch is filtered with the
        // ones in force: the design's arithmetic then runs beside the
        // filter's recursion instead of after it, and every stretch is
        // filtered with the coefficients it was filtered with before. A
        // plan writes the stretch down with the update in force and goes
        // on to the next.
        FilterCoefficients inForce, next;
        if (modulated && done + run < n && plan != nullptr) {
            stretch(done, run);
            update(true);
            updatedAhead = true;
        } else if (modulated && done + run < n && SaveCoefficients(inForce)) {
            update(true);
            SaveCoefficients(next);
            LoadCoefficients(inForce);
            stretch(done, run);
            LoadCoefficients(next);
            updatedAhead = true;
        } else {
            stretch(done, run);
        }
        done += run;
        if (glide && (controlCounter & (ControlPeriod - 1)) == 0) {
            currentCutoff += (targetCutoff - currentCutoff) * glideCoefficient;
            design(currentCutoff, resonance);
        }
    }
}

#pragma once
// The bases of the filter and equaliser modules.
//
// FilterBaseDsp, the root of every filter and equaliser: the cutoff glide
// coefficient, the response the editor draws and the block kernel Filter
// (row, offset, count, replace), which runs frames offset .. offset + count −
// 1 of every input channel below inputChannels into the same output channel,
// writing (replace) or adding; input and output may be the same buffer.
//
// FilterDsp, the base of every filter: cutoff and resonance (control values,
// nominally 0..1) with the target the cutoff glides to, the modulation
// arrays and static offsets, and the block driver Process, which cuts the
// block on the 32-sample control grid of controlCounter. Each update of the
// coefficients first moves the cutoff glideCoefficient of the way to its
// target (when more than 1e-5 away), then:
// - while `changed` is set (at once, on the grid or not) and at every grid
//   point while both arrays are attached: the coefficients for cutoff +
//   cutoff offset and resonance + resonance offset, each with its array's
//   value when it has one; `changed` is cleared;
// - at every grid point with only a cutoff array: cutoff + array value +
//   cutoff offset, the resonance offset not added; with only a resonance
//   array: resonance + value + resonance offset at the glided cutoff.
// With an array attached the block runs in stretches to the next grid
// point. Without one, while the cutoff is more than 1e-5 from its target
// (`gliding`), each control period is filtered first and where it ends on
// the grid the cutoff moves and the coefficients for it (offsets not
// applied) follow, so a glide's first stretch runs on the coefficients made
// before; otherwise the rest of the block is one Filter call.
// The arrays hold one value per grid point of the block, from its first;
// only a grid point takes its value off the array, so an update between grid
// points (`changed`) reads the value of the next one without taking it. Any
// split of a signal into blocks therefore gives the output of one block.

#include "effects/base/DspModule.h"

#include <cmath>

struct FilterPlan;

class FilterBaseDsp : public DspModule {
public:
    // Writes count magnitudes at the editor's display frequencies (see
    // FilterResponse.h); nothing in this class.
    virtual void GetMagnitudeResponse(double* out, int32_t count) const;
    virtual void Filter(int32_t row, int32_t offset, int32_t count, bool replace) = 0;

    // The fraction of the remaining distance the cutoff moves towards its
    // target per control period.
    float glideCoefficient = 0.015f;
    // The same for an equaliser band's position; the filters do not use it.
    float bandGlideCoefficient = 0.01f;
};

class FilterDsp : public FilterBaseDsp {
public:
    // The base's rate and state clear, then the rate factor.
    void SetSampleRate(float rate) override;
    // The rate and the rate factor, the state kept.
    void SetRate(float rate) override;
    // Clears `changed` and both offsets.
    void Reset() override;
    void Process(int32_t row, bool replace) override;
    // The control counter to 0, the cutoff at its target: no glide follows.
    void ClearState() override;
    // A voice's modulation of parameter 0 (cutoff) or 1 (resonance) for the
    // block, or none.
    void SetModulationInput(int32_t k, const float* values) override
    {
        if (k == 0)
            cutoffModulation = values;
        else if (k == 1)
            resonanceModulation = values;
    }
    float GetModulatedValue(int32_t k) const override
    {
        return k == 0 ? effectiveCutoff : k == 1 ? effectiveResonance : 0.0f;
    }

    // Whether Process would filter the whole block in one Filter call with
    // the coefficients in force: no modulation array, no change pending, no
    // glide.
    bool Steady() const;
    // What Process does besides that call for a steady block of count frames
    // another kernel has filtered with this filter's state and coefficients.
    void CountSteadyBlock(int32_t count);
    // The class's coefficients for a cutoff and resonance.
    virtual void UpdateCoefficients(float cutoff, float resonance) = 0;

    // Room for the coefficients Filter reads: three sections' worth.
    struct FilterCoefficients {
        float values[16];
    };
    // Copies out the coefficients Filter reads, or answers false for a
    // class whose Filter reads other values UpdateCoefficients sets; then
    // Process makes each control period's coefficients only where the
    // period begins.
    virtual bool SaveCoefficients(FilterCoefficients&) const { return false; }
    // Puts back coefficients SaveCoefficients copied out.
    virtual void LoadCoefficients(const FilterCoefficients&) {}
    // For a class whose coefficients SaveCoefficients copies out: count
    // (at most FilterPlan::MaxDesigns) updates in order, each one's
    // coefficients into out[i], the filter left as after the last, as
    // UpdateCoefficients then SaveCoefficients for each would.
    virtual void DesignCoefficients(const float* cutoffs, const float* resonances, int32_t count,
                                    FilterCoefficients* out);
    // Sets the target cutoff and the resonance and updates the coefficients
    // for them at once; the current cutoff then glides to the target.
    virtual void SetCutoffAndResonance(float cutoff, float resonance);
    // Everything Process does for the block but the filtering: the glide,
    // the coefficient updates and the control counter, with each stretch
    // Process would filter written to the plan with the coefficients it
    // would be filtered with. A kernel that filters the plan's stretches
    // over this filter's state then gives Process's output, so the block
    // may be filtered later, beside other filters' blocks. Answers false,
    // planning nothing, for a class whose coefficients SaveCoefficients
    // does not copy out.
    bool PlanBlock(FilterPlan& plan);

    // One value per control period of the block, or none.
    const float* cutoffModulation = nullptr;
    const float* resonanceModulation = nullptr;
    // The static modulation offsets.
    float cutoffOffset = 0.0f;
    float resonanceOffset = 0.0f;
    // The values last passed to UpdateCoefficients by Process.
    float effectiveCutoff = 0.0f;
    float effectiveResonance = 0.0f;
    // The gliding cutoff.
    float currentCutoff = 0.0f;
    float resonance = 0.0f;
    float targetCutoff = 0.0f;
    // The warped cutoff angle of the last coefficient update.
    float angle = 0.0f;
    // (44100 / rate) / (1 + 0.002), set with the rate.
    float rateFactor = 0.0f;
    // The factor of every output sample of the series kernels of the four-
    // and six-pole filters; set and copied with their coefficients.
    float filterGain = 0.0f;

protected:
    // Whether a copy of settings may take the other's coefficients as they
    // are: this filter is neither modulated nor changed and the two targets
    // lie within 1e-5.
    bool TakesCoefficientsOf(const FilterDsp& other) const;
    // How far the current cutoff may lie from its target and not glide.
    static constexpr double GlideThreshold = 1e-5;
    // The current cutoff lies more than 1e-5 from its target. Inline: the
    // block driver asks once per stretch.
    bool Gliding() const { return std::fabs(double(targetCutoff) - double(currentCutoff)) > GlideThreshold; }
    // While gliding, moves the current cutoff glideCoefficient of the way.
    void GlideStep();

private:
    struct PlannedUpdates;
    // Process's block, each stretch filtered; or, with a plan, each stretch
    // written to it and each update to the updates, the stretch with the
    // number of the update whose coefficients it is filtered with.
    void Drive(int32_t row, bool replace, FilterPlan* plan, PlannedUpdates* updates);
};

// The stretches of one block as PlanBlock wrote them: frames offset ..
// offset + count − 1, in order and without gaps from frame 0, each with
// the coefficients it is filtered with. A stretch other than the first
// starts on the 32-frame control grid and every one but the last ends on
// it, so a block of MaxBlockFrames holds at most MaxBlockFrames / 32 + 1.
// A block updates the coefficients at most once per stretch, and once more
// where a glide's last stretch ends on the grid.
struct FilterPlan {
    static constexpr int32_t MaxStretches = DspModule::MaxBlockFrames / 32 + 1;
    static constexpr int32_t MaxDesigns = MaxStretches + 1;
    struct Stretch {
        int32_t offset;
        int32_t count;
        FilterDsp::FilterCoefficients coefficients;
    };

    Stretch stretches[MaxStretches];
    int32_t stretchCount = 0;
};

#pragma once
// The five families of filter panels, each for the filter types of its
// form: the single filters (1-, 2-, 4- and 6-pole, phaser, vowels, quorvel,
// ladder) with cutoff and resonance, the 3x2 versatile filter, and the 1-,
// 2- and 3-band EQs. Each family serves a group's chain as it is (its Group
// leaf) and an instrument's insert chain or the output section wrapped in
// InstrumentEffectPanel (its Inst leaf).

#include "VantrelUI/panels/FilterPanel.h"

class FilterModule : public FilterPanel {
public:
    static constexpr int32_t CutoffKnobId = 2, ResonanceKnobId = 3;
    FilterModule();
    // The preset folder by the slot's filter type ("filters" and then
    // "sampler", "synth" or "effect") and the preset menu filled from it;
    // a slot that holds no filter leaves the folder and so the menu empty.
    void Realize() override;

protected:
    bool OwnsFilterType(int32_t filterType) const override
    {
        return filterType >= 2 && filterType <= 17 && filterType != 5;
    }
    // The 1-pole and 2-pole band-pass filters have no resonance.
    void RefreshKind() override;
};

class Filter3x2Module : public FilterPanel {
public:
    Filter3x2Module();

protected:
    bool OwnsFilterType(int32_t filterType) const override { return filterType == 19; }
};

class FilterEQ1Module : public FilterPanel {
public:
    FilterEQ1Module();

protected:
    bool OwnsFilterType(int32_t filterType) const override { return filterType == 22; }
};

class FilterEQ2Module : public FilterPanel {
public:
    FilterEQ2Module();

protected:
    bool OwnsFilterType(int32_t filterType) const override { return filterType == 23; }
};

class FilterEQ3Module : public FilterPanel {
public:
    FilterEQ3Module();

protected:
    bool OwnsFilterType(int32_t filterType) const override { return filterType == 24; }
};

// The registered leaves of each family.
using FilterModuleGroup = FilterModule;
using FilterModuleInst = InstrumentEffectPanel<FilterModule>;
using Filter3x2ModuleGroup = Filter3x2Module;
using Filter3x2ModuleInst = InstrumentEffectPanel<Filter3x2Module>;
using FilterEQ1ModuleGroup = FilterEQ1Module;
using FilterEQ1ModuleInst = InstrumentEffectPanel<FilterEQ1Module>;
using FilterEQ2ModuleGroup = FilterEQ2Module;
using FilterEQ2ModuleInst = InstrumentEffectPanel<FilterEQ2Module>;
using FilterEQ3ModuleGroup = FilterEQ3Module;
using FilterEQ3ModuleInst = InstrumentEffectPanel<FilterEQ3Module>;

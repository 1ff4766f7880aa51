#pragma once
// The versatile, ladder, quorvel and phaser filters and the equalisers by
// filter type, with one way to give each its settings, modulation arrays and
// static offsets from plain value lists, for the tests that run every kind
// alike and for the module fuzz target.

#include "effects/filters/LadderFilter.h"
#include "effects/filters/ParametricEq.h"
#include "effects/filters/PhaserFilter.h"
#include "effects/filters/QuorvelFilter.h"
#include "effects/filters/VersatileFilter.h"

#include <cmath>
#include <memory>
#include <vector>

inline const std::vector<int32_t>& ShapedFilterTypes()
{
    static const std::vector<int32_t> types = {13, 16, 17, 19, 22, 23, 24};
    return types;
}

inline std::unique_ptr<FilterBaseDsp> MakeShapedFilter(int32_t type)
{
    switch (type) {
    case 13: return std::make_unique<PhaserFilter>();
    case 16: return std::make_unique<QuorvelFilter>();
    case 17: return std::make_unique<LadderFilter>();
    case 19: return std::make_unique<VersatileFilter>();
    case 22: return std::make_unique<ParametricEq1Dsp>();
    case 23: return std::make_unique<ParametricEq2Dsp>();
    case 24: return std::make_unique<ParametricEq3Dsp>();
    default: return nullptr;
    }
}

template <int32_t Bands>
EqBand* BandsOf(FilterBaseDsp& filter)
{
    auto* eq = dynamic_cast<ParametricEqBands<Bands>*>(&filter);
    return eq != nullptr ? eq->bands : nullptr;
}

// An equaliser's bands, or null.
inline EqBand* EqBands(FilterBaseDsp& filter)
{
    if (EqBand* b = BandsOf<1>(filter))
        return b;
    if (EqBand* b = BandsOf<2>(filter))
        return b;
    return BandsOf<3>(filter);
}

inline int32_t EqBandCount(const FilterBaseDsp& filter)
{
    auto& f = const_cast<FilterBaseDsp&>(filter);
    return BandsOf<1>(f) != nullptr ? 1 : BandsOf<2>(f) != nullptr ? 2 : BandsOf<3>(f) != nullptr ? 3 : 0;
}

// The user settings of a kind: cutoff and resonance, the versatile filter's
// thirteen parameters, or frequency, bandwidth and gain per band.
inline int32_t SettingCount(const FilterBaseDsp& filter)
{
    if (dynamic_cast<const VersatileFilter*>(&filter) != nullptr)
        return 13;
    if (int32_t bands = EqBandCount(filter))
        return 3 * bands;
    return 2;
}

// The modulation arrays (and static offsets) of a kind: cutoff, resonance,
// shift, type and amount of the versatile filter; frequency, bandwidth and
// gain per band.
inline int32_t ModulationCount(const FilterBaseDsp& filter)
{
    if (dynamic_cast<const VersatileFilter*>(&filter) != nullptr)
        return 5;
    if (int32_t bands = EqBandCount(filter))
        return 3 * bands;
    return 2;
}

// The versatile filter set as the module management sets it: cutoff and
// resonance, shifts B and C, resonances B and C, types A to C, amounts A to
// C, then the output gain.
inline void SetVersatile(VersatileFilter& f, const float* v)
{
    f.SetCutoffAndResonance(v[0], v[1]);
    f.SetShiftB(v[2]);
    f.SetShiftC(v[3]);
    f.SetResonanceB(v[4], true);
    f.SetResonanceC(v[5], true);
    f.SetTypeA(v[6], true);
    f.SetTypeB(v[7], true);
    f.SetTypeC(v[8], true);
    f.SetAmountA(v[9], true);
    f.SetAmountB(v[10], true);
    f.SetAmountC(v[11], true);
    f.SetGain(v[12]);
}

// SettingCount values: the equalisers take per band a position 0..1 for 20
// Hz .. 20 kHz, a bandwidth 0.3 + 2.7 v and a gain 8^(2v − 1).
inline void ApplySettings(FilterBaseDsp& filter, const float* v)
{
    if (auto* f = dynamic_cast<VersatileFilter*>(&filter))
        SetVersatile(*f, v);
    else if (auto* f = dynamic_cast<FilterDsp*>(&filter))
        f->SetCutoffAndResonance(v[0], v[1]);
    else if (auto* eq = dynamic_cast<ParametricEqDsp*>(&filter))
        for (int32_t b = 0; b < EqBandCount(filter); ++b)
            eq->SetBand(b, 20.0f * std::pow(1000.0f, v[3 * b]), 0.3f + 2.7f * v[3 * b + 1],
                        std::pow(8.0f, 2.0f * v[3 * b + 2] - 1.0f));
}

// ModulationCount arrays, each may be null.
inline void AttachModulation(FilterBaseDsp& filter, const float* const* arrays)
{
    if (auto* f = dynamic_cast<FilterDsp*>(&filter)) {
        f->cutoffModulation = arrays[0];
        f->resonanceModulation = arrays[1];
    }
    if (auto* f = dynamic_cast<VersatileFilter*>(&filter)) {
        f->shiftModulation = arrays[2];
        f->typeModulation = arrays[3];
        f->amountModulation = arrays[4];
    }
    if (EqBand* bands = EqBands(filter))
        for (int32_t b = 0; b < EqBandCount(filter); ++b) {
            bands[b].frequencyModulation = arrays[3 * b];
            bands[b].bandwidthModulation = arrays[3 * b + 1];
            bands[b].gainModulation = arrays[3 * b + 2];
        }
}

// Static modulation as the modulation code applies it: Reset, the
// ModulationCount offsets, then the change flag (the equalisers' offset
// setters mark their bands instead).
inline void SetOffsets(FilterBaseDsp& filter, const float* v)
{
    filter.Reset();
    if (auto* f = dynamic_cast<FilterDsp*>(&filter)) {
        f->cutoffOffset = v[0];
        f->resonanceOffset = v[1];
        f->changed = true;
    }
    if (auto* f = dynamic_cast<VersatileFilter*>(&filter)) {
        f->shiftOffset = v[2];
        f->typeOffset = v[3];
        f->amountOffset = v[4];
    }
    if (auto* eq = dynamic_cast<ParametricEqDsp*>(&filter))
        for (int32_t b = 0; b < EqBandCount(filter); ++b) {
            eq->SetBandFrequencyOffset(b, v[3 * b]);
            eq->SetBandWidthOffset(b, v[3 * b + 1]);
            eq->SetBandGainOffset(b, v[3 * b + 2]);
        }
}

// Every value of a kind's per-channel memory.
inline std::vector<float> ShapedFilterState(FilterBaseDsp& filter)
{
    std::vector<float> out;
    auto append = [&](const auto& object) {
        const auto* v = reinterpret_cast<const float*>(&object);
        const std::size_t bytes = sizeof object;
        out.insert(out.end(), v, v + bytes / sizeof(float));
    };
    if (auto* f = dynamic_cast<VersatileFilter*>(&filter)) {
        append(f->bandState);
        append(f->lowState);
        append(f->gainState);
    } else if (auto* f = dynamic_cast<LadderFilter*>(&filter)) {
        append(f->memory);
    } else if (auto* f = dynamic_cast<QuorvelFilter*>(&filter)) {
        append(f->memory);
    } else if (auto* f = dynamic_cast<PhaserFilter*>(&filter)) {
        append(f->memory);
    } else if (EqBand* bands = EqBands(filter)) {
        for (int32_t b = 0; b < EqBandCount(filter); ++b)
            append(bands[b].memory);
    }
    return out;
}

// One of the kinds above, or null.
inline FilterBaseDsp* AsShapedFilter(DspObject& object)
{
    auto* f = dynamic_cast<FilterBaseDsp*>(&object);
    if (f == nullptr)
        return nullptr;
    const bool shaped = dynamic_cast<VersatileFilter*>(f) != nullptr || dynamic_cast<LadderFilter*>(f) != nullptr ||
                        dynamic_cast<QuorvelFilter*>(f) != nullptr || dynamic_cast<PhaserFilter*>(f) != nullptr ||
                        EqBands(*f) != nullptr;
    return shaped ? f : nullptr;
}

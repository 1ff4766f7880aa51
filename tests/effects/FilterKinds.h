/*
 * Lets the tests run the same checks over each filter class without naming it. A test takes a
 * number from the type list, has the factory build that filter, drives it through the FilterDsp
 * base, and reads its internals back as flat float lists. The two readers find the concrete layer
 * by trying dynamic casts in turn until one fits.
 */
#pragma once
// The filter classes by filter type, as the module management creates them,
// and their stored coefficients in one list for the oracles: per section
// b0, b1, b2, a1, a2 (b0, b1, a1 for first-order sections).

#include "effects/filters/FourPoleFilters.h"
#include "effects/filters/OnePoleFilters.h"
#include "effects/filters/SixPoleFilter.h"
#include "effects/filters/TwoPoleFilters.h"
#include "effects/filters/VowelFilters.h"

#include <memory>
#include <string>
#include <vector>

inline const std::vector<int32_t>& FilterTypes()
{
    // Each number here needs a case in MakeFilter, since the tests dereference the result without
    // a null check.
    static const std::vector<int32_t> types = {2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 14, 15};
    return types;
}

inline std::unique_ptr<FilterDsp> MakeFilter(int32_t type)
{
    switch (type) {
    case 2: return std::make_unique<Lp1Filter>();
    case 3: return std::make_unique<Hp1Filter>();
    case 4: return std::make_unique<Bp2Filter>();
    case 6: return std::make_unique<Lp2Filter>();
    case 7: return std::make_unique<Hp2Filter>();
    case 8: return std::make_unique<Lp4Filter>();
    case 9: return std::make_unique<Hp4Filter>();
    case 10: return std::make_unique<Bp4Filter>();
    case 11: return std::make_unique<Br4Filter>();
    case 12: return std::make_unique<Lp6Filter>();
    case 14: return std::make_unique<VowelAFilter>();
    case 15: return std::make_unique<VowelBFilter>();
    default: return nullptr;
    }
}

// Returns false and leaves out untouched when the filter isn't of this layer, so calls can be
// chained with ||.
template <typename Layer>
bool AppendSections(const FilterDsp& filter, std::vector<float>& out)
{
    const auto* layer = dynamic_cast<const Layer*>(&filter);
    if (layer == nullptr)
        return false;
    for (const auto& s : layer->sections) {
        // Decay strips the const reference from the type of s; without it the comparison would
        // never match.
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, FirstOrderSection>)
            out.insert(out.end(), {s.b0, s.b1, s.a1});
        else
            out.insert(out.end(), {s.b0, s.b1, s.b2, s.a1, s.a2});
    }
    return true;
}

inline std::vector<float> StoredCoefficients(const FilterDsp& filter)
{
    std::vector<float> out;
    // The || chain stops at the first layer that fits; if none does, the list stays empty.
    // Second-order sections take five values each, so a1 of section 1 sits at index 5 + 3 = 8.
    AppendSections<OnePoleFilterDsp>(filter, out) || AppendSections<TwoSectionFilterDsp>(filter, out) ||
        AppendSections<TwoPoleFilterDsp>(filter, out) || AppendSections<FourPoleFilterDsp>(filter, out) ||
        AppendSections<SixPoleFilterDsp>(filter, out);
    return out;
}

// The per-channel state of a filter as floats.
inline std::vector<float> StateValues(const FilterDsp& filter)
{
    std::vector<float> out;
    auto append = [&](const auto* layer) {
        if (layer == nullptr)
            return false;
        // Reading the state as plain floats requires per-channel structs made of floats alone.
        const auto* v = reinterpret_cast<const float*>(layer->state);
        // Copies the whole array, channel after channel, including channels beyond the current
        // channel count.
        out.assign(v, v + std::size(layer->state) * sizeof(layer->state[0]) / sizeof(float));
        return true;
    };
    append(dynamic_cast<const OnePoleFilterDsp*>(&filter)) ||
        append(dynamic_cast<const TwoSectionFilterDsp*>(&filter)) ||
        append(dynamic_cast<const TwoPoleFilterDsp*>(&filter)) ||
        append(dynamic_cast<const FourPoleFilterDsp*>(&filter)) ||
        append(dynamic_cast<const SixPoleFilterDsp*>(&filter));
    return out;
}

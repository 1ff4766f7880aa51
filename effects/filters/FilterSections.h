#pragma once
// The abstract filter layers that hold sections: their per-channel state
// (16 channels), coefficients and prototypes, the tail test, the state clear,
// the settings copy and the response for display. The leaf classes add the
// coefficient update and, where the layer leaves it open, the kernel.
//
// Coefficients are 0 until the first SetCutoffAndResonance (or a copy of
// settings) designs them. A copy of settings takes the other filter's
// coefficients and filter gain only while this one is neither modulated nor
// changed and the two targets lie within 1e-5; it always takes the target
// (the cutoff then glides to it) and, for the second-order layers, the
// resonance. Running state is never copied.

#include "effects/filters/BiquadSection.h"
#include "effects/filters/FilterDesign.h"
#include "effects/filters/FilterDsp.h"
#include "effects/filters/FilterKernels.h"
#include "effects/filters/FilterResponse.h"

#include <cmath>
#include <cstring>

template <typename Base, typename History, typename Section, int32_t Sections, bool CopiesResonance>
class SectionsFilter : public Base {
public:
    void CopySettings(const DspObject& other) override
    {
        Base::CopySettings(other);
        const auto* filter = dynamic_cast<const SectionsFilter*>(&other);
        if (filter == nullptr)
            return;
        if (this->TakesCoefficientsOf(*filter)) {
            for (int32_t s = 0; s < Sections; ++s)
                sections[s] = filter->sections[s];
            this->filterGain = filter->filterGain;
        }
        this->targetCutoff = filter->targetCutoff;
        if constexpr (CopiesResonance)
            this->resonance = filter->resonance;
    }

    // While keepActive is set, or any state value of a channel below
    // inputChannels exceeds 2^-20 in magnitude.
    bool IsActive() const override
    {
        if (this->keepActive)
            return true;
        constexpr int32_t values = int32_t(sizeof(History) / sizeof(float));
        for (int32_t c = 0; c < this->inputChannels && c < DspModule::MaxChannels; ++c) {
            const auto* v = reinterpret_cast<const float*>(&state[c]);
            for (int32_t i = 0; i < values; ++i)
                if (std::fabs(v[i]) > 0x1p-20f)
                    return true;
        }
        return false;
    }

    void ClearState() override
    {
        Base::ClearState();
        for (History& h : state)
            h = History{};
    }

    History state[DspModule::MaxChannels] = {};
    Section sections[Sections] = {};

protected:
    // For the classes whose Filter reads the sections alone.
    bool SaveSections(FilterDsp::FilterCoefficients& out) const
    {
        static_assert(sizeof sections <= sizeof out.values);
        std::memcpy(out.values, sections, sizeof sections);
        return true;
    }
    void LoadSections(const FilterDsp::FilterCoefficients& in) { std::memcpy(sections, in.values, sizeof sections); }
};

// Loads the first-order prototype with the rate.
class FirstOrderFilterDsp : public FilterDsp {
public:
    void SetSampleRate(float rate) override;

    FirstOrderSection prototype;
};

// First-order sections in series (one: the one-pole filters; a low-pass and
// a high-pass: the two-pole band-pass).
template <int32_t Sections>
class FirstOrderSectionsDsp
    : public SectionsFilter<FirstOrderFilterDsp, FirstOrderHistory<Sections>, FirstOrderSection, Sections, false> {
public:
    // The sections multiplied out, order Sections, gain 1.
    void GetMagnitudeResponse(double* out, int32_t count) const override
    {
        double num[Sections + 1] = {1.0};
        double den[Sections + 1] = {1.0};
        for (int32_t s = 0; s < Sections; ++s) {
            const FirstOrderSection& k = this->sections[s];
            for (int32_t i = s + 1; i > 0; --i) {
                num[i] = num[i] * k.b0 + num[i - 1] * k.b1;
                den[i] = den[i] - den[i - 1] * k.a1;
            }
            num[0] *= k.b0;
        }
        for (int32_t k = 1; k <= Sections; ++k)
            den[k] = -den[k];
        EvaluateMagnitudeResponse(num, den, Sections, out, count, 1.0f, true);
    }

    void Filter(int32_t, int32_t offset, int32_t count, bool replace) override
    {
        RunSections<FirstOrderShape<Sections>>(*this, this->state, this->sections, offset, count, replace);
    }
    bool SaveCoefficients(FilterDsp::FilterCoefficients& out) const override { return this->SaveSections(out); }
    void LoadCoefficients(const FilterDsp::FilterCoefficients& in) override { this->LoadSections(in); }
};

using OnePoleFilterDsp = FirstOrderSectionsDsp<1>;
using TwoSectionFilterDsp = FirstOrderSectionsDsp<2>;

// Second-order sections from the sections of an order 2 · Sections
// Butterworth low-pass prototype, designed with the rate.
template <int32_t Sections>
class SecondOrderSectionsDsp
    : public SectionsFilter<FilterDsp, SectionHistory<Sections>, BiquadSection, Sections, true> {
public:
    void SetSampleRate(float rate) override
    {
        FilterDsp::SetSampleRate(rate);
        for (int32_t s = 0; s < Sections; ++s)
            prototype[s] = FilterDesign::ButterworthSection(s, 2 * Sections);
    }

    // The sections in series; the filter gain scales the cascades of two and
    // three sections.
    void GetMagnitudeResponse(double* out, int32_t count) const override
    {
        if constexpr (Sections == 1) {
            const BiquadSection& k = this->sections[0];
            const double num[3] = {k.b0, k.b1, k.b2};
            const double den[3] = {1.0, k.a1, k.a2};
            EvaluateMagnitudeResponse(num, den, 2, out, count, 1.0f, true);
        } else {
            EvaluateSectionResponse(this->sections, Sections, SectionLayout::Series, out, count, this->filterGain,
                                    true);
        }
    }

    BiquadSection prototype[Sections];
};

// One section: the two-pole low- and high-pass.
class TwoPoleFilterDsp : public SecondOrderSectionsDsp<1> {
public:
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
    bool SaveCoefficients(FilterCoefficients& out) const override { return SaveSections(out); }
    void LoadCoefficients(const FilterCoefficients& in) override { LoadSections(in); }
    TwoPoleFilterDsp* AsTwoPoleFilter() override { return this; }
};

using FourPoleFilterDsp = SecondOrderSectionsDsp<2>;
using SixPoleFilterDsp = SecondOrderSectionsDsp<3>;

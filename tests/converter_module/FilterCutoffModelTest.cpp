// The converter's model of the module's cutoff curve against the module's
// own filter design: for each filter kind the writer aims a cutoff at, at
// every cutoff value and engine rate, the model's angle is the one the
// filter takes from the curve, its rate factor and its warp. The rates stay
// at or above 44.1 kHz, where the filters never hold the curve at the top.
#include "converter/writer/WriterValues.h"
#include "effects/filters/FilterDesign.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FilterCutoffModel, AnglesAreTheModuleFiltersAtEveryRate)
{
    struct Kind {
        const char* name;
        int model;
        float warp;
    };
    const Kind kinds[] = {{"2-pole LP", 3, 0.99f}, {"2-pole HP", 4, 0.92f}, {"2-pole BP", 2, 0.82f}};
    for (const Kind& kind : kinds)
        for (const int rate : {44100, 48000, 88200, 96000, 192000})
            for (const float cutoff : {0.0f, 0.1f, 0.29f, 0.5f, 0.75f, 0.9f, 1.0f}) {
                SCOPED_TRACE(std::string(kind.name) + " at " + std::to_string(rate) + " Hz, cutoff " +
                             std::to_string(cutoff));
                const double module = FilterDesign::Warp(
                    FilterDesign::CutoffCurve(cutoff, FilterDesign::RateFactor(float(rate))), kind.warp);
                EXPECT_NEAR(EngineCutoffToOmega(cutoff, rate, kind.model), module, 2e-6 * module);
            }
}

} // namespace

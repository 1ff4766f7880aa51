// Coefficient designs made two at a time in the lanes of a vector against
// the double form one at a time: the design steps lane by lane, and the
// two-pole low- and high-pass's updates of a planned block, to the bit (a NaN for a
// NaN), at the edges of every held range and series band, with NaN and
// infinite inputs, and with updates that repeat the one before.
#include "effects/filters/FilterDesign.h"
#include "effects/filters/TwoPoleFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace FilterDesign;

constexpr double DesignInf = std::numeric_limits<double>::infinity();
constexpr double DesignNaN = std::numeric_limits<double>::quiet_NaN();

bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

bool SameFloatBits(const float* a, const float* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i])))
            return false;
    return true;
}

// Arguments at and around the edges: the series bands (±0.0001), the held
// range 0..1, the prototype half-angle 0.5, signed zeros and non-finite
// values, each paired in both lanes with its neighbours.
std::vector<double> EdgeArguments()
{
    std::vector<double> v = {0.0,     -0.0,     1e-300,   0.0001,  -0.0001,   0.00009999, -0.00009999, 0.00010001,
                             0.4999,  0.5,      0.50005,  0.99999, 1.0,       1.00001,    -1.0,        1.5,
                             2.06,    -0.5,     0.95,     3.0,     1e300,     DesignInf,  -DesignInf,  DesignNaN,
                             6.15e-5, 1.626e-5, 1.627e-5, 0.25,    0.2618715, -2.5};
    for (double x : {0.0001, 0.5, 1.0})
        for (double d : {-1.0, 1.0})
            v.push_back(std::nextafter(x, x + d * DesignInf));
    return v;
}

TEST(DesignLanes, EveryStepGivesTheDoubleFormsBitsInBothLanes)
{
    const std::vector<double> args = EdgeArguments();
    const BiquadSection prototype = ButterworthSection(0, 2);
    for (size_t i = 0; i < args.size(); ++i)
        for (size_t j : {i, (i + 1) % args.size(), (i + 7) % args.size()}) {
            const DoubleLanes x = {args[i], args[j]};
            const double one[2] = {args[i], args[j]};
            struct Step {
                const char* name;
                DoubleLanes lanes;
                double (*single)(double);
            };
            const Step steps[] = {
                {"HeldToUnit", HeldToUnit<DoubleLanes>(x), [](double a) { return HeldToUnit(a); }},
                {"ExpSeries", ExpSeries<DoubleLanes>(x), [](double a) { return ExpSeries(a); }},
                {"SeriesSine", SeriesSine<DoubleLanes>(x), [](double a) { return SeriesSine(a); }},
                {"SeriesCosine", SeriesCosine<DoubleLanes>(x), [](double a) { return SeriesCosine(a); }},
                {"LowpassShift", LowpassShift<DoubleLanes>(x), [](double a) { return LowpassShift(a); }},
                {"HighpassShift", HighpassShift<DoubleLanes>(x), [](double a) { return HighpassShift(a); }},
                {"CutoffCurve", CutoffCurve<DoubleLanes>(x, 0.9187f), [](double a) { return CutoffCurve(a, 0.9187f); }},
                {"ResonanceCurve", ResonanceCurve<DoubleLanes>(x), [](double a) { return ResonanceCurve(a); }},
                {"Warp", Warp<DoubleLanes>(x, 0.92f), [](double a) { return Warp(a, 0.92f); }},
            };
            for (const Step& step : steps)
                for (int32_t l = 0; l < 2; ++l)
                    EXPECT_TRUE(SameDouble(step.lanes[l], step.single(one[l])))
                        << step.name << "(" << one[l] << ") lane " << l << ": " << step.lanes[l] << " against "
                        << step.single(one[l]);
            // The section transformation and its normalisation, x as the
            // shift and the other lane's argument as the resonance term.
            for (Shift shift : {Shift::Lowpass, Shift::Highpass}) {
                SectionDesignOf<DoubleLanes> lanes =
                    TransformSection<DoubleLanes>(prototype, x, 0.5f, 2.687f, DoubleLanes{x[1], x[0]}, shift);
                Normalize<DoubleLanes>(&lanes, 1, DoubleLanes{0.45, x[1]}, shift);
                for (int32_t l = 0; l < 2; ++l) {
                    SectionDesign single = TransformSection(prototype, one[l], 0.5f, 2.687f, one[1 - l], shift);
                    Normalize(&single, 1, l == 0 ? 0.45 : one[1], shift);
                    const SectionDesign lane = LaneOf(lanes, l);
                    const double got[5] = {lane.b0, lane.b1, lane.b2, lane.a1, lane.a2};
                    const double want[5] = {single.b0, single.b1, single.b2, single.a1, single.a2};
                    for (int32_t c = 0; c < 5; ++c)
                        EXPECT_TRUE(SameDouble(got[c], want[c]))
                            << "section of " << one[l] << ", " << one[1 - l] << " lane " << l << " value " << c;
                }
            }
        }
}

struct UpdateSequence {
    std::string name;
    // The values the filter's last design was made from before the block;
    // no design kept for a cutoff below −1.
    float keptCutoff, keptResonance;
    std::vector<float> cutoffs, resonances;
};

std::vector<UpdateSequence> UpdateSequences()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<UpdateSequence> sequences = {
        {"one update", -2.0f, 0.0f, {0.4f}, {0.3f}},
        {"one update repeating the design kept", 0.4f, 0.3f, {0.4f}, {0.3f}},
        {"an odd count", -2.0f, 0.0f, {0.1f, 0.2f, 0.3f}, {0.0f, 0.5f, 1.0f}},
        {"the held edges and beyond",
         -2.0f,
         0.0f,
         {-0.5f, 0.0f, 1e-6f, 1.6e-5f, 1.7e-5f, 0.999f, 1.0f, 1.5f, 0.5f, 0.5f},
         {0.0f, -1.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 0.999f, -0.0f, 1e-30f}},
        {"NaN and infinite values", -2.0f, 0.0f, {nan, 0.5f, inf, -inf, 0.3f, nan}, {0.5f, nan, 0.2f, inf, -inf, nan}},
        // Repeats: the first of the kept design, runs of one value, a value
        // back after another, a repeat across the pair boundary.
        {"repeated inputs",
         0.25f,
         0.5f,
         {0.25f, 0.25f, 0.6f, 0.6f, 0.6f, 0.25f, 0.7f, 0.7f, 0.8f, 0.8f, 0.8f},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 0.1f, 0.2f, 0.2f}},
        {"every update the design kept", 0.33f, 0.66f, {0.33f, 0.33f, 0.33f, 0.33f}, {0.66f, 0.66f, 0.66f, 0.66f}},
        {"a zero of the other sign repeats nothing", 0.0f, 0.0f, {-0.0f, 0.0f, 0.0f}, {0.0f, -0.0f, -0.0f}},
    };
    // The most one block updates, random values.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    UpdateSequence many{"the most updates of a block", -2.0f, 0.0f, {}, {}};
    for (int32_t i = 0; i < FilterPlan::MaxDesigns; ++i) {
        many.cutoffs.push_back(value(random));
        many.resonances.push_back(i % 5 == 4 ? many.resonances.back() : value(random));
    }
    sequences.push_back(many);
    return sequences;
}

template <typename Filter>
std::unique_ptr<Filter> DesignLanesFilter(const UpdateSequence& sequence)
{
    auto filter = std::make_unique<Filter>();
    filter->SetSampleRate(48000.0f);
    if (sequence.keptCutoff > -1.0f)
        filter->SetCutoffAndResonance(sequence.keptCutoff, sequence.keptResonance);
    return filter;
}

template <typename Filter>
class TwoPoleDesignLanes : public ::testing::Test {};
using TwoPoleFilters = ::testing::Types<Lp2Filter, Hp2Filter>;
TYPED_TEST_SUITE(TwoPoleDesignLanes, TwoPoleFilters);

TYPED_TEST(TwoPoleDesignLanes, UpdatesTogetherAsOneAfterAnother)
{
    for (const UpdateSequence& sequence : UpdateSequences()) {
        SCOPED_TRACE(sequence.name);
        const int32_t count = int32_t(sequence.cutoffs.size());
        const std::unique_ptr<TypeParam> alonePtr = DesignLanesFilter<TypeParam>(sequence);
        const std::unique_ptr<TypeParam> togetherPtr = DesignLanesFilter<TypeParam>(sequence);
        TypeParam& alone = *alonePtr;
        TypeParam& together = *togetherPtr;
        std::vector<FilterDsp::FilterCoefficients> want(static_cast<size_t>(count)), got(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            alone.UpdateCoefficients(sequence.cutoffs[size_t(i)], sequence.resonances[size_t(i)]);
            alone.SaveCoefficients(want[size_t(i)]);
        }
        together.DesignCoefficients(sequence.cutoffs.data(), sequence.resonances.data(), count, got.data());
        constexpr size_t SectionFloats = sizeof(BiquadSection) / sizeof(float);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_TRUE(SameFloatBits(want[size_t(i)].values, got[size_t(i)].values, SectionFloats))
                << "update " << i << " (" << sequence.cutoffs[size_t(i)] << ", " << sequence.resonances[size_t(i)]
                << ")";
        EXPECT_TRUE(SameFloatBits(&alone.sections[0].b1, &together.sections[0].b1, SectionFloats)) << "left";
        EXPECT_TRUE(SameFloatBits(&alone.angle, &together.angle, 1)) << "angle";
        // The design each keeps: an update that repeats the last values
        // takes it as it is, one that does not designs afresh.
        for (float cutoff : {sequence.cutoffs.back(), 0.45f}) {
            alone.angle = together.angle = -1.0f;
            alone.UpdateCoefficients(cutoff, sequence.resonances.back());
            together.UpdateCoefficients(cutoff, sequence.resonances.back());
            EXPECT_TRUE(SameFloatBits(&alone.sections[0].b1, &together.sections[0].b1, SectionFloats))
                << "after, at " << cutoff;
            EXPECT_TRUE(SameFloatBits(&alone.angle, &together.angle, 1)) << "angle after, at " << cutoff;
        }
    }
}

} // namespace

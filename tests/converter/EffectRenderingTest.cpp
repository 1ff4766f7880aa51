#include "converter/writer/WriterParts.h"
#include "converter/writer/WriterValues.h"

#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

std::string FilterText(int dialect, const CVantrelStruct& zone)
{
    auto writer = MakeWriter(dialect);
    TextBuffer buffer;
    RenderGroupFilter(*writer, buffer, zone);
    return TextOf(buffer);
}

TEST(EffectRendering, FilterOffIsOneLineWhateverTheFilterHolds)
{
    auto zone = MakeWriterZone();
    zone->filterType = 2;
    zone->filterPoles = 4;
    zone->filterCutoff = 300;
    EXPECT_EQ(FilterText(3, *zone), "<GroupInsertFX />\r\n");
    EXPECT_EQ(FilterText(2, *zone), "<Filter version=\"0.70\"/>\r\n");
    // A type the zone model does not define writes no filter either.
    zone->filterOn = 1;
    zone->filterType = 7;
    EXPECT_EQ(FilterText(2, *zone), "<Filter version=\"0.70\"/>\r\n");
}

// The first of the 1001 cutoff steps whose frequency reaches the target,
// computed here from the engine's curve: the exponential series, the rate's
// correction and the model's factor (-1 when none does). The angle is the
// half angle of the engine's frequency transformation: the cutoff in
// radians per sample is twice it, so Hz = angle × rate / π.
int FirstCutoffStep(double target, int model, int rate)
{
    const float factors[] = {0.99f, 0.82f, 0.82f, 0.99f, 0.92f, 0.99f, 0.82f, 0.82f, 0.82f, 0.99f};
    for (int i = 0; i <= 1000; ++i) {
        float y = 6.15f * (i / 1000.0f);
        float power = 1.0f, sum = 1.0f, factorial = 1.0f;
        for (int n = 1; n <= 8; ++n) {
            power *= y;
            factorial *= n;
            sum += power / factorial;
        }
        float t = i == 0 ? 0.0f : std::min(std::max((sum - 1.0f) / 388.67682f, 0.0f), 1.0f);
        const float rateFactor = static_cast<float>(44100.0 / rate / (1.0 + double(0.002f)));
        float omega = (t + 0.002f) * rateFactor * factors[model] * 1.5707964f;
        if (omega * (static_cast<double>(static_cast<float>(rate)) / std::numbers::pi) >= target)
            return i;
    }
    return -1;
}

TEST(EffectRendering, EveryFilterModelSearchesItsOwnCurve)
{
    struct Case {
        int type, poles, model;
    } cases[] = {
        {2, 2, 2}, {0, 2, 3}, {1, 2, 4}, {0, 4, 5}, {1, 4, 6}, {2, 4, 7}, {3, 4, 8}, {0, 6, 9},
        // Written as the nearest filter the module has, searched on its curve.
        {3, 2, 8}, {1, 6, 6}, {0, 0, 0}, {1, 0, 1}, {2, 8, 7},
    };
    for (const Case& c : cases) {
        // A cutoff means the same hertz at every rate: a zone whose sample
        // gives no rate (0) is placed as at 44.1 kHz, not fully open.
        for (int rate : {0, 22050, 44100, 96000}) {
            for (int cutoff : {400, 2500, 9000}) {
                auto zone = MakeWriterZone();
                zone->filterOn = 1;
                zone->filterType = c.type;
                zone->filterPoles = c.poles;
                zone->filterCutoff = cutoff;
                zone->sample.sampleRate = rate;
                int step = FirstCutoffStep(cutoff, c.model, rate > 0 ? rate : 44100);
                std::string expected = step < 0 ? "1" : N(TextUtil::FloatToString(step / 1000.0f));
                EXPECT_TRUE(Holds(FilterText(2, *zone), ValueLine("cutoff", expected)))
                    << c.type << " " << c.poles << " " << rate << " " << cutoff << " " << expected;
            }
        }
    }
}

// The position on the zone's curve of a frequency: a plain 40-step halving
// from 0 and 1 on the engine's curve, which the writer's search must match
// bit for bit however it saves its steps.
double HalvedPosition(double hertz, int model, int rate)
{
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2.0;
        (EngineCutoffHertz(static_cast<float>(middle), rate, model) >= hertz ? high : low) = middle;
    }
    return high;
}

TEST(EffectRendering, CutoffPositionIsTheHalvingOnTheZonesCurve)
{
    struct Case {
        int type, poles, model;
    } cases[] = {{0, 2, 3}, {1, 2, 4}, {0, 4, 5}, {2, 4, 7}, {0, 6, 9}, {0, 0, 0}, {1, 0, 1}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0.0, 30000.0);
    for (const Case& c : cases) {
        for (int rate : {0, 22050, 44100, 96000, 44101}) {
            auto zone = MakeWriterZone();
            zone->filterOn = 1;
            zone->filterType = c.type;
            zone->filterPoles = c.poles;
            zone->sample.sampleRate = rate;
            // The curve's own values at the first steps' points and beside
            // them, points between, its ends and beyond them.
            std::vector<double> frequencies = {0.0, -5.0, 1e6, std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity()};
            for (int k = 0; k <= 1024; k += 31) {
                const double at = EngineCutoffHertz(static_cast<float>(k / 1024.0), rate, c.model);
                frequencies.insert(frequencies.end(), {at, std::nextafter(at, 0.0), std::nextafter(at, 1e9)});
            }
            for (int k = 0; k < 100; ++k)
                frequencies.push_back(anywhere(random));
            for (double hertz : frequencies) {
                const double expected = HalvedPosition(hertz, c.model, rate);
                EXPECT_EQ(std::bit_cast<uint64_t>(CutoffPosition(*zone, hertz)), std::bit_cast<uint64_t>(expected))
                    << c.type << " " << c.poles << " " << rate << " " << hertz;
            }
        }
    }
}

TEST(EffectRendering, FilterTypesPolesAndCutoffSearch)
{
    struct Case {
        int type, poles;
        std::string name;
    } cases[] = {
        {0, 3, "lp4pole"}, {0, 5, "lp2pole"}, {0, 7, "lp2pole"}, {0, 9, "lp2pole"}, {0, 0, "lp1pole"},
        {2, 6, "bp4pole"}, {1, 2, "hp2pole"}, {3, 4, "br4pole"}, {0, -2, "lp1pole"}, {0, 8, "lp6pole"},
        {0, 10, "lp2pole"}, {3, 2, "br4pole"}, {1, 8, "hp4pole"}, {1, 0, "hp1pole"},
    };
    for (const Case& c : cases) {
        auto zone = MakeWriterZone();
        zone->filterOn = 1;
        zone->filterType = c.type;
        zone->filterPoles = c.poles;
        EXPECT_TRUE(Holds(FilterText(2, *zone), ValueLine("type", c.name))) << c.name;
        EXPECT_TRUE(Holds(FilterText(3, *zone), "<Filter type=\"" + c.name + "\" version=\"0.70\">\r\n"));
    }

    // The first step whose frequency reaches the target, found independently
    // (the angle is the engine's half angle, as above).
    auto stepFor = [](double target, int model) {
        const double factors[] = {0.99, 0.82, 0.82, 0.99, 0.92, 0.99, 0.82, 0.82, 0.82, 0.99};
        for (int i = 0; i <= 1000; ++i) {
            float x = i / 1000.0f;
            float power = 1.0f, sum = 1.0f, factorial = 1.0f, y = 6.15f * x;
            for (int n = 1; n <= 8; ++n) {
                power *= y;
                factorial *= n;
                sum += power / factorial;
            }
            float t = i == 0 ? 0.0f : std::min(std::max((sum - 1.0f) / 388.67682f, 0.0f), 1.0f);
            const float rateFactor = static_cast<float>(1.0 / (1.0 + double(0.002f)));
            float omega = (t + 0.002f) * rateFactor * float(factors[model]) * 1.5707964f;
            if (omega * (44100.0 / std::numbers::pi) >= target)
                return i;
        }
        return -1;
    };
    auto zone = MakeWriterZone();
    zone->filterOn = 1;
    zone->filterType = 1;
    zone->filterCutoff = 20000;
    zone->filterResonance = 64;
    // A high-pass filter aims at its cutoff as a low-pass does: the engine's
    // high-pass transformation also puts it at twice the curve's angle.
    int step = stepFor(20000, 4);
    ASSERT_GT(step, 0);
    std::string hp = FilterText(2, *zone);
    EXPECT_TRUE(Holds(hp, ValueLine("cutoff", N(TextUtil::FloatToString(step / 1000.0f)))));
    EXPECT_TRUE(Holds(hp, ValueLine("resonance", "0.503937")));
    EXPECT_TRUE(Holds(hp, ValueLine("bypass", "no")));

    zone->filterType = 0;
    zone->filterCutoff = 1000000;
    zone->filterResonance = 127;
    std::string never = FilterText(3, *zone);
    EXPECT_TRUE(Holds(never, ValueLine("cutoff", "1")));
    EXPECT_TRUE(Holds(never, ValueLine("resonance", "1.000000")));
    EXPECT_EQ(never.rfind("<GroupInsertFX>\r\n<V2_Effect index=\"0\" version=\"0.50\">\r\n" +
                              ValueLine("routersOpen", "yes"), 0), 0u);
    EXPECT_TRUE(Holds(never, "</Filter>\r\n</V2_Effect>\r\n</GroupInsertFX>\r\n"));
}

TEST(EffectRendering, ProgramSections)
{
    auto current = MakeWriter(3);
    TextBuffer buffer;
    RenderProgramEffects(*current, buffer);
    std::string text = TextOf(buffer);
    EXPECT_TRUE(Holds(text, "<V2_Effect index=\"7\" version=\"0.50\">\r\n"));
    EXPECT_TRUE(Holds(text, "<SendLevels version=\"0.50\">" + ValueLine("level_0", "1")));
    EXPECT_TRUE(Holds(text, ValueLine("level_7", "1") + "</SendLevels>\r\n</V2_Effect>\r\n</ProgramInsertFX>\r\n"
                                                          "<ProgramSendFX />\r\n"));
    auto first = MakeWriter(2);
    TextBuffer placeholders;
    RenderProgramEffects(*first, placeholders);
    std::string list = TextOf(placeholders);
    EXPECT_EQ(CountOf(list, "/>\r\n"), 12);
    EXPECT_EQ(list.rfind("<FXDelay version=\"0.50\"/>\r\n", 0), 0u);
    EXPECT_TRUE(Holds(list, "<FXStereo version=\"0.70\"/>\r\n<FXFilter version=\"0.60\"/>\r\n"));
}

} // namespace

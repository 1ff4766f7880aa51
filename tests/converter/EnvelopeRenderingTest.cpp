#include "converter/writer/EnvelopeRendering.h"

#include "tests/converter/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

std::string FlexText(int dialect, std::vector<int> levels, std::vector<float> times, int pointCount, int lastPoint)
{
    auto writer = MakeWriter(dialect);
    CEnv envelope;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        envelope.levels[i] = levels[i];
        envelope.times[i] = times[i];
    }
    envelope.pointCount = pointCount;
    envelope.lastPoint = lastPoint;
    TextBuffer buffer;
    RenderFlexEnvelope(*writer, buffer, envelope);
    return TextOf(buffer);
}

std::string FlexPoint(int i, const std::string& time, const std::string& level, const std::string& slope)
{
    std::string n = std::to_string(i);
    return ValueLine("time" + n, time) + ValueLine("level" + n, level) + ValueLine("slope" + n, slope);
}

TEST(EnvelopeRendering, FlexibleEnvelopesStartFromSilence)
{
    std::string head3 = ValueLine("name", "envelope (flex.)") + "<Envelope type=\"zf3\" version=\"0.70\">\r\n";
    // Case e: a converted envelope starting at 0.
    EXPECT_EQ(FlexText(3, {0, 127, 64}, {0.01f, 0.2f, 0.5f}, 3, 2),
              head3 + ValueLine("releaseEnd", "2") + ValueLine("loopStart", "0") + ValueLine("loopEnd", "1") +
                  FlexPoint(0, "10.000000", "1.000000", "0.800000") + FlexPoint(1, "200.000000", "0.503937", "0.400000") +
                  FlexPoint(2, "500.000000", "0.000000", "0.700000") + FlexPoint(3, "0.000000", "0.000000", "0.700000") +
                  FlexPoint(4, "0.000000", "0.000000", "0.700000"));
    // Case a: starts above 0, reached at once.
    EXPECT_EQ(FlexText(3, {127, 64}, {0.1f, 0.5f}, 2, 1),
              head3 + ValueLine("releaseEnd", "2") + ValueLine("loopStart", "0") + ValueLine("loopEnd", "1") +
                  FlexPoint(0, "0.000000", "1.000000", "0.800000") + FlexPoint(1, "100.000000", "0.503937", "0.400000") +
                  FlexPoint(2, "500.000000", "0.000000", "0.700000"));
    // The first-generation form has no name line and version 0.60.
    std::string two = FlexText(2, {127, 64}, {0.1f, 0.5f}, 2, 1);
    EXPECT_EQ(two.rfind("<Envelope type=\"zf3\" version=\"0.60\">\r\n", 0), 0u);

    // Case b (ends above 0 from 0): levels move up, the end falls silent.
    std::string b = FlexText(3, {0, 100, 50}, {0.1f, 0.2f, 0.3f}, 7, 6);
    EXPECT_TRUE(Holds(b, ValueLine("releaseEnd", "6") + ValueLine("loopStart", "0") + ValueLine("loopEnd", "5")));
    EXPECT_TRUE(Holds(b, FlexPoint(0, "100.000000", "0.787402", "0.800000")));
    EXPECT_TRUE(Holds(b, ValueLine("level7", "0.000000")));
    // Case c (starts and ends above 0, differently): one point more, level 0.
    std::string c = FlexText(3, {127, 64, 32, 16, 8, 4, 2, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, 7, 6);
    EXPECT_TRUE(Holds(c, ValueLine("releaseEnd", "8") + ValueLine("loopStart", "0") + ValueLine("loopEnd", "7")));
    EXPECT_TRUE(Holds(c, FlexPoint(8, "0.000000", "0.000000", "0.700000")));
    EXPECT_TRUE(Holds(c, FlexPoint(7, "1000.000000", "0.007874", "0.400000")));
    // Case b proper: eight points whose last level is above 0 keep their
    // count; the levels move up and the end point falls silent at once.
    std::string rising = FlexText(3, {0, 100, 90, 80, 70, 60, 50, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, 8, 7);
    EXPECT_TRUE(Holds(rising, ValueLine("releaseEnd", "7") + ValueLine("loopStart", "0") + ValueLine("loopEnd", "6")));
    EXPECT_TRUE(Holds(rising, FlexPoint(0, "1000.000000", "0.787402", "0.800000")));
    EXPECT_TRUE(Holds(rising, FlexPoint(6, "1000.000000", "0.007874", "0.400000")));
    EXPECT_TRUE(Holds(rising, FlexPoint(7, "0.000000", "0.000000", "0.700000")));
    EXPECT_FALSE(Holds(rising, "time8"));
    // A negative first level takes the last case: levels move up and a
    // silent point is added.
    std::string negative = FlexText(3, {-5, 64}, {0.1f, 0.2f}, 2, 1);
    EXPECT_TRUE(Holds(negative, ValueLine("releaseEnd", "1") + ValueLine("loopStart", "0") + ValueLine("loopEnd", "0")));
    EXPECT_TRUE(Holds(negative, FlexPoint(0, "100.000000", "0.503937", "0.800000")));
    EXPECT_TRUE(Holds(negative, FlexPoint(3, "0.000000", "0.000000", "0.700000")));
    // Case d (equal ends above 0): unchanged.
    std::string d = FlexText(3, {64, 100, 64, 64, 64, 64, 64, 64}, {1, 2, 3, 4, 5, 6, 7, 8}, 7, 6);
    EXPECT_TRUE(Holds(d, FlexPoint(0, "1000.000000", "0.503937", "0.800000")));
    EXPECT_FALSE(Holds(d, "time8"));
}

// The slope value of "slope" + i in the text.
double SlopeIn(const std::string& text, int i)
{
    const std::string key = "name=\"slope" + std::to_string(i) + "\" value=\"";
    const std::size_t at = text.find(key);
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + key.size()));
}

// The module's curve for a point's slope p: q = 2 p^2 up to p = 0.5, else
// p (4 - 2p) - 1; the curve (1/q - 1)^2.
double ModuleCurve(double p)
{
    const double q = p <= 0.5 ? 2.0 * p * p : p * (4.0 - 2.0 * p) - 1.0;
    return (1.0 / q - 1.0) * (1.0 / q - 1.0);
}

// A reader that shapes its segments itself gets them written as they stand:
// one point a segment, its exact level, the slope whose curve is the
// segment's, and a loop that holds the point before the release.
TEST(EnvelopeRendering, OwnSegmentsAreWrittenAsTheyStand)
{
    CEnv envelope;
    envelope.ownSegments = true;
    envelope.pointCount = 5;
    envelope.lastPoint = 4;
    const float times[] = {0.001f, 0.25f, 0.5f, 0.4f, 2.0f};
    const double targets[] = {0.0, 1.0, 1.0, 0.01, 0.0};
    // The curves of slopes 0.25 and 0.75 are 49 and 1/49.
    const double curves[] = {49.0, 1.0, 1.0 / 49.0, 0.01, 1e-10};
    for (std::size_t k = 0; k < 5; ++k) {
        envelope.times[k] = times[k];
        envelope.targets[k] = targets[k];
        envelope.curves[k] = curves[k];
    }
    for (const int dialect : {2, 3}) {
        auto writer = MakeWriter(dialect);
        TextBuffer buffer;
        RenderFlexEnvelope(*writer, buffer, envelope);
        const std::string text = TextOf(buffer);
        EXPECT_TRUE(Holds(text, ValueLine("releaseEnd", "4") + ValueLine("loopStart", "2") + ValueLine("loopEnd", "3") +
                                    FlexPoint(0, "1.000000", "0.000000", "0.250000") +
                                    FlexPoint(1, "250.000000", "1.000000", "0.500000") +
                                    ValueLine("time2", "500.000000") + ValueLine("level2", "1.000000") +
                                    ValueLine("slope2", "0.750000") + ValueLine("time3", "400.000000") +
                                    ValueLine("level3", "0.010000")))
            << text;
        EXPECT_TRUE(Holds(text, ValueLine("time4", "2000.000000") + ValueLine("level4", "0.000000"))) << text;
        EXPECT_FALSE(Holds(text, "time5")) << text;
        // The written slope's six decimals keep the curve's logarithm
        // within 1e-4 of its own.
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(std::log(ModuleCurve(SlopeIn(text, k))), std::log(curves[k]),
                        1e-4 * std::max(1.0, std::fabs(std::log(curves[k]))))
                << "slope" << k;
    }
}

TEST(EnvelopeRendering, SourceAndTargetNames)
{
    struct Case {
        int kind, code;
        std::string name;
        int controller;
    } cases[] = {
        {0, 320, "midiCC", 64}, {0, 2, "midiCC", 1},  {0, 15, "midiCC", 2},   {0, 5, "midiCC", 10},
        {0, 8, "midiCC", 0},    {0, 17, "releaseVelocity", 0}, {0, 18, "intensity", 0}, {0, 21, "intensity", 0},
        {0, 16, "polyAfterTouch", 0}, {0, 7, "lfo", 0},
        {0, 0, "", 0},          {0, -4, "", 0},       {1, 14, "", 0},         {1, 26, "intensity", 0},
        {1, 300, "intensity", 44}, {1, 24, "filterQ", 0}, {1, 23, "playPos", 0}, {1, 11, "ahdsr_attack", 0},
    };
    for (const Case& c : cases) {
        int controller = -1;
        EXPECT_EQ(N(ModulationName(c.kind, c.code, controller)), c.name) << c.kind << " " << c.code;
        EXPECT_EQ(controller, c.controller);
    }
}

TEST(EnvelopeRendering, TablesInversionPlaceholdersAndConversions)
{
    CMod slot;
    slot.SetPoints({0, 0, 64, 64, 127, 127}, {0, 0, 64, 64, 127, 127}, {});
    TextBuffer table;
    RenderModTablePoints(table, slot);
    EXPECT_EQ(TextOf(table), "<ModTable version=\"0.0\">\r\n" + ValueLine("t0", "0") + ValueLine("t64", "0") +
                                 ValueLine("t127", "1") + "</ModTable>\r\n");

    float intensity = 0.5f;
    InvertModCurve(slot, intensity);
    EXPECT_EQ(intensity, -0.5f);
    EXPECT_EQ(slot.pointY[0], 127);
    EXPECT_EQ(slot.table[127], 0);
    InvertModCurve(slot, intensity);
    EXPECT_EQ(intensity, -0.5f);
    CMod plain;
    InvertModCurve(plain, intensity);
    EXPECT_EQ(intensity, -0.5f);
    // Only a curve that starts at 0 from position 0 is turned over.
    CMod late;
    late.SetPoints({0, 10, 64, 64, 127, 127}, {0, 0, 64, 64, 127, 127}, {});
    InvertModCurve(late, intensity);
    EXPECT_EQ(intensity, -0.5f);
    EXPECT_EQ(late.pointY[5], 127);

    TextBuffer empty;
    WriteEmptyIndexedElement(empty, u"StartCriteria", -1, u"0.70");
    WriteEmptyElement(empty, u"Filter", u"");
    EXPECT_EQ(TextOf(empty), "<StartCriteria index=\"-1\" version=\"0.70\"/>\r\n<Filter version=\"\"/>\r\n");

    EXPECT_EQ(CentsToPitchRatio(-2400), 0.5);
    EXPECT_NEAR(CentsToPitchRatio(100), 1.0595, 1e-4);
    EXPECT_EQ(CentsToPitchRatio(1200), 2.0);
    EXPECT_EQ(CentsToPitchRatio(0), 1.0);
    EXPECT_EQ(N(TextUtil::FloatToString(DecibelsToAmplitude(20))), "10.079370");
    EXPECT_NEAR(DecibelsToAmplitude(-6), 0.4999999781, 1e-9);
    EXPECT_EQ(N(ExtractQuotedValue(u"<V2_Group index=\"2\" name=\"Group 3\" version=\"0.80\">", u"name")), "Group 3");
    EXPECT_EQ(N(ExtractQuotedValue(u"<a b=\"c\">", u"name")), "");
    EXPECT_EQ(N(ExtractQuotedValue(u"name=\"open", u"name")), "");
}

} // namespace

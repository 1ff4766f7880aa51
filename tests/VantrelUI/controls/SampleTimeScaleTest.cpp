// The wave editor's time ruler: its label step and label texts, its label
// ticks where the times fall at the waveform's scale, the two scales of the
// loop view, and a ruler left with its background alone when it has no
// zone or when a rate, zoom or width would leave its label walk endless.
#include "tests/VantrelUI/controls/WaveEditorTesting.h"

#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace WaveEditorTesting;

namespace {

// Only a label's first tick reaches row 4.
constexpr int32_t LabelTickRow = 4;

} // namespace

TEST(SampleTimeScaleLabels, TheStepIsTheFirstOfOneTwoFiveThatFitsTheLimit)
{
    struct Case {
        double span, limit, step;
    } cases[] = {
        {0.004, 8, 0.001}, {0.009, 8, 0.002}, {0.017, 8, 0.005}, {0.05, 8, 0.01},
        {0.0907, 8, 0.02}, {0.0045, 4, 0.002}, {100.0, 8, 20.0},  {700.0, 8, 100.0}, {0.0001, 8, 0.001},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SampleTimeScale::LabelStep(c.span, c.limit), c.step, c.step * 1e-9)
            << c.span << " s in " << c.limit << " steps";
}

TEST(SampleTimeScaleLabels, TimesReadInMillisecondsSecondsOrMinutesByTheirStep)
{
    struct Case {
        double t, step;
        const char* text;
    } cases[] = {
        {0.0, 0.001, "0.0ms"},       {0.002, 0.001, "2.0ms"},    {0.25, 0.01, "250.0ms"},
        {0.5, 0.001, "0.500s"},      {0.5, 0.002, "0.500s"},     {0.5, 0.005, "0.50s"},
        {1.25, 0.05, "1.25s"},       {1.2, 0.1, "1.2s"},         {59.5, 0.5, "59.5s"},
        {75.25, 0.05, "1m15.25s"},   {75.0, 1.0, "1m15s"},       {75.5, 0.1, "1m15.5s"},
        {60.0, 0.5, "1m0.0s"},       {130.0, 2.0, "2m10s"},      {61.02, 0.01, "1m1.02s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleTimeScale::FormatLabel(c.t, c.step), c.text) << c.t << " at " << c.step;
    // The steps the series reaches by multiplying, not the literals.
    EXPECT_EQ(SampleTimeScale::FormatLabel(0.5, SampleTimeScale::LabelStep(0.0045, 1)), "0.50s");
    EXPECT_EQ(SampleTimeScale::FormatLabel(0.5, SampleTimeScale::LabelStep(0.045, 1)), "0.50s");
}

using SampleTimeRuler = WaveWindow;

TEST_F(SampleTimeRuler, LabelTicksStandWhereTheirTimesFallAtTheWaveformsScale)
{
    // 44100 frames a second.
    struct Case {
        const char* name;
        int32_t zoom, referenceWidth;
        std::vector<int32_t> columns;
    } cases[] = {
        // 400 px of 10 frames span 0.0907 s: steps of 20 ms, 88.2 px.
        {"20 ms steps", 10, 400, {0, 88, 176, 264, 352}},
        // 176 px of 1 frame span 0.004 s: the step stays 1 ms, 44.1 px.
        {"1 ms steps", 1, 176, {0, 44, 88, 132, 176, 220, 264, 308, 352, 396}},
    };
    ShowZone(44100, 1, Silence);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zone->zoomScaleX = c.zoom;
        ruler->referenceWidth = c.referenceWidth;
        Redraw();
        std::vector<int32_t> ticks;
        for (int32_t x = 0; x < Width; ++x)
            if (Pixel(x, LabelTickRow) == Tick)
                ticks.push_back(x);
        EXPECT_EQ(ticks, c.columns);
        EXPECT_EQ(Pixel(1, RulerHeight - 1), Tick) << "the bottom line";
        EXPECT_EQ(Pixel(1, 2), RulerBackground);
    }
}

TEST_F(SampleTimeRuler, TheLoopViewScalesEndAtTheLoopEndAndStartAtTheLoopStart)
{
    ShowZone(44100, 1, Silence);
    SetLoop(0, 1000, 1013);
    zone->selectedLoopIdx = 0;
    instrument()->loopEditMode = true;
    Redraw();
    // 200 px halves at one frame a pixel: steps of 2 ms, 88.2 px. The left
    // half starts at frame 2013 − 200 = 1813, its first label at 40 ms
    // (frame 1764, 49 px left of it); the right half at frame 1000, its
    // first label at 22 ms (frame 970.2, left of it).
    std::vector<int32_t> ticks;
    for (int32_t x = 0; x < Width; ++x)
        if (Pixel(x, LabelTickRow) == Tick)
            ticks.push_back(x);
    EXPECT_EQ(ticks, (std::vector<int32_t>{39, 127, 258, 346}));
}

TEST_F(SampleTimeRuler, AZeroOrBrokenScaleLeavesTheBackgroundAlone)
{
    ShowZone(44100, 1, Silence);
    struct Case {
        const char* name;
        std::function<void(WaveWindow&)> change;
    } cases[] = {
        {"zoom 0", [](WaveWindow& w) { w.zone->zoomScaleX = 0; }},
        {"a negative zoom", [](WaveWindow& w) { w.zone->zoomScaleX = -3; }},
        {"sample rate 0", [](WaveWindow& w) { w.sample->sampleRate = 0; }},
        {"rate factor 0", [](WaveWindow& w) { w.sample->fileFramesPerStoredFrame = 0.0; }},
        {"rate factor NaN",
         [](WaveWindow& w) { w.sample->fileFramesPerStoredFrame = std::numeric_limits<double>::quiet_NaN(); }},
        {"rate factor infinite",
         [](WaveWindow& w) { w.sample->fileFramesPerStoredFrame = std::numeric_limits<double>::infinity(); }},
        {"reference width 0", [](WaveWindow& w) { w.ruler->referenceWidth = 0; }},
        {"no current zone", [](WaveWindow& w) { w.instrument()->masterZoneIdx = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zone->zoomScaleX = 10;
        sample->sampleRate = 44100;
        sample->fileFramesPerStoredFrame = 1.0;
        ruler->referenceWidth = Width;
        instrument()->masterZoneIdx = 0;
        c.change(*this);
        Redraw();
        for (int32_t x : {0, 1, 88, 200, 399})
            EXPECT_TRUE(ColumnIs(x, RulerBackground, 0, RulerHeight)) << "column " << x;
    }
    sample->fileFramesPerStoredFrame = 1.0;
    sample->sampleRate = 44100;
}

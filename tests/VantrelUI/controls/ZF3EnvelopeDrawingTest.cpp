// The multi-stage envelope editor's time axis and drawing: segment shapes
// in the graph's samples against numpy's (k^u − 1)/(k − 1), the tempo grid
// step and its note-value labels, the ticks and labels in seconds, what is
// drawn where, and editing areas of 0 and 1 pixel that neither hang nor
// label anything.
#include "tests/VantrelUI/controls/ZF3EnvelopeTesting.h"

#include "tests/support/Commands.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <sstream>
#include <string>

using ZF3EnvelopeTesting::EnvelopeEditor;

namespace ZF3EnvelopeTesting {

constexpr uint32_t Black = 0xFF000000, Frame = 0xFF59959E, Marker = 0xFF95D4DC;
constexpr int32_t LabelFont = 1;

std::vector<std::string> Texts(const std::vector<ZF3Envelope::StripMark>& marks)
{
    std::vector<std::string> texts;
    for (const ZF3Envelope::StripMark& mark : marks)
        if (mark.labelled)
            texts.push_back(mark.text);
    return texts;
}

} // namespace ZF3EnvelopeTesting

TEST_F(EnvelopeEditor, SegmentShapesFollowNumpyPerColumn)
{
    using namespace ZF3EnvelopeTesting;
    // Breakpoint 0 at (24, 136) with level 0, breakpoint 1 400 ms later at
    // (124, 24) with level 1: 100 columns of rise, whose samples python
    // computes from the shape and the five-step spread of each column.
    const float curves[] = {0.05f, 0.25f, 0.4f, 0.5f, 0.75f, 0.999f};
    std::ostringstream script;
    script << "import numpy as np\n"
              "for c in [0.05, 0.25, 0.4, 0.5, 0.75, 0.999]:\n"
              "    c = float(np.float32(c))\n"
              "    u = np.arange(101) / 100.0\n"
              "    if 0.49999 <= c < 0.50001:\n"
              "        v = u\n"
              "    else:\n"
              "        g = 2 * c * c if c <= 0.5 else c * (4 - 2 * c) - 1\n"
              "        k = (1 / g - 1) ** 2\n"
              "        v = (np.power(k, u) - 1) / (k - 1)\n"
              "    prev = np.concatenate(([v[0]], v[:-1]))\n"
              "    s = np.arange(5) * 0.2\n"
              "    spread = prev[:, None] + (v - prev)[:, None] * s[None, :]\n"
              "    y = 136 + spread * -112\n"
              "    print(' '.join('%.9g' % x for x in (0.98 * (137 - y) / 113).ravel()[:500]))\n";
    std::istringstream lines(RunPython(script.str()));
    envelope->SetCurveRange(0.05f, 0.999f);
    for (float curve : curves) {
        SCOPED_TRACE(curve);
        Load({{0.0f, 0.0f, 0.5f, false}, {400.0f, 1.0f, curve, false}, {400.0f, 0.5f, 0.5f, false}});
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream values(line);
        std::span<float> samples = envelope->GetSamples();
        for (size_t i = 0; i < 500; ++i) {
            double expected = 0.0;
            ASSERT_TRUE(values >> expected) << i;
            ASSERT_NEAR(samples[i], expected, 2e-6) << "column " << i / 5 << " sample " << i % 5;
        }
    }
    // The shape's middle is the curve's g and its ends 0 and 1.
    for (float curve : {0.1f, 0.3f, 0.7f, 0.9f}) {
        double g = curve <= 0.5f ? 2.0 * curve * curve : curve * (4.0 - 2.0 * curve) - 1.0;
        EXPECT_NEAR(envelope->ShapeValue(curve, 0.5), g, 1e-6) << curve;
        EXPECT_NEAR(envelope->ShapeValue(curve, 0.0), 0.0, 1e-12) << curve;
        EXPECT_NEAR(envelope->ShapeValue(curve, 1.0), 1.0, 1e-9) << curve;
    }
    // A curve of 0 (a range that allows it) is a step at the end, not
    // something that is no number.
    envelope->SetCurveRange(0.0f, 1.0f);
    EXPECT_EQ(envelope->ShapeValue(0.0f, 0.5), 0.0);
    EXPECT_EQ(envelope->ShapeValue(0.0f, 1.0), 1.0);
    EXPECT_EQ(envelope->ShapeValue(1.0f, 0.5), 1.0);
}

TEST_F(EnvelopeEditor, WhatIsDrawnWhere)
{
    using namespace ZF3EnvelopeTesting;
    Load(ZF3EnvelopeTesting::ThreeStages(), ZF3Envelope::FlagStartPoint);
    // The frame from (24, 24), 401 wide and 102 high.
    EXPECT_EQ(Pixel(24, 24), Frame);
    EXPECT_EQ(Pixel(424, 60), Frame);
    EXPECT_EQ(Pixel(200, 125), Frame);
    EXPECT_EQ(Pixel(200, 126), Black);
    // The start point's marker at (24, 108), and breakpoint 1's at (99, 24)
    // as an outline, filled once selected (its lower part lies under the
    // graph's fill).
    EXPECT_EQ(Pixel(21, 105), Marker);
    EXPECT_EQ(Pixel(96, 21), Marker);
    EXPECT_EQ(Pixel(98, 21), Marker);
    EXPECT_EQ(Pixel(98, 22), Black);
    envelope->SetSelected(1);
    envelope->Invalidate(0);
    Ticks(1);
    EXPECT_EQ(Pixel(98, 22), Marker);
    // Segment 0 runs from the start point; the columns beyond the last
    // breakpoint rest at 0.
    std::span<float> samples = envelope->GetSamples();
    EXPECT_NEAR(samples[5], 0.98 * 29.0 / 113.0, 1e-6);
    EXPECT_EQ(samples[5 * 150], 0.0f);
    EXPECT_EQ(samples[5 * 400 + 4], 0.0f);

    // Without the start point, nothing lies left of breakpoint 0: after a
    // scroll to the left the columns there do not keep the old curve.
    Load({{200.0f, 1.0f, 0.5f, false}, {200.0f, 0.0f, 0.5f, false}}, ZF3Envelope::FlagStartPoint);
    ASSERT_GT(samples[5 * 20], 0.1f);
    envelope->SetFlags(0);
    Ticks(1);
    for (size_t i = 0; i < 5 * 50; ++i)
        ASSERT_EQ(samples[i], 0.0f) << i;
    EXPECT_NEAR(samples[5 * 50], 0.98, 1e-6);

    // Bipolar graphs rest in their middle.
    envelope->bipolar = true;
    envelope->Invalidate(0);
    Ticks(1);
    EXPECT_FLOAT_EQ(samples[5 * 300], 0.52f);
    envelope->bipolar = false;
}

TEST_F(EnvelopeEditor, TheTempoGridStepIsEightToSixteenPixels)
{
    struct Case {
        double zoom;
        float division;
    };
    const Case cases[] = {{0.1, 128.0f}, {1.0, 128.0f}, {4.0, 32.0f}, {40.0, 4.0f}, {100.0, 2.0f},
                          {1000.0, 0.25f}, {999999.0, 4.0f / 16384.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        envelope->SetZoom(c.zoom);
        EXPECT_FLOAT_EQ(envelope->GetGridDivision(), c.division);
        EXPECT_FLOAT_EQ(envelope->GetGridStepMs(), 2000.0f / c.division);
        double pixels = envelope->GetGridStepMs() / envelope->GetZoom();
        if (c.division < 128.0f) {
            EXPECT_GE(pixels, 8.0);
            EXPECT_LE(pixels, 16.0);
        } else {
            EXPECT_GE(pixels, 8.0) << "at 1/128 only the lower bound holds";
        }
    }
}

TEST_F(EnvelopeEditor, NoteValueLabelsCountGridSteps)
{
    using namespace ZF3EnvelopeTesting;
    Load(ZF3EnvelopeTesting::ThreeStages(), ZF3Envelope::FlagTimeStrip);
    envelope->SetFontId(LabelFont);
    envelope->SetDisplayFlag(true);
    OV::VGX::FontLibrary* fonts = form->GetFontLibrary();
    OV::VGX::Font* font = fonts->Acquire(LabelFont, form->GetResourceFlag());
    ASSERT_NE(font, nullptr);
    auto spacing = [&](const char* reference) { return int32_t(1.6 * font->GetTextWidth(reference, -1) + 3); };
    struct Case {
        const char* what;
        double zoom, scroll;
        const char* reference;
        std::vector<std::string> texts;
        int32_t firstStep, stepsPerLabel;
        double stepPixels;
    };
    const Case cases[] = {
        // 1/32 notes of 15.6 pixels, 25 in the area: every fourth labelled
        // in eighths; step 0 lies left of the strip.
        {"eighths", 4.0, 0.0, "32/32", {"1/8", "2/8", "3/8", "4/8", "5/8", "6/8"}, 4, 4, 15.625},
        {"eighths scrolled by 1000 ms", 4.0, 1000.0, "48/32", {"5/8", "6/8", "7/8", "8/8", "9/8", "10/8"}, 20, 4,
         15.625},
        // Whole notes of 8 pixels, division 1/4 below 1: labels every
        // eighth step count whole notes, the reference "999".
        {"whole notes below a division of 1", 1000.0, 0.0, "999", {"32", "64", "96", "128", "160", "192"}, 8, 8,
         8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        envelope->SetZoom(c.zoom);
        envelope->SetScroll(c.scroll);
        std::vector<ZF3Envelope::StripMark> marks = envelope->GetStripMarks();
        EXPECT_EQ(Texts(marks), c.texts);
        ASSERT_LT(spacing(c.reference), c.stepsPerLabel * c.stepPixels) << "every candidate fits";
        for (size_t i = 0; i < marks.size(); ++i) {
            double step = c.firstStep + double(i) * c.stepsPerLabel;
            EXPECT_EQ(marks[i].x, int32_t(24 + step * c.stepPixels - c.scroll / c.zoom)) << i;
        }
    }

    // Halves, 10 pixels apart and 40 in the area: the interval 8 does not
    // divide 2, so every step may carry "j/2" where the last label leaves
    // room.
    envelope->SetZoom(100.0);
    envelope->SetScroll(0.0);
    std::vector<ZF3Envelope::StripMark> marks = envelope->GetStripMarks();
    ASSERT_FALSE(marks.empty());
    int32_t room = spacing("2/2");
    int32_t end = envelope->GetStripRect().left;
    size_t next = 0;
    for (int32_t j = 0, x = 24; x < 425; ++j, x += 10) {
        if (x < end)
            continue;
        ASSERT_LT(next, marks.size());
        EXPECT_EQ(marks[next].x, x);
        EXPECT_EQ(marks[next].text, std::to_string(j) + "/2");
        ++next;
        end = x + room;
    }
    EXPECT_EQ(next, marks.size());
    fonts->Release(LabelFont);
}

TEST_F(EnvelopeEditor, SecondLabelsAndTicks)
{
    using namespace ZF3EnvelopeTesting;
    Load(ZF3EnvelopeTesting::ThreeStages(), ZF3Envelope::FlagTimeStrip);
    // The axis measures its labels with the font: the owner sets it before
    // the layout.
    envelope->SetFontId(LabelFont);
    envelope->UpdateLayout();
    struct Case {
        const char* what;
        double zoom, scroll;
        double minorTick;
        int32_t subdivisions, tickPhase, tickCount, decimals;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"1.604 s from 0: 0.2 s in two", 4.0, 0.0, 0.1, 2, 0, 16, 1,
         {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6"}},
        {"from 1.234 s: the first tick between two labels", 4.0, 1234.0, 0.1, 2, 1, 15, 1,
         {"1.4", "1.6", "1.8", "2.0", "2.2", "2.4", "2.6", "2.8"}},
        {"0.401 s: 0.05 s in five, with two decimals", 1.0, 0.0, 0.01, 5, 0, 40, 2,
         {"0.00", "0.05", "0.10", "0.15", "0.20", "0.25", "0.30", "0.35", "0.40"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        envelope->SetZoom(c.zoom);
        envelope->SetScroll(c.scroll);
        const ZF3Envelope::TimeAxis& axis = envelope->GetTimeAxis();
        EXPECT_NEAR(axis.minorTick, c.minorTick, 1e-12);
        EXPECT_EQ(axis.subdivisions, c.subdivisions);
        EXPECT_EQ(axis.tickPhase, c.tickPhase);
        EXPECT_EQ(axis.tickCount, c.tickCount);
        EXPECT_EQ(axis.labelDecimals, c.decimals);
        EXPECT_GT(axis.labelWidth, 0);
        std::vector<ZF3Envelope::StripMark> marks = envelope->GetStripMarks();
        ASSERT_EQ(marks.size(), size_t(c.tickCount) + 1);
        EXPECT_EQ(Texts(marks), c.texts);
        for (size_t i = 0; i < marks.size(); ++i) {
            double t = axis.firstTick + double(i) * axis.minorTick;
            EXPECT_EQ(marks[i].x, int32_t((1000.0 * t - c.scroll) / c.zoom + 24.0)) << i;
        }
    }
    // A labelled tick is 2 pixels long, the others 1, in the tick colour
    // below the strip's top row (without a font no label covers them).
    envelope->SetFontId(0);
    envelope->SetZoom(4.0);
    envelope->SetScroll(0.0);
    envelope->Invalidate(0);
    Ticks(1);
    EXPECT_EQ(Pixel(74, 131), 0xFF00161Au);
    EXPECT_EQ(Pixel(74, 132), 0xFF00161Au);
    EXPECT_EQ(Pixel(49, 131), 0xFF00161Au);
    EXPECT_EQ(Pixel(49, 132), Frame);
    EXPECT_EQ(Pixel(49, 130), Frame);
    EXPECT_EQ(Pixel(49, 140), Black);
}

TEST_F(EnvelopeEditor, AreasOfZeroAndOnePixelNeitherHangNorLabel)
{
    using namespace ZF3EnvelopeTesting;
    Load(ZF3EnvelopeTesting::ThreeStages(), ZF3Envelope::FlagTimeStrip | ZF3Envelope::FlagLoop |
                                                ZF3Envelope::FlagStartPoint);
    envelope->SetFontId(LabelFont);
    for (int32_t width : {8, 9, 5, 0}) {
        SCOPED_TRACE(width);
        envelope->SetRect({20, 20, 20 + width, 141});
        envelope->UpdateLayout();
        for (bool tempo : {false, true}) {
            envelope->SetDisplayFlag(tempo);
            envelope->SetZoom(4.0);
            envelope->SetScroll(100.0);
            envelope->SetZoom(0.1);
            envelope->SetScroll(0.0);
            EXPECT_TRUE(envelope->GetStripMarks().empty());
            EXPECT_EQ(envelope->GetTimeAxis().tickCount, -1);
            envelope->ZoomToFit(1.0);
            EXPECT_EQ(envelope->GetZoom(), 0.1f) << "the zoom stays";
            EXPECT_EQ(envelope->ZoomForDuration(600.0), double(0.1f));
            envelope->Invalidate(0);
            Ticks(1);
        }
        // Clicks in what is left of the control.
        Press(20, 60);
        Release(20, 60);
        Pause();
        RightClick(20, 60);
        EXPECT_EQ(envelope->GetStageCount(), 3);
    }
}

TEST_F(EnvelopeEditor, SegmentsAtTheAreaEdgeVerticalStepsAndTheLoop)
{
    using namespace ZF3EnvelopeTesting;
    std::span<float> samples = envelope->GetSamples();
    // A segment ending at 524, beyond the area: every column up to the
    // area's last (400) carries it.
    Load({{0.0f, 0.0f, 0.5f, false}, {2000.0f, 1.0f, 0.5f, false}});
    EXPECT_NEAR(samples[5 * 400], 0.98 * (137.0 - (136.0 - 112.0 * 0.798)) / 113.0, 1e-5);
    EXPECT_GT(samples[5 * 400 + 4], samples[5 * 400]);

    // A stage of 0 ms is a vertical segment: one column with the full step.
    Load({{100.0f, 0.0f, 0.5f, false}, {0.0f, 1.0f, 0.5f, false}, {100.0f, 0.5f, 0.5f, false}});
    for (size_t s = 0; s < 5; ++s) {
        EXPECT_EQ(samples[5 * 24 + s], 0.0f) << s;
        EXPECT_FLOAT_EQ(samples[5 * 25 + s], 0.98f) << s;
    }

    // The loop 0..2: its start's line at x 49, the line at the end's level
    // (row 24) from 49 on, and the dotted way from the start at that level
    // to breakpoint 1 at (99, 136): every other pixel of the runs between
    // the columns' rows 24, 26, 28 and 31.
    constexpr uint32_t Loop = 0xFFF7AF47;
    Load({{100.0f, 0.0f, 0.5f, false}, {200.0f, 0.0f, 0.5f, false}, {300.0f, 1.0f, 0.5f, false},
          {200.0f, 0.5f, 0.5f, false}},
         ZF3Envelope::FlagLoop, 0, 2);
    EXPECT_EQ(Pixel(49, 60), Loop);
    EXPECT_EQ(Pixel(120, 24), Loop);
    EXPECT_EQ(Pixel(50, 24), Loop);
    EXPECT_EQ(Pixel(50, 25), Marker);
    EXPECT_EQ(Pixel(51, 26), Black);
    EXPECT_EQ(Pixel(51, 27), Marker);
    EXPECT_EQ(Pixel(52, 28), Black);
    EXPECT_EQ(Pixel(52, 29), Marker);
    EXPECT_EQ(Pixel(52, 30), Black);
    // Without the loop display none of it.
    envelope->SetFlags(0);
    Ticks(1);
    EXPECT_EQ(Pixel(49, 60), Black);
    EXPECT_EQ(Pixel(50, 25), Black);
}

TEST_F(EnvelopeEditor, ALoopEndOutsideTheListDrawsOnlyWhatItHas)
{
    using namespace ZF3EnvelopeTesting;
    constexpr uint32_t Loop = 0xFFF7AF47;
    // Breakpoints at (49, 136), (99, 136), (174, 24) and (224, 80); the
    // owner sets loops that were never normalised.
    struct Probe {
        int32_t x, y;
        uint32_t colour;
    };
    struct Case {
        const char* what;
        int32_t loopStart, loopEnd;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // The start taken at x = -1: the line at the end's level from the
        // area's left edge, over the frame, and the dotted way from
        // (-1, 24) to breakpoint 0 enters at row 80, then every other pixel
        // of the runs 80..81 and 82..83 (the handle's ring lies around
        // (24, 80)).
        {"an unset start",
         -1,
         2,
         {{30, 24, Loop}, {24, 24, Loop}, {24, 80, Marker}, {25, 80, Black}, {25, 81, Marker},
          {26, 82, Black}, {26, 83, Marker}}},
        // The end has no level to draw at: its start's line alone.
        {"an end past the list", 1, 7, {{99, 60, Loop}, {120, 24, Frame}, {30, 24, Frame}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load({{100.0f, 0.0f, 0.5f, false}, {200.0f, 0.0f, 0.5f, false}, {300.0f, 1.0f, 0.5f, false},
              {200.0f, 0.5f, 0.5f, false}},
             ZF3Envelope::FlagLoop, c.loopStart, c.loopEnd);
        for (const Probe& probe : c.probes)
            EXPECT_EQ(Pixel(probe.x, probe.y), probe.colour) << probe.x << ", " << probe.y;
    }
}

// The envelope editor's time axis: the tempo grid, the ticks and labels of
// the time strip in seconds or in note values, and their drawing.
#include "VantrelUI/controls/ZF3Envelope.h"

#include "VantrelUI/controls/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t FrameColour = 0xFF59959E;
constexpr uint32_t TickColour = 0xFF00161A;
// Note values between two grid lines: from quarter notes down to 1/128.
constexpr double FirstDivision = 4.0, FinestDivision = 128.0;
// The grid step's width in pixels.
constexpr double NarrowestStep = 8.0, WidestStep = 16.0;
constexpr int32_t LabelGap = 8;
constexpr int32_t MaxLabels = 10;
constexpr int32_t NoteLabelsPerArea = 7;

int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Brings a positive, finite value into 1..10 by powers of ten and answers
// the power.
int32_t NormaliseDecade(double& value)
{
    int32_t exponent = 0;
    while (value > 10.0) {
        value /= 10.0;
        ++exponent;
    }
    while (value < 1.0) {
        value *= 10.0;
        --exponent;
    }
    return exponent;
}

std::string Fixed(double value, int32_t decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", int(decimals), value);
    return text;
}

std::string Printed(const char* format, long long a, long long b = 0)
{
    char text[48];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

int32_t ZF3Envelope::TextWidth(const char* text) const
{
    return font_.object != nullptr ? font_.object->GetTextWidth(text, -1) : 0;
}

void ZF3Envelope::ComputeTimeGrid()
{
    // The grid step: a 1/d note at the reference tempo, 8 to 16 pixels
    // wide unless d reached 1/128. The zoom is at least 0.1 ms per pixel,
    // so p is positive and both loops end.
    double p = double(QuarterNoteMs) / double(msPerPixel_), d = FirstDivision;
    while (p > WidestStep && d < FinestDivision) {
        p /= 2.0;
        d *= 2.0;
    }
    while (p < NarrowestStep) {
        p *= 2.0;
        d /= 2.0;
    }
    gridDivision_ = float(d);
    gridStepMs_ = float(p * double(msPerPixel_));

    // An area narrower than 2 pixels shows no span to label, and a span of
    // 0 would never reach 1..10.
    axis_ = TimeAxis{};
    int32_t width = AreaWidth();
    if (width < 2)
        return;
    double start = double(scrollOffset_) * 0.001, span = double(msPerPixel_) * double(width) * 0.001;
    double end = start + span;

    double reduced = span;
    int32_t n = NormaliseDecade(reduced);
    double unit = std::pow(10.0, n);
    int32_t decimals = std::max(n - 1, 0);
    axis_.labelWidth = std::max(TextWidth(Fixed(std::ceil(start / unit) * unit, decimals).c_str()),
                                TextWidth(Fixed(std::floor(end / unit) * unit, decimals).c_str()));

    int64_t labels = std::clamp<int64_t>(int64_t(width) / (int64_t(axis_.labelWidth) + LabelGap), 1, MaxLabels);
    double q = span / double(labels);
    int32_t m = NormaliseDecade(q);
    int32_t mantissa = q <= 1.0 ? 1 : q <= 2.0 ? 2 : q <= 5.0 ? 5 : 10;
    double step = mantissa * std::pow(10.0, m);
    axis_.labelDecimals = std::max(-m, 0);

    int32_t steps = SaturatingTruncate(span / step);
    int64_t pixelsPerStep = steps != 0 ? int64_t(width) / steps : 0;
    if (pixelsPerStep >= 50)
        axis_.subdivisions = mantissa == 2 ? 2 : 5;
    else if (pixelsPerStep >= 20)
        axis_.subdivisions = mantissa == 5 ? 1 : 2;
    else
        axis_.subdivisions = 1;

    axis_.minorTick = step / axis_.subdivisions;
    double firstLabel = std::ceil(start / step) * step;
    int32_t k = SaturatingTruncate((firstLabel - start) / axis_.minorTick);
    axis_.firstTick = firstLabel - k * axis_.minorTick;
    axis_.tickPhase = k > 0 ? axis_.subdivisions - k : 0;
    axis_.tickCount = SaturatingTruncate((end - axis_.firstTick) / axis_.minorTick);
}

std::vector<ZF3Envelope::StripMark> ZF3Envelope::GetStripMarks() const
{
    std::vector<StripMark> marks;
    int32_t width = AreaWidth();
    if (width < 2 || axis_.tickCount < 0)
        return marks;
    if (!tempoGrid_) {
        // The axis never holds more than a few dozen ticks; the bound only
        // keeps a wild scroll offset from running on.
        int32_t last = std::min(axis_.tickCount, width);
        for (int32_t i = 0; i <= last; ++i) {
            double t = axis_.firstTick + i * axis_.minorTick;
            bool labelled = (int64_t(i) + axis_.tickPhase) % axis_.subdivisions == 0;
            marks.push_back({XOfTime(1000.0 * t), labelled, labelled ? Fixed(t, axis_.labelDecimals) : std::string()});
        }
        return marks;
    }

    int64_t division = SaturatingTruncate(gridDivision_);
    int64_t visibleSteps = SaturatingTruncate(double(width) * double(msPerPixel_) / double(gridStepMs_));
    int64_t interval = 1;
    while (visibleSteps / interval > NoteLabelsPerArea)
        interval *= 2;
    double first = std::ceil(double(scrollOffset_) / double(gridStepMs_));
    auto firstStep = int64_t(SaturatingTruncate(first));
    std::string reference = division <= 0 ? "999" : Printed("%lld/%lld", firstStep + division, division);
    int64_t spacing = SaturatingTruncate(1.6 * TextWidth(reference.c_str()) + 3.0);
    int64_t labelEnd = stripRect_.left;
    // Grid lines lie at least 8 pixels apart: the area holds no more than
    // its width of them.
    for (int64_t j = firstStep, n = 0; n <= width; ++j, ++n) {
        int32_t x = XOfTime(double(j) * double(gridStepMs_));
        if (x >= innerRect_.right)
            break;
        if (x < labelEnd)
            continue;
        std::string text;
        if (division > 1) {
            if (division % interval != 0)
                text = Printed("%lld/%lld", j, division);
            else if (j % interval == 0)
                text = division / interval > 1 ? Printed("%lld/%lld", j / interval, division / interval)
                                               : Printed("%lld", j / interval);
        } else if (j % interval == 0) {
            text = Printed("%lld", SaturatingTruncate(double(j) / double(gridDivision_)));
        }
        if (text.empty())
            continue;
        marks.push_back({x, true, text});
        labelEnd = int64_t(x) + spacing;
    }
    return marks;
}

void ZF3Envelope::DrawTempoGrid(OV::UIA::Image& image) const
{
    int32_t width = AreaWidth(), height = AreaHeight();
    double first = std::ceil(double(scrollOffset_) / double(gridStepMs_));
    for (int32_t n = 0; n <= width; ++n) {
        int32_t x = XOfTime((first + n) * double(gridStepMs_));
        if (!Inside(x, int64_t(innerRect_.top) + 1))
            break;
        image.DrawVerticalLine(x, innerRect_.top + 1, height - 2, FrameColour);
    }
}

void ZF3Envelope::DrawTimeStrip(OV::UIA::Image& image) const
{
    const OV::UIA::Rect& strip = stripRect_;
    int64_t stripWidth = int64_t(strip.right) - strip.left, stripHeight = int64_t(strip.bottom) - strip.top;
    if (stripWidth + 8 > 0 && stripHeight - 7 > 0)
        image.FillRect(Hold(int64_t(strip.left) - 5), strip.top, Hold(stripWidth + 8), Hold(stripHeight - 7),
                       FrameColour);
    for (const StripMark& mark : GetStripMarks()) {
        if (!tempoGrid_)
            image.DrawVerticalLine(mark.x, Hold(int64_t(strip.top) + 1), mark.labelled ? 2 : 1, TickColour);
        int64_t room = int64_t(strip.right) - mark.x;
        if (mark.text.empty() || font_.object == nullptr || room <= 0 || stripHeight - 1 <= 0)
            continue;
        font_.object->DrawText(image, Hold(int64_t(mark.x) - 1), strip.top, Hold(room), Hold(stripHeight - 1),
                               mark.text.c_str());
    }
}

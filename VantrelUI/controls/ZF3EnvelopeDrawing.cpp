// The envelope editor's painting: frame, breakpoint markers, the segments'
// shapes written into the graph's samples, curve handles and the loop.
#include "VantrelUI/controls/ZF3Envelope.h"

#include "VantrelUI/controls/DottedLines.h"
#include "VantrelUI/controls/PixelMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t FrameColour = 0xFF59959E;
constexpr uint32_t MarkerColour = 0xFF95D4DC;
constexpr uint32_t LoopColour = 0xFFF7AF47;
// The frame's inset from the control and the height it leaves below.
constexpr int32_t FrameInset = 4, FrameBelow = 19;
// Curves this close to 0.5 are drawn straight.
constexpr double StraightFrom = 0.49999, StraightTo = 0.50001;

int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

bool Straight(double curve) { return curve >= StraightFrom && curve < StraightTo; }

// The shape's value at the segment's middle.
double Midpoint(double curve) { return curve <= 0.5 ? 2.0 * curve * curve : curve * (4.0 - 2.0 * curve) - 1.0; }

} // namespace

double ZF3Envelope::ShapeValue(float curve, double u) const
{
    double c = std::max(curveMin_, std::min(curve, curveMax_));
    if (Straight(c))
        return u;
    double g = Midpoint(c);
    double k = (1.0 / g - 1.0) * (1.0 / g - 1.0);
    // A curve of 0 has no finite base: its limit, a step at the end.
    if (std::isinf(k))
        return u >= 1.0 ? 1.0 : 0.0;
    return (std::pow(k, u) - 1.0) / (k - 1.0);
}

void ZF3Envelope::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t frameWidth = int64_t(rect.right) - rect.left - 2 * FrameInset;
    int64_t frameHeight = int64_t(rect.bottom) - rect.top - FrameBelow;
    if (frameWidth > 0 && frameHeight > 0)
        image.DrawRectangle(Hold(int64_t(rect.left) + FrameInset), Hold(int64_t(rect.top) + FrameInset),
                            Hold(frameWidth), Hold(frameHeight), FrameColour);
    if (tempoGrid_)
        DrawTempoGrid(image);
    if (stages_.empty())
        return;

    // Columns no segment reaches (left of breakpoint 0) show nothing, not
    // what an earlier scroll position left there.
    FillRest(0);
    auto pointOf = [&](int32_t index) {
        return OV::UIA::Point{XOfTime(GetTimeUpTo(index)), YOfLevel(stages_[size_t(index)].level)};
    };
    int32_t last = GetStageCount() - 1;
    OV::UIA::Point previous;
    int32_t first = 0;
    if (flags_ & FlagStartPoint) {
        previous = {XOfTime(0.0), YOfLevel(stages_[size_t(last)].level)};
        if (Inside(previous.x, previous.y))
            DrawPointMarker(image, previous.x, previous.y, selected_ == last);
    } else {
        previous = pointOf(0);
        if (Inside(previous.x, previous.y))
            DrawPointMarker(image, previous.x, previous.y, selected_ == 0);
        first = 1;
    }
    for (int32_t i = first; i <= last; ++i) {
        OV::UIA::Point point = pointOf(i);
        if (Inside(point.x, point.y))
            DrawPointMarker(image, point.x, point.y, selected_ == i);
        DrawSegment(image, previous, point, i, stages_[size_t(i)].curve, false);
        previous = point;
    }
    FillRest(std::max<int64_t>(int64_t(previous.x) - innerRect_.left, 0));
    if (flags_ & FlagLoop)
        DrawLoop(image);
    if (flags_ & FlagTimeStrip)
        DrawTimeStrip(image);
    GraphDisplay::Draw(image);
}

void ZF3Envelope::FillRest(int64_t fromColumn)
{
    std::span<float> samples = GetSamples();
    int64_t columns = std::min<int64_t>(AreaWidth(), int64_t(samples.size()) / SamplesPerColumn);
    float rest = bipolar ? 0.52f : 0.0f;
    for (int64_t sample = fromColumn * SamplesPerColumn; sample < columns * SamplesPerColumn; ++sample)
        samples[size_t(sample)] = rest;
}

void ZF3Envelope::DrawPointMarker(OV::UIA::Image& image, int32_t x, int32_t y, bool filled) const
{
    if (filled)
        image.FillRect(x - 3, y - 3, 7, 7, MarkerColour);
    else
        image.DrawRectangle(x - 3, y - 3, 7, 7, MarkerColour);
}

void ZF3Envelope::DrawSegment(OV::UIA::Image& image, OV::UIA::Point p0, OV::UIA::Point p1, int32_t index, float curve,
                              bool dotted)
{
    int64_t x0 = p0.x, y0 = p0.y, x1 = p1.x, dx = x1 - x0, dy = int64_t(p1.y) - y0;
    bool inside0 = Inside(p0.x, p0.y), inside1 = Inside(p1.x, p1.y);
    if (!inside0 && !inside1 && !(x0 < innerRect_.left && x1 >= innerRect_.right))
        return;
    // The columns from the first visible one to the segment's end or the
    // area's last column; a start point beside the area (not left of it)
    // starts at its own column.
    int64_t start = inside0 ? 0 : std::max<int64_t>(int64_t(innerRect_.left) - x0, 0);
    int64_t count = inside1 ? dx + 1 : int64_t(innerRect_.right) - x0;
    count = std::min(count, int64_t(innerRect_.right) - x0) - start;
    count = std::min<int64_t>(count, int64_t(columnValues_.size()));
    for (int64_t i = 0; i < count; ++i)
        columnValues_[size_t(i)] = dx == 0 ? 1.0f : float(ShapeValue(curve, double(start + i) / double(dx)));

    if (!dotted) {
        std::span<float> samples = GetSamples();
        double height = AreaHeight();
        float previous = count > 0 ? columnValues_[0] : 0.0f;
        for (int64_t i = 0; i < count; ++i) {
            float value = columnValues_[size_t(i)];
            int64_t column = x0 + start + i - innerRect_.left;
            for (int32_t s = 0; s < SamplesPerColumn; ++s) {
                size_t at = size_t(column * SamplesPerColumn + s);
                if (column < 0 || at >= samples.size())
                    break;
                float v = previous + (value - previous) * 0.2f * float(s);
                double y = double(y0) + double(v) * double(dy);
                samples[at] = StoredValue(float((double(innerRect_.bottom) - y) / height));
            }
            previous = value;
        }
    } else {
        // Every other pixel of the runs that join one column's row to the
        // next, only those inside the image's clip visited.
        OV::UIA::Rect visible = VisibleArea(image);
        auto rowOf = [&](int64_t i) {
            return int64_t(SaturatingTruncate(double(y0) + 0.5 + double(dy) * double(columnValues_[size_t(i)])));
        };
        int64_t previousRow = start > 0 && count > 0 ? rowOf(0) : y0;
        int64_t plotted = 0;
        for (int64_t i = 0; i < count; ++i) {
            int64_t x = x0 + start + i, row = rowOf(i);
            int64_t length = std::max<int64_t>(std::abs(row - previousRow), 1);
            int64_t direction = row >= previousRow ? 1 : -1;
            if (x >= visible.left && x < visible.right) {
                // The run's rows inside the visible rows: from previousRow
                // for length rows in the direction.
                int64_t lowest = direction > 0 ? previousRow : previousRow - (length - 1);
                int64_t highest = direction > 0 ? previousRow + (length - 1) : previousRow;
                for (int64_t y = std::max<int64_t>(lowest, visible.top);
                     y <= std::min<int64_t>(highest, int64_t(visible.bottom) - 1); ++y)
                    if ((plotted + std::abs(y - previousRow)) % 2 == 0)
                        image.FillRect(int32_t(x), int32_t(y), 1, 1, MarkerColour);
            }
            plotted += length;
            previousRow = row;
        }
    }

    double limited = std::max(curveMin_, std::min(curve, curveMax_));
    double g = Straight(limited) ? 0.5 : Midpoint(limited);
    int64_t xm = (x0 + x1) / 2;
    int64_t ym = SaturatingTruncate(double(y0) + double(dy) * g + 0.5);
    if (!Inside(xm, ym))
        return;
    auto x = int32_t(xm), y = int32_t(ym);
    image.DrawHorizontalLine(x - 1, y - 2, 3, MarkerColour);
    image.DrawHorizontalLine(x - 1, y + 2, 3, MarkerColour);
    image.DrawVerticalLine(x - 2, y - 1, 3, MarkerColour);
    image.DrawVerticalLine(x + 2, y - 1, 3, MarkerColour);
    if (index == selected_)
        image.FillRect(x - 1, y - 1, 3, 3, MarkerColour);
}

void ZF3Envelope::DrawLoop(OV::UIA::Image& image)
{
    auto pointOf = [&](int32_t index) {
        return OV::UIA::Point{XOfTime(GetTimeUpTo(index)), YOfLevel(stages_[size_t(index)].level)};
    };
    for (int32_t index : {loopStart_, loopEnd_}) {
        if (!ValidStage(index))
            continue;
        OV::UIA::Point point = pointOf(index);
        if (Inside(point.x, point.y))
            image.DrawVerticalLine(point.x, innerRect_.top, AreaHeight(), LoopColour);
    }
    // The line and the continuation lie at the level of the loop's end:
    // without that breakpoint neither is drawn. A start outside the list is
    // taken at x = −1, left of the area: the line then begins at the area's
    // edge and the continuation runs from there to breakpoint 0.
    if (!ValidStage(loopEnd_))
        return;
    OV::UIA::Point end = pointOf(loopEnd_);
    int32_t startX = ValidStage(loopStart_) ? pointOf(loopStart_).x : -1;
    if (startX <= innerRect_.right && end.x >= innerRect_.left) {
        int32_t from = std::max(innerRect_.left, startX), to = std::min(innerRect_.right, end.x);
        if (to > from)
            image.DrawHorizontalLine(from, end.y, Hold(int64_t(to) - from), LoopColour);
    }
    // How the envelope goes on after jumping back from the loop's end.
    if (int64_t(loopEnd_) - loopStart_ > 1 && ValidStage(loopStart_ + 1))
        DrawSegment(image, {startX, end.y}, pointOf(loopStart_ + 1), loopStart_ + 1,
                    stages_[size_t(loopStart_ + 1)].curve, true);
}

/*
 * Paints the visible part of the background, then dotted lines at half and quarter heights and at
 * a fixed list of frequencies. LogFreqGridColumn places each frequency relative to the left edge,
 * which Draw adds in 64 bits.
 */
#include "VantrelUI/controls/LogFreqGrid.h"

#include "VantrelUI/controls/DottedLines.h"
#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double AxisStart = 4.4285;
constexpr double AxisOctaves = 10.0;
constexpr double LineFrequencies[] = {20,   30,   40,   50,   100,  200,  300,   400,
                                      500,  1000, 2000, 3000, 4000, 5000, 10000, 20000};

} // namespace

int32_t LogFreqGridColumn(int64_t width, double frequency)
{
    // At width 500, 1000 Hz gives trunc(276.86 + 0.5) = 277, so column 278. 20 Hz lies below the
    // axis start: trunc(-5.33 + 0.5) = -4, so column -3, left of the grid.
    int64_t offset = SaturatingTruncate(double(width) * (std::log2(frequency) - AxisStart) / AxisOctaves + 0.5);
    return SaturatingTruncate(double(1 + offset));
}

void LogFreqGrid::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Rect& rect = GetRect();
    int64_t left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    int64_t width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0)
        return;
    // Filled only where it shows: the rectangle's own width may not fit 32
    // bits.
    OV::UIA::Rect area = VisibleArea(image);
    OV::UIA::Rect fill{std::max(rect.left, area.left), std::max(rect.top, area.top), std::min(rect.right, area.right),
                       std::min(rect.bottom, area.bottom)};
    if (!fill.IsEmpty())
        image.FillRect(fill.left, fill.top, fill.Width(), fill.Height(), backgroundColour);
    // Keeps the grid's RGB and replaces its alpha with 0x80, about half opaque.
    uint32_t quarterColour = (gridColour & 0x00FFFFFFu) | 0x80000000u;
    DrawDottedHorizontalLine(image, left, top + height / 2, width, gridColour);
    DrawDottedHorizontalLine(image, left, top + height / 4, width, quarterColour);
    // Measured up from the bottom, so both quarter lines keep the same distance from their edges
    // when the height does not divide by 4.
    DrawDottedHorizontalLine(image, left, bottom - height / 4, width, quarterColour);
    for (double frequency : LineFrequencies)
        DrawDottedVerticalLine(image, left + LogFreqGridColumn(width, frequency), top, height, gridColour);
}

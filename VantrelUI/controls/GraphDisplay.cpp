#include "VantrelUI/controls/GraphDisplay.h"

#include "VantrelUI/controls/DottedLines.h"
#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int32_t SubPixels = 5;
constexpr int32_t CoveragePerRow = SubPixels * SubPixels;
// The brush reaches 3 sub-pixels to each side of its centre.
constexpr int32_t BrushReach = 3;
// The coverage fraction of one sub-pixel, kept as the float it was chosen
// as: 25 sub-pixels then give 254.99999, so full coverage is 254.
constexpr float SubPixelShare = 0.04f;

int64_t Extent(int32_t from, int32_t to) { return std::max<int64_t>(int64_t(to) - from, 0); }

} // namespace

OV::UIA::Rect GraphDisplay::BufferRect() const
{
    const OV::UIA::Rect& rect = GetRect();
    return {rect.left, rect.top, rect.left + int32_t(std::min<int64_t>(Extent(rect.left, rect.right), MaxColumns)),
            rect.top + int32_t(std::min<int64_t>(Extent(rect.top, rect.bottom), MaxRows))};
}

void GraphDisplay::Reallocate()
{
    OV::UIA::Rect buffers = BufferRect();
    samples_.assign(size_t(buffers.Width()) * SamplesPerColumn, 0.0f);
    for (std::vector<uint8_t>& coverage : coverage_)
        coverage.assign(size_t(buffers.Height()) * CoveragePerRow, 0);
    graphArea_ = buffers;
}

void GraphDisplay::SetRect(const OV::UIA::Rect& rect)
{
    Control::SetRect(rect);
    Reallocate();
}

void GraphDisplay::Attach(OV::VGX::Form* form)
{
    Control::Attach(form);
    Reallocate();
}

void GraphDisplay::SetGraphArea(const OV::UIA::Rect& area)
{
    OV::UIA::Rect buffers = BufferRect();
    OV::UIA::Rect inside{std::max(area.left, buffers.left), std::max(area.top, buffers.top),
                         std::min(area.right, buffers.right), std::min(area.bottom, buffers.bottom)};
    graphArea_ = inside.IsEmpty() ? OV::UIA::Rect{buffers.left, buffers.top, buffers.left, buffers.top} : inside;
}

void GraphDisplay::Draw(OV::UIA::Image& image)
{
    OV::UIA::Rect visible = VisibleArea(image);
    if (visible.IsEmpty() || graphArea_.IsEmpty())
        return;
    DrawBars(image, visible);
    DrawLine(image, visible);
}

void GraphDisplay::DrawBars(OV::UIA::Image& image, const OV::UIA::Rect& visible) const
{
    const OV::UIA::Rect& area = graphArea_;
    int64_t height = area.Height(), half = height / 2;
    int64_t first = std::max<int64_t>(int64_t(visible.left) - area.left, 0);
    int64_t last = std::min<int64_t>(int64_t(visible.right) - 1 - area.left, area.Width() - 1);
    for (int64_t column = first; column <= last; ++column) {
        int64_t pixels = SaturatingTruncate(double(samples_[size_t(column) * SamplesPerColumn]) * double(height) + 0.5);
        int64_t from = 0, length = 0;
        if (!bipolar) {
            from = area.bottom - pixels;
            length = pixels;
        } else if (pixels < half) {
            // Hangs below the middle, reaching one row further down.
            from = area.top + half;
            length = half - pixels + 1;
        } else {
            from = area.top + height - pixels;
            length = pixels - half;
        }
        int64_t top = std::max<int64_t>(from, visible.top), bottom = std::min<int64_t>(from + length, visible.bottom);
        if (top < bottom)
            image.DrawVerticalLine(int32_t(area.left + column), int32_t(top), int32_t(bottom - top), fillColor);
    }
}

void GraphDisplay::Stamp(int32_t subColumn, int64_t subRow)
{
    int64_t lastSubRow = int64_t(coverage_[1].size() / CoveragePerRow) * SubPixels - 1;
    for (int32_t column = subColumn - BrushReach; column <= subColumn + BrushReach; ++column) {
        std::vector<uint8_t>& coverage = coverage_[(column + SubPixels) / SubPixels];
        int32_t within = (column + SubPixels) % SubPixels;
        for (int64_t row = subRow - BrushReach; row <= subRow + BrushReach; ++row) {
            int64_t held = std::clamp<int64_t>(row, 0, lastSubRow);
            coverage[size_t(CoveragePerRow * (held / SubPixels) + SubPixels * within + held % SubPixels)] = 1;
        }
    }
}

void GraphDisplay::BlendColumn(OV::UIA::Image& image, const std::vector<uint8_t>& coverage, int64_t x,
                               const OV::UIA::Rect& visible) const
{
    if (x < visible.left || x >= visible.right)
        return;
    const OV::UIA::Rect& area = graphArea_;
    // Row y of the coverage lies at bottom − y: row 0 is the one just below
    // the graph area.
    int64_t firstRow = std::max<int64_t>(int64_t(area.bottom) - (int64_t(visible.bottom) - 1), 0);
    int64_t lastRow = std::min<int64_t>(int64_t(area.bottom) - visible.top, int64_t(area.Height()) - 1);
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        auto begin = coverage.begin() + row * CoveragePerRow;
        int64_t count = std::count(begin, begin + CoveragePerRow, uint8_t(1));
        auto alpha = uint32_t(double(count) * double(SubPixelShare) * 255.0);
        if (alpha >= 1)
            image.FillRect(int32_t(x), int32_t(area.bottom - row), 1, 1, alpha << 24 | (lineColor & 0x00FFFFFF));
    }
}

void GraphDisplay::DrawLine(OV::UIA::Image& image, const OV::UIA::Rect& visible)
{
    const OV::UIA::Rect& area = graphArea_;
    if (coverage_[1].empty())
        return;
    // A column's coverage is drawn one pixel to its right and is finished
    // only when the next column has spilled into it: the first visible
    // pixel needs the two columns left of it, and the last the one it lies
    // on.
    int64_t first = std::max<int64_t>(int64_t(visible.left) - area.left - 2, 0);
    int64_t last = std::min<int64_t>(int64_t(visible.right) - 1 - area.left, area.Width() - 1);
    if (first > last)
        return;
    for (std::vector<uint8_t>& coverage : coverage_)
        std::fill(coverage.begin(), coverage.end(), uint8_t(0));
    double scale = double(SubPixels) * area.Height();
    // Sub-rows beyond these reach the clamped edge rows with every sub-pixel
    // of the brush, as these do: a wild sample costs no more than the
    // graph's height.
    int64_t lowest = -BrushReach - 1;
    int64_t highest = int64_t(coverage_[1].size() / CoveragePerRow) * SubPixels + BrushReach;
    auto subRow = [&](double position) {
        return std::clamp<int64_t>(SaturatingTruncate(position + 0.5), lowest, highest);
    };
    double previous = scale * samples_[size_t(first > 0 ? first * SamplesPerColumn - 1 : 0)];
    for (int64_t column = first; column <= last; ++column) {
        for (int32_t sub = 0; sub < SubPixels; ++sub) {
            double position = scale * samples_[size_t(column * SamplesPerColumn + sub)];
            int64_t to = subRow(position), from = subRow(previous);
            previous = position;
            if (to == from) {
                Stamp(sub, to);
                continue;
            }
            for (int64_t row = std::min(to, from); row < std::max(to, from); ++row)
                Stamp(sub, row);
        }
        BlendColumn(image, coverage_[0], int64_t(area.left) + column, visible);
        std::swap(coverage_[0], coverage_[1]);
        std::swap(coverage_[1], coverage_[2]);
        std::fill(coverage_[2].begin(), coverage_[2].end(), uint8_t(0));
    }
}

#pragma once
// A curve given as a list of sampled values, five per pixel column of the
// control: each column is drawn as a bar from its first sample, and the
// whole list as an antialiased line over the bars. Sample 0 is the bottom
// of the graph area, 1 its top. It only draws; every message goes to the
// widget library's control handling. Module panels write previews into its
// samples; the envelope editors derive from it and use it as their curve
// renderer. Its record is the control part alone.
//
// The line is supersampled 5 × 5 with a 7 × 7 sub-pixel brush: a line of
// about 1.4 pixels with 26 levels of coverage. A fully covered pixel gets
// alpha 254, so the line always blends. Each pixel of line coverage lands
// one column right of the column whose samples made it, and the last
// column's own coverage is never drawn.

#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <span>
#include <vector>

class GraphDisplay : public OV::VGX::Control {
public:
    static OV::VGX::Control* Create() { return new GraphDisplay; }

    // The most columns and rows the buffers keep; a larger control draws
    // its graph in that much of its top left corner.
    static constexpr int32_t MaxColumns = 65536;
    static constexpr int32_t MaxRows = 65536;
    static constexpr int32_t SamplesPerColumn = 5;

    // New buffers for the new size, every sample zero; the graph area
    // becomes the whole control.
    void SetRect(const OV::UIA::Rect& rect) override;
    // As SetRect does, for the control's rectangle: owners write their
    // samples after attaching.
    void Attach(OV::VGX::Form* form) override;
    // Bars, then the line, for the columns that meet the image's clip (the
    // line's, widened to the columns whose coverage reaches it).
    void Draw(OV::UIA::Image& image) override;

    // Five per column of the control's width. Valid until the next SetRect
    // or Attach.
    std::span<float> GetSamples() { return samples_; }
    // Where bars and line are drawn: the part of the rectangle given that
    // lies inside the control's buffers. SetRect and Attach reset it to the
    // whole control.
    void SetGraphArea(const OV::UIA::Rect& area);
    const OV::UIA::Rect& GetGraphArea() const { return graphArea_; }
    // How every writer stores a value: unipolar 0..1 as 0.98 × v, bipolar
    // −1..1 as 0.52 + 0.46 × v, so that zero lies at 0.52 and the range is
    // 0.06..0.98.
    float StoredValue(float value) const { return bipolar ? 0.52f + 0.46f * value : 0.98f * value; }

    uint32_t fillColor = 0x80457681;
    // Only the colour is used: the alpha comes from the coverage.
    uint32_t lineColor = 0xFF95D4DC;
    // Bars grow from the middle of the graph area instead of its bottom.
    bool bipolar = false;

private:
    // The control's rectangle cut to MaxColumns × MaxRows.
    OV::UIA::Rect BufferRect() const;
    void Reallocate();
    void DrawBars(OV::UIA::Image& image, const OV::UIA::Rect& visible) const;
    void DrawLine(OV::UIA::Image& image, const OV::UIA::Rect& visible);
    // Sets the coverage of a 7 × 7 brush centred on the sub-column and
    // sub-row; sub-column −3 .. 7 spans the previous, current and next
    // column's buffers.
    void Stamp(int32_t subColumn, int64_t subRow);
    // Blends the finished coverage of a column into the image at x.
    void BlendColumn(OV::UIA::Image& image, const std::vector<uint8_t>& coverage, int64_t x,
                     const OV::UIA::Rect& visible) const;

    std::vector<float> samples_;
    // The previous, current and next column's coverage: 25 bytes (5 × 5
    // sub-pixels) per pixel row of the control.
    std::vector<uint8_t> coverage_[3];
    OV::UIA::Rect graphArea_;
};

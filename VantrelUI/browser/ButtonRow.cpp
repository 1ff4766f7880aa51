/*
 * Spreads a row of buttons over a new form width by scaling their recorded widths and starting
 * each button where the one before it ended.
 */
#include "VantrelUI/browser/ButtonRow.h"

#include "vgx/src/Framework/Control.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

int32_t ToPixel(double value)
{
    // Clamped first, because casting an out-of-range double to int32_t is undefined.
    return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

} // namespace

void StretchButtonRow(std::span<OV::VGX::Control* const> buttons, std::span<const int32_t> widths,
                      const ButtonRowLayout& layout, int32_t width, const OV::VGX::Control* closing)
{
    const int64_t margins = int64_t(layout.left) + layout.rightMargin;
    const int64_t room = int64_t(layout.recordedWidth) - margins;
    // No recorded room to share out: the buttons keep their widths.
    const double scale = room > 0 ? double(int64_t(width) - margins) * (1.0 / double(room)) : 1.0;
    int32_t x = layout.left;
    // The unrounded edge is carried along so that rounding errors don't add up: from left 10 at
    // scale 1.5, widths 33 and 33 give edges 59.5 and 109, placed at 60 and 109.
    double run = layout.left;
    for (size_t i = 0; i < buttons.size() && i < widths.size(); ++i) {
        OV::VGX::Control* button = buttons[i];
        if (button == nullptr)
            continue;
        run += double(widths[i]) * scale;
        const int32_t right = button == closing ? ToPixel(double(width) - layout.rightMargin)
                                                : ToPixel(std::trunc(run + 0.5));
        const OV::UIA::Rect& rect = button->GetRect();
        button->SetRect({x, rect.top, right, rect.bottom});
        x = right;
    }
}

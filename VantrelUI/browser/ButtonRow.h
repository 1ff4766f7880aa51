#pragma once
// A row of buttons that stretches with its form: each button keeps its
// recorded share of the room between the row's left edge and its right
// margin, the first starts at the left edge, each starts where the one
// before it ends, so no gap opens, and the closing button ends exactly at
// the right margin.

#include <cstdint>
#include <span>

namespace OV::VGX {
class Control;
}

struct ButtonRowLayout {
    // The left edge of the row's first button, and the form's width less
    // the right edge of its last, at the recorded form width.
    int32_t left = 0;
    int32_t rightMargin = 0;
    int32_t recordedWidth = 0;
};

// Lays the buttons out for a form of the width, each with its recorded
// width scaled; null places are skipped. The closing button (null for
// none) ends at the right margin. Tops and bottoms stay. A row whose
// recorded room was empty keeps the recorded widths.
void StretchButtonRow(std::span<OV::VGX::Control* const> buttons, std::span<const int32_t> widths,
                      const ButtonRowLayout& layout, int32_t width, const OV::VGX::Control* closing);

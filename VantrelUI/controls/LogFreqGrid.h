#pragma once
// The dotted grid behind the filter and EQ response graphs: a logarithmic
// frequency axis of ten octaves, log2(f) from 4.4285 to 14.4285 (about
// 21.5 Hz to 22 kHz), with lines at 20, 30, 40, 50, 100 ... 20000 Hz, a
// centre line and two quarter lines. It only draws; every message goes to
// the widget library's control handling. Its record is the control part
// alone.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>

class LogFreqGrid : public OV::VGX::Control {
public:
    static OV::VGX::Control* Create() { return new LogFreqGrid; }

    void Draw(OV::UIA::Image& image) override;

    uint32_t backgroundColour = 0xFF0C2125;
    uint32_t gridColour = 0xFF325656;
};

// The column of the frequency's line relative to the grid's left edge on a
// grid of the width: 1 + trunc(width × (log2(f) − 4.4285) ÷ 10 + 0.5),
// held to the 32-bit range.
int32_t LogFreqGridColumn(int64_t width, double frequency);

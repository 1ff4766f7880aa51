#pragma once
// A rectangle filled with one colour, blended by its alpha, on layer 4:
// darkens or tints what lies beneath it.
//
// Record after the control part, version 1: the colour.

#include "vgx/src/Framework/Control.h"

#include <cstdint>

namespace OV::VGX {

class ShadeAreaControl : public Control {
public:
    static const char* TypeName() { return "ShadeArea"; }
    static Control* Create() { return new ShadeAreaControl; }

    ShadeAreaControl();

    bool IsTransparent() const override { return colour < 0xFF000000; }
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;

    uint32_t colour = 0xFF800000;
    // The fill is drawn only while set.
    bool shown = true;
};

void RegisterShadeAreaControl();

} // namespace OV::VGX

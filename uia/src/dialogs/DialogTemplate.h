#pragma once
// The layout of a dialog made without a resource, as a dialog template
// records it: a style word, and a position and client size in dialog
// units. The layer's dialog base units are fixed at 8 x 16 pixels, so a
// horizontal unit (a quarter of the base width) and a vertical unit (an
// eighth of the base height) are both 2 pixels.

#include "uia/src/graphics/Geometry.h"
#include "uia/src/windows/WindowParams.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace OV::UIA {

constexpr int32_t DialogBaseUnitX = 8;
constexpr int32_t DialogBaseUnitY = 16;

// Window flags as dialogs read them.
constexpr uint32_t DialogResizable = 0x2;
// A pop-up without caption.
constexpr uint32_t DialogNoCaption = 0x8;
constexpr uint32_t DialogSystemMenu = 0x10;
// Neither the sizing frame nor the modal frame.
constexpr uint32_t DialogNoFrameStyle = 0x80;

// Style bits of dialogs beside the window styles (NativeWindowPeer.h).
constexpr uint32_t DialogStyleModalFrame = 0x80;
constexpr uint32_t DialogStyleCentred = 0x800;

// The longest dialog title in characters; longer ones are cut.
constexpr size_t DialogTitleLimit = 255;

struct DialogTemplate {
    uint32_t style = 0;
    // Relative to the parent's client origin (the screen's without parent).
    int32_t x = 0, y = 0;
    // Of the client area; 100 x 100 units unless a size is given.
    int32_t width = 100, height = 100;
    // Narrow text; empty unless a title is given.
    std::string title;
};

// A given position counts from the parent's client origin (the screen's
// without parent), as the template keeps it. A given size becomes at least
// as many units as hold its pixels, so content sized to it always fits.
DialogTemplate BuildDialogTemplate(const WindowParams& params);

// Pixels and dialog units; conversions to units round toward zero, and
// units stay within the template's 16-bit fields.
int32_t HorizontalDialogUnits(int32_t pixels);
int32_t VerticalDialogUnits(int32_t pixels);
int32_t HorizontalDialogPixels(int32_t units);
int32_t VerticalDialogPixels(int32_t units);

} // namespace OV::UIA

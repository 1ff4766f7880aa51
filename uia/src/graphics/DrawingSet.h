#pragma once
// The drawing objects the window layer shares between its windows: the
// default font and the colour caches of pens and brushes. All drawing goes
// through Image and every font comes from the widget library's resources,
// so nothing looks them up or selects them: only their lifetime is kept,
// from the layer's start-up to its shut-down, each step undone on its own
// after a partial start-up.

#include <cstdint>

namespace OV::UIA {

// A font as the layer describes it.
struct FontDescription {
    const char* face = "";
    int32_t height = 0;
    // Bit 0 bold, bit 1 italic, bit 2 underline, bit 3 never the stock font.
    uint32_t style = 0;
};

// The face name that stands for the system's stock proportional font
// (compared exactly, letter case included).
constexpr const char* StockFontFace = "ANSI Var";

// Whether a description names the stock font rather than one to create.
bool IsStockFont(const FontDescription& font);

// Start-up step: the default font, the stock one. Repeating it changes
// nothing.
bool CreateDefaultFont();
// Start-up step: the pen and brush caches, empty.
bool CreateDrawingCaches();
// Shut-down steps, each harmless when its start-up step did not run, so
// any partial start-up and a second shut-down are safe.
void ReleaseDrawingCaches();
void ReleaseDefaultFont();

bool HasDefaultFont();
bool HasDrawingCaches();

} // namespace OV::UIA

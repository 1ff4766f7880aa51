/*
 * Holds two file-wide flags that the start-up steps set and the release steps clear.
 */
#include "uia/src/graphics/DrawingSet.h"

#include <cstring>

namespace OV::UIA {

namespace {

bool defaultFont = false;
bool drawingCaches = false;

} // namespace

bool IsStockFont(const FontDescription& font)
{
    // Style bit 3 rules out even the stock face, and the null test must come before strcmp.
    return (font.style & 0x8) == 0 && font.face != nullptr && std::strcmp(font.face, StockFontFace) == 0;
}

bool CreateDefaultFont()
{
    defaultFont = IsStockFont({StockFontFace, 0, 0});
    return defaultFont;
}

bool CreateDrawingCaches()
{
    drawingCaches = true;
    return true;
}

void ReleaseDrawingCaches() { drawingCaches = false; }

void ReleaseDefaultFont() { defaultFont = false; }

bool HasDefaultFont() { return defaultFont; }
bool HasDrawingCaches() { return drawingCaches; }

} // namespace OV::UIA

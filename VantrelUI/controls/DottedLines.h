#pragma once
// Dotted lines of the custom controls: a point on every second pixel,
// starting at the line's first pixel, each point blended as the image's
// fills blend. Only the points that fall inside the image and its clip are
// visited, so a line of any length costs what it shows.

#include "uia/src/Image.h"

#include <cstdint>

// From (x, y) rightward over length pixels.
void DrawDottedHorizontalLine(OV::UIA::Image& image, int32_t x, int32_t y, int64_t length, uint32_t colour);
// From (x, y) downward over length pixels.
void DrawDottedVerticalLine(OV::UIA::Image& image, int32_t x, int32_t y, int64_t length, uint32_t colour);

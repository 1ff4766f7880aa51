#pragma once
// Dotted lines of the custom controls: a point on every second pixel (or
// every spacing-th), starting at the line's first pixel, each point blended
// into the image as a one-pixel fill. Only the points that fall inside the image and its clip
// are visited, so a line of any length costs no more than the visible part.
// Coordinates and lengths are 64-bit so that a line from a rectangle at the
// ends of the 32-bit range cannot overflow.

#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/Image.h"

#include <cstdint>

// The part of the drawing coordinates where a pixel shows: the image, cut
// to the clip when clipping is on.
OV::UIA::Rect VisibleArea(const OV::UIA::Image& image);

// A spacing below 1 draws nothing.
void DrawDottedHorizontalLine(OV::UIA::Image& image, int64_t x, int64_t y, int64_t length, uint32_t colour,
                              int32_t spacing = 2);
void DrawDottedVerticalLine(OV::UIA::Image& image, int64_t x, int64_t y, int64_t length, uint32_t colour,
                            int32_t spacing = 2);

#pragma once
// TrueType text as Pillow draws it, and the same measures taken from an
// image the program drew into, for the font tests.

#include "uia/src/graphics/Image.h"

#include <string>
#include <vector>

// Debian's DejaVu Sans, the face the module embeds.
constexpr const char* DejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Runs a script with the oracle module truetype_text imported.
std::string RunTrueTypeOracle(const std::string& call);

struct TextInk {
    // Where any coverage fell, right and bottom exclusive.
    int left = 0, top = 0, right = 0, bottom = 0;
    // The sum of the coverage levels, 0..255 each.
    long long coverage = 0;
};

// Black text drawn over white: a pixel's coverage is how far its red
// component went down.
TextInk InkOnWhite(const OV::UIA::Image& image);
// Pillow's ink for the Windows-1252 text in the face at path, one per
// size, each advance rounded up to a whole pixel, the line's top at (x, y).
// The coverage is that of the unhinted outlines (see truetype_text.py).
std::vector<TextInk> PillowInk(const std::string& path, const std::vector<int>& sizes, const std::string& text, int x,
                               int y, int width, int height);
// Ink box within a pixel of Pillow's, total coverage within 2 %.
void ExpectInkLikePillow(const TextInk& ours, const TextInk& pillow);

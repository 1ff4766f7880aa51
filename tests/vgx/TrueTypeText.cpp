/*
 * Obtains reference ink from Pillow through a Python script and measures the same quantities in an
 * image the program drew, so that the two can be compared within tolerances. Requests travel as
 * Python source text and answers come back as numbers separated by white space.
 */
#include "tests/vgx/TrueTypeText.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <sstream>

std::string RunTrueTypeOracle(const std::string& call)
{
    return RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                     "import truetype_text\ntruetype_text." +
                     call + "\n");
}

TextInk InkOnWhite(const OV::UIA::Image& image)
{
    // The edges start inverted so that the first inked pixel sets all four; a blank image keeps
    // these values and coverage 0.
    TextInk ink{INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0};
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Alpha is ignored, as blended pixels lose theirs. A red of 64 counts as 191.
            int level = 255 - int(image.PixelAt(x, y) >> 16 & 0xFF);
            if (level == 0)
                continue;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
            ink.coverage += level;
        }
    return ink;
}

std::vector<TextInk> PillowInk(const std::string& path, const std::vector<int>& sizes, const std::string& text, int x,
                               int y, int width, int height)
{
    std::ostringstream call;
    call << "sentence('" << path << "', [";
    for (int size : sizes)
        call << size << ",";
    call << "], [";
    // Through a signed char, 0xF6 would be sent as -10 instead of 246.
    for (unsigned char byte : text)
        call << int(byte) << ",";
    call << "], " << x << ", " << y << ", " << width << ", " << height << ")";
    std::istringstream answer(RunTrueTypeOracle(call.str()));
    std::vector<TextInk> inks(sizes.size());
    for (TextInk& ink : inks)
        answer >> ink.left >> ink.top >> ink.right >> ink.bottom >> ink.coverage;
    EXPECT_FALSE(answer.fail());
    return inks;
}

void ExpectInkLikePillow(const TextInk& ours, const TextInk& pillow)
{
    EXPECT_NEAR(ours.left, pillow.left, 1);
    EXPECT_NEAR(ours.top, pillow.top, 1);
    EXPECT_NEAR(ours.right, pillow.right, 1);
    EXPECT_NEAR(ours.bottom, pillow.bottom, 1);
    // The tolerance scales with Pillow's sum: 5000 allows a difference of 100.
    EXPECT_NEAR(double(ours.coverage), double(pillow.coverage), 0.02 * double(pillow.coverage));
}

/*
 * Runs random fills, image copies and bordered pictures through Image and compares each result
 * with a numpy model of the same operation. Each case is recorded twice, as a text line for the
 * model and as a closure for Image, and the two lists must stay in the same order. The start
 * images and the text go to a scratch folder, the Python model leaves one expected image per case
 * there, and the closures are then replayed, each on a fresh copy of the start image.
 */
#include "tests/support/Commands.h"
#include "uia/src/graphics/Image.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using OV::UIA::Image;
using OV::UIA::Rect;

namespace {

// Writes the lowest byte of each pixel first by shifting, so the files are the same whatever the
// machine's byte order: 0xAARRGGBB becomes BB GG RR AA.
std::string Raw(const Image& image)
{
    std::string bytes(size_t(image.GetWidth()) * image.GetHeight() * 4, '\0');
    for (size_t i = 0; i < bytes.size() / 4; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = char((image.GetPixels()[i] >> (8 * b)) & 0xFF);
    return bytes;
}

uint32_t RandomPixel(std::mt19937& random)
{
    // Alpha 0 and 255 as often as the values between.
    uint32_t word = random();
    switch (word % 3) {
    case 0:
        return word & 0x00FFFFFF;
    case 1:
        return word | 0xFF000000;
    default:
        return word;
    }
}

// One bordered drawing with the picture settings it needs. Bit 1 of flags turns on the top and
// bottom borders and bit 2 the left and right ones. The update rectangle is passed on when
// hasUpdate is set, and frame may lie past count.
struct BorderedCase {
    Rect dest;
    bool hasUpdate;
    Rect update;
    int frame, count, layout, flags, top, bottom, left, right;
    bool alpha;
};

} // namespace

// Fills, alpha copies and bordered pictures against numpy models of the
// formulas, word for word.
TEST(ImageModel, BlendsAndBorderedPicturesMatchTheModel)
{
    // A fixed seed gives the same cases on every run, so a failing case number can be found again.
    // Adding or moving a call to random changes all the values after it.
    std::mt19937 random(1779);
    Image start;
    ASSERT_TRUE(start.Resize(41, 29, true));
    for (int i = 0; i < 41 * 29; ++i)
        start.GetPixels()[i] = random() | 0xFF000000;
    Image picture;
    ASSERT_TRUE(picture.Resize(24, 18, true));
    for (int i = 0; i < 24 * 18; ++i)
        picture.GetPixels()[i] = RandomPixel(random);

    std::ostringstream cases;
    // The first line gives the target's size and then the picture's; the replay below has to skip
    // it.
    cases << "41 29 24 18\n";
    std::vector<std::function<void(Image&)>> draws;
    for (int n = 0; n < 40; ++n) {
        int x = int(random() % 50) - 5, y = int(random() % 36) - 4, w = int(random() % 30), h = int(random() % 20);
        // From n = 20 on the alpha follows n, and bits beyond the word drop out of the shift: 20
        // gives 247, 21 gives 259, which becomes 3, and 39 ends at 219.
        uint32_t colour = n < 20 ? RandomPixel(random) : (random() & 0xFFFFFF) | uint32_t(n * 12 + 7) << 24;
        cases << "fill " << x << ' ' << y << ' ' << w << ' ' << h << ' ' << colour << '\n';
        draws.push_back([=](Image& image) { image.FillRect(x, y, w, h, colour); });
    }
    for (int n = 0; n < 20; ++n) {
        int x = int(random() % 50) - 5, y = int(random() % 36) - 4, w = int(random() % 26), h = int(random() % 20);
        // The source corner may be the picture's last pixel while the block is up to 25 wide, so
        // copies reaching past the picture's edge are included.
        int sx = int(random() % 24), sy = int(random() % 18);
        bool alpha = n % 4 != 0;
        cases << "blit " << x << ' ' << y << ' ' << w << ' ' << h << ' ' << sx << ' ' << sy << ' ' << alpha << '\n';
        // The picture is shared by reference and changed when the closure runs, not when it is
        // recorded, so each closure first sets the alpha flag it needs.
        draws.push_back([=, &picture](Image& image) {
            picture.SetHasAlpha(alpha);
            image.DrawImage(x, y, w, h, picture, sx, sy);
        });
    }
    std::vector<BorderedCase> bordered = {
        // At the frame's own size: the frame once.
        {{3, 2, 15, 20}, false, {}, 1, 3, 1, 3, 2, 2, 3, 3, true},
        // Larger: edges and middle repeated, last tiles cut.
        {{1, 1, 40, 27}, false, {}, 0, 2, 2, 3, 2, 1, 3, 4, true},
        {{-6, -3, 37, 33}, true, {4, 5, 30, 22}, 2, 3, 1, 3, 1, 2, 4, 2, false},
        // Narrower and lower than the borders together.
        {{5, 5, 9, 7}, true, {0, 0, 41, 29}, 1, 2, 2, 3, 2, 2, 3, 3, true},
        // Only one pair of borders.
        {{2, 3, 38, 12}, false, {}, 0, 3, 1, 2, 2, 2, 5, 1, true},
        {{2, 3, 20, 28}, false, {}, 1, 3, 1, 1, 2, 1, 5, 1, true},
        // No borders: the frame once, unscaled, inside the update rectangle.
        {{4, 4, 30, 30}, true, {6, 5, 12, 9}, 1, 2, 2, 0, 0, 0, 0, 0, true},
        {{-2, 7, 30, 30}, false, {}, 5, 3, 1, 0, 0, 0, 0, 0, false},
    };
    for (const BorderedCase& c : bordered) {
        cases << "bordered " << c.dest.left << ' ' << c.dest.top << ' ' << c.dest.right << ' ' << c.dest.bottom << ' '
              << c.hasUpdate << ' ' << c.update.left << ' ' << c.update.top << ' ' << c.update.right << ' '
              << c.update.bottom << ' ' << c.frame << ' ' << c.count << ' ' << c.layout << ' ' << c.flags << ' '
              << c.top << ' ' << c.bottom << ' ' << c.left << ' ' << c.right << ' ' << c.alpha << '\n';
        // Settings stay on the shared picture from one case to the next, so all of them are set
        // here, also those that are off or 0.
        draws.push_back([c, &picture](Image& image) {
            picture.SetHasAlpha(c.alpha);
            picture.SetFrameCount(c.count);
            picture.SetFrameLayout(c.layout);
            picture.SetTopBottomBorders(c.flags & 1);
            picture.SetLeftRightBorders(c.flags & 2);
            picture.SetTopBorder(c.top);
            picture.SetBottomBorder(c.bottom);
            picture.SetLeftBorder(c.left);
            picture.SetRightBorder(c.right);
            image.DrawBorderedPicture(c.dest, picture, c.frame, c.hasUpdate ? &c.update : nullptr);
        });
    }

    std::string folder = ProcessScratchFile("image_model");
    RunCommand("mkdir -p " + folder);
    WriteBytes(folder + "/target.raw", Raw(start));
    WriteBytes(folder + "/picture.raw", Raw(picture));
    WriteBytes(folder + "/cases.txt", cases.str());
    RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
              "import image_model\nimage_model.run('" +
              folder + "')\n");

    // Read again to show the text of the failing case in the trace.
    std::istringstream lines(cases.str());
    std::string line;
    std::getline(lines, line);
    for (size_t n = 0; n < draws.size(); ++n) {
        std::getline(lines, line);
        SCOPED_TRACE(line);
        Image target;
        ASSERT_TRUE(target.Resize(41, 29, true));
        std::memcpy(target.GetPixels(), start.GetPixels(), 41 * 29 * 4);
        draws[n](target);
        EXPECT_FALSE(target.IsClipping());
        // The number in the file name is the position in draws, which ties each closure to its
        // line of the text.
        std::string expected = ReadBytes(folder + "/expected" + std::to_string(n) + ".raw");
        std::string got = Raw(target);
        // Must hold before the loop, as compare throws for a position past the end of the string.
        ASSERT_EQ(got.size(), expected.size());
        int wrong = 0;
        // Wrong pixels are all counted, but just the first three are reported with their position,
        // to keep a broken case readable.
        for (size_t i = 0; i < got.size() / 4; ++i)
            if (got.compare(4 * i, 4, expected, 4 * i, 4) != 0 && wrong++ < 3)
                ADD_FAILURE() << "pixel (" << i % 41 << ", " << i / 41 << ")";
        EXPECT_EQ(wrong, 0);
    }
}

#pragma once
// What the region tests share: plain rectangles, a pixel-set model to check
// regions against, random rectangle sets, and a check of the rules every
// region's rectangle list keeps.

#include "gp/src/Screen/Region.h"

#include <gtest/gtest.h>

#include <bitset>
#include <ostream>
#include <random>
#include <vector>

namespace RegionTesting {

struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& rect);

// The region's rectangles: its nodes, its box alone, or none when empty.
std::vector<Rect> RectsOf(const OV::GP::Region& region);

// Every pixel of a fixed window; the tests keep their rectangles inside it.
class PixelSet {
public:
    static constexpr int Min = -64;
    static constexpr int Max = 96;
    static constexpr int Side = Max - Min;

    void Add(const Rect& rect);
    bool Has(int x, int y) const { return bits_[Index(x, y)]; }
    int CountIn(const Rect& rect) const;
    PixelSet Shifted(int dx, int dy) const;

    PixelSet operator|(const PixelSet& other) const { return PixelSet(bits_ | other.bits_); }
    PixelSet operator&(const PixelSet& other) const { return PixelSet(bits_ & other.bits_); }
    PixelSet operator-(const PixelSet& other) const { return PixelSet(bits_ & ~other.bits_); }
    bool operator==(const PixelSet& other) const { return bits_ == other.bits_; }

private:
    using Bits = std::bitset<Side * Side>;
    PixelSet() = default;
    explicit PixelSet(const Bits& bits) : bits_(bits) {}
    static int Index(int x, int y) { return (y - Min) * Side + (x - Min); }
    friend PixelSet PixelsOf(const std::vector<Rect>& rects);

    Bits bits_;
};

PixelSet PixelsOf(const std::vector<Rect>& rects);
inline PixelSet PixelsOf(const OV::GP::Region& region) { return PixelsOf(RectsOf(region)); }
// Names the first pixel where the two differ.
testing::AssertionResult SamePixels(const PixelSet& actual, const PixelSet& expected);

// The answer TestRect should give, counted from the pixels.
int ExpectedTestRect(const PixelSet& pixels, const Rect& rect);

// Links, count, banding, ordering, merging and box of the region.
testing::AssertionResult IsWellFormed(const OV::GP::Region& region);

// Up to `maximum` rectangles, some empty, with edges often on a coarse grid
// so that rectangles touch, share edges and leave holes. Coordinates stay in
// [-16, 64].
std::vector<Rect> RandomRects(std::mt19937& random, int maximum);
Rect RandomRect(std::mt19937& random);
// The region is set to the union of the rectangles, one at a time.
void Build(OV::GP::Region& region, const std::vector<Rect>& rects);

} // namespace RegionTesting

/*
 * Keeps a block of 32-bit pixels and draws lines, rectangles and copied blocks into it. The
 * drawing calls take coordinates relative to origin_, cut their shape to DrawableArea and add the
 * origin only when a pixel address is formed, so FillClipped and the blit need no bounds checks of
 * their own. Resize has to succeed before anything can be drawn, because an image of size 0 × 0
 * has an empty drawable area. Filled shapes go through fill_ and copies through blit_, both set by
 * SelectRoutines. ClipScope narrows the clip for a while and restores it together with the origin.
 */
#include "uia/src/graphics/Image.h"

#include "gp/src/Common/SystemInfo.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace OV::UIA {

namespace {

// Room before the pixels for a bitmap header when the image is presented.
constexpr int64_t HeaderBytes = 40;
// The pixels start on a cache line, so that block stores stay aligned.
constexpr uintptr_t PixelAlignment = 64;

int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// (x, y, x + width, y + height) without overflow.
Rect SpanRect(int32_t x, int32_t y, int64_t width, int64_t height)
{
    return {x, y, Saturate(x + width), Saturate(y + height)};
}

// Rectangles that do not meet give left >= right or top >= bottom, so callers test IsEmpty before
// they use the result.
Rect Intersect(const Rect& a, const Rect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Works on sorted edges and swaps them back at the end. With rect running from 10 to -5 across and
// an area from 0 to 8, the sorted span -5..10 becomes 0..8, cutX is -5, and rect returns as left
// 8, right 0. When nothing is left both cuts are 0 and rect stays sorted but uncut.
bool ClipAgainst(Rect& rect, const Rect& area, int32_t& cutX, int32_t& cutY)
{
    bool swapX = rect.left > rect.right;
    bool swapY = rect.top > rect.bottom;
    if (swapX)
        std::swap(rect.left, rect.right);
    if (swapY)
        std::swap(rect.top, rect.bottom);
    cutX = 0;
    cutY = 0;
    Rect clipped = Intersect(rect, area);
    if (clipped.IsEmpty())
        return false;
    cutX = rect.left - clipped.left;
    cutY = rect.top - clipped.top;
    rect = clipped;
    if (swapX)
        std::swap(rect.left, rect.right);
    if (swapY)
        std::swap(rect.top, rect.bottom);
    return true;
}

} // namespace

Image::Image()
{
    ResetClip();
    SelectRoutines();
}

Image::~Image() = default;

bool Image::Allocate(int32_t width, int32_t height, bool shrink)
{
    // Refused before the byte count is formed, which may not fit 64 bits.
    if (width < 0 || height < 0 || (width > 0 && height > MaxImagePixels / width)) {
        storage_.reset();
        pixels_ = nullptr;
        width_ = height_ = 0;
        storageSize_ = 0;
        return false;
    }
    int64_t needed = int64_t(width) * 4 * height + HeaderBytes;
    // A block that is large enough is kept unless shrink is set. The first call always allocates,
    // since needed is at least HeaderBytes while storageSize_ is 0, so even a 0 × 0 image gets
    // storage.
    if (storageSize_ != needed && (needed > storageSize_ || shrink)) {
        // The old block goes before the new one is requested, so the two never exist together and
        // the old pixels are lost even if the request fails. Resize sets the size again after
        // success.
        storage_.reset();
        pixels_ = nullptr;
        width_ = height_ = 0;
        storageSize_ = 0;
        storage_.reset(new (std::nothrow) unsigned char[size_t(needed) + PixelAlignment]);
        if (!storage_)
            return false;
        storageSize_ = needed;
        // Rounds up to the next multiple of 64 after the header room: a block at address 16 gives
        // 16 + 40 = 56, hence 64. Rounding adds at most 63 bytes, which the extra PixelAlignment
        // in the request covers.
        uintptr_t start = reinterpret_cast<uintptr_t>(storage_.get()) + HeaderBytes;
        start = (start + PixelAlignment - 1) & ~(PixelAlignment - 1);
        pixels_ = reinterpret_cast<uint32_t*>(start);
    }
    return storage_ != nullptr;
}

bool Image::Resize(int32_t width, int32_t height, bool shrink)
{
    if (!Allocate(width, height, shrink))
        return false;
    width_ = width;
    height_ = height;
    origin_ = {};
    ResetClip();
    return true;
}

void Image::SelectRoutines(uint32_t features)
{
    fill_ = SelectFill(features);
    blit_ = BlitGeneric;
}

void Image::SelectRoutines() { SelectRoutines(OV::GP::SystemInfo.featureFlags); }

int32_t Image::GetFrameWidth() const
{
    if (GetFrameLayout() == FramesStacked)
        return width_;
    // A count of 0 means one frame. The division drops the remainder: a width of 100 with 3 frames
    // gives 33, and the last column belongs to no frame.
    uint32_t count = GetFrameCount() == 0 ? 1u : uint32_t(GetFrameCount());
    return int32_t(uint32_t(width_) / count);
}

int32_t Image::GetFrameHeight() const
{
    if (GetFrameLayout() != FramesStacked)
        return height_;
    uint32_t count = GetFrameCount() == 0 ? 1u : uint32_t(GetFrameCount());
    return int32_t(uint32_t(height_) / count);
}

void Image::ResetClip()
{
    clipping_ = false;
    clip_ = {0, 0, width_, height_};
}

void Image::SetClipRect(const Rect& rect)
{
    // The image's extent in drawing coordinates, without its negative part. For a width of 100, an
    // origin of 10 gives 0..90 and an origin of -20 gives 20..120.
    Rect inside{std::max(-origin_.x, 0), std::max(-origin_.y, 0), Saturate(int64_t(width_) - origin_.x),
                Saturate(int64_t(height_) - origin_.y)};
    clip_ = Intersect(rect, inside);
    // An empty clip still switches clipping on, so nothing is drawn, rather than everything.
    if (clip_.IsEmpty())
        clip_ = {};
    clipping_ = true;
}

void Image::SetOrigin(Point origin)
{
    if (!clipping_) {
        origin_ = origin;
        return;
    }
    // Moves the clip against the origin so that it covers the same pixels. When the origin goes
    // from 10 to 30, a left edge of 50 becomes 30, which is column 60 both times.
    int64_t dx = int64_t(origin_.x) - origin.x;
    int64_t dy = int64_t(origin_.y) - origin.y;
    Rect shifted{Saturate(clip_.left + dx), Saturate(clip_.top + dy), Saturate(clip_.right + dx),
                 Saturate(clip_.bottom + dy)};
    // The new origin must be in place first, because SetClipRect reads it. What lands at negative
    // coordinates is cut off there, and moving the origin back does not bring it back.
    origin_ = origin;
    SetClipRect(shifted);
}

bool Image::ClipRectangle(Rect& rect, int32_t& cutX, int32_t& cutY) const
{
    return ClipAgainst(rect, clip_, cutX, cutY);
}

Rect Image::DrawableArea() const
{
    // Unlike SetClipRect this keeps negative coordinates, so with clipping off the pixels left of
    // and above the origin can be drawn on.
    Rect image{Saturate(-int64_t(origin_.x)), Saturate(-int64_t(origin_.y)), Saturate(int64_t(width_) - origin_.x),
               Saturate(int64_t(height_) - origin_.y)};
    return clipping_ ? Intersect(image, clip_) : image;
}

bool Image::ClipToDrawable(Rect& rect, int32_t& cutX, int32_t& cutY) const
{
    // A negative width or height comes back from ClipAgainst still reversed. The second test
    // rejects it, so callers go on only with a rectangle that covers pixels.
    return ClipAgainst(rect, DrawableArea(), cutX, cutY) && !rect.IsEmpty();
}

void Image::FillClipped(const Rect& rect, uint32_t colour)
{
    // The rectangle must be non-empty and lie inside DrawableArea, as neither this address nor the
    // fill is checked against the storage.
    uint32_t* first = &PixelAt(rect.left + origin_.x, rect.top + origin_.y);
    fill_(first, width_, rect.Width(), rect.Height(), colour);
}

void Image::PutPixel(int32_t x, int32_t y, uint32_t colour) { PutSolid(PixelAt(x + origin_.x, y + origin_.y), colour); }

void Image::DrawVerticalLine(int32_t x, int32_t y, int32_t length, uint32_t colour)
{
    Rect rect = SpanRect(x, y, 1, length);
    int32_t cutX, cutY;
    if (ClipToDrawable(rect, cutX, cutY))
        FillClipped(rect, colour);
}

void Image::DrawHorizontalLine(int32_t x, int32_t y, int32_t length, uint32_t colour)
{
    Rect rect = SpanRect(x, y, length, 1);
    int32_t cutX, cutY;
    if (ClipToDrawable(rect, cutX, cutY))
        FillClipped(rect, colour);
}

void Image::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    Rect rect = SpanRect(x, y, width, height);
    int32_t cutX, cutY;
    if (ClipToDrawable(rect, cutX, cutY))
        FillClipped(rect, colour);
}

void Image::DrawRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour)
{
    Rect whole = SpanRect(x, y, width, height);
    Rect cut = whole;
    int32_t cutX, cutY;
    if (!ClipToDrawable(cut, cutX, cutY))
        return;
    // Each side only where it survived the clip, and no pixel twice.
    if (cut.top == whole.top)
        FillClipped({cut.left, cut.top, cut.right, cut.top + 1}, colour);
    if (height > 1 && cut.bottom == whole.bottom)
        FillClipped({cut.left, cut.bottom - 1, cut.right, cut.bottom}, colour);
    // With two rows or fewer the top and bottom edges are the whole outline.
    if (height <= 2)
        return;
    // The sides leave out the first and last row, which are already drawn. A 5 × 4 outline is 5 +
    // 5 pixels for the rows and 2 + 2 for the sides, 14 in all.
    int32_t top = std::max(cut.top, whole.top + 1);
    int32_t bottom = std::min(cut.bottom, whole.bottom - 1);
    if (top >= bottom)
        return;
    if (cut.left == whole.left)
        FillClipped({cut.left, top, cut.left + 1, bottom}, colour);
    if (width > 1 && cut.right == whole.right)
        FillClipped({cut.right - 1, top, cut.right, bottom}, colour);
}

void Image::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    Rect area = DrawableArea();
    if (area.IsEmpty())
        return;
    // The far edges are exclusive, hence the + 1. This rejects lines that miss the area before any
    // step is worked out.
    Rect box{std::min(x0, x1), std::min(y0, y1), Saturate(int64_t(std::max(x0, x1)) + 1),
             Saturate(int64_t(std::max(y0, y1)) + 1)};
    if (Intersect(box, area).IsEmpty())
        return;
    // The walk steps along the major axis (y when the line is at least as
    // steep as a diagonal) and moves on the minor one as Bresenham's error
    // term says. The end point is step `steps`, never drawn.
    const int64_t dx = std::abs(int64_t(x1) - x0);
    const int64_t dy = std::abs(int64_t(y1) - y0);
    const bool steep = dy >= dx;
    const int64_t steps = steep ? dy : dx;
    const int64_t across = steep ? dx : dy;
    if (steps == 0)
        return;
    const int64_t majorStart = steep ? y0 : x0;
    const int64_t minorStart = steep ? x0 : y0;
    const int64_t majorStep = (steep ? y1 >= y0 : x1 >= x0) ? 1 : -1;
    const int64_t minorStep = (steep ? x1 >= x0 : y1 >= y0) ? 1 : -1;
    const int64_t low = steep ? area.top : area.left;
    const int64_t high = steep ? area.bottom : area.right;
    // Only the steps whose major coordinate lies in the area can draw; a
    // line from far away starts there instead of walking up to it.
    int64_t first = std::max<int64_t>(0, majorStep > 0 ? low - majorStart : majorStart - (high - 1));
    int64_t last = std::min(steps, majorStep > 0 ? high - majorStart : majorStart - low + 1);
    if (first >= last)
        return;
    // The walk's state at step k in closed form: the minor axis has moved
    // floor((2·across·k + steps) / (2·steps)) times, and the error term is
    // 2·across·(k + 1) − steps − 2·steps·moves. The products need 66 bits.
    using Wide = __int128;
    // For (0, 0) to (5, 2), steps is 5 and across is 2. Step 3 gives moves = 17 / 10 = 1 and error
    // = 16 - 5 - 10 = 1, the same as walking there from step 0; the rows drawn are 0, 0, 1, 1, 2.
    int64_t moves = int64_t((Wide(2) * across * first + steps) / (Wide(2) * steps));
    int64_t error = int64_t(Wide(2) * across * (first + 1) - steps - Wide(2) * steps * moves);
    const int64_t minorLow = steep ? area.left : area.top;
    const int64_t minorHigh = steep ? area.right : area.bottom;
    bool entered = false;
    for (int64_t k = first; k < last; ++k) {
        int64_t major = majorStart + majorStep * k;
        int64_t minor = minorStart + minorStep * moves;
        if (minor >= minorLow && minor < minorHigh) {
            entered = true;
            if (steep)
                PutPixel(int32_t(minor), int32_t(major), colour);
            else
                PutPixel(int32_t(major), int32_t(minor), colour);
        } else if (entered) {
            // A straight segment crosses a rectangle in one run.
            return;
        }
        // Prepares step k + 1 after step k is drawn, so error already speaks of the next pixel.
        if (error >= 0) {
            ++moves;
            error -= 2 * steps;
        }
        error += 2 * across;
    }
}

void Image::DrawImage(int32_t x, int32_t y, int32_t width, int32_t height, const Image& source, int32_t sourceX,
                      int32_t sourceY)
{
    Rect rect = SpanRect(x, y, width, height);
    int32_t cutX, cutY;
    if (!ClipToDrawable(rect, cutX, cutY) || source.pixels_ == nullptr)
        return;
    // Source position in the source's storage, moved with the cut edges.
    int64_t left = int64_t(sourceX) - cutX + source.origin_.x;
    int64_t top = int64_t(sourceY) - cutY + source.origin_.y;
    int64_t right = left + rect.Width();
    int64_t bottom = top + rect.Height();
    // The block is cut to the source image as well; the target moves along.
    int64_t skipX = std::max<int64_t>(0, -left);
    int64_t skipY = std::max<int64_t>(0, -top);
    right = std::min<int64_t>(right, source.width_);
    bottom = std::min<int64_t>(bottom, source.height_);
    left += skipX;
    top += skipY;
    if (left >= right || top >= bottom)
        return;
    const int64_t targetX = rect.left + skipX + origin_.x;
    const int64_t targetY = rect.top + skipY + origin_.y;
    uint32_t* target = &PixelAt(int32_t(targetX), int32_t(targetY));
    const uint32_t* from = source.pixels_ + top * source.width_ + left;
    const int32_t blockWidth = int32_t(right - left);
    const int32_t blockHeight = int32_t(bottom - top);
    // Two blocks of equal size overlap only when both offsets are smaller than the block.
    if (&source == this && std::abs(targetX - left) < blockWidth && std::abs(targetY - top) < blockHeight) {
        // A copy within one image takes the block as it was before the
        // copy: the blend reads each source pixel once, unaltered.
        std::vector<uint32_t> block(size_t(blockWidth) * size_t(blockHeight));
        for (int32_t row = 0; row < blockHeight; ++row)
            std::copy_n(from + int64_t(row) * width_, blockWidth, block.data() + int64_t(row) * blockWidth);
        blit_(target, width_, block.data(), blockWidth, blockWidth, blockHeight, source.HasAlpha());
        return;
    }
    blit_(target, width_, from, source.width_, blockWidth, blockHeight, source.HasAlpha());
}

void Image::FlipVertical()
{
    // The middle row of an odd height stays: 5 rows swap 0 with 4 and 1 with 3.
    for (int32_t y = 0; y < height_ / 2; ++y)
        std::swap_ranges(pixels_ + int64_t(y) * width_, pixels_ + int64_t(y + 1) * width_,
                         pixels_ + int64_t(height_ - 1 - y) * width_);
}

void Image::TakePixels(Image& other)
{
    storage_ = std::move(other.storage_);
    // Moving the owner does not move the heap block, so the aligned pointer into it stays valid.
    // Picture attributes are not carried over.
    pixels_ = std::exchange(other.pixels_, nullptr);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    storageSize_ = std::exchange(other.storageSize_, 0);
    origin_ = {};
    ResetClip();
}

ClipScope::ClipScope(Image& image, const Rect& area)
    : image_(image), origin_(image.GetOrigin()), clipping_(image.IsClipping()), clip_(image.GetClipRect())
{
    // SetClipRect replaces the clip instead of narrowing it, so the earlier clip is intersected
    // here. If the two do not meet, the clip becomes empty and nothing is drawn.
    image.SetClipRect(clipping_ ? Rect{std::max(area.left, clip_.left), std::max(area.top, clip_.top),
                                       std::min(area.right, clip_.right), std::min(area.bottom, clip_.bottom)}
                                : area);
}

ClipScope::~ClipScope()
{
    // The origin comes first, because the saved clip is relative to it and SetClipRect cuts
    // against the origin then in force.
    image_.SetOrigin(origin_);
    if (clipping_)
        image_.SetClipRect(clip_);
    else
        image_.ResetClip();
}

} // namespace OV::UIA

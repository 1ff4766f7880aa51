/*
 * Keeps a 32-bit pixel image in one allocation and draws lines, rectangles and other images into
 * it. Callers give coordinates relative to the origin; shapes are cut to the drawable area in
 * those same coordinates, and the origin is added only when storage is addressed. The clip is
 * relative to the origin too, so moving the origin has to shift it. Fills and blits go through
 * routine pointers that the constructor sets before anything can be drawn.
 */
#include "uia/src/Image.h"

#include "gp/src/Common/SystemInfo.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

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

Rect Intersect(const Rect& a, const Rect& b)
{
    // Disjoint rectangles come out with a right edge at or before the left, or a bottom at or
    // before the top, so callers test the result with IsEmpty.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// A mirrored rectangle is put in order for the cut and mirrored again afterwards. Without overlap
// the answer is false and both cuts are 0.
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
    // Zero or negative: a left edge of 10 cut to an area starting at 20 gives -10. DrawImage
    // subtracts this to move its source position forward.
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

// Makes room only; Resize sets the size afterwards. A block that is large enough is reused unless
// shrink asks for an exact fit. The old block is freed before the new one is requested, so a
// failure leaves the image empty, and old pixels do not survive a new block.
bool Image::Allocate(int32_t width, int32_t height, bool shrink)
{
    if (width < 0 || height < 0) {
        storage_.reset();
        pixels_ = nullptr;
        width_ = height_ = 0;
        storageSize_ = 0;
        return false;
    }
    int64_t needed = int64_t(width) * 4 * height + HeaderBytes;
    if (storageSize_ != needed && (needed > storageSize_ || shrink)) {
        storage_.reset();
        pixels_ = nullptr;
        width_ = height_ = 0;
        storageSize_ = 0;
        storage_.reset(new (std::nothrow) unsigned char[size_t(needed) + PixelAlignment]);
        if (!storage_)
            return false;
        storageSize_ = needed;
        uintptr_t start = reinterpret_cast<uintptr_t>(storage_.get()) + HeaderBytes;
        // Rounds up to a multiple of 64: a block at 4112 gives 4152 after the header room, then
        // 4160. This moves the start by at most 63 bytes, which the extra PixelAlignment bytes
        // cover.
        start = (start + PixelAlignment - 1) & ~(PixelAlignment - 1);
        pixels_ = reinterpret_cast<uint32_t*>(start);
    }
    return storage_ != nullptr;
}

// A reused block keeps its old bytes, now read with the new row width, so callers should not
// expect a cleared or preserved picture.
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
    // No frames count as one, which avoids a division by zero. A remainder is dropped: 100 pixels
    // in 3 frames give 33 each.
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
    // With clipping_ off, DrawableArea ignores clip_, while ClipRectangle still reads it.
    clipping_ = false;
    clip_ = {0, 0, width_, height_};
}

void Image::SetClipRect(const Rect& rect)
{
    // The image's extent as seen from the origin: a width of 100 under an origin x of -20 spans 20
    // to 120.
    Rect inside{std::max(-origin_.x, 0), std::max(-origin_.y, 0), Saturate(int64_t(width_) - origin_.x),
                Saturate(int64_t(height_) - origin_.y)};
    clip_ = Intersect(rect, inside);
    // An empty clip stays switched on, so it hides all drawing instead of lifting the limit.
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
    // The clip stays over the same pixels: when the origin moves from 10 to 30, a clip edge at 50
    // becomes 30, and both mean column 60.
    int64_t dx = int64_t(origin_.x) - origin.x;
    int64_t dy = int64_t(origin_.y) - origin.y;
    Rect shifted{Saturate(clip_.left + dx), Saturate(clip_.top + dy), Saturate(clip_.right + dx),
                 Saturate(clip_.bottom + dy)};
    // Must precede SetClipRect, which measures the image from the current origin.
    origin_ = origin;
    SetClipRect(shifted);
}

bool Image::ClipRectangle(Rect& rect, int32_t& cutX, int32_t& cutY) const
{
    return ClipAgainst(rect, clip_, cutX, cutY);
}

Rect Image::DrawableArea() const
{
    Rect image{Saturate(-int64_t(origin_.x)), Saturate(-int64_t(origin_.y)), Saturate(int64_t(width_) - origin_.x),
               Saturate(int64_t(height_) - origin_.y)};
    return clipping_ ? Intersect(image, clip_) : image;
}

bool Image::ClipToDrawable(Rect& rect, int32_t& cutX, int32_t& cutY) const
{
    // ClipAgainst mirrors a rectangle of negative width or height back again, so the second test
    // refuses it before a fill sees a negative size.
    return ClipAgainst(rect, DrawableArea(), cutX, cutY) && !rect.IsEmpty();
}

// Expects a rectangle already cut by ClipToDrawable, since nothing here checks the bounds.
void Image::FillClipped(const Rect& rect, uint32_t colour)
{
    uint32_t* first = &PixelAt(rect.left + origin_.x, rect.top + origin_.y);
    fill_(first, width_, rect.Width(), rect.Height(), colour);
}

// Does no clipping; the caller must know that the pixel lies inside the image.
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
    // A single row was already drawn as the top side.
    if (height > 1 && cut.bottom == whole.bottom)
        FillClipped({cut.left, cut.bottom - 1, cut.right, cut.bottom}, colour);
    if (height <= 2)
        return;
    // The vertical sides leave out the corner rows: with y 10 and height 5, rows 10 and 14 are
    // full and the sides cover 11 to 13.
    int32_t top = std::max(cut.top, whole.top + 1);
    int32_t bottom = std::min(cut.bottom, whole.bottom - 1);
    if (top >= bottom)
        return;
    if (cut.left == whole.left)
        FillClipped({cut.left, top, cut.left + 1, bottom}, colour);
    if (width > 1 && cut.right == whole.right)
        FillClipped({cut.right - 1, top, cut.right, bottom}, colour);
}

// Steps along the longer axis and lets an error term decide when to step along the other. The end
// point is not drawn, so a line of no length draws nothing.
void Image::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    Rect area = DrawableArea();
    if (area.IsEmpty())
        return;
    Rect box{std::min(x0, x1), std::min(y0, y1), Saturate(int64_t(std::max(x0, x1)) + 1),
             Saturate(int64_t(std::max(y0, y1)) + 1)};
    if (Intersect(box, area).IsEmpty())
        return;
    auto inside = [&](int64_t x, int64_t y) {
        return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
    };
    // A straight segment crosses a rectangle in one run: once the walk has
    // been inside and leaves, nothing further can be drawn.
    bool entered = false;
    auto plot = [&](int64_t x, int64_t y) {
        if (inside(x, y)) {
            entered = true;
            PutPixel(int32_t(x), int32_t(y), colour);
            return true;
        }
        // Before the area is reached this keeps the walk going; after it has been left, it ends
        // the walk.
        return !entered;
    };
    int64_t dx2 = 2 * std::abs(int64_t(x1) - x0);
    int64_t dy2 = 2 * std::abs(int64_t(y1) - y0);
    int64_t sx = x1 >= x0 ? 1 : -1;
    int64_t sy = y1 >= y0 ? 1 : -1;
    int64_t x = x0, y = y0;
    if (dy2 < dx2) {
        // From (0, 0) to (4, 2) the error starts at 4 - 4 = 0, and the pixels are (0, 0), (1, 1),
        // (2, 1) and (3, 2).
        int64_t error = dy2 - dx2 / 2;
        while (plot(x, y)) {
            x += sx;
            if (x == x1)
                break;
            if (error >= 0) {
                y += sy;
                error -= dx2;
            }
            error += dy2;
        }
        return;
    }
    // dx2 is no larger than dy2 here, so zero means that both ends coincide.
    if (dy2 == 0)
        return;
    int64_t error = dx2 - dy2 / 2;
    while (y != y1 && plot(x, y)) {
        y += sy;
        if (error >= 0) {
            x += sx;
            error -= dy2;
        }
        error += dx2;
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
    // With x at -10 and sourceX at 0, the target cut is -10 and copying starts at source column
    // 10.
    int64_t top = int64_t(sourceY) - cutY + source.origin_.y;
    int64_t right = left + rect.Width();
    int64_t bottom = top + rect.Height();
    // The block is cut to the source image as well; the target moves along.
    int64_t skipX = std::max<int64_t>(0, -left);
    int64_t skipY = std::max<int64_t>(0, -top);
    right = std::min<int64_t>(right, source.width_);
    bottom = std::min<int64_t>(bottom, source.height_);
    // The far edges were fixed before this skip, so they stay put: a left of -5 and a right of 15
    // copy 15 columns, starting 5 pixels further into the target.
    left += skipX;
    top += skipY;
    if (left >= right || top >= bottom)
        return;
    uint32_t* target = &PixelAt(int32_t(rect.left + skipX + origin_.x), int32_t(rect.top + skipY + origin_.y));
    const uint32_t* from = source.pixels_ + top * source.width_ + left;
    blit_(target, width_, from, source.width_, int32_t(right - left), int32_t(bottom - top), source.HasAlpha());
}

void Image::FlipVertical()
{
    // Rows are swapped in pairs from the outside in; the middle row of an odd height stays.
    for (int32_t y = 0; y < height_ / 2; ++y)
        std::swap_ranges(pixels_ + int64_t(y) * width_, pixels_ + int64_t(y + 1) * width_,
                         pixels_ + int64_t(height_ - 1 - y) * width_);
}

// Takes over ownership of the block without copying, so the aligned pixel pointer remains valid.
// The other image is left without pixels and with size zero, and this image's former block is
// freed.
void Image::TakePixels(Image& other)
{
    storage_ = std::move(other.storage_);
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
    // An existing clip is only narrowed, so nested scopes cannot draw outside the outer one.
    image.SetClipRect(clipping_ ? Rect{std::max(area.left, clip_.left), std::max(area.top, clip_.top),
                                       std::min(area.right, clip_.right), std::min(area.bottom, clip_.bottom)}
                                : area);
}

ClipScope::~ClipScope()
{
    // The origin goes back first because clip_ was recorded relative to it; restoring the clip
    // first would let SetOrigin shift it.
    image_.SetOrigin(origin_);
    if (clipping_)
        image_.SetClipRect(clip_);
    else
        image_.ResetClip();
}

} // namespace OV::UIA

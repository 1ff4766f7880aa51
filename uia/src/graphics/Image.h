#pragma once
// The one drawing surface of the GUI: 32-bit ARGB pixels (0xAARRGGBB, rows
// top to bottom, no padding) with a drawing origin and an optional clip
// rectangle, solid-colour primitives, image copies, multi-frame pictures
// with borders, and a TGA reader. Rectangles are (left, top, right,
// bottom) with right and bottom exclusive.
//
// Every primitive stays inside the pixel storage: with clipping off it is
// cut to the image, with clipping on to the clip rectangle as well, and an
// image copy is also cut to its source image.

#include "gp/src/Streams/BinaryReader.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/graphics/PictureAttributes.h"
#include "uia/src/graphics/PixelRoutines.h"

#include <cstdint>
#include <memory>

namespace OV::UIA {

// The largest picture the TGA reader accepts, in pixels.
constexpr int64_t MaxTgaPixels = int64_t(8192) * 8192;
// The largest image, in pixels (16 GiB of them): far beyond any screen or
// picture, and a request every allocator answers rather than one that
// overflows or that a sanitizer takes for a fault.
constexpr int64_t MaxImagePixels = int64_t(1) << 32;

class Image : public PictureAttributes {
public:
    Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() override;

    // Makes room for width × height pixels: a new block when the present
    // one differs in size and is smaller or shrink is asked for. False (no
    // storage, size 0 × 0) for negative sizes, more than MaxImagePixels, or
    // when no block can be had.
    virtual bool Allocate(int32_t width, int32_t height, bool shrink);
    // Allocate, then the size; origin (0, 0), clipping off. Pixels are not
    // cleared.
    bool Resize(int32_t width, int32_t height, bool shrink);

    // The fill for the processor-feature word (the base library's by
    // default); the blit is always the plain one.
    void SelectRoutines(uint32_t features);
    void SelectRoutines();

    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    uint32_t* GetPixels() { return pixels_; }
    const uint32_t* GetPixels() const { return pixels_; }
    uint32_t& PixelAt(int32_t x, int32_t y) { return pixels_[int64_t(y) * width_ + x]; }
    uint32_t PixelAt(int32_t x, int32_t y) const { return pixels_[int64_t(y) * width_ + x]; }
    int32_t GetFrameWidth() const;
    int32_t GetFrameHeight() const;

    void ResetClip();
    // The part of rect inside the image at non-negative coordinates of the
    // origin; switches clipping on.
    void SetClipRect(const Rect& rect);
    void SetOrigin(Point origin);
    Point GetOrigin() const { return origin_; }
    bool IsClipping() const { return clipping_; }
    const Rect& GetClipRect() const { return clip_; }
    // Normalises rect, cuts it to the clip rectangle and answers false when
    // nothing is left; cutX and cutY receive how far the left and top edges
    // moved in (0 or negative). A reversed side stays reversed.
    bool ClipRectangle(Rect& rect, int32_t& cutX, int32_t& cutY) const;

    void DrawVerticalLine(int32_t x, int32_t y, int32_t length, uint32_t colour);
    void DrawHorizontalLine(int32_t x, int32_t y, int32_t length, uint32_t colour);
    // From (x0, y0) towards (x1, y1), the end point itself not drawn.
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    // The outline draws every pixel once, so a translucent one blends
    // evenly: a width of 1 draws its one column once (not as a left and a
    // right column), and a width or height of 0 covers no pixel and draws
    // nothing, with clipping on or off alike.
    void DrawRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
    // Source coordinates are relative to the source's own origin. The
    // source may be this image, the blocks overlapping: the target then
    // receives the source block as it was before the copy.
    void DrawImage(int32_t x, int32_t y, int32_t width, int32_t height, const Image& source, int32_t sourceX,
                   int32_t sourceY);
    // One frame of a multi-frame picture; sourceRect, when given, is
    // relative to the frame.
    void DrawFrame(int32_t x, int32_t y, const Image& picture, int32_t frame, const Rect* sourceRect = nullptr);
    // A frame into a rectangle of any size: borders kept, the middle tiled.
    void DrawBorderedPicture(const Rect& dest, const Image& picture, int32_t frame, const Rect* update = nullptr);
    void FlipVertical();

    // Decodes a true-colour TGA (type 2 or 10 at 16, 24 or 32 bits). On any
    // failure the image is left as it was.
    bool ReadTGA(OV::GP::BinaryReader& reader, bool detectAlpha);

private:
    // The intersection of the clip (when on) and the image, in drawing
    // coordinates.
    Rect DrawableArea() const;
    bool ClipToDrawable(Rect& rect, int32_t& cutX, int32_t& cutY) const;
    void FillClipped(const Rect& rect, uint32_t colour);
    void PutPixel(int32_t x, int32_t y, uint32_t colour);
    // Takes over the other image's pixels; origin and clip reset.
    void TakePixels(Image& other);

    FillRoutine fill_ = FillGeneric;
    BlitRoutine blit_ = BlitGeneric;
    std::unique_ptr<unsigned char[]> storage_;
    uint32_t* pixels_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int64_t storageSize_ = 0;
    bool clipping_ = false;
    Rect clip_;
    Point origin_;
};

// Saves an image's origin and clip, and puts them back when it ends. While
// it lasts the clip is the area given (cut to the clip before it, when
// clipping was on).
class ClipScope {
public:
    ClipScope(Image& image, const Rect& area);
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
    ~ClipScope();

private:
    Image& image_;
    Point origin_;
    bool clipping_;
    Rect clip_;
};

} // namespace OV::UIA

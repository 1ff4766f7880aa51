/*
 * Draws single frames of a multi-frame picture, either at their own size or stretched over a
 * rectangle by repeating the middle. Both methods turn a frame number into an offset within the
 * picture and hand the pieces to DrawImage, which does the cutting and blending. The bordered form
 * works in horizontal bands, top, middle rows and bottom, each made of a left part, repeated tiles
 * and a right part.
 */
#include "uia/src/graphics/Image.h"

#include <algorithm>

namespace OV::UIA {

void Image::DrawFrame(int32_t x, int32_t y, const Image& picture, int32_t frame, const Rect* sourceRect)
{
    int64_t sourceX = sourceRect ? sourceRect->left : 0;
    int64_t sourceY = sourceRect ? sourceRect->top : 0;
    int32_t width = sourceRect ? sourceRect->Width() : picture.GetWidth();
    int32_t height = sourceRect ? sourceRect->Height() : picture.GetHeight();
    if (picture.GetFrameCount() >= 2) {
        // A number past the end draws the last frame: 7 of 4 frames gives index 3, and frames
        // stacked 20 high then start at row 60.
        int64_t index = std::min(frame, picture.GetFrameCount() - 1);
        if (picture.GetFrameLayout() == FramesStacked)
            sourceY += index * picture.GetFrameHeight();
        else
            sourceX += index * picture.GetFrameWidth();
        if (!sourceRect) {
            width = picture.GetFrameWidth();
            height = picture.GetFrameHeight();
        }
    }
    // Besides skipping blocks beyond the picture, these limits make the casts to 32 bits below
    // exact.
    if (sourceX >= picture.GetWidth() || sourceY >= picture.GetHeight() || sourceX < INT32_MIN || sourceY < INT32_MIN)
        return;
    DrawImage(x, y, width, height, picture, int32_t(sourceX), int32_t(sourceY));
}

void Image::DrawBorderedPicture(const Rect& dest, const Image& picture, int32_t frame, const Rect* update)
{
    // Without borders the frame keeps its own size, and only the top left corner of dest matters.
    if (picture.GetBorderFlags() == 0) {
        if (update) {
            ClipScope scope(*this, *update);
            DrawFrame(dest.left, dest.top, picture, frame);
        } else {
            DrawFrame(dest.left, dest.top, picture, frame);
        }
        return;
    }
    int32_t frameWidth = picture.GetFrameWidth();
    int32_t frameHeight = picture.GetFrameHeight();
    int64_t frameX = 0, frameY = 0;
    if (picture.GetFrameCount() >= 2) {
        int64_t index = std::min(frame, picture.GetFrameCount() - 1);
        if (picture.GetFrameLayout() == FramesStacked)
            frameY = index * frameHeight;
        else
            frameX = index * frameWidth;
    }
    bool sides = (picture.GetBorderFlags() & BorderLeftRight) != 0;
    bool caps = (picture.GetBorderFlags() & BorderTopBottom) != 0;
    int64_t left = sides ? picture.GetLeftBorder() : 0;
    int64_t right = sides ? picture.GetRightBorder() : 0;
    int64_t top = caps ? picture.GetTopBorder() : 0;
    int64_t bottom = caps ? picture.GetBottomBorder() : 0;
    int64_t middleWidth = frameWidth - left - right;
    int64_t middleHeight = frameHeight - top - bottom;
    // The middle is the tile step. At zero, firstTile would divide by zero and the loops would
    // never advance.
    if (middleWidth <= 0 || middleHeight <= 0 || left < 0 || right < 0 || top < 0 || bottom < 0)
        return;
    ClipScope scope(*this, update ? *update : dest);
    if (IsClipping() && GetClipRect().IsEmpty())
        return;
    // Sources beyond 32 bits cannot lie inside any picture.
    auto draw = [&](int64_t x, int64_t y, int64_t width, int64_t height, int64_t sourceX, int64_t sourceY) {
        if (sourceX > INT32_MAX || sourceY > INT32_MAX)
            return;
        DrawImage(int32_t(x), int32_t(y), int32_t(width), int32_t(height), picture, int32_t(sourceX),
                  int32_t(sourceY));
    };
    // Only the tiles that meet the drawable area are walked, however large
    // the rectangle.
    Rect area = DrawableArea();
    // Stays on the grid that begins at start, so the pattern does not shift with the clip. Start
    // 10, visible 95 and step 30 give 10 + 85 / 30 * 30 = 70, the tile that covers 95.
    auto firstTile = [](int64_t start, int64_t visible, int64_t step) {
        return visible > start ? start + (visible - start) / step * step : start;
    };
    auto band = [&](int64_t y, int64_t height, int64_t sourceY) {
        int64_t x = dest.left;
        if (left > 0)
            draw(x, y, left, height, frameX, sourceY);
        int64_t end = int64_t(dest.right) - right;
        int64_t stop = std::min<int64_t>(end, area.right);
        // For dest 0..50, borders of 8 and a middle of 14, tiles start at 8, 22 and 36. The last
        // is cut to 6, so it ends at 42 where the right part begins and no pixel is blended twice.
        for (x = firstTile(x + left, area.left, middleWidth); x < stop; x += middleWidth)
            draw(x, y, std::min(middleWidth, end - x), height, frameX + left, sourceY);
        // The right part follows the last tile, or the left part when no
        // tile fits.
        if (right > 0)
            draw(std::max<int64_t>(end, dest.left + left), y, right, height, frameX + left + middleWidth, sourceY);
    };
    if (top > 0)
        band(dest.top, top, frameY);
    int64_t end = int64_t(dest.bottom) - bottom;
    int64_t stop = std::min<int64_t>(end, area.bottom);
    for (int64_t y = firstTile(dest.top + top, area.top, middleHeight); y < stop; y += middleHeight)
        band(y, std::min(middleHeight, end - y), frameY + top);
    // When dest is too low for both borders, the bottom one starts below the top one instead of
    // over it.
    if (bottom > 0)
        band(std::max<int64_t>(end, dest.top + top), bottom, frameY + top + middleHeight);
}

} // namespace OV::UIA

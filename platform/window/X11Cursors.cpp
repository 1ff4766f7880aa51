// The X connection's cursors: the standard shapes from the server's cursor
// font, and two-colour cursors made from ARGB pictures.

#include "platform/window/X11Connection.h"

#include <X11/cursorfont.h>

#include <algorithm>
#include <vector>

namespace window {

namespace {

unsigned FontShape(PointerShape shape)
{
    switch (shape) {
    case PointerShape::Arrow:
        return XC_left_ptr;
    case PointerShape::Cross:
        return XC_crosshair;
    case PointerShape::Hand:
        return XC_hand2;
    case PointerShape::IBeam:
        return XC_xterm;
    case PointerShape::NoEntry:
        return XC_X_cursor;
    case PointerShape::SizeAll:
        return XC_fleur;
    // The font has no diagonal double arrows; its corners point the way.
    case PointerShape::SizeNeSw:
        return XC_bottom_left_corner;
    case PointerShape::SizeNs:
        return XC_sb_v_double_arrow;
    case PointerShape::SizeNwSe:
        return XC_bottom_right_corner;
    case PointerShape::SizeWe:
        return XC_sb_h_double_arrow;
    case PointerShape::UpArrow:
        return XC_sb_up_arrow;
    case PointerShape::Wait:
        return XC_watch;
    }
    // A value outside the cases above ends up as the plain arrow instead of running off the end of
    // the function.
    return XC_left_ptr;
}

} // namespace

// Each shape is made once, on first request, and the same id is handed out afterwards. These ids
// are kept out of madeCursors_, so FreeCursor ignores them and one caller cannot free a shape that
// other windows still show.
CursorId X11Connection::StandardCursor(PointerShape shape)
{
    auto found = standardCursors_.find(shape);
    if (found != standardCursors_.end())
        return found->second;
    CursorId cursor = XCreateFontCursor(display_, FontShape(shape));
    standardCursors_[shape] = cursor;
    return cursor;
}

// Takes width * height pixels, row after row without padding, alpha in the top byte. The caller
// owns the returned cursor and gives it back through FreeCursor; 0 means that none was made.
CursorId X11Connection::CreateCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t hotX, int32_t hotY)
{
    if (argb == nullptr || width <= 0 || height <= 0 || width > MaxCursorSize || height > MaxCursorSize)
        return 0;
    // Bitmaps of rows padded to whole bytes, the first pixel in the lowest
    // bit: set in the source for black, in the mask for shown.
    int32_t rowBytes = (width + 7) / 8;
    std::vector<char> source(size_t(rowBytes) * size_t(height), 0), mask(source.size(), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = argb[ptrdiff_t(y) * width + x];
            // The weights add up to 1000, so the result stays within 0 to 255. Pure green gives
            // 149 and becomes white, pure red gives 76 and becomes black.
            uint32_t brightness = ((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
            // For a picture 10 wide, rowBytes is 2: the pixel at x 9, y 1 lands in byte 3, bit 1.
            size_t at = size_t(y) * size_t(rowBytes) + size_t(x / 8);
            char bit = char(1 << (x % 8));
            if ((p >> 24) >= 128)
                mask[at] |= bit;
            // A hidden pixel may set its source bit too; the mask keeps it from showing.
            if (brightness < 128)
                source[at] |= bit;
        }
    Window root = DefaultRootWindow(display_);
    Pixmap sourceMap = XCreateBitmapFromData(display_, root, source.data(), unsigned(width), unsigned(height));
    Pixmap maskMap = XCreateBitmapFromData(display_, root, mask.data(), unsigned(width), unsigned(height));
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    // The server refuses a hot spot outside the picture, so it is pulled to the nearest edge: 40
    // in a picture 32 wide becomes 31.
    Cursor cursor = XCreatePixmapCursor(display_, sourceMap, maskMap, &black, &white,
                                        unsigned(std::clamp(hotX, 0, width - 1)),
                                        unsigned(std::clamp(hotY, 0, height - 1)));
    // The cursor does not need the pixmaps once it is made.
    XFreePixmap(display_, sourceMap);
    XFreePixmap(display_, maskMap);
    if (cursor == None)
        return 0;
    madeCursors_.push_back(cursor);
    return cursor;
}

void X11Connection::FreeCursor(CursorId cursor)
{
    auto found = std::find(madeCursors_.begin(), madeCursors_.end(), cursor);
    if (found == madeCursors_.end())
        return;
    madeCursors_.erase(found);
    // Windows still showing the cursor go back to their parent's, and their records must not keep
    // an id that is about to be freed.
    for (auto& [id, known] : windows_)
        if (known.cursor == cursor) {
            known.cursor = 0;
            XUndefineCursor(display_, Window(id));
        }
    XFreeCursor(display_, Cursor(cursor));
    XFlush(display_);
}

void X11Connection::SetCursor(WindowId window, CursorId cursor)
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    // The id is recorded so that FreeCursor can find the windows that show it.
    found->second.cursor = cursor;
    if (cursor != 0)
        XDefineCursor(display_, Window(window), Cursor(cursor));
    else
        XUndefineCursor(display_, Window(window));
    XFlush(display_);
}

} // namespace window

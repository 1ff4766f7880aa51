#pragma once
// The window layer's handle on a native window for drawing. The window
// procedure binds it to a window for one paint cycle and hands it to
// whoever draws that window; that code composes the content in an Image
// back buffer and presents it here. Image and window share coordinates:
// pixel (x, y) of the image lands on pixel (x, y) of the window.

#include "platform/window/Connection.h"
#include "uia/src/graphics/Image.h"

#include <cstdint>

namespace OV::UIA {

class GraphicsContext {
public:
    GraphicsContext() = default;
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;
    virtual ~GraphicsContext() = default;

    // Binds the window that presents go to, for one paint cycle or one
    // borrowed use.
    void Begin(window::Connection& connection, window::WindowId window);
    // Unbinds; the paint record is cleared with it.
    void End();
    bool IsBound() const { return connection_ != nullptr; }
    window::WindowId GetWindow() const { return window_; }

    // The area the paint cycle in progress asks for, set by the window
    // procedure while the cycle runs; null outside one. Not owned.
    void SetPaintRecord(const Rect* paint) { paint_ = paint; }
    const Rect* GetPaintRecord() const { return paint_; }

    // Copies the part of the image the paint cycle asks for to the window:
    // a paint area whose right or bottom edge is 0 stands for the whole
    // image from the area's left and top. The area is cut to the image, so
    // no pixel outside it is read and the window keeps what it shows
    // beyond. Answers the number of rows presented: 0 outside a paint
    // cycle, unbound, for an image without storage, or when nothing of the
    // area lies on the image.
    int32_t PresentImage(const Image& image);

private:
    window::Connection* connection_ = nullptr;
    window::WindowId window_ = 0;
    const Rect* paint_ = nullptr;
};

} // namespace OV::UIA

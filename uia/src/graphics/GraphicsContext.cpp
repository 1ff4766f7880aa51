#include "uia/src/graphics/GraphicsContext.h"

namespace OV::UIA {

void GraphicsContext::Begin(window::Connection& connection, window::WindowId window)
{
    connection_ = &connection;
    window_ = window;
}

void GraphicsContext::End()
{
    connection_ = nullptr;
    window_ = 0;
    paint_ = nullptr;
}

int32_t GraphicsContext::PresentImage(const Image& image)
{
    if (paint_ == nullptr || connection_ == nullptr || image.GetPixels() == nullptr)
        return 0;
    Rect area = *paint_;
    if (area.right == 0 || area.bottom == 0) {
        area.right = image.GetWidth();
        area.bottom = image.GetHeight();
    }
    // The device would clip to the image's rows by itself; the layer below
    // copies whatever it is given, so the area is cut here.
    window::Rect source = window::Intersection({area.left, area.top, area.right, area.bottom},
                                               {0, 0, image.GetWidth(), image.GetHeight()});
    if (source.Empty())
        return 0;
    connection_->Present(window_, image.GetPixels(), image.GetWidth(), source, source.left, source.top);
    return source.Height();
}

} // namespace OV::UIA

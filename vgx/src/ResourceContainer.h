#pragma once
// The picture and font libraries from which forms take their pictures and
// fonts, opened by map number. The libraries arrive with the widget
// library; until then a container only knows whether it is open.

#include <cstdint>

namespace OV::VGX {

class ResourceContainer {
public:
    void Open(int32_t pictureMap, int32_t fontMap)
    {
        (void)pictureMap;
        (void)fontMap;
        open_ = true;
    }
    void Close() { open_ = false; }
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
};

} // namespace OV::VGX

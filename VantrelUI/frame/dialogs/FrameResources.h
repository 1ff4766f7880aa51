#pragma once
// The pictures and fonts of a frame dialog (picture map 1 and font map 1,
// or the maps a dialog names), open while a window system is: without one,
// or without the module's resources, nothing is open and the dialog is not
// shown.

#include "vgx/src/Resources/ResourceContainer.h"

#include <cstdint>

class FrameResources {
public:
    explicit FrameResources(int32_t pictureMap = 1, int32_t fontMap = 1);
    ~FrameResources();
    FrameResources(const FrameResources&) = delete;
    FrameResources& operator=(const FrameResources&) = delete;

    bool IsOpen() const { return container_.IsOpen(); }
    OV::VGX::ResourceContainer* Get() { return &container_; }

private:
    OV::VGX::ResourceContainer container_;
};

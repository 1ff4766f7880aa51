#pragma once
// The information box of the module browser: a picture of the selected
// module over its description. Its web line shows an address but opens
// nothing.

#include "VantrelUI/browser/BrowserInfo.h"

#include <cstdint>

// Form resource of the box.
constexpr int32_t BrowserModuleInfoForm = 30;

class BrowserModuleInfo final : public BrowserInfo {
public:
    static OV::VGX::Form* Create() { return new BrowserModuleInfo; }

    static constexpr int32_t PictureCount = 47;

    // The module information picture of index 0..46, 0 for any other
    // index, which leaves the picture as it is.
    static int32_t PictureOf(int32_t kind);
    void SetPicture(int32_t kind) override;
};

class BrowserModuleInfoCtrl final : public BrowserInfoCtrl {
public:
    static OV::VGX::Control* Create() { return new BrowserModuleInfoCtrl; }
};

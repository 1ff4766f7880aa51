#pragma once
// The information box of the file and database views: the picture tells
// what the selected file is (nothing or an error, a patch, a sample, or a
// patch of a content library by the library's icon), and the web line
// opens its address in the system's browser.

#include "VantrelUI/browser/BrowserInfo.h"

#include <cstdint>

// Form resource of the box.
constexpr int32_t BrowserFileInfoForm = 131;

class BrowserFileInfo final : public BrowserInfo {
public:
    static OV::VGX::Form* Create() { return new BrowserFileInfo; }

    static constexpr int32_t NothingKind = 0;
    static constexpr int32_t PatchKind = 1;
    static constexpr int32_t SampleKind = 2;
    // 1000 + n: a patch of content library n.
    static constexpr int32_t FirstLibraryKind = 1000;

    // The picture of a kind, 0 for a kind that leaves the picture as it
    // is (3..999 and below 0). A library number outside 0..57 counts as 0.
    static int32_t PictureOf(int32_t kind);
    void SetPicture(int32_t kind) override;
};

class BrowserFileInfoCtrl final : public BrowserInfoCtrl {
public:
    static OV::VGX::Control* Create() { return new BrowserFileInfoCtrl; }
};

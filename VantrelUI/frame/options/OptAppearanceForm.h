#pragma once
// The "Interface" option page: the window sizes of the three view sizes,
// capturing the host's keyboard and mouse wheel, the keyboard's mapping
// display, the browser's auto-refresh and the font size.

#include "VantrelUI/frame/options/OptionPage.h"

class OptAppearanceForm final : public OptionPage {
public:
    static OV::VGX::Form* Create() { return new OptAppearanceForm; }

    static constexpr int32_t SmallWidth = 63, SmallHeight = 64, MidWidth = 62, MidHeight = 65, BigWidth = 61,
                             BigHeight = 66;
    static constexpr int32_t CaptureKeyboard = 25, CaptureMouse = 27, ShowMapping = 33, AutoRefresh = 40;
    static constexpr int32_t FontSizeMenu = 35;

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};

#pragma once
// The browser at the left of the editor window: for now the place of its
// five tabbed views, which the browser views fill in.

#include "vgx/src/Framework/Form.h"

#include <cstdint>

// Form resource of the browser.
constexpr int32_t BrowserPanelForm = 128;

class BrowserPanel final : public OV::VGX::Form {
public:
    // Each view takes the preferences again.
    void ApplyPreferencesToViews() {}
};

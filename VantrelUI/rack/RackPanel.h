#pragma once
// The rack area of the editor window, below the header strip: for now the
// place of the multi rack, the output section, the master strip and the
// keyboard, which the rack views fill in.

#include "VantrelUI/forms/FormController.h"

#include <cstdint>

// Form resource of the rack area.
constexpr int32_t RackPanelForm = 142;

class RackPanel final : public FormController {
public:
    // Refreshes the multi rack.
    void Refresh() override { DeferRefreshWhileHidden(); }
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
};

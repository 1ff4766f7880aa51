#pragma once
// The status line at the bottom of the editor window: for now the place of
// the engine's status text and the edited groups, which the status view
// fills in.

#include "VantrelUI/forms/FormController.h"

#include <cstdint>

// Form resource of the status line.
constexpr int32_t StatusPanelForm = 49;

class GroupDisplayPanel final : public FormController {
public:
    void Refresh() override { DeferRefreshWhileHidden(); }
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
};

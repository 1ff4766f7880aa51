#pragma once
// The header strip across the top of the editor window: for now the places
// of the full header bar, the logo and the mini-view switch, which the
// header views fill in. The main controller's layout moves the bar, chooses
// the logo and keeps the right-hand controls at the right edge.

#include "VantrelUI/forms/FormController.h"

#include <cstdint>

// Form resource of the strip.
constexpr int32_t HeaderPanelForm = 52;

class MainHeaderPanel final : public FormController {
public:
    // Controls of the strip's form.
    static constexpr int32_t LogoControl = 1;
    static constexpr int32_t FullBarControl = 2;
    static constexpr int32_t SecondLogoControl = 3;
    static constexpr int32_t MiniBarControl = 4;
    static constexpr int32_t MiniViewSwitchControl = 10;
    static constexpr int32_t MiniViewBackgroundControl = 23;
    // The logo's pictures: wide with the browser hidden and the mini view
    // off, narrow otherwise.
    static constexpr int32_t WideLogoPicture = 669;
    static constexpr int32_t NarrowLogoPicture = 304;

    void Refresh() override { DeferRefreshWhileHidden(); }
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

    // Shows the bar the mini-view preference asks for.
    void ApplyMiniView();
    // The full header bar at (x, 0), its size kept.
    void PlaceFullBar(int32_t x);
    // The second logo 5 pixels inside the right edge, the mini-view switch
    // and its background just left of it.
    void AlignRight();
    // The logo's picture: wide only when asked and the mini view is off.
    void SetLogo(bool wide);
};

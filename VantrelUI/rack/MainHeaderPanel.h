#pragma once
// The header strip across the top of the editor window: the full and the
// mini header bar one above the other, of which the mini-view preference
// shows one (enforced on every tick), the switch that toggles the mini
// view, and the logos, a press on which opens the About dialog. It also
// pops the library menus of instruments and banks up for a slot view and
// loads the item chosen into the slot's address. The main controller's
// layout moves the full bar, chooses the logo and keeps the right-hand
// controls at the right edge.

#include "VantrelUI/forms/FormController.h"

#include <cstdint>

class HeaderControls;
class HeaderControlsMini;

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

    // Once: the switch's listener, the mini bar hidden and disabled.
    void Realize() override;
    // The tick enforces the mini view; a press on a logo opens the About
    // dialog.
    bool OnEvent(int32_t code, void* data) override;
    void Refresh() override { DeferRefreshWhileHidden(); }
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    // Shows the bar the mini-view preference asks for, makes the other
    // inactive, and sets the switch (on: the full view).
    void ApplyMiniView();
    // The full header bar at (x, 0), its size kept.
    void PlaceFullBar(int32_t x);
    // The second logo 5 pixels inside the right edge, the mini-view switch
    // and its background just left of it.
    void AlignRight();
    // The logo's picture: wide only when asked and the mini view is off.
    void SetLogo(bool wide);
    // Pops the library menu of instruments (banks) up at (x, y); the item
    // chosen loads into the target address.
    void ShowInstrumentLibraryMenu(int32_t x, int32_t y, int32_t target);
    void ShowBankLibraryMenu(int32_t x, int32_t y, int32_t target);

    HeaderControls* GetFullBar() const;
    HeaderControlsMini* GetMiniBar() const;
    int32_t GetPendingLibraryTarget() const { return pendingTarget_; }

private:
    void ShowLibraryMenu(int32_t kind, int32_t x, int32_t y, int32_t target);

    bool realized_ = false;
    int32_t pendingTarget_ = -1;
};

#pragma once
// The browser at the left of the editor window (form 128): five views, each
// in a sub-form control covering the whole panel, of which one shows at a
// time, chosen by a row of five tab switches. The tabs stretch with the
// panel's width, the last always ending at the right margin the form gave
// it. The view last chosen is the preference lastBrowserView; a stored
// index outside 0..4 shows no view until a tab is pressed. Nothing here
// reaches the engine.

#include "VantrelUI/browser/ButtonRow.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <array>
#include <cstdint>

class BrowserViewSubFormControl;

namespace OV::VGX {
class SwitchControl;
}

// Form resource of the browser.
constexpr int32_t BrowserPanelForm = 128;

class BrowserPanel final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ViewCount = 5;
    // By view index: Files, Database, Modules, Engine, Auto.
    static constexpr std::array<int32_t, ViewCount> HostIds{1, 3, 5, 7, 10};
    static constexpr std::array<int32_t, ViewCount> TabIds{2, 6, 4, 9, 8};

    // The controls of a new load replace those found before: they are
    // looked up again when it is realized.
    bool LoadFromResource(int32_t resourceId) override;
    // The first time after a load: the hosts and tabs, the tabs' widths and
    // edges, and the view of lastBrowserView shown.
    void Realize() override;
    // Every host covers the panel; the tabs are stretched across its width.
    void SetSize(OV::UIA::Size size) override;
    // Any message of a tab selects its view.
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override;

    // Stores the index as lastBrowserView and shows that view alone, its
    // tab lit; an index outside 0..4 shows none.
    void SelectView(int32_t index);
    // Each view made so far takes the preferences again.
    void ApplyPreferencesToViews();

    BrowserViewSubFormControl* GetHost(int32_t index) const;
    OV::VGX::SwitchControl* GetTab(int32_t index) const;

private:
    void ShowView(int32_t index);

    bool setUp_ = false;
    std::array<BrowserViewSubFormControl*, ViewCount> hosts_{};
    std::array<OV::VGX::Control*, ViewCount> tabs_{};
    std::array<int32_t, ViewCount> tabWidths_{};
    ButtonRowLayout tabRow_;
};

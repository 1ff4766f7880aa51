// The editor window's size and the places of its four panels, from the view
// preferences: the header across the top, the browser at the left, the rack
// column at the right and the status line along the bottom.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/rack/GroupDisplayPanel.h"
#include "VantrelUI/rack/MainHeaderPanel.h"
#include "VantrelUI/rack/RackPanel.h"
#include "uia/src/windows/Window.h"

#include <algorithm>

namespace {

// The rack column, and the window's sizes when it shows more than the rack.
constexpr int32_t RackWidth = 664;
constexpr int32_t MiniRackWidth = 649;
// With the browser shown, a window 908 wide leaves it 908 - 664 = 244 beside the rack column, and
// one 1600 wide leaves it 936.
constexpr int32_t MinimumWidth = 908, MaximumWidth = 1600;
constexpr int32_t MinimumHeight = 640, MaximumHeight = 1200;
// The full header bar stands this far right of the rack column's left edge.
constexpr int32_t FullBarInset = 55;

bool Shown(const OV::VGX::Form* form) { return form != nullptr && form->IsShown(); }

// A missing form counts as 0. Whether the form is shown is not looked at, so callers check that
// themselves where it matters.
int32_t HeightOf(const OV::VGX::Form* form) { return form != nullptr ? form->GetSize().height : 0; }

} // namespace

// Leaves its result in contentWidth_ and contentHeight_, which LayoutPanels and ResizeWindow then
// work from.
void MainController::ComputeContentSize()
{
    const Preferences& preferences = GetPreferences();
    // The mini view takes its size from the panels and returns before the limits below, which
    // would force it up to 640 high.
    if (preferences.v2PMiniView && layoutEnabled_) {
        const OV::UIA::Size extent = rackPanel_ != nullptr ? rackPanel_->GetCompactExtent() : OV::UIA::Size{0, 0};
        contentWidth_ = extent.width;
        contentHeight_ = HeightOf(headerPanel_) + extent.height;
        return;
    }
    int32_t width = contentWidth_, height = contentHeight_;
    // Any other value keeps the current content size, which still passes through the limits.
    switch (preferences.lastViewSize) {
    case 0:
        width = preferences.width_A;
        height = preferences.height_A;
        break;
    case 1:
        width = preferences.width_B;
        height = preferences.height_B;
        break;
    case 2:
        width = preferences.width_C;
        height = preferences.height_C;
        break;
    default:
        break;
    }
    // A stored height of 1300 becomes 1200 and a stored width of 800 becomes 908. Without the
    // browser the stored width is ignored and the window is exactly the rack column.
    contentHeight_ = std::clamp(height, MinimumHeight, MaximumHeight);
    contentWidth_ = preferences.showBrowser ? std::clamp(width, MinimumWidth, MaximumWidth) : RackWidth;
}

void MainController::ResizeWindow(int32_t width, int32_t height)
{
    const OV::UIA::Size extent = GetExtent();
    // The buffer is asked for at the larger of the old and new size in each direction, before the
    // window changes: going from 908 x 640 to 664 x 800 asks for 908 x 800.
    SetBackBufferSize(true, OV::UIA::Size{std::max(width, extent.width), std::max(height, extent.height)});
    OV::UIA::WindowBase* window = GetHostWindow();
    if (window != nullptr && window->GetHandle() != 0)
        window->SetSize({width, height}, true);
}

void MainController::Relayout(OV::VGX::Form* changed)
{
    if (!layoutEnabled_ || layoutGuard_)
        return;
    // A call that comes back here while the panels are being moved and sized returns at the check
    // above instead of starting a second layout inside the first.
    layoutGuard_ = true;
    LayoutPanels(changed);
    layoutGuard_ = false;
}

// A null form lays out every panel. Otherwise only the given panel is moved, though the header,
// the shown browser and the shown status line are still resized.
void MainController::LayoutPanels(OV::VGX::Form* changed)
{
    const bool mini = GetPreferences().v2PMiniView;
    const int32_t columnWidth = mini ? MiniRackWidth : RackWidth;
    const int32_t headerHeight = HeightOf(headerPanel_);
    const int32_t statusHeight = HeightOf(statusPanel_);
    const bool browserShown = Shown(browserPanel_);
    // Moved and repainted: every panel, or only the one that changed.
    auto moves = [changed](const OV::VGX::Form* form) { return changed == nullptr || changed == form; };
    auto place = [this, &moves](OV::VGX::Form* form, OV::UIA::Point at) {
        if (form == nullptr || !moves(form))
            return;
        MoveForm(form, at);
        form->SetDirtyFlag();
    };

    // The header stays where it was placed, at the top left; its full bar
    // stands in the rack column.
    int32_t fullBarLeft = FullBarInset;
    if (!browserShown) {
        ResizeForm(headerPanel_, columnWidth, headerHeight);
    } else {
        // With a content width of 908 the browser gets 244, the rack starts at 244 and the full
        // bar at 55 + 244 = 299.
        const int32_t browserWidth = contentWidth_ - RackWidth;
        ResizeForm(browserPanel_, browserWidth, contentHeight_ - headerHeight - statusHeight);
        ResizeForm(headerPanel_, contentWidth_, headerHeight);
        fullBarLeft += browserWidth;
        place(browserPanel_, {0, headerHeight});
    }
    if (headerPanel_ != nullptr) {
        headerPanel_->SetLogo(!browserShown);
        headerPanel_->PlaceFullBar(fullBarLeft);
        headerPanel_->AlignRight();
    }
    const bool statusShown = Shown(statusPanel_);
    if (statusShown) {
        ResizeForm(statusPanel_, contentWidth_, statusHeight);
        place(statusPanel_, {0, contentHeight_ - statusHeight});
    }
    if (Shown(rackPanel_) && moves(rackPanel_)) {
        place(rackPanel_, {browserShown ? contentWidth_ - RackWidth : 0, headerHeight});
        // A hidden header or status line gives its height to the rack: 640 with a header of 100
        // and a status line of 20 leaves 520, or 540 once the status line is hidden.
        const int32_t rackHeight =
            contentHeight_ - (statusShown ? statusHeight : 0) - (Shown(headerPanel_) ? headerHeight : 0);
        ResizeForm(rackPanel_, columnWidth, rackHeight);
    }
}

void MainController::LayOutMainForm() { Relayout(rackPanel_); }

void MainController::ApplyViewFlags()
{
    if (!layoutGuard_)
        UpdateLayout();
}

// The panels are shown or hidden first because LayoutPanels reads that state, and the window is
// resized last, when the content size has settled.
void MainController::UpdateLayout()
{
    const Preferences& preferences = GetPreferences();
    if (browserPanel_ != nullptr)
        browserPanel_->SetShown(preferences.showBrowser && !preferences.v2PMiniView);
    if (statusPanel_ != nullptr)
        statusPanel_->SetShown(!preferences.v2PMiniView);
    // In the mini view the content size is read from the header and rack, so the second pass
    // measures them again after the first has resized them.
    for (int pass = 0; pass < 2; ++pass) {
        ComputeContentSize();
        Relayout(nullptr);
    }
    ResizeWindow(contentWidth_, contentHeight_);
    for (OV::VGX::Form* panel : {static_cast<OV::VGX::Form*>(statusPanel_), static_cast<OV::VGX::Form*>(headerPanel_),
                                 static_cast<OV::VGX::Form*>(browserPanel_), static_cast<OV::VGX::Form*>(rackPanel_)})
        if (panel != nullptr)
            panel->SetDirtyFlag();
}

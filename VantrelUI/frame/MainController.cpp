/*
 * Builds, refreshes and tears down the content of an editor window, and passes changes of the
 * engine's state on to it. The constructor makes the panels, but they get their forms only in
 * RefreshAll, which WindowWanted runs later when the refresh came while the content still waited
 * for the window. Threads meet through atomic flags: a state loaded off the GUI thread is left for
 * the tick, while detaching the engine or waiting for a load answers the pending requests with
 * their defaults.
 */
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/frame/StartupWindow.h"
#include "VantrelUI/rack/GroupDisplayPanel.h"
#include "VantrelUI/rack/MainHeaderPanel.h"
#include "VantrelUI/rack/RackPanel.h"
#include "engine/core/Engine.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <new>
#include <utility>

namespace {

// The hint label's look.
constexpr int32_t HintFont = 26;
constexpr uint32_t HintPanelMode = 3;
constexpr int32_t HintPicture = 664;
// The hint label's id in the overlay: no form resource uses a negative one.
constexpr int32_t HintLabelId = -664;

} // namespace

// A failed allocation gives null instead of an exception, so the caller has to check the result.
MainController* CreateMainController() { return new (std::nothrow) MainController(); }

MainController::MainController() : context_(this)
{
    // Slot 0 gets pictures 772 and 925 and slot 63 gets 835 and 988, so the two id ranges do not
    // overlap.
    for (int32_t slot = 0; slot < SlotPictureCount; ++slot) {
        slotWallpapers_[slot].pictureId = FirstSlotWallpaperPicture + slot;
        slotIcons_[slot].pictureId = FirstSlotIconPicture + slot;
    }
    hintLabel_.SetId(HintLabelId);
    statusPanel_ = new (std::nothrow) GroupDisplayPanel();
    headerPanel_ = new (std::nothrow) MainHeaderPanel();
    browserPanel_ = new (std::nothrow) BrowserPanel();
    rackPanel_ = new (std::nothrow) RackPanel();
    progressSnapshot_ = new (std::nothrow) ProgressSnapshot();
}

MainController::~MainController()
{
    for (int32_t slot = 0; slot < SlotPictureCount; ++slot) {
        ReleaseSlotPicture(slotWallpapers_[slot]);
        ReleaseSlotPicture(slotIcons_[slot]);
    }
    // From here on ReleaseCaptureForm returns true without reaching the window manager.
    destroying_.store(true);
    // A thread still waiting on a request is woken with the defaults.
    AnswerWaitingRequests();
    // HideHint leaves the hint alone while a popup menu is open, so the label may still be in the
    // overlay after this call; the owner check below covers that case.
    HideHint();
    if (OV::VGX::PopupMenu::GetOpenTree() != nullptr)
        OV::VGX::PopupMenu::CloseAll();
    // The label is a member: it leaves the overlay before it goes.
    if (hintLabel_.GetOwner() == &GetOverlay())
        HideOverlay();
    delete progressSnapshot_;
    progressSnapshot_ = nullptr;
    // Each reference is cleared as its panel goes: deleting a panel can lay
    // out the others, which must not reach the one already gone.
    delete std::exchange(statusPanel_, nullptr);
    delete std::exchange(headerPanel_, nullptr);
    delete std::exchange(browserPanel_, nullptr);
    delete std::exchange(rackPanel_, nullptr);
}

bool MainController::ReleaseCaptureForm() { return destroying_.load() || WindowManager::ReleaseCaptureForm(); }

void MainController::AttachEngine(Engine* engine)
{
    // Cleared before the engine is set, so requests of other threads stop taking their defaults
    // from this point.
    engineDetached_.store(false);
    context_.SetEngine(engine);
}

// The pending state is a flag, not a queue: several loads before the next tick lead to one
// refresh.
void MainController::NotifyStateLoaded()
{
    if (OnGuiThread())
        RefreshLoadedState();
    else
        stateLoadedPending_.store(true);
}

void MainController::RefreshLoadedState()
{
    if (rackPanel_ != nullptr)
        rackPanel_->Refresh();
    const int16_t multi = MultiAddress;
    context_.PostNotification(&multi, nullptr);
}

void MainController::ResetWarnings()
{
    latencyWarningShown_ = false;
    resetNotice = true;
}

// May be called repeatedly while the window is awaited; those calls collapse into the one build
// that WindowWanted performs.
void MainController::RefreshAll()
{
    if (waitingForWindow_.load()) {
        refreshWaiting_ = true;
        return;
    }
    ComputeContentSize();
    ResizeWindow(contentWidth_, contentHeight_);
    context_.Lock();
    AddFormFromResource(headerPanel_, HeaderPanelForm, true);
    AddFormFromResource(browserPanel_, BrowserPanelForm, true);
    AddFormFromResource(rackPanel_, RackPanelForm, true);
    AddFormFromResource(statusPanel_, StatusPanelForm, true);
    context_.Unlock();
    // Raised only once all four panels have been added, so that the layout that follows finds them
    // in place.
    layoutEnabled_ = true;
    UpdateLayout();
    if (headerPanel_ != nullptr)
        headerPanel_->ApplyMiniView();
    if (browserPanel_ != nullptr)
        browserPanel_->ApplyPreferencesToViews();
    hintLabel_.SetFont(HintFont);
    hintLabel_.SetPanelMode(HintPanelMode);
    hintLabel_.SetPicture(HintPicture);
    hintLabel_.SetHorizontalAlignment(1);
    hintLabel_.SetVerticalAlignment(1);
    hintLabel_.SetTopInset(-1);
    if (Engine* engine = context_.GetEngine())
        engine->StartWaitingUndoHistories();
}

void MainController::WindowWanted()
{
    // The exchange clears the flag before RefreshAll reads it, which would otherwise defer again,
    // and makes later calls return here. With no refresh waiting nothing is built now, and the
    // next RefreshAll builds directly.
    if (!waitingForWindow_.exchange(false))
        return;
    if (!std::exchange(refreshWaiting_, false))
        return;
    RefreshAll();
}

void MainController::OnEngineDetached()
{
    // Raised before the pending flags are collected (see HandOver).
    engineDetached_.store(true);
    AnswerWaitingRequests();
}

void MainController::SetWaitingForLoad(bool waiting)
{
    // Raised before the pending flags are collected (see HandOver).
    waitingForLoad_.fetch_add(waiting ? 1 : -1);
    if (waiting)
        AnswerWaitingRequests();
}

void MainController::SetBusy(bool busy) { context_.AdjustBusyCount(busy); }

window::WindowId MainController::GetOwnerWindow() const
{
    OV::UIA::WindowBase* window = GetHostWindow();
    return window != nullptr ? window->GetHandle() : 0;
}

void* MainController::GetNativeWindowHandle() const
{
    // The id is widened to pointer size before the cast; 0, meaning no window, becomes null.
    const window::WindowId handle = GetOwnerWindow();
    return handle != 0 ? reinterpret_cast<void*>(uintptr_t(handle)) : nullptr;
}

OV::UIA::Rect MainController::GetWindowRect() const
{
    // Without a host window or a native handle the result is an empty rectangle.
    OV::UIA::WindowBase* window = GetHostWindow();
    if (window == nullptr || window->GetHandle() == 0)
        return {};
    OV::UIA::Size size;
    window->GetSize(size, true);
    OV::UIA::Rect rect{0, 0, size.width, size.height};
    window->ClientToScreenRect(rect);
    return rect;
}

void MainController::Repaint(OV::UIA::Image& target, bool partial) { Paint(target, partial); }

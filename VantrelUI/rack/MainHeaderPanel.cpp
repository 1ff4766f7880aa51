/*
 * Keeps the header strip in step with the mini-view preference and routes its clicks. The
 * preference is the single source of truth: the switch writes it, and ApplyMiniView, run after a
 * switch message and on every tick, copies it to the bars and back to the switch. Library menus
 * work in two stages: a Show call stores the target address and pops the menu up, and the later
 * menu message takes that address and loads the item. The placement methods are called from
 * outside and move controls within the strip.
 */
#include "VantrelUI/rack/MainHeaderPanel.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "VantrelUI/rack/HeaderControls.h"
#include "VantrelUI/rack/HeaderControlsMini.h"
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <utility>

namespace {

// A control keeps its size and top and gets the left edge.
void MoveLeftEdge(OV::VGX::Control* control, int32_t left)
{
    if (control == nullptr)
        return;
    const OV::UIA::Rect rect = control->GetRect();
    control->SetRect({left, rect.top, left + rect.Width(), rect.bottom});
}

bool Contains(const OV::VGX::Control* control, int32_t x, int32_t y)
{
    if (control == nullptr)
        return false;
    const OV::UIA::Rect rect = control->GetRect();
    // Right and bottom edges are exclusive: with left 10 and right 20, x = 19 is inside and x = 20
    // is not.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

} // namespace

HeaderControls* MainHeaderPanel::GetFullBar() const
{
    // FindControl is not const, hence the const_cast. The id names the hosting control, and the
    // bar itself is the form inside it; null means either is absent.
    auto* host = dynamic_cast<HeaderControlsSubFormCtrl*>(const_cast<MainHeaderPanel*>(this)->FindControl(FullBarControl));
    return host != nullptr ? host->GetTypedForm() : nullptr;
}

HeaderControlsMini* MainHeaderPanel::GetMiniBar() const
{
    auto* host =
        dynamic_cast<HeaderControlsMiniSubFormCtrl*>(const_cast<MainHeaderPanel*>(this)->FindControl(MiniBarControl));
    return host != nullptr ? host->GetTypedForm() : nullptr;
}

void MainHeaderPanel::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    realized_ = true;
    if (OV::VGX::Control* toggle = FindControl(MiniViewSwitchControl))
        toggle->AddListener(this);
    // The mini bar starts hidden and disabled so that the two bars are not both live before the
    // first tick applies the preference.
    if (OV::VGX::Control* mini = FindControl(MiniBarControl)) {
        mini->SetVisible(false);
        mini->SetEnabled(false);
    }
}

void MainHeaderPanel::ApplyMiniView()
{
    const bool mini = GetPreferences().v2PMiniView;
    // Visibility and enabling change together, so the hidden bar cannot take input. The calls set
    // absolute states, so repeating them on every tick is harmless.
    for (auto [id, shown] : {std::pair{MiniBarControl, mini}, std::pair{FullBarControl, !mini}}) {
        if (OV::VGX::Control* bar = FindControl(id)) {
            bar->SetVisible(shown);
            bar->SetEnabled(shown);
        }
    }
    if (HeaderControls* full = GetFullBar())
        full->inactive = mini;
    if (HeaderControlsMini* small = GetMiniBar())
        small->inactive = !mini;
    if (auto* toggle = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(MiniViewSwitchControl)))
        toggle->SetValue(mini ? 0 : 1);
}

bool MainHeaderPanel::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick) {
        // Polling here picks up a preference changed elsewhere by the next tick.
        ApplyMiniView();
    } else if (code == OV::UIA::EventMouseButton && data != nullptr) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // Any press counts, the second of a double click too; a release
        // does nothing.
        if (mouse->button == 1 && mouse->action != 2 &&
            (Contains(FindControl(SecondLogoControl), mouse->x, mouse->y) ||
             Contains(FindControl(LogoControl), mouse->x, mouse->y))) {
            if (Engine* engine = GetEngine(); engine != nullptr && engine->GetAttachedGui() != nullptr)
                engine->GetAttachedGui()->ShowAbout();
        }
    }
    return FormController::OnEvent(code, data);
}

bool MainHeaderPanel::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (id == MiniViewSwitchControl) {
        auto* toggle = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(MiniViewSwitchControl));
        const bool mini = toggle != nullptr && toggle->GetState() == 0;
        // The preference has to be stored before ApplyMiniView, which reads it and would otherwise
        // set the switch back.
        GetPreferences().v2PMiniView = mini;
        ApplyMiniView();
        Engine* engine = GetEngine();
        // Entering the mini view drops the edited instrument. The address is cleared before the
        // broadcast, so listeners that read it find -1. Leaving the mini view does not restore the
        // old address.
        if (mini && engine != nullptr) {
            engine->rack.editedAddress = -1;
            engine->StepShownSlot(0);
            BroadcastNotification(&MultiAddress, false);
        }
        if (GetContext() != nullptr && GetContext()->GetOwner() != nullptr)
            GetContext()->GetOwner()->ApplyViewFlags();
        return false;
    }
    if ((id == LibraryMenuFirstId || id == LibraryMenuFirstId + 1) && message == 100001) {
        // The target is taken and reset to -1 in one step, even if the load cannot go ahead, so a
        // repeated message cannot load into the same address without a new popup.
        const int32_t target = std::exchange(pendingTarget_, -1);
        const int32_t kind = id == LibraryMenuFirstId ? LibraryInstruments : LibraryBanks;
        LibraryMenus* menus = GetLibraryMenus();
        if (target >= 0 && menus != nullptr)
            LoadFromLibraryMenu(menus->GetMenu(kind), *menus->GetPaths(kind), target);
    }
    return false;
}

void MainHeaderPanel::ShowInstrumentLibraryMenu(int32_t x, int32_t y, int32_t target)
{
    ShowLibraryMenu(LibraryInstruments, x, y, target);
}

void MainHeaderPanel::ShowBankLibraryMenu(int32_t x, int32_t y, int32_t target)
{
    ShowLibraryMenu(LibraryBanks, x, y, target);
}

void MainHeaderPanel::ShowLibraryMenu(int32_t kind, int32_t x, int32_t y, int32_t target)
{
    // The target is stored before the popup so that the choice finds it. A menu closed without a
    // choice leaves it pending until the next Show call overwrites it.
    pendingTarget_ = target;
    // The library menus belong to no form: the strip's window manager shows
    // it over every panel, else nothing would draw it or hear its clicks.
    if (OV::VGX::PopupMenu* menu = PrepareLibraryMenu(kind))
        menu->Popup(x, y, this, true, true);
}

void MainHeaderPanel::PlaceFullBar(int32_t x)
{
    OV::VGX::Control* bar = FindControl(FullBarControl);
    if (bar == nullptr)
        return;
    const OV::UIA::Rect rect = bar->GetRect();
    // The bar is also forced to the top of the strip, whatever its earlier top was.
    bar->SetRect({x, 0, x + rect.Width(), rect.Height()});
    SetDirtyFlag();
}

void MainHeaderPanel::AlignRight()
{
    OV::VGX::Control* logo = FindControl(SecondLogoControl);
    if (logo == nullptr)
        return;
    // With a strip 1000 wide and a logo of 100, left is 895. A background of 80 then spans 811 to
    // 891, and a switch of 60 spans 829 to 889, ending 2 pixels inside the background's right
    // edge. Without the logo nothing is moved, as all positions derive from it.
    const int32_t left = GetSize().width - 5 - logo->GetRect().Width();
    MoveLeftEdge(logo, left);
    if (OV::VGX::Control* background = FindControl(MiniViewBackgroundControl))
        MoveLeftEdge(background, left - 4 - background->GetRect().Width());
    if (OV::VGX::Control* toggle = FindControl(MiniViewSwitchControl))
        MoveLeftEdge(toggle, left - 6 - toggle->GetRect().Width());
    SetDirtyFlag();
}

void MainHeaderPanel::SetLogo(bool wide)
{
    auto* logo = dynamic_cast<OV::VGX::LabelControl*>(FindControl(LogoControl));
    // The preference is read only at this call and ApplyMiniView does not touch the picture, so a
    // change of view needs another call to update the logo.
    if (logo != nullptr)
        logo->SetPicture(wide && !GetPreferences().v2PMiniView ? WideLogoPicture : NarrowLogoPicture);
}

#include "VantrelUI/rack/MainHeaderPanel.h"

#include "VantrelUI/base/Preferences.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Framework/Control.h"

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

} // namespace

void MainHeaderPanel::ApplyMiniView()
{
    const bool mini = GetPreferences().v2PMiniView;
    for (auto [id, shown] : {std::pair{MiniBarControl, mini}, std::pair{FullBarControl, !mini}}) {
        if (OV::VGX::Control* bar = FindControl(id)) {
            bar->SetVisible(shown);
            bar->SetEnabled(shown);
        }
    }
}

void MainHeaderPanel::PlaceFullBar(int32_t x)
{
    OV::VGX::Control* bar = FindControl(FullBarControl);
    if (bar == nullptr)
        return;
    const OV::UIA::Rect rect = bar->GetRect();
    bar->SetRect({x, 0, x + rect.Width(), rect.Height()});
    SetDirtyFlag();
}

void MainHeaderPanel::AlignRight()
{
    OV::VGX::Control* logo = FindControl(SecondLogoControl);
    if (logo == nullptr)
        return;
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
    if (logo != nullptr)
        logo->SetPicture(wide && !GetPreferences().v2PMiniView ? WideLogoPicture : NarrowLogoPicture);
}

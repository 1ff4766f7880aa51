/*
 * Lays out a library tile by offsets from one recorded baseline. The first Realize looks up the
 * controls and stores their edges and the tile's width; SetSize then derives each new position
 * from those numbers and the new width. Before that first Realize, SetSize resizes only the form
 * itself.
 */
#include "VantrelUI/rack/LibraryForm.h"

#include "vgx/src/Framework/Control.h"

namespace {

// The control's rectangle with a new left and right edge, top and bottom
// kept.
void Span(OV::VGX::Control* control, int32_t left, int32_t right)
{
    if (control == nullptr)
        return;
    const OV::UIA::Rect rect = control->GetRect();
    control->SetRect({left, rect.top, right, rect.bottom});
}

// The control moved so that its left edge is at left, its width kept.
void MoveTo(OV::VGX::Control* control, int32_t left)
{
    if (control != nullptr)
        Span(control, left, left + control->GetRect().Width());
}

} // namespace

void LibraryForm::Realize()
{
    if (IsRealized())
        return;
    Form::Realize();
    // A tile realized again keeps the places of its first realize, which
    // every resize works from.
    if (placed_)
        return;
    placed_ = true;
    background_ = FindControl(BackgroundLabel);
    frame_ = FindControl(FrameLabel);
    instruments_ = FindControl(InstrumentsSwitch);
    multis_ = FindControl(MultisSwitch);
    info_ = FindControl(InfoSwitch);
    instrumentsSide_ = FindControl(InstrumentsSideSwitch);
    multisSide_ = FindControl(MultisSideSwitch);
    for (int32_t id : {LibrarySwitch, InstrumentsSwitch, MultisSwitch, InfoSwitch, InstrumentsSideSwitch,
                       MultisSideSwitch})
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
    // A missing control records 0, which is never used, because Span and MoveTo skip the same null
    // control.
    auto left = [](const OV::VGX::Control* c) { return c != nullptr ? c->GetRect().left : 0; };
    auto right = [](const OV::VGX::Control* c) { return c != nullptr ? c->GetRect().right : 0; };
    placement_.width = GetSize().width;
    placement_.infoLeft = left(info_);
    placement_.multisSideLeft = left(multisSide_);
    placement_.multisRight = right(multis_);
    placement_.multisLeft = left(multis_);
    placement_.instrumentsSideLeft = left(instrumentsSide_);
    placement_.instrumentsRight = right(instruments_);
}

void LibraryForm::SetSize(OV::UIA::Size size)
{
    if (size.width == 0 || size.height == 0)
        return;
    Form::SetSize(size);
    if (!placed_)
        return;
    // A tile 41 pixels wider gives half = 20: "Instruments" grows by 20, while "Multis" moves its
    // left edge by 20 and its right by 41, growing by 21. The odd pixel goes to "Multis", so no
    // gap opens. Shrinking uses the same sums with negative values.
    const int32_t gained = size.width - placement_.width;
    const int32_t half = gained / 2;
    for (OV::VGX::Control* panel : {frame_, background_})
        if (panel != nullptr)
            Span(panel, panel->GetRect().left, panel->GetRect().left + size.width);
    MoveTo(info_, placement_.infoLeft + gained);
    MoveTo(multisSide_, placement_.multisSideLeft + gained);
    Span(multis_, placement_.multisLeft + half, placement_.multisRight + gained);
    MoveTo(instrumentsSide_, placement_.instrumentsSideLeft + half);
    // The left edge can be read live because no resize step moves it.
    if (instruments_ != nullptr)
        Span(instruments_, instruments_->GetRect().left, placement_.instrumentsRight + half);
}

/*
 * Runs a horizontally scrolling strip of switches that shows and sets an instrument's category
 * icon. Realize prepares the scroll bar and listens to the switches; a click writes the icon's
 * index through the engine and then lights the strip from the instrument itself. Refresh lights it
 * again and scrolls to the lit icon. The surrounding control gives the form a pointer to its own
 * target, so both see the same engine and address.
 */
#include "VantrelUI/frame/instopts/CatIconList.h"

#include "VantrelUI/forms/OwnerCheck.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <mutex>

namespace {

constexpr int32_t TrackPicture = 472, ThumbPicture = 473;
constexpr uint32_t BorderedPanel = 3;
constexpr int32_t BarThickness = 15;
constexpr int32_t NoButtons = 0, BarAlways = 2, BarNever = 0;

} // namespace

void CatIconListSubForm::Realize()
{
    // The flag guards both this setup and the listener loop below, so a repeated Realize neither
    // resets the bars nor adds the listeners twice.
    if (!listening_) {
        OV::VGX::ScrollView& view = GetScrollView();
        view.SetHorizontalThumbMode(BorderedPanel);
        view.SetHorizontalTrackMode(BorderedPanel);
        view.SetHorizontalThumbPicture(ThumbPicture);
        view.SetHorizontalTrackPicture(TrackPicture);
        view.SetBarThickness(BarThickness, false);
        view.SetButtonMode(NoButtons);
        view.SetHorizontalBarMode(BarAlways);
        view.SetVerticalBarMode(BarNever);
        view.SetThumbMargin(0, 0);
    }
    ScrollForm::Realize();
    if (listening_)
        return;
    listening_ = true;
    for (int32_t i = 0; i < CatIconCount; ++i) {
        // A control that is absent or of another type leaves a null slot, which the loops over the
        // icons have to skip.
        icons_[size_t(i)] = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(CatIconSwitchId(i)));
        if (icons_[size_t(i)] != nullptr)
            icons_[size_t(i)]->AddListener(this);
    }
}

bool CatIconListSubForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    for (int32_t i = 0; i < CatIconCount; ++i)
        if (CatIconSwitchId(i) == id) {
            // Only into the instrument the page showed, and the icon lit is
            // the one written: a load in between would free the instrument
            // the strip reads.
            const std::unique_lock<std::recursive_mutex> loading =
                target_ != nullptr && target_->shown != nullptr
                    ? target_->shown->LockLoadsForWrite(target_->engine, target_->address)
                    : std::unique_lock<std::recursive_mutex>();
            // Without a target, or when the lock is not obtained, nothing is written and the strip
            // is not lit anew.
            if (loading.owns_lock()) {
                target_->engine->SetInstrumentCategoryIcon(target_->address, i);
                LightInstrumentIcon();
            }
            break;
        }
    return true;
}

void CatIconListSubForm::LightInstrumentIcon()
{
    // Both ends of the address range are checked before the rack is asked. With no instrument, lit
    // becomes -1, which matches no index, so every icon goes dark.
    const Instrument* instrument = target_ != nullptr && target_->engine != nullptr && target_->address >= 0 &&
                                           target_->address < InstrumentRack::AddressLimit
                                       ? target_->engine->GetRack().GetInstrument(target_->address)
                                       : nullptr;
    const int32_t lit = instrument != nullptr ? instrument->catIconIdx : -1;
    for (int32_t i = 0; i < CatIconCount; ++i)
        if (OV::VGX::SwitchControl* icon = icons_[size_t(i)])
            icon->SetValue(i == lit ? 1 : 0);
}

int32_t CatIconListSubForm::GetLitIcon() const
{
    for (int32_t i = 0; i < CatIconCount; ++i)
        if (icons_[size_t(i)] != nullptr && icons_[size_t(i)]->GetState() > 0)
            return i;
    return -1;
}

void CatIconListSubForm::Refresh()
{
    if (target_ == nullptr || target_->engine == nullptr || target_->address < 0)
        return;
    LightInstrumentIcon();
    const int32_t lit = GetLitIcon();
    if (lit < 0)
        return;
    // The slot needs no null check, since GetLitIcon returns only indices whose switch exists.
    const int32_t left = icons_[size_t(lit)]->GetRect().left;
    // Only icons beyond the middle cause scrolling: at a width of 800, a left edge of 500 exceeds
    // 400 and sets the position to -500, while one of 300 leaves it as it was.
    if (left > GetSize().width / 2)
        GetScrollView().SetScrollPosition(-left, 0);
}

void CatIconListSubForm::FitContent()
{
    // The last icon's right and bottom edges become the form's size, which relies on no other icon
    // reaching further.
    if (OV::VGX::Control* last = FindControl(CatIconSwitchId(CatIconCount - 1))) {
        const OV::UIA::Rect& rect = last->GetRect();
        SetSize({rect.right, rect.bottom});
    }
}

OV::VGX::Form* CatIconListSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // A form of another type is returned without a target.
    if (auto* icons = dynamic_cast<CatIconListSubForm*>(form))
        icons->SetTarget(&target_);
    return form;
}

void CatIconListSubFormControl::Fit()
{
    CatIconListSubForm* icons = GetIconForm();
    if (icons == nullptr)
        return;
    const OV::UIA::Rect& rect = GetRect();
    // The form first takes the control's size; FitContent then reads the last icon's place and
    // sets the size from that.
    icons->ResizeTo({rect.Width(), rect.Height()});
    icons->FitContent();
}

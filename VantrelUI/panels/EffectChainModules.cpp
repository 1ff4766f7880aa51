/*
 * Lets the icons of an insert chain be dragged to a new position and keeps a group chain's two
 * place switches in step with its parameter. The base panel turns a press on an icon into a slot
 * selection and then calls OnIconPressed, which captures the mouse; moves then compute a drop
 * position, and the release hands source and position to the engine. dragSource_ doubles as the
 * sign that a drag is running, and dropPosition_ carries the last move's answer to the release.
 * The send chain adds only its own layout.
 */
#include "VantrelUI/panels/EffectChainModules.h"

#include "VantrelUI/forms/DragOverlay.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormManager.h"

#include <algorithm>

namespace {

constexpr int32_t LeftButton = 1;
constexpr int32_t ReleaseAction = 2;
// Beyond an icon's edges a position still counts this far.
constexpr int32_t MarkerReach = 8;

// The add buttons in slot order, then the preset button and the "Edit" switch. Id 51 is the switch
// here but the preset button in the send layout, so each layout fits only its own form.
constexpr EffectChainPanel::Layout InsertLayout{{2, 11, 12, 13, 14, 1000, 1001, 1002}, 50, 51};
constexpr EffectChainPanel::Layout SendLayout{{2, 11, 12, 13, 14, 34, 35, 36}, 51, 52};

} // namespace

IFXChainModule::IFXChainModule() : EffectChainPanel(InsertLayout, false, "effect chains (insert)") {}

SFXChainModule::SFXChainModule() : EffectChainPanel(SendLayout, true, "effect chains (send)") {}

// The body runs before the members are destroyed, so a panel that goes away in mid-drag still
// hides a live image.
IFXChainModule::~IFXChainModule() { HideDragLabel(*this, dragImage_); }

void IFXChainModule::Realize()
{
    // Asked before the base call, so that the setup below runs once and no listener is added
    // twice.
    const bool first = !IsRealized();
    EffectChainPanel::Realize();
    if (!first)
        return;
    // Nine markers, ids 36 to 44, for eight slots: marker k stands before slot k, and the last one
    // after slot 7.
    for (int32_t k = 0; k < MarkerCount; ++k)
        if (OV::VGX::Control* marker = markers_[size_t(k)] = FindControl(FirstMarkerId + k)) {
            marker->focusable = false;
            marker->SetVisible(false);
        }
    dragImage_.SetFormId(IFXIconFormId);
    dragImage_.SetFormClassName("IFXIconForm");
    // An instrument's chain leaves both switch pointers null, which ShowPlace takes as nothing to
    // show.
    if (GetModuleIndex() < 0)
        return;
    auto heard = [this](int32_t id) {
        auto* control = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id));
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
        return control;
    };
    preAmp_ = heard(PreAmpSwitchId);
    postAmp_ = heard(PostAmpSwitchId);
}

void IFXChainModule::ShowPlace()
{
    if (preAmp_ == nullptr || postAmp_ == nullptr || GetModuleIndex() < 0)
        return;
    // Any value other than PostAmpPlace lights "Pre Amp", so one switch of the two is on whatever
    // the parameter holds.
    const bool post = GetParameterValue(ChainPlaceParameter).AsInteger() == PostAmpPlace;
    postAmp_->SetValue(post ? 1 : 0);
    preAmp_->SetValue(post ? 0 : 1);
}

void IFXChainModule::Refresh()
{
    EffectChainPanel::Refresh();
    // The base call may have put the refresh off; the switches then wait with the icons. Its lock
    // ended with the call, so one is taken anew below.
    if (IsRefreshPending())
        return;
    // The place is the group's, which a load on another thread writes:
    // while it holds the lock the switches skip their turn for the next
    // tick, as the chain's icons did.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    ShowPlace();
}

bool IFXChainModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message == OV::VGX::MessageCommitted && (id == PreAmpSwitchId || id == PostAmpSwitchId)) {
        SetParameter(ChainPlaceParameter,
                     ParameterValue::Integer(id == PreAmpSwitchId ? PreAmpPlace : PostAmpPlace));
        // Both switches are set from the parameter read back, so a click on the one already lit
        // does not leave both off.
        ShowPlace();
        return true;
    }
    return EffectChainPanel::OnControlMessage(id, message, record);
}

// Refresh shows icons for occupied slots only, so visibility tells whether a slot is filled
// without reading the model during a drag.
bool IFXChainModule::IconShown(int32_t slot) const
{
    const OV::VGX::Control* icon = GetIcon(slot);
    return icon != nullptr && icon->IsVisible();
}

void IFXChainModule::HideMarkers()
{
    for (OV::VGX::Control* marker : markers_)
        if (marker != nullptr)
            marker->SetVisible(false);
}

void IFXChainModule::OnIconPressed(int32_t slot, int32_t, int32_t)
{
    dragSource_ = slot;
    // The panel hears the mouse wherever it goes until the release.
    if (OV::VGX::FormManager* host = GetHost())
        host->SetCaptureForm(this);
    // The slot comes from IconAt, which names only slots that have an icon, hence no null test.
    // The rectangle is turned into window coordinates because the image is placed in an overlay
    // that spans the window.
    OV::UIA::Rect rect = GetIcon(slot)->GetRect();
    RectToWindow(rect);
    ShowDragLabel(*this, dragImage_);
    if (IFXIconForm* image = dragImage_.GetTypedForm())
        if (const IFXIconForm* icon = GetIcon(slot)->GetTypedForm())
            image->CopyDisplay(*icon);
    dragImage_.SetRect(rect);
}

void IFXChainModule::PlaceDragImage(int32_t x, int32_t y)
{
    OV::UIA::Point at{x, y};
    PointToWindow(at);
    const OV::UIA::Rect rect = dragImage_.GetRect();
    const int32_t width = rect.Width(), height = rect.Height();
    // The overlay that shows the image spans the window: the image stops
    // at its edges.
    const OV::VGX::Form* overlay = dragImage_.GetOwner();
    if (overlay != nullptr && overlay->GetHost() != nullptr) {
        const OV::UIA::Size extent = overlay->GetHost()->GetExtent();
        at.x = std::min(at.x, extent.width - width);
        at.y = std::min(at.y, extent.height - height);
    }
    // Raising to 0 comes last, so an image larger than the window keeps its top-left corner in
    // view: width 60 in a window of 40 gives -20 above and 0 here.
    at.x = std::max(at.x, 0);
    at.y = std::max(at.y, 0);
    dragImage_.SetRect({at.x, at.y, at.x + width, at.y + height});
}

int32_t IFXChainModule::PositionAt(int32_t x, int32_t y) const
{
    for (int32_t i = 0; i < SlotCount; ++i) {
        const OV::VGX::Control* icon = GetIcon(i);
        if (icon == nullptr)
            continue;
        const OV::UIA::Rect r = icon->GetRect();
        // Only the outer quarters count, plus the reach beyond the edge. For an icon from 100 to
        // 140, x from 92 to 109 gives i, 130 to 147 gives i + 1, and the middle gives no position
        // from this icon.
        const int32_t quarter = (r.right - r.left) / 4;
        if (y < r.top || y >= r.bottom)
            continue;
        if (x >= r.left - MarkerReach && x < r.left + quarter)
            return i;
        if (x >= r.right - quarter && x < r.right + MarkerReach)
            return i + 1;
    }
    return -1;
}

void IFXChainModule::OnDragMove(int32_t x, int32_t y)
{
    PlaceDragImage(x, y);
    const int32_t shown = dropPosition_;
    HideMarkers();
    // A drag from slot 2 loses positions 2 and 3 below, the gaps on either side of it.
    int32_t position = PositionAt(x, y);
    // Next to its own slot the effect would stay where it is.
    if ((position > 0 && position - 1 == dragSource_) || (position >= 0 && position < SlotCount && position == dragSource_))
        position = -1;
    // Between two empty slots, or at an end beside an empty one, nothing
    // would land.
    if (position >= 0 && !(position > 0 && IconShown(position - 1)) && !(position < SlotCount && IconShown(position)))
        position = -1;
    // Stored after both exclusions, so the release can use it without testing again.
    dropPosition_ = position;
    if (position >= 0 && markers_[size_t(position)] != nullptr)
        markers_[size_t(position)]->SetVisible(true);
    if (position != shown)
        SetDirtyFlag();
}

// Runs on every button-1 release the panel hears, also without a drag; then it only clears the
// state and asks for a redraw.
void IFXChainModule::OnDragRelease()
{
    HideMarkers();
    if (dragSource_ >= 0) {
        if (OV::VGX::FormManager* host = GetHost(); host != nullptr && host->GetCaptureForm() == this)
            host->ReleaseCaptureForm();
        HideDragLabel(*this, dragImage_);
        Engine* engine = GetEngine();
        // Without a move since the press the position is still -1, so a plain click selects the
        // slot and moves nothing.
        if (dropPosition_ >= 0 && engine != nullptr) {
            const int32_t address = GetEditAddress(), group = GetModuleIndex();
            if (group < 0)
                engine->MoveInstrumentInsertEffect(address, dragSource_, dropPosition_);
            else
                engine->MoveGroupInsertEffect(address, group, dragSource_, dropPosition_);
            Announce();
        }
    }
    dragSource_ = dropPosition_ = -1;
    SetDirtyFlag();
}

bool IFXChainModule::OnEvent(int32_t code, void* data)
{
    // Moves count only while a drag runs. The press itself is not handled here: it reaches
    // OnIconPressed through the base call at the end.
    if (code == OV::UIA::EventMouseMove && dragSource_ >= 0) {
        const auto& move = *static_cast<const OV::UIA::MouseMoveEvent*>(data);
        OnDragMove(move.x, move.y);
    } else if (code == OV::UIA::EventMouseButton) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (mouse.button == LeftButton && mouse.action == ReleaseAction)
            OnDragRelease();
    }
    return EffectChainPanel::OnEvent(code, data);
}

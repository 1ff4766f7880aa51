/*
 * Shared behaviour of the widgets: state lives in the control, while sorting, layout, focus,
 * capture, timers and resource libraries are asked of the owner form and skipped while there is
 * none. Changes gather bits in dirtyMask, which TakeDirtyMask hands over and clears, and Paint
 * runs Draw under a clip for each rectangle to refresh. Messages leave through NotifyListeners,
 * whose listeners may delete the control, so members are touched afterwards only under a
 * DeletionWatch. Read takes the current resource layout and the older ones; Write produces the
 * current one alone.
 */
#include "vgx/src/Framework/Control.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>

namespace OV::VGX {

namespace {
constexpr uint32_t ControlVersion = 6;
constexpr uint32_t LayerForTooHigh = 6;
} // namespace

bool Control::OnEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventMouseButton: {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // A press takes the focus to a focusable control and away from the
        // focused one otherwise; the press itself is left to the controls
        // beneath.
        if (mouse->button == 1 && mouse->action != 2 && owner_ != nullptr)
            owner_->RequestFocus(this, focusable);
        return false;
    }
    case EventKeyFocusTaken:
        OnFocusLost();
        return true;
    case EventFocusMoved: {
        // Identity with the control named in the record decides; comparing with the present flag
        // keeps SetFocused, and its message to the listeners, to controls whose focus really
        // changes.
        bool mine = static_cast<const FocusMovedEvent*>(data)->focus == this;
        if (focusable && focused != mine)
            SetFocused(mine);
        return true;
    }
    default:
        return false;
    }
}

void Control::SetLayer(uint32_t layer)
{
    // The replacement comes before the comparison: 7 is kept, 8 becomes 6, and asking for 8 on a
    // control already in layer 6 changes nothing and causes no re-sort.
    if (layer > TopLayer)
        layer = LayerForTooHigh;
    if (layer == layer_)
        return;
    layer_ = layer;
    if (owner_ != nullptr)
        owner_->ResortControl(this);
}

void Control::BringToFront()
{
    if (owner_ != nullptr)
        owner_->BringToFront(this);
}

void Control::SetRect(const OV::UIA::Rect& rect)
{
    if (rect == rect_)
        return;
    if (owner_ != nullptr) {
        OV::GP::Region uncovered, covered;
        uncovered.SetRect(rect_.left, rect_.top, rect_.right, rect_.bottom);
        // Must stand between the two region calls, since both read rect_. A control 100 wide moved
        // from left 0 to left 20 leaves the strip 0 to 20 for the form to repaint.
        rect_ = rect;
        covered.SetRect(rect_.left, rect_.top, rect_.right, rect_.bottom);
        OV::GP::Region::Subtract(uncovered, uncovered, covered);
        owner_->InvalidateRegion(uncovered);
        owner_->RequestLayout();
    } else {
        rect_ = rect;
    }
    // Runs without an owner too; the mark then waits in dirtyMask until the control has a form.
    Invalidate(0);
}

bool Control::GetOpaqueArea(OV::GP::Region& region) const
{
    // On false the region is left as the caller passed it, so the answer must be tested before the
    // region is used.
    if (IsTransparent())
        return false;
    region.Clear();
    region.SetRect(rect_.left, rect_.top, rect_.right, rect_.bottom);
    return true;
}

void Control::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // Nothing is invalidated here; the owner is told after the flag has changed, so it reads the
    // new state.
    if (owner_ != nullptr)
        owner_->OnControlEnabledChanged(this);
}

void Control::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    if (owner_ != nullptr)
        owner_->OnControlVisibilityChanged(this);
    // Only showing marks the control dirty; for hiding, the owner's notification is all that
    // happens.
    if (visible_)
        Invalidate(0);
}

int32_t Control::GetTagAt(int32_t, int32_t) const { return GetTag(0); }

bool Control::OwnsTag(int32_t tag) const
{
    int32_t own = GetTag(0);
    // An untagged control holds -1; without the range test a search for -1 would match it.
    return own >= 0 && own == tag;
}

void Control::SetDrawState(int32_t, int32_t state)
{
    if (state == drawState)
        return;
    drawState = state;
    Invalidate(0);
}

int32_t Control::GetDrawState(int32_t) const { return drawState; }

// Bits add up until they are taken: masks 1 and 4 leave 5, and a mask of 0 adds 0xFFFF.
void Control::Invalidate(uint32_t mask) { dirtyMask |= mask != 0 ? mask : WholeControlDirty; }

bool Control::GetDirtyArea(OV::GP::Region& region, uint32_t mask) const
{
    // The bits only decide whether there is an area: a nonzero mask gives the whole rectangle, and
    // zero leaves the region untouched.
    if (mask == 0)
        return false;
    region.Clear();
    region.SetRect(rect_.left, rect_.top, rect_.right, rect_.bottom);
    return true;
}

void Control::Draw(OV::UIA::Image&) {}

bool Control::Paint(OV::UIA::Image& image, const OV::GP::Region& region)
{
    auto paintIn = [&](const OV::UIA::Rect& area) {
        OV::UIA::ClipScope scope(image, area);
        Draw(image);
    };
    // A region can be non-empty with no listed rectangles; its bounds are then the single area to
    // paint.
    if (region.Count() == 0) {
        if (!region.IsEmpty())
            paintIn({region.Left(), region.Top(), region.Right(), region.Bottom()});
        return true;
    }
    // Three listed rectangles mean three Draw calls, so an override of Draw must give the same
    // picture on each pass.
    for (const OV::GP::RectNode* node = region.Rects().First(); node != nullptr; node = node->next)
        paintIn({node->left, node->top, node->right, node->bottom});
    return true;
}

void Control::RemoveListener(ControlListener* listener)
{
    // A listener registered twice stays registered once after this.
    auto at = std::find(listeners.begin(), listeners.end(), listener);
    if (at != listeners.end())
        listeners.erase(at);
}

bool Control::NotifyListeners(int32_t message, void* record, bool stopAtFirst)
{
    DeletionWatch watch(watchable_);
    // Listeners added during the pass lie beyond this count and wait for the next message.
    // Indexing also keeps the walk valid when such an addition reallocates the vector.
    size_t count = listeners.size();
    bool handled = false;
    // A listener may remove listeners (itself too); the pass then ends
    // where the list now ends.
    for (size_t i = 0; i < count && i < listeners.size(); ++i) {
        // The call stands left of the ||, so later listeners are still called once one has handled
        // the message.
        handled = listeners[i]->OnControlMessage(id_, message, record) || handled;
        // Deleted() has to be asked first: the loop condition reads the listeners member, which is
        // gone if the call deleted the control.
        if (watch.Deleted() || (stopAtFirst && handled))
            return handled;
    }
    return handled;
}

bool Control::NotifyPair(int32_t first, int32_t second)
{
    // The record lives on this stack frame, so a listener that needs the words later must copy
    // them.
    PairMessage record{first, second};
    return NotifyListeners(MessagePair, &record, false);
}

void Control::PaintMarkerOverlay(OV::UIA::Image&, const OV::GP::Region&) {}

// Each value is checked before it is stored, but earlier ones stay: a stream ending after the
// rectangle leaves the new rectangle with the previous transparency, anchor and layer.
bool Control::Read(OV::GP::BinaryReader& reader)
{
    uint32_t version = reader.ReadUInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    if (version > ControlVersion)
        OV::GP::FatalError("Control_VGX", 600, "Invalid Control resource version!");
    if (version < ControlVersion)
        return ReadOldPart(reader, version);
    OV::UIA::Rect rect;
    rect.left = reader.ReadInt32();
    rect.top = reader.ReadInt32();
    rect.right = reader.ReadInt32();
    rect.bottom = reader.ReadInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    // Goes through the virtual setter, so overrides run and an owner form hears of the move.
    SetRect(rect);
    uint8_t transparentByte = reader.ReadUInt8();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    transparent = transparentByte != 0;
    uint32_t anchorWord = reader.ReadUInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    anchor = anchorWord;
    // Stored as read; only SetLayer holds a layer to 7.
    uint32_t layerWord = reader.ReadUInt32();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    layer_ = layerWord;
    return true;
}

bool Control::ReadOldPart(OV::GP::BinaryReader& reader, uint32_t version)
{
    // No control part was ever stored as version 0.
    if (version == 0)
        return false;
    // Read only to move the stream past it.
    reader.ReadShortString();
    if (!OV::GP::StreamIsGood(reader.GetStream()))
        return false;
    // Words after the old type name: dropped (D), transparent flag (T),
    // anchor (A).
    static const char* const layouts[] = {"", "D", "DD", "DTD", "DT", "DTA"};
    // Versions 1 to 4 hold no anchor, so it is reset rather than left from earlier use. Rectangle
    // and layer are not in these layouts and keep their values, as does the transparent flag for
    // versions 1 and 2.
    anchor = 0;
    // The version indexes the table, so a higher ControlVersion needs a further entry. Version 5
    // is "DTA": one word skipped, then the flag, then the anchor.
    for (const char* field = layouts[version]; *field != '\0'; ++field) {
        uint32_t word = reader.ReadUInt32();
        if (!OV::GP::StreamIsGood(reader.GetStream()))
            return false;
        if (*field == 'T')
            transparent = word != 0;
        else if (*field == 'A')
            anchor = word;
    }
    return true;
}

bool Control::Write(OV::GP::BinaryWriter& writer)
{
    writer.WriteUInt32(ControlVersion);
    // The cast keeps the bits of negative sides: -5 is written as 0xFFFFFFFB and ReadInt32 gives
    // -5 back.
    for (int32_t side : {rect_.left, rect_.top, rect_.right, rect_.bottom})
        writer.WriteUInt32(uint32_t(side));
    writer.WriteUInt8(transparent ? 1 : 0);
    writer.WriteUInt32(anchor);
    writer.WriteUInt32(layer_);
    return OV::GP::StreamIsGood(writer.GetStream());
}

void Control::SetFocused(bool focus)
{
    if (owner_ == nullptr || !focusable)
        return;
    // There is no test for an unchanged value, so a repeated call notifies again; OnEvent filters
    // that out for itself.
    focused = focus;
    if (highlighted && !focus)
        highlighted = false;
    Invalidate(0);
    FocusChangedMessage record;
    record.focused = focused ? 1 : 0;
    // Kept last because a listener may delete the control, and no member is read after it.
    NotifyListeners(MessageFocusChanged, &record, false);
}

uint32_t Control::TakeDirtyMask()
{
    // Without an owner the bits are not cleared, so a pending redraw survives until the control is
    // attached.
    if (owner_ == nullptr)
        return 0;
    uint32_t mask = dirtyMask;
    dirtyMask = 0;
    return mask;
}

void Control::StartTimer(int32_t timerId, uint32_t period)
{
    if (owner_ != nullptr)
        owner_->AddTimer(this, timerId, period);
}

void Control::StopTimer(int32_t timerId)
{
    if (owner_ != nullptr)
        owner_->RemoveTimer(this, timerId);
}

void Control::CaptureMouse()
{
    if (owner_ != nullptr)
        owner_->SetMouseCapture(this);
}

bool Control::ReleaseMouse()
{
    if (owner_ == nullptr)
        return false;
    // The form is not told which control asks; true means only that there was an owner.
    owner_->ReleaseMouseCapture();
    return true;
}

bool Control::HasMouseCapture() const { return owner_ != nullptr && owner_->GetCaptureControl() == this; }

void Control::SetCursor(OV::UIA::CursorHandle cursor)
{
    if (owner_ != nullptr)
        owner_->SetCursor(this, cursor);
}

void Control::ResetCursor()
{
    if (owner_ != nullptr)
        owner_->ResetCursor();
}

void Control::BeginKeyInput()
{
    if (owner_ == nullptr)
        return;
    // Two separate grants: the focus and the first look at key events. EndKeyInput gives back only
    // the second, so the focus stays where it is.
    owner_->RequestFocus(this, true);
    owner_->SetKeyReceiver(this, true);
}

void Control::EndKeyInput()
{
    if (owner_ != nullptr)
        owner_->SetKeyReceiver(this, false);
}

OV::UIA::Image* Control::AcquirePicture(int32_t pictureId)
{
    PictureLibrary* library = owner_ != nullptr ? owner_->GetPictureLibrary() : nullptr;
    return library != nullptr ? library->Acquire(uint32_t(pictureId), owner_->GetResourceFlag()) : nullptr;
}

void Control::ReleasePicture(int32_t pictureId)
{
    // Needs the owner still set: a derived Detach must release its resources before calling the
    // base, which clears owner_ and turns the release calls into no-ops.
    if (PictureLibrary* library = owner_ != nullptr ? owner_->GetPictureLibrary() : nullptr)
        library->Release(uint32_t(pictureId));
}

bool Control::AcquirePanelPicture(PanelItem& item)
{
    return owner_ != nullptr && item.AcquirePicture(owner_->GetPictureLibrary(), owner_->GetResourceFlag());
}

void Control::ReleasePanelPicture(PanelItem& item)
{
    if (owner_ != nullptr)
        item.ReleasePicture(owner_->GetPictureLibrary());
}

bool Control::AcquireTextFont(TextItem& item)
{
    return owner_ != nullptr && item.AcquireFont(owner_->GetFontLibrary(), owner_->GetResourceFlag());
}

void Control::ReleaseTextFont(TextItem& item)
{
    if (owner_ != nullptr)
        item.ReleaseFont(owner_->GetFontLibrary());
}

bool Control::AcquireTextPanelResources(TextPanelItem& item)
{
    return owner_ != nullptr && item.AcquireResources(owner_->GetPictureLibrary(), owner_->GetFontLibrary(),
                                                      owner_->GetResourceFlag());
}

void Control::ReleaseTextPanelResources(TextPanelItem& item)
{
    if (owner_ != nullptr)
        item.ReleaseResources(owner_->GetPictureLibrary(), owner_->GetFontLibrary());
}

bool Control::SetPanelPicture(PanelItem& item, int32_t pictureId)
{
    // With no library the item is still given the id, so the resource can be acquired once the
    // control has a form.
    if (owner_ == nullptr)
        return item.SetPicture(pictureId, nullptr, 0);
    return item.SetPicture(pictureId, owner_->GetPictureLibrary(), owner_->GetResourceFlag());
}

bool Control::SetTextFont(TextItem& item, int32_t fontId)
{
    if (owner_ == nullptr)
        return item.SetFont(fontId, nullptr, 0);
    return item.SetFont(fontId, owner_->GetFontLibrary(), owner_->GetResourceFlag());
}

} // namespace OV::VGX

/*
 * Shows a whole form inside the rectangle of a control. Attach creates the form, loads it through
 * a form manager that belongs to the control, and realizes it. From then on events and painting go
 * inwards, with coordinates shifted by the control's top-left corner, while the manager's
 * overrides carry the form's requests outwards to the owner form and shift coordinates back. A
 * form replaced in the middle of an event is kept until the outermost event has returned.
 */
#include "vgx/src/Controls/SubFormControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormRegistry.h"

#include <cstddef>
#include <cstring>

namespace OV::VGX {

namespace {

constexpr uint32_t RecordVersion = 1;
constexpr int32_t TickTimer = 0;

OV::UIA::Size SizeOf(const OV::UIA::Rect& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

// Puts a point of an event record back when it goes out of scope, also
// when the handler leaves by an exception.
class ShiftedPoint {
public:
    // Expects two adjacent 32-bit integers, x and y, at the given offset. With the control's
    // corner at (40, 10), a point (55, 30) reads (15, 20) while this object lives.
    ShiftedPoint(void* data, size_t offset, int32_t dx, int32_t dy) : at_(static_cast<char*>(data) + offset)
    {
        std::memcpy(saved_, at_, sizeof saved_);
        // Unsigned subtraction wraps on extreme coordinates, where signed overflow would be
        // undefined.
        int32_t shifted[2] = {int32_t(uint32_t(saved_[0]) - uint32_t(dx)), int32_t(uint32_t(saved_[1]) - uint32_t(dy))};
        std::memcpy(at_, shifted, sizeof shifted);
    }
    ShiftedPoint(const ShiftedPoint&) = delete;
    ShiftedPoint& operator=(const ShiftedPoint&) = delete;
    ~ShiftedPoint() { std::memcpy(at_, saved_, sizeof saved_); }

private:
    char* at_;
    int32_t saved_[2];
};

} // namespace

// Counts the events now being passed to the form. SetFormId looks at this count to decide whether
// the old form may be deleted at once.
class SubFormControl::Passing {
public:
    explicit Passing(SubFormControl& control) : control_(control) { ++control_.passing_; }
    Passing(const Passing&) = delete;
    Passing& operator=(const Passing&) = delete;
    ~Passing()
    {
        // Events can nest when a handler causes another one. Only the outermost pass, which takes
        // the count from 1 to 0, lets the retired forms go, as inner ones may still have callers
        // inside them.
        if (--control_.passing_ == 0)
            control_.retired_.clear();
    }

private:
    SubFormControl& control_;
};

SubFormControl::SubFormControl() { transparent = false; }

SubFormControl::~SubFormControl()
{
    // The manager lets go of the form before it is deleted.
    manager_.RemoveAllForms();
    delete form_;
    form_ = nullptr;
}

// An empty class name, or one for which the registry gives no form, falls back to a plain Form.
Form* SubFormControl::CreateForm()
{
    Form* form = formClassName_.empty() ? nullptr : CreateFormByClassName(formClassName_.c_str());
    return form != nullptr ? form : new Form;
}

void SubFormControl::SetManagerHost()
{
    Form* owner = GetOwner();
    manager_.SetParentHost(owner != nullptr ? owner->GetHost() : nullptr);
}

// Runs when the control joins a form and again from SetFormId, to build the replacement. The
// embedded form survives Detach, so attaching again realizes the same form and does not load it
// twice.
void SubFormControl::Attach(Form* form)
{
    Control::Attach(form);
    SetManagerHost();
    // The embedded form loads from the owner's resource container, so without one nothing is
    // created, realized or timed.
    if (form == nullptr || form->GetResourceContainer() == nullptr)
        return;
    if (form_ == nullptr) {
        form_ = CreateForm();
        if (form_ == nullptr)
            form_ = new Form;
        form_->SetResourceContainer(form->GetResourceContainer());
        const OV::UIA::Rect& rect = GetRect();
        // A form already loading further out would hold this one again
        // without end: the repeat stays empty.
        if (formId_ != 0 && !Form::IsBeingLoaded(formId_)) {
            manager_.LoadAndAddFormBelow(form_, formId_, true);
            // A resizable form takes the size of the control. A fixed one imposes its own size on
            // the control, which keeps its top-left corner: at left 20 and with a form 300 wide,
            // right becomes 320.
            if (form_->IsResizable()) {
                form_->SetSize(SizeOf(rect));
            } else {
                OV::UIA::Size size = form_->GetSize();
                // The base version is called on purpose: this class's SetRect would go on to
                // resize the form. The sums are made in 64 bits and clamped, so a large size
                // cannot overflow.
                Control::SetRect({rect.left, rect.top, ClampToInt32(int64_t(rect.left) + size.width),
                                  ClampToInt32(int64_t(rect.top) + size.height)});
            }
        } else {
            // With no id, or with an id already being loaded, an empty form of the control's size
            // is added.
            form_->SetSize(SizeOf(rect));
            manager_.AddFormBelow(form_, true);
        }
    }
    form_->Realize();
    form->RequestLayout();
    // SetFormId comes here while the timer is still running; the flag keeps it from being started
    // twice.
    if (!ticking_) {
        StartTimer(TickTimer, 0);
        ticking_ = true;
    }
}

// Undoes Attach in reverse, before the base class detaches. The form is only unrealized, not
// deleted, so it is there for the next Attach.
void SubFormControl::Detach()
{
    if (ticking_) {
        StopTimer(TickTimer);
        ticking_ = false;
    }
    if (form_ != nullptr)
        form_->Unrealize();
    Control::Detach();
}

// The same id changes nothing and does not reload. Before a form exists only the id is stored, and
// the next Attach loads it; otherwise the old form is replaced at once if the control has an
// owner.
void SubFormControl::SetFormId(int32_t id)
{
    if (id == formId_)
        return;
    formId_ = id;
    if (form_ == nullptr)
        return;
    manager_.RemoveAllForms();
    // A control of the form may have asked for this from its own handler:
    // the form and that control live until the event has returned.
    if (passing_ > 0)
        retired_.emplace_back(form_);
    else
        delete form_;
    // Attach creates a form only when this pointer is null.
    form_ = nullptr;
    if (Form* owner = GetOwner())
        Attach(owner);
}

// The form is asked first and has the last word: it is given the new size, and the control takes
// the size the form then reports. If 200 is asked for at left 10 and the form stays 150 wide,
// right becomes 160. An unchanged rectangle skips all this.
void SubFormControl::SetRect(const OV::UIA::Rect& rect)
{
    OV::UIA::Rect next = rect;
    if (rect != GetRect() && form_ != nullptr) {
        form_->SetDirtyFlag();
        form_->SetSize(SizeOf(rect));
        OV::UIA::Size size = form_->GetSize();
        next.right = ClampToInt32(int64_t(next.left) + size.width);
        next.bottom = ClampToInt32(int64_t(next.top) + size.height);
        manager_.SyncFormSize(form_);
    }
    Control::SetRect(next);
}

bool SubFormControl::SendShifted(int32_t code, void* data, size_t pointOffset)
{
    ShiftedPoint shifted(data, pointOffset, GetRect().left, GetRect().top);
    return form_->HandleEvent(code, data);
}

bool SubFormControl::OnEvent(int32_t code, void* data)
{
    if (form_ == nullptr)
        return Control::OnEvent(code, data);
    // Must live until PassToForm has returned, since a handler in the form may call SetFormId and
    // replace the form whose code is still running.
    Passing passing(*this);
    return PassToForm(code, data);
}

bool SubFormControl::PassToForm(int32_t code, void* data)
{
    // Events in this range are handled as records that begin with their point, hence offset 0. A
    // new kind of mouse event must keep to that.
    if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent)
        return SendShifted(code, data, 0);
    switch (code) {
    case OV::UIA::EventDragOver:
        return SendShifted(code, data, offsetof(OV::UIA::DragEvent, x));
    // Drops are not passed to the form, though dragging over it is.
    case OV::UIA::EventDrop:
        return false;
    // The form hears of it first, then the control gives up its own hold on the mouse. The event
    // counts as handled whatever the form answers.
    case EventCaptureCancelled:
        form_->HandleEvent(code, data);
        ReleaseMouse();
        return true;
    case EventHintRequest:
        return SendShifted(code, data, offsetof(HintRequest, x));
    case EventFocusMoved: {
        bool base = Control::OnEvent(code, data);
        // The form's call stands left of the ||, so it runs even when the base class has already
        // handled the event.
        return form_->HandleEvent(code, data) || base;
    }
    default:
        return form_->HandleEvent(code, data);
    }
}

// The form is painted first and the control's own painting comes after it, on top.
bool SubFormControl::Paint(OV::UIA::Image& image, const OV::GP::Region& region)
{
    const OV::UIA::Rect& rect = GetRect();
    if (form_ != nullptr) {
        OV::UIA::ClipScope scope(image, rect);
        OV::UIA::Point origin = image.GetOrigin();
        // Origin and region move in opposite directions. With the control at left 40, the form's x
        // of 0 lands on 40, and a region starting at 50 is handed to the form as 10.
        image.SetOrigin({int32_t(uint32_t(origin.x) + uint32_t(rect.left)),
                         int32_t(uint32_t(origin.y) + uint32_t(rect.top))});
        OV::GP::Region shifted;
        OV::GP::Region::Copy(region, shifted);
        shifted.Offset(-rect.left, -rect.top);
        form_->PaintControls(image, shifted);
    }
    return Control::Paint(image, region);
}

// Joins two sources: the control's own dirty area and the form's, shifted out to the owner's
// coordinates. If only the form is dirty, its area replaces whatever the region held; if neither
// is, the region ends up empty. The mask applies to the control alone.
bool SubFormControl::GetDirtyArea(OV::GP::Region& region, uint32_t mask) const
{
    bool own = Control::GetDirtyArea(region, mask);
    if (form_ == nullptr)
        return own;
    OV::GP::Region inner;
    bool formDirty = form_->GetDirtyArea(inner, 0);
    inner.Offset(GetRect().left, GetRect().top);
    if (own) {
        if (formDirty)
            OV::GP::Region::Union(region, region, inner);
        return true;
    }
    region.Clear();
    region.MoveFrom(inner);
    return formDirty;
}

void SubFormControl::ClearDirty()
{
    Control::ClearDirty();
    if (form_ != nullptr)
        form_->ClearDirty();
}

bool SubFormControl::IsTransparent() const { return form_ == nullptr || form_->IsTransparent(); }

bool SubFormControl::GetOpaqueArea(OV::GP::Region& region) const
{
    // An opaque form covers the control, so the base class answers. Otherwise the form may still
    // have opaque parts, which are shifted to the control's place.
    if (!IsTransparent())
        return Control::GetOpaqueArea(region);
    if (form_ == nullptr || !form_->GetOpaqueArea(region))
        return false;
    region.Offset(GetRect().left, GetRect().top);
    return true;
}

bool SubFormControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, RecordVersion, "SubFormControl_VGX", 520,
                           "Invalid SubForm control resource version!"))
        return false;
    // Only the class name and the id are taken here; the form itself is created by Attach.
    return version == RecordVersion && ReadStringInto(reader, formClassName_) && ReadWordInto(reader, formId_);
}

bool SubFormControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    writer.WriteUInt32(RecordVersion);
    writer.WriteString(formClassName_);
    writer.WriteUInt32(uint32_t(formId_));
    return OV::GP::StreamIsGood(writer.GetStream());
}

// The embedded form's requests, passed on to the owner form.

void SubFormControl::Manager::OnControlEnabledChanged(Control* control)
{
    if (Form* owner = control_.GetOwner())
        owner->OnControlEnabledChanged(control);
}

void SubFormControl::Manager::OnControlVisibilityChanged(Control* control)
{
    if (Form* owner = control_.GetOwner())
        owner->OnControlVisibilityChanged(control);
}

// The owner gets the inner control itself, not this one, so focus can rest on a control within the
// embedded form.
void SubFormControl::Manager::RequestKeyboardFocus(Control* control, Form*, bool focus)
{
    if (Form* owner = control_.GetOwner())
        owner->RequestFocus(control, focus);
}

bool SubFormControl::Manager::SetKeyReceiver(Control* control, bool receive)
{
    Form* owner = control_.GetOwner();
    // Without an owner the requested state is simply given back.
    return owner != nullptr ? owner->SetKeyReceiver(control, receive) : receive;
}

void SubFormControl::Manager::OnLayoutChanged()
{
    if (Form* owner = control_.GetOwner())
        owner->RequestLayout();
}

// Capture is taken on two levels: the base class notes which form has it, and the control captures
// the mouse in its turn. The control does so even when the base class reports no change.
bool SubFormControl::Manager::SetCaptureForm(Form* form)
{
    bool changed = FormManager::SetCaptureForm(form);
    control_.CaptureMouse();
    return changed;
}

bool SubFormControl::Manager::ReleaseCaptureForm()
{
    bool released = FormManager::ReleaseCaptureForm();
    // Only its own capture: the owner form's may belong to another control.
    if (control_.HasMouseCapture())
        control_.ReleaseMouse();
    return released;
}

void SubFormControl::Manager::SetCursorForm(Form* form, OV::UIA::CursorHandle cursor)
{
    FormManager::SetCursorForm(form, cursor);
    control_.RequestCursor(cursor);
}

void SubFormControl::Manager::ResetCursorForm()
{
    if (Form* owner = control_.GetOwner())
        owner->ResetCursor();
    FormManager::ResetCursorForm();
}

// With the control at (40, 10), a form rectangle from (5, 5) to (25, 15) becomes (45, 15) to (65,
// 25). ManagerPointToForm goes the other way.
void SubFormControl::Manager::FormRectToManager(const Form*, OV::UIA::Rect& rect) const
{
    const OV::UIA::Rect& at = control_.GetRect();
    rect = {rect.left + at.left, rect.top + at.top, rect.right + at.left, rect.bottom + at.top};
}

void SubFormControl::Manager::FormPointToManager(const Form*, OV::UIA::Point& point) const
{
    point.x += control_.GetRect().left;
    point.y += control_.GetRect().top;
}

void SubFormControl::Manager::ManagerPointToForm(const Form*, OV::UIA::Point& point) const
{
    point.x -= control_.GetRect().left;
    point.y -= control_.GetRect().top;
}

// The shift comes before the check for an owner, so a false answer still leaves the rectangle
// changed. The three conversions below work alike.
bool SubFormControl::Manager::FormRectToScreen(const Form* form, OV::UIA::Rect& rect)
{
    Form* owner = control_.GetOwner();
    FormRectToManager(form, rect);
    return owner != nullptr && owner->RectToScreen(rect);
}

bool SubFormControl::Manager::FormRectToWindow(const Form* form, OV::UIA::Rect& rect)
{
    Form* owner = control_.GetOwner();
    FormRectToManager(form, rect);
    return owner != nullptr && owner->RectToWindow(rect);
}

bool SubFormControl::Manager::FormPointToScreen(const Form* form, OV::UIA::Point& point)
{
    Form* owner = control_.GetOwner();
    FormPointToManager(form, point);
    return owner != nullptr && owner->PointToScreen(point);
}

bool SubFormControl::Manager::FormPointToWindow(const Form* form, OV::UIA::Point& point)
{
    Form* owner = control_.GetOwner();
    FormPointToManager(form, point);
    return owner != nullptr && owner->PointToWindow(point);
}

Control* SubFormControl::Manager::FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag)
{
    Form* form = control_.GetForm();
    if (form == nullptr)
        return nullptr;
    // The point arrives in the manager's coordinates and the form searches in its own, hence the
    // subtraction.
    return form->FindTaggedControlAt(x - control_.GetRect().left, y - control_.GetRect().top, tag);
}

Control* SubFormControl::Manager::FindControlByTag(int32_t tag)
{
    Form* form = control_.GetForm();
    return form != nullptr ? form->FindControlByTag(tag) : nullptr;
}

void RegisterSubFormControl() { RegisterControlTypeFromGetter(&SubFormControl::TypeName, &SubFormControl::Create); }

} // namespace OV::VGX

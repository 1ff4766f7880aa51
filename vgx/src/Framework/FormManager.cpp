/*
 * Keeps the placements as a packed array in the order they were added, and that order decides
 * which of two overlapping forms gets a point. OnEvent sorts events by code: mouse events go
 * through HandleMouse to one form, most others go round the shown forms through Broadcast. A
 * handler may hide or remove forms during the call, so the loops over handlers walk a copied list
 * and test each form again before using it. Changes of size or visibility pass through
 * SyncFormSize, which makes the placement agree with the form, and end in OnFormsChanged.
 */
#include "vgx/src/Framework/FormManager.h"

#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>
#include <cstring>

namespace OV::VGX {

namespace {

// Half-open on both axes: with left 0 and right 100, x = 99 is inside and x = 100 belongs to a
// neighbour that starts there. A placement whose right or bottom has wrapped below its other side
// holds no point.
bool Holds(const FormEntry& entry, OV::UIA::Point point)
{
    return entry.left < entry.right && entry.top < entry.bottom && point.x >= entry.left && point.x < entry.right &&
           point.y >= entry.top && point.y < entry.bottom;
}

// Placements wrap in 32 bits (a form's size may be any 32-bit value read
// from its record): their sides are measured the same way.
uint32_t Width(const FormEntry& entry) { return uint32_t(entry.right) - uint32_t(entry.left); }
// With top 2147483647 and height 10 the bottom wraps to -2147483639, and the unsigned difference
// still gives 10.
uint32_t Height(const FormEntry& entry) { return uint32_t(entry.bottom) - uint32_t(entry.top); }

// A coordinate moved by an origin holds at the ends of the range.
int32_t Shift(int32_t value, int64_t by) { return ClampToInt32(int64_t(value) + by); }

} // namespace

// The derived part is already gone here, so an override of RemoveAllForms does not run; the
// qualified name says so.
FormManager::~FormManager() { FormManager::RemoveAllForms(); }

// The result points into entries_, where a removal shifts the entries: do not keep it across a
// call that may remove a form.
const FormEntry* FormManager::GetEntry(const Form* form) const
{
    for (uint32_t i = 0; i < count_; ++i)
        if (entries_[i].form == form)
            return &entries_[i];
    return nullptr;
}

bool FormManager::IsPlacedAndShown(const Form* form) const
{
    // The placement test compares addresses only and must come before IsShown: a form that a
    // handler removed may already be deleted.
    return form != nullptr && IsPlaced(form) && form->IsShown();
}

uint32_t FormManager::ShownForms(std::array<Form*, MaxPlacedForms>& forms) const
{
    uint32_t shown = 0;
    for (uint32_t i = 0; i < count_; ++i)
        if (entries_[i].form->IsShown())
            forms[shown++] = entries_[i].form;
    return shown;
}

uint32_t FormManager::AddForm(Form* form, int32_t left, int32_t top, int32_t right, int32_t bottom, bool shown)
{
    if (form == nullptr || count_ >= MaxPlacedForms)
        return count_;
    EnsureResourceContainer(form);
    // Recorded before the form is told anything, so that whatever it asks of its host during the
    // next calls finds it placed.
    entries_[count_++] = {form, 0, left, top, right, bottom};
    form->SetHost(this);
    form->ResizeTo({int32_t(uint32_t(right) - uint32_t(left)), int32_t(uint32_t(bottom) - uint32_t(top))});
    form->SetShown(shown);
    // The form may have settled on a size other than the one asked for; the placement takes the
    // size it reports.
    SyncFormSize(form);
    OnFormsChanged(form);
    return count_;
}

uint32_t FormManager::AddFormBelow(Form* form, bool shown)
{
    if (form == nullptr)
        return count_;
    // With shown forms ending at 40 and 100, a form 30 high goes from 100 to 130. Hidden forms are
    // not counted, and the top is never above 0.
    int32_t top = 0;
    for (uint32_t i = 0; i < count_; ++i)
        if (entries_[i].form->IsShown())
            top = std::max(top, entries_[i].bottom);
    OV::UIA::Size size = form->GetSize();
    return AddForm(form, 0, top, size.width, int32_t(uint32_t(top) + uint32_t(size.height)), shown);
}

uint32_t FormManager::LoadAndAddForm(Form* form, int32_t resourceId, int32_t left, int32_t top, int32_t right,
                                     int32_t bottom, bool shown)
{
    // Tested before loading as well as in AddForm, because loading throws away the controls the
    // form had: a refused form stays as it was.
    if (form == nullptr || count_ >= MaxPlacedForms)
        return count_;
    EnsureResourceContainer(form);
    form->LoadFromResource(resourceId);
    return AddForm(form, left, top, right, bottom, shown);
}

uint32_t FormManager::LoadAndAddFormBelow(Form* form, int32_t resourceId, bool shown)
{
    if (form == nullptr || count_ >= MaxPlacedForms)
        return count_;
    // The record is opened through the form's container, so this precedes the load; the load
    // precedes AddFormBelow, which places the form by the size just read.
    EnsureResourceContainer(form);
    form->LoadFromResource(resourceId);
    return AddFormBelow(form, shown);
}

// Only clears pointers and never calls the form, unlike ReleaseCaptureForm, so it also works for a
// form that is already deleted.
void FormManager::Forget(const Form* form)
{
    if (hoverForm_ == form)
        hoverForm_ = nullptr;
    if (captureForm_ == form)
        captureForm_ = nullptr;
    if (cursorForm_ == form)
        cursorForm_ = nullptr;
}

void FormManager::RemoveForm(Form* form)
{
    // False also covers a form that a handler removed while it was being hidden; deleting it then
    // would be a second delete.
    if (DetachForm(form) && ownsForms_)
        delete form;
}

bool FormManager::DetachForm(Form* form)
{
    if (form == nullptr || !IsPlaced(form))
        return false;
    // Hidden while still placed, so that the notices this causes still find its entry.
    if (form->IsShown())
        ShowForm(form, false);
    // Hiding ended the form's capture and cursor; a form removed while it
    // holds them otherwise must not stay recorded.
    Forget(form);
    // Packs the array in place, keeping the order: removing A from A, B, A, C leaves B, C and a
    // count of 2, with the last two slots emptied. Until the test of removed below, the form is
    // only compared by address.
    uint32_t kept = 0;
    bool removed = false;
    for (uint32_t i = 0; i < count_; ++i) {
        if (entries_[i].form == form)
            removed = true;
        else
            entries_[kept++] = entries_[i];
    }
    for (uint32_t i = kept; i < count_; ++i)
        entries_[i] = {};
    count_ = kept;
    // Hiding may have let a handler remove the form already.
    if (!removed)
        return false;
    form->Unrealize();
    // A form that left the manager asks it for nothing more.
    if (form->GetHost() == this)
        form->SetHost(nullptr);
    return true;
}

void FormManager::RemoveAllForms()
{
    // Emptied before any form is deleted: a form's destructor that calls DetachForm then finds
    // itself unplaced and returns at once, instead of changing the array under this loop. Forms
    // are neither hidden nor unrealized here, as they are in DetachForm.
    uint32_t count = count_;
    std::array<FormEntry, MaxPlacedForms> entries = entries_;
    entries_ = {};
    count_ = 0;
    hoverForm_ = captureForm_ = cursorForm_ = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        Form* form = entries[i].form;
        // A form placed twice is let go of once.
        bool seen = false;
        for (uint32_t j = 0; j < i; ++j)
            seen = seen || entries[j].form == form;
        if (seen)
            continue;
        if (form->GetHost() == this)
            form->SetHost(nullptr);
        if (ownsForms_)
            delete form;
    }
}

void FormManager::ShowForm(Form* form, bool shown)
{
    // SyncFormSize may itself call OnFormsChanged; the raised depth lets an override tell that
    // inner notice from the final one, sent at the old depth.
    ++updateDepth_;
    form->SetShown(shown);
    SyncFormSize(form);
    --updateDepth_;
    OnFormsChanged(form);
}

// Either form may be null, and one that is not placed keeps its visibility. When both are the same
// form it ends up shown, since showing comes second.
void FormManager::SwitchForms(Form* hide, Form* show)
{
    ++updateDepth_;
    for (uint32_t i = 0; i < count_; ++i) {
        Form* form = entries_[i].form;
        if (form == hide)
            form->SetShown(false);
        if (form == show)
            form->SetShown(true);
    }
    if (hide != nullptr)
        SyncFormSize(hide);
    if (show != nullptr)
        SyncFormSize(show);
    --updateDepth_;
    // Null, because the change is not that of a single form.
    OnFormsChanged(nullptr);
}

bool FormManager::ResizeForm(Form* form, int32_t width, int32_t height)
{
    bool placed = false;
    for (uint32_t i = 0; i < count_; ++i) {
        FormEntry& entry = entries_[i];
        if (entry.form != form)
            continue;
        // Every placement of the form is resized from its own left and top. If the form then
        // reports another size, SyncFormSize corrects the edges: left 10 and width 200 give right
        // 210, and a reported width of 250 makes it 260.
        entry.right = int32_t(uint32_t(entry.left) + uint32_t(width));
        entry.bottom = int32_t(uint32_t(entry.top) + uint32_t(height));
        placed = true;
    }
    if (!placed)
        return false;
    ++updateDepth_;
    form->ResizeTo({width, height});
    SyncFormSize(form);
    --updateDepth_;
    OnFormsChanged(form);
    return true;
}

bool FormManager::SetCaptureForm(Form* form)
{
    if (captureForm_ == form)
        return false;
    // The former holder is told before the new one is recorded, so two forms never hold the
    // capture at once. A null form just ends the capture.
    ReleaseCaptureForm();
    captureForm_ = form;
    return true;
}

bool FormManager::ReleaseCaptureForm()
{
    Form* form = captureForm_;
    if (form == nullptr)
        return false;
    // Cleared before the form is told: if it calls back to release the capture, that call finds no
    // holder and the recursion ends.
    captureForm_ = nullptr;
    form->ReleaseMouseCapture();
    return true;
}

void FormManager::SetCursorForm(Form* form, OV::UIA::CursorHandle) { cursorForm_ = form; }

// Climbs from parent to parent; a manager without one does nothing.
void FormManager::DropKeyReceiver()
{
    if (parentHost_ != nullptr)
        parentHost_->DropKeyReceiver();
}

void FormManager::SyncFormSize(Form* form)
{
    if (form == nullptr)
        return;
    OV::UIA::Size size = form->GetSize();
    bool changed = false;
    for (uint32_t i = 0; i < count_; ++i) {
        FormEntry& entry = entries_[i];
        if (entry.form != form || (Width(entry) == uint32_t(size.width) && Height(entry) == uint32_t(size.height)))
            continue;
        entry.right = int32_t(uint32_t(entry.left) + uint32_t(size.width));
        entry.bottom = int32_t(uint32_t(entry.top) + uint32_t(size.height));
        changed = true;
    }
    // Sent only after the entries agree with the form, so an OnFormsChanged override that calls
    // SyncFormSize again finds nothing to change and does not recurse further.
    if (changed)
        OnFormsChanged(form);
    form->UpdateControls();
}

void FormManager::Relayout(Form*)
{
    for (uint32_t i = 0; i < count_; ++i)
        entries_[i].form->SetDirtyFlag();
}

void FormManager::OnTimerTick(void* data)
{
    // A handler that pumps messages can bring in another tick while this one runs; that tick is
    // dropped, not queued.
    if (timerDepth_ > 0)
        return;
    ++timerDepth_;
    std::array<Form*, MaxPlacedForms> forms;
    uint32_t shown = ShownForms(forms);
    for (uint32_t i = 0; i < shown; ++i)
        if (IsPlacedAndShown(forms[i]))
            forms[i]->HandleEvent(OV::UIA::EventTimerTick, data);
    --timerDepth_;
}

// A form that is not placed leaves the rectangle as it was. Sums stop at the range's end:
// 200000000 in a form at left 2000000000 becomes 2147483647.
void FormManager::FormRectToManager(const Form* form, OV::UIA::Rect& rect) const
{
    if (const FormEntry* entry = GetEntry(form)) {
        rect.left = Shift(rect.left, entry->left);
        rect.right = Shift(rect.right, entry->left);
        rect.top = Shift(rect.top, entry->top);
        rect.bottom = Shift(rect.bottom, entry->top);
    }
}

void FormManager::FormPointToManager(const Form* form, OV::UIA::Point& point) const
{
    if (const FormEntry* entry = GetEntry(form)) {
        point.x = Shift(point.x, entry->left);
        point.y = Shift(point.y, entry->top);
    }
}

void FormManager::ManagerPointToForm(const Form* form, OV::UIA::Point& point) const
{
    if (const FormEntry* entry = GetEntry(form)) {
        // Negated in 64 bits, as the negative of -2147483648 does not fit in 32.
        point.x = Shift(point.x, -int64_t(entry->left));
        point.y = Shift(point.y, -int64_t(entry->top));
    }
}

ResourceContainer* FormManager::GetResourceContainer()
{
    return parentHost_ != nullptr ? parentHost_->GetResourceContainer() : nullptr;
}

void FormManager::EnsureResourceContainer(Form* form)
{
    if (form->GetResourceContainer() == nullptr)
        form->SetResourceContainer(GetResourceContainer());
}

// Asks only the first form under the point; if that one has no tagged control there, a form it
// overlaps is not tried. Without a form, tag is left unwritten.
Control* FormManager::FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag)
{
    Form* form = FormAt({x, y});
    if (form == nullptr)
        return nullptr;
    OV::UIA::Point point{x, y};
    ManagerPointToForm(form, point);
    return form->FindTaggedControlAt(point.x, point.y, tag);
}

Control* FormManager::FindControlByTag(int32_t tag)
{
    for (uint32_t i = 0; i < count_; ++i)
        if (entries_[i].form->IsShown())
            if (Control* control = entries_[i].form->FindControlByTag(tag))
                return control;
    return nullptr;
}

// Measured from the origin, not from the leftmost form: a form from 50 to 150 counts as 150 wide.
OV::UIA::Size FormManager::GetExtent() const
{
    OV::UIA::Size extent;
    for (uint32_t i = 0; i < count_; ++i) {
        if (!entries_[i].form->IsShown())
            continue;
        extent.width = std::max(extent.width, entries_[i].right);
        extent.height = std::max(extent.height, entries_[i].bottom);
    }
    return extent;
}

Form* FormManager::FormAt(OV::UIA::Point point) const
{
    for (uint32_t i = 0; i < count_; ++i)
        if (entries_[i].form->IsShown() && Holds(entries_[i], point))
            return entries_[i].form;
    return nullptr;
}

void FormManager::MoveForm(const Form* form, OV::UIA::Point point)
{
    for (uint32_t i = 0; i < count_; ++i) {
        FormEntry& entry = entries_[i];
        if (entry.form != form)
            continue;
        // Right and bottom come first because Width and Height read the old left and top. Moving
        // 10..110 to 50 gives 50..150; with left set first the width would come out as 60. Only
        // the first placement moves, and no notice is sent.
        entry.right = int32_t(uint32_t(point.x) + Width(entry));
        entry.bottom = int32_t(uint32_t(point.y) + Height(entry));
        entry.left = point.x;
        entry.top = point.y;
        return;
    }
}

bool FormManager::Broadcast(int32_t code, void* data, bool stopAtFirst)
{
    std::array<Form*, MaxPlacedForms> forms;
    uint32_t shown = ShownForms(forms);
    bool handled = false;
    for (uint32_t i = 0; i < shown; ++i) {
        if (!IsPlacedAndShown(forms[i]))
            continue;
        // The call stands left of the || so that it is made even when an earlier form has handled
        // the event; swapped, the later forms would be skipped.
        handled = forms[i]->HandleEvent(code, data) || handled;
        if (stopAtFirst && handled)
            return true;
    }
    return handled;
}

bool FormManager::SendRelative(Form* form, int32_t code, void* data)
{
    // The record must begin with x and y as 32-bit integers. For a form at 100, 50 the point 130,
    // 70 is sent as 30, 20.
    int32_t x, y;
    std::memcpy(&x, data, sizeof x);
    std::memcpy(&y, static_cast<char*>(data) + sizeof x, sizeof y);
    OV::UIA::Point point{x, y};
    ManagerPointToForm(form, point);
    std::memcpy(data, &point.x, sizeof x);
    std::memcpy(static_cast<char*>(data) + sizeof x, &point.y, sizeof y);
    bool handled = form->HandleEvent(code, data);
    // Put back from the saved values rather than computed, since a clamped shift cannot be undone.
    // The form may be gone by now, so only the record is touched.
    std::memcpy(data, &x, sizeof x);
    std::memcpy(static_cast<char*>(data) + sizeof x, &y, sizeof y);
    return handled;
}

bool FormManager::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick) {
        OnTimerTick(data);
        return true;
    }
    if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent)
        return HandleMouse(code, data);
    // Keys and commands go to one taker: the first shown form that handles the event ends the
    // round.
    if (code >= OV::UIA::FirstKeyEvent && code <= OV::UIA::LastCommandEvent)
        return Broadcast(code, data, true);
    switch (code) {
    case OV::UIA::EventDragOver: {
        auto* drag = static_cast<OV::UIA::DragEvent*>(data);
        // Goes by the point alone, even while another form holds the capture.
        Form* form = FormAt({drag->x, drag->y});
        if (form == nullptr)
            return false;
        OV::UIA::Point point{drag->x, drag->y};
        ManagerPointToForm(form, point);
        int32_t x = drag->x, y = drag->y;
        drag->x = point.x;
        drag->y = point.y;
        bool handled = form->HandleEvent(code, data);
        drag->x = x;
        drag->y = y;
        return handled;
    }
    case OV::UIA::EventDrop:
        return false;
    case EventCaptureCancelled:
        // The forms hear of it before the capture is released, so unless a handler gives it up,
        // GetCaptureForm still names the holder during the round.
        Broadcast(code, data, false);
        ReleaseCaptureForm();
        return true;
    case EventHintRequest:
        return hoverForm_ != nullptr && SendRelative(hoverForm_, code, data);
    default:
        return Broadcast(code, data, false);
    }
}

// A move from form A into form B sends EventMouseLeft to A, EventMouseEntered to B, then the move
// itself to B. While a form holds the capture it gets every mouse event wherever the point is, and
// the hover form stays unchanged.
bool FormManager::HandleMouse(int32_t code, void* data)
{
    int32_t x, y;
    std::memcpy(&x, data, sizeof x);
    std::memcpy(&y, static_cast<char*>(data) + sizeof x, sizeof y);
    Form* target = captureForm_;
    if (target == nullptr) {
        target = FormAt({x, y});
        if (code == OV::UIA::EventMouseMove && target != hoverForm_) {
            OV::UIA::MouseMoveEvent copy;
            std::memcpy(&copy, data, sizeof copy);
            if (Form* left = hoverForm_) {
                // Each notice gets its own copy: SendRelative restores only the point, so other
                // changes by a handler would otherwise reach the next form.
                OV::UIA::MouseMoveEvent relative = copy;
                SendRelative(left, EventMouseLeft, &relative);
                if (cursorForm_ != nullptr)
                    ResetCursorForm();
            }
            // The form the mouse left may have removed the one it entered.
            if (target != nullptr && !IsPlaced(target))
                target = nullptr;
            hoverForm_ = target;
            if (target != nullptr) {
                OV::UIA::MouseMoveEvent relative = copy;
                SendRelative(target, EventMouseEntered, &relative);
                // A form that removed itself on entering must not be sent the move.
                if (!IsPlaced(target))
                    target = nullptr;
            }
        }
    }
    if (target == nullptr)
        return false;
    return SendRelative(target, code, data);
}

} // namespace OV::VGX

/*
 * Shows one of several page forms at a time. Calls that reach the container as a Form go down to
 * the current page, while its inner manager takes the pages' requests and hands them up to the
 * parent host, naming the container where a form is asked for. Both sides work on the same page_
 * and previousPageId_. SetPage on a hidden container only moves page_, and SetShown shows that
 * page later; on a shown container the change runs through the manager's ShowForm, which hides the
 * old page first.
 */
#include "vgx/src/Forms/ContainerForm.h"

#include "vgx/src/Framework/Control.h"

namespace OV::VGX {

// The manager is emptied in the destructor's body, while page_ and previousPageId_, which its
// RemoveAllForms writes, still exist.
ContainerForm::~ContainerForm() { manager_.RemoveAllForms(); }

bool ContainerForm::OnEvent(int32_t code, void* data) { return page_ != nullptr && page_->HandleEvent(code, data); }

void ContainerForm::SetSize(OV::UIA::Size size)
{
    // Form stores the size first, because the loop hands each page whatever GetSize answers,
    // whether or not the page is resizable.
    Form::SetSize(size);
    for (uint32_t i = 0; i < manager_.GetCount(); ++i)
        manager_.GetForm(i)->ResizeTo(GetSize());
}

void ContainerForm::SetShown(bool shown)
{
    Form::SetShown(shown);
    if (page_ != nullptr)
        page_->SetShown(shown);
}

bool ContainerForm::IsTransparent() const { return page_ != nullptr && page_->IsTransparent(); }

void ContainerForm::SetHost(FormManager* host)
{
    Form::SetHost(host);
    // The manager sets Form's host once more on its side, so the two agree whichever of them is
    // told of a new host.
    manager_.SetParentHost(host);
}

bool ContainerForm::GetDirtyArea(OV::GP::Region& region, uint32_t word)
{
    if (IsWhollyDirty()) {
        // The page's area is collected all the same, and dropped.
        if (page_ != nullptr) {
            OV::GP::Region dropped;
            page_->GetDirtyArea(dropped, word);
        }
        return Form::GetDirtyArea(region, word);
    }
    // A page that reports an area has left it in region, and the container's own dirty region is
    // added to it. Without a page nothing has filled region, so it is cleared before Union reads
    // it.
    if (page_ == nullptr || page_->GetDirtyArea(region, word)) {
        if (page_ == nullptr)
            region.Clear();
        OV::GP::Region::Union(region, region, GetDirtyRegion());
        Form::ClearDirty();
    } else {
        // The page reported nothing, so the container's own region alone is the answer and
        // replaces whatever region held.
        OV::GP::Region::Copy(GetDirtyRegion(), region);
    }
    return !region.IsEmpty();
}

void ContainerForm::ClearDirty()
{
    Form::ClearDirty();
    if (page_ != nullptr)
        page_->ClearDirty();
}

void ContainerForm::AddControl(Control* control)
{
    // Ownership comes in with the call, so the caller's pointer is dead afterwards. Null is
    // accepted.
    if (control != nullptr)
        control->Detach();
    delete control;
}

bool ContainerForm::SetKeyReceiver(Control* control, bool receive)
{
    // Without a host the wish itself is returned, as if it had been granted.
    FormManager* host = manager_.GetParentHost();
    return host != nullptr ? host->SetKeyReceiver(control, receive) : receive;
}

void ContainerForm::ResetCursor()
{
    Form::ResetCursor();
    // The qualified call skips the manager's override, which would go on to reset the host's
    // cursor form as well.
    manager_.FormManager::ResetCursorForm();
}

void ContainerForm::UpdateControls()
{
    if (page_ != nullptr)
        page_->UpdateControls();
}

bool ContainerForm::PaintControls(OV::UIA::Image& image, const OV::GP::Region& region)
{
    if (page_ == nullptr)
        return Form::PaintControls(image, region);
    OV::UIA::Size size = GetSize();
    // The page is held to the container's rectangle, since a page may be larger than the
    // container.
    OV::UIA::ClipScope clip(image, {0, 0, size.width, size.height});
    return page_->PaintControls(image, region);
}

Control* ContainerForm::FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag)
{
    return page_ != nullptr ? page_->FindTaggedControlAt(x, y, tag) : nullptr;
}

Control* ContainerForm::FindControlByTag(int32_t tag)
{
    return page_ != nullptr ? page_->FindControlByTag(tag) : nullptr;
}

void ContainerForm::SetPage(int32_t resourceId)
{
    if (page_ != nullptr && page_->GetResourceId() == resourceId)
        return;
    for (uint32_t i = 0; i < manager_.GetCount(); ++i) {
        Form* form = manager_.GetForm(i);
        if (form->GetResourceId() != resourceId)
            continue;
        // The id is noted before page_ moves; RemoveForm uses it to go back. This is the one place
        // that records a previous page: showing a page through the manager leaves the note as it
        // was.
        previousPageId_ = page_ != nullptr ? page_->GetResourceId() : -1;
        if (IsShown())
            manager_.ShowForm(form, true);
        else
            page_ = form;
        return;
    }
}

// The manager of the pages.

void ContainerForm::Manager::SetParentHost(FormManager* manager)
{
    FormManager::SetParentHost(manager);
    // Qualified on purpose: the container's own SetHost calls this method, and calling it from
    // here would never end.
    container_.Form::SetHost(manager);
}

uint32_t ContainerForm::Manager::AddFormBelow(Form* form, bool shown)
{
    if (form == nullptr)
        return GetCount();
    EnsureResourceContainer(form);
    // Only the first page can size the container. Say the container is 100 × 80: a first page of
    // fixed size 300 × 200 makes it 300 × 200, and a resizable page added next is set to 300 ×
    // 200. A fixed page added later keeps its own size until the container's SetSize runs.
    bool first = GetCount() == 0;
    if (form->IsResizable())
        form->SetSize(container_.GetSize());
    else if (first)
        container_.Form::SetSize(form->GetSize());
    uint32_t count = FormManager::AddFormBelow(form, shown);
    // A full manager refuses the page: the current one stays shown.
    if (shown && GetEntry(form) != nullptr) {
        if (container_.page_ != nullptr && container_.page_ != form)
            FormManager::ShowForm(container_.page_, false);
        container_.page_ = form;
        if (container_.IsShown() && first)
            container_.SetDirtyFlag();
    }
    return count;
}

void ContainerForm::Manager::RemoveForm(Form* form)
{
    if (form != nullptr && form == container_.page_) {
        int32_t previous = container_.previousPageId_;
        // SetPage would return at once for the id of the page being removed, so that case goes
        // straight to the search below. If SetPage finds a page, page_ no longer equals form and
        // the search is skipped.
        if (previous != -1 && previous != form->GetResourceId())
            container_.SetPage(previous);
        // No previous page, or none of its id left: the first other page.
        if (container_.page_ == form) {
            Form* other = nullptr;
            for (uint32_t i = 0; i < GetCount() && other == nullptr; ++i)
                if (GetForm(i) != form)
                    other = GetForm(i);
            if (other == nullptr) {
                container_.page_ = nullptr;
                container_.SetDirtyFlag();
            } else if (container_.IsShown()) {
                ShowForm(other, true);
                container_.SetDirtyFlag();
            } else {
                // A hidden container only notes the new page; SetShown shows it later.
                container_.page_ = other;
            }
        }
    }
    // Any removal forgets the previous page, even that of a page not current. SetPage above has
    // just noted the id of the page now leaving, which must not be returned to.
    container_.previousPageId_ = -1;
    // A page that could not be replaced is no longer current either.
    if (container_.page_ == form)
        container_.page_ = nullptr;
    FormManager::RemoveForm(form);
}

void ContainerForm::Manager::RemoveAllForms()
{
    container_.page_ = nullptr;
    container_.previousPageId_ = -1;
    FormManager::RemoveAllForms();
}

void ContainerForm::Manager::ShowForm(Form* form, bool shown)
{
    // The old page is hidden before the new one is shown. Hiding a page leaves page_ alone, so a
    // hidden page can still be the current one.
    if (shown) {
        if (container_.page_ != nullptr && container_.page_ != form)
            FormManager::ShowForm(container_.page_, false);
        container_.page_ = form;
    }
    FormManager::ShowForm(form, shown);
}

void ContainerForm::Manager::OnControlEnabledChanged(Control* control)
{
    if (FormManager* host = GetParentHost())
        host->OnControlEnabledChanged(control);
}

void ContainerForm::Manager::OnControlVisibilityChanged(Control* control)
{
    if (FormManager* host = GetParentHost())
        host->OnControlVisibilityChanged(control);
}

void ContainerForm::Manager::RequestKeyboardFocus(Control* control, Form*, bool focus)
{
    if (FormManager* host = GetParentHost())
        host->RequestKeyboardFocus(control, &container_, focus);
}

bool ContainerForm::Manager::SetKeyReceiver(Control* control, bool receive)
{
    FormManager* host = GetParentHost();
    return host != nullptr ? host->SetKeyReceiver(control, receive) : receive;
}

void ContainerForm::Manager::OnLayoutChanged()
{
    if (FormManager* host = GetParentHost())
        host->OnLayoutChanged();
}

bool ContainerForm::Manager::SetCaptureForm(Form* form)
{
    // The page is recorded here and the container at the host, so captured input can find its way
    // down in two steps. The result tells of this manager only.
    bool changed = FormManager::SetCaptureForm(form);
    if (FormManager* host = GetParentHost())
        host->SetCaptureForm(&container_);
    return changed;
}

bool ContainerForm::Manager::ReleaseCaptureForm()
{
    bool released = FormManager::ReleaseCaptureForm();
    // Only the container's own capture: the host's may be another form's.
    FormManager* host = GetParentHost();
    if (host != nullptr && host->GetCaptureForm() == &container_)
        host->ReleaseCaptureForm();
    return released;
}

void ContainerForm::Manager::SetCursorForm(Form* form, OV::UIA::CursorHandle cursor)
{
    FormManager::SetCursorForm(form, cursor);
    if (FormManager* host = GetParentHost())
        host->SetCursorForm(&container_, cursor);
}

void ContainerForm::Manager::ResetCursorForm()
{
    FormManager::ResetCursorForm();
    FormManager* host = GetParentHost();
    // The host's cursor form is reset only if it is the container, as another form may have set it
    // since.
    if (host != nullptr && host->GetCursorForm() == &container_)
        host->ResetCursorForm();
}

bool ContainerForm::Manager::FormRectToScreen(const Form*, OV::UIA::Rect& rect)
{
    // Pages lie at the container's corner, so a page's rectangle already is the container's and
    // needs no shift. Without a host the answer is false and the rectangle is unchanged.
    FormManager* host = GetParentHost();
    return host != nullptr && host->FormRectToScreen(&container_, rect);
}

bool ContainerForm::Manager::FormRectToWindow(const Form*, OV::UIA::Rect& rect)
{
    FormManager* host = GetParentHost();
    return host != nullptr && host->FormRectToWindow(&container_, rect);
}

bool ContainerForm::Manager::FormPointToScreen(const Form*, OV::UIA::Point& point)
{
    FormManager* host = GetParentHost();
    return host != nullptr && host->FormPointToScreen(&container_, point);
}

bool ContainerForm::Manager::FormPointToWindow(const Form*, OV::UIA::Point& point)
{
    FormManager* host = GetParentHost();
    return host != nullptr && host->FormPointToWindow(&container_, point);
}

ResourceContainer* ContainerForm::Manager::GetResourceContainer()
{
    // The container's own resources come first; the manager's are the fallback.
    ResourceContainer* own = container_.GetResourceContainer();
    return own != nullptr ? own : FormManager::GetResourceContainer();
}

} // namespace OV::VGX

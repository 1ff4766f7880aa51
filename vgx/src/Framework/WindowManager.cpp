/*
 * Lays out the forms, paints them into the back buffer and keeps the buffer and the window fitted
 * to them. A change of the forms enters through Update; a timer tick enters through OnTimerTick,
 * which lets the overlay and the forms react and then paints what is dirty. Paint puts nothing on
 * the screen itself: it invalidates rectangles of the host window, whose paint event presents the
 * buffer. The paths guard against each other, with updateDepth_ refusing a paint while placements
 * change, updating_ dropping a nested Update and timerDepth_ a nested tick.
 */
#include "vgx/src/Framework/WindowManager.h"

#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/ManagerContainer.h"

#include <algorithm>
#include <cstdint>

namespace OV::VGX {

namespace {

// The rectangles of a region; one held as its box alone, that box.
template <class Visit>
void EachRect(const OV::GP::Region& region, Visit visit)
{
    if (region.Count() == 0) {
        if (!region.IsEmpty())
            visit(OV::UIA::Rect{region.Left(), region.Top(), region.Right(), region.Bottom()});
        return;
    }
    for (const OV::GP::RectNode* node = region.Rects().First(); node != nullptr; node = node->next)
        visit(OV::UIA::Rect{node->left, node->top, node->right, node->bottom});
}

// A placement's extent one way: its edges may lie at the ends of the
// range, so the difference is taken unsigned.
int32_t Span(int32_t low, int32_t high)
{
    // From INT32_MIN to INT32_MAX the unsigned difference is 4294967295, which is cut to
    // 2147483647; a signed subtraction would overflow.
    return int32_t(std::min<uint32_t>(uint32_t(high) - uint32_t(low), uint32_t(INT32_MAX)));
}

void InvalidateIn(OV::UIA::WindowBase* window, const OV::GP::Region& region)
{
    if (window != nullptr)
        EachRect(region, [&](const OV::UIA::Rect& rect) { window->InvalidateRect(rect); });
}

} // namespace

WindowManager::WindowManager()
{
    overlay_.SetBackgroundMode(PanelNone);
    // Never shown yet: nothing of it is to repaint.
    overlay_.ClearDirty();
}

WindowManager::~WindowManager()
{
    // The control shown in the overlay belongs to whoever showed it: it
    // leaves without being deleted.
    HideOverlayControl();
    // The overlay is a member and outlives this body, so it must not keep the manager as its host.
    overlay_.SetHost(nullptr);
    RemoveAllForms();
}

OV::UIA::WindowBase* WindowManager::GetHostWindow() const { return host_ != nullptr ? host_->GetWindow() : nullptr; }

ResourceContainer* WindowManager::GetResourceContainer()
{
    return host_ != nullptr ? host_->GetResourceContainer() : FormManager::GetResourceContainer();
}

bool WindowManager::Paint(OV::UIA::Image& image, bool partial)
{
    if (updateDepth_ > 0)
        return false;
    ++updateDepth_;
    OV::UIA::WindowBase* window = GetHostWindow();
    OV::GP::Region overlayArea, updated, area;
    overlay_.GetDirtyArea(overlayArea, 0);
    // Starting from the overlay's own dirty area gets a shown overlay repainted even when no form
    // is dirty.
    OV::GP::Region::Copy(overlayArea, updated);
    for (uint32_t i = 0; i < GetCount(); ++i) {
        Form* form = GetForm(i);
        const FormEntry* entry = GetEntry(form);
        if (!form->IsShown())
            continue;
        OV::UIA::Point origin{0, 0};
        FormPointToManager(form, origin);
        // What lies past the end of the range is never painted or shown.
        int32_t width = std::min(Span(entry->left, entry->right), INT32_MAX - std::max(origin.x, 0));
        // At origin.y = 100 the height is at most 2147483547, so origin.y + height in the clip
        // rectangle below cannot overflow.
        int32_t height = std::min(Span(entry->top, entry->bottom), INT32_MAX - std::max(origin.y, 0));
        area.Clear();
        if (partial) {
            form->GetDirtyArea(area, 0);
            if (!overlayArea.IsEmpty()) {
                OV::GP::Region beneath;
                OV::GP::Region::Copy(overlayArea, beneath);
                // Turns the manager's coordinates into the form's: for a form at y = 100, overlay
                // rows 120 to 150 become 20 to 50.
                beneath.Offset(-origin.x, -origin.y);
                OV::GP::Region::Union(area, area, beneath);
            }
            OV::GP::Region placed;
            placed.SetRect(0, 0, width, height);
            OV::GP::Region::Intersect(area, area, placed);
            if (uint32_t(area.Count()) > maxUpdateRects) {
                OV::GP::Region box;
                box.SetRect(area.Left(), area.Top(), area.Right(), area.Bottom());
                area.MoveFrom(box);
            }
        } else {
            // A full paint covers whatever was pending, so the next tick need not paint it again.
            form->ClearDirty();
            if (width >= 1 && height >= 1)
                area.SetRect(0, 0, width, height);
        }
        if (area.IsEmpty())
            continue;
        {
            OV::UIA::ClipScope scope(image, {origin.x, origin.y, origin.x + width, origin.y + height});
            OV::UIA::Point drawing = image.GetOrigin();
            // Moved only after the clip is set, because the clip rectangle is in the manager's
            // coordinates while the controls draw in the form's.
            image.SetOrigin({drawing.x + origin.x, drawing.y + origin.y});
            form->PaintControls(image, area);
        }
        // Back to the manager's coordinates, which the window and the overlay use.
        area.Offset(origin.x, origin.y);
        InvalidateIn(window, area);
        OV::GP::Region::Union(updated, updated, area);
    }
    if (overlay_.IsShown() && !updated.IsEmpty()) {
        overlay_.PaintControls(image, updated);
        // Also covers the overlay's own dirty area, which may lie where no form has invalidated
        // anything.
        InvalidateIn(window, updated);
    }
    --updateDepth_;
    return true;
}

bool WindowManager::Update(Form* form)
{
    // A call nested in a running one is dropped and answers true without having sized anything.
    if (updating_)
        return true;
    updating_ = true;
    ++updateDepth_;
    Relayout(form);
    // A hidden form cannot keep the keyboard focus. Only the form passed in is looked at, so a
    // call with null leaves the focus alone.
    if (form != nullptr && form == focusForm_ && !form->IsShown())
        KillFocusControl();
    OV::UIA::Size extent = GetExtent();
    backBuffer_.Resize(extent.width, extent.height, !fixedBufferSize_);
    // Lowered before the window is fitted, since Paint returns false while the depth is raised.
    --updateDepth_;
    bool result = false;
    OV::UIA::WindowBase* window = GetHostWindow();
    if (window != nullptr && window->GetHandle() != 0) {
        if (autoSizeWindow) {
            // Off while the window is sized: the resize event that comes back would otherwise make
            // FollowWindowSize fit the forms to the window.
            autoSizeWindow = false;
            OV::UIA::Size client;
            window->GetSize(client, true);
            // Painted before the window changes, so that a paint event during the resize finds the
            // buffer filled. When the size already fits, dirty forms wait for the next tick.
            if (client != extent)
                Paint(backBuffer_, false);
            window->SetSize(extent, true);
            result = true;
            autoSizeWindow = true;
        } else {
            window->Invalidate();
        }
    }
    updating_ = false;
    return result;
}

void WindowManager::Relayout(Form* form)
{
    int32_t y = 0;
    bool moving = form == nullptr;
    for (uint32_t i = 0; i < GetCount(); ++i) {
        Form* placed = GetForm(i);
        // Comes before the shown test, so that a form just hidden still makes those below it move
        // up.
        moving = moving || placed == form;
        if (!placed->IsShown())
            continue;
        if (moving) {
            MoveForm(placed, {0, y});
            placed->SetDirtyFlag();
        }
        const FormEntry* entry = GetEntry(placed);
        // Shown forms 100, 50 and 30 high land at 0, 100 and 150. The height of a form that is not
        // moved counts too, as the next one starts below it.
        y = int32_t(uint32_t(y) + uint32_t(Span(entry->top, entry->bottom)));
    }
}

void WindowManager::OnTimerTick(void* data)
{
    if (timerDepth_ > 0)
        return;
    // The overlay is not among the placed forms, so it gets its tick here.
    if (overlay_.IsShown())
        overlay_.HandleEvent(OV::UIA::EventTimerTick, data);
    FormManager::OnTimerTick(data);
    // Asked again because the handlers above have run in the meantime.
    if (timerDepth_ > 0)
        return;
    ++timerDepth_;
    Paint(backBuffer_, true);
    --timerDepth_;
}

bool WindowManager::SetFixedBufferSize(bool fixed, std::optional<OV::UIA::Size> size)
{
    fixedBufferSize_ = fixed;
    OV::UIA::Size extent = GetExtent();
    // A size smaller than the extent in either direction is passed over: with an extent of 400 by
    // 300, 500 by 200 leaves the buffer as it is, and the answer is still true.
    if (fixed && size && size->width >= extent.width && size->height >= extent.height)
        return backBuffer_.Resize(size->width, size->height, true);
    return true;
}

void WindowManager::OnPainted(OV::UIA::GraphicsContext&) {}

bool WindowManager::ShowOverlayControl(Control* control)
{
    // Must come first, while overlayControlId_ still names the previous control, which is removed
    // by that id.
    HideOverlayControl();
    overlay_.SetResourceContainer(GetResourceContainer());
    overlay_.SetSize(GetExtent());
    overlay_.SetHost(this);
    // Realized, the overlay attaches its control, which can then start
    // timers, take its font and capture the mouse.
    overlay_.Realize();
    overlay_.SetShown(true);
    // Realized, so that the control is attached: a menu shown there needs
    // its form for its font, its timer and the mouse capture.
    if (!overlay_.IsRealized())
        overlay_.Realize();
    overlay_.AddControl(control);
    overlayControlId_ = control != nullptr ? control->GetId() : 0;
    return true;
}

bool WindowManager::HideOverlayControl()
{
    // A hidden overlay counts as empty, so hiding twice does no harm.
    if (!overlay_.IsShown())
        return true;
    overlay_.RemoveControl(overlayControlId_);
    overlay_.SetShown(false);
    return true;
}

void WindowManager::AdjustPopupPlacement(const OV::UIA::Rect&, OV::UIA::Point&, OV::UIA::Size&) {}

void WindowManager::ResizeToWindow(OV::UIA::Size size, bool)
{
    Form* form = SingleForm();
    // The size comparison spares a form that already fits another resize and the relayout that may
    // follow.
    if (form != nullptr && form->IsResizable() && form->GetSize() != size)
        ResizeForm(form, size.width, size.height);
}

void WindowManager::ShowHint(OV::UIA::Point, const std::string&, bool) {}

void WindowManager::HideHint() {}

} // namespace OV::VGX

// What a form gathers to repaint and how it paints it: the background
// beneath, then each visible control the area touches, lowest layer first.
#include "vgx/src/Framework/Form.h"

#include "vgx/src/Framework/Control.h"

#include <algorithm>

namespace OV::VGX {

namespace {

// Each rectangle of the region, or its box when it holds no list.
template <typename Visit>
void ForEachRect(const OV::GP::Region& region, Visit visit)
{
    if (region.Count() == 0) {
        if (!region.IsEmpty())
            visit(OV::UIA::Rect{region.Left(), region.Top(), region.Right(), region.Bottom()});
        return;
    }
    for (const OV::GP::RectNode* node = region.Rects().First(); node != nullptr; node = node->next)
        visit(OV::UIA::Rect{node->left, node->top, node->right, node->bottom});
}

} // namespace

void Form::InvalidateRegion(const OV::GP::Region& region) { OV::GP::Region::Union(dirtyRegion_, dirtyRegion_, region); }

void Form::InvalidateRect(const OV::UIA::Rect& rect)
{
    // An empty rectangle adds nothing, so the union is spared.
    if (rect.IsEmpty())
        return;
    OV::GP::Region area;
    area.SetRect(rect.left, rect.top, rect.right, rect.bottom);
    InvalidateRegion(area);
}

// Asking uses up the dirty state: what is returned here is not reported again, so the caller has
// to paint it or invalidate it anew.
bool Form::GetDirtyArea(OV::GP::Region& region, uint32_t)
{
    if (wholeDirty_) {
        // The whole form covers its controls, so their own marks go too; left standing, they would
        // be repainted once more at the next call.
        ClearDirty();
        OV::UIA::Size size = GetSize();
        region.Clear();
        region.SetRect(0, 0, size.width, size.height);
        return true;
    }
    region.MoveFrom(dirtyRegion_);
    OV::GP::Region area;
    for (Control* control : controls_) {
        // Skipped before its mask is taken, so a hidden control keeps its marks until it is
        // visible again.
        if (!control->IsVisible())
            continue;
        if (control->GetDirtyArea(area, control->TakeDirtyMask()))
            OV::GP::Region::Union(region, region, area);
    }
    return !region.IsEmpty();
}

void Form::ClearDirty()
{
    wholeDirty_ = false;
    dirtyRegion_.Clear();
    for (Control* control : controls_)
        control->ClearDirty();
}

bool Form::PaintControls(OV::UIA::Image& image, const OV::GP::Region& region)
{
    PaintBackground(image, region);
    OV::GP::Region part, bounds;
    // List order is painting order: a later control covers an earlier one where they overlap.
    for (size_t i = 0; i < controls_.size(); ++i) {
        Control* control = controls_[i];
        const OV::UIA::Rect& rect = control->GetRect();
        if (!control->IsVisible() || region.TestRect(rect.left, rect.top, rect.right, rect.bottom) ==
                                         OV::GP::Region::Outside)
            continue;
        // The control gets only the part of the region inside its own rectangle: a region of
        // 0..100 and a control at 80..150 leave 80..100.
        bounds.SetRect(rect.left, rect.top, rect.right, rect.bottom);
        OV::GP::Region::Intersect(part, region, bounds);
        control->Paint(image, part);
    }
    return true;
}

// Each axis takes the larger side on its own: 300 by 200 and 400 by 100 give 400 by 200.
OV::UIA::Rect Form::GetBackgroundBounds() const
{
    OV::UIA::Size size = GetSize();
    return {0, 0, std::max(size.width, size_.width), std::max(size.height, size_.height)};
}

void Form::PaintBackgroundRect(OV::UIA::Image& image, const OV::UIA::Rect& bounds, const OV::UIA::Rect& clip)
{
    background_.Draw(image, bounds, 0, clip);
}

void Form::PaintBackground(OV::UIA::Image& image, const OV::GP::Region& region)
{
    // Every piece is drawn against the same full bounds and merely clipped, so a partial repaint
    // uses the same rectangle as a whole one.
    OV::UIA::Rect bounds = GetBackgroundBounds();
    ForEachRect(region, [&](const OV::UIA::Rect& clip) { PaintBackgroundRect(image, bounds, clip); });
}

} // namespace OV::VGX

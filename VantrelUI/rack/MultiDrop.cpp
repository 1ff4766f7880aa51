// Files dropped onto the rack from other programs or from the browser: a
// multi file replaces (or merges into) the multi, banks and instruments
// load into consecutive slots from the one under the pointer (or the
// page's first empty slot), and audio files alone make one new instrument.
#include "VantrelUI/forms/DropGuard.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/DroppedFiles.h"
#include "VantrelUI/rack/InstList.h"
#include "VantrelUI/rack/Multi.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentSlot.h"
#include "uia/src/windows/DragDrop.h"

#include <vector>

bool Multi::FindDropSlot(int32_t x, int32_t y, int32_t& slot)
{
    const int32_t page = GetCurrentPage();
    InstListSubFormControl* control = GetListControl(page);
    InstList* list = control != nullptr ? control->GetTypedForm() : nullptr;
    if (list == nullptr)
        return false;
    const OV::UIA::Rect rect = control->GetRect();
    int32_t row = -1;
    if (!list->HitTestRow(x - rect.left, y - rect.top, row))
        return false;
    slot = row < 0 ? -1 : page * SlotsPerPage + row;
    return true;
}

int32_t Multi::ResolveDropSlot(int32_t x, int32_t y)
{
    Engine* engine = GetEngine();
    int32_t slot = -1;
    if (engine == nullptr || !FindDropSlot(x, y, slot))
        return -1;
    if (slot < 0) {
        const int32_t first = GetCurrentPage() * SlotsPerPage;
        for (int32_t s = first; s < first + SlotsPerPage && slot < 0; ++s)
            if (const InstrumentSlot* candidate = engine->rack.GetSlot(s);
                candidate != nullptr && candidate->state == SlotEmpty)
                slot = s;
        if (slot < 0)
            return -1;
    }
    // An open program table takes the drops of its bank itself.
    const InstrumentSlot* target = engine->rack.GetSlot(slot);
    if (target != nullptr && target->state == SlotMultiProgram && target->tableOpen)
        return -1;
    return slot;
}

bool Multi::OnDragOver(OV::UIA::DragEvent& drag)
{
    const OV::VGX::Control* editor = FindControl(EditorControl);
    if (editor != nullptr && editor->IsVisible())
        return FormController::OnEvent(OV::UIA::EventDragOver, &drag);
    const int32_t slot = ResolveDropSlot(drag.x, drag.y);
    if (slot < 0 || !HandleDrop(drag, true, slot))
        return false;
    drag.accepting = this;
    return true;
}

bool Multi::OnDrop(OV::UIA::DragEvent& drag)
{
    if (editMode_)
        return false;
    const DropGuard guard;
    if (!guard.Holds())
        return false;
    OV::UIA::Point origin{0, 0};
    PointToWindow(origin);
    const int32_t slot = ResolveDropSlot(drag.x - origin.x, drag.y - origin.y);
    return slot >= 0 && HandleDrop(drag, false, slot);
}

bool Multi::HandleDrop(const OV::UIA::DragEvent& drag, bool queryOnly, int32_t slot)
{
    DroppedFiles found;
    if (!CollectDroppedFiles(drag, DropTarget::Rack, !queryOnly, found))
        return false;
    if (queryOnly)
        return true;
    if (!found.multi.IsEmpty()) {
        LoadMulti(found.multi);
        return true;
    }
    if (found.patches.empty()) {
        LoadPatchIntoSlot(found.samples, slot);
        return true;
    }
    GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
    for (const Path& patch : found.patches) {
        // A slot kept at the replace question or a file that failed to
        // load costs only its own slot; a load the user aborted ends the
        // drop.
        if (owner != nullptr)
            owner->ClearLoadCancel();
        LoadPatchIntoSlot({patch}, slot);
        if (owner != nullptr && owner->IsLoadCancelled())
            return true;
        ++slot;
    }
    return true;
}

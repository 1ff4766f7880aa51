/*
 * Lists the undo or redo steps of one address and turns the clicked row into a signed step count.
 * The dialog sets owner, redo and address before loading the form, because Realize reads the
 * history once, at that time. Form and dialog both listen to the list: the form registers first,
 * while it is loaded, and stores the result, then the dialog ends.
 */
#include "VantrelUI/frame/UndoListDialog.h"

#include "VantrelUI/frame/UndoActionNames.h"
#include "engine/core/UndoHistory.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Lists/ListControl.h"

#include <algorithm>

namespace {

constexpr int32_t ActionColumnWidth = 330;

} // namespace

void UndoListForm::Realize()
{
    Form::Realize();
    if (filled_)
        return;
    filled_ = true;
    auto* list = dynamic_cast<OV::VGX::ListControl*>(FindControl(StepList));
    if (list == nullptr)
        return;
    list->AddListener(this);
    if (auto* instruction = dynamic_cast<OV::VGX::LabelControl*>(FindControl(Instruction)))
        instruction->SetText(redo ? "click on an item to redo until that particular action"
                                  : "click on an item to undo until that particular action");
    list->columns[0].width = ActionColumnWidth;
    list->columns[0].title = " action";
    const UndoHistory& history = GetUndoHistory();
    const int32_t n = history.GetStepCount(owner, address);
    const int32_t p = history.GetPosition(owner, address);
    // The position divides the history: with 7 steps and position 5, undo lists steps 0 to 4 and
    // redo lists steps 5 and 6.
    const int32_t first = redo ? p : 0;
    const int32_t end = redo ? n : std::min(n, p);
    for (int32_t i = first; i < end; ++i) {
        const std::optional<UndoStep> step = history.GetStep(owner, address, i);
        if (!step)
            continue;
        const int32_t row = list->AddRow();
        list->SetCellText(row, 0, UndoActionName(step->action, step->detail1, step->detail2).c_str(), nullptr);
    }
}

bool UndoListForm::OnControlMessage(int32_t id, int32_t message, void* data)
{
    if (id != StepList || message != OV::VGX::ListMessageRowSelected || data == nullptr)
        return false;
    const int32_t row = static_cast<const OV::VGX::ListNotification*>(data)->row;
    auto* list = dynamic_cast<OV::VGX::ListControl*>(FindControl(StepList));
    // With 5 undo rows, a click on row 3 gives 3 - 5 = -2, which takes back steps 4 and 3; in a
    // redo list, row 1 gives 2.
    result = redo ? row + 1 : row - (list != nullptr ? list->GetRowCount() : 0);
    return false;
}

UndoListDialog::UndoListDialog(OV::VGX::ResourceContainer* resources, uint32_t owner, bool redo, int32_t address)
    : EditorDialog(resources)
{
    form_.owner = owner;
    form_.redo = redo;
    form_.address = address;
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, UndoListFormId, true);
    for (int32_t id : {UndoListForm::StepList, UndoListForm::CancelButton})
        if (OV::VGX::Control* control = form_.FindControl(id))
            control->AddListener(this);
}

bool UndoListDialog::OnControlMessage(int32_t id, int32_t message, void*)
{
    // Cancel leaves the form's result at its initial 0, so the caller sees nothing to do.
    if ((id == UndoListForm::StepList && message == OV::VGX::ListMessageRowSelected) ||
        id == UndoListForm::CancelButton)
        End();
    return true;
}

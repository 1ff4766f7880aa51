/*
 * Runs one criterion row. Realize finds the child controls and fills both menus, and SetRow tells
 * the host which row to edit. Refresh reads the row's mode, swaps the host's sub-form if that mode
 * needs another one, refreshes its fields and shows or hides the operator. A choice in either menu
 * goes to the shared button menu handler, followed by a notification.
 */
#include "VantrelUI/panels/StartCritRouterForm.h"

#include "VantrelUI/panels/StartCriteriaSubForms.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "engine/core/LoadLock.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

// A menu entry: the text in the list, the shorter text for the button, and the id, which is the
// parameter value the entry stands for.
struct CriterionItem {
    const char* text;
    const char* button;
    int32_t id;
};

constexpr CriterionItem Criteria[] = {
    {"always", "always", 0},           {"start on key", "on key", 1}, {"start on controller", "on ctrl.", 2},
    {"cycle round robin", "rd. robin", 3}, {"cycle random", "random", 4}, {"slice trigger", "slice", 5},
};

// Listed as read, stored as the engine joins rows: and 0, and not 1, or 2.
constexpr CriterionItem Operators[] = {{"and", "and", 0}, {"or", "or", 2}, {"and not", "and not", 1}};

} // namespace

// Mode 4, random, has no case because it has no fields; it shares the default form with mode 0.
// The cases must match those in SubFormClassOf, since Refresh sets id and class as a pair.
int32_t StartCritRouterForm::SubFormIdOf(int32_t mode)
{
    switch (mode) {
    case 1:
        return StartCriteriaKeyForm;
    case 2:
        return StartCriteriaCCForm;
    case 3:
        return StartCriteriaRoundRobinForm;
    case 5:
        return StartCriteriaSliceForm;
    default:
        return StartCriteriaDefaultForm;
    }
}

const char* StartCritRouterForm::SubFormClassOf(int32_t mode)
{
    switch (mode) {
    case 1:
        return "StartCriteriaSubForm_Key";
    case 2:
        return "StartCriteriaSubForm_CC";
    case 3:
        return "StartCriteriaSubForm_RoundRobin";
    case 5:
        return "StartCriteriaSubForm_Slice";
    default:
        return "StartCriteriaSubForm_Default";
    }
}

void StartCritRouterForm::Realize()
{
    ModulePanel::Realize();
    // The base call above runs every time, but the rest only once; a second pass would append
    // every menu item again.
    if (realized_)
        return;
    realized_ = true;
    host_ = dynamic_cast<InstEditSubFormCtrl*>(FindControl(SubFormHost));
    // Needs host_ from the line above: a row set before this point was only stored in fixedAddress
    // and reaches the host here.
    SetRow(fixedAddress);
    criterion_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(CriterionMenu));
    if (criterion_ != nullptr) {
        criterion_->AddListener(this);
        criterion_->focusable = false;
        for (const CriterionItem& item : Criteria)
            criterion_->GetMenu().AppendItem(item.text, item.button, item.id);
    }
    operator_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(OperatorMenu));
    if (operator_ != nullptr) {
        operator_->AddListener(this);
        operator_->focusable = false;
        for (const CriterionItem& item : Operators)
            operator_->GetMenu().AppendItem(item.text, item.button, item.id);
    }
    operatorFrame_ = FindControl(OperatorFrame);
}

void StartCritRouterForm::SetRow(int32_t row)
{
    fixedAddress = row;
    if (host_ != nullptr)
        host_->SetSlotAndMode(row, panelMode);
}

void StartCritRouterForm::Refresh()
{
    if (DeferRefreshWhileHidden() || GetEditAddress() < 0)
        return;
    // The criterion is the group's, which a load on another thread writes:
    // while it holds the lock the row keeps its form for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    const int32_t mode = GetParameterValue(StartCriteriaParameter::Mode).AsInteger();
    if (host_ != nullptr) {
        const int32_t formId = SubFormIdOf(mode);
        // Swapping only on a different id keeps the present form and its controls. Going from mode
        // 0 to 4 swaps nothing, as both use the default form.
        if (host_->GetFormId() != formId) {
            GuiContext* context = GetContext();
            if (context != nullptr)
                context->Lock();
            // Class name and id change together under the context's lock, the name first, so the
            // new id is not paired with the old class.
            host_->SetFormClassName(SubFormClassOf(mode));
            host_->SetFormId(formId);
            if (context != nullptr)
                context->Unlock();
        }
        // Repeated on each refresh because a form just swapped in must know its row before its
        // fields are read.
        host_->SetSlotAndMode(fixedAddress, panelMode);
        // The sub-forms take themselves off the context's controllers when realized, so their
        // values are brought up to date from here, with the load lock still in scope.
        if (ModulePanel* fields = host_->GetTypedForm())
            fields->Refresh();
    }
    if (criterion_ != nullptr)
        UpdateButtonMenu(criterion_);
    if (operator_ != nullptr)
        UpdateButtonMenu(operator_);
    // A row set to "always" has no condition to join, so the operator and its frame disappear and
    // stop taking input.
    const bool joined = mode != 0;
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(operator_), operatorFrame_})
        if (control != nullptr) {
            control->SetVisible(joined);
            control->SetEnabled(joined);
        }
}

bool StartCritRouterForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001 || (id != CriterionMenu && id != OperatorMenu))
        return false;
    OV::VGX::ButtonMenu* button = id == CriterionMenu ? criterion_ : operator_;
    if (button == nullptr)
        return false;
    OnButtonMenuEvent(&button->GetMenu());
    PostNotification(nullptr, true);
    return true;
}

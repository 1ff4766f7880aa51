/*
 * Adds modulation to the bound parameter from a menu or a drop. A right press shows the source
 * menu, whose choice returns through MenuListener to OnMenuChoice; a dropped module brings its own
 * source code. Both end in AssignModulationSource, which checks the code against the parameter's
 * target, changes the engine, records an undo step, opens the routers and notifies the controller.
 * Automation drops are handed to the engine directly in OnDrag.
 */
#include "VantrelUI/controls/ComboControl.h"

#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContext.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/TargetTagClasses.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/ControlEvents.h"

namespace {

constexpr int32_t RightButton = 2;
constexpr int32_t ReleaseAction = 2;
// The module categories of the panels whose routers a new assignment opens.
constexpr int32_t ModulatorPanelCategory = 1;
constexpr int32_t EffectPanelCategory = 4;

// Code 0x020105 has category 2, a = 1 and b = 5.
int32_t Category(int32_t code) { return (code >> 16) & 0xFF; }

} // namespace

ComboControl::ComboControl() = default;

ComboControl::~ComboControl()
{
    // Detach clears the flag, so the listener is removed here only when the control goes while
    // still attached.
    if (menuListening_)
        menu_.RemoveListener(&menuListener_);
}

void ComboControl::Attach(OV::VGX::Form* form)
{
    SubFormControl::Attach(form);
    // The flag keeps a repeated Attach from adding the listener twice; after a Detach the next
    // Attach adds it again. The menu's items are not touched by either.
    if (!menuListening_) {
        menu_.SetId(ComboMenuId);
        menu_.AddListener(&menuListener_);
        menuListening_ = true;
    }
}

void ComboControl::Detach()
{
    menu_.RemoveListener(&menuListener_);
    menuListening_ = false;
    SubFormControl::Detach();
}

bool ComboControl::OnEvent(int32_t code, void* data)
{
    // OnDrag relies on this check and uses the controller without testing it again. Its answer
    // travels in the drag record, so the event still goes on to the base class.
    if ((code == OV::UIA::EventDragOver || code == OV::UIA::EventDrop) && data != nullptr && controller != nullptr)
        OnDrag(code, *static_cast<OV::UIA::DragEvent*>(data));
    if (code == OV::UIA::EventMouseButton && data != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (mouse.button == RightButton && mouse.action != ReleaseAction && OnRightPress(mouse))
            return true;
    }
    return SubFormControl::OnEvent(code, data);
}

bool ComboControl::OnRightPress(const OV::UIA::MouseButtonEvent& mouse)
{
    if (controller == nullptr || controller->GetModuleIndex() < 0)
        return false;
    // A negative destination means the parameter cannot be modulated; the press is then declined
    // and goes on to the base class.
    const int32_t target = GetModulationDestination(parameter_);
    if (target < 0)
        return false;
    // Filled once: a parameter bound later keeps the first menu.
    if (!menuBuilt_) {
        // The split matches AssignModulationSource, which refuses new internal modulators for
        // targets from 70 on: target 69 gets the controller's own menu, target 70 the external
        // sources alone.
        if (target < FirstExternalOnlyTarget)
            controller->FillModulationSourceMenu(&menu_);
        else
            FormController::FillExternalSourceMenu(&menu_);
        menuBuilt_ = true;
    }
    menu_.Popup(mouse.x, mouse.y, GetOwner(), true, true);
    return true;
}

bool ComboControl::MenuListener::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    if (controlId != ComboMenuId || message != OV::VGX::MessageCommitted)
        return false;
    control_.OnMenuChoice();
    return true;
}

void ComboControl::OnMenuChoice()
{
    // The chosen item is read from the menu that holds the selection, which need not be menu_
    // itself.
    OV::VGX::PopupMenu* holder = menu_.FindSelectionMenu();
    if (holder == nullptr)
        return;
    const OV::VGX::PopupMenuItem* item = holder->GetItem(holder->GetSelectedIndex());
    if (item == nullptr)
        return;
    // The external sources' items carry their bare source numbers.
    const int32_t code = Category(item->id) == 0 ? (NewExternalSourceCategory << 16 | 1 << 8 | item->id) : item->id;
    // A bare source number 5 has become 0x020105 here, while an id with a category passes
    // unchanged. The choice is final, so it is added at once rather than queried.
    AssignModulationSource(code, false);
}

// The answer depends on the code and the bound parameter alone, so a query and the real assignment
// agree, even when there is no engine to change.
bool ComboControl::AssignModulationSource(int32_t code, bool query)
{
    const int32_t target = GetModulationDestination(parameter_);
    if (target < 0)
        return false;
    const int32_t category = Category(code);
    const int32_t a = (code >> 8) & 0xFF;
    const int32_t b = code & 0xFF;
    if (category != NewInternalModulatorCategory && category != NewExternalSourceCategory &&
        category != ExistingModulatorCategory)
        return false;
    if (category == NewInternalModulatorCategory && target >= FirstExternalOnlyTarget)
        return false;
    // A query stops short of this block and leaves the engine as it is, which matters because it
    // is made repeatedly while a drag hovers.
    if (!query && controller != nullptr) {
        if (Engine* engine = controller->GetEngine()) {
            const int32_t address = controller->GetEditAddress();
            const int32_t group = controller->GetModuleIndex();
            const int32_t slot = controller->GetModuleSlot();
            if (category == ExistingModulatorCategory) {
                // For an existing modulator a says which one gets the further target; b is not
                // used.
                engine->AddInternalModulatorTarget(address, group, a, target, slot);
                engine->RecordUndoStep(address, UndoModulatorTargetAdded, 0, 0);
            } else if (category == NewInternalModulatorCategory) {
                // A new internal modulator needs both a and b.
                engine->AddInternalModulator(address, group, a, b, target, slot);
                engine->RecordUndoStep(address, UndoModulatorAdded, 0, 0);
            } else {
                // An external source is named by b alone; the a byte of the code is not passed on.
                engine->AddExternalModulator(address, group, b, 1, target, slot);
                engine->RecordUndoStep(address, UndoModulatorAdded, 0, 0);
            }
            // The router flags are set before the notification goes out, so whatever refreshes on
            // it finds them already open.
            OpenRouters(target);
            controller->PostNotification(nullptr, true);
        }
    }
    // An existing modulator is never shown as an accepted drop.
    return category != ExistingModulatorCategory;
}

void ComboControl::OpenRouters(int32_t target)
{
    // The engine is not tested here: the caller must have checked both controller and engine, as
    // AssignModulationSource does.
    Instrument* instrument = controller->GetEngine()->rack.GetInstrument(controller->GetEditAddress());
    if (instrument == nullptr)
        return;
    const int32_t panelCategory = Category(controller->GetModuleClassId());
    const Group* group = instrument->GetGroup(controller->GetModuleIndex());
    // The module slot counts insert effects on an effect panel and internal modulators on a
    // modulator panel, so the panel's category must be known before the slot is used.
    if (group != nullptr && panelCategory == EffectPanelCategory) {
        if (EffectSlot* effect = group->GetInsertEffect(controller->GetModuleSlot()))
            effect->routersOpen = true;
    } else if (group != nullptr && panelCategory == ModulatorPanelCategory) {
        if (IntMod* modulator = group->GetIntMod(controller->GetModuleSlot()))
            modulator->routersOpen = 1;
    }
    // The instrument's own flags follow from the target, whatever panel the control sits on.
    if (IsSourceTargetTag(target))
        instrument->routersOpenSource = true;
    if (IsAmpTargetTag(target))
        instrument->routersOpenAmp = true;
}

void ComboControl::OnDrag(int32_t code, OV::UIA::DragEvent& drag)
{
    const bool query = code == OV::UIA::EventDragOver;
    bool applies = false;
    // Format 0 is excluded so that a drag without a format cannot match a getter that answers 0.
    if (drag.format == GetModuleDragFormat() && drag.format != 0) {
        const auto* entry = static_cast<const ModuleDragEntry*>(drag.data);
        if (entry != nullptr && controller->GetModuleIndex() >= 0)
            applies = AssignModulationSource(entry->moduleClassId, query);
    } else if (drag.format == GetAutomationDragFormat() && drag.format != 0) {
        const auto* source = static_cast<const AutomationDragData*>(drag.data);
        // Automation needs the controller's consent and a bound parameter, but unlike a module
        // drop it is not limited to parameters with a modulation destination.
        applies = controller->acceptsModulationDrops && parameter_ != 0 && source != nullptr;
        if (applies && !query) {
            if (Engine* engine = controller->GetEngine()) {
                engine->AddAutomation(controller->GetEditAddress(), controller->GetModuleIndex(),
                                      controller->GetModuleSlot(), controller->GetPanelMode() == 1, parameter_,
                                      source->sourceKind, source->sourceNumber);
                controller->PostNotification(nullptr, true);
            }
        }
    }
    // Only hovering claims the drag; a drop has already been carried out above.
    if (query && applies)
        drag.accepting = this;
}

GuiContextOwner* ComboControl::GetMainController() const
{
    GuiContext* context = controller != nullptr ? controller->GetContext() : nullptr;
    return context != nullptr ? context->GetOwner() : nullptr;
}

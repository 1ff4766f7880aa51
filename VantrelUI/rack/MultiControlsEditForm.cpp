/*
 * Turns clicks on the edit header's switches into actions on the instrument at the engine's edit
 * address. Realize registers the form as listener; OnControlMessage then reads the address once
 * per committed click and passes it on. Closing, undo and redo change the engine from here and
 * post a notification to the views, while saving and stepping are handed to the owner.
 */
#include "VantrelUI/rack/MultiControlsEditForm.h"

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/Multi.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "vgx/src/Detail/ControlEvents.h"

void MultiControlsEditForm::Realize()
{
    Form::Realize();
    if (realized_)
        return;
    realized_ = true;
    for (int32_t id : {PreviousSwitch, NextSwitch, CloseSwitch, UndoSwitch, RedoSwitch, UndoListSwitch,
                       RedoListSwitch, SaveSwitch})
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
}

bool MultiControlsEditForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    // Only a committed click acts: the form's switches commit once, at the
    // release, so one click undoes, saves or steps once.
    if (message != OV::VGX::MessageCommitted || owner_ == nullptr)
        return false;
    Engine* engine = owner_->GetEngine();
    if (engine == nullptr)
        return false;
    const int32_t edited = engine->rack.editedAddress;
    switch (id) {
    case CloseSwitch:
        // -1 means that no instrument is edited. It is stored before the notification is posted,
        // so its receivers already read the new state.
        engine->rack.editedAddress = -1;
        owner_->PostNotification(&MultiAddress, true);
        break;
    case UndoSwitch:
    case RedoSwitch:
        RestoreSteps(edited, id == UndoSwitch ? -1 : 1);
        break;
    case UndoListSwitch:
    case RedoListSwitch:
        if (edited >= 0) {
            GuiContextOwner* hub = owner_->GetContext() != nullptr ? owner_->GetContext()->GetOwner() : nullptr;
            if (hub != nullptr)
                RestoreSteps(edited, hub->ShowUndoList(edited, id == RedoListSwitch));
        }
        break;
    // An address is slot times ProgramCount plus program: the division gives the slot, the
    // remainder the program.
    case SaveSwitch:
        // Without an edited instrument the address would name slot 0's
        // own instrument: nothing is saved then.
        if (edited >= 0 && edited < InstrumentRack::AddressLimit)
            owner_->SavePatch(edited / InstrumentRack::ProgramCount, edited % InstrumentRack::ProgramCount);
        break;
    case PreviousSwitch:
    case NextSwitch:
        owner_->StepEditedInstrument(id == NextSwitch);
        break;
    default:
        break;
    }
    return false;
}

void MultiControlsEditForm::RestoreSteps(int32_t edited, int32_t steps)
{
    // The single-step switches come here even with no instrument edited, and a history list may
    // answer 0 steps.
    if (steps == 0 || edited < 0)
        return;
    if (owner_->GetEngine()->RestoreUndoStep(edited, steps)) {
        const int16_t address = int16_t(edited);
        owner_->PostNotification(&address, true);
    }
}

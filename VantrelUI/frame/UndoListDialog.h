#pragma once
// The "Undo List" and "Redo List" dialogs: the undo (or redo) steps of one
// instrument address, oldest first, one row each with the name of its
// action. A click on a row ends the dialog with the signed number of steps
// that takes the instrument to just before (undo) or just after (redo) that
// action; Cancel and the close box end it with 0. The opener hands a
// non-zero result to Engine::RestoreUndoStep.

#include "VantrelUI/forms/EditorDialog.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>

constexpr int32_t UndoListFormId = 64;

class UndoListForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t StepList = 19;
    static constexpr int32_t CancelButton = 32;
    static constexpr int32_t Instruction = 14;

    // The first time: listens to the list, writes the instruction and the
    // column title, and lists the steps of the history as it is now.
    void Realize() override;
    // A row selected: the result.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    // The engine's undo owner, whose history of the address is shown.
    uint32_t owner = 0;
    bool redo = false;
    int32_t address = -1;
    // 0 nothing to do, -k undo k steps, +k redo k steps.
    int32_t result = 0;

private:
    bool filled_ = false;
};

class UndoListDialog final : public EditorDialog {
public:
    // The form is read and filled at once.
    UndoListDialog(OV::VGX::ResourceContainer* resources, uint32_t owner, bool redo, int32_t address);

    // After the form's listener: a selected row or Cancel ends the dialog.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    UndoListForm& GetForm() { return form_; }
    int32_t GetResult() const { return form_.result; }

private:
    UndoListForm form_;
};

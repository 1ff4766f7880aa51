/*
 * Runs the undo or redo list as a dialog over the engine's undo owner and returns the dialog's
 * result, or 0 without an engine or open resources.
 */
#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/UndoListDialog.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "engine/core/Engine.h"

int32_t MainController::ShowUndoList(int32_t address, bool redo)
{
    Engine* engine = context_.GetEngine();
    FrameResources resources;
    if (engine == nullptr || !resources.IsOpen())
        return 0;
    UndoListDialog dialog(resources.Get(), engine->GetUndoOwner(), redo, address);
    dialog.Run(this, redo ? "Redo List" : "Undo List", OV::UIA::DialogSystemMenu);
    return dialog.GetResult();
}

#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "VantrelUI/rack/BatchImportDialog.h"

int32_t MainController::RunBatchImportDialog()
{
    FrameResources resources;
    if (!resources.IsOpen())
        return BatchImportDialog::CancelResult;
    BatchImportDialog dialog(resources.Get());
    // A dialog that could not be shown is a refusal.
    if (dialog.Run(this, "Batch Import") == 0)
        return BatchImportDialog::CancelResult;
    return dialog.result;
}

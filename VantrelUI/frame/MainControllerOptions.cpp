/*
 * Runs the options dialog on the controller's context. When it ends with the refresh result, the
 * browser panel, if there is one, applies the changed preferences to its views.
 */
#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "VantrelUI/frame/options/OptHandlingForm.h"
#include "VantrelUI/frame/options/OptionsDialog.h"

void MainController::ShowOptions()
{
    FrameResources resources;
    if (!resources.IsOpen())
        return;
    OptionsDialog dialog(resources.Get(), &context_);
    dialog.Run(this, "Options");
    if (dialog.result == OptHandlingForm::RefreshBrowserResult && browserPanel_ != nullptr)
        browserPanel_->ApplyPreferencesToViews();
}

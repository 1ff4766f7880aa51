/*
 * Passes a request for surround panner options to its dialog, adding the controller's context.
 */
#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/SurroundPannerOptionsDialog.h"

void MainController::ShowSurroundPannerOptions(Engine* engine, int32_t address, int32_t group, int32_t slot)
{
    RunSurroundPannerOptionsDialog(context_, engine, address, group, slot);
}

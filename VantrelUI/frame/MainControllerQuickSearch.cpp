/*
 * Runs the quick search rebuild dialog with the four flags and returns its result.
 */
#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/QuickSearchRebuildDialog.h"

int32_t MainController::ShowQuickSearchDatabase(bool& samples, bool& instruments, bool& banks, bool& multis)
{
    return RunQuickSearchRebuildDialog(this, samples, instruments, banks, multis);
}

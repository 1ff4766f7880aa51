/*
 * Opens the product's about dialog, handing it this main controller.
 */
#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/about/ProductAboutDialog.h"

void MainController::ShowAbout() { ShowAboutDialog(this); }

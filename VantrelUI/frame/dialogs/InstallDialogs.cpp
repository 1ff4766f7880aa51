/*
 * Records the dialog thread before setting the two presenters and clears it only after both are
 * removed, so neither presenter is installed while no dialog thread is recorded.
 */
#include "VantrelUI/frame/dialogs/InstallDialogs.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/frame/dialogs/DialogThread.h"
#include "VantrelUI/frame/dialogs/FileChooser.h"
#include "VantrelUI/frame/dialogs/MessageBoxWindow.h"
#include "gp/src/Common/MessageBox.h"

void InstallFrameDialogs()
{
    SetDialogThread();
    OV::GP::SetMessagePresenter(&PresentMessageBox);
    FileDialogRequest::SetPresenter(&PresentFileChooser);
}

void RemoveFrameDialogs()
{
    OV::GP::SetMessagePresenter(nullptr);
    FileDialogRequest::SetPresenter(nullptr);
    ClearDialogThread();
}

#include "VantrelUI/frame/dialogs/InstallDialogs.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/frame/dialogs/FileChooser.h"
#include "VantrelUI/frame/dialogs/MessageBoxWindow.h"
#include "gp/src/Common/MessageBox.h"

void InstallFrameDialogs()
{
    OV::GP::SetMessagePresenter(&PresentMessageBox);
    FileDialogRequest::SetPresenter(&PresentFileChooser);
}

void RemoveFrameDialogs()
{
    OV::GP::SetMessagePresenter(nullptr);
    FileDialogRequest::SetPresenter(nullptr);
}

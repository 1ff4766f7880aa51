#include "VantrelUI/base/Dialogs/FileDialogRequest.h"

namespace {

FileDialogRunner installedRunner = nullptr;

} // namespace

bool FileDialogRequest::Run(Path& chosen)
{
    return installedRunner != nullptr && installedRunner(*this, chosen);
}

void FileDialogRequest::SetRunner(FileDialogRunner runner) { installedRunner = runner; }

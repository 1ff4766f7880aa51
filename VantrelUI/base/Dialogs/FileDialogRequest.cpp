/*
 * Runs a chooser request through one process-wide presenter and carries the save options between
 * requests and the preferences. A run succeeds only when the presenter agrees and leaves a result
 * that is not empty; every other outcome clears the result.
 */
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"

#include "VantrelUI/base/Preferences.h"

namespace {

FileDialogPresenter installedPresenter = nullptr;

} // namespace

bool FileDialogRequest::Run(Path suggested)
{
    result.Clear();
    if (installedPresenter == nullptr || !installedPresenter(*this, suggested) || result.IsEmpty()) {
        result.Clear();
        return false;
    }
    // A folder choice has no save options, so it must not overwrite the stored ones with the
    // request's defaults.
    if (mode != FolderBrowser)
        StoreSavePreferences();
    return true;
}

void FileDialogRequest::ApplySavePreferences()
{
    const Preferences& preferences = GetPreferences();
    saveMode = preferences.saveDlgMode;
    absoluteSamplePaths = preferences.saveDlgAbsolutePaths;
}

void FileDialogRequest::StoreSavePreferences() const
{
    if (keepPreferences)
        return;
    Preferences& preferences = GetPreferences();
    preferences.saveDlgMode = saveMode;
    preferences.saveDlgAbsolutePaths = absoluteSamplePaths;
}

Path FileDialogRequest::BrowseForFolder(uint64_t owner, const Path& root)
{
    FileDialogRequest browser(FolderBrowser);
    browser.owner = owner;
    browser.initialFolder = root;
    browser.root = root;
    if (!browser.Run(Path()))
        return Path();
    return browser.result;
}

void FileDialogRequest::SetPresenter(FileDialogPresenter presenter) { installedPresenter = presenter; }

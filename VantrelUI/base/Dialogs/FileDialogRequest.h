#pragma once
// A request for a file or folder chooser. The choosers belong to the window
// layer, which installs its runner; without one (no editor, or a host
// running without a screen) every request counts as cancelled.

#include "gp/src/Common/Path.h"
#include "gp/src/Common/String.h"

#include <cstdint>

class FileDialogRequest;

// Shows the chooser of the request; true with the chosen path.
using FileDialogRunner = bool (*)(FileDialogRequest& request, Path& chosen);

class FileDialogRequest {
public:
    static constexpr int32_t FolderBrowser = 20;

    explicit FileDialogRequest(int32_t mode) : mode(mode) {}

    // Starts in the last folder the user chose for saving.
    void ApplySavePreferences() { saveSettings = true; }
    bool Run(Path& chosen);

    static void SetRunner(FileDialogRunner runner);

    int32_t mode;
    String title;
    bool saveSettings = false;
};

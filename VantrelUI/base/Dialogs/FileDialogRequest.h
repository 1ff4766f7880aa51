#pragma once
// A request for a file or folder chooser: the caller fills it (mode, owner,
// initial folder, save options), runs it with a suggested file and reads the
// chosen path from `result`. The choosers belong to the editor's frame,
// which installs its presenter; without one (no editor, or a host running
// without a screen), and on any thread but the editor's, every request
// counts as cancelled: worker threads ask through the GUI services.

#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"

#include <cstdint>

class FileDialogRequest;

// Shows the chooser of the request, starting on the suggested file; sets
// the request's result and answers true when the user chose something.
using FileDialogPresenter = bool (*)(FileDialogRequest& request, const Path& suggested);

// How the samples of a patch save are written.
enum SaveMode : int32_t {
    SavePatchOnly = 0,
    SavePatchAndSamples = 1,
    SaveMonolith = 2,
};

class FileDialogRequest {
public:
    static constexpr int32_t FolderBrowser = 20;

    FileDialogRequest() = default;
    explicit FileDialogRequest(int32_t mode) : mode(mode) {}

    // Clears the result, shows the chooser and answers whether the user
    // chose something. A confirmed choice stores the save-panel choices as
    // preferences (unless keepPreferences). The folder browser ignores the
    // suggested file.
    bool Run(Path suggested);
    void SetInitialFolder(const Path& folder) { initialFolder = folder; }
    // The user's last save-panel choices become this request's.
    void ApplySavePreferences();
    // Unless keepPreferences is set, this request's save-panel choices
    // become the preferences.
    void StoreSavePreferences() const;
    // Modes 2..5 show the save panel unless noSavePanel is set.
    bool HasSavePanel() const { return !noSavePanel && mode >= 2 && mode <= 5; }

    // A folder browser of its own, opening on `root` and never rising
    // above it when it is not empty; the chosen folder, empty when
    // cancelled.
    static Path BrowseForFolder(uint64_t owner, const Path& root);

    static void SetPresenter(FileDialogPresenter presenter);

    Path result;
    // Where the samples of a patch + samples save go; empty: the saver's
    // default.
    Path sampleFolder;
    bool doNotOverwriteSamples = false;
    bool absoluteSamplePaths = false;
    bool forcePatchAndSamples = false;
    bool forcePatchOnly = false;
    bool noMonolith = false;
    bool noPatchOnly = false;
    int32_t mode = 2;
    bool keepPreferences = false;
    bool noSavePanel = false;
    // The native window the chooser belongs to; 0 for none.
    uint64_t owner = 0;
    Path initialFolder;
    // The folder browser's top: it goes no higher (empty: the whole file
    // system).
    Path root;
    int32_t saveMode = SavePatchOnly;
    // Shown instead of the mode's own title when not empty.
    String title;
};

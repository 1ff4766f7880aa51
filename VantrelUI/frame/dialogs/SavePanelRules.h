#pragma once
// The rules of the save panel beside a patch save chooser: which of its
// controls are enabled and checked for the request's save mode and force
// flags, what a click changes in the request, and the sample folder the
// request gets when the user confirms the save.

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"

#include <cstdint>
#include <string>

constexpr int32_t SavePanelFormId = 200;

enum SavePanelControl : int32_t {
    SavePanelPatchOnly = 201,
    SavePanelPatchAndSamples = 202,
    SavePanelMonolith = 203,
    SavePanelSubFolder = 204,
    SavePanelDoNotOverwrite = 205,
    SavePanelBrowse = 206,
    SavePanelAbsolute = 207,
    SavePanelSamplePaths = 208,
};
// The caption beside a toggle has the toggle's id plus this.
constexpr int32_t SavePanelCaptionOffset = 10;

// What the sub-folder field holds while the saver's default folder is used.
constexpr const char* UseDefaultSubFolder = "<use default>";

class SavePanelRules {
public:
    // Applies the force flags to the request's save mode (force patch +
    // samples, force patch only, no patch only, no monolith, in this
    // order) and sets every control from it.
    explicit SavePanelRules(FileDialogRequest& request);

    // A click on one of the panel's controls; check boxes pass their new
    // state. Disabled controls ignore clicks.
    void Click(int32_t id, bool checked = false);
    // The "..." button's folder browser chose `folder` while the chooser
    // showed `currentFolder`: it becomes the sample folder, shown relative
    // to the current folder.
    void ChooseSampleFolder(const Path& folder, const Path& currentFolder);
    // The user typed into the sub-folder field.
    void SetSubFolderText(const std::string& text) { subFolderText_ = text; }
    // The save was confirmed in `currentFolder`: the sample folder is the
    // typed sub-folder of it, or empty for the default.
    void Confirm(const Path& currentFolder);

    bool IsEnabled(int32_t id) const;
    bool IsChecked(int32_t id) const;
    const std::string& GetSubFolderText() const { return subFolderText_; }

private:
    static int32_t Index(int32_t id) { return id - SavePanelPatchOnly; }
    void SetDependents();

    FileDialogRequest& request_;
    bool enabled_[8];
    std::string subFolderText_ = UseDefaultSubFolder;
};

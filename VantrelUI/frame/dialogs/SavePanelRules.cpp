/*
 * Keeps a save request and the states of the panel's controls in step. The constructor settles the
 * save mode from the force flags, Click changes the mode or a check box, and SetDependents derives
 * the controls that hang on the mode. The sample folder goes through the field's text, which
 * Confirm turns into the final path. The request is held by reference and changed in place, so it
 * must outlive this object.
 */
#include "VantrelUI/frame/dialogs/SavePanelRules.h"

SavePanelRules::SavePanelRules(FileDialogRequest& request) : request_(request)
{
    for (bool& enabled : enabled_)
        enabled = true;
    int32_t mode = request.saveMode;
    if (mode < SavePatchOnly || mode > SaveMonolith)
        mode = SavePatchOnly;
    // The flags are applied in sequence: a later one can replace the mode but never enables a
    // control again. With both force flags set, the mode ends as patch only and all three mode
    // controls are disabled.
    if (request.forcePatchAndSamples) {
        enabled_[Index(SavePanelPatchOnly)] = false;
        enabled_[Index(SavePanelMonolith)] = false;
        mode = SavePatchAndSamples;
    }
    if (request.forcePatchOnly) {
        enabled_[Index(SavePanelPatchAndSamples)] = false;
        enabled_[Index(SavePanelMonolith)] = false;
        mode = SavePatchOnly;
    }
    if (request.noPatchOnly) {
        enabled_[Index(SavePanelPatchOnly)] = false;
        mode = SavePatchAndSamples;
    }
    if (request.noMonolith)
        enabled_[Index(SavePanelMonolith)] = false;
    request.saveMode = mode;
    SetDependents();
}

void SavePanelRules::SetDependents()
{
    // The three mode controls are left alone here, so what the force flags disabled stays disabled
    // after every mode change.
    bool samples = request_.saveMode == SavePatchAndSamples;
    bool patchOnly = request_.saveMode == SavePatchOnly;
    enabled_[Index(SavePanelSubFolder)] = samples;
    enabled_[Index(SavePanelBrowse)] = samples;
    enabled_[Index(SavePanelAbsolute)] = patchOnly;
    enabled_[Index(SavePanelSamplePaths)] = patchOnly;
    // Shown for information only: the saver decides about overwriting.
    enabled_[Index(SavePanelDoNotOverwrite)] = false;
}

void SavePanelRules::Click(int32_t id, bool checked)
{
    if (!IsEnabled(id))
        return;
    switch (id) {
    case SavePanelPatchOnly:
    case SavePanelPatchAndSamples:
    case SavePanelMonolith:
        // The modes follow the order of the ids: 202 gives 202 - 201 = 1, and IsChecked uses the
        // same subtraction.
        request_.saveMode = id - SavePanelPatchOnly;
        SetDependents();
        break;
    case SavePanelDoNotOverwrite:
        request_.doNotOverwriteSamples = checked;
        break;
    case SavePanelAbsolute:
        request_.absoluteSamplePaths = checked;
        break;
    default:
        break;
    }
}

void SavePanelRules::ChooseSampleFolder(const Path& folder, const Path& currentFolder)
{
    request_.sampleFolder = folder;
    if (folder.IsEmpty()) {
        subFolderText_ = UseDefaultSubFolder;
        return;
    }
    // Only the copy for the field is made relative; the request keeps the folder as chosen until
    // Confirm replaces it from the text.
    Path shown = folder;
    if (!currentFolder.IsEmpty() && folder.IsWithin(currentFolder))
        shown.MakeRelativeTo(currentFolder);
    String text = shown.ToText(SlashSeparators);
    subFolderText_ = text.Text() != nullptr ? text.Text() : "";
}

void SavePanelRules::Confirm(const Path& currentFolder)
{
    // The text decides here, even over a folder chosen earlier.
    if (subFolderText_ == UseDefaultSubFolder) {
        request_.sampleFolder.Clear();
        return;
    }
    Path typed;
    typed.Parse(subFolderText_.c_str(), SlashSeparators);
    Path folder = typed;
    // A relative text such as "Drums" is appended to the current folder; an absolute one is taken
    // without it.
    if (!typed.IsAbsolute()) {
        folder = currentFolder;
        folder.MakeFolder();
        folder.Append(typed);
    }
    folder.MakeFolder();
    folder.SanitizeComponentNames(false);
    request_.sampleFolder = folder;
}

bool SavePanelRules::IsEnabled(int32_t id) const
{
    // The range test must stand before the array access: ids 201 to 208 map to slots 0 to 7, and
    // any other id counts as disabled.
    return id >= SavePanelPatchOnly && id <= SavePanelSamplePaths && enabled_[Index(id)];
}

bool SavePanelRules::IsChecked(int32_t id) const
{
    switch (id) {
    case SavePanelPatchOnly:
    case SavePanelPatchAndSamples:
    case SavePanelMonolith:
        return request_.saveMode == id - SavePanelPatchOnly;
    case SavePanelDoNotOverwrite:
        return request_.doNotOverwriteSamples;
    case SavePanelAbsolute:
        return request_.absoluteSamplePaths;
    default:
        return false;
    }
}

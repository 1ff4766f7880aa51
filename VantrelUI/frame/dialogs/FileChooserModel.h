#pragma once
// What a file chooser shows and answers, apart from its widgets: the
// folder it is in, that folder's sub-folders and the files the chosen
// filter of the request's mode lets through (sorted without regard to
// case, each row keeping its own Path), and the path a typed name stands
// for.

#include "VantrelUI/base/Dialogs/FileDialogModes.h"
#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <string>
#include <vector>

struct ChooserRow {
    Path path;
    // The name as shown (Windows-1252).
    std::string text;
};

class FileChooserModel {
public:
    explicit FileChooserModel(int32_t mode);

    // The folder the chooser never rises above (empty: none); set before
    // the first Enter.
    void SetRoot(const Path& root);
    // Lists the folder; false (and nothing changes) when it cannot be
    // read or lies outside the root.
    bool Enter(const Path& folder);
    // The folder above; false at the top or the root.
    bool Up();
    // An entry of the mode's filter table; out of range is ignored.
    void SetFilter(int32_t index);

    // The path for a name typed in the folder (a relative path, or an
    // absolute one): with the mode's extension added when a save name has
    // none. Empty when nothing can be chosen: no name, a folder, an open
    // mode's file that does not exist, a save into a folder that does not
    // exist. The folder chooser answers the folder itself without a name,
    // and refuses one that does not exist or lies outside the root.
    Path Resolve(const std::string& typed) const;
    // In the file modes, the existing folder a typed name stands for (the
    // chooser opens it rather than choosing it); empty otherwise.
    Path TypedFolder(const std::string& typed) const;

    const FileDialogMode& GetMode() const { return mode_; }
    int32_t GetModeNumber() const { return modeNumber_; }
    const Path& GetFolder() const { return folder_; }
    const Path& GetRoot() const { return root_; }
    const std::vector<ChooserRow>& GetFolders() const { return folders_; }
    const std::vector<ChooserRow>& GetFiles() const { return files_; }
    int32_t GetFilter() const { return filter_; }

private:
    void List();
    // The typed text as a path from the folder, its ".." steps taken;
    // empty for no text.
    Path Typed(const std::string& typed) const;

    int32_t modeNumber_;
    const FileDialogMode& mode_;
    Path folder_;
    Path root_;
    int32_t filter_ = 0;
    std::vector<ChooserRow> folders_;
    std::vector<ChooserRow> files_;
};

// Where a chooser opens: the request's initial folder, else the suggested
// file's folder, else the user's home folder, each walked up to the first
// folder that exists.
Path StartFolder(const Path& initial, const Path& suggested);

#include "VantrelUI/frame/dialogs/FileChooserModel.h"

#include "gp/src/Common/DirectoryScanner.h"
#include "gp/src/Common/FileSystemFunctions.h"
#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string Shown(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

bool ByText(const ChooserRow& a, const ChooserRow& b) { return a.text < b.text; }

// The nearest folder at or above the path that exists; empty when none.
Path ExistingFolder(Path path)
{
    if (path.IsEmpty() || !path.IsAbsolute())
        return Path();
    if (path.IsFile())
        path = path.GetFolder();
    while (!path.IsEmpty() && !PathExists(path))
        if (!path.RemoveLastComponents(1))
            return Path();
    return path;
}

} // namespace

FileChooserModel::FileChooserModel(int32_t mode) : modeNumber_(mode), mode_(GetFileDialogMode(mode)) {}

bool FileChooserModel::Enter(const Path& folder)
{
    Path target = folder;
    target.MakeFolder();
    DirectoryScanner probe;
    if (probe.Open(target, true, false, false, false) != ResultOk)
        return false;
    probe.EndSearch();
    folder_ = target;
    List();
    return true;
}

bool FileChooserModel::Up()
{
    if (folder_.GetComponentCount() <= 1)
        return false;
    Path above = folder_;
    if (!above.RemoveLastComponents(1))
        return false;
    return Enter(above);
}

void FileChooserModel::SetFilter(int32_t index)
{
    if (index < 0 || index >= mode_.filterCount || index == filter_)
        return;
    filter_ = index;
    List();
}

void FileChooserModel::List()
{
    folders_.clear();
    files_.clear();
    DirectoryScanner scanner;
    if (scanner.Open(folder_, mode_.kind == FileDialogKind::Folder, false, false, false) != ResultOk)
        return;
    while (scanner.Next() == ResultOk) {
        std::string name = Shown(scanner.GetCurrentName());
        if (name.empty() || name[0] == '.')
            continue;
        if (scanner.IsFolder()) {
            folders_.push_back({scanner.GetCurrentPath(), name});
            continue;
        }
        if (mode_.filterCount > 0 && !MatchesFilter(mode_.filters[filter_].pattern, name))
            continue;
        files_.push_back({scanner.GetCurrentPath(), name});
    }
    std::sort(folders_.begin(), folders_.end(), ByText);
    std::sort(files_.begin(), files_.end(), ByText);
}

Path FileChooserModel::Resolve(const std::string& typed) const
{
    if (folder_.IsEmpty())
        return Path();
    if (mode_.kind == FileDialogKind::Folder && typed.empty())
        return folder_;
    if (typed.empty())
        return Path();
    Path name;
    name.Parse(typed.c_str(), SlashSeparators);
    Path chosen = name;
    if (!name.IsAbsolute()) {
        chosen = folder_;
        if (!chosen.Append(name))
            return Path();
    }
    if (mode_.kind == FileDialogKind::Folder) {
        chosen.MakeFolder();
        return PathExists(chosen) ? chosen : Path();
    }
    if (!chosen.IsFile())
        return Path();
    if (mode_.kind == FileDialogKind::Save) {
        if (mode_.defaultExtension != nullptr && chosen.GetExtension().Length() == 0)
            chosen.AppendExtension(String(mode_.defaultExtension), 255);
        return chosen;
    }
    return PathExists(chosen) ? chosen : Path();
}

Path StartFolder(const Path& initial, const Path& suggested)
{
    for (const Path& candidate : {initial, suggested}) {
        Path folder = ExistingFolder(candidate);
        if (!folder.IsEmpty()) {
            folder.MakeFolder();
            return folder;
        }
    }
    Path home;
    const char* text = std::getenv("HOME");
    home.SetFromNativeText(text != nullptr && *text != '\0' ? text : "/");
    home.MakeFolder();
    return home;
}

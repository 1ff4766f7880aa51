/*
 * Holds the folder in view and its sorted rows, and turns typed text into paths, using no widgets.
 * Enter is the one way to change the folder: it checks the root, probes the folder and then has
 * List rebuild both lists, while SetFilter rebuilds them for the same folder. Typed does the
 * parsing that Resolve and TypedFolder share, each adding the checks of its own purpose. Row
 * references do not survive a rebuild, so callers must not keep them across Enter, Up or
 * SetFilter.
 */
#include "VantrelUI/frame/dialogs/FileChooserModel.h"

#include "gp/src/Files/DirectoryScanner.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {

std::string Shown(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// Upper case of the C locale: only a..z change, whatever locale the host
// has set.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Without regard to case; names equal that way keep the order of their
// bytes, so the order never depends on the listing's.
bool ByText(const ChooserRow& a, const ChooserRow& b)
{
    // Bytes are compared unsigned, so accented letters above 0x7F come after the ASCII ones
    // instead of before them. A name that begins another comes first, and "Kick" stands before
    // "kick" because 'K' is the smaller byte.
    const std::string& x = a.text;
    const std::string& y = b.text;
    for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
        auto p = static_cast<unsigned char>(Upper(x[i]));
        auto q = static_cast<unsigned char>(Upper(y[i]));
        if (p != q)
            return p < q;
    }
    if (x.size() != y.size())
        return x.size() < y.size();
    return x < y;
}

// The nearest folder at or above the path that exists; empty when none.
Path ExistingFolder(Path path)
{
    // A relative path gives no start, as it would depend on the process's current folder.
    if (path.IsEmpty() || !path.IsAbsolute())
        return Path();
    if (path.IsFile())
        path = path.GetFolder();
    // With only /a present, /a/b/c is cut to /a/b and then to /a, which is returned.
    while (!path.IsEmpty() && !PathExists(path))
        if (!path.RemoveLastComponents(1))
            return Path();
    return path;
}

} // namespace

FileChooserModel::FileChooserModel(int32_t mode) : modeNumber_(mode), mode_(GetFileDialogMode(mode)) {}

void FileChooserModel::SetRoot(const Path& root)
{
    // Stored in folder form, like each folder Enter accepts, so that Up can compare the two with
    // Equals.
    root_ = root;
    if (!root_.IsEmpty())
        root_.MakeFolder();
}

bool FileChooserModel::Enter(const Path& folder)
{
    Path target = folder;
    target.MakeFolder();
    if (!root_.IsEmpty() && !target.IsWithin(root_))
        return false;
    // The probe opens the folder before anything is changed, so a failure leaves folder_ and both
    // lists intact. List itself clears the rows first and could not go back.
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
    // Stops at the root before stepping; Enter would refuse the folder above it anyway.
    if (folder_.GetComponentCount() <= 1 || (!root_.IsEmpty() && folder_.Equals(root_)))
        return false;
    Path above = folder_;
    if (!above.RemoveLastComponents(1))
        return false;
    return Enter(above);
}

void FileChooserModel::SetFilter(int32_t index)
{
    // Keeps filter_ a valid index into the mode's table, which List relies on. Choosing the
    // current filter again reads nothing from the disk.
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
        // Names with a leading dot are left out, hidden files and the "." and ".." entries alike.
        if (name.empty() || name[0] == '.')
            continue;
        if (scanner.IsFolder()) {
            folders_.push_back({scanner.GetCurrentPath(), name});
            continue;
        }
        // A mode without filters shows every file. The test for executables runs only on names
        // that have passed the pattern.
        if (mode_.filterCount > 0 && (!MatchesFilter(mode_.filters[filter_].pattern, name) ||
                                      (mode_.filters[filter_].executablesOnly &&
                                       !IsExecutableFileAtPath(scanner.GetCurrentPath()))))
            continue;
        files_.push_back({scanner.GetCurrentPath(), name});
    }
    std::sort(folders_.begin(), folders_.end(), ByText);
    std::sort(files_.begin(), files_.end(), ByText);
}

Path FileChooserModel::Typed(const std::string& typed) const
{
    if (folder_.IsEmpty() || typed.empty())
        return Path();
    // A last "." or ".." is a step, not a name: only with its separator
    // does the parse take it as one.
    std::string text = typed;
    // For "kits/.." the tail is "..", so the text becomes "kits/../"; a name such as "..x" is left
    // alone. In /a/b, typing ".." gives /a/b/../ and, once normalized, /a/.
    std::size_t last = text.rfind('/');
    std::string_view tail = std::string_view(text).substr(last == std::string::npos ? 0 : last + 1);
    if (tail == "." || tail == "..")
        text += '/';
    Path name;
    name.Parse(text.c_str(), SlashSeparators);
    Path chosen = name;
    if (!name.IsAbsolute()) {
        chosen = folder_;
        if (!chosen.Append(name))
            return Path();
    }
    chosen.Normalize();
    return chosen;
}

Path FileChooserModel::TypedFolder(const std::string& typed) const
{
    if (mode_.kind == FileDialogKind::Folder)
        return Path();
    // The root is not looked at here: the caller opens the folder through Enter, which checks it.
    Path chosen = Typed(typed);
    if (chosen.IsEmpty() || !IsFolderAtPath(chosen))
        return Path();
    chosen.MakeFolder();
    return chosen;
}

Path FileChooserModel::Resolve(const std::string& typed) const
{
    if (mode_.kind == FileDialogKind::Folder && typed.empty())
        return folder_;
    Path chosen = Typed(typed);
    if (chosen.IsEmpty())
        return Path();
    if (mode_.kind == FileDialogKind::Folder) {
        chosen.MakeFolder();
        bool allowed = root_.IsEmpty() || chosen.IsWithin(root_);
        return allowed && IsFolderAtPath(chosen) ? chosen : Path();
    }
    // A folder is no file to choose, even when its name was typed without a closing separator.
    if (!chosen.IsFile() || IsFolderAtPath(chosen))
        return Path();
    if (mode_.kind == FileDialogKind::Save) {
        // A name with an extension of its own keeps it. The new name is checked for a folder again
        // below, since "kit" may be free while "kit" with the extension is a folder.
        if (mode_.defaultExtension != nullptr && chosen.GetExtension().Length() == 0)
            chosen.AppendExtension(String(mode_.defaultExtension), 255);
        // A save never makes folders: the file's own must be there.
        if (IsFolderAtPath(chosen) || !IsFolderAtPath(chosen.GetFolder()))
            return Path();
        return chosen;
    }
    return PathExists(chosen) ? chosen : Path();
}

Path StartFolder(const Path& initial, const Path& suggested)
{
    // The initial folder wins whenever any part of it exists, even if only a folder far above it
    // does.
    for (const Path& candidate : {initial, suggested}) {
        Path folder = ExistingFolder(candidate);
        if (!folder.IsEmpty()) {
            folder.MakeFolder();
            return folder;
        }
    }
    Path home;
    const char* text = std::getenv("HOME");
    // An unset or empty HOME falls back to the top of the file system, so the result is never
    // empty for want of it.
    home.SetFromNativeText(text != nullptr && *text != '\0' ? text : "/");
    home.MakeFolder();
    return home;
}

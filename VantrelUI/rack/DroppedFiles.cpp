#include "VantrelUI/rack/DroppedFiles.h"

#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/EditorFileGroups.h"
#include "gp/src/Paths/FileList.h"

#include <algorithm>
#include <string>

namespace {

// The browser's kinds of its items.
constexpr int16_t FirstSampleKind = 2, LastSampleKind = 6;
constexpr int16_t FirstPatchKind = 9, LastPatchKind = 37;
constexpr int16_t MultiKind = 40;
// A patch kind that only the rack loads.
constexpr int16_t RackPatchKind = 43;

// The editor's path of a file dropped by another program, whose text is
// in the base library's backslash style.
Path EditorPath(const OV::GP::Path& dropped)
{
    std::string text = dropped.Text();
    std::replace(text.begin(), text.end(), '\\', '/');
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

bool Any(const DroppedFiles& found)
{
    return !found.multi.IsEmpty() || !found.patches.empty() || !found.samples.empty();
}

// Appends the files of the group (none without it); false once the first
// is taken when not all are wanted.
bool TakeGroup(const OV::GP::FileList& files, OV::GP::FileTypeFilter* group, bool all, std::vector<Path>& into)
{
    if (group == nullptr)
        return true;
    OV::GP::Path file;
    size_t position = 0;
    while (files.FindNextOfType(group, position, file) != 0) {
        into.push_back(EditorPath(file));
        if (!all)
            return false;
    }
    return true;
}

void CollectShellFiles(const OV::GP::FileList& files, DropTarget target, bool all, DroppedFiles& found)
{
    if (target == DropTarget::Rack) {
        std::vector<Path> multis;
        if (!TakeGroup(files, GetMultiFileGroup(), false, multis) || !multis.empty()) {
            found.multi = multis.front();
            return;
        }
        if (!TakeGroup(files, GetBankFileGroup(), all, found.patches))
            return;
    }
    if (!TakeGroup(files, GetInstrumentFileGroup(), all, found.patches) || !found.patches.empty())
        return;
    TakeGroup(files, OV::GP::GetFileTypeFilter(1), all, found.samples);
}

bool IsPatchKind(int16_t kind, DropTarget target)
{
    return (kind >= FirstPatchKind && kind <= LastPatchKind) || (target == DropTarget::Rack && kind == RackPatchKind);
}

void CollectBrowserItems(const BrowserDragItems& items, DropTarget target, bool all, DroppedFiles& found)
{
    if (target == DropTarget::Rack)
        for (const BrowserDragItem& item : items)
            if (item.kind == MultiKind) {
                found.multi = item.path;
                return;
            }
    for (const BrowserDragItem& item : items) {
        const bool sample = item.kind >= FirstSampleKind && item.kind <= LastSampleKind;
        if (IsPatchKind(item.kind, target))
            found.patches.push_back(item.path);
        else if (sample)
            found.samples.push_back(item.path);
        else
            continue;
        if (!all)
            return;
        // A place inside a foreign sample library, as the first sample, is
        // converted on its own: the items after it are not taken.
        if (sample && found.samples.size() == 1 && item.path.GetKind() == PathKind::ConverterLocation)
            return;
    }
}

} // namespace

bool CollectDroppedFiles(const OV::UIA::DragEvent& drag, DropTarget target, bool all, DroppedFiles& found)
{
    if (drag.data == nullptr)
        return false;
    if (drag.format == OV::UIA::ShellFileFormat)
        CollectShellFiles(*static_cast<const OV::GP::FileList*>(drag.data), target, all, found);
    else if (drag.format == GetFileDragFormat() && drag.format != 0)
        CollectBrowserItems(*static_cast<const BrowserDragItems*>(drag.data), target, all, found);
    else
        return false;
    return Any(found);
}

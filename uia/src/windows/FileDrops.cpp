#include "uia/src/windows/FileDrops.h"

#include "gp/src/Paths/FileList.h"
#include "gp/src/Paths/GPPath.h"
#include "platform/os/FileSystem.h"
#include "uia/src/windows/DragDrop.h"

#include <algorithm>
#include <utility>

namespace OV::UIA {

namespace {

// The base library's path of a dropped name. Its texts are the system's
// own bytes in the backslash style, as the path hands them back to the
// system. A name that is gone by now is a folder when written as one.
OV::GP::Path DroppedPath(const std::string& name)
{
    std::string text = name;
    std::replace(text.begin(), text.end(), '/', '\\');
    OV::GP::Path path;
    if (os::IsFolder(name.c_str()) || (!name.empty() && name.back() == '/')) {
        path.SetFolder(text);
        return path;
    }
    size_t slash = text.find_last_of('\\');
    path.SetFolder(text.substr(0, slash + 1));
    path.SetName(text.substr(slash + 1));
    path.DetermineType();
    return path;
}

FileDropOutcome* currentOutcome = nullptr;

} // namespace

FileDropOutcome::FileDropOutcome() : outer_(std::exchange(currentOutcome, this)) {}

FileDropOutcome::~FileDropOutcome() { currentOutcome = outer_; }

void DeliverFileDrop(WindowBase* window, const window::Event& drop)
{
    if (!HasDragFormats() || window == nullptr)
        return;
    OV::GP::FileList files;
    for (const std::string& name : drop.names)
        files.Append(DroppedPath(name));
    DragInfo info;
    info.format = ShellFileFormat;
    info.source = window;
    info.data = &files;
    StartDrag(info);
    UpdateDragTarget(window, MouseMoveEvent{drop.x, drop.y, 0});
    if (IsDragActive() && IsDragAccepted()) {
        DropOnTarget(window);
        if (currentOutcome != nullptr)
            currentOutcome->taken_ = IsDropDelivered();
        NotifyDragEnd(window);
    }
    EndDrag();
}

} // namespace OV::UIA

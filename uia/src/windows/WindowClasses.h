#pragma once
// The four classes of the layer's native windows. Their names carry the
// module's instance handle, so that several modules with the window layer
// can live in one process; other programs see them as the windows' class
// (WM_CLASS).

#include "uia/src/graphics/Geometry.h"
#include "uia/src/windows/NativeWindowPeer.h"

#include <string>

namespace OV::UIA {

// Formats the four names; true once registered (later calls change
// nothing).
bool RegisterWindowClasses();
void UnregisterWindowClasses();
// The class name of a kind; "" while the classes are not registered.
std::string GetWindowClassName(WindowClassKind kind);

// The desktop's work area (its _NET_WORKAREA, else the screen); a zero
// rectangle without a window system.
void GetWorkArea(Rect& rect);

} // namespace OV::UIA

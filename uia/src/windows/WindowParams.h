#pragma once
// The creation parameters of every window and dialog, and a window's
// placement as it is saved and restored.

#include "uia/src/graphics/Geometry.h"

#include <cstdint>

namespace OV::UIA {

class WindowBase;

// Which fields of WindowParams are given.
constexpr uint32_t ParamSize = 0x1;
constexpr uint32_t ParamPosition = 0x2;
// The size, or the position, is the client area's.
constexpr uint32_t ParamClientSize = 0x4;
constexpr uint32_t ParamClientPosition = 0x8;
constexpr uint32_t ParamTitle = 0x10;
constexpr uint32_t ParamBackground = 0x20;
constexpr uint32_t ParamParent = 0x40;
// Dialogs only: the dialog is made from its resource (dialogResource).
constexpr uint32_t ParamDialogResource = 0x80;

// Window flags of Window::Create.
constexpr uint32_t WindowResizable = 0x2;
// No title bar, the dialog frame only.
constexpr uint32_t WindowNoTitleBar = 0x8;
constexpr uint32_t WindowNoSystemMenu = 0x20;
constexpr uint32_t WindowNoTitleBarNoSystemMenu = 0x80;
constexpr uint32_t WindowAlwaysOnTop = 0x100;
constexpr uint32_t WindowNeverActivated = 0x200;
constexpr uint32_t WindowZoomMenuItem = 0x20000;
constexpr uint32_t WindowToolbarMenuItem = 0x40000;

class WindowParams {
public:
    WindowParams() = default;
    WindowParams(const WindowParams& other);
    WindowParams& operator=(const WindowParams& other);
    ~WindowParams();

    // Copies the text (null counts as empty), growing the buffer when it is
    // too small, and marks the title given.
    void SetTitle(const char* text);
    const char* GetTitle() const { return title_ != nullptr ? title_ : ""; }

    uint32_t mask = 0;
    uint32_t flags = 0;
    Rect rect;
    // 0x00BBGGRR; 0 is the system's window colour.
    uint32_t background = 0;
    WindowBase* parent = nullptr;
    // The id of a dialog's resource; windows leave it unread.
    uint16_t dialogResource = 0;

private:
    char* title_ = nullptr;
    uint32_t capacity_ = 0;
};

// State: 0 hidden, 1 normal, 2 minimized, 3 maximized. Layer kind: 0
// ordinary, 3 MDI child, 4 always on top, 5 tool popup, 10 tool popup that
// is never activated; the layer index counts the windows of that kind
// directly above. When setting, coordinates <= -10000 and sizes <= 0 are
// not given.
struct WindowPlacement {
    int32_t state = 0;
    int32_t normalLeft = 0;
    int32_t normalTop = 0;
    int32_t normalClientWidth = 0;
    int32_t normalClientHeight = 0;
    int32_t minimizedX = 0;
    int32_t minimizedY = 0;
    int32_t layerKind = 0;
    int32_t layerIndex = 0;
};

constexpr int32_t PlacementNotGiven = -10000;

} // namespace OV::UIA

#pragma once
// The numbered events of the window layer and the records they carry. The
// widget library and the program's GUI read these numbers and the field
// order of every record, so neither may change.
//
// The sender owns a record (on its stack); it is valid only during the
// call. Query records carry preset answers that a receiver overwrites; the
// sender reads them back whatever the handled result. Coordinates are in
// pixels of the receiving window's client area.

#include <cstdint>

namespace OV::UIA {

class EventTarget;
class Menu;
class GraphicsContext;
class TimerEntry;

// Ranges that routing tests.
constexpr int32_t FirstMouseEvent = 1000, LastMouseEvent = 1099;
constexpr int32_t FirstKeyEvent = 1100, LastKeyEvent = 1199;
constexpr int32_t FirstCommandEvent = 1200, LastCommandEvent = 1299;
constexpr int32_t FirstDragEvent = 1300, LastDragEvent = 1399;
constexpr int32_t FirstApplicationEvent = 10000;
constexpr int32_t FirstWindowEvent = 1000000;

// Event codes.
constexpr int32_t EventTimerTick = 2;
constexpr int32_t EventMouseButton = 1000;
constexpr int32_t EventMouseMove = 1001;
constexpr int32_t EventMouseWheel = 1002;
constexpr int32_t EventKeyDown = 1100;
constexpr int32_t EventKeyUp = 1101;
constexpr int32_t EventCharTyped = 1102;
constexpr int32_t EventCommand = 1200;
constexpr int32_t EventMenuItemUpdate = 1201;
constexpr int32_t EventMenuOpening = 1202;
constexpr int32_t EventDragOver = 1300;
constexpr int32_t EventDrop = 1301;
constexpr int32_t EventDropQuery = 1302;
constexpr int32_t EventDragLeft = 1303;
constexpr int32_t EventDragFinished = 1304;
constexpr int32_t EventApplicationActivated = 10000;
constexpr int32_t EventApplicationDeactivated = 10001;
constexpr int32_t EventWindowCreated = 1000000;
constexpr int32_t EventWindowDestroying = 1000001;
constexpr int32_t EventWindowPaint = 1000002;
constexpr int32_t EventWindowResized = 1000003;
constexpr int32_t EventWindowRaised = 1000004;
constexpr int32_t EventWindowActivated = 1000005;
constexpr int32_t EventWindowDeactivated = 1000006;
constexpr int32_t EventCaptureLost = 1000007;
constexpr int32_t EventFocusLost = 1000008;
constexpr int32_t EventSizeLimits = 1000009;
constexpr int32_t EventZoomSize = 1000010;
constexpr int32_t EventCloseQuery = 1000011;
constexpr int32_t EventCancelQuery = 1000012;

// Commands with a fixed meaning in the layer.
constexpr int32_t ZoomWindowCommand = 30301;
constexpr int32_t ShowToolbarCommand = 30311;

// Modifier bits of mouse and key events; the Windows (Super) key is
// reported only together with Shift, Ctrl or Alt.
constexpr uint32_t ModifierShift = 0x10000000;
constexpr uint32_t ModifierCtrl = 0x20000000;
constexpr uint32_t ModifierAlt = 0x40000000;
constexpr uint32_t ModifierWindows = 0x01000000;

// A native cursor (0 = none); a drag-data format, one bit per registered
// format, 0x8000 for files dropped by other programs.
using CursorHandle = uint64_t;
using DragFormat = uint32_t;

struct TimerEvent {
    TimerEntry* entry;
    int32_t interval;
};

// Buttons 1 left, 2 right, 4 middle; actions 1 press, 2 release, 3 double
// click.
struct MouseButtonEvent {
    int32_t x, y;
    uint32_t modifiers;
    int32_t button;
    int32_t action;
};

struct MouseMoveEvent {
    int32_t x, y;
    uint32_t modifiers;
};

// 120 per notch, positive away from the user.
struct MouseWheelEvent {
    int32_t x, y;
    uint32_t modifiers;
    int32_t delta;
};

// A key release carries only these two fields.
struct KeyUpEvent {
    uint32_t keyCode;
    uint32_t physicalKeyCode;
};

// firstPress: 1 when the key was up before, 0 for an auto-repeat.
struct KeyEvent : KeyUpEvent {
    uint8_t firstPress;
};

// One character of the narrow (Windows-1252) text.
struct CharEvent {
    uint8_t character;
};

struct CommandEvent {
    int32_t id;
};

// id -1 for the whole menu.
struct MenuEvent {
    int32_t id;
    Menu* menu;

    // For the item's event (1201): enables or greys the item in the menu.
    void SetEnabled(bool enable);
};

// accepting: preset null, a receiver that takes the drop stores itself;
// cursor: preset 0, a receiver may store the cursor to show.
struct DragEvent {
    DragFormat format;
    void* data;
    uint8_t flag;
    int32_t x, y;
    EventTarget* accepting;
    CursorHandle cursor;
};

struct DragNotice {
    DragFormat format;
    void* data;
    uint8_t flag;
};

// flags bit 0: a minimum is given; bit 1: a maximum is given. Client sizes.
struct SizeLimitsQuery {
    uint32_t flags;
    int32_t minWidth, minHeight;
    int32_t maxWidth, maxHeight;
};

// The client size wanted when zoomed; not preset.
struct ZoomSizeQuery {
    int32_t width, height;
};

// Close and cancel queries: preset 1 (allowed); 0 refuses.
struct PermissionQuery {
    uint8_t allowed;
};

struct PaintEvent {
    GraphicsContext* context;
};

struct ResizedEvent {
    int32_t maximized;
};

} // namespace OV::UIA

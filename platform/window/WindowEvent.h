#pragma once
// What the native window layer reports and takes: rectangles, the events of
// its windows, and the modifier and button state bits that events carry.

#include <cstdint>
#include <string>
#include <vector>

namespace window {

// A native window's id: the X window id, or the headless layer's own number.
using WindowId = uint64_t;

// Edges in pixels; the size is right - left by bottom - top.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect& other) const = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point& other) const = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
Rect Union(const Rect& a, const Rect& b);
// The part of a inside b (empty when they do not meet).
Rect Intersection(const Rect& a, const Rect& b);

// State bits of input events: modifiers held and buttons down before the
// event, with X's values so that the X backend passes them through.
constexpr uint32_t StateShift = 0x1;
constexpr uint32_t StateCapsLock = 0x2;
constexpr uint32_t StateControl = 0x4;
constexpr uint32_t StateAlt = 0x8;
constexpr uint32_t StateNumLock = 0x10;
constexpr uint32_t StateSuper = 0x40;
constexpr uint32_t StateLeftButton = 0x100;
constexpr uint32_t StateMiddleButton = 0x200;
constexpr uint32_t StateRightButton = 0x400;

enum class EventKind {
    // The window's invalid area (`area`) is to be drawn and presented.
    Paint,
    ButtonDown,
    ButtonUp,
    // A second press of the same button soon after the first, near it:
    // it stands in place of that press's ButtonDown.
    DoubleClick,
    // `wheelDelta` is +-120 per notch; `horizontal` for sideways turns.
    Wheel,
    Motion,
    KeyDown,
    KeyUp,
    // The window's new geometry (`area`, relative to its parent).
    Configure,
    // The window's state (Connection::GetState) changed: through SetState,
    // or by the window manager (its frame's buttons, its keys).
    StateChange,
    FocusGained,
    FocusLost,
    // The user asked to close the window (its frame's close button).
    CloseRequest,
    // The window is gone without being destroyed through this connection:
    // another program destroyed it, or its parent went.
    Destroyed,
    // The connection's periodic timer is due; `window` is 0.
    Timer,
    // Another program dropped files on the window at (x, y): `names` holds
    // their absolute UTF-8 names in the order that program gave them.
    Drop,
    // A volume was mounted or unmounted; `text` is its mount point (slash
    // style) and `window` is 0.
    VolumeArrived,
    VolumeRemoved,
};

// Names clear of Xlib's macros (None, FocusIn, ...).
enum class MouseButton { NoButton, Left, Middle, Right };

// Wheel notches as the layer above counts them.
constexpr int32_t WheelNotch = 120;

struct Event {
    EventKind kind = EventKind::Timer;
    WindowId window = 0;
    // Pointer position in the window's client coordinates.
    int32_t x = 0;
    int32_t y = 0;
    uint32_t state = 0;
    MouseButton button = MouseButton::NoButton;
    // Buttons: when the input was made, in the server's milliseconds.
    uint64_t time = 0;
    int32_t wheelDelta = 0;
    bool horizontal = false;
    // Keys: the hardware key code, the symbol (X keysym values, with the
    // modifiers applied), the key's own symbol (its first level, as if no
    // Shift, Caps Lock or Num Lock were on) and the UTF-8 text the key
    // types with the modifiers held ("" for none; Ctrl+A types 0x01).
    uint32_t keycode = 0;
    uint32_t keysym = 0;
    uint32_t baseKeysym = 0;
    std::string text;
    // KeyDown: the key was down already, so the keyboard repeats it.
    bool repeat = false;
    Rect area;
    std::vector<std::string> names;
};

} // namespace window

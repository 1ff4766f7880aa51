#pragma once
// Hooks on the input of a thread: procedures that see the keys and wheel
// turns reaching the thread's windows before the windows do, and may keep
// them from the windows. The program that owns the windows offers each key
// and wheel turn to the hooks of its thread first (a plug-in host does so
// for the libraries it loaded) and handles only what no hook consumed.
// Hooks are installed, offered to and removed on one thread each.

#include "platform/window/WindowEvent.h"

#include <cstdint>

namespace hooks {

enum class HookKind {
    // Key presses and releases.
    Keyboard,
    // Wheel turns.
    Mouse,
};

// What reached a window: `event` as the window system reported it
// (KeyDown, KeyUp or Wheel; `event.window` the window that has the input,
// the one with the keyboard focus for keys), and where the pointer is on
// the screen.
struct Input {
    window::Event event;
    window::Point screen;
};

// True when the procedure consumed the input: the window never sees it.
using Procedure = bool (*)(const Input& input, void* context);

// 0 stands for no hook.
using HookId = uint64_t;

// Installs the procedure on the calling thread, ahead of the hooks of its
// kind already there; 0 for a null procedure.
HookId Install(HookKind kind, Procedure procedure, void* context);
// False when the hook is not installed on the calling thread.
bool Remove(HookId id);
// The hooks of the kind installed on the calling thread.
int32_t CountInstalled(HookKind kind);

// Offers the input to the calling thread's hooks of its kind (keys to
// keyboard hooks, wheel turns to mouse hooks, nothing else to any), newest
// first, until one consumes it; true when one did. A hook removed by an
// earlier one's procedure is not called.
bool Offer(const Input& input);

} // namespace hooks

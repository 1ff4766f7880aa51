#pragma once
// Key events of one X connection as the layer above takes them: the symbol
// with the modifiers applied and the key's own symbol, the text the key
// types through the connection's input method (so Ctrl, the keypad with
// Num Lock and symbols outside Latin-1 type what they type elsewhere), and
// repeats told from first presses.

#include "platform/window/InputTranslation.h"
#include "platform/window/WindowEvent.h"

#include <X11/Xlib.h>

namespace window {

class X11Keyboard {
public:
    X11Keyboard() = default;
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;
    ~X11Keyboard();

    // Asks the server to repeat held keys as presses alone and opens an
    // input method; without one the text comes from the symbol.
    void Open(Display* display);
    // Lets go of the input method, before the display closes.
    void Close();
    // Fills the key fields of `out` from a KeyPress or KeyRelease.
    void Translate(XKeyEvent& native, Event& out);
    // The focus left: releases will go to another program.
    void FocusLost() { repeats_.ReleaseAll(); }

private:
    XIM method_ = nullptr;
    XIC context_ = nullptr;
    KeyRepeatTracker repeats_;
};

} // namespace window

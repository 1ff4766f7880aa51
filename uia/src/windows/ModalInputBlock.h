#pragma once
// While a modal dialog runs, its owner window and the owner's child windows
// take no input (mouse, keys, the close box, files dropped): the user answers the dialog
// first, and the owner's handlers are not entered again from inside the
// dialog's loop. Other windows, the dialog's own among them, go on as
// before.

#include "platform/window/WindowEvent.h"

#include <vector>

namespace OV::UIA {

// Counted, so that dialogs nested over one owner each hold it.
void BlockInput(window::WindowId window);
void UnblockInput(window::WindowId window);

// Whether the event is input for a blocked window or for a child window of
// the layer inside one.
bool IsBlockedInput(const window::Event& event);

// Holds the input of every window of the layer open when it is made, whoever
// owns them, until it ends; windows opened meanwhile (a dialog and what it
// opens) take input. For a request another thread waits for: that thread
// may hold what the other windows' handlers would wait for.
class OpenWindowsInputHold {
public:
    OpenWindowsInputHold();
    ~OpenWindowsInputHold();
    OpenWindowsInputHold(const OpenWindowsInputHold&) = delete;
    OpenWindowsInputHold& operator=(const OpenWindowsInputHold&) = delete;

private:
    std::vector<window::WindowId> held_;
};

} // namespace OV::UIA

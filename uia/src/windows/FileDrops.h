#pragma once
// Files another program dropped on one of the layer's windows, delivered
// as a drag of the files' format: the window is asked with 1300 at the
// drop point, and the target that accepts gets 1301 with the list of the
// dropped names, folders as folder paths, in the order the program gave.

#include "platform/window/WindowEvent.h"

namespace OV::UIA {

class WindowBase;

// Nothing unless a drag format was registered (the drag service is in
// use). The data of the drop is an OV::GP::FileList, valid during the call.
void DeliverFileDrop(WindowBase* window, const window::Event& drop);

// Whether a target took the files of the drops delivered while it lives
// (the innermost one counts), for the program that dragged them.
class FileDropOutcome {
public:
    FileDropOutcome();
    ~FileDropOutcome();
    FileDropOutcome(const FileDropOutcome&) = delete;
    FileDropOutcome& operator=(const FileDropOutcome&) = delete;
    bool Taken() const { return taken_; }

private:
    friend void DeliverFileDrop(WindowBase* window, const window::Event& drop);
    FileDropOutcome* outer_;
    bool taken_ = false;
};

} // namespace OV::UIA

#pragma once
// What the engine asks of an attached editor.

class GuiServices {
public:
    // Shows the engine's current state again.
    virtual void Refresh() = 0;
    // A yes/no question box, true for yes; from another thread the editor
    // asks on its own thread and the caller waits for the answer. Without an
    // editor that can ask, the answer is no.
    virtual bool AskYesNo(const char*) { return false; }

protected:
    ~GuiServices() = default;
};

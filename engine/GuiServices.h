#pragma once
// What the engine asks of an attached editor.

class GuiServices {
public:
    // Shows the engine's current state again.
    virtual void Refresh() = 0;

protected:
    ~GuiServices() = default;
};

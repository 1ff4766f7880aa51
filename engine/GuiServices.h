#pragma once
// What the engine asks of an attached editor.

class Engine;
class EngineHost;

class GuiServices {
public:
    // Shows the engine's current state again.
    virtual void Refresh() = 0;
    // A yes/no question box, true for yes; from another thread the editor
    // asks on its own thread and the caller waits for the answer. Without an
    // editor that can ask, the answer is no.
    virtual bool AskYesNo(const char*) { return false; }

    // --- Attaching the editor to an engine ---
    virtual void AttachEngine(Engine* engine) = 0;
    // Shows everything of the attached engine anew.
    virtual void RefreshAll() = 0;
    // The engine lets the editor go.
    virtual void OnDetach() = 0;
    // The plug-in instance that owns the engine.
    virtual void SetPlugInInstance(EngineHost* instance) = 0;

protected:
    ~GuiServices() = default;
};

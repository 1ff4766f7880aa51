#pragma once
// What the engine asks of an attached editor.

#include <cstdint>
#include <vector>
#include <utility>

class Engine;
class EngineHost;
class Path;
class ProgressReporter;

class GuiServices {
public:
    // Shows the engine's current state again.
    virtual void Refresh() = 0;
    // A yes/no question box, true for yes; from another thread the editor
    // asks on its own thread and the caller waits for the answer. Without an
    // editor that can ask, the answer is no.
    virtual bool AskYesNo(const char*) { return false; }
    // Raises (true) or lowers (false) the editor's busy count, in pairs
    // around long work on the engine; while it is above 0 the editor neither
    // polls the engine nor delivers notifications.
    virtual void SetBusy(bool) {}

    // --- Patch loads and saves ---
    // Runs the job while the progress window shows its reports and returns
    // when it has ended. Without a window the job runs here, unreported.
    virtual void RunWithProgress(void (*job)(ProgressReporter* reporter, void* context), void* context)
    {
        job(nullptr, context);
    }
    // The missing-samples dialog over the list (missing path, replacement),
    // searching the folder first; 2 when the user cancels. Without a dialog
    // the answer is cancel, so nothing loads with samples missing.
    virtual int32_t ShowSamplesMissing(const Path&, std::vector<std::pair<Path, Path>>&, bool) { return 2; }
    // The slot's wallpaper and library icon (a file or container member; an
    // empty path clears it).
    virtual void SetSlotWallpaper(int32_t, const Path&) {}
    virtual void SetSlotIcon(int32_t, const Path&) {}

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

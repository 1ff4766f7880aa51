#pragma once
// What the engine, the patch loaders and worker jobs ask of an attached
// editor. The editor's main controller implements every operation; the
// defaults are the answers of an editor without content: questions answer
// no, choosers an empty path, loads -1. Free of widget types, so that the
// engine can hold it without knowing the editor.

#include "engine/core/EngineHost.h"
#include "engine/core/MissingSampleList.h"

#include <atomic>
#include <cstdint>

class Engine;
class ProgressReporter;

class GuiServices {
public:
    // A long job: runs on a thread of its own while the progress window
    // shows what it reports (reporter is null without a window).
    using Job = void (*)(ProgressReporter* reporter, void* argument);

    // --- Attaching the editor to an engine ---
    virtual void AttachEngine(Engine*) {}
    // The engine loaded a state, or the editor was attached: everything is
    // shown anew. Called on the host's thread too; the editor shows it on
    // its own.
    virtual void NotifyStateLoaded() {}
    // Re-arms the warnings shown once per editor.
    virtual void ResetWarnings() {}
    // Builds the editor's content once the engine is attached.
    virtual void RefreshAll() {}
    // The engine lets the editor go.
    virtual void OnEngineDetached() {}

    // --- Dialogs of the editor ---
    // Whether the user lets the program quit; an editor without content
    // has nothing to lose.
    virtual bool ConfirmQuit() { return true; }
    virtual void ShowAbout() {}
    virtual void ShowOptions() {}

    // --- Long jobs ---
    // Runs the job while the progress window shows its reports and returns
    // when it has ended; on the editor's thread only. Without a window the
    // job runs here, unreported.
    virtual void RunWithProgress(Job job, void* argument) { job(nullptr, argument); }
    // The open progress window's reporter, null while none is open.
    virtual ProgressReporter* GetProgressReporter() { return nullptr; }

    // --- Requests any thread may make; from another thread the editor
    // performs them on its own thread while the caller waits ---
    // A yes/no question, true for yes.
    virtual bool AskYesNo(const char*) { return false; }
    // A message with an OK button and the icon kind of the message boxes.
    virtual void ShowMessage(const char*, int32_t) {}
    // A sample file to open, starting at the path; empty when cancelled.
    virtual Path ChooseFile(Path) { return Path(); }
    // A folder, starting at the path; empty when cancelled.
    virtual Path ChooseFolder(Path) { return Path(); }
    // The editor's thread waits (true) for a load another thread makes, or
    // waits no more (false), in pairs: meanwhile it does not tick, so other
    // threads' requests are answered with their defaults.
    virtual void SetWaitingForLoad(bool) {}
    // Raises (true) or lowers (false) the editor's busy count, in pairs
    // around long work on the engine; while it is above 0 the editor neither
    // polls the engine nor delivers notifications.
    virtual void SetBusy(bool) {}

    // --- Start-up ---
    virtual void AskLibraryLocation() {}
    virtual void ShowStartupWindow(void*) {}
    virtual void HideStartupWindow() {}
    virtual void SetStartupProgress(int32_t, const char*) {}

    // --- Patch loads ---
    // The missing-samples dialog over the list, searching the folder first
    // (centred on the editor when asked). Without a dialog the answer is
    // to abort, so nothing loads with samples missing.
    virtual SamplesMissingResult ShowSamplesMissing(const Path&, MissingSampleList&, bool) { return AbortLoading; }
    virtual bool QueryFlag(int32_t) { return false; }
    // The slot's wallpaper and library icon (a file or container member; an
    // empty path clears it).
    virtual void LoadSlotWallpaper(int32_t, const Path&) {}
    virtual void LoadSlotIcon(int32_t, const Path&) {}
    // Loads a patch file into the instrument address; -1 without an editor.
    virtual int32_t LoadPatchFile(const Path&, int32_t) { return -1; }

    // Another thread's request that may wait for the editor's thread is
    // counted from before it reaches the editor until its last touch of it:
    // the implementation's destructor answers the waiting requests with
    // their defaults and goes only once none is counted, and once told that
    // its engine let it go it answers every request with its default.
    void EnterRequest() { requests_.fetch_add(1); }
    void LeaveRequest() { requests_.fetch_sub(1); }
    int32_t RequestsInProgress() const { return requests_.load(); }

    // The plug-in instance that owns the engine, stored when the engine
    // attaches the editor.
    void SetPlugInInstance(EngineHost* instance) { instance_ = instance; }
    EngineHost* GetPlugInInstance() const { return instance_; }

protected:
    // The instance that attached this editor stops processing.
    ~GuiServices()
    {
        if (instance_ != nullptr)
            instance_->DisableProcessing();
    }

private:
    EngineHost* instance_ = nullptr;
    std::atomic<int32_t> requests_{0};
};

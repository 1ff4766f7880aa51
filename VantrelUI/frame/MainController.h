#pragma once
// The whole content of one editor window: the window's manager, the
// editor's GUI services for the engine, the loaders and worker threads, and
// the owner of the editor's hub. It stacks four panels (header, browser,
// rack, status line), lays them out and sizes the window from the view
// preferences, runs the editor's 40 ms tick (requests of other threads,
// notifications, warnings, the widget library's timers, the engine's
// per-tick display state) and shows hints over the window.
//
// One exists per open editor; the editor window owns it and deletes it with
// the window.

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/frame/ProgressSnapshot.h"
#include "engine/core/GuiServices.h"
#include "gp/src/Common/Event.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Common/Thread.h"
#include "uia/src/graphics/Geometry.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Framework/WindowManager.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OV::VGX {
class PictureLibrary;
}

class BrowserPanel;
class GroupDisplayPanel;
class MainHeaderPanel;
class ProgressWindow;
class RackPanel;
class StartupWindow;

// A rack slot's wallpaper or icon, filled from a file into a placeholder
// picture of the module.
struct SlotPictureEntry {
    virtual ~SlotPictureEntry() = default;
    int32_t pictureId = 0;
    OV::UIA::Image* picture = nullptr;
    bool loaded = false;
};

constexpr int32_t SlotPictureCount = 64;
constexpr int32_t FirstSlotWallpaperPicture = 772;
constexpr int32_t FirstSlotIconPicture = 925;

class MainController final : public OV::VGX::WindowManager, public GuiServices, public GuiContextOwner {
public:
    MainController();
    ~MainController() override;

    // --- Window manager ---
    // A form that changes its size neither re-lays out nor resizes the
    // window: UpdateLayout does that explicitly.
    void OnFormsChanged(OV::VGX::Form*) override {}
    // The editor never moves the native keyboard focus to its controls.
    void RequestKeyboardFocus(OV::VGX::Control*, OV::VGX::Form*, bool) override {}
    // Text entry starts (every other text and value field ends its entry)
    // or ends.
    bool SetKeyReceiver(OV::VGX::Control* control, bool active) override;
    bool ReleaseCaptureForm() override;
    void Relayout(OV::VGX::Form* changed) override;
    // The timer tick; every other event goes to the window manager.
    bool OnEvent(int32_t code, void* data) override;

    // --- GUI services ---
    void AttachEngine(Engine* engine) override;
    void NotifyStateLoaded() override;
    void ResetWarnings() override;
    // Builds the panels and sizes the window, or, while the content waits
    // for the window, leaves that to WindowWanted. Once the views exist the
    // engine's instruments waiting for their undo histories get them.
    void RefreshAll() override;
    void OnEngineDetached() override;
    void SetWaitingForLoad(bool waiting) override;
    void RunWithProgress(Job job, void* argument) override;
    ProgressReporter* GetProgressReporter() override;
    bool AskYesNo(const char* question) override;
    void ShowMessage(const char* text, int32_t icon) override;
    Path ChooseFile(Path start) override;
    Path ChooseFolder(Path start) override;
    void SetBusy(bool busy) override;
    // The samples-missing dialog over the list; while a patch step loads,
    // "Abort Loading" only skips the missing samples.
    SamplesMissingResult ShowSamplesMissing(const Path& basePath, MissingSampleList& missing, bool centre) override;
    // The options dialog, on the page last shown; result 2 has the browser
    // re-read its views.
    void ShowOptions() override;
    // The about box over the editor window.
    void ShowAbout() override;
    // True without asking when no slot has an undo step; else the user's
    // answer to the quit question.
    bool ConfirmQuit() override;
    // Reminds of the content library's folder while it is not valid, as
    // many times as the preferences still allow; Yes opens its options page.
    void AskLibraryLocation() override;
    // Loads the file into the instrument address (a multi after asking
    // whether to replace or merge); -1 when the file is missing or the
    // question is cancelled, else the load's result.
    int32_t LoadPatchFile(const Path& path, int32_t address) override;
    // The slot's wallpaper and icon from a TGA file or a container member;
    // an empty path brings back the slot's placeholder. From another thread
    // they are loaded by the next tick.
    void LoadSlotWallpaper(int32_t slot, const Path& path) override;
    void LoadSlotIcon(int32_t slot, const Path& path) override;
    // The start-up window, owned by the window the owner points to (an
    // OV::UIA::WindowBase, or null), its meter and status, and its end.
    void ShowStartupWindow(void* owner) override;
    void SetStartupProgress(int32_t percent, const char* text) override;
    void HideStartupWindow() override;

    // --- Hub owner ---
    void EndTextEditing(OV::VGX::Control* keep) override;
    // The host container's window.
    window::WindowId GetOwnerWindow() const override;
    // UpdateLayout, unless a layout runs already.
    void ApplyViewFlags() override;
    void LayOutMainForm() override;
    OV::UIA::Rect GetEditorWindowRect() const override { return GetWindowRect(); }
    OV::UIA::WindowBase* GetEditorWindow() const override { return GetHostWindow(); }

    // --- The plug-in's editor ---
    // The content (the panels with their pictures, the window's buffer)
    // waits for the window: it is built when the host first asks for the
    // window, so an instance that is never shown (an offline render) holds
    // none of it. Called before the engine is attached.
    void WaitForWindow() { waitingForWindow_.store(true); }
    // The host asks for the window: what waited for it is built.
    void WindowWanted();

    // --- The views' operations ---
    // Applies the view preferences to the panels, lays them out and resizes
    // the window.
    void UpdateLayout();
    void ComputeContentSize();
    void ResizeWindow(int32_t width, int32_t height);
    void LayoutForms(OV::VGX::Form* changed) { Relayout(changed); }
    // GetOwnerWindow as a pointer-sized handle, or null.
    void* GetNativeWindowHandle() const;
    // The editor's native window on the screen.
    OV::UIA::Rect GetWindowRect() const;
    void ShowHint(OV::UIA::Point position, OV::UIA::Size minimum, const char* text) override;
    // Hides the hint unless a popup menu is open.
    void HideHint() override;
    // Repaints the dirty regions of the placed forms now.
    void Repaint(OV::UIA::Image& target, bool partial);
    // The "Undo List" (or "Redo List") of the instrument address, run
    // modally: the signed number of steps the user chose, 0 for none (or
    // when no dialog could be shown). The caller applies it.
    int32_t ShowUndoList(int32_t address, bool redo) override;
    // The "Instrument Options" of the instrument at the address, run
    // modally; a skin bitmap changed there is loaded as the slot's
    // wallpaper afterwards. Always 0.
    int32_t ShowInstrumentOptions(Engine* engine, int32_t address) override;
    int32_t RunBatchImportDialog() override;
    bool IsLoadingFiles() const override { return viewLoading; }
    // The surround panner of an insert slot of the group (of the
    // instrument's own chain for a negative group); "Out Routing..." for a
    // group's panner opens the group's routing in the instrument editor.
    void ShowSurroundPannerOptions(Engine* engine, int32_t address, int32_t group, int32_t slot) override;
    // The kinds of files the quick-search database takes, chosen in its
    // dialog and copied into the four flags; 1 to rebuild, 2 to rebuild
    // with Spotlight, 0 for no rebuild. The caller starts the rebuild.
    int32_t ShowQuickSearchDatabase(bool& samples, bool& instruments, bool& banks, bool& multis) override;
    // The rack slot's step buttons: the instrument address to step and
    // whether to the next patch file of its folder (else the previous one),
    // then the step, which loads that file into the address.
    void SetPatchStep(int32_t address, bool forward) override;
    void StepInstrumentPatch() override;
    // The picture ids of the slot's wallpaper (772 + slot) and icon (925 +
    // slot) while a file is loaded into them; -1 otherwise, and the views
    // draw neither.
    int32_t GetSlotWallpaperId(int32_t slot) const override;
    int32_t GetSlotIconId(int32_t slot) const override;
    void ClearLoadCancel() override { loadCancelled_ = false; }
    bool IsLoadCancelled() const override { return loadCancelled_; }
    // Copied from the shown script slot by the script slot panel. This
    // editor plays no notes from the computer keyboard, so nothing else
    // reads it yet.
    void SetScriptEditorOpen(bool open) override { scriptEditorOpen_ = open; }
    bool IsScriptEditorOpen() const { return scriptEditorOpen_; }

    GuiContext& GetContext() { return context_; }
    int32_t GetContentWidth() const { return contentWidth_; }
    int32_t GetContentHeight() const { return contentHeight_; }
    bool IsTextEntryActive() const { return textEntryActive_; }
    // Set by the rack views while they load a patch into a slot.
    bool viewLoading = false;
    // Raised by ResetWarnings; the group source panel takes it.
    bool resetNotice = false;
    // Set whenever the samples-missing dialog opens, by the loader's thread;
    // the rack reads it.
    std::atomic<bool> samplesMissingShown{false};

    // The start-up window while it is shown, else null.
    const StartupWindow* GetStartupWindow() const { return startupWindow_.get(); }

    GroupDisplayPanel* GetStatusPanel() const { return statusPanel_; }
    MainHeaderPanel* GetHeaderPanel() const { return headerPanel_; }
    BrowserPanel* GetBrowserPanel() const { return browserPanel_; }
    RackPanel* GetRackPanel() const { return rackPanel_; }

private:
    // The requests of other threads the tick performs, in the order file,
    // folder, question, message; the progress job's own chooser is left to
    // RunWithProgress, another thread's goes on top of the progress window.
    void PerformPendingRequests();
    // The samples-missing dialog, run here and now.
    SamplesMissingResult OpenSamplesMissing(const Path& basePath, MissingSampleList& missing, bool centre);
    // Wakes a thread still waiting on a request with the defaults (no, an
    // empty path): the editor goes, its window goes or its engine is
    // detached.
    void AnswerWaitingRequests();
    // The window goes and its tick with it: the waiting request is answered
    // with the defaults, and so is every request until the window ticks
    // again.
    void StopTicking();
    // --- Slot pictures ---
    void RequestSlotPicture(int32_t slot, bool icon, const Path& path);
    void LoadSlotPicture(int32_t slot, bool icon, const Path& path);
    void ReleaseSlotPicture(SlotPictureEntry& entry);
    OV::VGX::PictureLibrary* GetSlotPictureLibrary();
    // The requests of other threads, loaded by the tick in their order.
    void LoadQueuedSlotPictures();
    struct QueuedSlotPicture {
        int32_t slot;
        bool icon;
        Path path;
    };
    std::mutex slotPictureQueueLock_;
    std::vector<QueuedSlotPicture> slotPictureQueue_;

    // The tick of the editor's 40 ms timer.
    bool Tick(int32_t code, void* data);
    // The rack panel refreshed, then the multi's notification posted: the
    // state loaded, on the GUI thread.
    void RefreshLoadedState();
    // A state loaded on another thread (the host's) waits for the tick,
    // which alone touches the panels and the pending notifications.
    std::atomic<bool> stateLoadedPending_{false};
    // The engine's low-latency and streaming-memory warnings of a tick.
    void ShowEngineWarnings(Engine& engine);
    // Message 100002 to every text and value field of the placed forms and
    // their sub-forms, however deep, except keep.
    void EndEditingExcept(OV::VGX::Control* keep);
    // The panels' sizes and shown states, the header told of its layout.
    void LayoutPanels(OV::VGX::Form* changed);

    GuiContext context_;

    // --- Cross-thread requests ---
    // A requesting thread's hold on the one request slot.
    class RequestSlot;
    // Whether the calling thread is the one that ticks.
    bool OnGuiThread() const;
    // How a request of another thread is answered now.
    enum class Answering { AtOnce, ByTheTick, WithDefault };
    Answering HowToAnswer() const;
    // Sets the pending flag and waits for the tick to perform the request
    // stored; false, with nothing performed, when the editor or its window
    // closes first or no event can be made (what is named on stderr).
    bool HandOver(std::atomic<bool>& pending, const char* what);
    // The tick's start: records the GUI thread and, from now on, has other
    // threads' requests wait for the tick. False, with nothing changed,
    // while another thread performs a request at once before the first
    // tick: this tick then does nothing, and a later one begins.
    bool BeginTicking();

    OV::GP::ThreadHandle guiThread_;
    // Held by a request performed at once before the first tick, for the
    // whole of it: the first tick does not begin meanwhile, so the request
    // and the tick never use the editor together. Recursive, since a modal
    // loop of the request may tick the editor on the same thread.
    std::recursive_mutex atOnceLock_;
    std::atomic<bool> guiThreadKnown_{false};
    OV::GP::Event requestEvent_;
    // One request at a time: a second requesting thread waits here.
    std::mutex requestSlot_;
    // The engine let the editor go: another thread's requests take their
    // defaults until an engine attaches it, so that none waits for a tick
    // that the detaching thread may not give (it may be waiting for the
    // requesting one).
    std::atomic<bool> engineDetached_{false};
    // The GUI thread waits for a load on another thread (SetWaitingForLoad):
    // requests meanwhile take their defaults, as the load may be the one
    // waiting for an answer.
    std::atomic<int32_t> waitingForLoad_{0};
    std::atomic<bool> filePending_{false};
    std::atomic<bool> folderPending_{false};
    std::atomic<bool> questionPending_{false};
    std::atomic<bool> messagePending_{false};
    std::atomic<bool> samplesMissingPending_{false};
    std::string requestText_;
    int32_t messageIcon_ = 0;
    bool answer_ = false;
    Path fileRequestFolder_;
    Path fileResult_;
    Path folderRequest_;
    Path folderResult_;
    // Another thread's samples-missing dialog: its arguments and answer.
    const Path* samplesMissingBase_ = nullptr;
    MissingSampleList* samplesMissingList_ = nullptr;
    bool samplesMissingCentre_ = false;
    SamplesMissingResult samplesMissingResult_ = AbortLoading;
    // The pending chooser is the progress job's own: the job waits on it,
    // so its window may close around the chooser.
    bool requestFromJob_ = false;
    // The tick closed the progress window for the job's chooser, which
    // RunWithProgress answers once the window is down.
    bool progressClosedForChooser_ = false;
    ProgressSnapshot* progressSnapshot_ = nullptr;

    std::unique_ptr<StartupWindow> startupWindow_;
    bool latencyWarningShown_ = false;
    SlotPictureEntry slotWallpapers_[SlotPictureCount];
    SlotPictureEntry slotIcons_[SlotPictureCount];
    bool layoutEnabled_ = false;
    std::atomic<bool> waitingForWindow_{false};
    // RefreshAll came while the content waited for the window.
    bool refreshWaiting_ = false;
    std::atomic<bool> destroying_{false};
    int32_t contentWidth_ = 0;
    int32_t contentHeight_ = 0;

    // --- The running progress job ---
    OV::GP::Event jobStartEvent_;
    Job jobFunction_ = nullptr;
    void* jobArgument_ = nullptr;
    std::atomic<ProgressWindow*> progressWindow_{nullptr};
    // The progress window runs modally: the tick leaves the job's own
    // choosers to RunWithProgress, which closes the window around them.
    bool progressOpen_ = false;

    bool dfdWarningShowing_ = false;
    // Whether the editor's window ticks: not yet (requests are performed on
    // the asking thread), now (they wait for the tick), or no longer since
    // its window went (they are answered with the defaults).
    enum class TickState { NotYetTicked, Ticking, WindowGone };
    std::atomic<TickState> tickState_{TickState::NotYetTicked};
    bool textEntryActive_ = false;
    bool endEditingGuard_ = false;
    // Set while LayoutForms runs: it does not run again inside itself.
    bool layoutGuard_ = false;
    OV::VGX::LabelControl hintLabel_;
    int32_t stepAddress_ = -1;
    bool stepDirection_ = false;
    bool stepping_ = false;
    // Raised when the user answers the samples-missing dialog with Abort
    // Loading.
    bool loadCancelled_ = false;
    bool scriptEditorOpen_ = false;
    GroupDisplayPanel* statusPanel_ = nullptr;
    MainHeaderPanel* headerPanel_ = nullptr;
    BrowserPanel* browserPanel_ = nullptr;
    RackPanel* rackPanel_ = nullptr;
};

// A new main controller, or null when it cannot be made.
MainController* CreateMainController();

// The editor's answers to other threads (questions, messages, file and
// folder choosers, the samples-missing dialog) and its long jobs under the
// progress window.
//
// A request made on the GUI thread, or before the editor's window has ever
// ticked, is performed at once on the calling thread; one performed at once
// before the first tick holds that tick back until it is done, and a
// request made once the tick has begun waits for it. The samples-missing
// dialog is a window of its own, which only the dialogs' thread may open:
// asked for on another thread before the first tick, it is answered as a
// load without an editor is, with the abort, since a tick may never come
// (a window the host never gives time, or one closed before it ticked) and
// the loader holds the load lock while it waits. Any other thread
// takes the one request slot, stores its request, raises the request's
// pending flag and sleeps on the request event until the tick has
// performed it. Once the window has gone, a waiting request and every later
// one are answered with the defaults (no, an empty path), whatever the
// moment, until the window ticks again; once the engine has let the editor
// go, until an engine attaches it again; and while the GUI thread waits for
// a load on another thread.
//
// A chooser the progress job asks for is performed by RunWithProgress: the
// tick closes the window, the chooser runs, and the reopened window wakes
// the job once it exists again, so that the job never reports into a
// window being taken down or rebuilt. Another thread's chooser is performed
// on top of the open progress window, into which the job keeps reporting.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/frame/ProgressWindow.h"
#include "VantrelUI/frame/dialogs/DialogThread.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "VantrelUI/frame/dialogs/SamplesMissingWindow.h"
#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Memory/MemoryPolicy.h"
#include "gp/src/Common/MessageBox.h"
#include "uia/src/dialogs/DialogTemplate.h"
#include "uia/src/windows/ModalInputBlock.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowParams.h"

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace {

// The file request's mode: open a sample file, titled "Locate Sample".
constexpr int32_t LocateSampleMode = 16;
// The progress window covers the editor's rack column.
constexpr int32_t ProgressColumnWidth = 664;
// How long RunWithProgress sleeps between looks at requests while it waits
// for a job whose window could not be opened.
constexpr int JobPollMilliseconds = 40;
// What the chooser requests are called when they go unanswered.
constexpr const char* FileRequestName = "Locate Sample";
constexpr const char* FolderRequestName = "Choose Folder";
constexpr const char* SamplesMissingTitle = "Samples Missing";

// The controller whose progress job runs on this thread, if any.
thread_local const void* jobOfController = nullptr;

// A request answered with its default without being shown.
void NoteUnanswered(const char* what)
{
    std::fprintf(stderr, "[%s] %s: the editor's window is closed, answered with the default\n",
                 OV::GP::GetMessageCaption(), what);
    std::fflush(stderr);
}

bool AskQuestion(const char* text)
{
    return ShowMessageBox(text, MessageButtonsYesNo | MessageIconQuestion, 0) == MessageAnswerYes;
}

void TellMessage(const char* text, int32_t icon)
{
    ShowMessageBox(text, uint8_t(MessageButtonsOk | (icon & 0x0F)), 0);
}

// A sample file, starting in the nearest existing folder of the path with
// the path's file name suggested; empty when cancelled.
Path ChooseSampleFile(uint64_t owner, const Path& start)
{
    FileDialogRequest request(LocateSampleMode);
    request.ApplySavePreferences();
    request.owner = owner;
    Path folder = start.GetFolder();
    while (!folder.IsEmpty() && !PathExists(folder))
        if (!folder.RemoveLastComponents(1))
            folder.Clear();
    if (!folder.IsEmpty())
        request.SetInitialFolder(folder);
    return request.Run(start.GetFileNamePath()) ? request.result : Path();
}

// A folder, starting at the path; empty when cancelled.
Path ChooseFolderFrom(uint64_t owner, const Path& start)
{
    FileDialogRequest request(FileDialogRequest::FolderBrowser);
    request.ApplySavePreferences();
    request.owner = owner;
    request.SetInitialFolder(start);
    return request.Run(Path()) ? request.result : Path();
}

// The progress job's thread: it starts the job once the window exists and
// tells the window when the job has returned or thrown. A throw is kept for
// the GUI thread, which hears it once the window has closed: nothing on the
// job's thread catches it, so it would end the process.
class JobThread final : public OV::GP::Thread {
public:
    JobThread(const void* controller, OV::GP::Event& start, const std::atomic<ProgressWindow*>& window,
              GuiServices::Job job, void* argument)
        : controller_(controller), start_(start), window_(window), job_(job), argument_(argument)
    {
        priority.Set(0);
    }

    void Run() override
    {
        jobOfController = controller_;
        start_.Wait();
        ProgressWindow* window = window_.load();
        try {
            job_(window != nullptr ? window->GetReporter() : nullptr, argument_);
        } catch (...) {
            thrown = std::current_exception();
        }
        if (window != nullptr)
            window->SetFinished();
    }

    // Read once the thread has been joined.
    std::exception_ptr thrown;

private:
    const void* controller_;
    OV::GP::Event& start_;
    const std::atomic<ProgressWindow*>& window_;
    GuiServices::Job job_;
    void* argument_;
};

} // namespace

// Held by a thread other than the GUI thread for the whole of its request,
// so that a second one waits instead of overwriting the first one's.
class MainController::RequestSlot {
public:
    explicit RequestSlot(MainController& controller) : controller_(controller)
    {
        controller_.EnterRequest();
        controller_.requestSlot_.lock();
    }
    ~RequestSlot()
    {
        controller_.requestSlot_.unlock();
        // The last touch of the controller: the destructor may free it now.
        controller_.LeaveRequest();
    }
    RequestSlot(const RequestSlot&) = delete;
    RequestSlot& operator=(const RequestSlot&) = delete;

private:
    MainController& controller_;
};

bool MainController::OnGuiThread() const
{
    if (!guiThreadKnown_.load())
        return false;
    OV::GP::ThreadHandle caller;
    caller.AttachToCurrentThread();
    return caller.Equals(guiThread_);
}

bool MainController::BeginTicking()
{
    std::unique_lock<std::recursive_mutex> atOnce(atOnceLock_, std::defer_lock);
    if (tickState_.load() == TickState::NotYetTicked && !atOnce.try_lock())
        return false;
    tickState_.store(TickState::Ticking);
    if (!guiThreadKnown_.load()) {
        // Rewritten only for a window that came back on another thread: a
        // requester that looked before the window went may still read it.
        OV::GP::ThreadHandle caller;
        caller.AttachToCurrentThread();
        if (!caller.Equals(guiThread_))
            guiThread_ = caller;
        guiThreadKnown_.store(true);
    }
    return true;
}

MainController::Answering MainController::HowToAnswer() const
{
    if (destroying_.load() || engineDetached_.load() || waitingForLoad_.load() > 0)
        return Answering::WithDefault;
    switch (tickState_.load()) {
    case TickState::NotYetTicked:
        return Answering::AtOnce;
    case TickState::Ticking:
        return Answering::ByTheTick;
    case TickState::WindowGone:
        break;
    }
    return Answering::WithDefault;
}

bool MainController::HandOver(std::atomic<bool>& pending, const char* what)
{
    if (!requestEvent_.IsCreated() && requestEvent_.Create(false) == 0)
        return false;
    requestFromJob_ = jobOfController == this;
    pending.store(true);
    // The destructor raises destroying, the engine's detach raises the
    // detached flag, a wait for a load raises its count, and the window's
    // going ends the ticking, before any of them collects the pending flags; this thread raised
    // its flag before it looks at both: either they took the request (and
    // wake this thread) or this thread sees the tick gone and withdraws the
    // request itself.
    if (HowToAnswer() == Answering::WithDefault && pending.exchange(false)) {
        requestEvent_.Destroy();
        NoteUnanswered(what);
        return false;
    }
    requestEvent_.Wait();
    requestEvent_.Destroy();
    return true;
}

bool MainController::AskYesNo(const char* question)
{
    const char* text = question != nullptr ? question : "";
    // The GUI thread never waits for the slot: the request holding it may
    // be waiting for this thread's next tick.
    if (OnGuiThread())
        return AskQuestion(text);
    RequestSlot slot(*this);
    std::unique_lock<std::recursive_mutex> atOnce(atOnceLock_);
    switch (HowToAnswer()) {
    case Answering::AtOnce:
        return AskQuestion(text);
    case Answering::WithDefault:
        NoteUnanswered(text);
        return false;
    case Answering::ByTheTick:
        atOnce.unlock();
        break;
    }
    requestText_ = text;
    return HandOver(questionPending_, text) && answer_;
}

void MainController::ShowMessage(const char* text, int32_t icon)
{
    const char* shown = text != nullptr ? text : "";
    if (OnGuiThread()) {
        TellMessage(shown, icon);
        return;
    }
    RequestSlot slot(*this);
    std::unique_lock<std::recursive_mutex> atOnce(atOnceLock_);
    switch (HowToAnswer()) {
    case Answering::AtOnce:
        TellMessage(shown, icon);
        return;
    case Answering::WithDefault:
        NoteUnanswered(shown);
        return;
    case Answering::ByTheTick:
        atOnce.unlock();
        break;
    }
    requestText_ = shown;
    messageIcon_ = icon;
    HandOver(messagePending_, shown);
}

Path MainController::ChooseFile(Path start)
{
    if (OnGuiThread())
        return ChooseSampleFile(GetOwnerWindow(), start);
    RequestSlot slot(*this);
    std::unique_lock<std::recursive_mutex> atOnce(atOnceLock_);
    switch (HowToAnswer()) {
    case Answering::AtOnce:
        return ChooseSampleFile(GetOwnerWindow(), start);
    case Answering::WithDefault:
        NoteUnanswered(FileRequestName);
        return Path();
    case Answering::ByTheTick:
        atOnce.unlock();
        break;
    }
    fileRequestFolder_ = start;
    return HandOver(filePending_, FileRequestName) ? fileResult_ : Path();
}

Path MainController::ChooseFolder(Path start)
{
    if (OnGuiThread())
        return ChooseFolderFrom(GetOwnerWindow(), start);
    RequestSlot slot(*this);
    std::unique_lock<std::recursive_mutex> atOnce(atOnceLock_);
    switch (HowToAnswer()) {
    case Answering::AtOnce:
        return ChooseFolderFrom(GetOwnerWindow(), start);
    case Answering::WithDefault:
        NoteUnanswered(FolderRequestName);
        return Path();
    case Answering::ByTheTick:
        atOnce.unlock();
        break;
    }
    folderRequest_ = start;
    return HandOver(folderPending_, FolderRequestName) ? folderResult_ : Path();
}

SamplesMissingResult MainController::ShowSamplesMissing(const Path& basePath, MissingSampleList& missing, bool centre)
{
    samplesMissingShown = true;
    if (OnGuiThread())
        return OpenSamplesMissing(basePath, missing, centre);
    RequestSlot slot(*this);
    std::unique_lock<std::recursive_mutex> atOnce(atOnceLock_);
    switch (HowToAnswer()) {
    case Answering::AtOnce:
        if (OnDialogThread())
            return OpenSamplesMissing(basePath, missing, centre);
        [[fallthrough]];
    case Answering::WithDefault:
        NoteUnanswered(SamplesMissingTitle);
        return AbortLoading;
    case Answering::ByTheTick:
        atOnce.unlock();
        break;
    }
    samplesMissingBase_ = &basePath;
    samplesMissingList_ = &missing;
    samplesMissingCentre_ = centre;
    return HandOver(samplesMissingPending_, SamplesMissingTitle) ? samplesMissingResult_ : AbortLoading;
}

SamplesMissingResult MainController::OpenSamplesMissing(const Path& basePath, MissingSampleList& missing, bool centre)
{
    FrameResources resources;
    if (!resources.IsOpen())
        return AbortLoading;
    int32_t result;
    {
        SamplesMissingWindow window(resources.Get(), basePath, &missing, centre);
        if (window.Run(this, SamplesMissingTitle, OV::UIA::DialogSystemMenu, centre) == 0)
            return AbortLoading;
        result = window.GetResult();
    }
    // Stepping through a folder's patches never stops at one with samples
    // missing: it goes on without them.
    if (stepping_ && result == AbortLoading)
        return SkipMissing;
    if (result == AbortLoading)
        loadCancelled_ = true;
    return SamplesMissingResult(result);
}

// The thread that waits for a request may hold the load lock, which the
// handlers of the editor's windows take: while the request is up only the
// windows it opens take input, or a click elsewhere (on a view, or in a
// dialog the user had open) would wait on this thread for that lock, and
// nothing would answer the request.
void MainController::PerformPendingRequests()
{
    ProgressWindow* progress = progressOpen_ ? progressWindow_.load() : nullptr;
    for (std::atomic<bool>* chooser : {&filePending_, &folderPending_}) {
        if (!chooser->load())
            continue;
        if (progress != nullptr && requestFromJob_) {
            // The job waits on its chooser: the window ends at its next
            // tick, and RunWithProgress takes the request from there.
            if (!progressClosedForChooser_) {
                progressClosedForChooser_ = true;
                progress->SetFinished();
                if (progressSnapshot_ != nullptr)
                    progress->SaveState(*progressSnapshot_);
            }
            continue;
        }
        if (!chooser->exchange(false))
            continue;
        OV::UIA::OpenWindowsInputHold held;
        // Another thread's chooser goes on top of the progress window,
        // which stays open for the job's reports.
        uint64_t owner = progress != nullptr ? progress->GetHandle() : GetOwnerWindow();
        if (chooser == &filePending_)
            fileResult_ = ChooseSampleFile(owner, fileRequestFolder_);
        else
            folderResult_ = ChooseFolderFrom(owner, folderRequest_);
        requestEvent_.Set();
    }
    if (questionPending_.exchange(false)) {
        OV::UIA::OpenWindowsInputHold held;
        answer_ = AskQuestion(requestText_.c_str());
        requestEvent_.Set();
    }
    if (messagePending_.exchange(false)) {
        OV::UIA::OpenWindowsInputHold held;
        TellMessage(requestText_.c_str(), messageIcon_);
        requestEvent_.Set();
    }
    if (samplesMissingPending_.exchange(false)) {
        OV::UIA::OpenWindowsInputHold held;
        samplesMissingResult_ = OpenSamplesMissing(*samplesMissingBase_, *samplesMissingList_, samplesMissingCentre_);
        requestEvent_.Set();
    }
}

void MainController::AnswerWaitingRequests()
{
    // The job's chooser that its progress window is closing for is
    // RunWithProgress's to answer, once the window is down: the job must
    // not report into a window being taken down.
    bool jobAnswers = progressClosedForChooser_ && !destroying_.load();
    if (!jobAnswers && filePending_.exchange(false)) {
        fileResult_.Clear();
        NoteUnanswered(FileRequestName);
        requestEvent_.Set();
    }
    if (!jobAnswers && folderPending_.exchange(false)) {
        folderResult_.Clear();
        NoteUnanswered(FolderRequestName);
        requestEvent_.Set();
    }
    if (questionPending_.exchange(false)) {
        answer_ = false;
        NoteUnanswered(requestText_.c_str());
        requestEvent_.Set();
    }
    if (messagePending_.exchange(false)) {
        NoteUnanswered(requestText_.c_str());
        requestEvent_.Set();
    }
    if (samplesMissingPending_.exchange(false)) {
        samplesMissingResult_ = AbortLoading;
        NoteUnanswered(SamplesMissingTitle);
        requestEvent_.Set();
    }
    if (!destroying_.load())
        return;
    // The woken thread, those queued for the slot and those counted in on
    // their way to it (which find the editor closing and take the defaults)
    // leave before the fields go.
    while (RequestsInProgress() > 0)
        std::this_thread::yield();
}

void MainController::StopTicking()
{
    // Ended before the pending flags are collected (see HandOver). An editor
    // that never ticked keeps performing requests on the asking thread. The
    // window may come back ticking on another thread.
    TickState ticking = TickState::Ticking;
    tickState_.compare_exchange_strong(ticking, TickState::WindowGone);
    guiThreadKnown_.store(false);
    AnswerWaitingRequests();
}

void MainController::RunWithProgress(Job job, void* argument)
{
    if (job == nullptr)
        return;
    jobFunction_ = job;
    jobArgument_ = argument;
    JobThread thread(this, jobStartEvent_, progressWindow_, jobFunction_, jobArgument_);
    if ((!jobStartEvent_.IsCreated() && jobStartEvent_.Create(false) == 0) ||
        thread.handle.Start(&thread, thread.priority.value, 0, false) == 0) {
        // Without a thread of its own the job runs here, unreported.
        jobStartEvent_.Destroy();
        job(nullptr, argument);
        return;
    }

    FrameResources resources;
    auto* window = new ProgressWindow(resources.Get(), this);
    progressWindow_.store(window);
    SetMemoryMessageSink(window->GetReporter());
    OV::UIA::Rect editor = GetWindowRect();
    window->SetPlacement({editor.right - ProgressColumnWidth, editor.top, editor.right, editor.bottom});

    // The job's thread is joined once the window has closed. Should the
    // window not be shown, the job's requests are performed here until it
    // ends.
    auto awaitJob = [&] {
        while (thread.handle.WaitFor(JobPollMilliseconds) == 0)
            PerformPendingRequests();
    };
    OV::GP::Event* created = &jobStartEvent_;
    for (bool reopening = false;; reopening = true) {
        window->CreateContent(created);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamBackground | OV::UIA::ParamParent;
        // Once the host has closed the editor's window the progress window
        // comes back on its own, so that the job keeps its progress and its
        // Cancel buttons.
        OV::UIA::WindowBase* editorWindow = GetHostWindow();
        params.parent = editorWindow != nullptr && editorWindow->GetHandle() != 0 ? editorWindow : nullptr;
        params.flags = OV::UIA::WindowNoSystemMenu | OV::UIA::DialogNoFrameStyle;
        params.SetTitle("Progress");
        if (reopening && progressSnapshot_ != nullptr)
            window->RestoreState(*progressSnapshot_);
        progressOpen_ = true;
        bool opened = window->OpenForm(params, 0) == 1;
        progressOpen_ = false;
        // A window that never came signals nobody: whoever waits for it
        // goes on without it.
        if (!opened)
            created->Set();
        // Only the job's own chooser closes the window before the job ends:
        // the job waits on it, so nothing reports into the content while it
        // is released and made again.
        const bool forJobsChooser = std::exchange(progressClosedForChooser_, false);
        if (!forJobsChooser)
            awaitJob();
        window->ReleaseContent();
        if (!forJobsChooser)
            break;
        // Without the editor's window the chooser goes unanswered, as every
        // request does then. As for the requests the tick performs, only
        // the chooser takes input: the job waits for it in the middle of
        // its work, which a click elsewhere would edit beside.
        const bool answered = tickState_.load() != TickState::WindowGone;
        uint64_t owner = GetOwnerWindow();
        OV::UIA::OpenWindowsInputHold held;
        if (filePending_.exchange(false)) {
            fileResult_ = answered ? ChooseSampleFile(owner, fileRequestFolder_) : Path();
            if (!answered)
                NoteUnanswered(FileRequestName);
        } else if (folderPending_.exchange(false)) {
            folderResult_ = answered ? ChooseFolderFrom(owner, folderRequest_) : Path();
            if (!answered)
                NoteUnanswered(FolderRequestName);
        }
        created = &requestEvent_;
    }

    SetMemoryMessageSink(nullptr);
    progressWindow_.store(nullptr);
    delete window;
    jobStartEvent_.Destroy();
    thread.handle.Close();
    if (thread.thrown)
        std::rethrow_exception(thread.thrown);
}

ProgressReporter* MainController::GetProgressReporter()
{
    ProgressWindow* window = progressWindow_.load();
    return window != nullptr ? window->GetReporter() : nullptr;
}

// The editor's answers to other threads (questions, messages, file and
// folder choosers) and its long jobs under the progress window.
//
// A request made on the GUI thread, or while the editor's window does not
// tick (before its first tick, or since the window went), is performed at
// once on the calling thread. Any other thread takes the one request slot,
// stores its request, raises the request's pending flag and sleeps on the
// request event until the tick has performed it; the window's going wakes
// it with the defaults. A chooser asked for while the progress window runs
// is performed by RunWithProgress instead: the tick closes the window, the
// chooser runs, and the reopened window wakes the job once it exists again,
// so that the job never reports into a window being taken down or rebuilt.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/frame/ProgressWindow.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "gp/src/Common/FileSystemFunctions.h"
#include "gp/src/Common/MemoryPolicy.h"
#include "uia/src/DialogTemplate.h"
#include "uia/src/Window.h"
#include "uia/src/WindowParams.h"

#include <thread>

namespace {

// The file request's mode: open a sample file, titled "Locate Sample".
constexpr int32_t LocateSampleMode = 16;
// The progress window covers the editor's rack column.
constexpr int32_t ProgressColumnWidth = 664;
// How long RunWithProgress sleeps between looks at requests while it waits
// for a job whose window could not stay open.
constexpr int JobPollMilliseconds = 40;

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
// tells the window when the job has returned.
class JobThread final : public OV::GP::Thread {
public:
    JobThread(OV::GP::Event& start, const std::atomic<ProgressWindow*>& window, GuiServices::Job job,
              void* argument)
        : start_(start), window_(window), job_(job), argument_(argument)
    {
        priority.Set(0);
    }

    void Run() override
    {
        start_.Wait();
        ProgressWindow* window = window_.load();
        job_(window != nullptr ? window->GetReporter() : nullptr, argument_);
        returned_.store(true);
        if (window != nullptr)
            window->SetFinished();
    }

    // The job has returned; its window may not have heard of it yet.
    bool HasReturned() const { return returned_.load(); }

private:
    OV::GP::Event& start_;
    const std::atomic<ProgressWindow*>& window_;
    GuiServices::Job job_;
    void* argument_;
    std::atomic<bool> returned_{false};
};

} // namespace

// Held by a thread other than the GUI thread for the whole of its request,
// so that a second one waits instead of overwriting the first one's.
class MainController::RequestSlot {
public:
    explicit RequestSlot(MainController& controller) : controller_(controller)
    {
        controller_.requesters_.fetch_add(1);
        controller_.requestSlot_.lock();
    }
    ~RequestSlot()
    {
        controller_.requestSlot_.unlock();
        // The last touch of the controller: the destructor may free it now.
        controller_.requesters_.fetch_sub(1);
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

bool MainController::HandOver(std::atomic<bool>& pending)
{
    if (!requestEvent_.IsCreated() && requestEvent_.Create(false) == 0)
        return false;
    pending.store(true);
    // The destructor raises destroying, and the window's going clears
    // ticked, before either collects the pending flags; this thread raised
    // its flag before it looks at both: either they took the request (and
    // wake this thread) or this thread sees the tick gone and withdraws the
    // request itself.
    if ((destroying_.load() || !ticked_.load()) && pending.exchange(false)) {
        requestEvent_.Destroy();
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
    if (destroying_.load())
        return false;
    if (!ticked_.load())
        return AskQuestion(text);
    requestText_ = text;
    return HandOver(questionPending_) && answer_;
}

void MainController::ShowMessage(const char* text, int32_t icon)
{
    const char* shown = text != nullptr ? text : "";
    if (OnGuiThread()) {
        TellMessage(shown, icon);
        return;
    }
    RequestSlot slot(*this);
    if (destroying_.load())
        return;
    if (!ticked_.load()) {
        TellMessage(shown, icon);
        return;
    }
    requestText_ = shown;
    messageIcon_ = icon;
    HandOver(messagePending_);
}

Path MainController::ChooseFile(Path start)
{
    if (OnGuiThread())
        return ChooseSampleFile(GetOwnerWindow(), start);
    RequestSlot slot(*this);
    if (destroying_.load())
        return Path();
    if (!ticked_.load())
        return ChooseSampleFile(GetOwnerWindow(), start);
    fileRequestFolder_ = start;
    return HandOver(filePending_) ? fileResult_ : Path();
}

Path MainController::ChooseFolder(Path start)
{
    if (OnGuiThread())
        return ChooseFolderFrom(GetOwnerWindow(), start);
    RequestSlot slot(*this);
    if (destroying_.load())
        return Path();
    if (!ticked_.load())
        return ChooseFolderFrom(GetOwnerWindow(), start);
    folderRequest_ = start;
    return HandOver(folderPending_) ? folderResult_ : Path();
}

void MainController::PerformPendingRequests()
{
    ProgressWindow* progress = progressOpen_ ? progressWindow_.load() : nullptr;
    for (std::atomic<bool>* chooser : {&filePending_, &folderPending_}) {
        if (!chooser->load())
            continue;
        if (progress != nullptr) {
            // The window ends at its next tick; RunWithProgress takes the
            // request from there.
            if (!progress->IsFinished()) {
                progress->SetFinished();
                if (progressSnapshot_ != nullptr)
                    progress->SaveState(*progressSnapshot_);
            }
            continue;
        }
        if (!chooser->exchange(false))
            continue;
        uint64_t owner = GetOwnerWindow();
        if (chooser == &filePending_)
            fileResult_ = ChooseSampleFile(owner, fileRequestFolder_);
        else
            folderResult_ = ChooseFolderFrom(owner, folderRequest_);
        requestEvent_.Set();
    }
    if (questionPending_.exchange(false)) {
        answer_ = AskQuestion(requestText_.c_str());
        requestEvent_.Set();
    }
    if (messagePending_.exchange(false)) {
        TellMessage(requestText_.c_str(), messageIcon_);
        requestEvent_.Set();
    }
}

void MainController::AnswerWaitingRequests()
{
    // A chooser of the running progress job is RunWithProgress's to answer
    // (at once, or once the window has closed): the job must not go on
    // before the window is back. Without the editor's window there is
    // nothing for it to come back over.
    bool jobAnswers = progressWindow_.load() != nullptr && !destroying_.load() && ticked_.load();
    if (!jobAnswers && filePending_.exchange(false)) {
        fileResult_.Clear();
        requestEvent_.Set();
    }
    if (!jobAnswers && folderPending_.exchange(false)) {
        folderResult_.Clear();
        requestEvent_.Set();
    }
    if (questionPending_.exchange(false)) {
        answer_ = false;
        requestEvent_.Set();
    }
    if (messagePending_.exchange(false))
        requestEvent_.Set();
    if (!destroying_.load())
        return;
    // The woken thread and those queued for the slot (which find the
    // editor closing and take the defaults) leave before the fields go.
    while (requesters_.load() > 0)
        std::this_thread::yield();
}

void MainController::StopTicking()
{
    // Cleared before the pending flags are collected (see HandOver). The
    // window may come back ticking on another thread.
    ticked_.store(false);
    guiThreadKnown_.store(false);
    AnswerWaitingRequests();
}

void MainController::RunWithProgress(Job job, void* argument)
{
    if (job == nullptr)
        return;
    jobFunction_ = job;
    jobArgument_ = argument;
    JobThread thread(jobStartEvent_, progressWindow_, jobFunction_, jobArgument_);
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
    // window close while the job still runs (it could not be shown, or its
    // loop ended without a user), the job's requests are performed here
    // until it ends.
    auto awaitJob = [&] {
        while (thread.handle.WaitFor(JobPollMilliseconds) == 0)
            PerformPendingRequests();
    };
    OV::GP::Event* created = &jobStartEvent_;
    for (bool reopening = false;; reopening = true) {
        window->CreateContent(created);
        // The chooser was another thread's and the job ended meanwhile: its
        // finished mark went to the content just replaced, and a window
        // opened again would wait for it for ever. Nor does the window come
        // back once the editor's window has gone. The chooser's thread goes
        // on without it.
        if (reopening && (thread.HasReturned() || !ticked_.load())) {
            created->Set();
            awaitJob();
            window->ReleaseContent();
            break;
        }
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamBackground | OV::UIA::ParamParent;
        params.parent = GetHostWindow();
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
        if (!filePending_.load() && !folderPending_.load())
            awaitJob();
        window->ReleaseContent();
        uint64_t owner = GetOwnerWindow();
        if (filePending_.exchange(false))
            fileResult_ = ChooseSampleFile(owner, fileRequestFolder_);
        else if (folderPending_.exchange(false))
            folderResult_ = ChooseFolderFrom(owner, folderRequest_);
        else
            break;
        created = &requestEvent_;
    }

    SetMemoryMessageSink(nullptr);
    progressWindow_.store(nullptr);
    delete window;
    jobStartEvent_.Destroy();
    thread.handle.Close();
}

ProgressReporter* MainController::GetProgressReporter()
{
    ProgressWindow* window = progressWindow_.load();
    return window != nullptr ? window->GetReporter() : nullptr;
}

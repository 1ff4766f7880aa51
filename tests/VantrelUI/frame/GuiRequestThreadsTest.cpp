// The editor's answers to other threads on the headless window system:
// questions, messages and choosers of a worker are performed by the
// editor's tick on the GUI thread (at once on the asking thread before the
// editor has ticked, and at once on the GUI thread itself), one request at
// a time, and the ones still waiting when the editor closes or lets its
// engine go are answered with the defaults. Long jobs run on a thread of
// their own under the progress window, which closes around a chooser the
// job asks for and is back, as it was, before the job goes on. While a
// worker's request is up, only the windows it opens take input.
#include "tests/VantrelUI/frame/GuiRequestTesting.h"
#include "tests/support/WaitUntil.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/ModalInputBlock.h"
#include "uia/src/windows/Window.h"

#include <algorithm>
#include <stdexcept>

using GuiRequestTesting::Box;
using GuiRequestTesting::Worker;

// Another top-level window of ours (a dialog the user had open): it records
// the events it is given.
class RecordingWindow : public OV::UIA::Window {
public:
    bool OnEvent(int32_t code, void*) override
    {
        codes.push_back(code);
        return false;
    }
    bool Heard(int32_t code) const { return std::count(codes.begin(), codes.end(), code) != 0; }
    std::vector<int32_t> codes;
};

class GuiRequestThreads : public GuiRequestTesting::Fixture {
protected:
    // Opens other beside the editor, shown and on screen.
    void OpenBeside(RecordingWindow& other)
    {
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition;
        params.rect = {1100, 100, 1400, 300};
        other.Create(params);
        ASSERT_NE(other.GetHandle(), 0u);
        other.Show(true);
        screen->Dispatch();
    }
    // A left click inside the window, delivered.
    void Click(window::WindowId id)
    {
        screen->InjectButton(id, 1, true, 20, 20);
        screen->InjectButton(id, 1, false, 20, 20);
        screen->Dispatch();
    }
};

// Before the first tick a worker's request is performed at once on the
// worker; the window layer is driven from the GUI thread alone, so there the
// box cannot be shown: the text goes to stderr and the question is refused,
// since nobody was asked.
TEST_F(GuiRequestThreads, BeforeTheFirstTickAWorkersQuestionAndMessageAreAnsweredOnTheWorkerWithoutAWindow)
{
    ScriptBox([](const std::string&) { return false; });
    bool answer = false;
    testing::internal::CaptureStderr();
    Worker worker([&] {
        answer = controller->AskYesNo("Load anyway?");
        controller->ShowMessage("Loaded.", MessageIconInformation);
    });
    worker.Join();
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer) << "a question nobody could be asked is refused";
    EXPECT_NE(told.find("Load anyway?"), std::string::npos) << told;
    EXPECT_NE(told.find("Loaded."), std::string::npos) << told;
    EXPECT_TRUE(Boxes().empty()) << "no window was touched on the worker";

    // The scripted box is still there for the GUI thread's own question.
    EXPECT_FALSE(controller->AskYesNo("Quit?"));
    std::vector<Box> shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Quit?");
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(shown[0].icon, MessageIconPictures[MessageIconQuestion - MessageIconStop]);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// The samples-missing dialog is a window of its own: a worker's loader
// that finds samples missing does not open it on the worker, as the boxes
// there cannot; once the editor ticks, the worker waits for the tick, which
// shows it on the GUI thread and gives the worker the user's answer.
TEST_F(GuiRequestThreads, AWorkersSamplesMissingWaitsForTheTickWhichShowsIt)
{
    Tick();
    MissingSampleList missing;
    missing.push_back({NativePath(samples + "/gone.wav"), Path()});
    std::string title;
    std::thread::id shownOn;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        const window::WindowId top = screen->Topmost();
        title = screen->GetTitle(top);
        shownOn = std::this_thread::get_id();
        window::WindowId surface = 0;
        for (window::WindowId id = top + 1; id < top + 16; ++id)
            if (screen->Exists(id) && screen->GetParent(id) == top)
                surface = id;
        // The middle of "Skip Missing".
        screen->InjectButton(surface, 1, true, 247, 465);
        screen->InjectButton(surface, 1, false, 247, 465);
        screen->Dispatch();
    });
    controller->samplesMissingShown = false;
    SamplesMissingResult result = SamplesMissingNone;
    Worker worker([&] { result = controller->ShowSamplesMissing(Path(), missing, true); });
    worker.WaitUntilAsleep();
    EXPECT_FALSE(worker.Done());
    EXPECT_TRUE(title.empty()) << "nothing is shown before the tick";
    ASSERT_TRUE(TickUntil([&] { return worker.Done(); }));
    worker.Join();
    EXPECT_EQ(result, SkipMissing);
    EXPECT_EQ(title, "Samples Missing");
    EXPECT_EQ(shownOn, std::this_thread::get_id()) << "shown on the GUI thread";
    EXPECT_TRUE(controller->samplesMissingShown);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// Before the editor's first tick nothing may show the dialog to a worker,
// and no tick need ever come: a host may give the open editor no time, or
// close it before it ticked. The loader, which holds the load lock, is
// answered at once as a load without an editor is: abort, the missing
// samples are not loaded.
TEST_F(GuiRequestThreads, BeforeTheFirstTickAWorkersSamplesMissingIsAbortedAtOnceAsWithoutAnEditor)
{
    MissingSampleList missing;
    missing.push_back({NativePath(samples + "/gone.wav"), Path()});
    bool shown = false;
    screen->ScriptModalLoop([&] { shown = true; });
    for (const char* moment : {"the editor open, never ticked", "the editor closed before its first tick"}) {
        SCOPED_TRACE(moment);
        if (std::string(moment) != "the editor open, never ticked")
            CloseEditorWindow();
        SamplesMissingResult result = SamplesMissingNone;
        testing::internal::CaptureStderr();
        Worker worker([&] { result = controller->ShowSamplesMissing(Path(), missing, true); });
        const bool answered = GuiRequestTesting::Within([&] { return worker.Done(); });
        // A worker still waiting is let go by the editor's end.
        if (!answered)
            CloseEditor();
        worker.Join();
        const std::string told = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answered) << "the loader waits for a tick that does not come";
        EXPECT_EQ(result, AbortLoading);
        EXPECT_NE(told.find("Samples Missing"), std::string::npos) << told;
        EXPECT_FALSE(shown) << "no window was opened for the worker";
    }
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

TEST_F(GuiRequestThreads, AWorkersRequestsWaitForTheNextTickWhichPerformsThemOnTheGuiThread)
{
    Tick();
    std::filesystem::create_directories(samples + "/kit");
    struct Case {
        const char* what;
        std::function<void(std::string& got)> request;
        std::function<void()> script;
        std::string expected;
        // The box's icon picture; 0 for a chooser.
        int32_t icon = 0;
        // The chooser's title and the folder it opened in.
        const char* chooser = "";
        std::string folder;
    };
    const int32_t question = MessageIconPictures[MessageIconQuestion - MessageIconStop];
    const Case cases[] = {
        {"a question answered yes", [&](std::string& got) { got = controller->AskYesNo("Replace?") ? "yes" : "no"; },
         [&] { ScriptBox([](const std::string&) { return true; }); }, "yes", question, "", ""},
        {"a question answered no", [&](std::string& got) { got = controller->AskYesNo("Replace?") ? "yes" : "no"; },
         [&] { ScriptBox([](const std::string&) { return false; }); }, "no", question, "", ""},
        {"a message", [&](std::string& got) {
             controller->ShowMessage("Done.", MessageIconExclamation);
             got = "shown";
         },
         [&] { ScriptBox([](const std::string&) { return true; }); }, "shown",
         MessageIconPictures[MessageIconExclamation - MessageIconStop], "", ""},
        // The start's folders that do not exist are walked up; its file
        // name is offered, and Return takes it.
        {"a sample file", [&](std::string& got) {
             got = controller->ChooseFile(NativePath(samples + "/gone/deeper/kick.wav")).ToNativeText();
         },
         [&] { ScriptChooser(); }, samples + "/kick.wav", 0, "Locate Sample", samples + "/"},
        {"a folder", [&](std::string& got) {
             got = controller->ChooseFolder(NativePath(samples + "/kit", true)).ToNativeText();
         },
         [&] { ScriptChooser(); }, samples + "/kit/", 0, "select folder", samples + "/kit/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        chooserTitle.clear();
        c.script();
        std::string got;
        Worker worker([&] { c.request(got); });
        worker.WaitUntilAsleep();
        EXPECT_FALSE(worker.Done());
        EXPECT_TRUE(Boxes().empty() && chooserTitle.empty()) << "nothing is shown before the tick";
        ASSERT_TRUE(TickUntil([&] { return worker.Done(); }));
        worker.Join();
        EXPECT_EQ(got, c.expected);
        std::vector<Box> shown = Boxes();
        ASSERT_EQ(shown.size(), c.icon != 0 ? 1u : 0u);
        for (const Box& box : shown) {
            EXPECT_EQ(box.thread, std::this_thread::get_id()) << "shown on the GUI thread";
            EXPECT_EQ(box.icon, c.icon);
        }
        EXPECT_EQ(chooserTitle, c.chooser);
        if (*c.chooser != '\0') {
            EXPECT_EQ(chooserFolder, c.folder);
        }
    }
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

TEST_F(GuiRequestThreads, TheGuiThreadsQuestionIsShownAtOnceWhileAWorkersRequestWaits)
{
    Tick();
    ScriptBox([](const std::string& text) { return text == "Worker?"; });
    ScriptBox([](const std::string& text) { return text == "Worker?"; });
    bool workerAnswer = false;
    Worker worker([&] { workerAnswer = controller->AskYesNo("Worker?"); });
    worker.WaitUntilAsleep();
    // The worker holds the request slot; the GUI thread neither waits for
    // it nor for a tick of its own.
    EXPECT_FALSE(controller->AskYesNo("Here?"));
    EXPECT_FALSE(worker.Done());
    ASSERT_TRUE(TickUntil([&] { return worker.Done(); }));
    worker.Join();
    EXPECT_TRUE(workerAnswer);
    std::vector<Box> shown = Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Here?");
    EXPECT_EQ(shown[1].text, "Worker?");
    for (const Box& box : shown)
        EXPECT_EQ(box.thread, std::this_thread::get_id()) << box.text;
}

TEST_F(GuiRequestThreads, TwoWorkersAskingAtOnceEachGetTheAnswerToTheirOwnQuestion)
{
    Tick();
    constexpr int Rounds = 20;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        boxes.clear();
        // Whichever comes first: "A?" is answered yes, "B?" no.
        ScriptBox([](const std::string& text) { return text == "A?"; });
        ScriptBox([](const std::string& text) { return text == "A?"; });
        std::atomic<int> ready{0};
        bool a = false, b = true;
        Worker first([&] {
            ready.fetch_add(1);
            WaitUntil([&] { return ready.load() >= 2; }, "the other worker never started");
            a = controller->AskYesNo("A?");
        });
        Worker second([&] {
            ready.fetch_add(1);
            WaitUntil([&] { return ready.load() >= 2; }, "the other worker never started");
            b = controller->AskYesNo("B?");
        });
        ASSERT_TRUE(TickUntil([&] { return first.Done() && second.Done(); })) << "a question was lost";
        first.Join();
        second.Join();
        EXPECT_TRUE(a);
        EXPECT_FALSE(b);
        std::vector<Box> shown = Boxes();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_NE(shown[0].text, shown[1].text) << "each question shown once";
    }
}

TEST_F(GuiRequestThreads, ClosingTheEditorWakesAWaitingQuestionWithNoAndAQueuedFileRequestWithAnEmptyPath)
{
    Tick();
    bool answer = true;
    Path chosen = NativePath(samples + "/kick.wav");
    Worker asking([&] { answer = controller->AskYesNo("Still there?"); });
    asking.WaitUntilAsleep();
    // This one waits for the slot behind the question.
    Worker choosing([&] { chosen = controller->ChooseFile(NativePath(samples + "/kick.wav")); });
    choosing.WaitUntilAsleep();
    CloseEditor();
    asking.Join();
    choosing.Join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(chosen.IsEmpty());
    EXPECT_TRUE(Boxes().empty()) << "nothing was shown";
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

TEST_F(GuiRequestThreads, DetachingTheEngineWakesTheWaitingRequestWithItsDefault)
{
    Tick();
    struct Case {
        const char* what;
        std::function<std::string()> request;
        std::string expected;
    };
    const Case cases[] = {
        {"question", [&] { return std::string(controller->AskYesNo("Go on?") ? "yes" : "no"); }, "no"},
        {"file", [&] { return controller->ChooseFile(NativePath(samples + "/kick.wav")).ToNativeText(); }, ""},
        {"folder", [&] { return controller->ChooseFolder(NativePath(samples, true)).ToNativeText(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string got = "unanswered";
        Worker worker([&] { got = c.request(); });
        worker.WaitUntilAsleep();
        controller->OnEngineDetached();
        // The request is over: the ticks show nothing (an unscripted box
        // or chooser would count as a failed loop).
        ASSERT_TRUE(TickUntil([&] { return worker.Done(); }));
        worker.Join();
        EXPECT_EQ(got, c.expected);
        // Until an engine attaches the editor again, a request takes its
        // default at once: the thread that let the editor go may be waiting
        // for the requesting one instead of ticking.
        got = "unanswered";
        testing::internal::CaptureStderr();
        Worker late([&] { got = c.request(); });
        late.WaitUntilAsleep();
        EXPECT_TRUE(late.Done()) << "waits for a tick";
        ASSERT_TRUE(TickUntil([&] { return late.Done(); }));
        late.Join();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected);
        controller->AttachEngine(controller->GetContext().GetEngine());
        Tick();
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(screen->FailedModalLoops(), 0);
    }
}

// The worker may hold the load lock while it waits for its request, and
// the editor's handlers take that lock: a click in any window open before
// the request, the editor's or another top-level one of ours, would wait
// for the worker on the GUI thread, and nothing would answer it. So none
// of them hears a click or a close box until the request is answered;
// the request's own window does, and afterwards the others hear again.
TEST_F(GuiRequestThreads, WhileAWorkersRequestIsUpOnlyTheWindowsItOpensTakeInput)
{
    Tick();
    RecordingWindow other;
    ASSERT_NO_FATAL_FAILURE(OpenBeside(other));
    // Each is answered with Return.
    const struct {
        const char* what;
        std::function<void()> request;
    } cases[] = {
        {"a question", [&] { controller->AskYesNo("Replace?"); }},
        {"a sample file", [&] { controller->ChooseFile(NativePath(samples + "/kick.wav")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        other.codes.clear();
        window::WindowId shown = 0;
        screen->ScriptModalLoop([&] {
            shown = screen->Topmost();
            Click(other.GetHandle());
            screen->InjectCloseRequest(other.GetHandle());
            Key(screen->Focused(), GuiRequestTesting::ReturnKey, GuiRequestTesting::ReturnSym);
        });
        Worker worker(c.request);
        ASSERT_TRUE(TickUntil([&] { return worker.Done(); }));
        worker.Join();
        EXPECT_EQ(screen->FailedModalLoops(), 0);
        EXPECT_NE(shown, other.GetHandle());
        EXPECT_FALSE(other.Heard(OV::UIA::EventMouseButton));
        EXPECT_FALSE(other.Heard(OV::UIA::EventCloseQuery));
        // Answered, the window hears its clicks again.
        Click(other.GetHandle());
        EXPECT_TRUE(other.Heard(OV::UIA::EventMouseButton));
    }
    other.Close();
}

// While the GUI thread waits for a load on another thread it does not
// tick: the waiting question takes no at once, so does one asked meanwhile,
// and once the wait is over a question waits for the tick again.
TEST_F(GuiRequestThreads, WhileTheGuiThreadWaitsForALoadQuestionsTakeNo)
{
    Tick();
    bool answer = true;
    Worker waiting([&] { answer = controller->AskYesNo("Go on?"); });
    waiting.WaitUntilAsleep();
    testing::internal::CaptureStderr();
    controller->SetWaitingForLoad(true);
    // A tick would show an unscripted box, a failed loop.
    ASSERT_TRUE(TickUntil([&] { return waiting.Done(); }));
    waiting.Join();
    EXPECT_FALSE(answer);
    answer = true;
    Worker meanwhile([&] { answer = controller->AskYesNo("Go on?"); });
    ASSERT_TRUE(TickUntil([&] { return meanwhile.Done(); }));
    meanwhile.Join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
    controller->SetWaitingForLoad(false);
    testing::internal::GetCapturedStderr();
    ScriptBox([](const std::string&) { return true; });
    Worker after([&] { answer = controller->AskYesNo("Go on?"); });
    after.WaitUntilAsleep();
    EXPECT_FALSE(after.Done()) << "waits for the tick";
    ASSERT_TRUE(TickUntil([&] { return after.Done(); }));
    after.Join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

using GuiRequestTesting::JobRecord;
using GuiRequestTesting::OpenProgress;

TEST_F(GuiRequestThreads, AJobReportsAndAsksFromItsThreadWhileTheEditorTicks)
{
    Tick();
    constexpr int MinimumReports = 200;
    constexpr int MinimumTicks = 20;
    std::atomic<int> ticks{0};
    std::atomic<bool> abandoned{false};
    JobRecord record;
    record.controller = controller;
    record.body = [&](JobRecord& job) {
        job.reporter->SetLayout(1, 1);
        job.reporter->SetTitle("Reloading");
        job.answer = job.reporter->Ask("Reload the missing ones too?");
        for (int i = 0; !abandoned.load() && (i < MinimumReports || ticks.load() < MinimumTicks); ++i) {
            const float fractions[4] = {float(i % 100) / 100.0f, 0.0f, 0.0f, 0.0f};
            const char* texts[4] = {"reloading", nullptr, nullptr, nullptr};
            job.reporter->SetMeters(fractions, texts, -1);
            if (i % 20 == 0)
                job.reporter->AddStatusLine(("sample " + std::to_string(i)).c_str());
            ++job.reports;
        }
    };

    OV::UIA::Rect placement, shownAt;
    std::string title;
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        placement = progress->GetPlacement();
        window::Rect geometry = screen->GetGeometry(progress->GetHandle());
        shownAt = {geometry.left, geometry.top, geometry.right, geometry.bottom};
        title = screen->GetTitle(progress->GetHandle());
        const auto deadline = std::chrono::steady_clock::now() + GuiRequestTesting::WaitLimit;
        while (!progress->IsFinished()) {
            if (std::chrono::steady_clock::now() > deadline) {
                abandoned.store(true);
                break;
            }
            Tick();
            ticks.fetch_add(1);
        }
        WaitUntil([&] { return progress->IsFinished(); }, "the job never finished");
        Tick();
    });
    // The job's question, asked by the editor's tick inside the progress
    // window's loop.
    ScriptBox([](const std::string&) { return true; });
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);

    ASSERT_FALSE(abandoned.load());
    EXPECT_NE(record.thread, std::this_thread::get_id());
    ASSERT_NE(record.reporter, nullptr);
    EXPECT_EQ(record.askedReporter, record.reporter);
    EXPECT_EQ(record.sink, static_cast<MemoryMessageSink*>(record.reporter)) << "the heap's messages go to the window";
    EXPECT_TRUE(record.answer);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Reload the missing ones too?");
    EXPECT_EQ(Boxes()[0].thread, std::this_thread::get_id());
    EXPECT_GE(record.reports, MinimumReports);
    EXPECT_GE(ticks.load(), MinimumTicks);
    EXPECT_EQ(controller->GetProgressReporter(), nullptr);
    EXPECT_EQ(GetMemoryMessageSink(), nullptr);
    EXPECT_EQ(screen->FailedModalLoops(), 0);

    // Over the editor's rack column, the right-hand 664 pixels.
    EXPECT_EQ(title, "Progress");
    window::Rect editorAt = screen->GetGeometry(editor->GetHandle());
    EXPECT_EQ(placement, (OV::UIA::Rect{editorAt.right - 664, editorAt.top, editorAt.right, editorAt.bottom}));
    EXPECT_NEAR((shownAt.left + shownAt.right) / 2, (placement.left + placement.right) / 2, 1);
    EXPECT_NEAR((shownAt.top + shownAt.bottom) / 2, (placement.top + placement.bottom) / 2, 1);
}

TEST_F(GuiRequestThreads, AJobThatReturnsAtOnceStillHasItsWindowCreatedFirst)
{
    Tick();
    JobRecord record;
    record.controller = controller;
    bool shown = false;
    std::string title;
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        shown = screen->IsShown(progress->GetHandle());
        title = screen->GetTitle(progress->GetHandle());
        // The job is done once it has set the flag; the window ends at
        // the tick after.
        WaitUntil([&] { return progress->IsFinished(); }, "the job never finished");
        Tick();
    });
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
    EXPECT_TRUE(shown);
    EXPECT_EQ(title, "Progress");
    EXPECT_NE(record.reporter, nullptr);
    EXPECT_EQ(screen->FailedModalLoops(), 0) << "the window ended at the tick after its job";
    EXPECT_EQ(controller->GetProgressReporter(), nullptr);
}

// A job that throws (memory that runs out in a reload, say): its window
// closes as at the job's end, the editor takes input again, and the throw
// reaches RunWithProgress's caller on the GUI thread instead of ending the
// process on the job's thread. Only memory that ran out is then reported
// by the window layer's event entry; any other throw goes on from there.
// The next job has its window again.
TEST_F(GuiRequestThreads, AJobThatThrowsClosesItsWindowAndItsCallerHearsTheThrow)
{
    struct JobThrew : std::runtime_error {
        JobThrew() : std::runtime_error("the job ran out of memory") {}
    };
    Tick();
    const auto runToItsEnd = [&](JobRecord& record) {
        bool opened = false;
        screen->ScriptModalLoop([&] {
            ProgressWindow* progress = OpenProgress(*controller);
            ASSERT_NE(progress, nullptr);
            opened = true;
            WaitUntil([&] { return progress->IsFinished(); }, "the job never finished");
            Tick();
        });
        std::thread::id caller;
        try {
            controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
        } catch (const JobThrew&) {
            caller = std::this_thread::get_id();
        }
        EXPECT_TRUE(opened);
        EXPECT_EQ(controller->GetProgressReporter(), nullptr);
        EXPECT_EQ(GetMemoryMessageSink(), nullptr);
        EXPECT_EQ(screen->FailedModalLoops(), 0);
        window::Event click;
        click.kind = window::EventKind::ButtonDown;
        click.window = editor->GetHandle();
        EXPECT_FALSE(OV::UIA::IsBlockedInput(click)) << "the editor takes input again";
        return caller;
    };
    JobRecord throwing;
    throwing.controller = controller;
    throwing.body = [](JobRecord&) { throw JobThrew(); };
    EXPECT_EQ(runToItsEnd(throwing), std::this_thread::get_id()) << "the throw reaches the GUI thread's caller";
    EXPECT_NE(throwing.thread, std::this_thread::get_id()) << "the job ran on a thread of its own";

    JobRecord next;
    next.controller = controller;
    EXPECT_EQ(runToItsEnd(next), std::thread::id()) << "the next job returns";
    EXPECT_NE(next.reporter, nullptr);
}

TEST_F(GuiRequestThreads, AJobsChooserClosesTheProgressWindowWhichIsBackAsItWasBeforeTheJobGoesOn)
{
    Tick();
    std::filesystem::create_directories(samples + "/kit");
    struct Case {
        const char* what;
        std::function<std::string(MainController&)> choose;
        const char* chooserTitle;
        std::string expected;
    };
    const Case cases[] = {
        {"file",
         [&](MainController& editor) {
             return editor.ChooseFile(NativePath(samples + "/gone/kick.wav")).ToNativeText();
         },
         "Locate Sample", samples + "/kick.wav"},
        {"folder",
         [&](MainController& editor) { return editor.ChooseFolder(NativePath(samples + "/kit", true)).ToNativeText(); },
         "select folder", samples + "/kit/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooserTitle.clear();
        JobRecord record;
        record.controller = controller;
        record.body = [&](JobRecord& job) {
            ProgressReporter& reporter = *job.reporter;
            reporter.SetLayout(3, 2);
            reporter.SetTitle("Importing");
            const char* lines[2] = {"first", "second"};
            reporter.AddLines(lines, 2);
            reporter.AddStatusLine("third");
            const float fractions[4] = {0.25f, 0.5f, 0.75f, 0.0f};
            const char* texts[4] = {"a quarter", "half", "three quarters", ""};
            reporter.SetMeters(fractions, texts, 1);
            job.chosen = c.choose(*job.controller);
            // What the window shows when the job goes on.
            const char* read[4] = {};
            reporter.GetMeters(job.fractions, read);
            for (int row = 0; row < 4; ++row)
                job.texts[row] = read[row] != nullptr ? read[row] : "";
        };

        bool closedForChooser = false;
        std::string title;
        std::vector<bool> meters, buttons;
        std::vector<std::pair<std::string, int32_t>> lines;
        // The window until the editor's tick closes it for the chooser.
        screen->ScriptModalLoop([&] {
            ProgressWindow* progress = OpenProgress(*controller);
            ASSERT_NE(progress, nullptr);
            GuiRequestTesting::TickUntilWithin([&] { return progress->IsFinished(); }, [&] { Tick(); });
            Tick();
        });
        // The chooser, with the progress window gone.
        screen->ScriptModalLoop([&] {
            ProgressWindow* progress = OpenProgress(*controller);
            closedForChooser = progress != nullptr && progress->GetHandle() == 0 && progress->GetContent() == nullptr;
            chooserTitle = screen->GetTitle(screen->Topmost());
            Key(screen->Focused(), GuiRequestTesting::ReturnKey, GuiRequestTesting::ReturnSym);
        });
        // The window back, as it was.
        screen->ScriptModalLoop([&] {
            ProgressWindow* progress = OpenProgress(*controller);
            ASSERT_NE(progress, nullptr);
            title = screen->GetTitle(progress->GetHandle());
            ProgressForm& form = *progress->GetContent();
            for (int row = 0; row < 4; ++row) {
                meters.push_back(form.meters[row]->IsVisible());
                buttons.push_back(form.cancelButtons[row]->IsVisible());
            }
            EXPECT_EQ(form.title->GetText(), "Importing");
            for (int32_t row = 0; row < form.statusList->GetRowCount(); ++row) {
                const OV::VGX::ListRow* line = form.statusList->GetRow(row);
                lines.emplace_back(line->texts[0], line->icon1Frame);
            }
            WaitUntil([&] { return progress->IsFinished(); }, "the job never finished");
            Tick();
        });
        controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);

        EXPECT_TRUE(closedForChooser);
        EXPECT_EQ(chooserTitle, c.chooserTitle);
        EXPECT_EQ(record.chosen, c.expected);
        EXPECT_EQ(title, "Progress");
        EXPECT_EQ(meters, (std::vector<bool>{true, true, true, false}));
        EXPECT_EQ(buttons, (std::vector<bool>{true, true, false, false}));
        EXPECT_EQ(lines, (std::vector<std::pair<std::string, int32_t>>{{"first", 1}, {"second", 0}, {"third", 0}}));
        const float fractions[4] = {0.25f, 0.5f, 0.75f, 0.0f};
        const char* texts[4] = {"a quarter", "half", "three quarters", ""};
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(record.fractions[row], fractions[row]) << "row " << row;
            EXPECT_EQ(record.texts[row], texts[row]) << "row " << row;
        }
        EXPECT_EQ(screen->FailedModalLoops(), 0);
        EXPECT_EQ(controller->GetProgressReporter(), nullptr);
    }
}

// The job's chooser, shown once its progress window has closed for it,
// holds input from the windows open before it as another thread's requests
// do: the job waits for the answer in the middle of its work, which a click
// in another window would edit beside.
TEST_F(GuiRequestThreads, WhileAJobsChooserIsUpOnlyTheChooserTakesInput)
{
    Tick();
    RecordingWindow other;
    ASSERT_NO_FATAL_FAILURE(OpenBeside(other));
    JobRecord record;
    record.controller = controller;
    record.body = [&](JobRecord& job) {
        job.chosen = job.controller->ChooseFile(NativePath(samples + "/gone/kick.wav")).ToNativeText();
    };
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        GuiRequestTesting::TickUntilWithin([&] { return progress->IsFinished(); }, [&] { Tick(); });
        Tick();
    });
    std::string chooserTitle;
    screen->ScriptModalLoop([&] {
        chooserTitle = screen->GetTitle(screen->Topmost());
        Click(other.GetHandle());
        screen->InjectCloseRequest(other.GetHandle());
        Key(screen->Focused(), GuiRequestTesting::ReturnKey, GuiRequestTesting::ReturnSym);
    });
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        WaitUntil([&] { return progress->IsFinished(); }, "the progress job never finished");
        Tick();
    });
    other.codes.clear();
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
    EXPECT_EQ(chooserTitle, "Locate Sample");
    EXPECT_EQ(record.chosen, samples + "/kick.wav");
    EXPECT_FALSE(other.Heard(OV::UIA::EventMouseButton));
    EXPECT_FALSE(other.Heard(OV::UIA::EventCloseQuery));
    // Answered, the window hears its clicks again.
    Click(other.GetHandle());
    EXPECT_TRUE(other.Heard(OV::UIA::EventMouseButton));
    other.Close();
}

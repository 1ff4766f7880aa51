// The editor's requests of other threads as its window comes and goes while
// the controller lives on (a host closes the editor and opens it again
// later): a request waiting for the tick and every later one are answered
// with their defaults once the window has gone, and once the window is back
// and ticks they wait for the tick again. Another thread's chooser goes on
// top of a progress window that stays open for its job's reports; after the
// job's own chooser the progress window comes back, on its own once the
// editor's window has gone.
#include "tests/VantrelUI/frame/GuiRequestTesting.h"

using GuiRequestTesting::Box;
using GuiRequestTesting::JobRecord;
using GuiRequestTesting::OpenProgress;
using GuiRequestTesting::Worker;

// The editor's window is a child of the host's window, as in the plug-in:
// the dialogs belong to the host's window and outlive the editor's.
class GuiRequestWindowThreads : public GuiRequestTesting::Fixture {
protected:
    bool InHostWindow() const override { return true; }
};

TEST_F(GuiRequestWindowThreads, ClosingTheWindowWakesTheWaitingRequestWithItsDefault)
{
    std::filesystem::create_directories(samples + "/kit");
    struct Case {
        const char* what;
        std::function<std::string()> request;
        std::string expected;
    };
    const Case cases[] = {
        {"question", [&] { return std::string(controller->AskYesNo("Go on?") ? "yes" : "no"); }, "no"},
        {"message", [&] {
             controller->ShowMessage("Loaded.", MessageIconInformation);
             return std::string("told");
         },
         "told"},
        {"file", [&] { return controller->ChooseFile(NativePath(samples + "/kick.wav")).ToNativeText(); }, ""},
        {"folder", [&] { return controller->ChooseFolder(NativePath(samples + "/kit", true)).ToNativeText(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (editor->GetHandle() == 0)
            OpenEditorWindow();
        Tick();
        std::string got = "unanswered";
        Worker worker([&] { got = c.request(); });
        worker.WaitUntilAsleep();
        ASSERT_FALSE(worker.Done()) << "the request waits for the tick";
        // As the host closes the editor: the controller stays.
        CloseEditorWindow();
        ASSERT_EQ(editor->GetHandle(), 0u);
        ASSERT_TRUE(TickUntil([&] { return worker.Done(); })) << "the worker still waits for a closed window";
        worker.Join();
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(Boxes().empty()) << "nothing was shown";
        EXPECT_EQ(screen->FailedModalLoops(), 0);
    }
}

TEST_F(GuiRequestWindowThreads, WhileTheWindowIsClosedRequestsGetTheirDefaultsAndOnceItTicksTheyWaitAgain)
{
    Tick();
    CloseEditorWindow();
    ScriptBox([](const std::string&) { return false; });

    bool answer = true;
    std::string chosen = "unanswered";
    testing::internal::CaptureStderr();
    Worker worker([&] {
        answer = controller->AskYesNo("Load anyway?");
        controller->ShowMessage("Loaded.", MessageIconInformation);
        chosen = controller->ChooseFile(NativePath(samples + "/kick.wav")).ToNativeText();
    });
    bool done = TickUntil([&] { return worker.Done(); });
    worker.Join();
    std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << "the worker waits for a closed window";
    EXPECT_FALSE(answer) << "No, as a question waiting when the window went hears";
    EXPECT_EQ(chosen, "");
    for (const char* text : {"Load anyway?", "Loaded.", "Locate Sample"})
        EXPECT_NE(told.find(std::string(text) + ": the editor's window is closed"), std::string::npos)
            << text << " in: " << told;
    EXPECT_TRUE(Boxes().empty()) << "nothing was shown";

    // Back and ticking: the question waits for the tick, which shows it on
    // the GUI thread (the box scripted above answers it with No).
    OpenEditorWindow();
    ASSERT_NE(editor->GetHandle(), 0u);
    Tick();
    answer = true;
    Worker asking([&] { answer = controller->AskYesNo("Replace?"); });
    asking.WaitUntilAsleep();
    EXPECT_FALSE(asking.Done());
    ASSERT_TRUE(TickUntil([&] { return asking.Done(); }));
    asking.Join();
    EXPECT_FALSE(answer);
    std::vector<Box> shown = Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Replace?");
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// The host closes the editor while a job's question waits under the
// progress window: the job hears No and ends, and RunWithProgress returns.
TEST_F(GuiRequestWindowThreads, ClosingTheWindowUnderTheProgressWindowLetsTheJobsQuestionGoWithNo)
{
    Tick();
    std::atomic<pid_t> jobThread{0};
    JobRecord record;
    record.controller = controller;
    record.answer = true;
    record.body = [&](JobRecord& job) {
        jobThread.store(gettid());
        job.answer = job.reporter->Ask("Continue loading?");
    };
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        // Asleep on its question, which the editor's next tick would ask.
        int looks = 0;
        ASSERT_TRUE(GuiRequestTesting::Within([&] {
            pid_t id = jobThread.load();
            looks = id != 0 && GuiRequestTesting::Asleep(id) ? looks + 1 : 0;
            return looks >= 20;
        })) << "the job never asked";
        CloseEditorWindow();
        ASSERT_TRUE(GuiRequestTesting::TickUntilWithin([&] { return progress->IsFinished(); }, [&] { Tick(); }))
            << "the job never ended";
        Tick();
    });
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
    EXPECT_FALSE(record.answer);
    EXPECT_TRUE(Boxes().empty()) << "nothing was asked of the user";
    EXPECT_EQ(controller->GetProgressReporter(), nullptr);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// Another thread's chooser while a job reports without pause: the chooser
// goes on top of the progress window, which stays open, and the job keeps
// reporting into it while the chooser is open.
TEST_F(GuiRequestWindowThreads, AnotherThreadsChooserGoesOnTopOfTheProgressWindowWhileTheJobReports)
{
    Tick();
    const std::string kick = samples + "/kick.wav";
    std::atomic<bool> release{false};
    std::atomic<int> reports{0};
    JobRecord record;
    record.controller = controller;
    record.body = [&](JobRecord& job) {
        job.reporter->SetLayout(1, 1);
        job.reporter->SetTitle("Loading");
        for (int i = 0; !release.load(); ++i) {
            const float fractions[4] = {float(i % 100) / 100.0f, 0.0f, 0.0f, 0.0f};
            const char* texts[4] = {"kick", "", "", ""};
            job.reporter->SetMeters(fractions, texts, -1);
            job.reporter->AddStatusLine("kick.wav");
            reports.fetch_add(1);
            std::this_thread::yield();
        }
    };
    std::string workerChose = "unanswered";
    std::unique_ptr<Worker> worker;
    int progressOpenings = 0;
    window::WindowId progressHandle = 0, chooserOwner = 0;
    std::string chooserTitle;
    bool progressStayed = false, reportedMeanwhile = false;

    bool chooserPerformed = false, jobEnded = false;
    screen->ScriptModalLoop([&] {
        ++progressOpenings;
        ProgressWindow* progress = OpenProgress(*controller);
        if (progress != nullptr) {
            progressHandle = progress->GetHandle();
            worker = std::make_unique<Worker>(
                [&] { workerChose = controller->ChooseFile(NativePath(kick)).ToNativeText(); });
            worker->WaitUntilAsleep();
            // The tick performs the chooser, whose loop runs inside it.
            chooserPerformed = GuiRequestTesting::TickUntilWithin([&] { return worker->Done(); }, [&] { Tick(); });
        }
        // The job ends whatever happened, so that RunWithProgress returns.
        release.store(true);
        jobEnded = progress != nullptr && GuiRequestTesting::Within([&] { return progress->IsFinished(); });
        Tick();
    });
    screen->ScriptModalLoop([&] {
        chooserTitle = screen->GetTitle(screen->Topmost());
        chooserOwner = screen->GetParent(screen->Topmost());
        ProgressWindow* progress = OpenProgress(*controller);
        progressStayed = progress != nullptr && progress->GetHandle() == progressHandle && progressHandle != 0 &&
                         !progress->IsFinished();
        const int before = reports.load();
        reportedMeanwhile = GuiRequestTesting::Within([&] { return reports.load() > before + 100; });
        Key(screen->Focused(), GuiRequestTesting::ReturnKey, GuiRequestTesting::ReturnSym);
    });
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
    release.store(true);
    EXPECT_EQ(controller->GetProgressReporter(), nullptr);
    EXPECT_TRUE(chooserPerformed) << "the worker's chooser was never performed";
    EXPECT_TRUE(jobEnded);
    if (worker && !worker->Done())
        CloseEditor(); // wakes the worker
    if (worker)
        worker->Join();

    EXPECT_EQ(chooserTitle, "Locate Sample");
    EXPECT_EQ(chooserOwner, progressHandle) << "the chooser sits on the progress window";
    EXPECT_TRUE(progressStayed) << "the progress window stays open under the chooser";
    EXPECT_TRUE(reportedMeanwhile) << "the job reports while the chooser is open";
    EXPECT_EQ(workerChose, kick);
    EXPECT_EQ(progressOpenings, 1) << "the progress window was not closed and opened again";
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// The host closes the editor while the job's chooser is open: the chooser
// stays for its answer, and the progress window comes back on its own, with
// its look, so that the job keeps its progress and its Cancel button.
TEST_F(GuiRequestWindowThreads, ClosingTheWindowDuringTheJobsChooserBringsTheProgressWindowBackOnItsOwn)
{
    Tick();
    JobRecord record;
    record.controller = controller;
    record.chosen = "unanswered";
    std::atomic<bool> cancelled{false};
    record.body = [&](JobRecord& job) {
        job.reporter->SetLayout(1, 1);
        job.reporter->SetTitle("Loading");
        job.reporter->AddStatusLine("kick.wav");
        job.chosen = job.controller->ChooseFile(NativePath(samples + "/kick.wav")).ToNativeText();
        // Goes on until its Cancel button is pressed.
        cancelled.store(GuiRequestTesting::Within([&] { return job.reporter->TakeFlag(0); }));
    };
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        ASSERT_TRUE(GuiRequestTesting::TickUntilWithin([&] { return progress->IsFinished(); }, [&] { Tick(); }))
            << "the progress window never closed for the chooser";
        Tick();
    });
    std::string title;
    screen->ScriptModalLoop([&] {
        title = screen->GetTitle(screen->Topmost());
        CloseEditorWindow();
        Key(screen->Focused(), GuiRequestTesting::ReturnKey, GuiRequestTesting::ReturnSym);
    });
    window::WindowId reopenedOwner = 1;
    std::string reopenedTitle, firstLine;
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        ASSERT_NE(progress->GetHandle(), 0u);
        reopenedOwner = screen->GetParent(progress->GetHandle());
        ProgressForm* content = progress->GetContent();
        ASSERT_NE(content, nullptr);
        reopenedTitle = content->title != nullptr ? content->title->GetText() : "";
        if (content->statusList != nullptr && content->statusList->GetRowCount() > 0)
            firstLine = content->statusList->GetRow(0)->texts[0];
        // Its Cancel button works: the job stops.
        ASSERT_NE(content->cancelButtons[0], nullptr);
        progress->OnControlMessage(ProgressForm::CancelIds[0], 0, nullptr);
        ASSERT_TRUE(GuiRequestTesting::Within([&] { return progress->IsFinished(); })) << "the job never ended";
        Tick();
    });
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
    EXPECT_EQ(title, "Locate Sample");
    EXPECT_EQ(record.chosen, samples + "/kick.wav");
    EXPECT_EQ(reopenedOwner, 0u) << "a window of its own";
    EXPECT_EQ(reopenedTitle, "Loading");
    EXPECT_EQ(firstLine, "kick.wav");
    EXPECT_TRUE(cancelled.load());
    EXPECT_EQ(screen->FailedModalLoops(), 0);
    EXPECT_EQ(controller->GetProgressReporter(), nullptr);
}

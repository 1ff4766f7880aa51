// The editor's requests of other threads as its window comes and goes while
// the controller lives on (a host closes the editor and opens it again
// later): a request waiting for the tick is answered with its default when
// the window goes, later ones are performed at once on the asking thread,
// and once the window is back and ticks they wait for the tick again. A
// progress job's window is not opened again after a chooser for a job
// that has ended meanwhile, nor once the editor's window has gone.
#include "tests/VantrelUI/frame/GuiRequestTesting.h"

using GuiRequestTesting::Box;
using GuiRequestTesting::JobRecord;
using GuiRequestTesting::OpenProgress;
using GuiRequestTesting::Worker;

namespace {

// Whether the thread has ended (its task is gone).
bool ThreadGone(pid_t thread) { return !std::filesystem::exists("/proc/self/task/" + std::to_string(thread)); }

} // namespace

class GuiRequestWindowThreads : public GuiRequestTesting::Fixture {};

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
        editor->Close();
        ASSERT_EQ(editor->GetHandle(), 0u);
        ASSERT_TRUE(TickUntil([&] { return worker.Done(); })) << "the worker still waits for a closed window";
        worker.Join();
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(Boxes().empty()) << "nothing was shown";
        EXPECT_EQ(screen->FailedModalLoops(), 0);
    }
}

TEST_F(GuiRequestWindowThreads, WhileTheWindowIsClosedRequestsArePerformedOnTheWorkerAndOnceItTicksTheyWaitAgain)
{
    Tick();
    editor->Close();
    ScriptBox([](const std::string&) { return false; });

    bool answer = false;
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
    EXPECT_TRUE(answer) << "answered as without a GUI: the question's default button, Yes";
    EXPECT_EQ(chosen, "");
    for (const char* text : {"Load anyway?", "Loaded.", "Locate Sample"})
        EXPECT_NE(told.find(text), std::string::npos) << text << " in: " << told;
    EXPECT_TRUE(Boxes().empty()) << "no window was touched on the worker";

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
        for (int looks = 0; looks < 20;) {
            pid_t id = jobThread.load();
            looks = id != 0 && GuiRequestTesting::Asleep(id) ? looks + 1 : 0;
            std::this_thread::yield();
        }
        editor->Close();
        for (int i = 0; i < GuiRequestTesting::TickLimit && !progress->IsFinished(); ++i)
            Tick();
        Tick();
    });
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
    EXPECT_FALSE(record.answer);
    EXPECT_TRUE(Boxes().empty()) << "nothing was asked of the user";
    EXPECT_EQ(controller->GetProgressReporter(), nullptr);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// A chooser closes the progress window, RunWithProgress performs it and
// opens the window again. The job's own chooser keeps the job waiting for
// the window; another thread's does not, and a job that ended while it was
// open leaves nothing for a window opened again to wait for.
TEST_F(GuiRequestWindowThreads, AfterAChooserTheProgressWindowOpensAgainOnlyForAJobStillRunning)
{
    Tick();
    const std::string kick = samples + "/kick.wav";
    struct Case {
        const char* what;
        bool jobAsks;
    };
    for (const Case c : {Case{"the job's chooser, the job ending right after the answer", true},
                         Case{"another thread's chooser, the job ending while it is open", false}}) {
        SCOPED_TRACE(c.what);
        std::atomic<pid_t> jobThread{0};
        std::atomic<bool> release{false};
        JobRecord record;
        record.controller = controller;
        record.body = [&](JobRecord& job) {
            jobThread.store(gettid());
            if (c.jobAsks) {
                job.chosen = job.controller->ChooseFile(NativePath(kick)).ToNativeText();
                return;
            }
            while (!release.load())
                std::this_thread::yield();
        };
        std::string workerChose = "unanswered";
        std::unique_ptr<Worker> worker;
        bool reopened = false;

        // The window until the editor's tick closes it for the chooser.
        screen->ScriptModalLoop([&] {
            ProgressWindow* progress = OpenProgress(*controller);
            ASSERT_NE(progress, nullptr);
            if (!c.jobAsks) {
                worker = std::make_unique<Worker>(
                    [&] { workerChose = controller->ChooseFile(NativePath(kick)).ToNativeText(); });
                worker->WaitUntilAsleep();
            }
            for (int i = 0; i < GuiRequestTesting::TickLimit && !progress->IsFinished(); ++i)
                Tick();
            Tick();
        });
        // The chooser; another thread's job ends meanwhile.
        screen->ScriptModalLoop([&] {
            if (!c.jobAsks) {
                release.store(true);
                while (jobThread.load() == 0 || !ThreadGone(jobThread.load()))
                    std::this_thread::yield();
            }
            Key(screen->Focused(), GuiRequestTesting::ReturnKey, GuiRequestTesting::ReturnSym);
        });
        // The window opened again for the job still waiting on its answer.
        if (c.jobAsks)
            screen->ScriptModalLoop([&] {
                ProgressWindow* progress = OpenProgress(*controller);
                ASSERT_NE(progress, nullptr);
                reopened = progress->GetHandle() != 0;
                while (!progress->IsFinished())
                    std::this_thread::yield();
                Tick();
            });
        controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
        release.store(true);
        if (worker)
            worker->Join();

        EXPECT_EQ(reopened, c.jobAsks);
        EXPECT_EQ(record.chosen, c.jobAsks ? kick : "");
        EXPECT_EQ(workerChose, c.jobAsks ? "unanswered" : kick);
        EXPECT_EQ(screen->FailedModalLoops(), 0) << "no window was left waiting for a job that had ended";
        EXPECT_EQ(controller->GetProgressReporter(), nullptr);
    }
}

// The host closes the editor while the job's chooser is open: the chooser
// stays for its answer, the job goes on with it, and the progress window,
// with no editor to come back over, stays closed.
TEST_F(GuiRequestWindowThreads, ClosingTheWindowDuringTheJobsChooserLeavesTheProgressWindowClosed)
{
    Tick();
    JobRecord record;
    record.controller = controller;
    record.chosen = "unanswered";
    record.body = [&](JobRecord& job) {
        job.chosen = job.controller->ChooseFile(NativePath(samples + "/kick.wav")).ToNativeText();
    };
    screen->ScriptModalLoop([&] {
        ProgressWindow* progress = OpenProgress(*controller);
        ASSERT_NE(progress, nullptr);
        for (int i = 0; i < GuiRequestTesting::TickLimit && !progress->IsFinished(); ++i)
            Tick();
        Tick();
    });
    std::string title;
    screen->ScriptModalLoop([&] {
        title = screen->GetTitle(screen->Topmost());
        editor->Close();
        Key(screen->Focused(), GuiRequestTesting::ReturnKey, GuiRequestTesting::ReturnSym);
    });
    controller->RunWithProgress(&GuiRequestTesting::RecordingJob, &record);
    EXPECT_EQ(title, "Locate Sample");
    EXPECT_EQ(record.chosen, samples + "/kick.wav");
    EXPECT_EQ(screen->FailedModalLoops(), 0) << "the progress window was not opened again";
    EXPECT_EQ(controller->GetProgressReporter(), nullptr);
}

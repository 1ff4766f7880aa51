// A worker's question to an instance's editor while the host closes the
// editor's view and opens it again, on the headless window system: the
// question waiting for the editor's tick is answered No when the view
// closes, and the instance with its editor lives on. And a host that
// removes the instance from inside a box its editor opened (the box's loop
// runs the host's events).
#include "VantrelUI/frame/MainController.h"
#include "rtas/SamplerEditor.h"
#include "tests/rtas/HeadlessHostTest.h"
#include "tests/rtas/KitHost.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WaitingWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

class EditorRequestThreads : public HeadlessHostTest {
protected:
    void SetUp() override
    {
        HeadlessHostTest::SetUp();
        host = std::make_unique<KitHost>();
    }
    void TearDown() override
    {
        host.reset();
        HeadlessHostTest::TearDown();
    }

    // One period of the host's idle calls: the editor's tick among them.
    void Tick()
    {
        screen->AdvanceClock(40);
        screen->Dispatch();
    }

    // Presses a key in the window, as the user does in a box.
    void Key(window::WindowId id, uint32_t keycode, uint32_t keysym)
    {
        screen->InjectKey(id, keycode, keysym, true);
        screen->InjectKey(id, keycode, keysym, false);
        screen->Dispatch();
    }

    std::unique_ptr<KitHost> host;
};

TEST_F(EditorRequestThreads, ClosingTheViewAnswersAQuestionWaitingForTheEditorsTickWithNo)
{
    KitProcessHandle* process = host->Create();
    ASSERT_NE(process, nullptr);
    SamplerEditor* editor = KitHost::Native(process)->GetSynth()->GetSamplerEditor();
    ASSERT_NE(editor, nullptr);
    MainController* controller = editor->GetController();
    ASSERT_NE(controller, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
        Tick();
        bool answer = true;
        ThreadTesting::Worker worker([&] { answer = controller->AskYesNo("Go on loading?"); });
        worker.WaitUntilAsleep();
        ASSERT_FALSE(worker.Done()) << "the question waits for the editor's tick";
        host->kit.CloseView(process);
        bool woken = ComesBeforeHang([&] { return worker.Done(); });
        // Deleting the instance wakes a worker left waiting.
        if (!woken)
            host.reset();
        worker.Join();
        ASSERT_TRUE(woken) << "the worker still waits for the closed view";
        EXPECT_FALSE(answer);
        EXPECT_EQ(editor->GetController(), controller) << "the editor lives on, to be opened again";
    }
}

// The box's frames (the tick that performs a worker's question, the tick's
// own warning) still use the editor and the engine once the box has
// returned, and the worker the box answers goes on: the instance goes once
// the editor's event has returned, and the host's event returns.
TEST_F(EditorRequestThreads, AnInstanceRemovedInsideItsEditorsBoxGoesOnceTheEditorsEventHasReturned)
{
    constexpr uint32_t ReturnKey = 36, ReturnSym = 0xFF0D;
    struct Row {
        const char* name;
        // A worker's question opens the box in the editor's tick; else the
        // tick's own warning does, on the editor's thread.
        bool workerAsks;
    };
    const Row rows[] = {{"a worker's question", true}, {"the editor's own warning", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KitProcessHandle* process = host->Create();
        ASSERT_NE(process, nullptr);
        host->kit.SetSampleRate(process, 44100);
        MainController* controller = KitHost::Native(process)->GetSynth()->GetSamplerEditor()->GetController();
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
        Tick();
        const int32_t live = SamplerSynth::GetLiveCount();
        bool answer = false;
        std::unique_ptr<ThreadTesting::Worker> worker;
        if (row.workerAsks) {
            worker = std::make_unique<ThreadTesting::Worker>([&] { answer = controller->AskYesNo("Go on loading?"); });
            worker->WaitUntilAsleep();
        } else {
            KitHost::EngineOf(process)->dfdVoiceFailed.store(true);
        }
        bool boxShown = false;
        screen->ScriptModalLoop([&] {
            boxShown = true;
            window::WindowId box = screen->Focused();
            host->Delete(process);
            EXPECT_EQ(SamplerSynth::GetLiveCount(), live) << "the instance went under the box's frames";
            Key(box, ReturnKey, ReturnSym);
        });
        std::atomic<bool> returned{false};
        std::thread watch(
            [&] { WaitUntil([&] { return returned.load(); }, "the host's event never returned from the box"); });
        Tick();
        returned.store(true);
        watch.join();
        EXPECT_TRUE(boxShown);
        EXPECT_EQ(SamplerSynth::GetLiveCount(), live - 1) << "the instance outlived the editor's event";
        if (worker != nullptr) {
            worker->Join();
            EXPECT_TRUE(answer) << "the worker hears the box's answer";
        }
        EXPECT_EQ(screen->FailedModalLoops(), 0);
    }
}

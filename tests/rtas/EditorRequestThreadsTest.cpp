// A worker's question to an instance's editor while the host closes the
// editor's view and opens it again, on the headless window system: the
// question waiting for the editor's tick is answered No when the view
// closes, and the instance with its editor lives on.
#include "VantrelUI/frame/MainController.h"
#include "rtas/SamplerEditor.h"
#include "tests/rtas/HeadlessHostTest.h"
#include "tests/rtas/KitHost.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WaitingWorker.h"

#include <gtest/gtest.h>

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

// A worker's question to an instance's editor while the host closes the
// editor's view and opens it again, on the headless window system: the
// question waiting for the editor's tick is answered No when the view
// closes, and the instance with its editor lives on. And a host that
// removes the instance from inside a box its editor opened (the box's loop
// runs the host's events) or from inside one of the instance's own calls
// into the process (the host's token dispatch).
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/MainController.h"
#include "rtas/SamplerEditor.h"
#include "tests/rtas/HeadlessHostTest.h"
#include "tests/rtas/KitHost.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WaitingWorker.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Framework/Form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class EditorRequestThreads : public HeadlessHostTest {
protected:
    void SetUp() override
    {
        HeadlessHostTest::SetUp();
        host = std::make_unique<KitHost>();
        keyboard = GetPreferences().catchHostKeyboard.load();
    }
    void TearDown() override
    {
        host.reset();
        GetPreferences().catchHostKeyboard = keyboard;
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
    bool keyboard = false;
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

// A form over the editor's window whose key asks the user on the editor's
// thread and leaves the key untaken, so that the host's characters follow.
class AskingKey : public OV::VGX::Form {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventKeyDown) {
            answer = controller->AskYesNo("Go on loading?");
            return false;
        }
        if (code == OV::UIA::EventCharTyped) {
            ++typed;
            return false;
        }
        return Form::OnEvent(code, data);
    }

    MainController* controller = nullptr;
    bool answer = false;
    int typed = 0;
};

// The box's frames (the tick that performs a worker's question, the tick's
// own warning, the key hook that sends the characters of a key the editor
// left) still use the editor and the engine once the box has returned, and
// the worker the box answers goes on: the instance goes once the editor's
// event has returned, and the host's event returns. The host's view of it
// is gone at once: its window, its controls and its resizing.
TEST_F(EditorRequestThreads, AnInstanceRemovedInsideItsEditorsBoxGoesOnceTheEditorsEventHasReturned)
{
    constexpr uint32_t ReturnKey = 36, ReturnSym = 0xFF0D;
    constexpr OV::UIA::Size KeySize{400, 300};
    enum class Opens { WorkersQuestion, OwnWarning, KeysQuestion };
    struct Row {
        const char* name;
        // What opens the box: a worker's question in the editor's tick, the
        // tick's own warning, or a key's question, both on the editor's
        // thread.
        Opens opens;
    };
    const Row rows[] = {{"a worker's question", Opens::WorkersQuestion},
                        {"the editor's own warning", Opens::OwnWarning},
                        {"a key the editor leaves", Opens::KeysQuestion}};
    GetPreferences().catchHostKeyboard = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KitProcessHandle* process = host->Create();
        ASSERT_NE(process, nullptr);
        host->kit.SetSampleRate(process, 44100);
        SamplerSynth* synth = KitHost::Native(process)->GetSynth();
        SamplerEditor* editor = synth->GetSamplerEditor();
        MainController* controller = editor->GetController();
        ASSERT_NE(controller, nullptr);
        AskingKey key;
        key.controller = controller;
        if (row.opens == Opens::KeysQuestion) {
            key.SetSize(KeySize);
            controller->AddForm(&key, 0, 0, KeySize.width, KeySize.height, true);
            controller->SetBackBufferSize(false, KeySize);
        }
        ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
        Tick();
        const int32_t live = SamplerSynth::GetLiveCount();
        bool answer = false;
        std::unique_ptr<ThreadTesting::Worker> worker;
        if (row.opens == Opens::WorkersQuestion) {
            worker = std::make_unique<ThreadTesting::Worker>([&] { answer = controller->AskYesNo("Go on loading?"); });
            worker->WaitUntilAsleep();
        } else if (row.opens == Opens::OwnWarning) {
            KitHost::EngineOf(process)->dfdVoiceFailed.store(true);
        }
        bool boxShown = false;
        screen->ScriptModalLoop([&] {
            boxShown = true;
            window::WindowId box = screen->Focused();
            // Only the thread running the editor's handler is inside it: a
            // removal from any other goes at once, as outside a handler.
            bool elsewhereInside = true;
            std::thread([&] { elsewhereInside = editor->IsHandlingEvent(); }).join();
            EXPECT_TRUE(editor->IsHandlingEvent());
            EXPECT_FALSE(elsewhereInside);
            host->Delete(process);
            EXPECT_EQ(SamplerSynth::GetLiveCount(), live) << "the instance went under the box's frames";
            EXPECT_TRUE(editor->GetHandle() == 0) << "the editor's window stays in the host's";
            // A frame under the box that moves a control or resizes the
            // editor reaches neither the process nor the host's view.
            synth->WriteHostControl(1, 0.5f);
            editor->SetSize({700, 500}, true);
            Key(box, ReturnKey, ReturnSym);
        });
        std::atomic<bool> returned{false};
        std::thread watch(
            [&] { WaitUntil([&] { return returned.load(); }, "the host's event never returned from the box"); });
        if (row.opens == Opens::KeysQuestion) {
            KitHostInput input{};
            input.kind = KitInputKeyDown;
            input.window = hostWindow;
            input.keycode = 38;
            input.keysym = input.baseKeysym = 'a';
            std::strncpy(input.text, "a", sizeof input.text - 1);
            EXPECT_EQ(host->kit.OfferHostInput(&input), 0) << "nobody took the key";
            EXPECT_EQ(key.typed, 0) << "the characters reached the removed editor";
        } else {
            Tick();
        }
        returned.store(true);
        watch.join();
        EXPECT_TRUE(boxShown);
        EXPECT_EQ(SamplerSynth::GetLiveCount(), live - 1) << "the instance outlived the editor's event";
        if (worker != nullptr) {
            worker->Join();
            EXPECT_TRUE(answer) << "the worker hears the box's answer";
        }
        if (row.opens == Opens::KeysQuestion) {
            EXPECT_TRUE(key.answer) << "the key's question hears the box's answer";
        }
        EXPECT_EQ(screen->FailedModalLoops(), 0);
    }
}

TEST_F(EditorRequestThreads, AnInstanceRemovedInsideItsEditorsBoxWaitsForAWorkersCallIntoTheProcess)
{
    constexpr uint32_t ReturnKey = 36, ReturnSym = 0xFF0D;
    KitProcessHandle* process = host->Create();
    ASSERT_NE(process, nullptr);
    host->kit.SetSampleRate(process, 44100);
    SamplerSynth* synth = KitHost::Native(process)->GetSynth();
    ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
    Tick();
    KitHost::EngineOf(process)->dfdVoiceFailed.store(true);
    // The worker's automation stays inside the process, in the host's
    // token, until the instance no longer reaches the process; it then
    // goes on in the process, which must still be there. It looks again
    // only after a pause, so that a removal that does not wait for it has
    // gone by the time it goes on.
    std::atomic<bool> inside{false};
    std::atomic<bool> left{false};
    host->onToken = [&] {
        if (inside.exchange(true))
            return;
        WaitUntil([&] { return synth->GetNativeProcess() == nullptr; }, "the removal never let go of the process",
                  std::chrono::milliseconds(1));
        // Still inside the counted call: a removal that waits for it
        // returns only after this.
        left.store(true);
    };
    std::thread worker;
    bool boxShown = false;
    screen->ScriptModalLoop([&] {
        boxShown = true;
        window::WindowId box = screen->Focused();
        worker = std::thread([&] { synth->WriteHostControl(1, 0.5f); });
        WaitUntil([&] { return inside.load(); }, "the worker's automation never reached the host");
        host->Delete(process);
        EXPECT_TRUE(left.load()) << "the process went while the worker's call was in it";
        Key(box, ReturnKey, ReturnSym);
    });
    Tick();
    worker.join();
    host->onToken = nullptr;
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

// A form over the editor's window whose key-down runs a step of the test on
// the editor's thread, inside the editor's handler, and takes the key.
class SteppingKey : public OV::VGX::Form {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventKeyDown && step) {
            step();
            return true;
        }
        return Form::OnEvent(code, data);
    }

    std::function<void()> step;
};

// A host that removes the instance inside the token a control write of the
// instance sends: the write's frames, and an editor's handler around or
// inside it, still use the synth once the host's dispatch returns. The
// removal waits for no call of its own thread and the instance goes once
// that thread has left the last of those frames.
TEST_F(EditorRequestThreads, AnInstanceRemovedInsideItsOwnCallIntoTheProcessGoesOnceTheCallHasReturned)
{
    constexpr OV::UIA::Size KeySize{400, 300};
    enum class Nesting { CallInsideAKey, KeyInsideTheCall };
    struct Row {
        const char* name;
        // Where the host removes the instance: in the token of a write
        // inside the editor's key handler, or in the editor's key handler
        // that the token's dispatch runs.
        Nesting nesting;
    };
    const Row rows[] = {{"a write inside the editor's key", Nesting::CallInsideAKey},
                        {"the editor's key inside the write's token", Nesting::KeyInsideTheCall}};
    GetPreferences().catchHostKeyboard = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KitProcessHandle* process = host->Create();
        ASSERT_NE(process, nullptr);
        host->kit.SetSampleRate(process, 44100);
        SamplerSynth* synth = KitHost::Native(process)->GetSynth();
        SamplerEditor* editor = synth->GetSamplerEditor();
        MainController* controller = editor->GetController();
        ASSERT_NE(controller, nullptr);
        SteppingKey key;
        key.SetSize(KeySize);
        controller->AddForm(&key, 0, 0, KeySize.width, KeySize.height, true);
        controller->SetBackBufferSize(false, KeySize);
        ASSERT_EQ(host->kit.OpenView(process, hostWindow), 1);
        Tick();
        const int32_t live = SamplerSynth::GetLiveCount();
        auto pressKey = [&] {
            KitHostInput input{};
            input.kind = KitInputKeyDown;
            input.window = hostWindow;
            input.keycode = 38;
            input.keysym = input.baseKeysym = 'a';
            std::strncpy(input.text, "a", sizeof input.text - 1);
            EXPECT_EQ(host->kit.OfferHostInput(&input), 1) << "the editor's form took the key";
        };
        bool removed = false;
        auto remove = [&] {
            removed = true;
            host->Delete(process);
            EXPECT_EQ(SamplerSynth::GetLiveCount(), live) << "the instance went under its own frames";
            EXPECT_EQ(synth->GetNativeProcess(), nullptr) << "the instance still reaches the removed process";
            EXPECT_TRUE(editor->GetHandle() == 0) << "the editor's window stays in the host's";
        };
        bool dispatched = false;
        host->onToken = [&] {
            if (std::exchange(dispatched, true))
                return;
            if (row.nesting == Nesting::KeyInsideTheCall)
                pressKey();
            else
                remove();
        };
        key.step = [&] {
            if (row.nesting == Nesting::KeyInsideTheCall)
                remove();
            else
                synth->WriteHostControl(1, 0.5f);
        };
        std::atomic<bool> returned{false};
        std::thread watch(
            [&] { WaitUntil([&] { return returned.load(); }, "the removal waited for its own thread's call"); });
        if (row.nesting == Nesting::CallInsideAKey)
            pressKey();
        else
            synth->WriteHostControl(1, 0.5f);
        returned.store(true);
        watch.join();
        host->onToken = nullptr;
        EXPECT_TRUE(removed);
        EXPECT_EQ(SamplerSynth::GetLiveCount(), live - 1) << "the instance outlived its frames";
    }
}

// A host that removes the instance inside the box a state restore of its
// own opened (the restore's message on a chunk that holds no state, the box
// on the host's thread): the restore's frames still use the engine once the
// box returns, and the instance goes once the host's call has returned.
TEST_F(EditorRequestThreads, AnInstanceRemovedInsideABoxItsStateRestoreOpenedGoesOnceTheRestoreHasReturned)
{
    constexpr uint32_t ReturnKey = 36, ReturnSym = 0xFF0D;
    KitProcessHandle* process = host->Create();
    ASSERT_NE(process, nullptr);
    SamplerSynth* synth = KitHost::Native(process)->GetSynth();
    const int32_t live = SamplerSynth::GetLiveCount();
    // The chunk's size covers its header and four bytes of state, too few
    // for any state.
    std::vector<uint8_t> chunk(KitChunkHeaderSize + 4, 0);
    const uint32_t total = uint32_t(chunk.size());
    std::memcpy(chunk.data(), &total, sizeof total);
    bool boxShown = false;
    screen->ScriptModalLoop([&] {
        boxShown = true;
        window::WindowId box = screen->Focused();
        host->Delete(process);
        EXPECT_EQ(SamplerSynth::GetLiveCount(), live) << "the instance went under the restore's frames";
        EXPECT_EQ(synth->GetNativeProcess(), nullptr) << "the instance still reaches the removed process";
        Key(box, ReturnKey, ReturnSym);
    });
    std::atomic<bool> returned{false};
    std::thread watch(
        [&] { WaitUntil([&] { return returned.load(); }, "the host's restore never returned from the box"); });
    EXPECT_NE(host->kit.SetChunk(process, chunk.data(), int32_t(chunk.size())), KitNoError);
    returned.store(true);
    watch.join();
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(SamplerSynth::GetLiveCount(), live - 1) << "the instance outlived the host's restore";
    EXPECT_EQ(screen->FailedModalLoops(), 0);
}

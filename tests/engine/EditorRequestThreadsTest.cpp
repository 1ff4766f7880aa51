// Requests of other threads to the editor: the progress window runs only on
// the thread that attached the editor (a reload made on another thread
// goes without it), and an editor let go on its own thread while another
// thread's request waits for that thread answers the request with its
// default and outlives it, without the detach waiting for the answer, and
// one closed from inside a question on its own thread goes at once; a
// load the editor's thread makes while another thread's load waits for its
// answer ends that question instead of waiting for the other load. A
// refresh another thread asks for is held: the editor let go meanwhile
// outlives it.
#include "engine/core/GuiServices.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/WaitingRequestEditor.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

float ReloadTone(int32_t f, int32_t c) { return float(0.5 * std::sin(2.0 * M_PI * (f + 3 * c) / 77.0)); }

// Counts the progress windows asked for and runs each job on the caller.
class CountingProgressWindow final : public GuiServices {
public:
    void RunWithProgress(void (*job)(ProgressReporter*, void*), void* context) override
    {
        ++windows;
        job(nullptr, context);
    }
    int windows = 0;
};

// A progress window that, once open, waits until another thread begins to
// let the editor go, and runs the job only after giving a detach that does
// not wait for the window time to destroy the editor: the window touches
// the editor once the job has run, a use after free if it was destroyed.
class SlowProgressWindow final : public GuiServices {
public:
    void RunWithProgress(void (*job)(ProgressReporter*, void*), void* context) override
    {
        {
            std::unique_lock<std::mutex> guard(mutex_);
            open_ = true;
            changed_.notify_all();
            WaitNotified(changed_, guard, [this] { return detaching_; }, "the editor was never detached");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        job(nullptr, context);
        std::lock_guard<std::mutex> guard(mutex_);
        ++windows_;
    }
    bool WaitUntilOpen()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [this] { return open_; });
    }
    void NoteDetaching()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            detaching_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool detaching_ = false;
    int32_t windows_ = 0;
};

// An editor whose refresh, once begun, waits until its own thread begins to
// let it go and then touches the editor again after giving a detach that
// does not wait for the refresh time to destroy it: a use after free if it
// was destroyed.
class SlowRefreshEditor final : public GuiServices {
public:
    void NotifyStateLoaded() override
    {
        {
            std::unique_lock<std::mutex> guard(mutex_);
            refreshing_ = true;
            changed_.notify_all();
            WaitNotified(changed_, guard, [this] { return detaching_; }, "the editor was never detached");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> guard(mutex_);
        ++refreshes_;
    }
    bool WaitUntilRefreshing()
    {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, HangCeiling, [this] { return refreshing_; });
    }
    void NoteDetaching()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            detaching_ = true;
        }
        changed_.notify_all();
    }
    int32_t Refreshes()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return refreshes_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool refreshing_ = false;
    bool detaching_ = false;
    int32_t refreshes_ = 0;
};

// Two zones whose samples a reload reads again: played marks are set, so
// a zone whose sample was reloaded shows a fresh mark of 0.
struct ReloadRig {
    ReloadRig()
    {
        for (int32_t i = 0; i < 2; ++i) {
            Sample* sample = s.LoadSample(1, 600, ReloadTone);
            s.AddZone(sample, i * 10, i * 10 + 9, i * 10);
            s.engine->samplePool.Release(sample, false);
            sample->playedMark = 1;
        }
    }
    std::string Reloaded() const
    {
        std::string text;
        for (const Zone* zone : s.instrument->zones)
            text += zone->sample == nullptr ? '-' : zone->sample->playedMark == 0 ? 'y' : 'n';
        return text;
    }
    SoundingEngine s;
};

// Closed by the user from inside its own question box, on its own thread:
// the engine lets it go and it is destroyed before the box returns. Its
// destructor waits, as the editor's does, until no request is counted in,
// up to the hang ceiling.
class ClosedInItsQuestionEditor final : public GuiServices {
public:
    ClosedInItsQuestionEditor(Engine& engine, std::unique_ptr<ClosedInItsQuestionEditor>& owner, bool& outlived)
        : engine_(engine), owner_(owner), outlived_(outlived)
    {
    }
    ~ClosedInItsQuestionEditor()
    {
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        while (RequestsInProgress() > 0 && std::chrono::steady_clock::now() < ceiling)
            std::this_thread::yield();
        outlived_ = RequestsInProgress() > 0;
    }
    bool AskYesNo(const char*) override
    {
        engine_.DetachGui(true);
        // Destroys this editor; nothing of it is touched afterwards.
        owner_.reset();
        return true;
    }

private:
    Engine& engine_;
    std::unique_ptr<ClosedInItsQuestionEditor>& owner_;
    bool& outlived_;
};

} // namespace

TEST(EditorRequestThreads, AnEditorClosedInsideItsOwnThreadsQuestionGoesAtOnce)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    bool outlived = false;
    std::unique_ptr<ClosedInItsQuestionEditor> editor;
    editor = std::make_unique<ClosedInItsQuestionEditor>(engine, editor, outlived);
    engine.AttachGui(editor.get());
    EXPECT_TRUE(engine.AskYesNo("Go on?"));
    EXPECT_EQ(editor, nullptr);
    EXPECT_FALSE(outlived) << "the editor waited for the question it was closed from";
    EXPECT_FALSE(engine.AskYesNo("Still there?"));
}

TEST(EditorRequestThreads, AReloadOffTheEditorsThreadRunsWithoutTheProgressWindow)
{
    ReloadRig rig;
    Engine& engine = *rig.s.engine;
    CountingProgressWindow editor;
    engine.AttachGui(&editor);
    // As a write the worker makes: the reload is made, no window is opened
    // on a thread that is not the editor's.
    std::thread other([&] { engine.ReloadSamplesWithProgress(0, -1, false, false, false); });
    other.join();
    EXPECT_EQ(editor.windows, 0);
    EXPECT_EQ(rig.Reloaded(), "yy");
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_FALSE(engine.busy.load());

    for (Zone* zone : rig.s.instrument->zones)
        zone->sample->playedMark = 1;
    engine.ReloadSamplesWithProgress(0, -1, false, false, false);
    EXPECT_EQ(editor.windows, 1) << "the editor's own thread reloads in the window";
    EXPECT_EQ(rig.Reloaded(), "yy");
    engine.DetachGui(false);

    // Attached on another thread, the editor's window is that thread's.
    std::thread attaching([&] { engine.AttachGui(&editor); });
    attaching.join();
    engine.ReloadSamplesWithProgress(0, -1, false, false, false);
    EXPECT_EQ(editor.windows, 1);
    engine.DetachGui(false);
}

// Another thread lets the editor go, and destroys it, while the editor's
// thread (the test's) reloads in its progress window: the detach waits for
// the window, which goes on with the editor it opened in.
TEST(EditorRequestThreads, AnEditorLetGoOnAnotherThreadOutlivesTheReloadInItsWindow)
{
    ReloadRig rig;
    Engine& engine = *rig.s.engine;
    auto editor = std::make_unique<SlowProgressWindow>();
    engine.AttachGui(editor.get());
    std::thread detaching([&] {
        ASSERT_TRUE(editor->WaitUntilOpen());
        editor->NoteDetaching();
        engine.DetachGui(true);
        editor.reset();
    });
    engine.ReloadSamplesWithProgress(0, -1, false, false, false);
    detaching.join();
    EXPECT_EQ(rig.Reloaded(), "yy");
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
}

// The host's thread asks for a refresh (as after restoring a state) while
// the editor's thread (the test's) lets the editor go and destroys it: the
// detach waits for the refresh, and a refresh asked afterwards finds no
// editor and is left pending.
TEST(EditorRequestThreads, AnEditorLetGoOnItsThreadWhileAnotherThreadRefreshesItOutlivesTheRefresh)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    auto editor = std::make_unique<SlowRefreshEditor>();
    engine.AttachGui(editor.get());
    std::thread refreshing([&] { engine.RequestGuiRefresh(); });
    ASSERT_TRUE(editor->WaitUntilRefreshing());
    editor->NoteDetaching();
    engine.DetachGui(true);
    EXPECT_EQ(editor->Refreshes(), 1);
    editor.reset();
    refreshing.join();
    EXPECT_FALSE(engine.guiRefreshPending);
    std::thread refreshingAfter([&] { engine.RequestGuiRefresh(); });
    refreshingAfter.join();
    EXPECT_TRUE(engine.guiRefreshPending);
}

// The editor's thread (the test's) lets the editor go while another thread
// waits for that thread's answer to a question, and destroys it at once:
// the detach does not wait for the answer (it would wait for itself), the
// request takes no, and the editor goes only once the request is over.
TEST(EditorRequestThreads, AnEditorLetGoOnItsThreadWhileAnotherThreadsQuestionWaitsAnswersNoAndOutlivesIt)
{
    struct Case {
        const char* what;
        std::function<void(ReloadRig&, bool& answer)> request;
        const char* reloaded;
    };
    const Case cases[] = {
        {"the engine's question", [](ReloadRig& rig, bool& answer) { answer = rig.s.engine->AskYesNo("Go on?"); },
         "nn"},
        // The first file no longer reads: the reload asks whether to go on,
        // is told no, and removes the zones it did not reload.
        {"a reload's question", [](ReloadRig& rig, bool& answer) {
             std::ofstream(rig.s.folder + "/sample0.wav", std::ios::binary | std::ios::trunc)
                 << "RIFF\x04\0\0\0WAVEjunk";
             rig.s.engine->ReloadSamplesWithProgress(0, -1, false, false, false);
             answer = rig.s.instrument->GetZoneCount() != 0;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReloadRig rig;
        Engine& engine = *rig.s.engine;
        auto editor = std::make_unique<WaitingRequestEditor>();
        engine.AttachGui(editor.get());
        bool answer = true;
        std::thread asking([&] { c.request(rig, answer); });
        ASSERT_TRUE(editor->WaitUntilAsked());
        engine.DetachGui(true);
        editor.reset();
        asking.join();
        EXPECT_FALSE(answer);
        EXPECT_EQ(rig.Reloaded(), c.reloaded);
        // No request reaches an editor that was let go.
        EXPECT_FALSE(engine.AskYesNo("Still there?"));
    }
}

// A load on another thread holds the load lock and waits for the editor's
// answer while the editor's thread (the test's) starts a load of its own,
// as a host's state load does: the editor is told that its thread waits,
// the question takes no, and both loads end.
TEST(EditorRequestThreads, ALoadOnTheEditorsThreadWaitingForALoadThatAsksTheEditorEndsTheQuestion)
{
    ReloadRig rig;
    Engine& engine = *rig.s.engine;
    WaitingRequestEditor editor;
    engine.AttachGui(&editor);
    bool answer = true;
    std::thread loading([&] {
        std::lock_guard<std::recursive_mutex> load(engine.loadMutex);
        answer = engine.AskYesNo("Go on?");
    });
    ASSERT_TRUE(editor.WaitUntilAsked());
    {
        std::unique_lock<std::recursive_mutex> load = engine.LockLoads();
        EXPECT_TRUE(load.owns_lock());
    }
    loading.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(editor.WaitingForLoad(), 0) << "the editor was not told that the wait ended";
    // A thread that is not the editor's just waits its turn.
    std::thread other([&] { EXPECT_TRUE(engine.LockLoads().owns_lock()); });
    other.join();
    engine.DetachGui(true);
}

// The editor's 40 ms tick as the window's timer drives it: nothing while a
// job holds the busy count, then the notifications, the engine's warnings,
// the widget timers and the engine's end of its display cycle.
#include "VantrelUI/rack/RackPanel.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WaitingWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using FrameTesting::Log;
using FrameTesting::Subscriber;
using MainWindowTesting::Box;
using MainWindowTesting::MainWindow;

namespace TickingTesting {

// Counts the ticks of its form's timer.
class TimerProbe : public OV::VGX::Control {
public:
    void Attach(OV::VGX::Form* form) override
    {
        Control::Attach(form);
        StartTimer(0, 0);
    }
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventTimerTick) {
            ++ticks;
            return true;
        }
        return Control::OnEvent(code, data);
    }
    int ticks = 0;
};

// Host channels for the engine's blocks.
struct HostChannels {
    HostChannels()
    {
        for (int32_t h = 0; h < Engine::HostOutputCount; ++h) {
            channels[h].assign(Engine::MaxBlockFrames, 0.0f);
            pointers[h] = channels[h].data();
        }
    }
    std::vector<float> channels[Engine::HostOutputCount];
    float* pointers[Engine::HostOutputCount] = {};
};

class Ticking : public MainWindow {
protected:
    // A controller of the editor's hub that logs what it hears.
    Subscriber* Listen(const std::string& name)
    {
        auto subscriber = std::make_unique<Subscriber>(log, name);
        controller->GetContext().Lock();
        subscriber->Realize();
        controller->GetContext().Unlock();
        subscriber->Register(4);
        subscribers.push_back(std::move(subscriber));
        return subscribers.back().get();
    }
    TimerProbe* AddProbe()
    {
        auto* probe = new TimerProbe;
        controller->GetRackPanel()->AddControl(probe);
        return probe;
    }
    void Post(int16_t address) { controller->GetContext().PostNotification(&address, nullptr); }
    // Blocks of the size through the engine, as the host renders them.
    void Render(int32_t blocks, int32_t frames)
    {
        for (int32_t i = 0; i < blocks; ++i)
            engine->ProcessBlock(host.pointers, 0, frames);
    }
    // What the engine leaves for the editor until its display cycle ends.
    void MarkDisplayState()
    {
        engine->SetChangeBit(3);
        engine->SetFlagBit(-1, 215);
        engine->keyStates[0][60] = {100, 1};
        engine->keyStates[1][61] = {90, 0};
    }
    bool DisplayStateCleared() const
    {
        return engine->changeMask[0] == 0 && !engine->TestFlagBit(-1, 215) && engine->keyStates[0][60].velocity == 0;
    }
    void TearDown() override
    {
        subscribers.clear();
        MainWindow::TearDown();
    }

    Log log;
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    HostChannels host;
};

} // namespace TickingTesting

using namespace TickingTesting;

TEST_F(Ticking, ABusyTickDoesNothingUntilTheCountReturnsToZero)
{
    Open();
    Listen("view");
    TimerProbe* probe = AddProbe();
    Ticks(1);
    const int before = probe->ticks;
    EXPECT_GT(before, 0) << "the widget timers run on the tick";
    // What the rack told the views as it came up.
    log.clear();

    controller->SetBusy(true);
    controller->SetBusy(true);
    Post(5);
    MarkDisplayState();
    Ticks(3);
    EXPECT_EQ(probe->ticks, before) << "not even the widget timers";
    EXPECT_TRUE(log.empty()) << "nothing is delivered";
    EXPECT_FALSE(DisplayStateCleared()) << "the engine's display state stays";

    controller->SetBusy(false);
    Ticks(1);
    EXPECT_TRUE(log.empty()) << "the count is still 1";
    controller->SetBusy(false);
    Ticks(1);
    EXPECT_EQ(log, (Log{"view:5/4"})) << "delivered on the first tick at 0";
    EXPECT_EQ(probe->ticks, before + 1);
    EXPECT_TRUE(DisplayStateCleared());
    EXPECT_EQ(engine->keyStates[1][61].velocity, 90) << "a held key stays lit";
}

TEST_F(Ticking, TheEndOfTheDisplayCycleGivesAnEndedPreviewBack)
{
    Open();
    engine->previewState = 1;
    Ticks(1);
    EXPECT_EQ(engine->previewState, 0) << "an ended preview returns to idle";
    engine->previewState = 2;
    Ticks(1);
    EXPECT_EQ(engine->previewState, 2) << "a playing one is left alone";
    engine->previewState = 0;
}

TEST_F(Ticking, WithoutAnEngineTheTickDeliversAndRunsTheWidgetTimersOnly)
{
    Open(false);
    controller->RefreshAll();
    ASSERT_EQ(controller->GetCount(), 4u);
    Listen("view");
    TimerProbe* probe = AddProbe();
    GetPreferences().multiProcessorInEffect = true;
    Post(-1);
    Ticks(2);
    EXPECT_EQ(log, (Log{"view:-1/4"}));
    EXPECT_GE(probe->ticks, 2);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Ticking, TheLatencyWarningWantsSixteenBlocksBelow192FramesOncePerEditor)
{
    struct Case {
        const char* name;
        bool multiProcessor;
        int32_t blocks, frames;
        bool warned;
    };
    const Case cases[] = {
        {"fifteen short blocks are too few", true, 15, 64, false},
        {"sixteen blocks of 191 frames", true, 16, 191, true},
        {"192 frames are enough", true, 16, 192, false},
        {"one processor in effect", false, 16, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        GetPreferences().multiProcessorInEffect = c.multiProcessor;
        Render(c.blocks, c.frames);
        Ticks(2);
        if (c.warned) {
            ASSERT_EQ(shown.size(), 1u) << "once, however many ticks";
            EXPECT_EQ(shown[0].text, "latency is too low for efficient multiprocessor support!");
            EXPECT_EQ(shown[0].icon, OV::GP::IconExclamation);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        shown.clear();
        engine->DetachGui(true);
        window.reset();
    }

    // Re-armed by ResetWarnings, which raises the reset notice too.
    GetPreferences().multiProcessorInEffect = true;
    Open();
    Render(16, 128);
    Ticks(1);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(controller->resetNotice);
    controller->ResetWarnings();
    EXPECT_TRUE(controller->resetNotice);
    Ticks(1);
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(Ticking, TheStreamingWarningShowsOncePerFailure)
{
    Open();
    engine->dfdVoiceFailed = true;
    Ticks(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "not enough DFD memory! Could not start voice!");
    EXPECT_EQ(shown[0].icon, OV::GP::IconStop);
    Ticks(2);
    EXPECT_EQ(shown.size(), 1u) << "taken with the first box";
    engine->dfdVoiceFailed = true;
    Ticks(1);
    EXPECT_EQ(shown.size(), 2u) << "a new failure, a new box";

    // A failure reported while the box is open is dropped by the tick that
    // runs meanwhile.
    engine->dfdVoiceFailed = true;
    duringBox = [this] {
        engine->dfdVoiceFailed = true;
        OV::UIA::TimerEvent timer{nullptr, 40};
        controller->HandleEvent(OV::UIA::EventTimerTick, &timer);
    };
    Ticks(1);
    EXPECT_EQ(shown.size(), 3u) << "no second box over the first";
    EXPECT_FALSE(engine->TakeDfdVoiceFailure());
    Ticks(1);
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(Ticking, AStateLoadRefreshesTheRackAndTellsEveryView)
{
    Open();
    Listen("view");
    // The tick makes this the GUI thread, whose own loads refresh at once.
    Ticks(1);
    log.clear();
    RackPanel* rack = controller->GetRackPanel();
    rack->SetShown(false);
    controller->NotifyStateLoaded();
    EXPECT_TRUE(rack->IsRefreshPending()) << "the hidden rack refreshes when shown";
    EXPECT_TRUE(log.empty()) << "posted, not broadcast";
    Ticks(1);
    EXPECT_EQ(log, (Log{"view:-1/4"})) << "the multi as a whole";
    rack->SetShown(true);
    EXPECT_FALSE(rack->IsRefreshPending());
}

class TickingThreads : public Ticking {};

// The host restores a state on its own thread: the panels and the pending
// notifications are the GUI thread's, so the refresh waits for the tick,
// which posts it after what the GUI thread posted meanwhile. Before the
// editor's first tick the GUI thread is not yet known: the same holds, and
// the multi's notification the rack posted as it came up still waits.
TEST_F(TickingThreads, AStateLoadedOnAnotherThreadRefreshesTheRackAtTheNextTick)
{
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "after a tick" : "before the first tick");
        Open();
        Listen("view");
        if (ticked)
            Ticks(1);
        log.clear();
        RackPanel* rack = controller->GetRackPanel();
        rack->SetShown(false);
        const size_t pending = controller->GetContext().GetPendingCount();
        std::thread host([this] { controller->NotifyStateLoaded(); });
        host.join();
        EXPECT_FALSE(rack->IsRefreshPending()) << "nothing of the editor touched on the host's thread";
        EXPECT_EQ(controller->GetContext().GetPendingCount(), pending);
        Post(5);
        Ticks(1);
        const Log heard = ticked ? Log{"view:5/4", "view:-1/4"} : Log{"view:-1/4", "view:5/4"};
        EXPECT_EQ(log, heard);
        EXPECT_TRUE(rack->IsRefreshPending()) << "the hidden rack refreshes when shown";
        log.clear();
        Ticks(1);
        EXPECT_TRUE(log.empty()) << "one load, one refresh";
        rack->SetShown(true);
        // As the fixture's end closes it.
        subscribers.clear();
        engine->DetachGui(true);
        window.reset();
        engine.reset();
    }
}

// Before the editor's first tick a worker's question is asked on the worker
// there and then; the first tick waits until it has been answered, so the
// question and the tick never use the editor together, and then begins.
TEST_F(TickingThreads, TheFirstTickWaitsForAWorkersRequestPerformedAtOnce)
{
    Open();
    Listen("view");
    std::atomic<bool> asked{false};
    std::atomic<bool> answered{false};
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    duringBox = [&] {
        asked.store(true);
        while (!answered.load() && std::chrono::steady_clock::now() < ceiling)
            std::this_thread::yield();
    };
    ThreadTesting::Worker asking([this] { controller->AskYesNo("Load anyway?"); });
    while (!asked.load() && std::chrono::steady_clock::now() < ceiling)
        std::this_thread::yield();
    log.clear();
    Post(5);
    Ticks(2);
    EXPECT_TRUE(log.empty()) << "no tick while the question is open";
    answered.store(true);
    asking.Join();
    Ticks(1);
    EXPECT_EQ(log, (Log{"view:-1/4", "view:5/4"}));
}

// A worker's question handed over to the tick holds nothing back while it
// waits: a loader asking for a slot's picture meanwhile queues it and goes
// on.
TEST_F(TickingThreads, ALoadersPictureDoesNotWaitForARequestHandedToTheTick)
{
    Open();
    Ticks(1);
    std::atomic<bool> asked{false};
    std::atomic<bool> loaded{false};
    bool loadedWhileOpen = false;
    std::thread loader;
    const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
    duringBox = [&] {
        asked.store(true);
        loader = std::thread([&] {
            controller->LoadSlotWallpaper(0, Path());
            loaded.store(true);
        });
        while (!loaded.load() && std::chrono::steady_clock::now() < ceiling)
            std::this_thread::yield();
        loadedWhileOpen = loaded.load();
    };
    ThreadTesting::Worker asking([this] { controller->AskYesNo("Load anyway?"); });
    while (!asked.load() && std::chrono::steady_clock::now() < ceiling)
        Ticks(1);
    asking.Join();
    loader.join();
    EXPECT_TRUE(loadedWhileOpen) << "the loader waited for the question";
}

// States restored on the host's thread while the editor ticks and posts on
// its own: each load is told to the views, and neither thread touches what
// the other is using.
TEST_F(TickingThreads, StatesLoadedWhileTheEditorTicksReachTheViews)
{
    Open();
    Listen("view");
    Ticks(1);
    log.clear();
    constexpr int Loads = 200;
    std::atomic<int> loaded{0};
    std::thread host([&] {
        for (int n = 0; n < Loads; ++n) {
            controller->NotifyStateLoaded();
            loaded.fetch_add(1);
            std::this_thread::yield();
        }
    });
    WaitUntil(
        [&] {
            if (loaded.load() >= Loads)
                return true;
            Post(5);
            Ticks(1);
            return false;
        },
        "the host's loads stopped");
    host.join();
    Ticks(1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "view:-1/4") << "the last load reached the views";
    for (const std::string& heard : log)
        EXPECT_TRUE(heard == "view:5/4" || heard == "view:-1/4") << heard;
}

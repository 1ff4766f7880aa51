// The order of the editor's tick within one tick: a worker's request, then,
// inside the busy lock, the notifications, the latency warning, the
// streaming warning, the widget timers and last the engine's end of its
// display cycle. Each step is seen from where it happens (the message box,
// the view told, the widget's timer) and asks another thread whether the
// tick holds the busy lock meanwhile.
#include "VantrelUI/rack/RackPanel.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "tests/support/HangCeiling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace TickOrderTesting {

using FrameTesting::Subscriber;
using MainWindowTesting::MainWindow;

// Runs a hook on each tick of its form's timer.
class TimerHook : public OV::VGX::Control {
public:
    void Attach(OV::VGX::Form* form) override
    {
        Control::Attach(form);
        StartTimer(0, 0);
    }
    bool OnEvent(int32_t code, void* data) override
    {
        if (code == OV::UIA::EventTimerTick) {
            if (onTick)
                onTick();
            return true;
        }
        return Control::OnEvent(code, data);
    }
    std::function<void()> onTick;
};

class TickOrder : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        current = this;
        OV::GP::SetMessagePresenter(&LogBox);
    }
    void TearDown() override
    {
        current = nullptr;
        subscribers.clear();
        MainWindow::TearDown();
    }

    // Whether another thread finds the busy lock taken right now.
    std::string BusyLock()
    {
        OV::GP::CriticalSection& busy = controller->GetContext().GetBusyLock();
        const bool taken = std::async(std::launch::async, [&busy] {
                               if (!busy.TryEnter())
                                   return true;
                               busy.Leave();
                               return false;
                           }).get();
        return taken ? "held" : "free";
    }
    void Note(const std::string& step) { log.push_back(step + " (busy lock " + BusyLock() + ")"); }

    // Every box the tick shows, by its text.
    static int LogBox(const char*, const char* text, const int* buttons, int, int preset, int)
    {
        TickOrder& test = *current;
        const std::string shown = text != nullptr ? text : "";
        if (shown == "latency is too low for efficient multiprocessor support!")
            test.Note("latency warning");
        else if (shown == "not enough DFD memory! Could not start voice!")
            test.Note("DFD warning");
        else
            test.Note("request: " + shown);
        if (test.onBox) {
            std::function<void()> act = std::move(test.onBox);
            act();
        }
        return buttons[preset];
    }

    static inline TickOrder* current = nullptr;
    std::vector<std::string> log;
    // Runs once, inside the next box.
    std::function<void()> onBox;
    std::vector<std::unique_ptr<Subscriber>> subscribers;
};

// Everything is made ready while a job holds the busy count, so that the
// busy ticks that wait for the worker's question do nothing past the
// requests; the question's box gives the count back, and the rest of that
// same tick runs every step once.
TEST_F(TickOrder, OneTickRunsItsStepsInTheirOrder)
{
    Open();
    // The first tick makes this thread the GUI thread.
    Ticks(1);
    // What the engine's start-up said is not the tick's.
    log.clear();
    std::vector<std::string> notified;
    auto subscriber = std::make_unique<Subscriber>(notified, "view");
    controller->GetContext().Lock();
    subscriber->Realize();
    controller->GetContext().Unlock();
    subscriber->Register(4);
    subscriber->onNotify = [this](const int16_t*, int32_t) { Note("notifications"); };
    subscribers.push_back(std::move(subscriber));
    auto* timer = new TimerHook;
    controller->GetRackPanel()->AddControl(timer);

    controller->SetBusy(true);
    const int16_t address = 3;
    controller->GetContext().PostNotification(&address, nullptr);
    GetPreferences().multiProcessorInEffect = true;
    std::vector<float> channels[Engine::HostOutputCount];
    float* pointers[Engine::HostOutputCount] = {};
    for (int32_t h = 0; h < Engine::HostOutputCount; ++h) {
        channels[h].assign(Engine::MaxBlockFrames, 0.0f);
        pointers[h] = channels[h].data();
    }
    for (int i = 0; i < 16; ++i)
        engine->ProcessBlock(pointers, 0, 128);
    engine->dfdVoiceFailed = true;
    // What the engine leaves for the editor until its display cycle ends.
    engine->SetChangeBit(3);
    auto displayStateKept = [this] { return engine->changeMask[0] != 0; };
    bool asked = false;
    timer->onTick = [&] {
        if (asked)
            Note(std::string("widget timers, display state ") + (displayStateKept() ? "kept" : "cleared"));
    };
    onBox = [&] {
        asked = true;
        controller->SetBusy(false);
    };

    std::future<bool> answer = std::async(std::launch::async, [this] { return controller->AskYesNo("Go on?"); });
    // A ceiling only a hang reaches; a run that reaches it has lost the
    // question.
    const auto deadline = std::chrono::steady_clock::now() + HangCeiling;
    while (!asked && std::chrono::steady_clock::now() < deadline) {
        Ticks(1);
        if (!asked) {
            EXPECT_TRUE(log.empty()) << "a busy tick goes no further than the requests";
        }
        std::this_thread::yield();
    }
    if (!asked) {
        // Detaching the engine wakes the worker with No.
        engine->DetachGui(true);
        FAIL() << "the worker's question was never asked";
    }
    EXPECT_TRUE(answer.get());
    EXPECT_EQ(log, (std::vector<std::string>{
                       "request: Go on? (busy lock free)",
                       "notifications (busy lock held)",
                       "latency warning (busy lock held)",
                       "DFD warning (busy lock held)",
                       "widget timers, display state kept (busy lock held)",
                   }));
    EXPECT_FALSE(displayStateKept()) << "the engine's display cycle ends after the widget timers";
    EXPECT_EQ(BusyLock(), "free") << "and the tick leaves the lock";
}

} // namespace TickOrderTesting

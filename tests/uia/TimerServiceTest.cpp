#include "tests/uia/LayerFixture.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/TimerEntry.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {
namespace TimerServiceTestScope {

using namespace OV::UIA;
using layer_fixture::Layer;

// A target that logs its name for every tick it gets and may react.
class Ticked : public EventTarget {
public:
    Ticked(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    bool OnEvent(int32_t code, void* data) override
    {
        if (code != EventTimerTick)
            return false;
        auto* tick = static_cast<TimerEvent*>(data);
        EXPECT_EQ(tick->entry->GetTarget(), this);
        intervals.push_back(tick->interval);
        log_.push_back(name_);
        if (reaction)
            reaction(tick->entry);
        return true;
    }
    std::function<void(TimerEntry*)> reaction;
    std::vector<int32_t> intervals;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

using TimerService = Layer;

TEST_F(TimerService, HigherPrioritiesFirstAndEqualOnesInTheOrderAdded)
{
    struct Case {
        std::vector<std::pair<std::string, int32_t>> added;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{{"low", -10}, {"high", 0}}, {"high", "low"}},
        {{{"high", 0}, {"low", -10}}, {"high", "low"}},
        {{{"a", -10}, {"b", -10}, {"c", -10}}, {"a", "b", "c"}},
        {{{"a", -10}, {"b", 5}, {"c", -10}, {"d", 5}, {"e", -20}}, {"b", "d", "a", "c", "e"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        std::vector<std::unique_ptr<Ticked>> targets;
        std::vector<TimerEntry*> entries;
        for (const auto& [name, priority] : c.added) {
            targets.push_back(std::make_unique<Ticked>(name, log));
            entries.push_back(targets.back()->StartTimer(0, priority));
        }
        application->OnTick();
        application->OnTick();
        std::vector<std::string> twice = c.order;
        twice.insert(twice.end(), c.order.begin(), c.order.end());
        EXPECT_EQ(log, twice) << c.added.size() << " timers";
        for (size_t i = 0; i < targets.size(); ++i)
            targets[i]->StopTimer(entries[i]);
        EXPECT_EQ(application->GetFirstTimer(), nullptr);
    }
}

TEST_F(TimerService, PeriodsRoundUpToWholeTicksAndVeryShortOnesNeverFire)
{
    struct Case {
        int32_t interval;
        std::string fired; // one mark per tick
    };
    const Case cases[] = {
        {40, "xxxxxx"},
        // 10 ms late: not more than half a tick.
        {30, "xxxxxx"},
        // Exactly half a tick late still fires.
        {20, "xxxxxx"},
        // 30 ms late in every tick.
        {10, "......"},
        {100, "..x..x"},
        {80, ".x.x.x"},
        // Due 30 ms late at every third tick: lateness counts against the
        // interval, not only against slow ticks.
        {90, "......"},
        {120, "..x..x"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Ticked target("t", log);
        TimerEntry* entry = target.StartTimer(c.interval, -10);
        std::string fired;
        for (size_t tick = 0; tick < c.fired.size(); ++tick) {
            size_t before = log.size();
            application->OnTick();
            fired += log.size() > before ? 'x' : '.';
        }
        EXPECT_EQ(fired, c.fired) << "interval " << c.interval;
        for (int32_t interval : target.intervals)
            EXPECT_EQ(interval, c.interval);
        target.StopTimer(entry);
    }
}

TEST_F(TimerService, AHandlerStoppingItsOwnTimerEndsItThereAndTheNativeTimerWithIt)
{
    std::vector<std::string> log;
    Ticked self("self", log);
    TimerEntry* entry = self.StartTimer(0, -10);
    EXPECT_NE(application->GetTimerDriver().GetTimerId(), 0u);
    self.reaction = [&](TimerEntry* ticked) {
        self.StopTimer(ticked);
        // Only flagged while its own advance runs.
        EXPECT_TRUE(ticked->IsRemoveFlagged());
        EXPECT_EQ(application->GetFirstTimer(), ticked);
    };
    Ticks(3);
    EXPECT_EQ(log, std::vector<std::string>{"self"});
    EXPECT_EQ(application->GetFirstTimer(), nullptr);
    EXPECT_EQ(application->GetTimerDriver().GetTimerId(), 0u);
    (void)entry;
}

TEST_F(TimerService, AHandlerStoppingTheNextTimerDeletesItBeforeItsTurn)
{
    std::vector<std::string> log;
    Ticked first("first", log), second("second", log), third("third", log);
    first.StartTimer(0, 0);
    TimerEntry* next = second.StartTimer(0, -10);
    TimerEntry* last = third.StartTimer(0, -10);
    first.reaction = [&](TimerEntry*) {
        if (next != nullptr)
            second.StopTimer(next);
        next = nullptr;
    };
    application->OnTick();
    application->OnTick();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third", "first", "third"}));
    third.StopTimer(last);
}

TEST_F(TimerService, TimersAddedBehindTheOneTickingRunInTheSameTickOthersInTheNext)
{
    std::vector<std::string> log;
    Ticked middle("middle", log), behind("behind", log), ahead("ahead", log);
    TimerEntry* own = middle.StartTimer(0, 0);
    TimerEntry* added[2] = {};
    middle.reaction = [&](TimerEntry*) {
        if (added[0] != nullptr)
            return;
        added[0] = behind.StartTimer(0, -10);
        added[1] = ahead.StartTimer(0, 10);
    };
    application->OnTick();
    application->OnTick();
    EXPECT_EQ(log, (std::vector<std::string>{"middle", "behind", "ahead", "middle", "behind"}));
    middle.StopTimer(own);
    behind.StopTimer(added[0]);
    ahead.StopTimer(added[1]);
}

// A handler that runs a modal loop ticks the service again from inside its
// own tick: the stopped entry is kept until the outermost advance of it has
// returned, and hears nothing more meanwhile.
TEST_F(TimerService, NestedTicksKeepAStoppedEntryUntilTheOutermostAdvanceReturns)
{
    std::vector<std::string> log;
    Ticked outer("outer", log), other("other", log);
    TimerEntry* own = outer.StartTimer(0, 0);
    TimerEntry* second = other.StartTimer(0, -10);
    int depth = 0;
    outer.reaction = [&](TimerEntry* entry) {
        if (depth > 0)
            return;
        ++depth;
        EXPECT_EQ(entry->GetBusyCount(), 1);
        other.reaction = [&](TimerEntry*) {
            // Inside the nested loop the outer timer is stopped.
            outer.StopTimer(own);
            other.reaction = nullptr;
        };
        application->OnTick();
        EXPECT_TRUE(own->IsRemoveFlagged());
        EXPECT_EQ(application->GetFirstTimer(), own) << "still being advanced";
        // A second nested tick sends the stopped timer nothing.
        application->OnTick();
        --depth;
    };
    application->OnTick();
    // outer, then in the first nested tick outer (busy twice, not nested
    // again) and other, then the second nested tick: other only; then the
    // outer tick's own step for other.
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "outer", "other", "other", "other"}));
    EXPECT_EQ(application->GetFirstTimer(), second);
    application->OnTick();
    EXPECT_EQ(log.back(), "other");
    EXPECT_EQ(log.size(), 6u);
    other.StopTimer(second);
}

TEST_F(TimerService, StopTimerIgnoresNullAndEntriesOfOtherTargets)
{
    std::vector<std::string> log;
    Ticked owner("owner", log), stranger("stranger", log);
    TimerEntry* entry = owner.StartTimer(0, -10);
    stranger.StopTimer(entry);
    stranger.StopTimer(nullptr);
    owner.StopTimer(nullptr);
    application->OnTick();
    EXPECT_EQ(log, std::vector<std::string>{"owner"});
    EXPECT_EQ(application->GetFirstTimer(), entry);
    owner.StopTimer(entry);
}

// The native timer of the window system drives the service at the tick's
// pace; the application's stop step halts it but keeps the entries.
TEST_F(TimerService, TheNativeTimerDrivesTicksUntilTheApplicationStops)
{
    std::vector<std::string> log;
    Ticked target("t", log);
    TimerEntry* entry = target.StartTimer(0, -10);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetInterval(), 40);
    Ticks(3);
    EXPECT_EQ(log.size(), 3u);
    OV::UIA::Application* released = module.ReleaseApplication();
    ASSERT_EQ(released, application);
    EXPECT_EQ(released->GetTimerDriver().GetTimerId(), 0u);
    EXPECT_EQ(released->GetFirstTimer(), entry);
    Ticks(3);
    EXPECT_EQ(log.size(), 3u);
    // Without an application there is no timer to start, and a stray
    // native tick reaches nobody.
    EXPECT_EQ(target.StartTimer(0, -10), nullptr);
    WindowLayerTimerProc(1);
    EXPECT_EQ(log.size(), 3u);
    delete released;
}

TEST_F(TimerService, TicksOfAnotherTimerIdAreIgnored)
{
    std::vector<std::string> log;
    Ticked target("t", log);
    TimerEntry* entry = target.StartTimer(0, -10);
    WindowLayerTimerProc(0);
    WindowLayerTimerProc(7);
    EXPECT_TRUE(log.empty());
    WindowLayerTimerProc(application->GetTimerDriver().GetTimerId());
    EXPECT_EQ(log.size(), 1u);
    target.StopTimer(entry);
}

// Without a window system the native timer cannot start: the id stays 0
// until a window system can be reached, and then the next timer added
// starts it, though the list was not empty.
TEST_F(TimerService, WithoutAWindowSystemTheNextTimerTriesAgain)
{
    std::string savedDisplay = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    std::string savedBackend = std::getenv("VANTREL_WINDOW") != nullptr ? std::getenv("VANTREL_WINDOW") : "";
    unsetenv("DISPLAY");
    unsetenv("VANTREL_WINDOW");
    OV::UIA::SetNativeConnection(nullptr);
    std::vector<std::string> log;
    Ticked first("first", log), second("second", log);
    TimerEntry* one = first.StartTimer(0, -10);
    EXPECT_EQ(application->GetTimerDriver().GetTimerId(), 0u);
    EXPECT_EQ(OV::UIA::FindNativeConnection(), nullptr);
    if (!savedDisplay.empty())
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    setenv("VANTREL_WINDOW", "headless", 1);
    TimerEntry* two = second.StartTimer(0, -10);
    EXPECT_NE(application->GetTimerDriver().GetTimerId(), 0u);
    auto* opened = dynamic_cast<window::HeadlessConnection*>(OV::UIA::FindNativeConnection());
    ASSERT_NE(opened, nullptr);
    opened->AdvanceClock(40);
    opened->Dispatch();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    first.StopTimer(one);
    second.StopTimer(two);
    EXPECT_EQ(application->GetTimerDriver().GetTimerId(), 0u);
    if (savedBackend.empty())
        unsetenv("VANTREL_WINDOW");
    else
        setenv("VANTREL_WINDOW", savedBackend.c_str(), 1);
}

// The native timer belongs to the connection: when the layer's connection
// is replaced, the timers keep ticking on the new one, and a timer that
// could not start without a connection starts once one is given.
TEST_F(TimerService, ReplacingTheConnectionKeepsTheTimersTicking)
{
    std::vector<std::string> log;
    Ticked target("t", log);
    TimerEntry* entry = target.StartTimer(0, -10);
    Ticks(1);
    ASSERT_EQ(log.size(), 1u);
    for (int round = 0; round < 2; ++round) {
        auto replacement = std::make_unique<window::HeadlessConnection>();
        screen = replacement.get();
        OV::UIA::SetNativeConnection(std::move(replacement));
        EXPECT_NE(application->GetTimerDriver().GetTimerId(), 0u) << round;
        Ticks(2);
        EXPECT_EQ(log.size(), 3u + 2u * round) << round;
    }
    // Without a connection the timer waits; the next one given runs it.
    OV::UIA::SetNativeConnection(nullptr);
    EXPECT_EQ(application->GetTimerDriver().GetTimerId(), 0u);
    auto replacement = std::make_unique<window::HeadlessConnection>();
    screen = replacement.get();
    OV::UIA::SetNativeConnection(std::move(replacement));
    Ticks(1);
    EXPECT_EQ(log.size(), 6u);
    target.StopTimer(entry);
    // No timers: the new connection's clock moves without ticks.
    OV::UIA::SetNativeConnection(std::make_unique<window::HeadlessConnection>());
    EXPECT_EQ(application->GetTimerDriver().GetTimerId(), 0u);
}

} // namespace TimerServiceTestScope
} // namespace

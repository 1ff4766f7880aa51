/*
 * Exercises the per-thread lists of input hooks by installing recording hooks, offering them
 * made-up events and comparing what was logged. Each test hands the address of a local Recorder to
 * Install as the context, Offer brings that address back to Recorder::Run, and the Recorder
 * appends to a log the test reads afterwards. The hook lists outlive a single test, while the
 * Recorders and logs do not. So hooks have to be gone before a test ends, either through Remove at
 * the end or through a hook that removes itself.
 */
#include "platform/hooks/InputHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A hook that writes its name into the log and consumes when told to; it
// may remove another hook as it runs.
struct Recorder {
    std::string name;
    bool consumes = false;
    // Not owned: points at the test's local vector, which has to live as long as the hook is
    // installed, since Run writes through it unchecked.
    std::vector<std::string>* log = nullptr;
    // 0 means remove nothing. That value is free for this use because Install answers 0 when it
    // installs no hook.
    hooks::HookId removes = 0;

    // Static, so that its address can serve as a plain procedure; the object it works for comes
    // back through the context given to Install.
    static bool Run(const hooks::Input& input, void* context)
    {
        auto* self = static_cast<Recorder*>(context);
        // An entry is the name, a colon and the number of the event kind, so a single comparison
        // checks who was called, with what and in which order.
        self->log->push_back(self->name + ":" + std::to_string(int(input.event.kind)));
        // The removal runs inside Offer, while the walk over the hooks is still under way, and
        // comes after the log entry so that the call is recorded in any case.
        if (self->removes != 0)
            hooks::Remove(self->removes);
        return self->consumes;
    }
};

hooks::Input Of(window::EventKind kind)
{
    hooks::Input input;
    input.event.kind = kind;
    return input;
}

constexpr int KeyDown = int(window::EventKind::KeyDown);

} // namespace

// Both kinds of hook are installed at once, so each event shows both that the right hook is
// reached and that the other one is not.
TEST(InputHooks, KeysGoToKeyboardHooksAndWheelTurnsToMouseHooks)
{
    std::vector<std::string> log;
    Recorder keys{"keys", false, &log}, wheel{"wheel", false, &log};
    hooks::HookId k = hooks::Install(hooks::HookKind::Keyboard, &Recorder::Run, &keys);
    hooks::HookId m = hooks::Install(hooks::HookKind::Mouse, &Recorder::Run, &wheel);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 1);
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Mouse), 1);
    struct Case {
        window::EventKind kind;
        const char* reaches;
    };
    // A null name means no hook may see the event. Button presses and motion belong here although
    // a mouse hook is installed: of the mouse events tried, only the wheel reaches it.
    const Case cases[] = {
        {window::EventKind::KeyDown, "keys"},   {window::EventKind::KeyUp, "keys"},
        {window::EventKind::Wheel, "wheel"},    {window::EventKind::ButtonDown, nullptr},
        {window::EventKind::Motion, nullptr},   {window::EventKind::Paint, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        log.clear();
        EXPECT_FALSE(hooks::Offer(Of(c.kind))) << "nobody consumed it";
        if (c.reaches == nullptr)
            EXPECT_TRUE(log.empty());
        else
            EXPECT_EQ(log, (std::vector<std::string>{std::string(c.reaches) + ":" + std::to_string(int(c.kind))}));
    }
    EXPECT_TRUE(hooks::Remove(k));
    EXPECT_TRUE(hooks::Remove(m));
    // An id is used up by its first removal; a second attempt answers false and does no harm to
    // the count checked next.
    EXPECT_FALSE(hooks::Remove(k)) << "removed once";
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 0);
    log.clear();
    EXPECT_FALSE(hooks::Offer(Of(window::EventKind::KeyDown)));
    EXPECT_TRUE(log.empty()) << "no hook, nobody sees it";
    // A null procedure is refused with id 0, so nothing is left to remove here.
    EXPECT_EQ(hooks::Install(hooks::HookKind::Keyboard, nullptr, nullptr), 0u);
}

// The newest hook sees the input first; one that consumes it keeps it from
// the older ones.
TEST(InputHooks, TheNewestHookComesFirstAndAConsumerEndsTheWalk)
{
    std::vector<std::string> log;
    Recorder older{"older", false, &log}, newer{"newer", false, &log};
    hooks::HookId a = hooks::Install(hooks::HookKind::Keyboard, &Recorder::Run, &older);
    hooks::HookId b = hooks::Install(hooks::HookKind::Keyboard, &Recorder::Run, &newer);
    EXPECT_NE(a, b);
    EXPECT_FALSE(hooks::Offer(Of(window::EventKind::KeyDown)));
    EXPECT_EQ(log, (std::vector<std::string>{"newer:" + std::to_string(KeyDown), "older:" + std::to_string(KeyDown)}));
    log.clear();
    // Changing the Recorder is enough, with no new installation, because the installed hook holds
    // its address and Run reads the flag at each call.
    newer.consumes = true;
    EXPECT_TRUE(hooks::Offer(Of(window::EventKind::KeyDown)));
    EXPECT_EQ(log, (std::vector<std::string>{"newer:" + std::to_string(KeyDown)}));
    log.clear();
    newer.consumes = false;
    older.consumes = true;
    EXPECT_TRUE(hooks::Offer(Of(window::EventKind::KeyDown))) << "an older consumer counts as well";
    // Both entries are there: the newer hook let the input pass before the older one consumed it.
    EXPECT_EQ(log.size(), 2u);
    // The Recorders are about to go out of scope, and a hook left behind would also spoil the
    // exact counts other tests expect on this thread.
    hooks::Remove(a);
    hooks::Remove(b);
}

// A procedure that removes a hook the walk has not reached yet keeps it
// from being called; the list it walks stays sound.
TEST(InputHooks, AHookRemovedDuringTheWalkIsNotCalled)
{
    std::vector<std::string> log;
    Recorder older{"older", false, &log}, newer{"newer", false, &log};
    hooks::HookId a = hooks::Install(hooks::HookKind::Keyboard, &Recorder::Run, &older);
    hooks::HookId b = hooks::Install(hooks::HookKind::Keyboard, &Recorder::Run, &newer);
    // The newer hook runs first, so the older one is removed after the walk has begun but before
    // its turn.
    newer.removes = a;
    EXPECT_FALSE(hooks::Offer(Of(window::EventKind::KeyDown)));
    EXPECT_EQ(log, (std::vector<std::string>{"newer:" + std::to_string(KeyDown)}));
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 1);
    // Only the newer hook is left by now, and it removes itself from within its own call. This
    // also leaves the list empty, so the test needs no removal at its end.
    newer.removes = b;
    log.clear();
    hooks::Offer(Of(window::EventKind::KeyDown));
    EXPECT_EQ(hooks::CountInstalled(hooks::HookKind::Keyboard), 0) << "it may remove itself";
}

// Hooks belong to the thread that installed them: input offered on
// another thread never reaches them, and that thread cannot remove them.
TEST(InputHooks, HooksBelongToTheirThread)
{
    std::vector<std::string> log;
    // Consumes whatever it sees, so a false answer from Offer on the other thread shows that the
    // hook was not called there.
    Recorder here{"here", true, &log};
    hooks::HookId id = hooks::Install(hooks::HookKind::Keyboard, &Recorder::Run, &here);
    // Each starts at a value the checks below reject, so a result that was never written cannot
    // pass for a right one.
    bool consumedThere = true, removedThere = true;
    int32_t countThere = -1;
    std::thread other([&] {
        consumedThere = hooks::Offer(Of(window::EventKind::KeyDown));
        removedThere = hooks::Remove(id);
        countThere = hooks::CountInstalled(hooks::HookKind::Keyboard);
    });
    // Joining comes before the checks because the thread writes to these locals by reference;
    // reading them earlier would be a data race.
    other.join();
    EXPECT_FALSE(consumedThere);
    EXPECT_FALSE(removedThere);
    EXPECT_EQ(countThere, 0);
    EXPECT_TRUE(log.empty());
    // The hook still works here, so the refused removal on the other thread did not touch it.
    EXPECT_TRUE(hooks::Offer(Of(window::EventKind::KeyDown)));
    EXPECT_TRUE(hooks::Remove(id));
}

// The editor's hub: the GUI lock and the current context, posted
// notifications with their duplicate rule, delivery by kind, subscribers
// that change the subscriptions while they are told, the busy count that
// stops the tick, and the selection lists.
#include "tests/VantrelUI/frame/FrameTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using FrameTesting::Hub;
using FrameTesting::Log;
using FrameTesting::Subscriber;

// Lock and Unlock both return the nesting depth left after the call, so each expectation reads the
// count directly: 1, 2, then 1, 0. Current() turns null only when the depth is back at 0, not at
// the first Unlock.
TEST_F(Hub, TheLockNestsAndIsTheCurrentContextWhileHeldAndAnUnlockWithoutLockIsIgnored)
{
    EXPECT_EQ(GuiContext::Current(), nullptr);
    EXPECT_EQ(context->Unlock(), 0) << "nothing to leave";
    EXPECT_EQ(context->Lock(), 1);
    EXPECT_EQ(GuiContext::Current(), context.get());
    EXPECT_EQ(context->Lock(), 2);
    EXPECT_EQ(context->Unlock(), 1);
    EXPECT_EQ(GuiContext::Current(), context.get()) << "still held once";
    EXPECT_EQ(context->Unlock(), 0);
    EXPECT_EQ(GuiContext::Current(), nullptr);
    EXPECT_EQ(context->Unlock(), 0) << "a second unlock leaves nothing more";
    EXPECT_EQ(context->Lock(), 1) << "the count did not go below 0";
    EXPECT_EQ(context->Unlock(), 0);

    // A context destroyed while held is no longer the current one.
    context->Lock();
    // The lock is still held once here, so the null below must come from the destruction itself.
    // Nothing after this line may use context.
    context.reset();
    EXPECT_EQ(GuiContext::Current(), nullptr);
}

namespace {

// The sender is a name rather than a pointer because the table is built before any subscriber
// exists, and each case makes its own A and B.
struct Post {
    int16_t address;
    // The controller named, or none.
    const char* sender;
};

// A row gives the posts in order, how many of them are still waiting before the tick, and the log
// after it. Log entries read name:address/kind, so "B:5/4" is B hearing address 5 under kind 4.
struct PostCase {
    const char* name;
    std::vector<Post> posts;
    size_t queued;
    Log heard;
};

} // namespace

// Only the new post's sender decides whether it can be dropped; the waiting one may have a sender
// or not. A's 5 followed by a senderless 5 leaves one entry, so A never hears 5. In the reverse
// order both stay: B and A hear the first, and B alone hears the second, because a sender is not
// told of its own post. With 1 from nobody, 2 from A and 3 from B, the log is B:1, A:1, B:2, A:3.
TEST_F(Hub, PostedNotificationsWithoutSenderAreDroppedWhileOneForTheAddressWaits)
{
    // A and B both under kind 4; B, registered later, is told first.
    const std::vector<PostCase> cases = {
        {"twice without sender", {{5, nullptr}, {5, nullptr}}, 1, {"B:5/4", "A:5/4"}},
        {"twice with a sender", {{5, "A"}, {5, "A"}}, 2, {"B:5/4", "B:5/4"}},
        {"with a sender, then without", {{5, "A"}, {5, nullptr}}, 1, {"B:5/4"}},
        {"without, then with a sender", {{5, nullptr}, {5, "A"}}, 2, {"B:5/4", "A:5/4", "B:5/4"}},
        {"other addresses are no duplicates", {{5, nullptr}, {6, nullptr}, {5, nullptr}}, 2,
         {"B:5/4", "A:5/4", "B:6/4", "A:6/4"}},
        {"three queued, oldest first", {{1, nullptr}, {2, "A"}, {3, "B"}}, 3, {"B:1/4", "A:1/4", "B:2/4", "A:3/4"}},
        {"the multi", {{MultiAddress, nullptr}, {MultiAddress, nullptr}}, 1, {"B:-1/4", "A:-1/4"}},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A must be made before B: the expected logs rely on the later registration being told
        // first.
        Subscriber* a = Make("A");
        Subscriber* b = Make("B");
        for (const Post& post : c.posts) {
            FormController* sender = nullptr;
            // The names are compared as text; a name other than "A" stands for B.
            if (post.sender != nullptr)
                sender = std::string(post.sender) == "A" ? a : b;
            context->PostNotification(&post.address, sender);
        }
        EXPECT_EQ(context->GetPendingCount(), c.queued);
        EXPECT_TRUE(log.empty()) << "nothing before the tick";
        EXPECT_TRUE(Tick());
        EXPECT_EQ(log, c.heard);
        EXPECT_EQ(context->GetPendingCount(), 0u);
        log.clear();
        Tick();
        EXPECT_TRUE(log.empty()) << "each is delivered once";
        // Destroying this case's subscribers keeps them from hearing the next case's posts beside
        // the new A and B.
        controllers.clear();
    }
}

TEST_F(Hub, ABroadcastTellsKindAfterKindTheLatestFirstAndNeverItsSender)
{
    // Kinds are told in ascending order, here 0, 2, 4, 7, whatever the order of creation. Within
    // kind 0, "zero" comes before "both" because it is made last, and "both" is told a second time
    // under kind 7 unless it is the sender.
    Subscriber* both = Make("both", {0, 7});
    Make("four", {4});
    Make("two", {2});
    Subscriber* later = Make("later", {4});
    Make("zero", {0});
    const struct {
        const char* name;
        FormController* sender;
        Log heard;
    } cases[] = {
        {"no sender excludes nobody",
         nullptr,
         {"zero:9/0", "both:9/0", "two:9/2", "later:9/4", "four:9/4", "both:9/7"}},
        {"a sender under two kinds hears neither", both, {"zero:9/0", "two:9/2", "later:9/4", "four:9/4"}},
        {"a sender of kind 4", later, {"zero:9/0", "both:9/0", "two:9/2", "four:9/4", "both:9/7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const int16_t address = 9;
        // The log is checked without a tick in between, so the broadcast has to reach everyone
        // before it returns.
        context->BroadcastNotification(&address, c.sender);
        EXPECT_EQ(log, c.heard);
        EXPECT_EQ(context->GetPendingCount(), 0u) << "nothing is queued";
    }
}

namespace {

// The actions capture pointers to the controllers they act on, so arrange runs anew for each case
// instead of the table holding finished controllers. The second log shows which registrations
// lasted beyond the broadcast that changed them.
struct ActionCase {
    const char* name;
    // Makes the controllers and gives them their actions.
    std::function<void()> arrange;
    // What two broadcasts of address 5 in a row are heard by.
    Log first, second;
};

} // namespace

TEST_F(Hub, SubscribersMayRegisterAndUnregisterControllersWhileTheyAreTold)
{
    // The controller runs a copy of its action: the flag is shared.
    auto once = [](std::function<void()> act) {
        // Without this guard the second broadcast would repeat the action, destroying a controller
        // that is already gone or registering another N. Actions that destroy their own controller
        // need no guard, as they cannot be called again.
        return [act, done = std::make_shared<bool>(false)](const int16_t*, int32_t) {
            // The flag is set before act runs, so an action that led back to the same controller
            // would not start a second time.
            if (!*done) {
                *done = true;
                act();
            }
        };
    };
    // A change counts at once for those not yet told. A controller destroyed before its turn is
    // missing from the first log, and one registered under a later kind is already in it. One
    // added under the kind being told goes ahead of the current controller, so it is heard from
    // the next broadcast on. D under kind 7 shows that the walk goes on to later kinds after a
    // destruction.
    const std::vector<ActionCase> cases = {
        {"one destroys itself",
         [&] {
             Make("A");
             Subscriber* b = Make("B");
             Make("C");
             Make("D", {7});
             b->onNotify = [this, b](const int16_t*, int32_t) { Destroy(b); };
         },
         {"C:5/4", "B:5/4", "A:5/4", "D:5/7"},
         {"C:5/4", "A:5/4", "D:5/7"}},
        {"one destroys a controller that heard already",
         [&] {
             Make("A");
             Subscriber* b = Make("B");
             Subscriber* c = Make("C");
             Make("D", {7});
             b->onNotify = once([this, c] { Destroy(c); });
         },
         {"C:5/4", "B:5/4", "A:5/4", "D:5/7"},
         {"B:5/4", "A:5/4", "D:5/7"}},
        {"one destroys a controller registered before it",
         [&] {
             Subscriber* a = Make("A");
             Subscriber* b = Make("B");
             Make("C");
             Make("D", {7});
             b->onNotify = once([this, a] { Destroy(a); });
         },
         {"C:5/4", "B:5/4", "D:5/7"},
         {"C:5/4", "B:5/4", "D:5/7"}},
        {"a controller under kinds 0 and 7 destroyed at kind 0",
         [&] {
             Subscriber* x = Make("X", {0, 7});
             Make("Y", {4});
             x->onNotify = [this, x](const int16_t*, int32_t) { Destroy(x); };
         },
         {"X:5/0", "Y:5/4"},
         {"Y:5/4"}},
        {"one registers a controller under a later kind",
         [&] {
             Subscriber* a = Make("A", {0});
             a->onNotify = once([this] { Make("N", {4}); });
         },
         {"A:5/0", "N:5/4"},
         {"A:5/0", "N:5/4"}},
        {"one registers a controller under its own kind",
         [&] {
             Subscriber* a = Make("A", {0});
             a->onNotify = once([this] { Make("N", {0}); });
         },
         {"A:5/0"},
         {"N:5/0", "A:5/0"}},
        {"one registers itself again under a later kind",
         [&] {
             Subscriber* a = Make("A", {0});
             a->onNotify = once([a] { a->Register(2); });
         },
         {"A:5/0", "A:5/2"},
         {"A:5/0", "A:5/2"}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const int16_t address = 5;
        // The first broadcast runs the actions while it is under way; the one after it, with the
        // log cleared, meets the changed subscriptions.
        context->BroadcastNotification(&address, nullptr);
        EXPECT_EQ(log, c.first);
        log.clear();
        context->BroadcastNotification(&address, nullptr);
        EXPECT_EQ(log, c.second);
        log.clear();
        controllers.clear();
    }
}

TEST_F(Hub, APostFromADeliveryWaitsForTheNextTick)
{
    Subscriber* a = Make("A");
    Make("B");
    a->onNotify = [this, a](const int16_t* address, int32_t) {
        // Only address 5 triggers the post. Answering 7 as well would queue another 7 at every
        // delivery, and the queue would never be empty.
        if (*address == 5) {
            const int16_t seven = 7;
            // With true the poster hears its own notification, which is why A:7/4 is expected
            // after the second tick.
            a->PostNotification(&seven, true);
        }
    };
    const int16_t five = 5;
    context->PostNotification(&five, nullptr);
    Tick();
    EXPECT_EQ(log, (Log{"B:5/4", "A:5/4"}));
    EXPECT_EQ(context->GetPendingCount(), 1u);
    log.clear();
    Tick();
    EXPECT_EQ(log, (Log{"B:7/4", "A:7/4"}));
    EXPECT_EQ(context->GetPendingCount(), 0u);
}

TEST_F(Hub, OnlyTheOldestIsDeliveredWhenNotAllAreAskedFor)
{
    Make("A");
    // The loop variable is gone after each pass, yet the delivery must still report 1, so the
    // posted value has to be taken during the call.
    for (int16_t address : {1, 2, 3})
        context->PostNotification(&address, nullptr);
    // With false one entry is delivered, the first posted, and the posts of 2 and 3 stay queued in
    // order.
    context->DeliverPendingNotifications(false);
    EXPECT_EQ(log, (Log{"A:1/4"}));
    EXPECT_EQ(context->GetPendingCount(), 2u);
}

TEST_F(Hub, ABroadcastFromInsideADeliveryLeavesTheOuterSenderExcluded)
{
    // S posts 5; A answers with a broadcast of 6 as its own sender. The
    // delivery of 5 then goes on without telling S.
    Subscriber* s = Make("S");
    // The order of creation matters: B is told first, then A, then S. When A answers, S is
    // therefore still to come in the delivery of 5.
    Subscriber* a = Make("A");
    Make("B");
    // A's broadcast of 6 reaches B and S but not A, since it passes false. If it replaced the
    // excluded sender of the outer delivery, the log would end with a further S:5/4.
    a->onNotify = [a](const int16_t* address, int32_t) {
        if (*address == 5) {
            const int16_t six = 6;
            a->BroadcastNotification(&six, false);
        }
    };
    const int16_t five = 5;
    context->PostNotification(&five, s);
    Tick();
    EXPECT_EQ(log, (Log{"B:5/4", "A:5/4", "B:6/4", "S:6/4"}));
}

TEST_F(Hub, ASenderDestroyedBeforeItsPostIsDeliveredExcludesNobody)
{
    Subscriber* s = Make("S");
    Make("A");
    const int16_t five = 5;
    // The post outlives its sender and stays queued. Who hears it is settled at delivery, so T,
    // registered after the post, is told too, and before A.
    context->PostNotification(&five, s);
    Destroy(s);
    // Another controller may now live where the sender lived: it hears.
    Make("T");
    Tick();
    EXPECT_EQ(log, (Log{"T:5/4", "A:5/4"}));
}

TEST_F(Hub, TicksDeliverNothingWhileTheBusyCountIsRaised)
{
    Make("A");
    const int16_t five = 5, six = 6;
    context->PostNotification(&five, nullptr);
    context->AdjustBusyCount(true);
    EXPECT_FALSE(Tick());
    context->PostNotification(&six, nullptr);
    // Raised twice and lowered once, the count is 1, which still holds the tick back. Ticks resume
    // only when each raise has been matched.
    context->AdjustBusyCount(true);
    context->AdjustBusyCount(false);
    EXPECT_EQ(context->GetBusyCount(), 1);
    EXPECT_FALSE(Tick());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(context->GetPendingCount(), 2u) << "kept for later";
    context->AdjustBusyCount(false);
    EXPECT_TRUE(Tick());
    EXPECT_EQ(log, (Log{"A:5/4", "A:6/4"}));

    // The count is not clamped: a lowering too many leaves it below 0,
    // and the tick runs.
    context->AdjustBusyCount(false);
    // Only a count above 0 stops a tick. From -1 a single raise reaches just 0, so it would not
    // hold the next tick back.
    EXPECT_EQ(context->GetBusyCount(), -1);
    EXPECT_TRUE(Tick());
}

TEST_F(Hub, SelectionListsKeepDuplicatesAndRemoveTheFirstOccurrence)
{
    Subscriber* a = Make("A");
    Subscriber* b = Make("B");
    context->AddSelectable(a);
    context->AddSelectable(a);
    context->RemoveSelectable(a);
    EXPECT_TRUE(context->IsSelectable(a)) << "added twice, removed once";
    // Removing null or a controller that is not in the list changes nothing; A's remaining entry
    // must survive both calls.
    context->RemoveSelectable(nullptr);
    context->RemoveSelectable(b);
    EXPECT_TRUE(context->IsSelectable(a));
    context->RemoveSelectable(a);
    EXPECT_FALSE(context->IsSelectable(a));

    // The frame owners follow the same rule in a list of their own: two adds need two removals,
    // and the null between them does not count as one.
    context->AddSelectionFrameOwner(a);
    context->AddSelectionFrameOwner(a);
    context->RemoveSelectionFrameOwner(a);
    EXPECT_TRUE(context->IsFrameOwner(a));
    context->RemoveSelectionFrameOwner(nullptr);
    context->RemoveSelectionFrameOwner(a);
    EXPECT_FALSE(context->IsFrameOwner(a));
}

TEST_F(Hub, DeselectAllDeselectsEverySelectableAndReturnsAtOnceWhenReentered)
{
    Subscriber* a = Make("A");
    Subscriber* b = Make("B");
    Subscriber* outsider = Make("outsider");
    context->AddSelectable(a);
    context->AddSelectable(b);

    // Selecting goes through the hub: it ends text entry, deselects the other selectable
    // controllers, and takes effect only for a controller that was added as selectable.
    a->SetSelected(true);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(owner.endings, 1) << "selecting ends text entry through the owner";
    EXPECT_EQ(owner.kept, nullptr);
    b->SetSelected(true);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected()) << "exclusive";
    // The refused selection must also leave B selected, so asking for an outsider does not clear
    // the current choice.
    outsider->SetSelected(true);
    EXPECT_FALSE(outsider->IsSelected()) << "not among the selectable ones";
    EXPECT_TRUE(b->IsSelected());

    // The owner's end of text entry leads back into DeselectAll, which
    // returns at once; it also selects A meanwhile, which deselects
    // nobody while the outer run goes on.
    int nested = 0;
    owner.onEnd = [&] {
        ++nested;
        context->DeselectAll();
        // The selection is made on the first call only, so a further end of text entry would not
        // select A again.
        if (nested == 1)
            a->SetSelected(true);
    };
    // The selections above have already raised the counter. Starting from 0, the expected 1 shows
    // that neither the nested DeselectAll nor selecting A ends text entry again.
    owner.endings = 0;
    context->DeselectAll();
    EXPECT_EQ(owner.endings, 1);
    EXPECT_FALSE(b->IsSelected());
    EXPECT_TRUE(a->IsSelected()) << "selected from inside the run, after it deselected A";
}

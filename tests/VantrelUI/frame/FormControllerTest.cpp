// Form controllers without a window: the hub they take when realized, the
// addresses they post, the refresh they keep for when they are shown, and
// the lists of the hub they leave when they go.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/engine/EngineFixture.h"
#include "vgx/src/Controls/LabelControl.h"

#include <gtest/gtest.h>

using FrameTesting::Hub;
using FrameTesting::Log;
using FrameTesting::Subscriber;

TEST_F(Hub, AControllerRealizedOutsideTheLockHasNoHubAndDoesNothingThatNeedsOne)
{
    auto engine = MakeEngine();
    context->SetEngine(engine.get());
    Subscriber* bound = Make("bound");
    EXPECT_EQ(bound->GetContext(), context.get());
    EXPECT_EQ(bound->GetEngine(), engine.get());
    EXPECT_TRUE(bound->IsRegistered());

    // Another editor's hub, which outlives the controller below.
    FrameTesting::RecordingOwner otherOwner;
    GuiContext other(&otherOwner);
    Subscriber loose(log, "loose", 5);
    loose.Realize();
    EXPECT_EQ(loose.GetContext(), nullptr) << "realized after the last unlock";
    EXPECT_EQ(loose.GetEngine(), nullptr);
    loose.Register(4);
    EXPECT_FALSE(loose.IsRegistered());
    loose.PostNotification(nullptr, false);
    loose.BroadcastNotification(nullptr, true);
    EXPECT_EQ(context->GetPendingCount(), 0u);
    EXPECT_TRUE(log.empty());
    loose.AddControl(new OV::VGX::LabelControl);
    loose.EnableSelectionFrame(true);
    loose.HandleClick(20, 20, false, false);
    EXPECT_TRUE(loose.IsSelectionFrameShown()) << "the frame works without a hub";
    loose.SetSelected(true);
    EXPECT_FALSE(loose.IsSelected());

    // Realized again outside the lock, a bound controller keeps its hub.
    bound->Realize();
    EXPECT_EQ(bound->GetContext(), context.get());
    // Realized inside another hub's lock too.
    other.Lock();
    bound->Realize();
    loose.Realize();
    other.Unlock();
    EXPECT_EQ(bound->GetContext(), context.get());
    EXPECT_EQ(loose.GetContext(), &other) << "a controller without hub takes the current one";
    EXPECT_TRUE(other.IsFrameOwner(&loose)) << "its frame, made before, joins the hub's frame owners";
    EXPECT_FALSE(context->IsFrameOwner(&loose));
}

TEST_F(Hub, PostsCarryTheGivenOrTheEditAddressAndIncludeTheSenderOnlyWhenAsked)
{
    const struct {
        const char* name;
        int32_t editAddress;
        bool given;
        bool includeSelf;
        Log heard;
    } cases[] = {
        {"the edit address", 3 * 128 + 5, false, false, {"other:389/4"}},
        {"no edit address posts the multi", -1, false, false, {"other:-1/4"}},
        {"the output section", 8192 + 3, false, true, {"other:8195/4", "self:8195/4"}},
        {"a given address", 77, true, false, {"other:12/4"}},
        {"a given address, the sender included", 77, true, true, {"other:12/4", "self:12/4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Subscriber* self = Make("self", {4}, c.editAddress);
        Subscriber* other = Make("other");
        other->onNotify = [](const int16_t*, int32_t) {};
        self->onNotify = [](const int16_t*, int32_t) {};
        const int16_t twelve = 12;
        self->PostNotification(c.given ? &twelve : nullptr, c.includeSelf);
        Tick();
        EXPECT_EQ(log, c.heard) << "posted";
        log.clear();
        self->BroadcastNotification(c.given ? &twelve : nullptr, c.includeSelf);
        EXPECT_EQ(log, c.heard) << "broadcast";
        log.clear();
        controllers.clear();
    }

    // The duplicate rule: a post that includes its sender is dropped while
    // one for the address waits; one that excludes it is always queued.
    Subscriber* self = Make("self", {4}, 9);
    self->PostNotification(nullptr, false);
    self->PostNotification(nullptr, true);
    EXPECT_EQ(context->GetPendingCount(), 1u);
    self->PostNotification(nullptr, false);
    EXPECT_EQ(context->GetPendingCount(), 2u);
}

TEST_F(Hub, AHiddenControllerRefreshesOnceWhenShownForAnyNumberOfNotifications)
{
    Subscriber* view = Make("view", {4}, 5);
    Subscriber* a = Make("A");
    Subscriber* b = Make("B");
    // Three posts that are no duplicates of each other.
    const int16_t five = 5;
    context->PostNotification(&five, nullptr);
    context->PostNotification(&five, a);
    context->PostNotification(&five, b);
    Tick();
    EXPECT_EQ(view->refreshes, 0) << "hidden";
    EXPECT_TRUE(view->IsRefreshPending());
    view->SetShown(true);
    EXPECT_EQ(view->refreshes, 1);
    EXPECT_FALSE(view->IsRefreshPending());
    view->SetShown(false);
    view->SetShown(true);
    EXPECT_EQ(view->refreshes, 1) << "nothing was asked for meanwhile";

    // Shown, it refreshes on each notification for its address and on no
    // other.
    context->BroadcastNotification(&five, nullptr);
    const int16_t six = 6;
    context->BroadcastNotification(&six, nullptr);
    EXPECT_EQ(view->refreshes, 2);

    // A refresh asked for and then made while shown leaves nothing pending.
    view->SetShown(false);
    context->BroadcastNotification(&five, nullptr);
    EXPECT_TRUE(view->IsRefreshPending());
    view->SetShown(true);
    EXPECT_EQ(view->refreshes, 3);
    view->Refresh();
    EXPECT_EQ(view->refreshes, 4);
    EXPECT_FALSE(view->IsRefreshPending());
}

TEST_F(Hub, ADestroyedControllerLeavesEveryListOfItsHub)
{
    Subscriber* view = Make("view", {0, 4});
    Make("other");
    view->SetSize({100, 40});
    // Removing and making the frame again lists it twice among the owners.
    view->EnableSelectionFrame(true);
    view->EnableSelectionFrame(false);
    EXPECT_EQ(view->GetSelectionFrame(), nullptr);
    EXPECT_EQ(view->FindControl(SelectionFrameId), nullptr) << "the frame control left the form";
    view->EnableSelectionFrame(true);
    view->EnableSelectionFrame(true);
    context->AddSelectable(view);
    context->AddSelectable(view);
    ASSERT_TRUE(context->IsFrameOwner(view));
    Destroy(view);
    EXPECT_FALSE(context->IsFrameOwner(view));
    EXPECT_FALSE(context->IsSelectable(view));
    // Nothing of it is reached any more (the sanitizer would tell).
    context->ClearSelectionFrames();
    context->DeselectAll();
    const int16_t five = 5;
    context->BroadcastNotification(&five, nullptr);
    EXPECT_EQ(log, (Log{"other:5/4"}));
}

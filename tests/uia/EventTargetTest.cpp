/*
 * Checks how events are handed to targets and to the application: what the base classes answer,
 * how a query's answer travels back in its record, what happens when memory runs out in a handler,
 * and when events for the application are dropped. The last test pins the layout of the records.
 */
#include "tests/uia/LayerFixture.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/EventTarget.h"

#include <new>

namespace {
namespace EventTargetTestScope {

using namespace OV::UIA;

class Plain : public EventTarget {};

class Answering : public EventTarget {
public:
    bool OnEvent(int32_t code, void* data) override
    {
        // Everything but the close query goes to the base, which handles nothing.
        if (code != EventCloseQuery)
            return EventTarget::OnEvent(code, data);
        static_cast<PermissionQuery*>(data)->allowed = 0;
        // Refuses without claiming the event.
        return false;
    }
};

class Exhausted : public Application {
public:
    // Stands for any handler that runs out of memory.
    bool OnEvent(int32_t, void*) override { throw std::bad_alloc(); }
};

TEST(EventTarget, TheBaseHandlesNothingAndQueriesKeepTheirPresetAnswer)
{
    Plain plain;
    MouseButtonEvent button{1, 2, 0, 1, 1};
    // One record serves all these codes, as the base never looks at the data.
    for (int32_t code : {EventTimerTick, EventMouseButton, EventKeyDown, EventCommand, EventDragOver,
                         EventApplicationActivated, EventWindowCreated, EventCloseQuery})
        EXPECT_FALSE(plain.HandleEvent(code, &button)) << code;
    PermissionQuery query{1};
    EXPECT_FALSE(plain.HandleEvent(EventCloseQuery, &query));
    EXPECT_EQ(query.allowed, 1);
    Answering answering;
    // The query still holds 1 from the base's turn, so the 0 afterwards can only come from this
    // target.
    EXPECT_FALSE(answering.HandleEvent(EventCloseQuery, &query));
    EXPECT_EQ(query.allowed, 0) << "the sender reads the answer whatever the result";
    EXPECT_EQ(GetWheelDelta(), 120);
}

TEST(EventTarget, ApplicationReportsExhaustedMemoryAndGoesOn)
{
    // Catches the text of the message box so that the test can read it; the presenter is reset
    // below.
    OV::GP::SetMessagePresenter(&layer_fixture::AnswerBox);
    Exhausted application;
    CommandEvent command{5};
    // The exception does not leave HandleEvent: it becomes a message and an unhandled event.
    EXPECT_FALSE(application.HandleEvent(EventCommand, &command));
    EXPECT_EQ(layer_fixture::LastBoxText(), "Out of memory:\nCannot process GUI event!\n");
    OV::GP::SetMessagePresenter(nullptr);
    Application base;
    EXPECT_FALSE(base.HandleEvent(EventCommand, &command));
    EXPECT_TRUE(base.OnStart());
}

// Events meant for the application are dropped while none is registered,
// and never reach one that is registered but unhandled.
TEST(EventTarget, EventsForAnAbsentApplicationAreDropped)
{
    CommandEvent command{7};
    ASSERT_EQ(GetModule(), nullptr);
    EXPECT_FALSE(SendToApplication(EventCommand, &command));
    layer_fixture::OpenModule module;
    ASSERT_TRUE(module.Open());
    // An open module without an application drops the event just as having no module does.
    EXPECT_FALSE(SendToApplication(EventCommand, &command));
    // Allocated with new because the module deletes it later.
    auto* application = new layer_fixture::RecordingApplication;
    application->handleAll = true;
    ASSERT_TRUE(module.SetApplication(application));
    EXPECT_TRUE(SendToApplication(EventCommand, &command));
    EXPECT_EQ(application->codes, std::vector<int32_t>{EventCommand});
    module.DeleteApplication();
    module.Close();
}

// Records keep the widths and order that the widget library reads.
TEST(EventTarget, RecordLayouts)
{
    // Five fields of four bytes each; an added or widened one would move what the reader expects.
    EXPECT_EQ(sizeof(MouseButtonEvent), 20u);
    EXPECT_EQ(offsetof(MouseWheelEvent, delta), 12u);
    EXPECT_EQ(offsetof(KeyEvent, firstPress), 8u);
    EXPECT_EQ(sizeof(KeyUpEvent), 8u);
    EXPECT_EQ(offsetof(SizeLimitsQuery, maxHeight), 16u);
    EXPECT_EQ(sizeof(PermissionQuery), 1u);
}

} // namespace EventTargetTestScope
} // namespace

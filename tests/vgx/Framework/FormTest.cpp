// The form as its controls and its host see it: the list by layer, the
// control timers, event routing from the top down with hover and capture,
// walks that survive handlers changing the list, resizing by anchors, and
// what the form gathers to repaint.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

using FormTesting::Host;
using FormTesting::Log;
using FormTesting::Probe;
using OV::UIA::Rect;
using OV::VGX::Control;
using OV::VGX::Form;

class FormBasics : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override { OV::GP::ExitRegions(); }
};

namespace FormTesting {

inline std::vector<int32_t> Ids(const Form& form)
{
    std::vector<int32_t> ids;
    for (const Control* control : form.GetControls())
        ids.push_back(control->GetId());
    return ids;
}

} // namespace FormTesting

using FormTesting::Ids;

TEST_F(FormBasics, ControlsGoByLayerAndLeaveWithEverythingTheFormKeptOfThem)
{
    Log log;
    Form form;
    for (int32_t id : {1, 2})
        form.AddControl(new Probe(log, "p", {}, id));
    auto* third = new Probe(log, "p", {}, 3);
    form.AddControl(third);
    auto* low = new Probe(log, "p", {}, 4);
    low->SetLayer(0);
    form.AddControl(low);
    auto* high = new Probe(log, "p", {}, 5);
    high->SetLayer(12);
    form.AddControl(high);
    auto* duplicate = new Probe(log, "p", {}, 2);
    form.AddControl(duplicate);
    EXPECT_EQ(Ids(form), (std::vector<int32_t>{4, 1, 2, 3, 2, 5}));
    EXPECT_EQ(form.FindControl(2), duplicate) << "the later of two ids";
    EXPECT_EQ(form.FindControl(9), nullptr);
    EXPECT_FALSE(form.HasOrderChanged()) << "adding does not count as a change of order";

    // A control that leaves takes the capture, the cursor, its timers and
    // its focus with it and leaves its area to repaint.
    Host host;
    form.SetHost(&host);
    form.Realize();
    third->SetRect({10, 10, 20, 20});
    third->focusable = true;
    third->SetFocused(true);
    third->CaptureMouse();
    third->SetCursor(7);
    third->StartTimer(1, 0);
    form.ClearDirty();
    Control* removed = form.RemoveControl(3);
    ASSERT_EQ(removed, third);
    EXPECT_EQ(removed->GetOwner(), nullptr);
    EXPECT_EQ(form.GetCaptureControl(), nullptr);
    EXPECT_EQ(form.GetCursorControl(), nullptr);
    EXPECT_TRUE(form.GetTimers().empty());
    EXPECT_EQ(host.GetCaptureForm(), nullptr);
    EXPECT_EQ(host.GetCursorForm(), nullptr);
    EXPECT_TRUE(form.HasOrderChanged());
    EXPECT_EQ(form.GetDirtyRegion().TestRect(10, 10, 20, 20), OV::GP::Region::Inside);
    delete removed;
    form.DeleteControl(2);
    EXPECT_EQ(Ids(form), (std::vector<int32_t>{4, 1, 2, 5})) << "the first with the id goes";
    form.DeleteControl(42);
    form.RemoveAllControls();
    EXPECT_TRUE(form.GetControls().empty());
    EXPECT_TRUE(form.IsWhollyDirty());
    form.SetHost(nullptr);
}

TEST_F(FormBasics, TimersFireEveryPeriodPlusOneTicksAndSurviveHandlersThatStopThem)
{
    // Ticks (1-based) on which each timer fires over eight ticks.
    struct Case {
        uint32_t period;
        std::vector<int> fired;
    };
    for (const Case& k : std::vector<Case>{{0, {1, 2, 3, 4, 5, 6, 7, 8}}, {2, {3, 6}}, {1, {2, 4, 6, 8}}}) {
        Log log;
        Form form;
        form.Realize();
        auto* probe = new Probe(log, "t");
        form.AddControl(probe);
        probe->StartTimer(5, k.period);
        std::vector<int> fired;
        for (int tick = 1; tick <= 8; ++tick) {
            size_t before = log.size();
            form.HandleEvent(OV::UIA::EventTimerTick, nullptr);
            if (log.size() > before)
                fired.push_back(tick);
        }
        EXPECT_EQ(fired, k.fired) << "period " << k.period;
    }

    // Handlers that stop their own timer, stop the next one, delete a
    // control that has a timer, or start a timer, all within one tick.
    Log log;
    Form form;
    form.Realize();
    auto* a = new Probe(log, "a", {}, 1);
    auto* b = new Probe(log, "b", {}, 2);
    auto* c = new Probe(log, "c", {}, 3);
    for (Probe* probe : {a, b, c}) {
        form.AddControl(probe);
        probe->StartTimer(1, 0);
    }
    a->action = [&](int32_t) {
        a->StopTimer(1);
        b->StopTimer(1);
        a->StartTimer(2, 0);
    };
    c->action = [&](int32_t) { form.DeleteControl(3); };
    form.HandleEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(log, (Log{"a:2", "c:2"}));
    ASSERT_EQ(form.GetTimers().size(), 1u) << "stopped timers are gone once the tick ended";
    EXPECT_EQ(form.GetTimers()[0].timerId, 2);
    log.clear();
    form.HandleEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(log, (Log{"a:2"}));
}

TEST_F(FormBasics, DispatchesNeverTouchAControlThatAHandlerRemoved)
{
    // The top control's handler changes the list; under ASan a visit of a
    // deleted control is caught.
    struct Route {
        const char* name;
        int32_t code;
    };
    OV::UIA::MouseButtonEvent press{5, 5, 0, 1, 1};
    OV::UIA::KeyEvent key{};
    OV::UIA::DragEvent drag{};
    drag.x = drag.y = 5;
    OV::VGX::HintRequest hint{5, 5, {}};
    auto dataOf = [&](int32_t code) -> void* {
        switch (code) {
        case OV::UIA::EventMouseButton: return &press;
        case OV::UIA::EventKeyDown: return &key;
        case OV::UIA::EventDragOver: return &drag;
        case OV::VGX::EventHintRequest: return &hint;
        default: return nullptr;
        }
    };
    // Who hears the event after the top control: a walk goes on with the
    // control that was next and ends when that one left the list; a point
    // dispatch goes on below the called control, or from the top again
    // when the called control left.
    struct Change {
        const char* name;
        std::function<void(Form&)> act;
        Log afterWalk, afterPoint;
    };
    std::vector<Change> changes = {
        {"remove all", [](Form& form) { form.RemoveAllControls(); }, {}, {}},
        {"delete itself", [](Form& form) { form.DeleteControl(3); }, {"m:", "b:"}, {"m:", "b:"}},
        {"delete the next", [](Form& form) { form.DeleteControl(2); }, {}, {"b:"}},
        {"delete the next two",
         [](Form& form) {
             form.DeleteControl(2);
             form.DeleteControl(1);
         },
         {},
         {}},
        {"bring the bottom to the front", [](Form& form) { form.FindControl(1)->BringToFront(); }, {"m:"}, {"m:"}},
    };
    for (const Route& route : std::vector<Route>{{"mouse", OV::UIA::EventMouseButton},
                                                 {"keys", OV::UIA::EventKeyDown},
                                                 {"other", OV::UIA::EventApplicationActivated},
                                                 {"drag over", OV::UIA::EventDragOver},
                                                 {"hint", OV::VGX::EventHintRequest}}) {
        bool pointDispatch = route.code == OV::UIA::EventDragOver || route.code == OV::VGX::EventHintRequest;
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(route.name) + ", " + change.name);
            Log log;
            Form form;
            form.Realize();
            auto* bottom = new Probe(log, "b", {0, 0, 10, 10}, 1);
            auto* middle = new Probe(log, "m", {0, 0, 10, 10}, 2);
            auto* top = new Probe(log, "t", {0, 0, 10, 10}, 3);
            for (Probe* probe : {bottom, middle, top})
                form.AddControl(probe);
            bool once = true;
            top->action = [&](int32_t code) {
                if (code == route.code && once) {
                    once = false;
                    change.act(form);
                }
            };
            form.HandleEvent(route.code, dataOf(route.code));
            Log heard;
            std::string code = ":" + std::to_string(route.code);
            for (const std::string& entry : log) {
                std::string tail = entry.substr(1);
                if (entry[0] != 't' && (tail == code || tail.rfind(code + "@", 0) == 0))
                    heard.push_back(entry.substr(0, 2));
            }
            EXPECT_EQ(heard, pointDispatch ? change.afterPoint : change.afterWalk);
        }
    }
}

TEST_F(FormBasics, APointDispatchVisitsEachControlOnceWhenControlsRaiseThemselves)
{
    // Two overlapping controls that come to the front when asked and
    // decline: each would put the other below itself again.
    OV::UIA::DragEvent drag{};
    drag.x = drag.y = 5;
    OV::VGX::HintRequest hint{5, 5, {}};
    const std::pair<int32_t, void*> events[] = {{OV::UIA::EventDragOver, &drag}, {OV::VGX::EventHintRequest, &hint}};
    for (const auto& [code, data] : events) {
        SCOPED_TRACE(code);
        Log log;
        Form form;
        form.Realize();
        auto* a = new Probe(log, "a", {0, 0, 10, 10}, 1);
        auto* b = new Probe(log, "b", {0, 0, 10, 10}, 2);
        auto* under = new Probe(log, "u", {0, 0, 10, 10}, 3);
        under->SetLayer(1);
        for (Probe* probe : {under, a, b})
            form.AddControl(probe);
        // Bounded, so that a dispatch that keeps going fails instead of
        // running on.
        int calls = 0;
        for (Probe* probe : {a, b})
            probe->action = [&, probe](int32_t) {
                if (++calls < 20)
                    probe->BringToFront();
            };
        EXPECT_FALSE(form.HandleEvent(code, data));
        EXPECT_EQ(log, (Log{"b:" + std::to_string(code), "a:" + std::to_string(code), "u:" + std::to_string(code)}))
            << "each control once, and on below them";
    }
}

namespace FormTesting {

// Says which messages it heard; the first one deletes the form when asked.
class Closer : public OV::VGX::ControlListener {
public:
    Closer(Log& log, const char* name, Form*& form) : log_(log), name_(name), form_(form) {}
    bool OnControlMessage(int32_t, int32_t message, void*) override
    {
        log_.push_back(name_ + ":" + std::to_string(message));
        if (closes)
            delete std::exchange(form_, nullptr);
        return false;
    }
    bool closes = false;

private:
    Log& log_;
    std::string name_;
    Form*& form_;
};

} // namespace FormTesting

TEST_F(FormBasics, AHandlerThatDeletesItsFormEndsEveryWalkOverIt)
{
    // The top control of three deletes the whole form while it handles the
    // event (as an OK button closing its dialog does); under ASan any read
    // of the form or of its controls afterwards is caught.
    OV::UIA::MouseButtonEvent press{5, 5, 0, 1, 1};
    OV::UIA::MouseMoveEvent over{5, 5, 0}, away{50, 50, 0};
    OV::UIA::KeyEvent key{};
    OV::UIA::DragEvent drag{};
    drag.x = drag.y = 5;
    OV::VGX::HintRequest hint{5, 5, {}};
    uint32_t none = 0;
    struct Route {
        const char* name;
        int32_t code;
        void* data;
        int32_t deletesOn;
        // What the top control does before the event: hover, capture, timer.
        std::function<void(Form&, Probe&)> prepare;
    };
    auto hover = [&](Form& form, Probe&) { form.HandleEvent(OV::UIA::EventMouseMove, &over); };
    const Route routes[] = {
        {"press", OV::UIA::EventMouseButton, &press, OV::UIA::EventMouseButton, nullptr},
        {"entering", OV::UIA::EventMouseMove, &over, OV::VGX::EventMouseEntered, nullptr},
        {"leaving the control", OV::UIA::EventMouseMove, &away, OV::VGX::EventMouseLeft, hover},
        {"leaving the form", OV::VGX::EventMouseLeft, &away, OV::VGX::EventMouseLeft, hover},
        {"key", OV::UIA::EventKeyDown, &key, OV::UIA::EventKeyDown, nullptr},
        {"other", OV::UIA::EventApplicationActivated, nullptr, OV::UIA::EventApplicationActivated, nullptr},
        {"drag over", OV::UIA::EventDragOver, &drag, OV::UIA::EventDragOver, nullptr},
        {"hint", OV::VGX::EventHintRequest, &hint, OV::VGX::EventHintRequest, nullptr},
        {"timer", OV::UIA::EventTimerTick, nullptr, OV::UIA::EventTimerTick,
         [](Form&, Probe& top) { top.StartTimer(1, 0); }},
        {"capture cancelled", OV::VGX::EventCaptureCancelled, &none, OV::VGX::EventCaptureCancelled,
         [](Form&, Probe& top) { top.CaptureMouse(); }},
    };
    for (bool byListener : {false, true}) {
        for (const Route& route : routes) {
            SCOPED_TRACE(std::string(route.name) + (byListener ? ", by a listener" : ""));
            Log log;
            Form* form = new Form;
            form->Realize();
            auto* top = new Probe(log, "t", {0, 0, 10, 10}, 3);
            for (Probe* probe : {new Probe(log, "b", {0, 0, 10, 10}, 1), new Probe(log, "m", {0, 0, 10, 10}, 2), top}) {
                form->AddControl(probe);
                probe->StartTimer(1, 0);
            }
            FormTesting::Closer closer(log, "first", form), later(log, "later", form);
            closer.closes = true;
            top->AddListener(&closer);
            top->AddListener(&later);
            if (route.prepare)
                route.prepare(*form, *top);
            top->action = [&, top](int32_t code) {
                if (code != route.deletesOn)
                    return;
                if (byListener)
                    top->NotifyListeners(OV::VGX::MessagePair, nullptr, false);
                else
                    delete std::exchange(form, nullptr);
            };
            log.clear();
            form->HandleEvent(route.code, route.data);
            EXPECT_EQ(form, nullptr);
            delete form;
            // What was heard from the deleting call on.
            std::string deleting = "t:" + std::to_string(route.deletesOn);
            auto at = std::find_if(log.begin(), log.end(), [&](const std::string& entry) {
                return entry == deleting || entry.rfind(deleting + "@", 0) == 0;
            });
            ASSERT_NE(at, log.end());
            Log after(at + 1, log.end());
            EXPECT_EQ(after, byListener ? Log{"first:" + std::to_string(OV::VGX::MessagePair)} : Log{})
                << "nothing is heard once the form is gone";
        }
    }
}

TEST_F(FormBasics, TheMouseGoesToTheTopControlsAndHoverFollowsIt)
{
    Log log;
    Host host(&log);
    Form form;
    form.SetHost(&host);
    form.Realize();
    auto* a = new Probe(log, "A", {0, 0, 10, 10}, 1);
    auto* b = new Probe(log, "B", {10, 0, 20, 10}, 2);
    auto* hidden = new Probe(log, "H", {20, 0, 30, 10}, 3);
    for (Probe* probe : {a, b, hidden})
        form.AddControl(probe);
    hidden->SetVisible(false);
    log.clear();

    OV::UIA::MouseMoveEvent move{5, 5, 0};
    form.HandleEvent(OV::UIA::EventMouseMove, &move);
    move.x = 15;
    form.HandleEvent(OV::UIA::EventMouseMove, &move);
    EXPECT_EQ(log, (Log{"A:1001@5,5", "A:1003@5,5", "B:1001@15,5", "A:1004@15,5", "B:1003@15,5"}));
    EXPECT_EQ(form.GetHoverControl(), b);

    // An invisible control still hears the mouse; drops and hints pass it.
    log.clear();
    move.x = 25;
    form.HandleEvent(OV::UIA::EventMouseMove, &move);
    EXPECT_EQ(log, (Log{"H:1001@25,5", "B:1004@25,5", "H:1003@25,5"}));
    log.clear();
    OV::UIA::DragEvent drag{};
    drag.x = 25;
    drag.y = 5;
    EXPECT_FALSE(form.HandleEvent(OV::UIA::EventDragOver, &drag));
    OV::VGX::HintRequest hint{25, 5, {}};
    EXPECT_FALSE(form.HandleEvent(OV::VGX::EventHintRequest, &hint));
    EXPECT_TRUE(log.empty());

    // The capture control hears every press, move and wheel; hover stays.
    a->CaptureMouse();
    EXPECT_EQ(host.GetCaptureForm(), &form);
    log.clear();
    OV::UIA::MouseWheelEvent wheel{15, 5, 0, 120};
    form.HandleEvent(OV::UIA::EventMouseWheel, &wheel);
    EXPECT_EQ(log, (Log{"A:1002@15,5"}));
    EXPECT_EQ(form.GetHoverControl(), hidden);
    // Cancelling the capture tells the control, then ends it at the host.
    log.clear();
    uint32_t none = 0;
    EXPECT_TRUE(form.HandleEvent(OV::VGX::EventCaptureCancelled, &none));
    EXPECT_EQ(log, (Log{"A:100001"}));
    EXPECT_EQ(form.GetCaptureControl(), nullptr);
    EXPECT_EQ(host.GetCaptureForm(), nullptr);

    // Leaving the form: the hover control hears it and the cursor resets.
    b->SetCursor(3);
    log.clear();
    form.HandleEvent(OV::VGX::EventMouseLeft, &move);
    EXPECT_EQ(log, (Log{"H:1004@25,5"}));
    EXPECT_EQ(form.GetHoverControl(), nullptr);
    EXPECT_EQ(form.GetCursorControl(), nullptr);
    EXPECT_EQ(host.GetCursorForm(), nullptr);

    // Keys go from the top down to the first visible, enabled control that
    // takes them; other codes reach disabled controls too.
    a->answer = true;
    b->SetEnabled(false);
    log.clear();
    OV::UIA::KeyEvent key{};
    EXPECT_TRUE(form.HandleEvent(OV::UIA::EventKeyDown, &key));
    EXPECT_EQ(log, (Log{"A:1100"}));
    log.clear();
    EXPECT_TRUE(form.HandleEvent(OV::UIA::EventApplicationActivated, nullptr));
    EXPECT_EQ(log, (Log{"B:10000", "A:10000"}));
    form.SetHost(nullptr);
}

TEST_F(FormBasics, AResizableFormKeepsItsMinimumAndMovesControlsByTheirAnchors)
{
    // The form goes from 300 × 200 to 200 × 100 (asked 150 × 80); a control
    // at (100, 50, 200, 150) moves by its anchor.
    struct Case {
        uint32_t anchor;
        Rect after;
    };
    for (const Case& k : std::vector<Case>{{0x00, {100, 50, 200, 150}},
                                           {0x01, {100, 50, 100, 150}},
                                           {0x02, {0, 50, 100, 150}},
                                           {0x03, {50, 50, 150, 150}},
                                           {0x12, {0, 50, 100, 50}},
                                           {0x20, {100, -50, 200, 50}},
                                           {0x30, {100, 0, 200, 100}},
                                           {0x44, {100, 50, 200, 150}}}) {
        SCOPED_TRACE(k.anchor);
        Log log;
        Form form;
        form.Realize();
        auto* probe = new Probe(log, "p", {100, 50, 200, 150});
        probe->anchor = k.anchor;
        form.AddControl(probe);
        form.SetResizable(true, {200, 100});
        form.SetSize({150, 80});
        EXPECT_EQ(form.GetSize(), (OV::UIA::Size{200, 100}));
        EXPECT_EQ(probe->GetRect(), k.after);
        EXPECT_TRUE(form.IsWhollyDirty());
    }
    // Not resizable: stored as given, controls stay.
    Log log;
    Form form;
    auto* probe = new Probe(log, "p", {100, 50, 200, 150});
    probe->anchor = 0x22;
    form.AddControl(probe);
    form.SetSize({-5, 10});
    EXPECT_EQ(form.GetSize(), (OV::UIA::Size{-5, 10}));
    EXPECT_EQ(probe->GetRect(), (Rect{100, 50, 200, 150}));
    OV::GP::Region area;
    EXPECT_TRUE(form.GetDirtyArea(area, 0)) << "wholly dirty";
    EXPECT_TRUE(area.IsEmpty()) << "a side below 1 gives an empty area";
}

TEST_F(FormBasics, TheDirtyAreaIsTheGatheredRegionAndTheDirtyVisibleControls)
{
    Log log;
    Form form;
    form.Realize();
    auto* a = new Probe(log, "a", {0, 0, 10, 10});
    auto* b = new Probe(log, "b", {20, 0, 30, 10});
    form.AddControl(a);
    form.AddControl(b);
    OV::GP::Region area;
    ASSERT_TRUE(form.GetDirtyArea(area, 0));
    EXPECT_EQ(area.TestRect(0, 0, 300, 200), OV::GP::Region::Inside) << "first the whole form";
    EXPECT_FALSE(form.GetDirtyArea(area, 0)) << "and then nothing";

    b->Invalidate(4);
    form.InvalidateRect({50, 50, 60, 60});
    form.InvalidateRect({70, 70, 70, 80});
    ASSERT_TRUE(form.GetDirtyArea(area, 0));
    EXPECT_EQ(area.Count(), 2);
    EXPECT_EQ(area.TestRect(20, 0, 30, 10), OV::GP::Region::Inside);
    EXPECT_EQ(area.TestRect(50, 50, 60, 60), OV::GP::Region::Inside);
    EXPECT_EQ(area.TestRect(0, 0, 10, 10), OV::GP::Region::Outside);
    EXPECT_EQ(b->dirtyMask, 0u);

    // An invisible control keeps its mask and adds nothing.
    a->Invalidate(0);
    a->SetVisible(false);
    form.GetDirtyArea(area, 0);
    EXPECT_EQ(a->dirtyMask, 0xFFFFu);
    EXPECT_EQ(area.TestRect(0, 0, 10, 10), OV::GP::Region::Inside) << "its area, left uncovered";
}

TEST_F(FormBasics, FocusRequestsGoToTheHostAndAFocusedControlGivesItBackWhenItLeaves)
{
    Log log;
    Host host(&log);
    Form form;
    form.SetHost(&host);
    form.Realize();
    auto* field = new Probe(log, "f", {0, 0, 10, 10}, 1);
    field->focusable = true;
    auto* plain = new Probe(log, "p", {20, 0, 30, 10}, 2);
    form.AddControl(field);
    form.AddControl(plain);

    // A left press asks for the focus for a focusable control, and takes
    // it away otherwise; a release asks nothing.
    struct Case {
        int32_t x, button, action;
        Log host;
    };
    for (const Case& k : std::vector<Case>{{5, 1, 1, {"host:focus"}},
                                           {25, 1, 1, {"host:unfocus"}},
                                           {5, 1, 2, {}},
                                           {5, 2, 1, {}},
                                           {5, 1, 3, {"host:focus"}}}) {
        log.clear();
        OV::UIA::MouseButtonEvent press{k.x, 5, 0, k.button, k.action};
        form.HandleEvent(OV::UIA::EventMouseButton, &press);
        Log asked;
        for (const std::string& entry : log)
            if (entry.rfind("host:", 0) == 0)
                asked.push_back(entry);
        EXPECT_EQ(asked, k.host) << k.x << " " << k.button << " " << k.action;
    }
    EXPECT_EQ(host.focusControl, field);

    // A focused control that is unrealized, removed or deleted with all
    // the others gives the focus back.
    field->SetFocused(true);
    log.clear();
    form.Unrealize();
    EXPECT_EQ(log, (Log{"host:unfocus"}));
    form.Realize();
    log.clear();
    form.RemoveAllControls();
    EXPECT_EQ(log, (Log{"host:unfocus"}));
    EXPECT_EQ(host.focusControl, nullptr);
    EXPECT_EQ(form.SetKeyReceiver(nullptr, true), true) << "the host's answer";
    form.SetHost(nullptr);
}

// The form manager as the host of its forms: placements and extent, events
// routed to the form under the point in its own coordinates, hover, capture
// and cursor forms, dropped re-entrant ticks, forms removed (also while
// they handle an event), a full manager, and searches by tag.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

using FormTesting::Host;
using FormTesting::Log;
using FormTesting::LoggedForm;
using FormTesting::Probe;
using OV::UIA::Rect;
using OV::UIA::Size;
using OV::VGX::Control;
using OV::VGX::Form;
using OV::VGX::FormEntry;

// The fixture brackets each test with the set-up and release of the region code. Hosts and forms
// are locals of the test bodies, so they are gone before TearDown runs.
class FormManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override { OV::GP::ExitRegions(); }
    // A form without an entry gives -1 on all sides, a rectangle that no test expects, so a
    // missing placement fails the comparison instead of reading through null.
    static Rect Placement(const Host& host, const Form* form)
    {
        const FormEntry* entry = host.GetEntry(form);
        return entry != nullptr ? Rect{entry->left, entry->top, entry->right, entry->bottom} : Rect{-1, -1, -1, -1};
    }
};

namespace FormTesting {

// A form that says when it is deleted.
class CountedForm : public LoggedForm {
public:
    CountedForm(Log& log, const char* name, int& deleted) : LoggedForm(log, name), deleted_(deleted) {}
    ~CountedForm() override { ++deleted_; }

private:
    int& deleted_;
};

// A control that embeds a form manager, as a sub-form does.
class Embedding : public Control {
public:
    explicit Embedding(OV::VGX::FormManager* inner) : inner_(inner) {}
    OV::VGX::FormManager* GetSubFormManager() override { return inner_; }

private:
    OV::VGX::FormManager* inner_;
};

class Tagged : public Control {
public:
    explicit Tagged(int32_t tag) { SetTag(tag); }
};

} // namespace FormTesting

using FormTesting::CountedForm;

TEST_F(FormManagerTest, FormsBelowEachOtherMakeTheExtentAndTheFirstPlacedGetsTheOverlap)
{
    Log log;
    Host host;
    LoggedForm tall(log, "T"), low(log, "L"), hidden(log, "H");
    tall.SetSize({300, 200});
    low.SetSize({300, 100});
    hidden.SetSize({500, 500});
    // The result is the number of placed forms, and a hidden form counts there although it adds
    // nothing to the extent.
    EXPECT_EQ(host.AddFormBelow(&hidden, false), 1u);
    EXPECT_EQ(host.AddFormBelow(&tall, true), 2u);
    EXPECT_EQ(host.AddFormBelow(&low, true), 3u);
    EXPECT_EQ(Placement(host, &tall), (Rect{0, 0, 300, 200})) << "hidden forms do not count";
    EXPECT_EQ(Placement(host, &low), (Rect{0, 200, 300, 300}));
    // The larger width, and 200 + 100 for the height. The hidden 500 x 500 form, though placed
    // first, neither widens the extent nor pushes the others down.
    EXPECT_EQ(host.GetExtent(), (Size{300, 300}));
    EXPECT_EQ(tall.GetHost(), &host);
    EXPECT_TRUE(tall.IsShown());
    EXPECT_FALSE(hidden.IsShown());

    // An overlapping placement: the form placed first gets the press, in
    // its own coordinates.
    LoggedForm over(log, "O");
    // Given by its edges, so it covers x from 100 to 400 and y from 150 to 250, across parts of
    // both forms below each other. The extent grows to 400 in width only.
    host.AddForm(&over, 100, 150, 400, 250, true);
    EXPECT_EQ(host.GetExtent(), (Size{400, 300}));
    log.clear();
    // Inside both the tall form and the overlapping one; the tall form was placed earlier and
    // wins.
    OV::UIA::MouseButtonEvent press{150, 180, 0, 1, 1};
    host.HandleEvent(OV::UIA::EventMouseButton, &press);
    // An entry reads name, event code and, for mouse events, the point as the form saw it. This
    // form starts at the origin, so its point is unchanged.
    EXPECT_EQ(log, (Log{"T:1000@150,180"}));
    EXPECT_EQ(press.x, 150) << "the record is put back";
    press.x = 350;
    press.y = 210;
    log.clear();
    host.HandleEvent(OV::UIA::EventMouseButton, &press);
    // Past the 300 wide forms, so only the overlapping one is left. Its origin (100, 150) is taken
    // off: 350 - 100 = 250 and 210 - 150 = 60.
    EXPECT_EQ(log, (Log{"O:1000@250,60"}));
    press.x = 450;
    EXPECT_FALSE(host.HandleEvent(OV::UIA::EventMouseButton, &press)) << "no form there";

    // A drag over the forms is asked of the form under its point, in the
    // form's coordinates.
    OV::UIA::DragEvent drag{};
    drag.x = 350;
    drag.y = 210;
    log.clear();
    host.HandleEvent(OV::UIA::EventDragOver, &drag);
    EXPECT_EQ(log, (Log{"O:1300"}));
    // The point was shifted for the form and must be shifted back, since the caller still owns the
    // record.
    EXPECT_EQ(drag.x, 350);

    // Moving and resizing a placement.
    host.MoveForm(&low, {10, 20});
    // Moving keeps the size: 10 + 300 = 310 and 20 + 100 = 120.
    EXPECT_EQ(Placement(host, &low), (Rect{10, 20, 310, 120}));
    // Resizing keeps the corner at (10, 20), so the far edges become 60 and 80. The form's own
    // size is changed along with its placement.
    EXPECT_TRUE(host.ResizeForm(&low, 50, 60));
    EXPECT_EQ(Placement(host, &low), (Rect{10, 20, 60, 80}));
    EXPECT_EQ(low.GetSize(), (Size{50, 60}));
    LoggedForm stranger(log, "S");
    EXPECT_FALSE(host.ResizeForm(&stranger, 5, 5));
    Rect rect{1, 2, 3, 4};
    // Adds the placement's corner (10, 20) to all four edges; ManagerPointToForm below takes it
    // off again.
    host.FormRectToManager(&low, rect);
    EXPECT_EQ(rect, (Rect{11, 22, 13, 24}));
    OV::UIA::Point point{11, 22};
    host.ManagerPointToForm(&low, point);
    EXPECT_EQ(point, (OV::UIA::Point{1, 2}));
    host.ManagerPointToForm(&stranger, point);
    EXPECT_EQ(point, (OV::UIA::Point{1, 2})) << "unchanged for a form that is not placed";
    host.RemoveAllForms();
}

TEST_F(FormManagerTest, FormsAtTheEndsOfTheCoordinateRangeArePlacedAndFoundWithoutOverflow)
{
    // A form record may give any 32-bit size: a form nearly 2^31 high, and
    // one placed below it whose bottom lies past the range.
    constexpr int32_t tallHeight = 0x7FFFFFF0;
    Log log;
    Host host;
    LoggedForm tall(log, "T"), below(log, "B");
    tall.SetSize({300, tallHeight});
    below.SetSize({300, 200});
    EXPECT_EQ(host.AddFormBelow(&tall, true), 1u);
    EXPECT_EQ(host.AddFormBelow(&below, true), 2u);
    // The sum is made unsigned, because overflow of a signed sum is undefined. 2147483632 + 200
    // passes the range and becomes -2147483464, the bottom the manager must store.
    const int32_t wrappedBottom = int32_t(uint32_t(tallHeight) + 200u);
    EXPECT_EQ(Placement(host, &below), (Rect{0, tallHeight, 300, wrappedBottom}));
    // The form's size still matches its placement, even though the bottom edge is now below zero
    // as a number, so nothing may change.
    host.SyncFormSize(&below);
    EXPECT_EQ(Placement(host, &below), (Rect{0, tallHeight, 300, wrappedBottom})) << "the size is the placement's";
    below.SetSize({300, 100});
    host.SyncFormSize(&below);
    EXPECT_EQ(Placement(host, &below), (Rect{0, tallHeight, 300, int32_t(uint32_t(tallHeight) + 100u)}));
    // The last row of the tall form: its bottom edge is not part of it.
    EXPECT_EQ(host.FormAt({10, tallHeight - 1}), &tall);
    EXPECT_EQ(host.FormAt({10, tallHeight + 5}), nullptr) << "a placement past the range holds no point";
    EXPECT_EQ(host.FormAt({10, -5}), nullptr);

    // Shifts by the origin hold at the ends of the range.
    Rect rect{-10, -20, 300, 200};
    host.FormRectToManager(&below, rect);
    // The top is 2147483632 - 20 and fits. The bottom would be 2147483832 and stops at the largest
    // value instead of turning negative.
    EXPECT_EQ(rect, (Rect{-10, tallHeight - 20, 300, INT32_MAX}));
    OV::UIA::Point point{5, 100};
    host.FormPointToManager(&below, point);
    EXPECT_EQ(point, (OV::UIA::Point{5, INT32_MAX}));
    point = {5, -100};
    host.ManagerPointToForm(&below, point);
    // -100 - 2147483632 is below the range and stops at its lower end.
    EXPECT_EQ(point, (OV::UIA::Point{5, INT32_MIN}));

    // A press far above the form that holds the capture reaches it at the
    // end of the range.
    below.Realize();
    auto* grabber = new Probe(log, "g", {0, 0, 10, 10});
    below.AddControl(grabber);
    // The control's capture also makes its form the capture form of the host, so the press below
    // skips the search for a form under the point.
    grabber->CaptureMouse();
    log.clear();
    OV::UIA::MouseButtonEvent press{5, -100, 0, 1, 1};
    host.HandleEvent(OV::UIA::EventMouseButton, &press);
    // The shifted y would be -2147483732 and is held at the lower end. The form hears the press
    // first and hands it to the control with the same point.
    EXPECT_EQ(log, (Log{"B:1000@5,-2147483648", "g:1000@5,-2147483648"}));
    host.RemoveAllForms();
}

TEST_F(FormManagerTest, MovingBetweenFormsLeavesOneAndEntersTheOtherInTheirOwnCoordinates)
{
    Log log;
    Host host;
    LoggedForm a(log, "A"), b(log, "B");
    a.SetSize({100, 100});
    b.SetSize({100, 100});
    host.AddForm(&a, 0, 0, 100, 100, true);
    host.AddForm(&b, 100, 0, 200, 100, true);
    // Puts the hover on the first form, so that the next move has a form to leave.
    OV::UIA::MouseMoveEvent move{50, 50, 0};
    host.HandleEvent(OV::UIA::EventMouseMove, &move);
    EXPECT_EQ(host.GetHoverForm(), &a);
    log.clear();
    move.x = 130;
    host.HandleEvent(OV::UIA::EventMouseMove, &move);
    // The order matters: the old form is left before the new one is entered, and then the move
    // itself arrives. Each form gets its own coordinates, so 130 stays 130 for the first and is 30
    // for the second, which starts at 100.
    EXPECT_EQ(log, (Log{"A:1004@130,50", "B:1003@30,50", "B:1001@30,50"}));
    EXPECT_EQ(host.GetHoverForm(), &b);

    // A hint goes to the hover form, with the point made relative to it.
    OV::VGX::HintRequest hint{150, 10, {}};
    log.clear();
    host.HandleEvent(OV::VGX::EventHintRequest, &hint);
    EXPECT_EQ(log, (Log{"B:100003"}));
    // The shift for the form is undone here as well.
    EXPECT_EQ(hint.x, 150);

    // The capture form gets every mouse event; hover is not tracked.
    a.Realize();
    auto* grabber = new Probe(log, "g", {0, 0, 10, 10});
    a.AddControl(grabber);
    grabber->CaptureMouse();
    EXPECT_EQ(host.GetCaptureForm(), &a);
    log.clear();
    move.x = 160;
    host.HandleEvent(OV::UIA::EventMouseMove, &move);
    // The point lies over the second form, yet the move goes to the one with the capture, in that
    // form's coordinates and so beyond its width of 100.
    EXPECT_EQ(log, (Log{"A:1001@160,50", "g:1001@160,50"}));
    EXPECT_EQ(host.GetHoverForm(), &b);
    // Cancelled: every form hears it and the capture ends.
    log.clear();
    uint32_t none = 0;
    EXPECT_TRUE(host.HandleEvent(OV::VGX::EventCaptureCancelled, &none));
    // The event reaches the form without the capture too, unlike a mouse event.
    EXPECT_EQ(log, (Log{"A:100001", "g:100001", "B:100001"}));
    EXPECT_EQ(host.GetCaptureForm(), nullptr);
    // The form's own record of the capturing control must be cleared along with the host's, or the
    // two would disagree.
    EXPECT_EQ(a.GetCaptureControl(), nullptr);
    host.RemoveAllForms();
}

TEST_F(FormManagerTest, KeysStopAtTheFirstFormThatTakesThemAndATickDuringATickIsDropped)
{
    Log log;
    Host host;
    LoggedForm a(log, "A"), b(log, "B"), hidden(log, "H");
    host.AddFormBelow(&a, true);
    host.AddFormBelow(&hidden, false);
    host.AddFormBelow(&b, true);
    auto* taker = new Probe(log, "k");
    // Makes the control report events as taken, which is what stops the key before the second
    // shown form.
    taker->answer = true;
    a.AddControl(taker);
    OV::UIA::KeyEvent key{};
    log.clear();
    EXPECT_TRUE(host.HandleEvent(OV::UIA::EventKeyDown, &key));
    EXPECT_EQ(log, (Log{"A:1100", "k:1100"}));
    log.clear();
    // The same control answers true again, but this event is a broadcast and an answer does not
    // end it. The hidden form between the two is passed over.
    EXPECT_TRUE(host.HandleEvent(OV::UIA::EventApplicationActivated, nullptr));
    EXPECT_EQ(log, (Log{"A:10000", "k:10000", "B:10000"})) << "other events reach every shown form";

    // A form that, while ticking, makes the manager tick again: the inner
    // tick reaches no form.
    int inner = 0;
    a.action = [&](int32_t code) {
        // The counter limits the nesting to one level, should the inner tick get through. It also
        // counts the ticks this form hears, so 1 at the end means that the inner one was dropped.
        if (code == OV::UIA::EventTimerTick && inner++ == 0)
            host.HandleEvent(OV::UIA::EventTimerTick, nullptr);
    };
    log.clear();
    EXPECT_TRUE(host.HandleEvent(OV::UIA::EventTimerTick, nullptr));
    // The second form still gets its tick from the outer round after the nested attempt.
    EXPECT_EQ(log, (Log{"A:2", "B:2"}));
    EXPECT_EQ(inner, 1);
    host.RemoveAllForms();
}

TEST_F(FormManagerTest, RemovedFormsAreForgottenEverywhereAndDeletedWhenOwned)
{
    Log log;
    int deleted = 0;
    {
        // The host has a scope of its own, so that its destructor runs before the last check of
        // the counter.
        Host host;
        host.SetOwnsForms(true);
        auto* a = new CountedForm(log, "A", deleted);
        auto* b = new CountedForm(log, "B", deleted);
        auto* c = new CountedForm(log, "C", deleted);
        for (Form* form : {static_cast<Form*>(a), static_cast<Form*>(b), static_cast<Form*>(c)}) {
            form->SetSize({100, 100});
            host.AddFormBelow(form, true);
        }
        // Hover, capture and cursor on the form that goes.
        OV::UIA::MouseMoveEvent move{10, 110, 0};
        host.HandleEvent(OV::UIA::EventMouseMove, &move);
        host.SetCaptureForm(b);
        host.SetCursorForm(b, 5);
        // The manager owns its forms, so this also deletes the form; its pointer is not to be used
        // afterwards.
        host.RemoveForm(b);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(host.GetCount(), 2u);
        EXPECT_EQ(host.GetHoverForm(), nullptr);
        EXPECT_EQ(host.GetCaptureForm(), nullptr);
        EXPECT_EQ(host.GetCursorForm(), nullptr);
        // The gap stays empty. The third form moves up in the list but keeps its place on the
        // surface.
        EXPECT_EQ(host.FormAt({10, 110}), nullptr);
        EXPECT_EQ(host.GetForm(1), c) << "later entries move up";

        // A form that removes the other while they hear a broadcast: the
        // removed one is not visited.
        a->action = [&](int32_t code) {
            // Deletes the third form while the manager is still going through its list, so the
            // manager must not go on with an entry it looked up before.
            if (code == OV::UIA::EventApplicationActivated)
                host.RemoveForm(c);
        };
        log.clear();
        host.HandleEvent(OV::UIA::EventApplicationActivated, nullptr);
        EXPECT_EQ(log, (Log{"A:10000"}));
        EXPECT_EQ(deleted, 2);
        // The action names a form that is already deleted, so it is taken away before the host's
        // destructor runs.
        a->action = nullptr;
    }
    EXPECT_EQ(deleted, 3) << "the manager deletes the forms it owns";

    // Without owning: the forms stay, leave the manager and are not
    // recorded anywhere.
    Host host;
    LoggedForm a(log, "A");
    host.AddFormBelow(&a, true);
    a.Realize();
    auto* grabber = new Probe(log, "g", {0, 0, 10, 10});
    a.AddControl(grabber);
    grabber->CaptureMouse();
    grabber->SetCursor(9);
    EXPECT_EQ(host.GetCaptureForm(), &a);
    EXPECT_EQ(host.GetCursorForm(), &a);
    host.RemoveAllForms();
    EXPECT_EQ(host.GetCount(), 0u);
    EXPECT_EQ(host.GetCaptureForm(), nullptr);
    EXPECT_EQ(host.GetCursorForm(), nullptr);
    EXPECT_EQ(a.GetHost(), nullptr);
}

TEST_F(FormManagerTest, AFormThatLetsGoOfItsControlsGivesUpTheCaptureAndTheCursorAtItsHost)
{
    // Three ways in which a form loses its controls. In the last one loading fails, and the
    // capture and the cursor must be given up all the same.
    const std::pair<const char*, std::function<void(Form&)>> cases[] = {
        {"remove all controls", [](Form& form) { form.RemoveAllControls(); }},
        {"unrealize", [](Form& form) { form.Unrealize(); }},
        {"load a form that is not there", [](Form& form) { form.LoadFromResource(1); }},
    };
    for (const auto& [name, letGo] : cases) {
        SCOPED_TRACE(name);
        Log log;
        Host host;
        LoggedForm a(log, "A"), b(log, "B");
        a.SetSize({100, 100});
        b.SetSize({100, 100});
        host.AddFormBelow(&a, true);
        host.AddFormBelow(&b, true);
        a.Realize();
        auto* grabber = new Probe(log, "g", {0, 0, 10, 10});
        a.AddControl(grabber);
        grabber->CaptureMouse();
        grabber->SetCursor(9);
        ASSERT_EQ(host.GetCaptureForm(), &a);
        ASSERT_EQ(host.GetCursorForm(), &a);
        // The control that held the capture may be gone after this, so the checks ask the form and
        // the host instead.
        letGo(a);
        EXPECT_EQ(a.GetCaptureControl(), nullptr);
        EXPECT_EQ(host.GetCaptureForm(), nullptr);
        EXPECT_EQ(host.GetCursorForm(), nullptr);
        // The form below hears the mouse again.
        log.clear();
        OV::UIA::MouseMoveEvent move{10, 150, 0};
        host.HandleEvent(OV::UIA::EventMouseMove, &move);
        // The y of 150 is 50 in the second form, which starts at 100. Had the capture stayed
        // behind, the first form would have received the move.
        EXPECT_EQ(log, (Log{"B:1003@10,50", "B:1001@10,50"}));
        host.RemoveAllForms();
    }
}

namespace FormTesting {

// Deletes the form it is given when its control reports a choice.
class FormDeleter : public OV::VGX::ControlListener {
public:
    explicit FormDeleter(Form*& form) : form_(form) {}
    bool OnControlMessage(int32_t, int32_t, void*) override
    {
        // The pointer is cleared before the destructor runs, so a second message finds null, and
        // deleting null does nothing.
        delete std::exchange(form_, nullptr);
        return true;
    }

private:
    Form*& form_;
};

} // namespace FormTesting

TEST_F(FormManagerTest, ADeletedFormLeavesItsManagerFirst)
{
    Log log;
    // This host writes to the log too, which is how the return of the focus can be seen below.
    Host host(&log);
    auto* a = new LoggedForm(log, "A");
    LoggedForm b(log, "B");
    for (Form* form : {static_cast<Form*>(a), static_cast<Form*>(&b)}) {
        form->SetSize({100, 100});
        host.AddFormBelow(form, true);
        form->Realize();
    }
    auto* grabber = new Probe(log, "g", {0, 0, 10, 10});
    a->AddControl(grabber);
    // Marks the control as having the focus, so that deleting its form has a focus to give back.
    grabber->focused = true;
    OV::UIA::MouseMoveEvent move{5, 5, 0};
    host.HandleEvent(OV::UIA::EventMouseMove, &move);
    grabber->CaptureMouse();
    grabber->SetCursor(4);
    ASSERT_EQ(host.GetHoverForm(), a);
    log.clear();
    // No removal comes first: the form's destructor must clear the entry, hover, capture, cursor
    // and focus by itself.
    delete a;
    EXPECT_EQ(host.GetCount(), 1u);
    EXPECT_EQ(host.GetForm(0), &b);
    EXPECT_EQ(host.GetEntry(a), nullptr);
    EXPECT_EQ(host.FormAt({5, 5}), nullptr);
    EXPECT_EQ(host.GetHoverForm(), nullptr);
    EXPECT_EQ(host.GetCaptureForm(), nullptr);
    EXPECT_EQ(host.GetCursorForm(), nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "host:unfocus"), log.end()) << "the focused control gives it back";

    // A button's listener that closes its form from a press sent through
    // the manager; under ASan nothing of the form is read afterwards.
    Form* dialog = new Form;
    dialog->SetSize({50, 50});
    host.AddForm(dialog, 200, 0, 250, 50, true);
    dialog->Realize();
    auto* ok = new Probe(log, "ok", {0, 0, 50, 50});
    dialog->AddControl(ok);
    FormTesting::FormDeleter closer(dialog);
    ok->AddListener(&closer);
    // The form is deleted while this press is still on its way through the manager, the form and
    // the control. Each of them has to return without touching the form again.
    ok->action = [ok](int32_t code) {
        if (code == OV::UIA::EventMouseButton)
            ok->NotifyListeners(OV::VGX::MessagePair, nullptr, false);
    };
    OV::UIA::MouseButtonEvent press{210, 10, 0, 1, 1};
    host.HandleEvent(OV::UIA::EventMouseButton, &press);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(host.GetCount(), 1u);
    // The record belongs to the caller, so its point is restored even though the form it was
    // shifted for no longer exists.
    EXPECT_EQ(press.x, 210);
    move.x = 220;
    // The point is where the deleted form was, and nothing may answer there.
    EXPECT_FALSE(host.HandleEvent(OV::UIA::EventMouseMove, &move));
    host.RemoveAllForms();
}

TEST_F(FormManagerTest, AFullManagerRefusesOneFormMore)
{
    Log log;
    Host host;
    std::vector<std::unique_ptr<LoggedForm>> forms;
    // Fills the manager to its limit, which the checks below take to be 128. Each call returns the
    // new number of forms.
    for (uint32_t i = 0; i < OV::VGX::MaxPlacedForms; ++i) {
        forms.push_back(std::make_unique<LoggedForm>(log, "f"));
        forms.back()->SetSize({10, 10});
        EXPECT_EQ(host.AddFormBelow(forms.back().get(), true), i + 1);
    }
    LoggedForm extra(log, "x");
    // A refusal leaves the number as it was, so a caller sees it by the unchanged count rather
    // than by a special value.
    EXPECT_EQ(host.AddFormBelow(&extra, true), 128u);
    EXPECT_EQ(host.AddForm(&extra, 0, 0, 5, 5, true), 128u);
    EXPECT_EQ(host.LoadAndAddFormBelow(&extra, 1, true), 128u);
    EXPECT_EQ(host.GetCount(), 128u);
    EXPECT_EQ(extra.GetHost(), nullptr);
    // Showing was asked for in each of the three calls, but a refused form must be left as it was.
    EXPECT_FALSE(extra.IsShown());
    // 128 forms of height 10 make 1280; the refused form adds nothing.
    EXPECT_EQ(host.GetExtent(), (Size{10, 1280}));
    host.RemoveAllForms();
}

TEST_F(FormManagerTest, TagSearchesDescendIntoEmbeddedManagers)
{
    Log log;
    Host outer, inner;
    Form page, embedded;
    outer.AddForm(&page, 0, 0, 200, 200, true);
    inner.AddForm(&embedded, 0, 0, 100, 100, true);
    auto* tagged = new FormTesting::Tagged(12);
    tagged->SetRect({20, 20, 40, 40});
    embedded.AddControl(tagged);
    auto* holder = new FormTesting::Embedding(&inner);
    // The holder starts at the page's corner, so a point has the same coordinates in the page and
    // in the embedded form.
    holder->SetRect({0, 0, 100, 100});
    page.AddControl(holder);
    auto* near = new FormTesting::Tagged(3);
    near->SetRect({150, 150, 160, 160});
    page.AddControl(near);

    int32_t tag = -1;
    // The search goes from the page to the holder, into the inner manager and its form, and
    // reports the tag through the last argument.
    EXPECT_EQ(outer.FindTaggedControlAt(25, 25, tag), tagged);
    EXPECT_EQ(tag, 12);
    EXPECT_EQ(outer.FindTaggedControlAt(155, 155, tag), near);
    EXPECT_EQ(tag, 3);
    // Inside the holder, but outside the tagged control's 20 to 40, so the holder itself is not
    // returned.
    EXPECT_EQ(outer.FindTaggedControlAt(60, 60, tag), nullptr);
    // Beyond the page's width of 200, so there is no form to search.
    EXPECT_EQ(outer.FindTaggedControlAt(500, 5, tag), nullptr);
    EXPECT_EQ(outer.FindControlByTag(12), tagged);
    EXPECT_EQ(outer.FindControlByTag(3), near);
    // -1 is not a tag to search for, so it does not match a control that was given none.
    EXPECT_EQ(outer.FindControlByTag(-1), nullptr);
    EXPECT_EQ(outer.FindControlByTag(7), nullptr);
    // Both forms and both hosts are locals, so each manager lets go of its form before they are
    // destroyed.
    inner.RemoveAllForms();
    outer.RemoveAllForms();
}

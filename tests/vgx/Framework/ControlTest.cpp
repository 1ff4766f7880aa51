// The control base as its form and its listeners see it: layers and
// re-sorting, the areas a move or a change leaves to repaint, dirty masks,
// tags, focus and its messages, listener passes, painting by region, and
// the control part of a form resource, whole, old and cut short.
#include "gp/src/Streams/MemoryStream.h"
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/LookLibraries.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/Form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using OV::GP::Region;
using OV::UIA::Image;
using OV::UIA::Rect;
using OV::VGX::Control;
using OV::VGX::ControlListener;
using OV::VGX::Form;

class ControlBase : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override { OV::GP::ExitRegions(); }
};

namespace {

// Each rectangle of a region, or its box when it holds no list.
std::vector<Rect> RectsOf(const Region& region)
{
    std::vector<Rect> rects;
    for (const OV::GP::RectNode* node = region.Rects().First(); node != nullptr; node = node->next)
        rects.push_back({node->left, node->top, node->right, node->bottom});
    // A region of a single rectangle keeps no list, only its box, so the box is used then. An
    // empty region gives an empty vector, which the cases below compare with {}.
    if (rects.empty() && !region.IsEmpty())
        rects.push_back({region.Left(), region.Top(), region.Right(), region.Bottom()});
    return rects;
}

// Remembers the clip of every Draw and every lost focus.
class ProbeControl : public Control {
public:
    explicit ProbeControl(Rect rect = {}, int32_t id = 0)
    {
        SetRect(rect);
        SetId(id);
    }
    void Draw(Image& image) override
    {
        // An image without clipping is recorded as {-1, -1, -1, -1}, so a Draw without a clip
        // cannot pass for one with the empty clip {0, 0, 0, 0}.
        clips.push_back(image.IsClipping() ? image.GetClipRect() : Rect{-1, -1, -1, -1});
        origins.push_back(image.GetOrigin());
    }
    void OnFocusLost() override { ++focusLost; }
    std::vector<Rect> clips;
    std::vector<OV::UIA::Point> origins;
    int focusLost = 0;
};

struct Heard {
    int32_t id, message;
    std::string record;
};

// Answers as told, remembers what it heard (the first bytes of the record)
// and may act while it is called.
class ProbeListener : public ControlListener {
public:
    // recordBytes is how much of each record is copied, and it must not exceed the size of the
    // record sent. With 0 nothing is read, so such a listener can also take messages whose record
    // is null.
    explicit ProbeListener(std::vector<Heard>& log, bool answer = false, size_t recordBytes = 0)
        : log_(log), answer_(answer), recordBytes_(recordBytes)
    {
    }
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        // Logged before the action runs, so a listener that removes itself during the call still
        // counts as having heard the message. The action may remove listeners but not destroy this
        // one, since answer_ is read afterwards.
        log_.push_back({id, message, std::string(static_cast<const char*>(record), recordBytes_)});
        if (action)
            action();
        return answer_;
    }
    std::function<void()> action;

private:
    std::vector<Heard>& log_;
    bool answer_;
    size_t recordBytes_;
};

// The form holds its controls from the lowest to the topmost, so the ids come out in painting
// order.
std::vector<int32_t> IdsInOrder(const Form& form)
{
    std::vector<int32_t> ids;
    for (const Control* control : form.GetControls())
        ids.push_back(control->GetId());
    return ids;
}

} // namespace

TEST_F(ControlBase, LayersAboveSevenBecomeSixAndOnlyAChangeResorts)
{
    // Two controls of the default layer: a re-sort of the first would put
    // it after the second.
    struct Case {
        uint32_t layer, stored;
        std::vector<int32_t> order;
    };
    // The default layer is 3. Setting 3 changes nothing; 9 and 0xFFFFFFFF are stored as 6, while 7
    // stays 7, and all three move the control behind the second one. Layer 0 gives the old order
    // 1, 2, but the layer has changed, so the form still reports a changed order.
    for (const Case& k : std::vector<Case>{{3, 3, {1, 2}},
                                           {9, 6, {2, 1}},
                                           {0xFFFFFFFF, 6, {2, 1}},
                                           {7, 7, {2, 1}},
                                           {0, 0, {1, 2}}}) {
        SCOPED_TRACE(k.layer);
        Form form;
        auto* first = new ProbeControl({}, 1);
        form.AddControl(first);
        form.AddControl(new ProbeControl({}, 2));
        form.Realize();
        first->SetLayer(k.layer);
        EXPECT_EQ(first->GetLayer(), k.stored);
        EXPECT_EQ(IdsInOrder(form), k.order);
        EXPECT_EQ(form.HasOrderChanged(), k.stored != 3);
    }
    // Without a form the layer is only stored.
    ProbeControl alone;
    alone.SetLayer(12);
    EXPECT_EQ(alone.GetLayer(), 6u);
}

TEST_F(ControlBase, LaterControlsOfALayerLieOnTopAndBringToFrontMovesWithinTheLayer)
{
    Form form;
    auto* low = new ProbeControl({}, 10);
    low->SetLayer(0);
    std::vector<ProbeControl*> three;
    for (int32_t id : {1, 2, 3})
        form.AddControl(three.emplace_back(new ProbeControl({}, id)));
    form.AddControl(low);
    auto* popup = new ProbeControl({}, 7);
    popup->SetLayer(7);
    form.AddControl(popup);
    form.Realize();
    EXPECT_EQ(IdsInOrder(form), (std::vector<int32_t>{10, 1, 2, 3, 7}));
    // Control 7 still lies above it, but in layer 7: being the last counts within layer 3 only.
    three[2]->BringToFront();
    EXPECT_FALSE(form.HasOrderChanged()) << "already the last of its layer";
    three[0]->ClearDirty();
    three[0]->BringToFront();
    EXPECT_EQ(IdsInOrder(form), (std::vector<int32_t>{10, 2, 3, 1, 7}));
    EXPECT_TRUE(form.HasOrderChanged());
    EXPECT_EQ(three[0]->dirtyMask, 0xFFFFu);
}

TEST_F(ControlBase, AMoveRepaintsTheUncoveredStripAndTheControl)
{
    struct Case {
        const char* name;
        Rect from, to;
        std::vector<Rect> uncovered;
        uint32_t mask;
    };
    // The uncovered part is the old rectangle less the new one. One pixel to the right, 10..30
    // becomes 11..31 and leaves the column 10..11; a grown rectangle covers all of the old one. A
    // reversed rectangle covers nothing, so the whole old area is uncovered. Each changed case
    // sets the full mask, even where nothing is uncovered.
    for (const Case& k : std::vector<Case>{
             {"unchanged", {10, 10, 30, 20}, {10, 10, 30, 20}, {}, 0},
             {"one pixel right", {10, 10, 30, 20}, {11, 10, 31, 20}, {{10, 10, 11, 20}}, 0xFFFF},
             {"one pixel up", {10, 10, 30, 20}, {10, 9, 30, 19}, {{10, 19, 30, 20}}, 0xFFFF},
             {"grown", {10, 10, 30, 20}, {5, 5, 40, 40}, {}, 0xFFFF},
             {"far away", {10, 10, 30, 20}, {100, 100, 110, 110}, {{10, 10, 30, 20}}, 0xFFFF},
             {"from empty", {10, 10, 10, 20}, {0, 0, 5, 5}, {}, 0xFFFF},
             {"reversed, not normalised", {10, 10, 30, 20}, {30, 20, 10, 10}, {{10, 10, 30, 20}}, 0xFFFF},
         }) {
        SCOPED_TRACE(k.name);
        Form form;
        auto* control = new ProbeControl(k.from);
        form.AddControl(control);
        form.Realize();
        control->ClearDirty();
        control->SetRect(k.to);
        EXPECT_EQ(control->GetRect(), k.to);
        // The form's own region gets only what the control has left. The new place is not in it
        // but is known from the control's mask, and both have to be collected for a full repaint.
        EXPECT_EQ(RectsOf(form.GetDirtyRegion()), k.uncovered);
        EXPECT_EQ(control->dirtyMask, k.mask);
    }
    // A control without form only stores the rectangle and marks itself.
    ProbeControl alone;
    alone.SetRect({1, 2, 3, 4});
    EXPECT_EQ(alone.GetRect(), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(alone.dirtyMask, 0xFFFFu);
}

TEST_F(ControlBase, DirtyMasksAndAreas)
{
    Form form;
    auto* control = new ProbeControl({2, 3, 12, 13});
    form.AddControl(control);
    EXPECT_EQ(control->dirtyMask, 0xFFFFu) << "marked when added";
    // A mask taken before the form is realized would be lost to the first painting, so
    // TakeDirtyMask gives 0 and leaves the bits; the second call, after Realize, gets all of them
    // and clears the mask.
    EXPECT_EQ(control->TakeDirtyMask(), 0u) << "without owner the mask is kept";
    form.Realize();
    EXPECT_EQ(control->TakeDirtyMask(), 0xFFFFu);
    EXPECT_EQ(control->dirtyMask, 0u);
    // Masks add up: 0x10000 and 4 give 0x10004. The first lies outside the 0xFFFF that a change of
    // the control sets.
    control->Invalidate(0x10000);
    control->Invalidate(4);
    EXPECT_EQ(control->dirtyMask, 0x10004u);
    Region area;
    EXPECT_FALSE(control->GetDirtyArea(area, 0)) << "mask 0 names nothing, however dirty";
    EXPECT_TRUE(area.IsEmpty());
    // Filled with an unrelated rectangle to show that GetDirtyArea replaces the region rather than
    // adding to it.
    area.SetRect(50, 50, 60, 60);
    ASSERT_TRUE(control->GetDirtyArea(area, 4));
    EXPECT_EQ(RectsOf(area), (std::vector<Rect>{{2, 3, 12, 13}}));
    control->ClearDirty();
    EXPECT_EQ(control->dirtyMask, 0u);

    // Opaque areas: a transparent control answers false and leaves the
    // region; an opaque one sets it, empty for an empty rectangle.
    area.SetRect(1, 1, 2, 2);
    EXPECT_FALSE(control->GetOpaqueArea(area));
    EXPECT_EQ(RectsOf(area), (std::vector<Rect>{{1, 1, 2, 2}}));
    control->transparent = false;
    ASSERT_TRUE(control->GetOpaqueArea(area));
    EXPECT_EQ(RectsOf(area), (std::vector<Rect>{{2, 3, 12, 13}}));
    control->SetRect({5, 5, 5, 9});
    ASSERT_TRUE(control->GetOpaqueArea(area));
    EXPECT_TRUE(area.IsEmpty());

    // A changed draw state marks the control; the same state does not.
    control->ClearDirty();
    // 0 is the state a new control has. The first argument makes no difference here: the state set
    // with 9 is read back with 123.
    control->SetDrawState(9, 0);
    EXPECT_EQ(control->dirtyMask, 0u);
    control->SetDrawState(9, 2);
    EXPECT_EQ(control->GetDrawState(123), 2);
    EXPECT_EQ(control->dirtyMask, 0xFFFFu);
}

TEST_F(ControlBase, Tags)
{
    struct Case {
        int32_t tag;
        bool hasTags;
        std::vector<std::pair<int32_t, bool>> owns;
    };
    // A negative tag is stored and handed back, as GetTag(0) gives -7, but it counts as no tag:
    // HasTags and OwnsTag answer false. OwnsTag(-1) is false even for the control whose tag is -1,
    // so -1 can stand for no tag at all. Of the indexes asked, only 0 yields the tag; 1 and -1
    // give -1.
    for (const Case& k : std::vector<Case>{{-1, false, {{-1, false}, {0, false}}},
                                           {0, true, {{0, true}, {-1, false}}},
                                           {42, true, {{42, true}, {41, false}}},
                                           {-7, false, {{-7, false}}}}) {
        SCOPED_TRACE(k.tag);
        ProbeControl control({0, 0, 10, 10});
        control.SetTag(k.tag);
        EXPECT_EQ(control.HasTags(), k.hasTags);
        EXPECT_EQ(control.GetTag(0), k.tag);
        EXPECT_EQ(control.GetTag(1), -1);
        EXPECT_EQ(control.GetTag(-1), -1);
        EXPECT_EQ(control.GetTagAt(500, -500), k.tag) << "wherever the point is";
        for (auto [tag, owned] : k.owns)
            EXPECT_EQ(control.OwnsTag(tag), owned) << tag;
    }
    EXPECT_EQ(ProbeControl().GetTag(0), -1) << "none by default";
}

TEST_F(ControlBase, FocusFollowsTheFocusEventAndIsReportedToListeners)
{
    Form form;
    auto* field = new ProbeControl({0, 0, 10, 10}, 21);
    auto* other = new ProbeControl({0, 0, 10, 10}, 22);
    form.AddControl(field);
    form.AddControl(other);
    form.Realize();
    std::vector<Heard> log;
    ProbeListener listener(log, false, sizeof(OV::VGX::FocusChangedMessage));
    field->AddListener(&listener);
    other->AddListener(&listener);

    // Not focusable: neither a call nor the event changes anything.
    other->ClearDirty();
    other->SetFocused(true);
    OV::VGX::FocusMovedEvent toOther{other};
    // The event names the control that gets the focus, and the handler compares it with itself. It
    // answers true even here, where the control is meant but cannot take the focus.
    EXPECT_TRUE(other->HandleEvent(OV::VGX::EventFocusMoved, &toOther));
    EXPECT_FALSE(other->focused);
    EXPECT_EQ(other->dirtyMask, 0u);
    EXPECT_TRUE(log.empty());

    field->focusable = true;
    OV::VGX::FocusMovedEvent toField{field};
    EXPECT_TRUE(field->HandleEvent(OV::VGX::EventFocusMoved, &toField));
    EXPECT_TRUE(field->focused);
    // The same event again must not send a second message: the log is expected to hold two entries
    // for the four focus events sent to this control.
    EXPECT_TRUE(field->HandleEvent(OV::VGX::EventFocusMoved, &toField));
    field->highlighted = true;
    field->ClearDirty();
    EXPECT_TRUE(field->HandleEvent(OV::VGX::EventFocusMoved, &toOther));
    EXPECT_FALSE(field->focused);
    EXPECT_FALSE(field->highlighted);
    EXPECT_EQ(field->dirtyMask, 0xFFFFu);
    OV::VGX::FocusMovedEvent toNobody{nullptr};
    EXPECT_TRUE(field->HandleEvent(OV::VGX::EventFocusMoved, &toNobody));

    // One message per change: two zero words and the new state's byte.
    auto record = [](uint8_t focused) {
        std::string bytes(8, '\0');
        return bytes + char(focused);
    };
    ASSERT_EQ(log.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(log[i].id, 21);
        EXPECT_EQ(log[i].message, OV::VGX::MessageFocusChanged);
        // Only 9 of the 12 bytes are compared. The last three fill the struct up after the state's
        // byte and have no defined value.
        EXPECT_EQ(log[i].record.substr(0, 9), record(i == 0 ? 1 : 0));
    }
    EXPECT_EQ(sizeof(OV::VGX::FocusChangedMessage), 12u);

    // Focus taken away: the control ends its input.
    EXPECT_TRUE(field->HandleEvent(OV::VGX::EventKeyFocusTaken, nullptr));
    // One call in all: losing the focus through EventFocusMoved above did not call OnFocusLost.
    EXPECT_EQ(field->focusLost, 1);
    // A left press is offered on to the controls beneath.
    OV::UIA::MouseButtonEvent press{1, 1, 0, 1, 1};
    EXPECT_FALSE(field->HandleEvent(OV::UIA::EventMouseButton, &press));
    EXPECT_FALSE(field->HandleEvent(OV::UIA::EventMouseMove, &press));
    EXPECT_FALSE(field->HandleEvent(OV::VGX::EventHintRequest, nullptr));
}

TEST_F(ControlBase, ListenerPasses)
{
    std::vector<Heard> log;
    ProbeListener declines(log, false), takes(log, true), later(log, false);
    ProbeControl control({}, 5);
    struct Case {
        const char* name;
        std::vector<ControlListener*> listeners;
        bool stopAtFirst, result;
        size_t heard;
    };
    // The result is true as soon as one listener has handled the message, even if a later one,
    // still called because the pass does not stop, declines it. With takes and later the pass ends
    // after 1 call when stopping and after 2 when not.
    for (const Case& k : std::vector<Case>{
             {"none", {}, true, false, 0},
             {"stop at the first that handles", {&takes, &later}, true, true, 1},
             {"all without stopping", {&takes, &later}, false, true, 2},
             {"declined by all", {&declines, &later}, true, false, 2},
             {"handled after a decline", {&declines, &takes, &later}, true, true, 2},
             {"duplicates are called twice", {&declines, &declines}, false, false, 2},
         }) {
        SCOPED_TRACE(k.name);
        ProbeControl fresh({}, 5);
        for (ControlListener* listener : k.listeners)
            fresh.AddListener(listener);
        log.clear();
        int32_t word = 77;
        EXPECT_EQ(fresh.NotifyListeners(100101, &word, k.stopAtFirst), k.result);
        ASSERT_EQ(log.size(), k.heard);
        for (const Heard& heard : log) {
            EXPECT_EQ(heard.id, 5);
            EXPECT_EQ(heard.message, 100101);
        }
    }

    // NotifyPair goes to every listener with its two words.
    std::vector<Heard> pairs;
    // The first answers true and the second is still called, so NotifyPair does not stop early.
    // The 8 bytes are the two 32-bit words of the record.
    ProbeListener first(pairs, true, 8), second(pairs, false, 8);
    control.AddListener(&first);
    control.AddListener(&second);
    EXPECT_TRUE(control.NotifyPair(-3, 70000));
    ASSERT_EQ(pairs.size(), 2u);
    int32_t words[2];
    std::memcpy(words, pairs[1].record.data(), 8);
    EXPECT_EQ(pairs[1].message, OV::VGX::MessagePair);
    EXPECT_EQ(words[0], -3);
    EXPECT_EQ(words[1], 70000);

    // RemoveListener takes the first occurrence only; later entries move up.
    control.AddListener(&first);
    // The list is first, second, first; without the front entry, second and first remain.
    control.RemoveListener(&first);
    EXPECT_EQ(control.GetListeners(), (std::vector<ControlListener*>{&second, &first}));
    control.RemoveListener(&takes);
    EXPECT_EQ(control.GetListeners().size(), 2u);
}

TEST_F(ControlBase, AListenerThatRemovesListenersEndsThePassAtTheListsEnd)
{
    std::vector<Heard> log;
    ProbeControl control({}, 1);
    ProbeListener a(log), b(log), c(log);
    // The first listener removes every listener: the pass ends there.
    a.action = [&] {
        control.RemoveListener(&a);
        control.RemoveListener(&b);
        control.RemoveListener(&c);
    };
    for (ControlListener* listener : {&a, &b, &c})
        control.AddListener(listener);
    // The pass counted three entries at its start but also has to heed the list's current length
    // before each call, or it would go on to read indexes 1 and 2 of an empty list.
    EXPECT_FALSE(control.NotifyListeners(100101, nullptr, false));
    EXPECT_EQ(log.size(), 1u);

    // The pass goes by index up to the count taken at its start. One that
    // removes itself: the next moves into its place and is skipped; one
    // added then takes the last index of the pass.
    std::vector<Heard> order;
    ProbeListener b2(order), c2(order), d2(order), added(order);
    b2.action = [&] {
        control.RemoveListener(&b2);
        control.AddListener(&added);
    };
    for (ControlListener* listener : {&b2, &c2, &d2})
        control.AddListener(listener);
    // The count is 3. Index 0 calls b2, which turns the list into c2, d2, added; index 1 then
    // calls d2 and index 2 added. So three messages are logged although c2 heard nothing.
    control.NotifyListeners(100101, nullptr, false);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(control.GetListeners(), (std::vector<ControlListener*>{&c2, &d2, &added}));
    // A second added beyond the count is not reached in that pass.
    order.clear();
    ProbeListener late(order);
    c2.action = [&] { control.AddListener(&late); };
    // b2 is gone, so c2 is now index 0 and runs its action. The new listener lands at index 3,
    // outside the count of 3 taken before.
    control.NotifyListeners(100101, nullptr, false);
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(ControlBase, PaintDrawsOncePerRectangleWithinTheImagesClip)
{
    Image image;
    ASSERT_TRUE(image.Resize(100, 100, true));
    ProbeControl control({0, 0, 100, 100});
    Region region, second;
    region.SetRect(0, 0, 10, 10);
    second.SetRect(20, 20, 30, 40);
    // The two rectangles do not touch, so the union keeps them as two list entries instead of one
    // box, and Paint calls Draw once for each.
    Region::Union(region, region, second);
    ASSERT_TRUE(control.Paint(image, region));
    EXPECT_EQ(control.clips, (std::vector<Rect>{{0, 0, 10, 10}, {20, 20, 30, 40}}));
    EXPECT_FALSE(image.IsClipping()) << "clipping off again";

    // A clip already set cuts every rectangle; one outside it is empty.
    control.clips.clear();
    image.SetOrigin({3, 4});
    image.SetClipRect({5, 0, 25, 25});
    // {0, 0, 10, 10} cut by {5, 0, 25, 25} gives {5, 0, 10, 10}, and {20, 20, 30, 40} gives {20,
    // 20, 25, 25}. The origin (3, 4) shifts neither.
    ASSERT_TRUE(control.Paint(image, region));
    EXPECT_EQ(control.clips, (std::vector<Rect>{{5, 0, 10, 10}, {20, 20, 25, 25}}));
    EXPECT_EQ(control.origins.back(), (OV::UIA::Point{3, 4}));
    EXPECT_TRUE(image.IsClipping());
    EXPECT_EQ(image.GetClipRect(), (Rect{5, 0, 25, 25}));
    EXPECT_EQ(image.GetOrigin(), (OV::UIA::Point{3, 4}));
    control.clips.clear();
    Region outside;
    outside.SetRect(60, 60, 70, 70);
    // A rectangle wholly outside the clip is not skipped: Draw is called with an empty clip, so a
    // control's Draw has to cope with one.
    ASSERT_TRUE(control.Paint(image, outside));
    EXPECT_EQ(control.clips, (std::vector<Rect>{{0, 0, 0, 0}}));

    // An empty region draws nothing.
    control.clips.clear();
    ASSERT_TRUE(control.Paint(image, Region()));
    EXPECT_TRUE(control.clips.empty());
}

TEST_F(ControlBase, VisibilityEnablingCaptureCursorAndTimersGoThroughTheForm)
{
    ProbeControl alone({0, 0, 4, 4});
    // Without a form nothing happens and nothing is answered.
    alone.StartTimer(1, 0);
    alone.CaptureMouse();
    EXPECT_FALSE(alone.ReleaseMouse());
    EXPECT_FALSE(alone.HasMouseCapture());
    alone.SetCursor(5);
    alone.BeginKeyInput();
    EXPECT_EQ(alone.AcquirePicture(3), nullptr);

    Form form;
    auto* control = new ProbeControl({10, 10, 20, 30});
    EXPECT_FALSE(control->IsEnabled());
    EXPECT_FALSE(control->IsVisible());
    form.AddControl(control);
    EXPECT_TRUE(control->IsEnabled());
    EXPECT_TRUE(control->IsVisible());
    EXPECT_EQ(control->GetOwner(), nullptr) << "attached when the form is realized";
    form.Realize();
    EXPECT_EQ(control->GetOwner(), &form);

    control->StartTimer(4, 2);
    control->StartTimer(5, 0);
    // StartTimer does not replace a running timer with the same id, so 4 is now there twice, and
    // StopTimer removes the first of them, the one with period 2. What remains is timer 5 and the
    // 4 with period 9, whose countdown starts at its full period.
    control->StartTimer(4, 9);
    control->StopTimer(4);
    ASSERT_EQ(form.GetTimers().size(), 2u);
    EXPECT_EQ(form.GetTimers()[0].timerId, 5);
    EXPECT_EQ(form.GetTimers()[1].period, 9u);
    EXPECT_EQ(form.GetTimers()[1].countdown, 9u);

    control->CaptureMouse();
    EXPECT_TRUE(control->HasMouseCapture());
    control->SetCursor(0x1234);
    EXPECT_EQ(form.GetCursorControl(), control);
    // Disabled: the control gives up capture and cursor.
    control->SetEnabled(false);
    EXPECT_FALSE(control->HasMouseCapture());
    EXPECT_EQ(form.GetCursorControl(), nullptr);
    control->SetEnabled(true);
    control->CaptureMouse();
    EXPECT_TRUE(control->ReleaseMouse());
    EXPECT_FALSE(control->HasMouseCapture());

    // Hidden: its area is repainted with what lies beneath; shown again, it
    // marks itself.
    control->ClearDirty();
    control->SetVisible(false);
    EXPECT_EQ(RectsOf(form.GetDirtyRegion()), (std::vector<Rect>{{10, 10, 20, 30}}));
    // The mask stays clear because a hidden control has nothing to paint; the repaint is left to
    // the form's region.
    EXPECT_EQ(control->dirtyMask, 0u);
    control->SetVisible(true);
    EXPECT_EQ(control->dirtyMask, 0xFFFFu);
}

namespace {

// A control with a text panel, taking its resources while attached, as the
// labels and fields do.
class LookControl : public Control {
public:
    void Attach(Form* form) override
    {
        // The base goes first, because it sets the owner form through which the libraries are
        // reached. Detach runs the other way round, releasing while the owner is still known.
        Control::Attach(form);
        acquired = AcquireTextPanelResources(look);
    }
    void Detach() override
    {
        ReleaseTextPanelResources(look);
        Control::Detach();
    }
    void Draw(Image& image) override { look.Draw(image, GetRect(), 0, GetRect(), nullptr, false); }
    OV::VGX::TextPanelItem look;
    bool acquired = false;
};

} // namespace

TEST_F(ControlBase, ResourcesAreTakenFromTheOwnerFormsLibrariesWhileAttached)
{
    // Declared outside the inner block so that the libraries outlive the form and can be asked for
    // their user counts after it is gone.
    LookTesting::MemoryResources resources;
    resources.Pictures().Define(8, LookTesting::GlyphStrip(7, [](int) { return 4; }));
    resources.Fonts().Define(40, 8);
    LookTesting::PictureMaking red;
    red.draw = [](Image& picture) {
        picture.Resize(10, 10, true);
        picture.FillRect(0, 0, 10, 10, 0xFFFF0000);
    };
    resources.Pictures().Define(3, red);
    auto pictureUsers = [&](uint32_t id) { return LookTesting::UsersOf(*resources.GetPictureLibrary(), id); };
    auto fontUsers = [&](uint32_t id) { return LookTesting::UsersOf(*resources.GetFontLibrary(), id); };
    {
        Form form;
        form.SetResourceContainer(&resources);
        auto* control = new LookControl;
        control->SetRect({0, 0, 10, 10});
        // Before attachment only the ids are stored.
        EXPECT_FALSE(control->SetPanelPicture(control->look, 3));
        EXPECT_FALSE(control->SetTextFont(control->look, 40));
        control->look.SetMode(OV::VGX::PanelPicture);
        EXPECT_EQ(control->look.GetPicture(), nullptr);
        form.AddControl(control);
        EXPECT_EQ(pictureUsers(3), 0);
        form.Realize();
        EXPECT_TRUE(control->acquired);
        EXPECT_EQ(pictureUsers(3), 1);
        EXPECT_EQ(fontUsers(40), 1);
        EXPECT_NE(control->AcquirePicture(3), nullptr);
        EXPECT_EQ(pictureUsers(3), 2);
        // AcquirePicture adds a use of its own on top of the panel's, and it needs its own
        // ReleasePicture, or the count of picture 3 could not fall to 0 below.
        control->ReleasePicture(3);
        // Attached, a new id is switched at once.
        resources.Pictures().Define(4, red);
        // The new picture is looked up at the time of the call: it was defined after the form was
        // realized. Switching also gives back the old one, so the counts of 3 and 4 go from 1 and
        // 0 to 0 and 1.
        EXPECT_TRUE(control->SetPanelPicture(control->look, 4));
        EXPECT_EQ(pictureUsers(3), 0);
        EXPECT_EQ(pictureUsers(4), 1);

        Image image;
        ASSERT_TRUE(image.Resize(10, 10, true));
        Region all;
        all.SetRect(0, 0, 10, 10);
        control->Paint(image, all);
        EXPECT_EQ(image.PixelAt(9, 9), 0xFFFF0000u);
    }
    // Deleting the form detached the control, which gave everything back.
    EXPECT_EQ(pictureUsers(4), 0);
    EXPECT_EQ(fontUsers(40), 0);
}

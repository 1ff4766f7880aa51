/*
 * Drives the in-memory window connection through its public calls and compares what it reports
 * with hand-worked values. The fixture registers an EventRecorder as the connection's handler;
 * tests inject input or change windows, run Dispatch or a modal loop, and then read the recorded
 * events or query the connection. Showing a window leaves a paint waiting, so tests that count
 * events exactly first dispatch and clear the record. Some tests set the recorder's reaction,
 * which runs inside a delivery and can call back into the connection. Time in the click and timer
 * tests is virtual and moves by AdvanceClock, so those results do not depend on the speed of the
 * machine.
 */
#include "platform/window/HeadlessConnection.h"
#include "tests/platform/window/EventRecorder.h"
#include "tests/support/ReturnsWithin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace window;

namespace {

// GoogleTest builds a new fixture for each test, so window ids, the clock, the queue and the
// recorded events never carry over from one test to another.
class HeadlessWindows : public ::testing::Test {
protected:
    // Both members are complete before this body runs, so the connection receives the address of a
    // finished recorder, and nothing a test does goes unrecorded.
    HeadlessWindows() { connection.SetHandler(&recorder); }
    // Catches a modal loop that failed inside a handler, where its result may not have been looked
    // at. A test that provokes failures on purpose must announce their number beforehand.
    void TearDown() override { EXPECT_EQ(connection.FailedModalLoops(), expectedFailedLoops); }

    // Does not check the id: a refused request would come back as 0 and be passed on to Show.
    // Tests that want a window hidden call Create themselves.
    WindowId Shown(const WindowRequest& request)
    {
        WindowId id = connection.Create(request);
        connection.Show(id, true);
        return id;
    }

    HeadlessConnection connection;
    EventRecorder recorder;
    // Compared for equality in TearDown, so too few failures are as wrong as too many.
    int expectedFailedLoops = 0;
};

} // namespace

TEST_F(HeadlessWindows, KindsParentsTitlesAndStacking)
{
    WindowId top = Shown({WindowKind::TopLevel, 0, {10, 20, 110, 70}, "Über – Fenster"});
    WindowId dialog = Shown({WindowKind::Transient, top, {0, 0, 30, 30}, ""});
    WindowId child = connection.Create({WindowKind::Child, top, {5, 5, 25, 25}, ""});
    // This id was not handed out by the connection. A child may hang below such a window, while
    // the transient requested below with the same id is refused.
    WindowId foreignChild = connection.Create({WindowKind::Child, 0x4200001, {0, 0, 8, 8}, ""});
    ASSERT_NE(top, 0u);
    ASSERT_NE(dialog, 0u);
    ASSERT_NE(child, 0u);
    EXPECT_NE(foreignChild, 0u) << "a child of a window somebody else made";
    EXPECT_EQ(connection.Create({WindowKind::Transient, 0x4200001, {0, 0, 8, 8}, ""}), 0u)
        << "a transient needs an owner of ours";
    // A parent of 0 means none, which a child cannot do without; the answer 0 means that no window
    // was made.
    EXPECT_EQ(connection.Create({WindowKind::Child, 0, {0, 0, 8, 8}, ""}), 0u);

    EXPECT_EQ(connection.GetTitle(top), "Über – Fenster");
    EXPECT_EQ(connection.GetGeometry(top), (Rect{10, 20, 110, 70}));
    EXPECT_EQ(connection.GetParent(child), top);
    // The dialog was shown after its owner and so lies above it. The child was made later still
    // but never shown, and does not count. Raising the owner then puts it above its own dialog.
    EXPECT_EQ(connection.Topmost(), dialog);
    connection.Raise(top);
    EXPECT_EQ(connection.Topmost(), top);

    // The child goes with its parent, and says so; the window destroyed
    // through the connection itself does not.
    recorder.events.clear();
    connection.Destroy(top);
    connection.Dispatch();
    EXPECT_FALSE(connection.Exists(child));
    ASSERT_EQ(recorder.Of(EventKind::Destroyed).size(), 1u);
    EXPECT_EQ(recorder.Of(EventKind::Destroyed)[0].window, child);
    // A transient only refers to its owner, so unlike a child it outlives it.
    EXPECT_TRUE(connection.Exists(dialog));
}

TEST_F(HeadlessWindows, PresentedPixelsStayClippedToTheWindowAndSurviveResizing)
{
    WindowId id = Shown({WindowKind::TopLevel, 0, {0, 0, 6, 4}, ""});
    // A 5 x 3 source inside a wider image, placed so that it overhangs the
    // right and bottom edges.
    constexpr int32_t stride = 9;
    uint32_t image[stride * 5];
    // Each pixel carries its own index, so a copy from the wrong row or column cannot match by
    // chance: row 1, column 2 is index 1 * 9 + 2 = 11, stored as 0xFF00000B.
    for (int32_t i = 0; i < stride * 5; ++i)
        image[i] = 0xFF000000u | uint32_t(i);
    // The arguments are the source rectangle, as left, top, right and bottom, and then the target
    // position. The 5 x 3 block placed at (3, 2) would reach x 7 and y 4; in a 6 x 4 window only x
    // 3 to 5 and y 2 to 3 remain, six pixels.
    connection.Present(id, image, stride, {2, 1, 7, 4}, 3, 2);
    const std::vector<uint32_t>& pixels = connection.GetPixels(id);
    ASSERT_EQ(pixels.size(), 24u);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            // Maps a window pixel back to the image by undoing the placement and adding the source
            // corner. Pixel (3, 2) comes from image[1 * 9 + 2] = image[11], and pixel (5, 3) from
            // image[2 * 9 + 4] = image[22]. Everything outside the block must still be 0.
            uint32_t expected = x >= 3 && y >= 2 ? image[(1 + y - 2) * stride + 2 + x - 3] : 0u;
            EXPECT_EQ(pixels[size_t(y * 6 + x)], expected) << x << "," << y;
        }
    // Negative placement clips the left and top.
    connection.Present(id, image, stride, {0, 0, 3, 3}, -2, -1);
    // With the block's corner at (-2, -1), two columns and one row fall outside, so window pixel
    // (0, 0) shows source column 2 of row 1.
    EXPECT_EQ(connection.GetPixels(id)[0], image[1 * stride + 2]);

    // Narrower and taller at once, so the rows must be laid out anew: keeping the buffer and only
    // changing its length would shift the picture.
    connection.SetGeometry(id, {0, 0, 4, 8});
    const std::vector<uint32_t>& resized = connection.GetPixels(id);
    ASSERT_EQ(resized.size(), 32u);
    EXPECT_EQ(resized[0], image[1 * stride + 2]);
    // Pixel (3, 3) keeps its place in the window though its index moves from 3 * 6 + 3 = 21 to 3 *
    // 4 + 3 = 15. It still holds image[20] from the first Present. Row 7, checked next, did not
    // exist before and starts as 0.
    EXPECT_EQ(resized[3 * 4 + 3], image[2 * stride + 2]);
    EXPECT_EQ(resized[7 * 4 + 0], 0u);
    connection.Dispatch();
    ASSERT_EQ(recorder.Of(EventKind::Configure).size(), 1u);
    EXPECT_EQ(recorder.Of(EventKind::Configure)[0].area, (Rect{0, 0, 4, 8}));
}

TEST_F(HeadlessWindows, ButtonsDoubleClicksAndWheelNotches)
{
    WindowId id = Shown({WindowKind::TopLevel, 0, {0, 0, 100, 100}, ""});
    WindowId other = Shown({WindowKind::TopLevel, 0, {0, 0, 100, 100}, ""});
    // Delivers the paints left by showing the two windows, so that each step below can expect
    // exactly one event.
    connection.Dispatch();
    struct Step {
        const char* what;
        WindowId window;
        uint32_t raw;
        bool pressed;
        int32_t x, y;
        // Milliseconds the clock advances before this step, counted from the previous step and not
        // from the start of the table.
        uint64_t after;
        // When false, the step must produce no event and the columns after this one are not
        // compared.
        bool delivered;
        EventKind kind;
        MouseButton button;
        int32_t wheel;
        bool horizontal;
    };
    // The steps build on each other. The second press comes 50 + 100 = 150 ms after the first and
    // 2 pixels away, so it is a double click; that uses up the pair, and the third press is single
    // again. A gap of 500 ms still counts and 501 does not, a move from x 12 to 17 is too far, and
    // both presses must share button and window. Raw buttons 4 to 7 are wheel notches of 120,
    // negative for down and left, and act on the press alone.
    const Step steps[] = {
        {"left press", id, 1, true, 10, 10, 1000, true, EventKind::ButtonDown, MouseButton::Left, 0, false},
        {"left release", id, 1, false, 10, 10, 50, true, EventKind::ButtonUp, MouseButton::Left, 0, false},
        {"quick second press", id, 1, true, 12, 9, 100, true, EventKind::DoubleClick, MouseButton::Left, 0, false},
        {"third press is single", id, 1, true, 12, 9, 100, true, EventKind::ButtonDown, MouseButton::Left, 0, false},
        {"too late", id, 1, true, 12, 9, 501, true, EventKind::ButtonDown, MouseButton::Left, 0, false},
        {"too far", id, 1, true, 17, 9, 100, true, EventKind::ButtonDown, MouseButton::Left, 0, false},
        {"other button", id, 3, true, 17, 9, 100, true, EventKind::ButtonDown, MouseButton::Right, 0, false},
        {"right double", id, 3, true, 17, 9, 500, true, EventKind::DoubleClick, MouseButton::Right, 0, false},
        {"middle", id, 2, true, 17, 9, 1000, true, EventKind::ButtonDown, MouseButton::Middle, 0, false},
        {"other window", other, 2, true, 17, 9, 10, true, EventKind::ButtonDown, MouseButton::Middle, 0, false},
        {"wheel up", id, 4, true, 1, 2, 10, true, EventKind::Wheel, MouseButton::NoButton, 120, false},
        {"wheel up release", id, 4, false, 1, 2, 10, false, EventKind::Wheel, MouseButton::NoButton, 0, false},
        {"wheel down", id, 5, true, 1, 2, 10, true, EventKind::Wheel, MouseButton::NoButton, -120, false},
        {"wheel left", id, 6, true, 1, 2, 10, true, EventKind::Wheel, MouseButton::NoButton, -120, true},
        {"wheel right", id, 7, true, 1, 2, 10, true, EventKind::Wheel, MouseButton::NoButton, 120, true},
        {"button 8", id, 8, true, 1, 2, 10, false, EventKind::Wheel, MouseButton::NoButton, 0, false},
    };
    for (const Step& step : steps) {
        recorder.events.clear();
        connection.AdvanceClock(step.after);
        connection.InjectButton(step.window, step.raw, step.pressed, step.x, step.y, StateShift);
        connection.Dispatch();
        if (!step.delivered) {
            EXPECT_TRUE(recorder.events.empty()) << step.what;
            continue;
        }
        // An ASSERT rather than an EXPECT, because the next line reads the first element and must
        // not run on an empty record.
        ASSERT_EQ(recorder.events.size(), 1u) << step.what;
        const Event& e = recorder.events[0];
        EXPECT_EQ(e.kind, step.kind) << step.what;
        EXPECT_EQ(e.button, step.button) << step.what;
        EXPECT_EQ(e.wheelDelta, step.wheel) << step.what;
        EXPECT_EQ(e.horizontal, step.horizontal) << step.what;
        EXPECT_EQ(e.window, step.window) << step.what;
        EXPECT_EQ(e.x, step.x) << step.what;
        EXPECT_EQ(e.y, step.y) << step.what;
        EXPECT_EQ(e.state, StateShift) << step.what;
    }
}

TEST_F(HeadlessWindows, KeysCarryTheirSymbolStateAndText)
{
    WindowId id = Shown({WindowKind::TopLevel, 0, {0, 0, 10, 10}, ""});
    connection.Dispatch();
    // X writes characters beyond Latin-1 as 0x1000000 plus the code point, so 0x10020AC is U+20AC,
    // whose UTF-8 text is the three bytes E2 82 AC.
    struct Key {
        uint32_t keysym;
        uint32_t state;
        // A std::string and not a C string, because Ctrl with the space bar gives one zero byte,
        // which a C string would show as empty. Ctrl keeps the low five bits of the ASCII
        // characters tested here: 'a' is 0x61 and gives 0x01, '[' is 0x5B and gives 0x1B.
        std::string text;
    };
    // The texts X's own lookup gives (Xlib's rules for Ctrl and the keypad).
    const Key keys[] = {
        {'a', 0, "a"},           {'A', StateShift, "A"},     {0xE9, 0, "\xC3\xA9"},
        {0x10020AC, 0, "\xE2\x82\xAC"}, {0x101F3B5, 0, "\xF0\x9F\x8E\xB5"},
        {0xFFBE, 0, ""} /* F1 */, {0xFF0D, StateControl, "\r"} /* Return */, {0xFFE1, 0, ""} /* Shift itself */,
        {'a', StateControl, "\x01"}, {'[', StateControl, "\x1B"}, {' ', StateControl, std::string(1, '\0')},
        {0xE9, StateControl, "\xC3\xA9"}, {0xFFB7, StateNumLock, "7"} /* KP_7 */, {0xFFAF, 0, "/"} /* KP_Divide */,
        {0xFF95, 0, ""} /* KP_Home */, {0xFF08, 0, "\b"} /* BackSpace */, {0xFF1B, 0, "\x1B"} /* Escape */,
    };
    for (const Key& key : keys) {
        recorder.events.clear();
        connection.InjectKey(id, 38, key.keysym, true, key.state);
        connection.InjectKey(id, 38, key.keysym, false, key.state);
        connection.Dispatch();
        ASSERT_EQ(recorder.events.size(), 2u);
        EXPECT_EQ(recorder.events[0].kind, EventKind::KeyDown);
        EXPECT_EQ(recorder.events[1].kind, EventKind::KeyUp);
        // Press and release must carry the same symbol, state and text, so only the kind tells
        // them apart; a release is not stripped of its text.
        for (const Event& e : recorder.events) {
            EXPECT_EQ(e.keysym, key.keysym);
            EXPECT_EQ(e.keycode, 38u);
            EXPECT_EQ(e.state, key.state);
            EXPECT_EQ(e.text, key.text) << std::hex << key.keysym;
        }
    }
}

// A held key repeats as presses alone: only the first is a first press,
// and a key held while the focus left starts over. The connection's input
// state counts each event's own button or modifier key once it happened.
TEST_F(HeadlessWindows, HeldKeysRepeatAndTheStateFollowsEachEvent)
{
    WindowId id = Shown({WindowKind::TopLevel, 0, {0, 0, 10, 10}, ""});
    connection.Dispatch();
    recorder.events.clear();
    // The state has to be sampled inside each delivery, since after Dispatch only the final one
    // could be read.
    std::vector<uint32_t> states;
    recorder.reaction = [&](const Event&) { states.push_back(connection.InputState()); };
    connection.InjectKey(id, 50, 0xFFE1, true);              // Shift_L down
    connection.InjectKey(id, 38, 'A', true, StateShift, 'a'); // A, then its repeats
    connection.InjectKey(id, 38, 'A', true, StateShift, 'a');
    connection.InjectKey(id, 38, 'A', true, StateShift, 'a');
    connection.InjectKey(id, 38, 'A', false, StateShift, 'a');
    connection.InjectKey(id, 38, 'A', true, StateShift, 'a');
    // Takes the focus away while A is still down. The next press of A follows no release, yet must
    // not count as a repeat.
    connection.InjectFocus(id, false);
    connection.InjectKey(id, 38, 'A', true, StateShift, 'a');
    connection.InjectKey(id, 50, 0xFFE1, false, StateShift);
    connection.InjectButton(id, 1, true, 1, 1);
    connection.InjectMotion(id, 2, 2, StateLeftButton);
    connection.InjectButton(id, 1, false, 2, 2, StateLeftButton);
    connection.Dispatch();
    ASSERT_EQ(recorder.events.size(), 12u);
    // Only entries 2 and 3 follow a press of the same key without a release or a loss of focus in
    // between. Entry 5 comes after the release and entry 7 after the focus left.
    const bool repeats[] = {false, false, true, true, false, false, false, false, false, false, false, false};
    // Each entry includes the effect of its own event: the Shift release carries StateShift and
    // leaves 0, and the button release carries StateLeftButton and leaves 0. Losing the focus,
    // entry 6, does not clear the modifier.
    const uint32_t after[] = {StateShift, StateShift, StateShift, StateShift, StateShift, StateShift, StateShift,
                              StateShift, 0, StateLeftButton, StateLeftButton, 0};
    for (size_t i = 0; i < recorder.events.size(); ++i) {
        EXPECT_EQ(recorder.events[i].repeat, repeats[i]) << i;
        EXPECT_EQ(states[i], after[i]) << i;
    }
    EXPECT_EQ(recorder.events[1].baseKeysym, uint32_t('a'));
    EXPECT_EQ(recorder.events[0].baseKeysym, 0xFFE1u) << "without a base symbol the symbol is its own";
}

// A modifier has a key on each side: letting one go while the other is
// held keeps the modifier, and a key let go while the window did not see it
// (the event's own state lacks its modifier) no longer holds it.
TEST_F(HeadlessWindows, AModifierStaysWhileItsOtherKeyIsHeld)
{
    WindowId id = Shown({WindowKind::TopLevel, 0, {0, 0, 10, 10}, ""});
    connection.Dispatch();
    struct Step {
        uint32_t keycode, keysym;
        bool pressed;
        uint32_t state; // before the event, as X reports it
        // What InputState must answer while this step's event is being delivered.
        uint32_t after;
    };
    // Keys are told apart by keycode: after 50 goes up, 62 still holds Shift. The 'a' step arrives
    // with state 0 although Alt_L was pressed and never released, so Alt_L is dropped. The last
    // two steps prove it: if Alt_L still counted, releasing Alt_R would leave StateAlt instead of
    // 0.
    const Step steps[] = {
        {50, 0xFFE1, true, 0, StateShift},                              // Shift_L
        {62, 0xFFE2, true, StateShift, StateShift},                     // Shift_R
        {50, 0xFFE1, false, StateShift, StateShift},                    // Shift_L up, Shift_R held
        {37, 0xFFE3, true, StateShift, StateShift | StateControl},      // Control_L
        {105, 0xFFE4, true, StateShift | StateControl, StateShift | StateControl},
        {105, 0xFFE4, false, StateShift | StateControl, StateShift | StateControl},
        {37, 0xFFE3, false, StateShift | StateControl, StateShift},
        {62, 0xFFE2, false, StateShift, 0},                             // the last Shift up
        {64, 0xFFE9, true, 0, StateAlt},                                // Alt_L
        {38, 'a', true, 0, 0},                                          // Alt_L went unseen
        {108, 0xFFEA, true, 0, StateAlt},                               // Alt_R
        {108, 0xFFEA, false, StateAlt, 0},
    };
    std::vector<uint32_t> states;
    recorder.reaction = [&](const Event&) { states.push_back(connection.InputState()); };
    // All steps are queued before the one Dispatch, so the state must advance with delivery; if it
    // advanced on injection, every sample would show the end of the table.
    for (const Step& step : steps)
        connection.InjectKey(id, step.keycode, step.keysym, step.pressed, step.state);
    connection.Dispatch();
    ASSERT_EQ(states.size(), std::size(steps));
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(states[i], steps[i].after) << i;
}

// Invalid areas gather into one paint per window, after the input of the
// same dispatch, and only for windows that can be seen.
TEST_F(HeadlessWindows, InvalidationBecomesOnePaintAfterInput)
{
    WindowId top = connection.Create({WindowKind::TopLevel, 0, {0, 0, 50, 40}, ""});
    WindowId child = connection.Create({WindowKind::Child, top, {10, 10, 30, 30}, ""});
    // The child is marked as shown while its parent is not, which is not enough for it to be
    // drawn.
    connection.Show(child, true);
    connection.Dispatch();
    EXPECT_TRUE(recorder.events.empty()) << "nothing of a hidden window is drawn";

    // Showing the parent makes the child visible as well, without a second Show for it, hence two
    // paints.
    connection.Show(top, true);
    connection.Dispatch();
    ASSERT_EQ(recorder.Of(EventKind::Paint).size(), 2u) << "shown windows are drawn whole";

    recorder.events.clear();
    // The three areas merge into their bounding box, {5, 2, 90, 90}, which the 50 x 40 window cuts
    // to {5, 2, 50, 40}. The input queued after them must still be delivered first, in the order
    // it was injected.
    connection.Invalidate(top, {5, 5, 10, 10});
    connection.Invalidate(top, {20, 2, 25, 8});
    connection.Invalidate(top, {45, 35, 90, 90});
    connection.InjectFocus(top, true);
    connection.InjectMotion(top, 3, 4, StateLeftButton);
    connection.InjectCloseRequest(top);
    connection.Dispatch();
    ASSERT_EQ(recorder.events.size(), 4u);
    EXPECT_EQ(recorder.events[0].kind, EventKind::FocusGained);
    EXPECT_EQ(recorder.events[1].kind, EventKind::Motion);
    EXPECT_EQ(recorder.events[1].state, StateLeftButton);
    EXPECT_EQ(recorder.events[2].kind, EventKind::CloseRequest);
    EXPECT_EQ(recorder.events[3].kind, EventKind::Paint);
    EXPECT_EQ(recorder.events[3].window, top);
    EXPECT_EQ(recorder.events[3].area, (Rect{5, 2, 50, 40})) << "clipped to the window";

    recorder.events.clear();
    // Hides only the parent; the child keeps its own shown mark, so the check has to look up the
    // chain of parents.
    connection.Show(top, false);
    connection.Invalidate(child, {0, 0, 5, 5});
    connection.Dispatch();
    EXPECT_TRUE(recorder.events.empty()) << "a child of a hidden window is not drawn";
}

TEST_F(HeadlessWindows, TimerFollowsTheVirtualClock)
{
    // The period counts from this call: at 39 ms nothing is due, at 40 ms the first event is.
    connection.SetTimer(40);
    connection.AdvanceClock(39);
    connection.Dispatch();
    EXPECT_TRUE(recorder.Of(EventKind::Timer).empty());
    connection.AdvanceClock(1);
    connection.Dispatch();
    EXPECT_EQ(recorder.Of(EventKind::Timer).size(), 1u);
    // Periods missed (a handler that took long) are not made up, as with
    // X: one event, and the next period starts from there.
    connection.AdvanceClock(130);
    connection.Dispatch();
    EXPECT_EQ(recorder.Of(EventKind::Timer).size(), 2u) << "three periods passed, one event";
    // The late event came at 170 ms, so the next is due at 210. At 209 nothing may arrive; a timer
    // held to multiples of 40 would already have fired for 200.
    connection.AdvanceClock(39);
    connection.Dispatch();
    EXPECT_EQ(recorder.Of(EventKind::Timer).size(), 2u);
    connection.AdvanceClock(1);
    connection.Dispatch();
    EXPECT_EQ(recorder.Of(EventKind::Timer).size(), 3u);
    // A handler that stops the timer: no event is left due.
    connection.AdvanceClock(120);
    recorder.reaction = [this](const Event& e) {
        if (e.kind == EventKind::Timer)
            connection.SetTimer(0);
    };
    // Three periods are overdue, but the fourth event switches the timer off from within its own
    // delivery. The count must therefore stay at 4, even after another 400 ms.
    connection.Dispatch();
    connection.AdvanceClock(400);
    connection.Dispatch();
    EXPECT_EQ(recorder.Of(EventKind::Timer).size(), 4u);
}

// A click opens a modal loop from inside its handler; the scripted user
// answers with a click of its own inside the dialog, and that ends it.
TEST_F(HeadlessWindows, NestedModalLoopsRunTheirScriptedSteps)
{
    WindowId top = Shown({WindowKind::TopLevel, 0, {0, 0, 50, 40}, ""});
    WindowId dialog = 0;
    bool dialogDone = false;
    int loopsEnded = 0;
    recorder.reaction = [&](const Event& e) {
        // The test for the window matters: the click inside the dialog comes through this same
        // reaction while the outer call is still running, and would otherwise open a second
        // dialog.
        if (e.kind == EventKind::ButtonDown && e.window == top) {
            // The id is stored before the loop starts, because the scripted step and the nested
            // deliveries read it through their references.
            dialog = Shown({WindowKind::Transient, top, {0, 0, 20, 20}, "Dialog"});
            bool finished = connection.RunModalLoop([&] { return dialogDone; });
            EXPECT_TRUE(finished);
            ++loopsEnded;
            connection.Destroy(dialog);
        }
        // Ends the nested loop: its condition reads dialogDone, so RunModalLoop returns true and
        // the outer call goes on to destroy the dialog.
        if (e.kind == EventKind::ButtonUp && e.window == dialog)
            dialogDone = true;
    };
    // Only registers the step. It runs once the loop is entered, when the dialog already exists;
    // at this point the id is still 0.
    connection.ScriptModalLoop([&] {
        EXPECT_EQ(connection.Topmost(), dialog);
        connection.InjectButton(dialog, 1, true, 5, 5);
        connection.InjectButton(dialog, 1, false, 5, 5);
    });
    connection.InjectButton(top, 1, true, 1, 1);
    connection.Dispatch();
    EXPECT_EQ(loopsEnded, 1);
    EXPECT_FALSE(connection.Exists(dialog));
    EXPECT_TRUE(recorder.Of(EventKind::Paint).size() >= 2u) << "the dialog was drawn inside its loop";
}

TEST_F(HeadlessWindows, AModalLoopWithoutItsScriptFailsAtOnce)
{
    // The first two loops fail, one for want of a step and one because its step changes nothing.
    // The third finds its condition true at the start and adds no failure.
    expectedFailedLoops = 2;
    EXPECT_FALSE(connection.RunModalLoop([] { return false; }));
    connection.ScriptModalLoop([] {});
    EXPECT_FALSE(connection.RunModalLoop([] { return false; })) << "a step that does not end the loop";
    EXPECT_TRUE(connection.RunModalLoop([] { return true; })) << "a finished loop needs no step";
}

// Maximizing fills the work area with the frame; the normal geometry is
// kept meanwhile, takes changes, and comes back on restoring.
TEST_F(HeadlessWindows, StatesKeepTheNormalGeometryAndMaximizedFillsTheWorkArea)
{
    connection.SetWorkArea({0, 30, 1000, 700});
    // Widths of the frame at the left, top, right and bottom, not a rectangle on the screen.
    connection.SetFrame({4, 20, 4, 4});
    WindowRequest request{WindowKind::TopLevel, 0, {100, 100, 300, 250}, "framed"};
    WindowId framed = Shown(request);
    // The same request is used again with this one hint changed, so the two windows differ only in
    // having a frame. Neither the bare window nor a child reports any extents.
    request.hints.decorated = false;
    WindowId bare = Shown(request);
    WindowId child = Shown({WindowKind::Child, framed, {5, 6, 25, 26}, ""});
    EXPECT_EQ(connection.GetFrameExtents(framed), (Rect{4, 20, 4, 4}));
    EXPECT_EQ(connection.GetFrameExtents(bare), Rect{});
    EXPECT_EQ(connection.GetFrameExtents(child), Rect{});
    EXPECT_EQ(connection.GetWorkArea(), (Rect{0, 30, 1000, 700}));

    connection.SetState(framed, WindowState::Maximized);
    EXPECT_EQ(connection.GetState(framed), WindowState::Maximized);
    // The work area less the frame: 0 + 4, 30 + 20, 1000 - 4 and 700 - 4. Geometry describes the
    // inside of the window, without its frame.
    EXPECT_EQ(connection.GetGeometry(framed), (Rect{4, 50, 996, 696}));
    EXPECT_EQ(connection.GetNormalGeometry(framed), (Rect{100, 100, 300, 250}));
    connection.SetNormalGeometry(framed, {10, 40, 110, 90});
    EXPECT_EQ(connection.GetGeometry(framed), (Rect{4, 50, 996, 696})) << "kept for later";
    // Going from maximized to minimized must not overwrite the normal geometry with the maximized
    // one.
    connection.SetState(framed, WindowState::Minimized);
    EXPECT_EQ(connection.GetNormalGeometry(framed), (Rect{10, 40, 110, 90}));
    connection.SetState(framed, WindowState::Normal);
    EXPECT_EQ(connection.GetGeometry(framed), (Rect{10, 40, 110, 90}));
    connection.SetNormalGeometry(framed, {20, 40, 120, 90});
    EXPECT_EQ(connection.GetGeometry(framed), (Rect{20, 40, 120, 90})) << "a normal window moves at once";
    // A child's screen position adds its parent's.
    EXPECT_EQ(connection.GetScreenOrigin(child), (Point{25, 46}));
    EXPECT_EQ(connection.GetScreenOrigin(0), Point{});
    connection.Dispatch();
    EXPECT_FALSE(recorder.Of(EventKind::Configure).empty());
}

TEST_F(HeadlessWindows, ClassHintsFocusAndPointerGrab)
{
    WindowRequest request{WindowKind::TopLevel, 0, {0, 0, 50, 40}, "t", "OVNormalWindow00000001"};
    // In the order resizable, decorated, above, focusable, as the checks below read them back.
    request.hints = {false, false, true, false};
    WindowId one = Shown(request);
    WindowId two = connection.Create({WindowKind::TopLevel, 0, {0, 0, 50, 40}, "hidden"});
    EXPECT_EQ(connection.GetClassName(one), "OVNormalWindow00000001");
    WindowHints hints = connection.GetHints(one);
    EXPECT_FALSE(hints.resizable);
    EXPECT_FALSE(hints.decorated);
    EXPECT_TRUE(hints.above);
    EXPECT_FALSE(hints.focusable);
    EXPECT_TRUE(connection.IsShown(one));
    EXPECT_FALSE(connection.IsShown(two));

    connection.SetFocus(one);
    // Moves the focus straight from one window to the other. Nobody held it before the first call,
    // so there are two gains but only one loss. Neither the focusable hint of the first window nor
    // the second being hidden stops SetFocus here.
    connection.SetFocus(two);
    connection.Dispatch();
    ASSERT_EQ(recorder.Of(EventKind::FocusGained).size(), 2u);
    ASSERT_EQ(recorder.Of(EventKind::FocusLost).size(), 1u);
    EXPECT_EQ(recorder.Of(EventKind::FocusGained).back().window, two);
    EXPECT_EQ(recorder.Of(EventKind::FocusLost)[0].window, one);
    EXPECT_EQ(connection.Focused(), two);

    EXPECT_FALSE(connection.GrabPointer(two)) << "not shown";
    EXPECT_TRUE(connection.GrabPointer(one));
    EXPECT_EQ(connection.Grabbed(), one);
    EXPECT_TRUE(connection.UngrabPointer());
    EXPECT_EQ(connection.Grabbed(), 0u);
    connection.GrabPointer(one);
    // Destroying the window that holds the grab must release it, or the connection would go on
    // naming a window that no longer exists.
    connection.Destroy(one);
    EXPECT_EQ(connection.Grabbed(), 0u);
}

// Size limits are kept for top-level windows and dialogs only.
TEST_F(HeadlessWindows, SizeLimitsAreKeptForTopLevelWindows)
{
    WindowId top = connection.Create({WindowKind::TopLevel, 0, {0, 0, 50, 40}, "top"});
    WindowId dialog = connection.Create({WindowKind::Transient, top, {0, 0, 50, 40}, "dialog"});
    WindowId child = connection.Create({WindowKind::Child, top, {0, 0, 10, 10}, ""});
    WindowId popup = connection.Create({WindowKind::Popup, 0, {0, 0, 10, 10}, ""});
    EXPECT_EQ(connection.GetSizeLimits(top), SizeLimits{});
    const SizeLimits limits{200, 100, 800, 600};
    // Setting limits on a child or popup is no error; the call has no effect and they keep reading
    // back as the default.
    for (WindowId id : {top, dialog, child, popup})
        connection.SetSizeLimits(id, limits);
    EXPECT_EQ(connection.GetSizeLimits(top), limits);
    EXPECT_EQ(connection.GetSizeLimits(dialog), limits);
    EXPECT_EQ(connection.GetSizeLimits(child), SizeLimits{});
    EXPECT_EQ(connection.GetSizeLimits(popup), SizeLimits{});
    // New limits replace the old ones as a whole: the earlier maximum of 800 x 600 is gone and
    // does not survive where the new values are 0.
    connection.SetSizeLimits(top, {20, 10, 0, 0});
    EXPECT_EQ(connection.GetSizeLimits(top), (SizeLimits{20, 10, 0, 0}));
}

TEST_F(HeadlessWindows, PaintNowDeliversOnlyAWaitingArea)
{
    WindowId id = Shown({WindowKind::TopLevel, 0, {0, 0, 50, 40}, "p"});
    connection.Dispatch();
    recorder.events.clear();
    // The paint from showing the window was already delivered, so nothing is waiting and no empty
    // paint may be sent.
    connection.PaintNow(id);
    EXPECT_TRUE(recorder.events.empty());
    connection.Invalidate(id, {10, 10, 20, 20});
    EXPECT_EQ(connection.GetInvalid(id), (Rect{10, 10, 20, 20}));
    // Delivers the paint without a Dispatch and clears the waiting area, so that the same area is
    // not drawn again later.
    connection.PaintNow(id);
    ASSERT_EQ(recorder.Of(EventKind::Paint).size(), 1u);
    EXPECT_EQ(recorder.Of(EventKind::Paint)[0].area, (Rect{10, 10, 20, 20}));
    EXPECT_EQ(connection.GetInvalid(id), Rect{});
}

// A handler that queues an event for every event it gets keeps a loop busy
// for ever: the loop gives up and fails instead of hanging the test.
TEST_F(HeadlessWindows, AModalLoopWhoseHandlersKeepQueueingFailsRatherThanHangs)
{
    expectedFailedLoops = 1;
    WindowId top = Shown({WindowKind::TopLevel, 0, {0, 0, 50, 40}, ""});
    // Every motion delivered queues the next one, so the queue never runs dry and the loop cannot
    // end by finding itself idle.
    recorder.reaction = [&](const Event& e) {
        if (e.kind == EventKind::Motion)
            connection.InjectMotion(top, e.x + 1, e.y);
    };
    // The one motion that starts the chain, queued from inside the loop.
    connection.ScriptModalLoop([&] { connection.InjectMotion(top, 0, 0); });
    ReturnsWithin([&] { EXPECT_FALSE(connection.RunModalLoop([] { return false; })); });
    // The reaction refers to the local variable top, while the recorder belongs to the fixture and
    // outlives this body. Clearing it keeps a motion still queued from reaching a variable that is
    // gone.
    recorder.reaction = nullptr;
}

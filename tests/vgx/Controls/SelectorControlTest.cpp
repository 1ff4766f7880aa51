// The selector: values and steps, handle geometry, the three drags against
// a small model of their formulas in python, the wheel, keys by reset
// mode, reset gestures and notifications, what it draws, and its records
// of versions 7 to 12. Events reach it through a form manager and its
// form, as in a window.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/support/Commands.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/RecordBytes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Form.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <utility>

using OV::UIA::Rect;
using OV::VGX::SelectorControl;
using OV::VGX::SelectorNotification;
using RecordTesting::Bytes;

namespace SelectorTesting {

// The ids under which SetUp defines the three handle pictures; a selector names its picture by
// such an id.
constexpr int32_t VerticalHandle = 710, HorizontalHandle = 711, Knob = 712;

// Handle pictures: two stacked frames, the first 0xFF0000AA, the second
// (disabled) 0xFF0000BB; the knob's five frames 0xFF0000C0 + frame.
uint32_t VerticalPixel(int32_t, int32_t y) { return y < 10 ? 0xFF0000AA : 0xFF0000BB; }
// This picture is 10 × 40 with two frames, so its second frame starts at y = 20, where the
// vertical one starts at 10.
uint32_t HorizontalPixel(int32_t, int32_t y) { return y < 20 ? 0xFF0000AA : 0xFF0000BB; }
// Each frame is 8 pixels high and gets its own colour, so one pixel tells which frame was drawn: y
// = 17 gives 17 / 8 = 2, colour 0xFF0000C2.
uint32_t KnobPixel(int32_t, int32_t y) { return 0xFF0000C0u + uint32_t(y / 8); }

// The fields are copied out of the notification during the call, so the tests don't hold on to the
// record itself.
struct Heard {
    uint32_t cause;
    int32_t step;
    float value;
};

// Keeps the committed messages and drops the others, so sizes and indexes in heard count those
// alone. The record is cast only after the message has been checked.
struct Listener : OV::VGX::ControlListener {
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == OV::VGX::MessageCommitted) {
            const auto* notice = static_cast<const SelectorNotification*>(record);
            heard.push_back({notice->cause, notice->stepIndex, notice->value});
        }
        return true;
    }
    std::vector<Heard> heard;
};

// The bytes that come before the selector's own version and fields in every record here. Only the
// rectangle varies; the rest has to match byte for byte what Write puts out, because the version
// 12 test compares the whole record.
std::string ControlPart(Rect rect)
{
    return Bytes().U32(6).I32(rect.left).I32(rect.top).I32(rect.right).I32(rect.bottom).U8(1).U32(0).U32(3).data;
}

// Floats go into a record as their 32-bit pattern, which also lets the tests write NaN and
// infinity exactly.
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

} // namespace SelectorTesting


struct Selectors : public ::testing::Test {
    void SetUp() override
    {
        // Comes first because forms, controls and their dirty areas need the region pool.
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        LookTesting::PictureMaking vertical = LookTesting::Drawn(20, 20, SelectorTesting::VerticalPixel);
        // The drawn picture is the whole stack, so 20 × 20 with two frames gives a handle of 20 ×
        // 10. The horizontal one likewise gives 10 × 20 and the knob 8 × 8.
        vertical.frames = 2;
        resources.Pictures().Define(SelectorTesting::VerticalHandle, vertical);
        LookTesting::PictureMaking horizontal = LookTesting::Drawn(10, 40, SelectorTesting::HorizontalPixel);
        horizontal.frames = 2;
        resources.Pictures().Define(SelectorTesting::HorizontalHandle, horizontal);
        LookTesting::PictureMaking knob = LookTesting::Drawn(8, 40, SelectorTesting::KnobPixel);
        knob.frames = 5;
        resources.Pictures().Define(SelectorTesting::Knob, knob);
        host = std::make_unique<FormTesting::Host>();
        // Set before the form is added, so that picture ids can be looked up as soon as a selector
        // joins the form.
        host->container = &resources;
        form = std::make_unique<OV::VGX::Form>();
        form->SetSize({300, 300});
        form->Realize();
        host->AddForm(form.get(), 0, 0, 300, 300, true);
    }
    // The host lets go of the form while it still exists, then the form and the host are
    // destroyed, and the region pool goes last because the others use it until then.
    void TearDown() override
    {
        host->RemoveAllForms();
        form.reset();
        host.reset();
        OV::GP::ExitRegions();
    }
    // The picture is set while the selector has no form yet, so the fitting to the picture happens
    // in AddControl. Every selector shares the one listener, so what is heard adds up over a test
    // unless it is cleared or counted from a noted size.
    SelectorControl* Add(Rect rect, int32_t picture = 0)
    {
        auto* selector = new SelectorControl;
        selector->SetRect(rect);
        selector->SetHandlePicture(picture);
        selector->AddListener(&listener);
        form->AddControl(selector);
        return selector;
    }
    // Action 1 is a press, 2 a release and 3 a double-click. The event enters at the host and
    // finds its selector by position or capture, so the coordinates must lie on the control unless
    // it holds the mouse.
    bool Button(int32_t x, int32_t y, int32_t action, int32_t button = 1, uint32_t modifiers = 0)
    {
        OV::UIA::MouseButtonEvent event{x, y, modifiers, button, action};
        return host->HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    bool Move(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveEvent event{x, y, modifiers};
        return host->HandleEvent(OV::UIA::EventMouseMove, &event);
    }
    bool Wheel(int32_t x, int32_t y, int32_t delta, uint32_t modifiers = 0)
    {
        OV::UIA::MouseWheelEvent event{x, y, modifiers, delta};
        return host->HandleEvent(OV::UIA::EventMouseWheel, &event);
    }
    bool Key(uint32_t code)
    {
        OV::UIA::KeyEvent event;
        event.keyCode = code;
        // The physical code takes only the low 16 bits of the code given, while keyCode passes on
        // everything, flag bits included.
        event.physicalKeyCode = code & 0xFFFF;
        event.firstPress = 1;
        return host->HandleEvent(OV::UIA::EventKeyDown, &event);
    }

    // Declared first and so destroyed last, because the host keeps a pointer to it.
    LookTesting::MemoryResources resources;
    std::unique_ptr<FormTesting::Host> host;
    std::unique_ptr<OV::VGX::Form> form;
    SelectorTesting::Listener listener;
};

TEST_F(Selectors, ValuesComeFromThePositionQuantisedToTheSteps)
{
    SelectorControl selector;
    selector.minimum = -1.0f;
    selector.maximum = 1.0f;
    selector.SetStepCount(2);
    struct Case {
        float position, value;
        int32_t step;
    };
    // The position times the step count is rounded to the nearest step. With two steps 0.24 gives
    // 0.48 and step 0, while 0.26 gives 0.52 and step 1, the middle of −1..1. Position 0.76 gives
    // 1.52, which is already step 2.
    for (Case c : {Case{0.0f, -1.0f, 0}, Case{0.24f, -1.0f, 0}, Case{0.26f, 0.0f, 1}, Case{0.76f, 1.0f, 2},
                   Case{1.0f, 1.0f, 2}}) {
        SCOPED_TRACE(c.position);
        selector.position = c.position;
        EXPECT_FLOAT_EQ(selector.GetValue(), c.value);
        EXPECT_EQ(selector.GetStepIndex(), c.step);
    }

    // Setting a value outside the range stores a position outside 0..1.
    selector.SetValue(3.0f);
    EXPECT_FLOAT_EQ(selector.GetPosition(), 2.0f);
    selector.SetDefaultValue(-7.0f);
    EXPECT_FLOAT_EQ(selector.GetDefaultValue(), -1.0f);

    // A step count of 0 is held at 1 by the setter.
    selector.SetStepCount(0);
    EXPECT_EQ(selector.GetStepCount(), 1);
    // With a single step 0.7 rounds up to the maximum. A count of 0 would make the value a
    // division by zero, which the finite check rules out.
    selector.position = 0.7f;
    EXPECT_FLOAT_EQ(selector.GetValue(), 1.0f);
    EXPECT_TRUE(std::isfinite(selector.GetValue()));
}

TEST_F(Selectors, HandlesSitAlongTheTravelAndPicturesFitTheControl)
{
    // The vertical control is 110 high and its handle 10, and the travel is 110 − 10 − 1 = 99.
    // Position 0 puts the handle's top at 130 − 10 = 120, position 1 at 120 − 99 = 21, and one
    // half at 70.5, rounded to 71. Across, the left edge runs from 5 to 5 + 99 = 104. In frames
    // mode the control shrinks to one frame and the position doesn't move anything.
    struct Case {
        const char* what;
        int32_t picture;
        bool vertical, frames;
        Rect rect, fitted;
        float position;
        OV::UIA::Point at;
    };
    const Case cases[] = {
        {"vertical at 0", SelectorTesting::VerticalHandle, true, false, {10, 20, 50, 130}, {10, 20, 30, 130}, 0.0f,
         {10, 120}},
        {"vertical at 1", SelectorTesting::VerticalHandle, true, false, {10, 20, 50, 130}, {10, 20, 30, 130}, 1.0f,
         {10, 21}},
        {"vertical halfway", SelectorTesting::VerticalHandle, true, false, {10, 20, 50, 130}, {10, 20, 30, 130}, 0.5f,
         {10, 71}},
        {"horizontal at 0", SelectorTesting::HorizontalHandle, false, false, {5, 5, 115, 90}, {5, 5, 115, 25}, 0.0f,
         {5, 5}},
        {"horizontal at 1", SelectorTesting::HorizontalHandle, false, false, {5, 5, 115, 90}, {5, 5, 115, 25}, 1.0f,
         {104, 5}},
        {"frames", SelectorTesting::Knob, true, true, {7, 9, 70, 70}, {7, 9, 15, 17}, 0.7f, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* selector = new SelectorControl;
        selector->vertical = c.vertical;
        selector->framesMode = c.frames;
        selector->SetRect(c.rect);
        selector->SetHandlePicture(c.picture);
        // Without a form there is no way to the picture's size, so the rectangle stays as set. The
        // fitting comes with AddControl and changes only the extent, never the left top corner.
        EXPECT_EQ(selector->GetRect(), c.rect) << "nothing fitted without a form";
        form->AddControl(selector);
        EXPECT_EQ(selector->GetRect(), c.fitted);
        EXPECT_EQ(selector->GetHandlePosition(c.position), c.at);
        form->DeleteControl(selector->GetId());
    }
}

TEST_F(Selectors, DragsFollowTheModelOfTheirFormulas)
{
    struct Step {
        int32_t x, y;
        bool shift;
    };
    // The fields up to start go to the model as arguments and to the selector as settings. The
    // first step of a path is the press, the others are moves with the button held.
    struct Scenario {
        const char* what;
        Rect rect;
        int32_t mode;
        bool vertical;
        float speed;
        int32_t margin;
        bool free;
        float start;
        std::vector<Step> path;
    };
    const std::vector<Scenario> scenarios = {
        {"relative, 25 pixels up in 101", {10, 10, 30, 111}, 0, true, 1.0f, 8, false, 0.5f, {{20, 80, 0}, {20, 55, 0}}},
        {"relative overshoot comes back where it left", {10, 10, 30, 111}, 0, true, 1.0f, 8, false, 0.9f,
            {{20, 80, 0}, {20, 60, 0}, {20, 70, 0}, {20, 75, 0}, {20, 90, 0}}},
        {"relative horizontal, fine with Shift", {0, 0, 201, 20}, 0, false, 2.0f, 8, false, 0.2f,
            {{50, 5, 0}, {100, 5, 1}, {150, 5, 0}, {10, 5, 0}}},
        {"absolute vertical", {0, 0, 20, 117}, 1, true, 1.0f, 8, false, 0.3f,
            {{5, 58, 0}, {5, 0, 0}, {5, 116, 0}, {5, 33, 0}}},
        {"absolute horizontal without margin", {0, 0, 51, 10}, 1, false, 1.0f, 0, false, 0.0f,
            {{10, 5, 0}, {37, 5, 0}}},
        {"rotary round the dial", {0, 0, 32, 32}, 2, true, 1.0f, 8, false, 0.5f,
            {{1, 14, 0}, {14, 1, 0}, {27, 14, 0}, {20, 28, 0}, {12, 28, 0}, {14, 14, 0}}},
        {"rotary at 0.9 keeps across the gap", {0, 0, 32, 32}, 2, true, 1.0f, 8, false, 0.9f,
            {{20, 28, 0}, {8, 28, 0}}},
        {"rotary with free rotation jumps", {0, 0, 32, 32}, 2, true, 1.0f, 8, true, 0.9f, {{20, 28, 0}, {8, 28, 0}}},
        {"rotary from beyond the corner", {40, 40, 72, 72}, 2, true, 1.0f, 8, true, 0.5f,
            {{50, 50, 0}, {30, 30, 0}, {60, 35, 0}, {35, 60, 0}}},
    };

    // The model: the formulas as written, in python.
    std::ostringstream model;
    // In mode 0 the anchor moves along only while the result lies in 0..1. Starting at 0.9, 20
    // pixels up reach 1.1 and show 1.0 without moving the anchor, so coming back by 10 gives 0.9 +
    // 0.1 and no jump. In mode 2 the angle runs clockwise from straight down: left is 0.25, up 0.5
    // and right 0.75. Without free rotation a jump between the outer quarters is ignored.
    model << "import math\n"
             "def run(L, T, R, B, mode, vertical, speed, margin, free, pos, path):\n"
             "    W, H = R - L, B - T\n"
             "    out = []\n"
             "    for i, (x, y, shift) in enumerate(path):\n"
             "        if mode == 0:\n"
             "            c = y if vertical else x\n"
             "            if i == 0:\n"
             "                ap, ac = pos, c\n"
             "            else:\n"
             "                s = speed * (0.2 if shift else 1.0)\n"
             "                p = ap + s * ((ac - c) / (H - 1) if vertical else (c - ac) / (W - 1))\n"
             "                if p > 1: pos = 1.0\n"
             "                elif p < 0: pos = 0.0\n"
             "                else: ap, ac, pos = p, c, p\n"
             "        elif mode == 1:\n"
             "            p = 1 - (y - (T + margin)) / (H - 2 * margin - 1) if vertical else "
             "(x - (L + margin)) / (W - 2 * margin - 1)\n"
             "            pos = min(max(p, 0.0), 1.0)\n"
             "        else:\n"
             "            dx, dy = x - L + 2, y - T + 2\n"
             "            mirror, above = dx < 0, dy < 0\n"
             "            if mirror: dx = W - dx\n"
             "            if above: dy = H - dy\n"
             "            u, v = dx / 16 - 1, 1 - dy / 16\n"
             "            r = math.hypot(u, v)\n"
             "            a = 0.0 if r == 0 else math.acos(-v / r) / (2 * math.pi)\n"
             "            if not mirror and dx > 16: a = 1 - a\n"
             "            if above:\n"
             "                a = 0.5 - a\n"
             "                if a < 0: a += 1\n"
             "            if a >= 1 or a < 0: a = 0.0\n"
             "            if free or not ((a >= 0.75 and pos <= 0.25) or (a <= 0.25 and pos >= 0.75)): pos = a\n"
             "        out.append(pos)\n"
             "    print(' '.join('%.7f' % p for p in out))\n";
    // Each scenario becomes one call of run, and each call prints one line. The comparison below
    // walks the same list in the same order, so both loops must stay in step.
    for (const Scenario& s : scenarios) {
        model << "run(" << s.rect.left << ", " << s.rect.top << ", " << s.rect.right << ", " << s.rect.bottom << ", "
              << s.mode << ", " << (s.vertical ? "True" : "False") << ", " << s.speed << ", " << s.margin << ", "
              << (s.free ? "True" : "False") << ", " << s.start << ", [";
        for (const Step& step : s.path)
            model << "(" << step.x << ", " << step.y << ", " << (step.shift ? "True" : "False") << "), ";
        model << "])\n";
    }
    std::istringstream expected(RunPython(model.str()));

    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.what);
        SelectorControl* selector = Add(s.rect);
        selector->dragMode = s.mode;
        selector->vertical = s.vertical;
        selector->SetDragSpeed(s.speed);
        selector->margin = s.margin;
        selector->freeRotation = s.free;
        // With 1000 steps the selector still follows the drag without rounding. Positions are
        // snapped on the release, which is why each one is compared before it.
        selector->SetStepCount(1000);
        selector->position = s.start;
        std::string line;
        std::getline(expected, line);
        std::istringstream positions(line);
        for (size_t i = 0; i < s.path.size(); ++i) {
            const Step& step = s.path[i];
            // The press is compared as well: in the absolute and rotary modes it already moves the
            // selector, while in mode 0 it only sets the anchor.
            if (i == 0)
                EXPECT_TRUE(Button(step.x, step.y, 1));
            else
                EXPECT_TRUE(Move(step.x, step.y, step.shift ? OV::UIA::ModifierShift : 0));
            // A value the model can't give. If the line has run out, the read leaves it alone and
            // the comparison fails.
            double position = -1;
            positions >> position;
            // The model prints seven decimals and the selector works in float, so the two can't
            // agree exactly.
            EXPECT_NEAR(selector->GetPosition(), position, 1e-5) << "after step " << i;
        }
        Button(s.path.back().x, s.path.back().y, 2);
        EXPECT_FALSE(selector->HasMouseCapture());
        form->DeleteControl(selector->GetId());
    }

    // The Part's own figures: 25 up in 101 pixels is +0.25; the knob at
    // 0.9 stays when the pointer passes below the centre.
    SelectorControl* fader = Add({10, 10, 30, 111});
    fader->position = 0.5f;
    Button(20, 80, 1);
    Move(20, 55);
    // Worked out by hand, so this figure doesn't depend on the model: (80 − 55) / (101 − 1) =
    // 0.25, added to 0.5.
    EXPECT_NEAR(fader->GetPosition(), 0.75, 1e-6);
    Button(20, 55, 2);
}

TEST_F(Selectors, PressMoveAndReleaseNotifyAndTheReleaseSnapsToTheStep)
{
    // A height of 101 makes one pixel worth exactly 0.01, so the move from 50 to 47 adds 0.03.
    SelectorControl* selector = Add({0, 0, 20, 101});
    selector->minimum = 0.0f;
    selector->maximum = 10.0f;
    selector->SetStepCount(10);
    selector->position = 0.5f;
    EXPECT_TRUE(Button(10, 50, 1));
    EXPECT_TRUE(selector->HasMouseCapture());
    EXPECT_TRUE(Move(10, 47));
    EXPECT_TRUE(Move(10, 47)) << "the same position: handled, not reported";
    EXPECT_TRUE(Move(200, 47)) << "outside the control while it holds the capture";
    EXPECT_NEAR(selector->GetPosition(), 0.53, 1e-6);
    EXPECT_TRUE(Button(10, 47, 2));
    EXPECT_FALSE(selector->HasMouseCapture());
    EXPECT_NEAR(selector->GetPosition(), 0.5, 1e-6) << "snapped to step 5";
    // The press, the first move and the release are heard. The two later moves leave the position
    // at 0.53 and are handled without a notice, even the one at x = 200.
    ASSERT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(listener.heard[0].cause, 1000u);
    EXPECT_EQ(listener.heard[1].cause, 1001u);
    // The notice carries the quantised state, not the raw position: 0.53 × 10 rounds to step 5,
    // value 5. The position itself reaches 0.5 only with the release.
    EXPECT_EQ(listener.heard[1].step, 5);
    EXPECT_FLOAT_EQ(listener.heard[1].value, 5.0f);
    EXPECT_EQ(listener.heard[2].cause, 1000u);
    EXPECT_FALSE(Move(10, 40)) << "without the capture a move is not the selector's";

    // The form cancelling the capture ends it.
    Button(10, 50, 1);
    EXPECT_TRUE(selector->HasMouseCapture());
    // The selector must let go without a release, since after a cancelled capture none may come.
    host->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_FALSE(selector->HasMouseCapture());
}

TEST_F(Selectors, ResetGesturesByResetMode)
{
    // The action is the gesture under test: 3 for a double-click, 2 for a release. Each expected
    // 0.8 says that the gesture left the starting value alone.
    struct Case {
        const char* what;
        int32_t mode;
        float minimum;
        int32_t button, action;
        uint32_t modifiers;
        float expected;
    };
    // The selector starts at value 0.8 with default 0.3; the press of a
    // double-click's first half is not sent, so the position is the reset.
    const Case cases[] = {
        {"mode 0: left double-click to 0 in -1..1", 0, -1.0f, 1, 3, 0, 0.0f},
        {"mode 0: nothing when 0 is outside", 0, 0.5f, 1, 3, 0, 0.8f},
        {"mode 1: nothing", 1, -1.0f, 1, 3, 0, 0.8f},
        {"mode 2: left double-click to the default", 2, -1.0f, 1, 3, 0, 0.3f},
        {"mode 2: not the right button", 2, -1.0f, 2, 3, 0, 0.8f},
        {"mode 3: a release with Ctrl", 3, -1.0f, 1, 2, OV::UIA::ModifierCtrl, 0.3f},
        {"mode 3: not without Ctrl", 3, -1.0f, 1, 3, 0, 0.8f},
        {"mode 4: the right button's double-click", 4, -1.0f, 2, 3, 0, 0.3f},
        {"mode 4: not its release", 4, -1.0f, 2, 2, 0, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectorControl* selector = Add({0, 0, 20, 101});
        selector->minimum = c.minimum;
        selector->maximum = 1.0f;
        selector->SetStepCount(1000);
        // Set after the range, because the setter holds the default to the range in force at that
        // moment.
        selector->SetDefaultValue(0.3f);
        selector->resetMode = c.mode;
        selector->SetValue(0.8f);
        // Handled even where nothing is reset, so only the value tells the cases apart.
        EXPECT_TRUE(Button(10, 50, c.action, c.button, c.modifiers));
        // The values meant here fall on whole steps, so rounding doesn't blur them: 0.3 in −1..1
        // is position 0.65, step 650 of 1000.
        EXPECT_NEAR(selector->GetValue(), c.expected, 1e-3);
        form->DeleteControl(selector->GetId());
    }
}

TEST_F(Selectors, TheWheelMovesByATenthUnlessShiftIsHeldAndAlwaysNotifies)
{
    SelectorControl* selector = Add({0, 0, 20, 101});
    selector->SetDragSpeed(0.5f);
    selector->position = 0.5f;
    struct Case {
        int32_t delta;
        uint32_t modifiers;
        float position;
    };
    // The cases build on each other. One notch at speed 0.5 moves by 0.5 × 0.1 = 0.05, so 0.5
    // becomes 0.55, and two notches down give 0.45. With Shift a notch is the full 0.5, giving
    // 0.95, and the next two are held at 1.
    for (Case c : {Case{120, 0, 0.55f}, Case{-240, 0, 0.45f}, Case{120, OV::UIA::ModifierShift, 0.95f},
                   Case{240, OV::UIA::ModifierShift, 1.0f}, Case{120, 0, 1.0f}}) {
        SCOPED_TRACE(c.delta);
        size_t before = listener.heard.size();
        EXPECT_TRUE(Wheel(10, 10, c.delta, c.modifiers));
        EXPECT_NEAR(selector->GetPosition(), c.position, 1e-6);
        // The last case turns the wheel at position 1 and changes nothing, yet a notice is still
        // expected.
        ASSERT_EQ(listener.heard.size(), before + 1);
        EXPECT_EQ(listener.heard.back().cause, 1002u);
    }
}

TEST_F(Selectors, KeysStepTheValueByResetModeWhileFocused)
{
    SelectorControl* selector = Add({0, 0, 20, 101});
    selector->minimum = -5.0f;
    selector->maximum = 5.0f;
    selector->SetStepCount(10);
    selector->SetDefaultValue(2.0f);
    // Ten steps over −5..5 make a step worth 1, and every case starts from value 1. Home goes to
    // the maximum and end to the minimum. In mode 0 the keypad's 5 needs 0 strictly inside the
    // range: with a minimum of 0 it lies on the edge and the key is left unhandled.
    struct Case {
        const char* what;
        uint32_t key;
        int32_t resetMode;
        float minimum;
        bool handled;
        float value;
    };
    const uint32_t keypad = uint32_t(OV::UIA::KeypadFlag), shift = uint32_t(OV::UIA::ShiftFlag);
    const Case cases[] = {
        {"up", 129, 0, -5.0f, true, 2.0f},
        {"up with Shift and keypad bits", 129 | shift | keypad, 0, -5.0f, true, 2.0f},
        {"down", 130, 0, -5.0f, true, 0.0f},
        {"page up, held to the maximum", 24, 0, -5.0f, true, 5.0f},
        {"page down", 25, 0, -5.0f, true, -5.0f},
        {"home", 22, 0, -5.0f, true, 5.0f},
        {"end", 23, 0, -5.0f, true, -5.0f},
        {"keypad 5, mode 0: zero", 149 | keypad, 0, -5.0f, true, 0.0f},
        {"keypad 5, mode 0 without 0 inside the range: nothing", 149 | keypad, 0, 0.0f, false, 1.0f},
        {"keypad 5, mode 1: nothing", 149 | keypad, 1, -5.0f, false, 1.0f},
        {"keypad 5, mode 2: the default", 149 | keypad, 2, -5.0f, true, 2.0f},
        {"keypad 5, mode 4: the default", 149 | keypad, 4, -5.0f, true, 2.0f},
        {"another key", 65, 0, -5.0f, false, 1.0f},
    };
    selector->keyboard = true;
    selector->SetFocused(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The range comes before SetValue, which turns the value into a position by it. The other
        // way round the case would start from a different value.
        selector->minimum = c.minimum;
        selector->resetMode = c.resetMode;
        selector->SetValue(1.0f);
        size_t before = listener.heard.size();
        EXPECT_EQ(Key(c.key), c.handled);
        EXPECT_NEAR(selector->GetValue(), c.value, 1e-5);
        // A key that isn't handled must also stay silent, so the count is compared in both cases.
        EXPECT_EQ(listener.heard.size(), before + (c.handled ? 1 : 0));
        if (c.handled) {
            EXPECT_EQ(listener.heard.back().cause, 1100u);
        }
    }
    selector->minimum = -5.0f;
    selector->SetValue(1.0f);
    // Focus and the keyboard flag are taken away one at a time, since either one missing must be
    // enough to refuse the key.
    selector->SetFocused(false);
    EXPECT_FALSE(Key(129)) << "without the focus";
    selector->SetFocused(true);
    selector->keyboard = false;
    EXPECT_FALSE(Key(129)) << "without keyboard";
    EXPECT_NEAR(selector->GetValue(), 1.0f, 1e-5);
}

TEST_F(Selectors, KnobFramesAndFaderHandlesAreDrawnByPositionAndState)
{
    // Draws on a fresh black image clipped to the selector's rectangle and returns one pixel. A
    // pixel that comes back black was not drawn.
    auto drawn = [&](SelectorControl& selector, int32_t x, int32_t y) {
        OV::UIA::Image image;
        image.Resize(300, 300, true);
        std::fill_n(image.GetPixels(), 300 * 300, 0xFF000000u);
        OV::UIA::ClipScope clip(image, selector.GetRect());
        selector.Draw(image);
        return image.PixelAt(x, y);
    };
    SelectorControl* knob = Add({10, 10, 20, 20}, SelectorTesting::Knob);
    knob->framesMode = true;
    // Without a disabled frame the position spreads over all five frames, so 1 is frame 4 and 0.5
    // is frame 2. With one the last frame is set aside: position 1 is frame 3, 0.5 × 3 = 1.5
    // rounds to frame 2, and a disabled knob shows frame 4 whatever its position. Positions
    // outside 0..1 are held to the first or last frame.
    struct Case {
        bool hasDisabled, enabled;
        float position;
        uint32_t frame;
    };
    for (Case c : {Case{false, true, 1.0f, 4}, Case{false, true, 0.5f, 2}, Case{true, true, 1.0f, 3},
                   Case{true, true, 0.5f, 2}, Case{true, false, 0.0f, 4}, Case{false, false, 1.0f, 4},
                   Case{false, true, 7.0f, 4}, Case{false, true, -3.0f, 0}}) {
        SCOPED_TRACE(std::to_string(c.hasDisabled) + std::to_string(c.enabled) + std::to_string(c.position));
        knob->hasDisabledFrame = c.hasDisabled;
        knob->SetEnabled(c.enabled);
        knob->position = c.position;
        EXPECT_EQ(drawn(*knob, 12, 12), 0xFF0000C0u + c.frame);
    }

    SelectorControl* fader = Add({50, 20, 90, 130}, SelectorTesting::VerticalHandle);
    fader->position = 1.0f;
    EXPECT_EQ(drawn(*fader, 55, 21), 0xFF0000AAu);
    // The handle covers the rows 21 to 30, so 31 is the first one below it and shows the ground.
    EXPECT_EQ(drawn(*fader, 55, 31), 0xFF000000u);
    fader->hasDisabledFrame = true;
    fader->SetEnabled(false);
    EXPECT_EQ(drawn(*fader, 55, 21), 0xFF0000BBu);

    // A move invalidates the band from the drawn handle to the new one.
    fader->SetEnabled(true);
    // Both the form and the selector are cleared, so the region read below holds only what
    // SetValue adds. The draws above matter too: they left the handle at its upper end.
    form->ClearDirty();
    fader->ClearDirty();
    fader->SetValue(0.0f);
    const OV::GP::Region& band = form->GetDirtyRegion();
    // The band runs from the top of the handle at position 1, y = 21, to the bottom of the one at
    // position 0, y = 130. It is as wide as the fitted control.
    EXPECT_EQ((Rect{band.Left(), band.Top(), band.Right(), band.Bottom()}), (Rect{50, 21, 70, 130}));
}

TEST_F(Selectors, RecordsOfVersionsSevenToTwelve)
{
    using SelectorTesting::Bits;
    using SelectorTesting::ControlPart;
    std::string panel = Bytes().U32(1).U32(1).U32(0xFF102030).U32(1).U32(0).data;
    // Version 12 up to the rotary offsets' free-rotation byte, then the
    // fields version 12 adds.
    auto current = [&](uint32_t version, int32_t steps) {
        Bytes bytes;
        bytes.U32(version).I32(1).I32(SelectorTesting::Knob);
        if (version >= 11)
            bytes.Raw(panel);
        // Range, steps, the four flags, drag mode and speed, margin,
        // rotary offsets, free rotation.
        bytes.U32(Bits(-2.0f)).U32(Bits(6.0f)).I32(steps).U8(1).U8(0).U8(1).U8(1);
        bytes.I32(2).U32(Bits(0.5f)).I32(3).U32(4).U32(5).U8(1);
        if (version >= 12)
            bytes.U32(Bits(0.25f)).U32(Bits(1.5f)).I32(3);
        return bytes.data;
    };
    // Puts the control's part in front, since the selector's Read starts with it, and passes on
    // only whether the reading succeeded.
    auto read = [](SelectorControl& selector, const std::string& record) {
        return RecordTesting::ReadFrom(ControlPart({1, 2, 3, 4}) + record,
                                       [&](OV::GP::BinaryReader& reader) { return selector.Read(reader); })
            .result;
    };

    SelectorControl twelve;
    ASSERT_TRUE(read(twelve, current(12, 8)));
    EXPECT_EQ(twelve.GetHandlePictureId(), SelectorTesting::Knob);
    EXPECT_EQ(twelve.background.GetMode(), 1u);
    EXPECT_FLOAT_EQ(twelve.minimum, -2.0f);
    EXPECT_EQ(twelve.GetStepCount(), 8);
    // Matches the bytes 1, 0, 1, 1 in their order: frames, vertical, keyboard, disabled frame.
    // Since they are not all alike, most swaps of two fields would show.
    EXPECT_TRUE(twelve.framesMode && !twelve.vertical && twelve.keyboard && twelve.hasDisabledFrame);
    EXPECT_EQ(twelve.dragMode, 2);
    EXPECT_FLOAT_EQ(twelve.dragSpeed, 0.5f);
    EXPECT_EQ(twelve.margin, 3);
    EXPECT_EQ(twelve.rotaryOffsetY, 5u);
    EXPECT_TRUE(twelve.freeRotation);
    EXPECT_FLOAT_EQ(twelve.fineFactor, 0.25f);
    EXPECT_FLOAT_EQ(twelve.GetDefaultValue(), 1.5f);
    EXPECT_EQ(twelve.resetMode, 3);
    // Writing must give back the same bytes that were read, so a new field has to be added to
    // Read, to Write and to this record together.
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return twelve.Write(writer); }),
              ControlPart({1, 2, 3, 4}) + current(12, 8));

    SelectorControl eleven, ten;
    ASSERT_TRUE(read(eleven, current(11, 8)));
    EXPECT_EQ(eleven.background.GetMode(), 1u);
    // Version 11 has no such fields, so these are the starting values a new selector has. Version
    // 10 likewise leaves the background at mode 0.
    EXPECT_FLOAT_EQ(eleven.fineFactor, 0.2f);
    EXPECT_EQ(eleven.resetMode, 0);
    ASSERT_TRUE(read(ten, current(10, 8)));
    EXPECT_EQ(ten.background.GetMode(), 0u);
    EXPECT_EQ(ten.margin, 3);

    // Version 9: the kind names the drag and the direction.
    auto nine = [](int32_t kind, int32_t steps) {
        Bytes bytes;
        bytes.U32(9).U32(Bits(0.0f)).U32(Bits(2.0f)).I32(steps).I32(SelectorTesting::VerticalHandle).U8(0).I32(0);
        bytes.U32(6).U32(7).I32(kind).U8(1).U8(0).U8(1).I32(0).I32(4).U32(Bits(0.75f));
        return bytes.data;
    };
    struct Kind {
        int32_t kind;
        bool read;
        int32_t mode;
        bool vertical;
    };
    // Kinds 0 and 1 are the absolute drag, 2 and 3 the relative one, with the even number of each
    // pair vertical. Kind 4 is rotary and not vertical. A kind outside 0..4 makes the reading
    // fail, and nothing more is checked for it.
    for (Kind k : {Kind{0, true, 1, true}, Kind{1, true, 1, false}, Kind{2, true, 0, true}, Kind{3, true, 0, false},
                   Kind{4, true, 2, false}, Kind{5, false, 0, true}, Kind{-1, false, 0, true}}) {
        SCOPED_TRACE(k.kind);
        SelectorControl selector;
        EXPECT_EQ(read(selector, nine(k.kind, 4)), k.read);
        if (!k.read)
            continue;
        EXPECT_EQ(selector.dragMode, k.mode);
        EXPECT_EQ(selector.vertical, k.vertical);
        EXPECT_EQ(selector.GetHandlePictureId(), SelectorTesting::VerticalHandle);
        EXPECT_EQ(selector.rotaryOffsetX, 6u);
        EXPECT_TRUE(selector.freeRotation && selector.hasDisabledFrame);
        EXPECT_EQ(selector.margin, 4);
        EXPECT_FLOAT_EQ(selector.dragSpeed, 0.75f);
        EXPECT_FLOAT_EQ(selector.maximum, 2.0f);
    }

    // Version 8: frames mode with the rotary byte, handle mode by the
    // relative byte.
    auto eight = [](uint8_t frames, uint8_t rotary, uint8_t vertical, uint8_t relative) {
        Bytes bytes;
        bytes.U32(8).U32(Bits(1.0f)).U32(Bits(3.0f)).I32(5).I32(SelectorTesting::Knob).U8(frames).I32(0);
        bytes.U32(1).U32(1).U8(rotary).U8(0).U8(vertical).U8(0).I32(0).I32(6).U8(relative);
        return bytes.data;
    };
    struct Eight {
        uint8_t frames, rotary, vertical, relative;
        int32_t mode;
        bool isVertical;
    };
    // With frames the rotary byte picks mode 2 or 0, and the selector is vertical although the
    // byte says 0. Without frames the relative byte picks mode 0 or 1 and the vertical byte
    // counts. The third case sets the rotary byte too and shows that it has no say there.
    for (Eight e : {Eight{1, 1, 0, 0, 2, true}, Eight{1, 0, 0, 0, 0, true}, Eight{0, 1, 0, 0, 1, false},
                    Eight{0, 0, 1, 1, 0, true}}) {
        SelectorControl selector;
        ASSERT_TRUE(read(selector, eight(e.frames, e.rotary, e.vertical, e.relative)));
        EXPECT_EQ(selector.dragMode, e.mode);
        EXPECT_EQ(selector.vertical, e.isVertical);
        EXPECT_EQ(selector.GetStepCount(), 5);
        EXPECT_EQ(selector.margin, 6);
    }

    // Version 7: 25 words, the frames or the handle half chosen by the
    // first; minimum and maximum stay 0 and 1.
    auto seven = [](uint32_t frames, uint32_t relative) {
        Bytes bytes;
        bytes.U32(7).U32(frames).U32(0).I32(SelectorTesting::Knob).U32(0).I32(16).U32(0).U32(0).U32(0).U32(3).U32(4);
        bytes.U32(0).U32(0).U32(0).U32(0).U32(0).U32(1).U32(0).I32(SelectorTesting::VerticalHandle).U32(0).U32(0);
        bytes.U32(1).I32(32).I32(9).U32(0).U32(relative);
        return bytes.data;
    };
    SelectorControl knob, fader;
    ASSERT_TRUE(read(knob, seven(1, 0)));
    EXPECT_EQ(knob.GetHandlePictureId(), SelectorTesting::Knob);
    EXPECT_EQ(knob.GetStepCount(), 16);
    EXPECT_EQ(knob.dragMode, 2);
    EXPECT_TRUE(knob.vertical);
    EXPECT_EQ(knob.rotaryOffsetY, 4u);
    // The first word is 0, so the second half counts. Its last word, relative, is 0 as well and
    // gives the absolute drag.
    ASSERT_TRUE(read(fader, seven(0, 0)));
    EXPECT_EQ(fader.GetHandlePictureId(), SelectorTesting::VerticalHandle);
    EXPECT_EQ(fader.GetStepCount(), 32);
    EXPECT_EQ(fader.dragMode, 1);
    EXPECT_FALSE(fader.vertical);
    EXPECT_TRUE(fader.hasDisabledFrame);
    EXPECT_EQ(fader.margin, 9);
    EXPECT_FLOAT_EQ(fader.maximum, 1.0f);

    // A step count of 0 in a record is held at 1.
    SelectorControl zero, zeroNine;
    ASSERT_TRUE(read(zero, current(12, 0)));
    EXPECT_EQ(zero.GetStepCount(), 1);
    // Checked for version 9 too because its step count is read from another place in the record,
    // and the limit has to hold there as well.
    ASSERT_TRUE(read(zeroNine, nine(2, 0)));
    EXPECT_EQ(zeroNine.GetStepCount(), 1);
    EXPECT_TRUE(std::isfinite(zeroNine.GetValue()));

    SelectorControl six, cut;
    // Versions below 7 are refused by a false result, with the process going on.
    EXPECT_FALSE(read(six, Bytes().U32(6).data));
    // The first 40 bytes end after the maximum, so the step count is the first field missing and
    // the reading must report failure.
    EXPECT_FALSE(read(cut, current(12, 4).substr(0, 40)));
}

TEST_F(Selectors, ANewerRecordEndsTheProcess)
{
    using SelectorTesting::Bits;
    using SelectorTesting::ControlPart;
    // In this style the child process starts the test program anew and runs just this test,
    // instead of continuing from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Version 13 is one above the newest known. Unlike an old version it doesn't give a false
    // result but ends the process with the message below, so it can only be tested in a child.
    EXPECT_DEATH(
        {
            SelectorControl selector;
            RecordTesting::ReadFrom(ControlPart({}) + Bytes().U32(13).data,
                                    [&](OV::GP::BinaryReader& reader) { return selector.Read(reader); });
        },
        "Invalid Selector control resource version!");
}

TEST_F(Selectors, HostileValuesKeepPositionsFiniteAndStepsInRange)
{
    // The pointer starts at x = 10, y = pressY, and the last two fields are what must be left
    // after the drag.
    struct Case {
        const char* what;
        Rect rect;
        int32_t mode, steps;
        float speed, minimum, maximum;
        int32_t margin;
        int32_t pressY, moveX, moveY;
        float setValue;
        float position;
        int32_t step;
    };
    // Used in two ways: as a drag speed under test, and in setValue as the sign that no value is
    // to be set.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each starts at position 0.5 (or 1 for the step count) and drags from
    // the press to the move, then sets a value when one is given.
    const Case cases[] = {
        {"step count -1 read as unsigned", {0, 0, 20, 101}, 0, -1, 1.0f, 0.0f, 1.0f, 8, 50, 10, 50, nan, 1.0f,
         std::numeric_limits<int32_t>::max()},
        {"a fader one pixel long", {0, 0, 20, 1}, 0, 4, 1.0f, 0.0f, 1.0f, 8, 0, 15, 0, nan, 0.5f, 2},
        {"a speed that is no number", {0, 0, 20, 101}, 0, 4, nan, 0.0f, 1.0f, 8, 50, 10, 40, nan, 0.5f, 2},
        {"an infinite speed", {0, 0, 20, 101}, 0, 4, std::numeric_limits<float>::infinity(), 0.0f, 1.0f, 8, 50, 10,
         40, nan, 0.5f, 2},
        {"minimum equal to maximum", {0, 0, 20, 101}, 0, 4, 1.0f, 0.0f, 0.0f, 8, 50, 10, 50, 1.0f, 0.5f, 2},
        {"a margin of 2^30", {0, 0, 20, 101}, 1, 4, 1.0f, 0.0f, 1.0f, 0x40000000, 50, 10, 50, nan, 1.0f, 4},
        {"a margin of -2^30", {0, 0, 20, 101}, 1, 4, 1.0f, 0.0f, 1.0f, -0x40000000, 50, 10, 50, nan, 0.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SelectorControl* selector = Add(c.rect);
        selector->dragMode = c.mode;
        selector->SetStepCount(c.steps);
        selector->SetDragSpeed(c.speed);
        selector->minimum = c.minimum;
        selector->maximum = c.maximum;
        selector->margin = c.margin;
        // Only the position 1 drives the unsigned count to its largest step.
        selector->position = c.steps < 0 ? 1.0f : 0.5f;
        listener.heard.clear();
        EXPECT_TRUE(Button(10, c.pressY, 1));
        EXPECT_TRUE(Move(c.moveX, c.moveY));
        if (!std::isnan(c.setValue))
            selector->SetValue(c.setValue);
        EXPECT_FLOAT_EQ(selector->GetPosition(), c.position);
        EXPECT_EQ(selector->GetStepIndex(), c.step);
        // A step above 2^31 − 1 passed on unheld would come out negative here, so every notice is
        // checked and not just the final state.
        for (const SelectorTesting::Heard& heard : listener.heard)
            EXPECT_GE(heard.step, 0);
        OV::UIA::Point at = selector->GetHandlePosition(selector->GetPosition());
        EXPECT_TRUE(at.y >= c.rect.top && at.y <= c.rect.bottom) << at.y;
        // Ends the capture before the selector is deleted, so the next case starts with a free
        // mouse.
        Button(c.moveX, c.moveY, 2);
        form->DeleteControl(selector->GetId());
    }
}

TEST_F(Selectors, RecordFloatsThatAreNoNumberAreHeldAtTheirStart)
{
    using SelectorTesting::Bits;
    using SelectorTesting::ControlPart;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A version 12 record in which the five floats can be chosen. The step count is 4 and
    // everything else is ordinary, so a difference can come only from the floats.
    auto record = [&](float minimum, float maximum, float speed, float fine, float fallback) {
        Bytes bytes;
        bytes.U32(12).I32(1).I32(0).Raw(Bytes().U32(1).U32(0).U32(0).U32(1).U32(0).data);
        bytes.U32(Bits(minimum)).U32(Bits(maximum)).I32(4).U8(0).U8(1).U8(0).U8(0);
        bytes.I32(0).U32(Bits(speed)).I32(8).U32(2).U32(2).U8(0);
        bytes.U32(Bits(fine)).U32(Bits(fallback)).I32(0);
        return ControlPart({0, 0, 20, 101}) + bytes.data;
    };
    SelectorControl selector;
    ASSERT_TRUE(RecordTesting::ReadFrom(record(nan, inf, nan, -inf, nan), [&](OV::GP::BinaryReader& reader) {
                    return selector.Read(reader);
                }).result);
    // Each float is replaced on its own by the value a new selector has. Keeping the NaN minimum
    // would turn every value worked out from it into NaN.
    EXPECT_EQ(selector.minimum, 0.0f);
    EXPECT_EQ(selector.maximum, 1.0f);
    EXPECT_EQ(selector.dragSpeed, 1.0f);
    EXPECT_EQ(selector.fineFactor, 0.2f);
    EXPECT_EQ(selector.GetDefaultValue(), 0.0f);
    selector.position = 0.5f;
    EXPECT_TRUE(std::isfinite(selector.GetValue()));

    // A default value outside the range is clamped to it, as its setter does.
    for (auto [fallback, held] : {std::pair{9.0f, 6.0f}, std::pair{-3.0f, -2.0f}, std::pair{1.5f, 1.5f}}) {
        SCOPED_TRACE(fallback);
        SelectorControl ranged;
        ASSERT_TRUE(RecordTesting::ReadFrom(record(-2.0f, 6.0f, 1.0f, 0.2f, fallback), [&](OV::GP::BinaryReader& reader) {
                        return ranged.Read(reader);
                    }).result);
        EXPECT_EQ(ranged.GetDefaultValue(), held);
    }
}

TEST_F(Selectors, ARectangleSpanningTheWholeCoordinateRangeKeepsItsGeometry)
{
    // The extent of this rectangle, 2^32 − 1, doesn't fit 32 signed bits, so widths and offsets
    // have to be worked out in a wider type.
    constexpr int32_t Min = std::numeric_limits<int32_t>::min(), Max = std::numeric_limits<int32_t>::max();
    // 2^32 - 1 pixels each way: the handle halfway sits at the origin, its
    // offset of 2^31 held to 32 bits.
    SelectorControl* fader = Add({Min, Min, Max, Max});
    // The offset is held to 2^31 − 1. Vertically it is taken from the bottom, 2^31 − 1, and gives
    // 0. Across it is added to the left edge, −2^31, and gives −1.
    EXPECT_EQ(fader->GetHandlePosition(0.5f), (OV::UIA::Point{Min, 0}));
    fader->vertical = false;
    EXPECT_EQ(fader->GetHandlePosition(0.5f), (OV::UIA::Point{-1, Min}));
    fader->vertical = true;
    fader->position = 0.5f;
    EXPECT_TRUE(Button(10, 10, 1));
    EXPECT_TRUE(Move(10, -90));
    // The move is worth 100 / 2^32, about 0.00000002, far below the tolerance. A wrapped extent
    // would make it a large jump.
    EXPECT_NEAR(fader->GetPosition(), 0.5, 1e-6) << "100 pixels of 2^32 barely move it";
    Button(10, -90, 2);
}

TEST_F(Selectors, OpaqueAreasComeFromTheBackgroundOrTheHandle)
{
    // Transparent and opaque are checked separately because they are not opposites: a fader with
    // only a handle is transparent as a whole and still reports the handle as an opaque area.
    struct Case {
        const char* what;
        int32_t picture;
        bool frames, colourBackground, transparent, opaque;
        Rect area;
    };
    // The fader at position 1 draws its 20 × 10 handle at (10, 21).
    const Case cases[] = {
        {"nothing drawn", 0, false, false, true, false, {}},
        {"a colour background: the whole control", SelectorTesting::VerticalHandle, false, true, false, true,
         {10, 20, 30, 130}},
        {"a fader handle: only the handle", SelectorTesting::VerticalHandle, false, false, true, true,
         {10, 21, 30, 31}},
        {"knob frames: the whole control", SelectorTesting::Knob, true, false, false, true, {10, 20, 18, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* selector = new SelectorControl;
        selector->framesMode = c.frames;
        selector->SetRect({10, 20, 50, 130});
        if (c.colourBackground)
            selector->background.SetMode(OV::VGX::PanelColour);
        form->AddControl(selector);
        // Here the picture comes after the form, the other way round than in Add, so the fitting
        // to 20 pixels of width, or to the 8 × 8 frame, happens in this call.
        selector->SetHandlePicture(c.picture);
        selector->position = 1.0f;
        EXPECT_EQ(selector->IsTransparent(), c.transparent);
        OV::GP::Region region;
        EXPECT_EQ(selector->GetOpaqueArea(region), c.opaque);
        // The region is compared only when an area was reported; otherwise it has no meaning for
        // the case.
        if (c.opaque) {
            EXPECT_EQ((Rect{region.Left(), region.Top(), region.Right(), region.Bottom()}), c.area);
        }
        form->DeleteControl(selector->GetId());
    }
}

// The switch and the label: frames by state, press, hover and disabled
// state; what each action type does with presses, releases and timer
// events; the URL of action type 5; their records, old and new; and both
// read from a compiled form and drawn.
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "uia/src/windows/Module.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/PictureLibrary.h"
#include "vgx/src/Framework/Init_VGX.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace SwitchTesting {

using OV::VGX::Form;
using OV::VGX::LabelControl;
using OV::VGX::SwitchControl;
using OV::VGX::SwitchNotification;
using RecordTesting::Bytes;
using WidgetTesting::Button;

// The frames are stacked top to bottom, so the strip is 10 x 56 and row y belongs to frame y / 8.
// The tests' switches are exactly one frame large.
constexpr int32_t StripPicture = 700, FrameWidth = 10, FrameHeight = 8, StripFrames = 7;
constexpr int32_t CaptionFont = 26, FontStrip = 601;

// Every pixel of a frame tells the frame's number.
uint32_t StripPixel(int32_t, int32_t y) { return 0xFF000000u | uint32_t(y / FrameHeight); }

// "cause/action:state" for each 100001 heard (the action only for mouse
// causes), and whether it was handled.
class Recorder : public OV::VGX::ControlListener {
public:
    // Writes down each committed notification in a form that can be compared as text: "1000/2:0"
    // is a mouse button release that arrived with the switch at state 0, "2:0" a timer event.
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message != OV::VGX::MessageCommitted)
            return false;
        const auto* note = static_cast<const SwitchNotification*>(record);
        std::string entry = std::to_string(note->cause);
        // The cause's data is a mouse record only for this cause. For a timer event the cast would
        // read something else, so the action is left out.
        if (note->cause == uint32_t(OV::UIA::EventMouseButton))
            entry += "/" + std::to_string(static_cast<const OV::UIA::MouseButtonEvent*>(note->causeData)->action);
        notes.push_back(entry + ":" + std::to_string(note->state));
        // The answer matters to the switch as well: with action type 5 a notification nobody
        // handles opens the URL.
        return handles;
    }
    std::vector<std::string> notes;
    bool handles = true;
};

// Gives each test a realized form with a strip of seven numbered frames and a small font, and
// sends events through the form as a host would. Hover and capture are therefore the form's doing
// and not set by hand.
struct Switches : public ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        Shutdown_VGX();
        LookTesting::PictureMaking strip = LookTesting::Drawn(FrameWidth, FrameHeight * StripFrames, StripPixel);
        strip.frames = StripFrames;
        resources.Pictures().Define(StripPicture, strip);
        resources.Pictures().Define(FontStrip, LookTesting::GlyphStrip(5, [](int) { return 3; }));
        resources.Fonts().Define(CaptionFont, FontStrip);
        form = std::make_unique<Form>();
        form->SetResourceContainer(&resources);
        form->Realize();
    }
    void TearDown() override
    {
        // This has to be explicit: the recorder is declared after the form and would be destroyed
        // before it, while the switches in the form still hold it as a listener.
        form.reset();
        ClearModuleResources();
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    // A switch in the form at (0, 0), 10 × 8, with the listener.
    SwitchControl* Add(int32_t id)
    {
        auto* control = new SwitchControl;
        control->SetId(id);
        control->SetRect({0, 0, FrameWidth, FrameHeight});
        // The form owns the control from here on, and the tests remove it with DeleteControl or
        // leave it to the form.
        form->AddControl(control);
        control->AddListener(&recorder);
        return control;
    }
    // Clicks at (2, 2), inside a switch made by Add. Action 1 is a press, 2 a release and 3 a
    // double-click; button 1 is the left one, 2 the right one. The result tells whether the form
    // handled the event.
    bool Mouse(int32_t action, int32_t button = 1)
    {
        OV::UIA::MouseButtonEvent event = Button(2, 2, action, button);
        return form->HandleEvent(OV::UIA::EventMouseButton, &event);
    }
    // A timer event carries no record here, so handlers mustn't expect one.
    void Tick() { form->HandleEvent(OV::UIA::EventTimerTick, nullptr); }

    LookTesting::MemoryResources resources;
    std::unique_ptr<Form> form;
    Recorder recorder;
};

} // namespace SwitchTesting

using namespace SwitchTesting;

TEST_F(Switches, FramesFollowStatePressHoverAndDisabledState)
{
    struct Case {
        const char* what;
        bool pressedFrames, hoverFrames, disabledFrame;
        int32_t frames; // 0: no picture
        uint32_t state;
        bool pressed, hovered, disabled;
        // How many states one group of frames covers, followed by the index of the frame that
        // should be shown.
        uint32_t perState;
        int32_t frame;
    };
    // With all flags set, one of the seven frames is the disabled one, and the other six split
    // into three groups of 2: normal 0 and 1, pressed 2 and 3, hover 4 and 5, disabled 6. State 1
    // pressed is 2 + 1 = 3. A state past its group counts as the last one in it, so 5 becomes 1.
    // Without the pressed group, hover moves down to start at 2. A strip too short for its groups
    // still counts as 1 per state and shows frame 0.
    const Case cases[] = {
        {"normal", true, true, true, 7, 1, false, false, false, 2, 1},
        {"pressed", true, true, true, 7, 1, true, false, false, 2, 3},
        {"hovered", true, true, true, 7, 1, false, true, false, 2, 5},
        {"pressed wins over hovered", true, true, true, 7, 1, true, true, false, 2, 3},
        {"disabled", true, true, true, 7, 1, true, true, true, 2, 6},
        {"state past the group: its last frame", true, true, true, 7, 5, false, false, false, 2, 1},
        {"pressed state past the group", true, true, true, 7, 5, true, false, false, 2, 3},
        {"hover group right after the normal one", false, true, false, 4, 0, false, true, false, 2, 2},
        {"hover without hover frames", true, false, false, 4, 1, false, true, false, 2, 1},
        {"disabled without disabled frame", false, false, false, 7, 3, false, false, true, 7, 3},
        {"one frame", true, true, true, 1, 1, true, false, false, 1, 0},
        {"no picture", true, true, true, 0, 1, true, false, false, 1, 0},
    };
    // Counts up with the cases and also numbers their pictures from 801, so no case meets the
    // strip of an earlier one.
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.frames > 0) {
            LookTesting::PictureMaking strip = LookTesting::Drawn(FrameWidth, FrameHeight * c.frames, StripPixel);
            strip.frames = c.frames;
            resources.Pictures().Define(uint32_t(800 + id), strip);
        }
        SwitchControl* control = Add(id);
        control->hasDisabledFrame = c.disabledFrame;
        control->SetHoverFrames(c.hoverFrames);
        control->SetPressedFrames(c.pressedFrames);
        control->SetPanelMode(OV::VGX::PanelPicture);
        if (c.frames > 0)
            control->SetPicture(800 + id);
        control->SetState(c.state);
        if (c.pressed)
            control->SetPressed(true);
        // Hover is brought about by the event the form would send, while the press is set
        // directly.
        if (c.hovered)
            control->HandleEvent(OV::VGX::EventMouseEntered, nullptr);
        // Comes last, on top of press and hover, so the row with all three set shows that the
        // disabled frame wins.
        if (c.disabled)
            control->SetEnabled(false);
        EXPECT_EQ(control->GetFramesPerState(), c.perState);
        EXPECT_EQ(control->GetFrameIndex(), c.frame);
        if (c.frames > 0) {
            // The frame shown is the one drawn.
            OV::UIA::Image image;
            image.Resize(FrameWidth, FrameHeight, true);
            control->Draw(image);
            // Each pixel of a frame holds the frame's number, so one pixel is enough to tell which
            // frame Draw picked.
            EXPECT_EQ(image.PixelAt(5, 4), 0xFF000000u | uint32_t(c.frame));
        }
        form->DeleteControl(id++);
    }
}

TEST_F(Switches, EachActionTypeNotifiesFlipsAndCapturesAsItShould)
{
    // A toggle switch starting at 0, pressed and released; the listener
    // handles every notification, so no URL is opened.
    struct Case {
        uint32_t action;
        bool pressedFrames;
        std::vector<std::string> notes;
        uint32_t stateWhilePressed, stateAfter;
        bool captured;
    };
    // Without pressed frames the press alone flips, except that action 3 never does. With them,
    // actions 1, 2 and 5 act as momentary buttons: 0 to 1 on the press, back to 0 on the release.
    // Action 4 then waits and flips only on the release. The state in a note is the one after the
    // flip, so action 1 gives "1000/1:1" and "1000/2:0". Action 2 flips back without telling
    // anyone.
    const Case cases[] = {
        {0, false, {"1000/1:1"}, 1, 1, false},
        {0, true, {"1000/1:1"}, 1, 1, true},
        {1, false, {"1000/1:1", "1000/2:1"}, 1, 1, true},
        {1, true, {"1000/1:1", "1000/2:0"}, 1, 0, true},
        {2, false, {"1000/1:1"}, 1, 1, true},
        {2, true, {"1000/1:1"}, 1, 0, true},
        {3, false, {"1000/1:0", "1000/2:0"}, 0, 0, false},
        {3, true, {"1000/1:0", "1000/2:0"}, 0, 0, false},
        {4, false, {"1000/2:1"}, 1, 1, true},
        {4, true, {"1000/2:1"}, 0, 1, true},
        {5, false, {"1000/1:1", "1000/2:1"}, 1, 1, false},
        {5, true, {"1000/1:1", "1000/2:0"}, 1, 0, true},
    };
    int32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action) + (c.pressedFrames ? " with" : " without") +
                     " pressed frames");
        recorder.notes.clear();
        SwitchControl* control = Add(id);
        control->SetActionType(c.action);
        control->SetPressedFrames(c.pressedFrames);
        EXPECT_TRUE(Mouse(1));
        EXPECT_EQ(control->GetState(), c.stateWhilePressed);
        EXPECT_EQ(form->GetCaptureControl() == control, c.captured);
        // The pressed look needs both the frames for it and a held capture. Action 3 takes no
        // capture, so its counter stays 0 even with pressed frames.
        EXPECT_EQ(control->pressCounter, c.pressedFrames && c.captured ? 1u : 0u);
        Mouse(2);
        EXPECT_EQ(control->GetState(), c.stateAfter);
        EXPECT_EQ(recorder.notes, c.notes);
        // Whatever the action type did on the press, the release has to leave no capture, counter
        // or press behind, or the next click would start from a wrong state.
        EXPECT_EQ(form->GetCaptureControl(), nullptr);
        EXPECT_EQ(control->pressCounter, 0u);
        EXPECT_FALSE(control->pressInProgress);
        form->DeleteControl(id++);
    }
}

TEST_F(Switches, AutoRepeatNotifiesOnThePressThenOnEveryTimerEventAfterTheDelay)
{
    SwitchControl* control = Add(1);
    control->SetActionType(OV::VGX::SwitchAutoRepeat);
    // Without toggling, the state stays 0 through all the notifications, so only their number and
    // cause matter.
    control->SetToggle(false);
    // The expected sequence rests on these defaults: a delay of 1 uses up one timer event, and a
    // period of 0 then lets each further one notify.
    ASSERT_EQ(control->repeatDelay, 1u);
    ASSERT_EQ(control->repeatPeriod, 0u);
    Mouse(1);
    EXPECT_EQ(recorder.notes, (std::vector<std::string>{"1000/1:0"}));
    Tick();
    EXPECT_EQ(recorder.notes.size(), 1u) << "the first timer event counts the delay down";
    Tick();
    Tick();
    // The repeats have the timer as their cause, so they carry no mouse action.
    EXPECT_EQ(recorder.notes, (std::vector<std::string>{"1000/1:0", "2:0", "2:0"}));
    Mouse(2);
    EXPECT_EQ(recorder.notes.size(), 3u) << "no notification on the release";
    Tick();
    EXPECT_EQ(recorder.notes.size(), 3u) << "the timer stopped";
    // The release removes the timer from the form as well; it doesn't merely stop the
    // notifications.
    EXPECT_TRUE(form->GetTimers().empty());

    // A silent switch repeats without telling anyone.
    recorder.notes.clear();
    control->silent = true;
    Mouse(1);
    Tick();
    Tick();
    Mouse(2);
    EXPECT_TRUE(recorder.notes.empty());
}

TEST_F(Switches, DoubleClicksButtonsHoverAndDisablingFollowTheirFlags)
{
    SwitchControl* control = Add(1);
    control->SetActionType(OV::VGX::SwitchClick);

    // A double-click is nothing, unless it counts as a press.
    EXPECT_FALSE(Mouse(3));
    EXPECT_TRUE(recorder.notes.empty());
    // This flag is the one that makes a double-click count as a press.
    control->SetBehaviourFlag(true);
    EXPECT_TRUE(Mouse(3));
    Mouse(2);
    // The double-click is reported as a press, action 1, and not as action 3. A listener sees an
    // ordinary click.
    EXPECT_EQ(recorder.notes, (std::vector<std::string>{"1000/1:1", "1000/2:1"}));

    // Left button only: a right press is ignored.
    recorder.notes.clear();
    control->leftButtonOnly = true;
    // Button 2 with a valid press action. It goes unhandled and starts nothing, so no release has
    // to be awaited.
    EXPECT_FALSE(Mouse(1, 2));
    EXPECT_FALSE(control->pressInProgress);
    EXPECT_TRUE(recorder.notes.empty());

    // Notify only: every press, release and double-click, and nothing else.
    control->SetActionType(OV::VGX::SwitchNotifyOnly);
    control->SetBehaviourFlag(false);
    Mouse(1);
    Mouse(2);
    Mouse(3);
    // The state in all three is the 1 left by the click above, since this action type never flips.
    // The double-click keeps its own action 3 here, even with the flag off.
    EXPECT_EQ(recorder.notes, (std::vector<std::string>{"1000/1:1", "1000/2:1", "1000/3:1"}));
    EXPECT_EQ(form->GetCaptureControl(), nullptr);

    // Hover counts only with hover frames; the form says when the mouse
    // comes and goes.
    OV::UIA::MouseMoveEvent inside{3, 3, 0}, outside{50, 50, 0};
    form->HandleEvent(OV::UIA::EventMouseMove, &inside);
    // The mouse is over the switch, but without hover frames nothing would look different, so it
    // isn't counted.
    EXPECT_EQ(control->hoverCounter, 0u);
    form->HandleEvent(OV::UIA::EventMouseMove, &outside);
    control->SetHoverFrames(true);
    form->HandleEvent(OV::UIA::EventMouseMove, &inside);
    EXPECT_EQ(control->hoverCounter, 1u);
    form->HandleEvent(OV::UIA::EventMouseMove, &outside);
    EXPECT_EQ(control->hoverCounter, 0u);

    // Disabling clears the counters and the press without a word.
    recorder.notes.clear();
    control->SetActionType(OV::VGX::SwitchClick);
    control->SetPressedFrames(true);
    // Hover first, then press, so that both counters are up when the switch is disabled.
    form->HandleEvent(OV::UIA::EventMouseMove, &inside);
    Mouse(1);
    ASSERT_EQ(control->pressCounter, 1u);
    control->SetEnabled(false);
    EXPECT_EQ(control->pressCounter, 0u);
    EXPECT_EQ(control->hoverCounter, 0u);
    EXPECT_FALSE(control->pressInProgress);
    // The one note is the press. A listener waiting for a release doesn't get one when the switch
    // is disabled in between.
    EXPECT_EQ(recorder.notes.size(), 1u);

    // The form cancelling the capture ends a press without notification.
    control->SetEnabled(true);
    recorder.notes.clear();
    Mouse(1);
    // By now the form has given the capture up, so the switch only has to forget its press. Again
    // the press is the only note.
    form->HandleEvent(OV::VGX::EventCaptureCancelled, nullptr);
    EXPECT_FALSE(control->pressInProgress);
    EXPECT_EQ(recorder.notes.size(), 1u);
}

// A stand-in xdg-open first on PATH records its argument and exits with
// FAKE_STATUS; the module's desktop opener reaps it on threads of its own.
struct SwitchUrlThreads : public Switches {
    void SetUp() override
    {
        Switches::SetUp();
        // The test's module comes into being with its resources.
        ClearModuleResources();
        // The process id keeps test runs going on at the same time out of each other's folders.
        // What an earlier process with the same id left is removed first, since an old record
        // would look like an opened URL.
        folder = std::string(VANTREL_TEST_BINARY_DIR) + "/switch_url." + std::to_string(getpid());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/bin");
        // Appends its first argument and a newline to the record, so a second start would show up
        // as a second line. The exit code is 0 unless FAKE_STATUS says otherwise.
        WriteBytes(folder + "/bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$FAKE_RECORD\"\n"
                                             "exit \"${FAKE_STATUS:-0}\"\n");
        std::filesystem::permissions(folder + "/bin/xdg-open", std::filesystem::perms::owner_all);
        // Kept for TearDown. The null check is needed because a std::string can't be made from a
        // null pointer.
        oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        setenv("PATH", (folder + "/bin:" + oldPath).c_str(), 1);
        setenv("FAKE_RECORD", (folder + "/record").c_str(), 1);
        // Messages go to the function below instead of the screen, where a box would wait for
        // somebody to press a button.
        OV::GP::SetMessagePresenter(&Remember);
        boxes.clear();
    }
    void TearDown() override
    {
        // Removed before the rest is taken down, so that later tests don't report into this one's
        // list.
        OV::GP::SetMessagePresenter(nullptr);
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("FAKE_STATUS");
        std::filesystem::remove_all(folder);
        Switches::TearDown();
    }
    static int Remember(const char*, const char* text, const int* buttons, int, int preset, int)
    {
        boxes.push_back(text);
        // Answers as if the user had accepted the preselected button.
        return buttons[preset];
    }
    std::string Opened()
    {
        std::string record = folder + "/record";
        return std::filesystem::exists(record) ? ReadBytes(record) : "";
    }
    // Static because the presenter is a plain function without access to the fixture. The list
    // therefore outlives a single test, and SetUp has to empty it.
    static inline std::vector<std::string> boxes;
    std::string folder, oldPath;
};

TEST_F(SwitchUrlThreads, AnUnhandledReleaseOpensTheUrlOrSaysTheBrowserWouldNotStart)
{
    ASSERT_NE(OV::UIA::GetModule(), nullptr);
    SwitchControl* control = Add(1);
    control->SetActionType(OV::VGX::SwitchOpenUrl);
    control->SetUrl("https://example.org/manual");

    // A listener that handles the notification keeps the URL closed.
    setenv("FAKE_STATUS", "0", 1);
    Mouse(1);
    Mouse(2);
    EXPECT_EQ(Opened(), "");

    // Nobody handles it: the URL opens on the release, not on the press.
    recorder.handles = false;
    Mouse(1);
    EXPECT_EQ(Opened(), "");
    Mouse(2);
    // Exactly one line: the URL unchanged, plus the newline the script adds. The handled click
    // before has left nothing in the file.
    EXPECT_EQ(Opened(), "https://example.org/manual\n");
    EXPECT_TRUE(boxes.empty());

    // The desktop fails to open it: the message box says so, and the state
    // is what the clicks made it.
    setenv("FAKE_STATUS", "3", 1);
    // Without pressed frames only the press flips, so each full click changes the state once.
    // After two clicks it is 0, and this third one has to give 1 although the opening fails.
    uint32_t before = control->GetState();
    Mouse(1);
    Mouse(2);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Problems while starting the Internet browser!"}));
    EXPECT_EQ(control->GetState(), before == 0 ? 1u : 0u);
}

namespace SwitchTesting {

// The leading part that switch and label records share. A control read from it has the rectangle
// given and the layer from the last word, and the control's own version word comes right after.
std::string ControlPart(OV::UIA::Rect rect = {1, 2, 31, 22}, uint32_t layer = 3)
{
    return Bytes()
        .U32(6)
        .I32(rect.left)
        .I32(rect.top)
        .I32(rect.right)
        .I32(rect.bottom)
        .U8(1)
        .U32(0)
        .U32(layer)
        .data;
}

// Panel mode 1 with a colour and a picture, font 26, centred, a caption.
std::string TextPanel()
{
    // The four numbers at the end are the insets, and the caption "Go" comes just before them.
    // Version 9 switches and labels store this block, while switches up to version 8 have only a
    // picture number in its place.
    return Bytes()
        .U32(2)
        .U32(1)
        .U32(1)
        .U32(0xFF102030)
        .U32(1)
        .U32(StripPicture)
        .U32(1)
        .U32(1)
        .U32(CaptionFont)
        .U32(1)
        .U32(1)
        .Text("Go")
        .I32(2)
        .I32(3)
        .I32(4)
        .I32(5)
        .data;
}

} // namespace SwitchTesting

TEST_F(Switches, OlderSwitchRecordsReadWithTheirOwnLayouts)
{
    using RecordTesting::ReadFrom;
    struct Case {
        uint32_t version;
        std::string body;
        uint32_t state;
        int32_t picture;
        uint32_t mode;
        std::string caption;
        // Versions 5 and 6 don't store this setting, so a value set before reading has to survive
        // it.
        bool doubleClick; // the switch starts with it set
    };
    // Flags: toggle 0, hover 1, pressed 1, disabled 0, left only 1; action
    // 4, period 6, delay 2.
    auto byteFlags = [](Bytes b) { return b.U8(0).U8(1).U8(1).U8(0).U8(1); };
    // The two oldest versions store four flags as whole words. The left-button flag isn't among
    // them: it follows later as the separate U32(1), after one word that is skipped.
    auto wordFlags = [](Bytes b) { return b.U32(0).U32(1).U32(1).U32(0); };
    // The 9s stand where the reader has to skip a field. No expected value is 9, so reading from
    // the wrong place shows. Version 5 has one such word even before the state. A record that
    // holds just a picture number sets the picture panel mode, while version 9 brings its own mode
    // and caption.
    const Case cases[] = {
        {9, byteFlags(Bytes().Raw(TextPanel()).U32(3)).U32(4).U32(6).U32(2).U8(0).data, 3, StripPicture,
         OV::VGX::PanelColour, "Go", false},
        {8, byteFlags(Bytes().U32(3).U32(StripPicture)).U32(4).U32(6).U32(2).U8(0).data, 3, StripPicture,
         OV::VGX::PanelPicture, "", false},
        {7,
         Bytes()
             .U32(3)
             .U32(StripPicture)
             .U32(9)
             .U32(9)
             .U32(9)
             .U8(9)
             .U8(0)
             .U8(1)
             .U8(1)
             .U8(0)
             .U8(9)
             .U8(1)
             .U32(4)
             .U32(6)
             .U32(2)
             .U8(0)
             .data,
         3, StripPicture, OV::VGX::PanelPicture, "", false},
        {6, wordFlags(Bytes().U32(3).U32(StripPicture).U32(9).U32(9).U32(9).U32(9)).U32(9).U32(1).U32(4).U32(6).U32(2).data,
         3, StripPicture, OV::VGX::PanelPicture, "", true},
        {5,
         wordFlags(Bytes().U32(9).U32(3).U32(StripPicture).U32(9).U32(9).U32(9).U32(9)).U32(9).U32(1).U32(4).U32(6).U32(2).data,
         3, StripPicture, OV::VGX::PanelPicture, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        SwitchControl control;
        control.doubleClickAsPress = c.doubleClick;
        std::string record = ControlPart() + Bytes().U32(c.version).data + c.body;
        auto outcome = ReadFrom(record, [&](auto& reader) { return control.Read(reader); });
        ASSERT_TRUE(outcome.result);
        // The reader has to stop exactly at the end. In a form the next control follows directly,
        // so one byte too many or too few would spoil everything after it.
        EXPECT_EQ(outcome.position, int64_t(record.size()));
        EXPECT_EQ(control.GetRect(), (OV::UIA::Rect{1, 2, 31, 22}));
        EXPECT_EQ(control.GetState(), c.state);
        EXPECT_EQ(control.GetPictureId(), c.picture);
        EXPECT_EQ(control.item.GetMode(), c.mode);
        EXPECT_EQ(control.item.GetText(), c.caption);
        EXPECT_FALSE(control.toggle);
        EXPECT_TRUE(control.hasHoverFrames);
        EXPECT_TRUE(control.hasPressedFrames);
        EXPECT_FALSE(control.hasDisabledFrame);
        EXPECT_TRUE(control.leftButtonOnly);
        EXPECT_EQ(control.actionType, 4u);
        EXPECT_EQ(control.repeatPeriod, 6u);
        EXPECT_EQ(control.repeatDelay, 2u);
        EXPECT_EQ(control.doubleClickAsPress != 0, c.doubleClick) << "kept by 5 and 6, read as 0 by the others";
        EXPECT_EQ(control.url, "");
    }

    // Versions below 5 fail right after their version word; a cut record
    // fails too.
    for (uint32_t version : {0u, 4u}) {
        SwitchControl control;
        // One more word follows the version, so the failure can't come from running out of bytes.
        std::string record = ControlPart() + Bytes().U32(version).U32(3).data;
        auto outcome = ReadFrom(record, [&](auto& reader) { return control.Read(reader); });
        EXPECT_FALSE(outcome.result);
        // Only the four bytes of the version word have been used after the leading part.
        EXPECT_EQ(outcome.position, int64_t(ControlPart().size() + 4));
    }
    SwitchControl cut;
    // Stops after the first of the five flag bytes.
    std::string record = ControlPart() + Bytes().U32(8).U32(3).U32(StripPicture).U8(1).data;
    EXPECT_FALSE(ReadFrom(record, [&](auto& reader) { return cut.Read(reader); }).result);
}

TEST_F(Switches, NewerRecordsAreFatal)
{
    using RecordTesting::ReadFrom;
    // Enough bytes to read on, so it is the version that stops the program and not a short record.
    std::string tail(80, '\0');
    SwitchControl control;
    // A version that is too new ends the process with code 1, whereas one that is too old only
    // makes Read return false.
    EXPECT_EXIT(ReadFrom(ControlPart() + Bytes().U32(11).data + tail, [&](auto& r) { return control.Read(r); }),
                ::testing::ExitedWithCode(1), "Invalid Switch control resource version!");
    LabelControl label;
    EXPECT_EXIT(ReadFrom(ControlPart() + Bytes().U32(3).data + tail, [&](auto& r) { return label.Read(r); }),
                ::testing::ExitedWithCode(1), "Invalid Label control resource version!");
}

TEST_F(Switches, AVersionOneLabelHasNoFrameAndAVersionTwoLabelWritesBackAsRead)
{
    using RecordTesting::ReadFrom;
    LabelControl label;
    // Set beforehand, so the 0 found afterwards has to come from reading a version 1 record, which
    // has no field for it.
    label.frameIndex = 4;
    std::string old = ControlPart() + Bytes().U32(1).data + TextPanel();
    auto outcome = ReadFrom(old, [&](auto& reader) { return label.Read(reader); });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.position, int64_t(old.size()));
    EXPECT_EQ(label.frameIndex, 0);
    EXPECT_EQ(label.GetText(), "Go");
    EXPECT_EQ(label.GetLayer(), 3u) << "as read";

    // Version 2 adds the frame index at the end and is otherwise laid out like version 1. The same
    // label reads it, so the new values have to replace the earlier ones.
    std::string current = ControlPart() + Bytes().U32(2).data + TextPanel() + Bytes().I32(2).data;
    ASSERT_TRUE(ReadFrom(current, [&](auto& reader) { return label.Read(reader); }).result);
    EXPECT_EQ(label.frameIndex, 2);
    EXPECT_EQ(RecordTesting::WrittenBy([&](auto& writer) { return label.Write(writer); }), current);
}

namespace SwitchTesting {

// Covers two names for the same class, "Switch" and "switch.dll", fields left to the schema's
// defaults, and a URL with a letter outside ASCII. Control 2 is exactly one 10 x 8 frame large, so
// its pixels are those of a single frame.
const char* const Gallery = R"(
form 950
size 100 60
background colour 0xFF000080

control 1 Label
    rect 0 0 40 10
    caption.mode colour
    caption.colour 0xFF00FF00
    caption.font 26
    caption.text "Hi"
    caption.insets 2 0 1 0

control 2 Switch
    rect 50 0 60 8
    caption.mode picture
    caption.picture 700
    state 1
    hover_frames 1
    pressed_frames 1
    disabled_frame 1
    action 1

control 3 switch.dll
    rect 0 20 30 40
    caption.mode colour
    caption.colour 0xFFFF0000
    caption.text "Go"
    caption.font 26
    toggle 0
    action 5
    url "https://example.org/é"
    double_click 2
)";

} // namespace SwitchTesting

TEST_F(Switches, ACompiledFormOfLabelsAndSwitchesReadsDrawsReactsAndWritesBackItsBytes)
{
    OV::VGX::RegisterBuiltinControlTypes();
    // The last two arguments name picture 700 and font 26, the ids the form text refers to and the
    // fixture has defined.
    auto compiled = WidgetTesting::CompileWithModuleSchemas({{"gallery.form", Gallery}}, "700", "26");
    ASSERT_EQ(compiled.count(950), 1u);
    SetModuleResource("FRM", 950, compiled[950]);
    Form gallery;
    gallery.SetResourceContainer(&resources);
    ASSERT_TRUE(gallery.LoadFromResource(950));
    ASSERT_EQ(gallery.GetControls().size(), 3u);

    auto* label = dynamic_cast<LabelControl*>(gallery.FindControl(1));
    auto* strip = dynamic_cast<SwitchControl*>(gallery.FindControl(2));
    auto* button = dynamic_cast<SwitchControl*>(gallery.FindControl(3));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(label->typeName, "Label");
    EXPECT_EQ(button->typeName, "switch.dll");
    EXPECT_EQ(label->GetLayer(), 3u) << "the record's layer";
    // Seven frames less the disabled one, split into three groups.
    EXPECT_EQ(strip->GetFramesPerState(), 2u);
    // The form text holds the letter as UTF-8, while the record keeps it as the single byte E9.
    EXPECT_EQ(button->url, "https://example.org/\xE9") << "Windows-1252";
    EXPECT_TRUE(button->doubleClickAsPress) << "any nonzero byte";
    EXPECT_FALSE(button->toggle);
    EXPECT_TRUE(strip->toggle) << "the schema's default";
    EXPECT_EQ(strip->repeatDelay, 1u) << "the schema's default";

    // Pressing the strip switch through the form shows its pressed frame
    // for state 0 (it flipped) and the released one afterwards.
    auto paint = [&](OV::UIA::Image& image) {
        // Paints the whole form anew each time, so the pixels depend only on the controls' present
        // state.
        image.Resize(100, 60, true);
        OV::GP::Region all;
        all.SetRect(0, 0, 100, 60);
        gallery.PaintControls(image, all);
    };
    OV::UIA::Image image;
    paint(image);
    EXPECT_EQ(image.PixelAt(55, 4), 0xFF000001u) << "state 1, normal group";
    // The font's test glyphs are coloured by their character code, so the pixel names the letter
    // drawn. The left inset is 2, which puts x = 3 inside the first letter and x = 1, checked
    // next, on the bare panel.
    EXPECT_EQ(image.PixelAt(3, 5), 0xFF000000u | 'H') << "the label's text inside its insets";
    EXPECT_EQ(image.PixelAt(1, 5), 0xFF00FF00u) << "the label's panel";
    EXPECT_EQ(image.PixelAt(70, 30), 0xFF000080u) << "the form's background";
    OV::UIA::MouseButtonEvent press = Button(55, 4, 1);
    gallery.HandleEvent(OV::UIA::EventMouseButton, &press);
    paint(image);
    // The press flips state 1 to 0, and the pressed group starts at frame 2: 2 + 0.
    EXPECT_EQ(image.PixelAt(55, 4), 0xFF000002u) << "state 0, pressed group";
    OV::UIA::MouseButtonEvent release = Button(55, 4, 2);
    gallery.HandleEvent(OV::UIA::EventMouseButton, &release);
    paint(image);
    // The release flips back to 1, and the hover group starts at 4: 4 + 1. No mouse move was sent,
    // so the click itself told the form that the mouse is over the switch. While pressed, the
    // pressed frame had covered that up.
    EXPECT_EQ(image.PixelAt(55, 4), 0xFF000005u) << "a momentary button: back to state 1, hovered";
    OV::UIA::MouseMoveEvent away{90, 50, 0};
    gallery.HandleEvent(OV::UIA::EventMouseMove, &away);
    paint(image);
    EXPECT_EQ(image.PixelAt(55, 4), 0xFF000001u) << "state 1, normal group";
    strip->SetEnabled(false);
    paint(image);
    EXPECT_EQ(image.PixelAt(55, 4), 0xFF000006u) << "disabled";
    // The switch is enabled again and the click has returned it to state 1, as in the form text.
    // Writing after all this has to give the compiled bytes, so nothing the test changed may
    // remain.
    strip->SetEnabled(true);

    bool written = false;
    std::string back =
        RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return gallery.Write(writer); }, &written);
    EXPECT_TRUE(written);
    EXPECT_EQ(back, compiled[950]);
}

TEST_F(Switches, APressWhoseCaptureAListenerTookEndsAtOnceAndLeavesThatCaptureAlone)
{
    FormTesting::Log log;
    // Lies at (50, 50), away from the clicks at (2, 2), so it can get the capture only by asking
    // for it.
    auto* other = new FormTesting::Probe(log, "other", {50, 50, 60, 60}, 2);
    form->AddControl(other);
    SwitchControl* control = Add(1);
    control->SetActionType(OV::VGX::SwitchClick);
    // A listener that opens something of its own on the press: it takes
    // the mouse.
    struct Taker : public OV::VGX::ControlListener {
        bool OnControlMessage(int32_t, int32_t, void* record) override
        {
            const auto* note = static_cast<const SwitchNotification*>(record);
            // Takes the mouse once, on the press. The flag matters because ending the press
            // notifies a second time with the same press record, and the capture would be taken
            // again.
            if (static_cast<const OV::UIA::MouseButtonEvent*>(note->causeData)->action == 1 && !taken) {
                taken = true;
                taker->CaptureMouse();
            }
            return true;
        }
        bool taken = false;
        OV::VGX::Control* taker = nullptr;
    } taking;
    taking.taker = other;
    control->AddListener(&taking);
    Mouse(1);
    EXPECT_FALSE(control->pressInProgress) << "ended at once";
    // The second note comes from ending the press. Its cause is still the press event, hence
    // action 1 twice, and without pressed frames the state stays 1.
    EXPECT_EQ(recorder.notes, (std::vector<std::string>{"1000/1:1", "1000/1:1"}));
    // The switch has to see that the capture is no longer its own. Releasing it as after a normal
    // click would take the mouse from the other control.
    EXPECT_EQ(form->GetCaptureControl(), other) << "the listener's capture stays";
}

// The module's own toggle picture, as built: its seven frames are the
// groups a switch with pressed, hover and disabled frames reads, and each
// shows what the user should see.
TEST_F(Switches, TheModulesTogglePictureShowsEachStateInItsGroup)
{
    const std::string records = VANTREL_RESOURCE_RECORDS;
    ClearModuleResources();
    // The map and the picture are both needed: the library finds picture 1230 through map 1.
    SetModuleResource("PM", 1, ReadBytes(records + "/PM/1"));
    SetModuleResource("PICTURE", 1230, ReadBytes(records + "/PICTURE/1230"));
    OV::VGX::PictureLibrary library;
    ASSERT_TRUE(library.LoadMap(1));
    SwitchControl toggle;
    toggle.SetRect({0, 0, 36, 18});
    toggle.SetEnabled(true);
    toggle.hasDisabledFrame = true;
    toggle.SetHoverFrames(true);
    toggle.SetPressedFrames(true);
    toggle.item.SetMode(OV::VGX::PanelPicture);
    ASSERT_TRUE(toggle.item.SetPicture(1230, &library, 0));
    ASSERT_NE(toggle.item.GetPicture(), nullptr);
    EXPECT_EQ(toggle.item.GetPicture()->GetFrameCount(), 7);
    EXPECT_EQ(toggle.GetFramesPerState(), 2u);
    // The picture was given to the item directly and not through the switch's SetPicture, so the
    // stored count that Draw works with has to be filled in by hand.
    toggle.framesPerState = toggle.GetFramesPerState();

    constexpr uint32_t Lit = 0xFF3FA34D, Knob = 0xFFF4F6F8, PressedKnob = 0xFFD0D4D8, HoverKnob = 0xFFFFFFFF,
                       DisabledKnob = 0xFFC8CACC;
    struct Case {
        const char* what;
        uint32_t state;
        bool pressed, hovered, disabled;
        // The picture is 36 wide and 18 high and is checked at half its height. The knob is
        // centred on 9 when off, on 27 when on and on 18 when disabled.
        int32_t x;
        uint32_t colour;
    };
    // Together the rows look at frames 0, 1, 3, 4 and 6. The second and third both use frame 1,
    // once where the knob was and once where it has gone.
    const Case cases[] = {
        {"off: the knob at the left", 0, false, false, false, 9, Knob},
        {"on: the slot lit where the knob was", 1, false, false, false, 9, Lit},
        {"on: the knob at the right", 1, false, false, false, 27, Knob},
        {"on and pressed", 1, true, false, false, 27, PressedKnob},
        {"off and hovered", 0, false, true, false, 9, HoverKnob},
        {"disabled: the knob in the middle", 1, false, false, true, 18, DisabledKnob},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toggle.SetState(c.state);
        // Set directly, since this switch is in no form that could send it presses and mouse
        // moves.
        toggle.pressCounter = c.pressed ? 1 : 0;
        toggle.hoverCounter = c.hovered ? 1 : 0;
        // Calls the base class on purpose: the switch's own SetEnabled also clears the press and
        // hover counters when disabling.
        toggle.Control::SetEnabled(!c.disabled);
        OV::UIA::Image image;
        image.Resize(36, 18, true);
        toggle.Draw(image);
        EXPECT_EQ(image.PixelAt(c.x, 9), c.colour);
    }
    // The item has to give its picture back while the library still holds it, so this comes before
    // Clear.
    toggle.item.ReleasePicture(&library);
    library.Clear();
    ClearModuleResources();
}

TEST_F(Switches, LabelSettersTellWhetherAnythingChangedAndFitTheLabelToItsPicture)
{
    auto* label = new LabelControl;
    label->SetRect({5, 5, 100, 40});
    form->AddControl(label);
    // A label made in code starts on layer 0. One that is read takes the layer in its record,
    // which is 3 in the tests above.
    EXPECT_EQ(label->GetLayer(), 0u) << "beneath the other controls";
    EXPECT_FALSE(label->IsTransparent()) << "a solid colour panel";
    EXPECT_TRUE(label->SetText("Hi"));
    // The same text again changes nothing and says so, which lets a caller skip needless work.
    EXPECT_FALSE(label->SetText("Hi"));
    EXPECT_TRUE(label->SetTextString("Ho"));
    EXPECT_TRUE(label->SetFont(CaptionFont));
    EXPECT_FALSE(label->SetFont(CaptionFont));
    EXPECT_EQ(label->GetFontId(), CaptionFont);
    EXPECT_TRUE(label->SetHorizontalAlignment(OV::VGX::AlignCentre));
    EXPECT_FALSE(label->SetHorizontalAlignment(OV::VGX::AlignCentre));
    EXPECT_EQ(label->GetRect(), (OV::UIA::Rect{5, 5, 100, 40})) << "a colour panel keeps its size";

    // A picture panel takes the frame's size; the label draws its frame.
    EXPECT_TRUE(label->SetPanelMode(OV::VGX::PanelPicture));
    EXPECT_TRUE(label->SetPicture(StripPicture));
    EXPECT_FALSE(label->SetPicture(StripPicture));
    // The corner stays at (5, 5) and the size becomes one frame, not the whole strip: 5 + 10 = 15
    // and 5 + 8 = 13.
    EXPECT_EQ(label->GetRect(), (OV::UIA::Rect{5, 5, 5 + FrameWidth, 5 + FrameHeight}));
    label->frameIndex = 4;
    // Removes the text, so that no letter can cover the pixel checked below.
    label->SetText("");
    OV::UIA::Image image;
    image.Resize(20, 20, true);
    label->Draw(image);
    // The point (8, 8) lies inside the label's (5, 5) to (15, 13), and its colour gives the frame
    // number 4.
    EXPECT_EQ(image.PixelAt(8, 8), 0xFF000004u);
    EXPECT_TRUE(label->SetTopInset(1)) << "always";
}

// Code may hand a switch an event without its record: it is not handled,
// whatever the switch's action, and nothing is read.
TEST(SwitchEvents, AMouseOrKeyEventWithoutItsRecordIsNotHandled)
{
    const int32_t codes[] = {OV::UIA::EventMouseButton, OV::UIA::EventMouseMove, OV::UIA::EventKeyDown};
    for (uint32_t action = 0; action <= 5; ++action) {
        SwitchControl button;
        // Goes through the action types 0 to 5, because each treats presses and releases in its
        // own way and each has to check for the record first.
        button.actionType = action;
        button.silent = false;
        // Double-clicks count as presses and the switch isn't silent, so as many paths as possible
        // would want to look at the record.
        button.doubleClickAsPress = true;
        OV::VGX::ButtonMenu menuButton;
        for (int32_t code : codes) {
            SCOPED_TRACE(std::to_string(action) + " " + std::to_string(code));
            EXPECT_FALSE(button.OnEvent(code, nullptr));
            EXPECT_FALSE(menuButton.OnEvent(code, nullptr));
        }
        // Unhandled also means unchanged: a missing record mustn't be taken for a press that flips
        // the state.
        EXPECT_EQ(button.GetState(), 0u);
    }
}

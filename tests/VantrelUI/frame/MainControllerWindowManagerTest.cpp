// How the editor's controller answers as its window's manager: text entry
// with real text fields (one at a time, the keys reaching the one edited),
// no control ever taking the keyboard focus, forms that change size or
// show leaving the window alone, the mouse capture kept while the
// controller goes, the window's place on the screen, and a stored view
// size outside the three known ones.
#include "VantrelUI/browser/BrowserPanel.h"
#include "VantrelUI/rack/GroupDisplayPanel.h"
#include "VantrelUI/rack/MainHeaderPanel.h"
#include "VantrelUI/rack/RackPanel.h"
#include "tests/VantrelUI/frame/HostWindowTesting.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/ControlRegistry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace WindowManagerTesting {

using MainWindowTesting::MainWindow;
using MainWindowTesting::ViewPreferences;
using OV::VGX::TextEditControl;

constexpr uint32_t ReturnKeycode = 36, ReturnKeysym = 0xFF0D;

// "name:message" for the end of an edit, "name:message:text" for a commit.
class EditLog : public OV::VGX::ControlListener {
public:
    bool OnControlMessage(int32_t id, int32_t message, void* record) override
    {
        const std::string name = id == 1 ? "first" : "second";
        if (message == OV::VGX::MessageCommitted)
            entries.push_back(name + ":" + std::to_string(message) + ":" +
                              static_cast<OV::VGX::TextEditedRecord*>(record)->text);
        else if (message == OV::VGX::MessageEditEnded)
            entries.push_back(name + ":" + std::to_string(message));
        return false;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(entries);
        return taken;
    }
    std::vector<std::string> entries;
};

// Runs its hook when its form deletes it.
class GoingProbe : public OV::VGX::Control {
public:
    ~GoingProbe() override
    {
        if (onDelete)
            onDelete();
    }
    std::function<void()> onDelete;
};

class EditorManager : public MainWindow {
protected:
    void TearDown() override
    {
        if (engine != nullptr)
            engine->DetachGui(true);
        hosted.Close();
        MainWindow::TearDown();
    }

    // A text field of the rack panel, as a form resource makes one.
    TextEditControl* Field(int32_t id, OV::UIA::Rect rect, const char* text)
    {
        auto* field = dynamic_cast<TextEditControl*>(OV::VGX::CreateControlByTypeName("TextEdit"));
        EXPECT_NE(field, nullptr);
        if (field == nullptr)
            return nullptr;
        field->SetId(id);
        field->SetRect(rect);
        field->SetFont(26);
        field->SetText(text);
        field->AddListener(&edits);
        controller->GetRackPanel()->AddControl(field);
        return field;
    }
    // A press and release at a point of the rack panel.
    void ClickInRack(int32_t x, int32_t y)
    {
        const OV::UIA::Rect rack = Placement(controller->GetRackPanel());
        const window::WindowId id = window->GetHandle();
        screen->InjectMotion(id, rack.left + x, rack.top + y);
        screen->InjectButton(id, 1, true, rack.left + x, rack.top + y);
        screen->Dispatch();
        screen->InjectButton(id, 1, false, rack.left + x, rack.top + y);
        screen->Dispatch();
    }
    void Key(uint32_t keycode, uint32_t keysym)
    {
        screen->InjectKey(window->GetHandle(), keycode, keysym, true);
        screen->InjectKey(window->GetHandle(), keycode, keysym, false);
        screen->Dispatch();
    }
    void Type(const std::string& text)
    {
        for (char c : text)
            Key(10 + uint32_t(static_cast<unsigned char>(c)) % 200, uint32_t(static_cast<unsigned char>(c)));
    }

    // The controller in the editor's child window inside a host window of
    // another program, as the host adapter opens it.
    void OpenInHostWindow(window::Rect hostRect, OV::UIA::Point offset)
    {
        controller = CreateMainController();
        ASSERT_NE(controller, nullptr);
        hosted.Open(*screen, resources, controller, hostRect, offset);
        engine = MakeEngine();
        engine->AttachGui(controller);
    }

    EditLog edits;
    HostWindowTesting::HostedEditor hosted;
};

TEST_F(EditorManager, EntryInASecondTextFieldEndsTheFirstAndTheKeysFollow)
{
    Open();
    TextEditControl* first = Field(1, {20, 20, 220, 40}, "first");
    TextEditControl* second = Field(2, {20, 60, 220, 80}, "second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // A press past the text's end puts the caret there.
    ClickInRack(210, 30);
    ASSERT_EQ(first->editState, OV::VGX::EditTyping);
    EXPECT_TRUE(controller->IsTextEntryActive());
    EXPECT_EQ(controller->GetKeyReceiver(), first);
    Type("xy");
    EXPECT_EQ(first->GetText(), "firstxy") << "the keys reach the field being edited";

    ClickInRack(210, 70);
    EXPECT_EQ(first->editState, OV::VGX::EditIdle) << "the first field ended its entry";
    EXPECT_EQ(edits.Take(), (std::vector<std::string>{"first:100001:firstxy", "first:100005"}));
    ASSERT_EQ(second->editState, OV::VGX::EditTyping);
    EXPECT_TRUE(controller->IsTextEntryActive()) << "recorded after the first field ended its entry";
    EXPECT_EQ(controller->GetKeyReceiver(), second);
    Type("z");
    EXPECT_EQ(second->GetText(), "secondz");
    EXPECT_EQ(first->GetText(), "firstxy") << "nothing reaches the field that ended";

    // No control takes the keyboard focus on the way.
    EXPECT_EQ(controller->GetFocusControl(), nullptr);
    EXPECT_FALSE(first->focused);
    EXPECT_FALSE(second->focused);

    Key(ReturnKeycode, ReturnKeysym);
    EXPECT_EQ(edits.Take(), (std::vector<std::string>{"second:100001:secondz", "second:100005"}));
    EXPECT_FALSE(controller->IsTextEntryActive()) << "the entry ended";
    EXPECT_EQ(controller->GetKeyReceiver(), nullptr);
    Type("w");
    EXPECT_EQ(second->GetText(), "secondz");
}

TEST_F(EditorManager, AControlAskingForTheKeyboardFocusGetsNothing)
{
    Open();
    TextEditControl* field = Field(1, {20, 20, 220, 40}, "text");
    ASSERT_NE(field, nullptr);
    // Another program's window holds the keyboard.
    window::WindowRequest request;
    request.rect = {0, 0, 50, 50};
    const window::WindowId other = screen->Create(request);
    screen->Show(other, true);
    screen->SetFocus(other);
    ASSERT_EQ(screen->Focused(), other);

    controller->GetRackPanel()->RequestFocus(field, true);
    EXPECT_EQ(controller->GetFocusControl(), nullptr);
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(screen->Focused(), other) << "the native focus stays where it was";
    screen->Destroy(other);
}

TEST_F(EditorManager, APanelThatChangesSizeOrShowsLeavesTheWindowAndTheOthersAlone)
{
    Open();
    ASSERT_EQ(ClientSize(), (OV::UIA::Size{908, 640}));
    const OV::UIA::Rect rack = Placement(controller->GetRackPanel());
    const OV::UIA::Rect header = Placement(controller->GetHeaderPanel());

    ASSERT_TRUE(controller->ResizeForm(controller->GetStatusPanel(), 908, 100));
    EXPECT_EQ(Placement(controller->GetStatusPanel()), (OV::UIA::Rect{0, 621, 908, 721}))
        << "resized where it stands, not laid out again";
    EXPECT_EQ(Placement(controller->GetRackPanel()), rack);
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{908, 640})) << "the window keeps its size";

    controller->ShowForm(controller->GetBrowserPanel(), false);
    EXPECT_EQ(Placement(controller->GetRackPanel()), rack) << "the rack does not take the browser's place";
    EXPECT_EQ(Placement(controller->GetHeaderPanel()), header);
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{908, 640}));

    // Until the views ask for a new layout.
    controller->UpdateLayout();
    EXPECT_EQ(Placement(controller->GetStatusPanel()), (OV::UIA::Rect{0, 540, 908, 640}));
}

TEST_F(EditorManager, TheMouseCaptureIsLeftAloneWhileTheControllerGoes)
{
    Open();
    RackPanel* rack = controller->GetRackPanel();
    auto* holder = new GoingProbe;
    holder->SetRect({10, 10, 50, 50});
    rack->AddControl(holder);
    rack->SetMouseCapture(holder);
    ASSERT_EQ(controller->GetCaptureForm(), rack);
    EXPECT_EQ(screen->Grabbed(), window->GetHandle());

    // Before it goes, the window manager lets go of the capture.
    EXPECT_TRUE(controller->ReleaseCaptureForm());
    EXPECT_EQ(controller->GetCaptureForm(), nullptr);
    EXPECT_EQ(rack->GetCaptureControl(), nullptr);
    EXPECT_EQ(screen->Grabbed(), 0u);

    // The status line goes first; the rack still holds the capture then.
    rack->SetMouseCapture(holder);
    auto* watcher = new GoingProbe;
    controller->GetStatusPanel()->AddControl(watcher);
    bool answer = false, watched = false;
    OV::VGX::Form* captureAfter = nullptr;
    OV::VGX::Control* heldAfter = nullptr;
    MainController* going = controller;
    watcher->onDelete = [&, going, rack, holder] {
        watched = true;
        answer = going->ReleaseCaptureForm();
        captureAfter = going->GetCaptureForm();
        heldAfter = rack->GetCaptureControl();
    };
    engine->DetachGui(true);
    window.reset();
    ASSERT_TRUE(watched);
    EXPECT_TRUE(answer) << "answered at once";
    EXPECT_EQ(heldAfter, holder) << "nothing is released while the controller goes";
    EXPECT_EQ(captureAfter, rack);
}

TEST_F(EditorManager, TheWindowRectangleIsTheEditorsPlaceOnTheScreen)
{
    OpenInHostWindow({200, 120, 1200, 900}, {16, 8});
    EXPECT_EQ(controller->GetWindowRect(), (OV::UIA::Rect{216, 128, 216 + 908, 128 + 640}));
    EXPECT_NE(controller->GetNativeWindowHandle(), nullptr);

    // It follows the host window and the editor's size.
    screen->SetGeometry(hosted.hostWindow, {40, 30, 1040, 810});
    ViewPreferences{false, true, 1, {908, 640, 1000, 700, 908, 640}}.Apply();
    controller->UpdateLayout();
    EXPECT_EQ(controller->GetWindowRect(), (OV::UIA::Rect{56, 38, 56 + 1000, 38 + 700}));
}

TEST_F(EditorManager, AStoredViewSizeOutsideTheThreeKeepsTheCurrentSize)
{
    ViewPreferences{false, true, 1, {908, 640, 1200, 800, 908, 640}}.Apply();
    Open();
    ASSERT_EQ(ClientSize(), (OV::UIA::Size{1200, 800}));
    Preferences& preferences = GetPreferences();
    for (int32_t viewSize : {3, -1, 1000}) {
        SCOPED_TRACE(viewSize);
        ViewPreferences{false, true, viewSize, {1000, 700, 1100, 720, 1300, 900}}.Apply();
        controller->UpdateLayout();
        EXPECT_EQ(controller->GetContentWidth(), 1200);
        EXPECT_EQ(controller->GetContentHeight(), 800);
        EXPECT_EQ(ClientSize(), (OV::UIA::Size{1200, 800}));
    }
    // Without the browser the rack column alone, and back at the smallest
    // width when it shows again: the current size is what is kept.
    preferences.showBrowser = false;
    controller->UpdateLayout();
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{664, 800}));
    preferences.showBrowser = true;
    controller->UpdateLayout();
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{908, 800}));

    // A new editor has no size yet: the smallest one.
    engine->DetachGui(true);
    window.reset();
    Open();
    EXPECT_EQ(ClientSize(), (OV::UIA::Size{908, 640}));
}

} // namespace WindowManagerTesting

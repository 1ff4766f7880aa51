// The menu button in a window: a press opens its menu over the form
// through the window manager, a chosen item becomes its state and caption,
// and its listeners hear the opening and the choice; its record follows
// the switch's, its menu's record after it.
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Screen/RectNodePool.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/LookLibraries.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "uia/src/windows/Application.h"
#include "uia/src/Init_UIA.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/NativeDisplay.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/ControlListener.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Framework/Init_VGX.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ButtonMenuTesting {

using OV::VGX::ButtonMenu;
using OV::VGX::Form;
using OV::VGX::PopupMenu;

constexpr int32_t ButtonFont = 26, ButtonStrip = 601;
constexpr uint32_t PanelColour = 0xFF000080, ButtonColour = 0xFF00FF00, MenuColour = 0xFFB0B0B0;

// The tests rely on this layout: control 3 is the button, its corner is at 20, 10, and the
// separator counts as an item, so the menu has five.
const char* const Panel = R"(
form 960
size 200 120
background colour 0xFF000080

control 3 ButtonMenu
    rect 20 10 80 26
    caption.mode colour
    caption.colour 0xFF00FF00
    caption.font 26
    caption.text "Pick"
    menu.items "First" 1 "Second" 2 "Third thing" 3 - "Fifth" 5
)";


// "message:state" of the button's 100001 and "opening" for its 100101.
class Heard : public OV::VGX::ControlListener {
public:
    // Turns the messages into short texts that a test can compare in order. It is meant for a
    // button whose commits come from its menu, since the cause data is read as the menu's record
    // without a look at the cause.
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == OV::VGX::MessageMenuOpening) {
            notes.push_back("opening");
            menu = static_cast<OV::VGX::ButtonMenuOpening*>(record)->menu;
        } else if (message == OV::VGX::MessageCommitted) {
            const auto* note = static_cast<OV::VGX::SwitchNotification*>(record);
            const auto* chosen = static_cast<OV::VGX::PopupMenuChosen*>(note->causeData);
            // Cause, chosen index and new state are joined by colons: the third item gives
            // 100001:2:2.
            notes.push_back(std::to_string(note->cause) + ":" + std::to_string(chosen->index) + ":" +
                            std::to_string(note->state));
        }
        // True ends the round of listeners, so those added later do not hear the message.
        return handles;
    }
    std::vector<std::string> notes;
    PopupMenu* menu = nullptr;
    bool handles = false;
};

// A form with one menu button shown in a window of the headless system.
struct WindowedButton : public WidgetTesting::HeadlessLayer {
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        // A fatal assertion in the base only returns from the base's own SetUp, so it has to be
        // asked for here before the rest builds on a layer that did not start.
        if (HasFatalFailure())
            return;
        OV::VGX::RegisterBuiltinControlTypes();
        resources.Pictures().Define(ButtonStrip, LookTesting::GlyphStrip(9, [](int) { return 6; }));
        resources.Fonts().Define(ButtonFont, ButtonStrip);
        OV::VGX::SetPopupMenuDefaults(ButtonFont, MenuColour, 0xFFFFFFFF, 0xFF0F0F0F, 0xFFF0F0F0, false);
        // Compiled once for the process and shared by all tests of the fixture; each test installs
        // the same record again.
        static const std::map<int, std::string> compiled =
            WidgetTesting::CompileWithModuleSchemas({{"panel.form", Panel}}, "", "26");
        record = compiled.at(960);
        SetModuleResource("FRM", 960, record);

        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        manager = window->GetManager();
        form = std::make_unique<Form>();
        ASSERT_EQ(manager->AddFormFromResource(form.get(), 960, true), 1u);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        // The client area has the panel's own size, so form coordinates serve as window
        // coordinates in Click, MoveTo and Pixel.
        params.rect = {0, 0, 200, 120};
        window->Create(params);
        window->Show(true);
        id = window->GetHandle();
        manager->Update(nullptr);
        button = dynamic_cast<ButtonMenu*>(form->FindControl(3));
        ASSERT_NE(button, nullptr);
        // The short text differs from the item's text, so a test can tell which of the two the
        // caption took.
        button->GetMenu().SetItemText(2, "Third thing", "Third");
        button->AddListener(&heard);
        Ticks(1);
    }
    // Takes things down from the top: menus first, then the window, then the forms out of the
    // manager, and only then the form and the window objects. The null checks are for a SetUp that
    // stopped early and for tests that already destroyed some of these.
    void TearDown() override
    {
        PopupMenu::CloseAll();
        if (window != nullptr)
            window->Close();
        // The manager goes with the window, so it must be used before the window is reset; a test
        // that resets the window itself has to null this pointer.
        if (manager != nullptr)
            manager->RemoveAllForms();
        form.reset();
        window.reset();
        // The menu defaults outlive the fixture. A fresh style carries the library's own values,
        // and setting them back keeps this font and these colours out of later tests.
        const OV::VGX::PopupMenuStyle library;
        OV::VGX::SetPopupMenuDefaults(library.fontId, library.background, library.hoverBackground, library.shadow,
                                      library.frame, library.highlightText);
        HeadlessLayer::TearDown();
    }
    void Click(int32_t x, int32_t y, bool pressed)
    {
        // Injecting only queues the event; Dispatch delivers it, so its effects can be checked as
        // soon as Click returns.
        screen->InjectButton(id, 1, pressed, x, y);
        screen->Dispatch();
    }
    void MoveTo(int32_t x, int32_t y)
    {
        screen->InjectMotion(id, x, y);
        screen->Dispatch();
    }
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        window::Rect geometry = screen->GetGeometry(id);
        // Pixels lie row by row: in a window 200 wide, the point 92, 40 is element 40 * 200 + 92 =
        // 8092.
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }

    // Declared before the window so that it is destroyed after it, as the window is given a bare
    // pointer to it.
    LookTesting::MemoryResources resources;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
    OV::VGX::WindowManager* manager = nullptr;
    std::unique_ptr<Form> form;
    window::WindowId id = 0;
    // Points into the form and is valid only as long as the form keeps the control.
    ButtonMenu* button = nullptr;
    Heard heard;
    std::string record;
};

// What the menu itself tells: "100101:reason" and "100001:index".
class MenuHeard : public OV::VGX::ControlListener {
public:
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message == OV::VGX::MessageMenuClosed)
            notes.push_back("100101:" + std::to_string(static_cast<OV::VGX::PopupMenuClosed*>(record)->reason));
        else if (message == OV::VGX::MessageCommitted)
            notes.push_back("100001:" + std::to_string(static_cast<OV::VGX::PopupMenuChosen*>(record)->index));
        // Never claims a message, so the button, which listens to its own menu too, still gets the
        // choice.
        return false;
    }
    std::vector<std::string> notes;
};

} // namespace ButtonMenuTesting

using ButtonMenuTesting::WindowedButton;

TEST_F(WindowedButton, APressOpensTheMenuOverTheFormAndTheThirdItemBecomesStateAndCaption)
{
    using namespace ButtonMenuTesting;
    PopupMenu& menu = button->GetMenu();
    EXPECT_EQ(button->item.GetText(), "Pick") << "nothing selected yet";
    // This point lies outside the button but inside the opened menu, so its colour shows in turn
    // the form, the menu and the form again.
    EXPECT_EQ(Pixel(92, 40), PanelColour);

    // The press tells the listeners with the menu, then opens it at the
    // button's corner in the window manager's overlay.
    Click(30, 15, true);
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"opening"}));
    EXPECT_EQ(heard.menu, &menu);
    ASSERT_TRUE(menu.IsOpen());
    EXPECT_EQ(menu.GetOwner(), &manager->GetOverlay());
    EXPECT_EQ(menu.GetId(), 3) << "the button's id";
    EXPECT_EQ(menu.GetMenuRect().left, 20);
    EXPECT_EQ(menu.GetMenuRect().top, 10);
    Ticks(1);
    EXPECT_EQ(Pixel(92, 40), MenuColour) << "the menu is drawn over the form";

    // The release of the opening press chooses nothing; the mouse moves
    // over the third item (rows of 11 from y 14) and, once the guard has
    // run out, a click chooses it.
    Click(30, 15, false);
    MoveTo(30, 40);
    // The row follows from the height: (40 - 14) / 11 gives 2, the third item.
    EXPECT_EQ(menu.GetHoverIndex(), 2);
    Ticks(14);
    Click(30, 40, true);
    Click(30, 40, false);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(button->GetState(), 2u);
    EXPECT_EQ(button->item.GetText(), "Third") << "the item's short text";
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"opening", "100001:2:2"}));
    // The choice must also give back the mouse and hide the overlay, or the form below would get
    // no further clicks of its own.
    EXPECT_EQ(form->GetCaptureControl(), nullptr);
    EXPECT_FALSE(manager->GetOverlay().IsShown());
    Ticks(1);
    EXPECT_EQ(Pixel(92, 40), PanelColour) << "the form is painted again where the menu was";
    // Strip glyphs are filled with their own character code, so one pixel inside the button's
    // corner names the first letter of the caption.
    EXPECT_EQ(Pixel(21, 11), 0xFF000000u | 'T') << "the new caption";

    // With the caption not following the selection, it stays.
    button->showSelection = false;
    // The selection is changed by id and without the mouse; UpdateCaption then reports false
    // because it left the text alone.
    button->GetMenu().SelectItemById(1);
    EXPECT_FALSE(button->UpdateCaption());
    EXPECT_EQ(button->item.GetText(), "Third");
}

TEST_F(WindowedButton, ANegativeChoiceOnlyEndsTheCaptureAndForeignMenusAreRefused)
{
    using namespace ButtonMenuTesting;
    // The capture is taken by hand, so that its release by the message can be seen without opening
    // the menu.
    button->CaptureMouse();
    OV::VGX::PopupMenuChosen none{0, nullptr, -1, &button->GetMenu()};
    // The message counts as handled because it comes from the button's own menu, yet the index -1
    // changes neither state nor caption and tells no listener.
    EXPECT_TRUE(button->OnMenuMessage(3, OV::VGX::MessageCommitted, &none));
    EXPECT_EQ(button->GetState(), 0u);
    EXPECT_EQ(button->item.GetText(), "Pick");
    EXPECT_TRUE(heard.notes.empty());
    EXPECT_EQ(form->GetCaptureControl(), nullptr);

    // The index would be a valid choice, but the record does not name this button's menu, so it
    // must be refused and the state left as it is.
    OV::VGX::PopupMenuChosen other{0, nullptr, 1, nullptr};
    EXPECT_FALSE(button->OnMenuMessage(4, OV::VGX::MessageCommitted, &other));
    EXPECT_EQ(button->GetState(), 0u);
    // No notification may be left counted as running after a refused message.
    EXPECT_EQ(button->GetNotificationDepth(), 0);
}

TEST_F(WindowedButton, AListenerThatHandlesTheOpeningStopsTheOthersAndTheMenuOpensAnyway)
{
    using namespace ButtonMenuTesting;
    // The fixture's listener was added first and would hear the opening before these two; without
    // it, only their own order matters.
    button->RemoveListener(&heard);
    Heard first, second;
    first.handles = true;
    button->AddListener(&first);
    button->AddListener(&second);
    Click(30, 15, true);
    EXPECT_EQ(first.notes, (std::vector<std::string>{"opening"}));
    EXPECT_TRUE(second.notes.empty());
    // Handling the opening only keeps it from later listeners; it is no veto on the menu.
    EXPECT_TRUE(button->GetMenu().IsOpen());
}

TEST_F(WindowedButton, EscCancelsWithoutChoosingTheItemUnderTheMouse)
{
    using namespace ButtonMenuTesting;
    Click(30, 15, true);
    Click(30, 15, false);
    MoveTo(30, 40);
    // The mouse must be over the menu at this point, otherwise the test would not show that
    // closing leaves the hovered item unchosen.
    ASSERT_EQ(PopupMenu::GetMenuUnderMouse(), &button->GetMenu());
    OV::UIA::KeyEvent escape{};
    escape.keyCode = 1;
    // The key is given to the button and not to the menu; the button has to see to it that its
    // open menu closes.
    EXPECT_TRUE(button->HandleEvent(OV::UIA::EventKeyDown, &escape));
    EXPECT_FALSE(button->GetMenu().IsOpen());
    EXPECT_EQ(button->GetState(), 0u);
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"opening"}));
}

TEST_F(WindowedButton, DetachingClosesTheMenuAndAttachingAgainListensOnce)
{
    using namespace ButtonMenuTesting;
    Click(30, 15, true);
    Click(30, 15, false);
    MoveTo(30, 40);
    ASSERT_TRUE(button->GetMenu().IsOpen());
    // The control comes back alive and is the same object, so it can be examined after its removal
    // and added again below.
    OV::VGX::Control* taken = form->RemoveControl(3);
    ASSERT_EQ(taken, button);
    EXPECT_FALSE(button->GetMenu().IsOpen());
    EXPECT_FALSE(manager->GetOverlay().IsShown());
    EXPECT_EQ(PopupMenu::GetOpenTree(), nullptr);
    EXPECT_EQ(button->GetState(), 0u) << "nothing chosen";
    EXPECT_FALSE(button->IsListening());
    // The button has to stop listening to its menu when it is detached; a listener left there
    // would be doubled by the next attaching.
    EXPECT_TRUE(button->GetMenu().GetListeners().empty());

    form->AddControl(button);
    // Attaching starts the listening again, and the count of one below shows that it was not
    // entered twice.
    button->Attach(form.get());
    EXPECT_TRUE(button->IsListening());
    EXPECT_EQ(button->GetMenu().GetListeners().size(), 1u);
}

TEST_F(WindowedButton, TheRecordWritesBackAsCompiledAndOlderVersionsKeepTheCaptionFlag)
{
    using namespace ButtonMenuTesting;
    // Reading and writing must be exact inverses: the form is compared byte for byte with the
    // record that it was read from.
    std::string back = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form->Write(writer); });
    EXPECT_EQ(back, record);
    EXPECT_EQ(button->GetMenu().GetItemCount(), 5u);
    EXPECT_TRUE(button->showSelection);
    EXPECT_FALSE(button->toggle);

    // The button's own part, version 1: no flag.
    std::string buttonRecord = RecordTesting::WrittenBy([&](auto& writer) { return button->Write(writer); });
    // The qualified call writes the base class's part alone, which gives the length at which the
    // button's own part begins.
    std::string switchPart = RecordTesting::WrittenBy([&](auto& writer) { return button->SwitchControl::Write(writer); });
    std::string menuPart = RecordTesting::WrittenBy([&](auto& writer) { return button->GetMenu().Write(writer); });
    // The button's own part is 5 bytes, a version word of 4 and the caption flag of 1, and the
    // menu's record follows directly.
    ASSERT_EQ(buttonRecord.size(), switchPart.size() + 5 + menuPart.size());
    ButtonMenu old;
    // Set against the true that the panel's record gave, so that a read which set the flag to true
    // would show.
    old.showSelection = false;
    std::string v1 = switchPart + RecordTesting::Bytes().U32(1).data + menuPart;
    auto outcome = RecordTesting::ReadFrom(v1, [&](auto& reader) { return old.Read(reader); });
    EXPECT_TRUE(outcome.result);
    // Ending exactly at the end shows that no flag byte was taken from a version 1 record; one
    // byte too many would have shifted the whole menu record.
    EXPECT_EQ(outcome.position, int64_t(v1.size()));
    EXPECT_FALSE(old.showSelection) << "kept";
    EXPECT_EQ(old.GetMenu().GetItemCount(), 5u);

}

TEST(ButtonMenuRecord, ANewerVersionIsFatal)
{
    OV::VGX::ButtonMenu button;
    std::string switchPart = RecordTesting::WrittenBy([&](auto& writer) { return button.SwitchControl::Write(writer); });
    // The zeros give the reader enough to go on with, so that it stops at the version and not at
    // the end of the data.
    std::string record = switchPart + RecordTesting::Bytes().U32(3).U8(1).data + std::string(60, '\0');
    // The read runs in a child process, so the exit it must cause does not end the test program.
    EXPECT_EXIT(RecordTesting::ReadFrom(record, [&](auto& reader) { return button.Read(reader); }),
                ::testing::ExitedWithCode(1), "Invalid ButtonMenu control resource version!");
}

TEST_F(WindowedButton, AWindowThatGoesWhileTheMenuIsOpenLeavesTheButtonAndItsMenuWhole)
{
    using namespace ButtonMenuTesting;
    Click(30, 15, true);
    ASSERT_TRUE(button->GetMenu().IsOpen());
    // Here the window goes before the form, the reverse of TearDown. The forms leave the manager
    // while it still exists, and the pointer is nulled so that TearDown passes over it.
    window->Close();
    manager->RemoveAllForms();
    window.reset();
    manager = nullptr;
    EXPECT_FALSE(button->GetMenu().IsOpen()) << "it went with the overlay that showed it";
    EXPECT_EQ(PopupMenu::GetOpenTree(), nullptr);
    EXPECT_EQ(button->GetMenu().GetOwner(), nullptr);
    // The form is destroyed last and on purpose inside the test: its button and menu must not
    // reach for the overlay that has gone.
    form.reset();
}

// Opening the menu again while it is open (a right press on the button, or
// a second left press before the release) must leave it hosted as open, so
// that the form going afterwards takes the menu out of the overlay.
TEST_F(WindowedButton, OpeningAgainWhileOpenKeepsTheMenuHostedUntilTheFormGoes)
{
    using namespace ButtonMenuTesting;
    struct Case {
        const char* name;
        // The mouse button's number as InjectButton takes it: 3 for the right one, 1 for the left.
        int button;
        bool releaseFirst;
    };
    const Case cases[] = {{"right press while open", 3, true}, {"two left presses without release", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case destroyed its form, so the second reads a new one into the same window.
        // The button pointer is stale by then and has to be looked up again, and the listener
        // added anew.
        if (form == nullptr) {
            form = std::make_unique<Form>();
            ASSERT_EQ(manager->AddFormFromResource(form.get(), 960, true), 1u);
            manager->Update(nullptr);
            button = dynamic_cast<ButtonMenu*>(form->FindControl(3));
            ASSERT_NE(button, nullptr);
            heard.notes.clear();
            button->AddListener(&heard);
            Ticks(1);
        }
        PopupMenu& menu = button->GetMenu();
        Click(30, 15, true);
        if (c.releaseFirst)
            Click(30, 15, false);
        ASSERT_TRUE(menu.IsOpen());
        screen->InjectButton(id, c.button, true, 30, 15);
        screen->Dispatch();
        EXPECT_TRUE(menu.IsOpen());
        // The overlay knows the menu by the button's id, which the menu took over when it opened.
        EXPECT_EQ(manager->GetOverlay().FindControl(3), &menu);
        EXPECT_EQ(heard.notes, (std::vector<std::string>{"opening"})) << "one opening only";
        manager->RemoveAllForms();
        form.reset();
        // The menu was part of the destroyed button, so the reference above is dead here and only
        // the overlay may be asked. An entry left behind would point at freed memory.
        EXPECT_EQ(manager->GetOverlay().FindControl(3), nullptr);
        Ticks(1);
    }
}

// A plain click opens the menu and gives it the mouse, so that a click
// elsewhere closes it without choosing.
TEST_F(WindowedButton, AClickElsewhereClosesAMenuOpenedByAClick)
{
    using namespace ButtonMenuTesting;
    MenuHeard closing;
    PopupMenu& menu = button->GetMenu();
    menu.AddListener(&closing);
    Click(30, 15, true);
    Click(30, 15, false);
    ASSERT_TRUE(menu.IsOpen());
    // Lets the guard that follows the opening run out, so that the next press counts as a click of
    // its own.
    Ticks(20);
    MoveTo(150, 100);
    Click(150, 100, true);
    Click(150, 100, false);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_FALSE(manager->GetOverlay().IsShown());
    // A click elsewhere closes with reason 1000, while the detaching in the next test closes with
    // 0.
    EXPECT_EQ(closing.notes, (std::vector<std::string>{"100101:1000"}));
    EXPECT_EQ(button->GetState(), 0u) << "nothing chosen";
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"opening"}));
    // The listener is a local and the menu outlives it, so it has to be taken off before the test
    // returns.
    menu.RemoveListener(&closing);
}

// Detaching an open button closes its menu as a cancel: 100101, no choice.
TEST_F(WindowedButton, DetachingAnOpenButtonTellsTheClosingButChoosesNothing)
{
    using namespace ButtonMenuTesting;
    PopupMenu& menu = button->GetMenu();
    MenuHeard told;
    menu.AddListener(&told);
    Click(30, 15, true);
    Click(30, 15, false);
    MoveTo(30, 40);
    // An item is under the mouse, so a closing that wrongly committed the hovered item would show
    // in the notes and in the state.
    ASSERT_EQ(menu.GetHoverIndex(), 2);
    ASSERT_EQ(form->RemoveControl(3), button);
    EXPECT_EQ(told.notes, (std::vector<std::string>{"100101:0"}));
    EXPECT_EQ(heard.notes, (std::vector<std::string>{"opening"}));
    EXPECT_EQ(button->GetState(), 0u);
    menu.RemoveListener(&told);
    // Put back as the fixture set it up, so that TearDown finds the form with its button.
    form->AddControl(button);
    button->Attach(form.get());
}

// The script slot panel's source editor on the headless window system,
// over an engine whose instrument compiles the scripts: typing stores the
// text at once and lights the not-applied light, Apply checks the text
// privately and hands only a clean one to the engine, keys reach the
// editor only while its panel is selected, the title field names the tab,
// and the password asked before a locked slot's editor opens and set from
// the editor.
#include "VantrelUI/controls/MultiLineTextEdit.h"
#include "VantrelUI/panels/ScriptEditModule.h"
#include "VantrelUI/panels/ScriptModule.h"
#include "VantrelUI/panels/ScriptSlotUIModule.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Files/ScriptSlot.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "tests/VantrelUI/controls/RecordedCalls.h"
#include "tests/rtas/HeldOnThread.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "tests/engine/EditorRecorder.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <functional>
#include <string>
#include <vector>

namespace ScriptEditorTesting {

using namespace ParameterControlsTesting;

constexpr const char* PanelSource = R"(
form 61310
size 633 760
background none

control 7 SubForm class ScriptSubFormCtrl
    rect 0 0 633 401
    class ScriptModule
    form 45
)";

// The message boxes shown; each answers its default.
struct Boxes {
    static inline std::vector<std::string> texts;
    static int Show(const char*, const char* text, const int* answers, int, int preset, int)
    {
        texts.push_back(text != nullptr ? text : "");
        return answers[preset];
    }
};

// Remembers what the script slot panel tells the editor's owner.
class EditorOwner : public FrameTesting::RecordingOwner {
public:
    void SetScriptEditorOpen(bool open) override { scriptEditorOpen = open; }
    bool scriptEditorOpen = false;
};

// The password dialog's places (form 110): its field, the retype field,
// Ok and Cancel.
constexpr int32_t FieldX = 167, FieldY = 23, RetypeY = 55, ButtonsY = 101, OkX = 123, CancelX = 211;

class ScriptEditor : public ParameterControlsWindow {
protected:
    void SetUp() override
    {
        context = std::make_unique<GuiContext>(&editorOwner);
        ParameterControlsWindow::SetUp();
        if (HasFatalFailure())
            return;
        context->SetParameterCalls(&calls);
        Boxes::texts.clear();
        OV::GP::SetMessagePresenter(&Boxes::Show);
        context->Lock();
        Show(61310, PanelSource);
        context->Unlock();
        host = dynamic_cast<ScriptSubFormCtrl*>(form->FindControl(7));
        ASSERT_NE(host, nullptr);
        module = dynamic_cast<ScriptModule*>(host->GetForm());
        ASSERT_NE(module, nullptr);
        editorHost = module->FindControl(ScriptModule::EditorControl);
        ASSERT_NE(editorHost, nullptr);
        editor = dynamic_cast<ScriptEditModule*>(static_cast<ScriptEditSubFormCtrl*>(editorHost)->GetForm());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        OV::GP::SetMessagePresenter(nullptr);
        context->SetParameterCalls(nullptr);
        ParameterControlsWindow::TearDown();
    }

    // The panel on the address with slot n shown and its editor open.
    void Open(int32_t address, int32_t n)
    {
        module->SetEditAddress(address);
        module->SelectScriptSlot(n);
        ScriptSlot* slot = module->GetSlotData(n);
        ASSERT_NE(slot, nullptr);
        slot->sourceEditorOpen = true;
        module->Refresh();
        ASSERT_TRUE(editorHost->IsVisible());
    }
    void Tick()
    {
        editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
        module->OnEvent(OV::UIA::EventTimerTick, nullptr);
        context->DeliverPendingNotifications(true);
    }
    // A point of the shown text editor in the window.
    OV::UIA::Point InEditor(int32_t x, int32_t y) const
    {
        const OV::UIA::Rect place = editor->GetEditor(0)->GetRect();
        return {place.left + x, editorHost->GetRect().top + place.top + y};
    }
    void Click(OV::UIA::Point at)
    {
        Press(Left, at.x, at.y);
        Release(Left, at.x, at.y);
    }
    // Characters on keys of their own, a line feed on Return.
    void Type(const std::string& text)
    {
        for (char c : text) {
            const uint32_t sym = c == '\n' ? 0xFF0D : uint32_t(static_cast<unsigned char>(c));
            const uint32_t keycode = c == '\n' ? 36 : 10 + sym % 200;
            screen->InjectKey(window->GetHandle(), keycode, sym, true);
            screen->InjectKey(window->GetHandle(), keycode, sym, false);
            screen->Dispatch();
        }
    }
    // How the next password dialog ends: Ok, Cancel, or its window's close
    // box.
    enum class Ending { Ok, Cancel, CloseBox };
    // The next password dialog is answered: the texts typed into its
    // fields (retype only where given), then the ending; `meanwhile` runs
    // while the dialog is up, before the typing.
    void AnswerPassword(const std::string& password, const char* retype, Ending ending,
                        std::function<void()> meanwhile = {})
    {
        screen->ScriptModalLoop([this, password, retype = std::string(retype != nullptr ? retype : ""),
                                 twice = retype != nullptr, ending, meanwhile] {
            if (meanwhile)
                meanwhile();
            screen->Dispatch();
            const window::WindowId frame = screen->Topmost();
            titles.push_back(screen->GetTitle(frame));
            // The dialog's form is drawn in a surface inside its frame.
            window::WindowId dialog = frame;
            for (const auto& [drawn, area] : screen->Presents())
                if (screen->GetParent(drawn) == frame)
                    dialog = drawn;
            auto click = [&](int32_t x, int32_t y) {
                screen->InjectMotion(dialog, x, y);
                screen->InjectButton(dialog, 1, true, x, y);
                screen->Dispatch();
                screen->InjectButton(dialog, 1, false, x, y);
                screen->Dispatch();
            };
            auto type = [&](const std::string& text) {
                for (char c : text) {
                    const uint32_t sym = uint32_t(static_cast<unsigned char>(c));
                    screen->InjectKey(dialog, 10 + sym % 200, sym, true);
                    screen->InjectKey(dialog, 10 + sym % 200, sym, false);
                    screen->Dispatch();
                }
            };
            click(FieldX, FieldY);
            type(password);
            if (twice) {
                click(FieldX, RetypeY);
                type(retype);
            }
            if (ending == Ending::CloseBox) {
                screen->InjectCloseRequest(frame);
                screen->Dispatch();
            } else {
                click(ending == Ending::Ok ? OkX : CancelX, ButtonsY);
            }
        });
    }
    std::string Status() const
    {
        const auto* line = dynamic_cast<const OV::VGX::LabelControl*>(editor->FindControl(ScriptEditModule::StatusLine));
        return line != nullptr ? line->GetText() : "<no status line>";
    }
    uint32_t Light() const
    {
        const auto* light =
            dynamic_cast<const OV::VGX::LevelMonitorControl*>(editor->FindControl(ScriptEditModule::NotAppliedLight));
        return light != nullptr ? light->GetLevel() : 99;
    }

    EditorOwner editorOwner;
    ParameterCallsTesting::RecordedCalls calls;
    ScriptSubFormCtrl* host = nullptr;
    ScriptModule* module = nullptr;
    OV::VGX::Control* editorHost = nullptr;
    ScriptEditModule* editor = nullptr;
    std::vector<std::string> titles;
};

TEST_F(ScriptEditor, TypingStoresTheTextAtOnceAndKeysNeedTheSelectedPanel)
{
    Open(Address, 2);
    EXPECT_TRUE(editorOwner.scriptEditorOpen);
    MultiLineTextEdit* text = editor->GetEditor(2);
    ASSERT_NE(text, nullptr);
    for (int32_t k = 0; k < ScriptPanel::TabCount; ++k)
        EXPECT_EQ(editor->GetEditor(k)->IsVisible(), k == 2) << k;

    // Another selectable view takes the selection: after the next tick
    // keys no longer reach the editor.
    ParameterControlsTesting::Panel& other = panel;
    context->AddSelectable(&other);
    other.SetSelected(true);
    Tick();
    EXPECT_TRUE(text->IsReadOnly());
    Type("x");
    EXPECT_EQ(text->Text(), "");

    // A click into the editor selects its panel; from the next tick on
    // typing reaches the slot's source at once, ending in a line feed.
    Click(InEditor(10, 5));
    EXPECT_TRUE(editor->IsSelected());
    EXPECT_FALSE(other.IsSelected());
    EXPECT_EQ(Light(), 0u);
    Tick();
    EXPECT_FALSE(text->IsReadOnly());
    Type("ab\nc");
    EXPECT_EQ(text->Text(), "ab\nc");
    const ScriptSlot& slot = instrument->scriptSlots[2];
    EXPECT_STREQ(slot.sourceText.Text(), "ab\nc\n");
    EXPECT_TRUE(slot.touchedButNotApplied);
    EXPECT_EQ(instrument->scriptSlots[0].sourceText.Length(), 0);
    Tick();
    EXPECT_EQ(Light(), 1u);
    context->RemoveSelectable(&other);
}

// The slot shown and its light are read from the instrument, which a load
// on another thread may free: while a load holds the lock the refresh and
// the light skip their turn, and the next tick shows what the load left.
TEST_F(ScriptEditor, WhileALoadHoldsTheLockTheRefreshAndTheLightWaitForTheNextTick)
{
    Open(Address, 2);
    Tick();
    ASSERT_EQ(Light(), 0u);
    ASSERT_EQ(editor->GetScriptSlot(), 2);
    {
        HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                          "the load lock was never free");
        instrument->scriptSlots[2].touchedButNotApplied = true;
        instrument->scriptIdxEdited = 3;
        editor->Refresh();
        EXPECT_EQ(editor->GetScriptSlot(), 2) << "the refresh skipped its turn";
        editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
        EXPECT_EQ(Light(), 0u) << "the light skipped its turn";
    }
    editor->OnEvent(OV::UIA::EventTimerTick, nullptr);
    EXPECT_EQ(Light(), 1u);
    EXPECT_EQ(editor->GetScriptSlot(), 3) << "the skipped refresh ran on the next tick";
}

TEST_F(ScriptEditor, ApplyHandsOnlyACleanTextToTheEngine)
{
    struct Case {
        const char* what;
        int32_t address;
        std::string text;
        // The status line's beginning, and the marked line (-1 none).
        std::string status;
        bool applied;
    };
    const std::string good = "on init\ndeclare ui_knob $gain (0, 100, 1)\nend on\n";
    const Case cases[] = {
        {"an error", Address, "on init\nend on\n\nx\n", "ERROR (line 4): ", false},
        {"one warning and no error", Address, "on init\ndeclare %a[2] := (1, 2, 3)\nend on\n", "WARNING (line ",
         false},
        {"a clean text", Address, good, ScriptEditModule::AppliedStatus, true},
        {"a clean text without its last line feed", Address, "on init\ndeclare ui_button $b\nend on", "script updated",
         true},
        {"an empty editor", Address, "", ScriptEditModule::AppliedStatus, true},
        {"a clean multi script", -1, good, ScriptEditModule::AppliedStatus, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.calls.clear();
        Open(c.address, 1);
        ScriptSlot* slot = module->GetSlotData(1);
        MultiLineTextEdit* text = editor->GetEditor(1);
        ASSERT_TRUE(slot != nullptr && text != nullptr);
        slot->sourceText = String("on init\nend on\n");
        text->SetText(c.text.c_str());
        editor->StoreEditorText(1);
        const std::string stored = c.text.empty() || c.text.back() != '\n' ? c.text + "\n" : c.text;
        EXPECT_STREQ(slot->sourceText.Text(), stored.c_str());
        ASSERT_TRUE(slot->touchedButNotApplied);
        Tick();
        EXPECT_EQ(Light(), 1u);
        editor->OnControlMessage(ScriptEditModule::ApplyButton, 100001, nullptr);

        EXPECT_EQ(Status().rfind(c.status, 0), 0u) << Status();
        EXPECT_EQ(editor->GetStatus(1).Text(), Status());
        EXPECT_EQ(slot->touchedButNotApplied, !c.applied);
        EXPECT_STREQ(slot->sourceText.Text(), stored.c_str()) << "the text stays either way";
        if (c.applied) {
            EXPECT_EQ(text->GetHighlightLine(), -1);
            EXPECT_FALSE(text->IsModified());
        } else {
            // The line the message names, counted from 0.
            const std::string line = Status().substr(Status().find("line ") + 5);
            EXPECT_EQ(text->GetHighlightLine(), std::stoi(line) - 1);
        }
        const std::vector<ParameterCallsTesting::Call> undo = calls.Of("undo");
        if (c.applied && c.address >= 0) {
            EXPECT_EQ(undo, (std::vector{ParameterCallsTesting::Undo(c.address, 21, 0, 0)}));
        } else {
            EXPECT_TRUE(undo.empty());
        }
        Tick();
        EXPECT_EQ(Light(), c.applied ? 0u : 1u);
        if (c.applied) {
            EXPECT_GT(engine->GetScriptControlCount(c.address, 1, ScriptControlKnob) +
                          engine->GetScriptControlCount(c.address, 1, ScriptControlButton),
                      c.text.empty() ? -1 : 0);
        }
    }
}

TEST_F(ScriptEditor, StatusMessagesStayPerSlotAndTheTitleNamesTheTab)
{
    Open(Address, 0);
    editor->GetEditor(0)->SetText("\nx\n");
    editor->OnControlMessage(ScriptEditModule::ApplyButton, 100001, nullptr);
    const std::string error = Status();
    EXPECT_EQ(error.rfind("ERROR", 0), 0u);

    module->SelectScriptSlot(3);
    EXPECT_EQ(Status(), "");
    auto* title = dynamic_cast<OV::VGX::TextEditControl*>(editor->FindControl(ScriptEditModule::TitleField));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), "");
    title->SetText("demo");
    editor->OnControlMessage(ScriptEditModule::TitleField, 100001, nullptr);
    EXPECT_STREQ(instrument->scriptSlots[3].description.Text(), "demo");
    module->Refresh();
    auto* tab = dynamic_cast<OV::VGX::SwitchControl*>(module->FindControl(ScriptModule::TabControls[3]));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->item.GetText(), "demo");

    module->SelectScriptSlot(0);
    EXPECT_EQ(Status(), error);
    EXPECT_EQ(title->GetText(), "");
}

TEST_F(ScriptEditor, ClosingTheEditorHidesItsTextEditorsAndTellsTheOwner)
{
    Open(Address, 4);
    ASSERT_TRUE(editor->GetEditor(4)->IsVisible());
    instrument->scriptSlots[4].sourceEditorOpen = false;
    module->Refresh();
    EXPECT_FALSE(editorHost->IsVisible());
    EXPECT_TRUE(editor->IsHidden());
    EXPECT_FALSE(editorOwner.scriptEditorOpen);
    for (int32_t k = 0; k < ScriptPanel::TabCount; ++k) {
        EXPECT_FALSE(editor->GetEditor(k)->IsVisible()) << k;
        EXPECT_FALSE(editor->GetEditor(k)->IsEnabled()) << k;
    }
    // The editor's own refresh keeps them hidden while closed.
    editor->Refresh();
    EXPECT_FALSE(editor->GetEditor(4)->IsVisible());
}

// Turns the Edit switch of the shown slot on; answers whether the slot's
// editor opened.
bool TurnEditOn(ScriptModule& module)
{
    ScriptSlotUIModule* area = module.GetAreaModule(module.GetActiveLevel());
    if (area == nullptr)
        return false;
    auto* edit = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::EditControl));
    if (edit == nullptr)
        return false;
    edit->SetState(1);
    area->OnSlotControlEvent(ScriptSlotUIModule::EditControl, ScriptUIModule::ValueChanged, nullptr);
    const ScriptSlot* slot = module.GetSlotData(module.GetScriptSlot());
    const bool open = slot != nullptr && slot->sourceEditorOpen;
    if (open != (edit->GetState() != 0))
        ADD_FAILURE() << "the Edit switch differs from the slot's flag";
    return open;
}

TEST_F(ScriptEditor, ALockedSlotAsksForItsPasswordBeforeTheEditorOpens)
{
    struct Case {
        const char* what;
        std::string typed;
        Ending ending;
        bool opens;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"Cancel", "pw", Ending::Cancel, false, {}},
        // Neither Ok nor Cancel: nothing was entered, so nothing is wrong.
        {"the window closed over a wrong password", "nope", Ending::CloseBox, false, {}},
        {"the window closed over the password", "pw", Ending::CloseBox, false, {}},
        {"a wrong password", "nope", Ending::Ok, false, {"invalid password"}},
        {"the password in other letter case", "PW", Ending::Ok, false, {"invalid password"}},
        {"the password", "pw", Ending::Ok, true, {}},
    };
    module->SetEditAddress(Address);
    module->SelectScriptSlot(1);
    ScriptSlot& slot = instrument->scriptSlots[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As freshly loaded: a password, not unlocked.
        slot.password = String("pw");
        slot.unlocked = false;
        slot.sourceEditorOpen = false;
        module->Refresh();
        Boxes::texts.clear();
        titles.clear();
        AnswerPassword(c.typed, nullptr, c.ending);
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(TurnEditOn(*module), c.opens);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ran and ended";
        EXPECT_EQ(titles, std::vector<std::string>{"Enter Password"});
        EXPECT_EQ(Boxes::texts, c.boxes);
        EXPECT_EQ(slot.unlocked, c.opens);
    }
    // Unlocked once: later presses open without asking.
    slot.sourceEditorOpen = false;
    module->Refresh();
    const int failed = screen->FailedModalLoops();
    EXPECT_TRUE(TurnEditOn(*module));
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "no dialog";

    // A multi script with a password never asks.
    module->SetEditAddress(-1);
    module->SelectScriptSlot(1);
    engine->rack.multiScriptSlots[1].password = String("pw");
    module->Refresh();
    EXPECT_TRUE(TurnEditOn(*module));
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "no dialog";
}

// A load on another thread that ends while the password dialog is up:
// the password typed unlocks the slot that is there after it, and only
// when that slot has the password typed.
TEST_F(ScriptEditor, APasswordTypedWhileALoadReplacesTheInstrumentUnlocksOnlyTheSlotWithIt)
{
    struct Case {
        const char* what;
        const char* loadedPassword;
        bool opens;
    };
    const Case cases[] = {
        {"the program emptied", nullptr, false},
        {"an instrument with another password loaded", "other", false},
        {"an instrument with the password typed loaded", "pw", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (engine->rack.GetInstrument(Address) == nullptr) {
            instrument = AddInstrument(*engine, Address);
            instrument->EnsureGroup();
        }
        module->SetEditAddress(Address);
        module->SelectScriptSlot(1);
        ScriptSlot& slot = instrument->scriptSlots[1];
        slot.password = String("pw");
        slot.unlocked = false;
        slot.sourceEditorOpen = false;
        module->Refresh();
        Boxes::texts.clear();
        // The editor stays busy while the dialog is up, so that no notice
        // of the load rebuilds the views and deletes the panel under it.
        AttachedEditorRecorder gui(*engine);
        int busyWhileUp = 0;
        AnswerPassword("pw", nullptr, Ending::Ok, [this, &c, &gui, &busyWhileUp] {
            busyWhileUp = gui.gui.depth;
            engine->rack.RemoveInstrument(Address, false);
            instrument = nullptr;
            if (c.loadedPassword != nullptr) {
                instrument = AddInstrument(*engine, Address);
                instrument->EnsureGroup();
                instrument->scriptIdxEdited = 1;
                instrument->scriptSlots[1].password = String(c.loadedPassword);
            }
        });
        const int failed = screen->FailedModalLoops();
        EXPECT_EQ(TurnEditOn(*module), c.opens);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ran and ended";
        EXPECT_EQ(busyWhileUp, 1);
        EXPECT_EQ(gui.gui.depth, 0);
        EXPECT_TRUE(Boxes::texts.empty());
        if (instrument != nullptr) {
            EXPECT_EQ(instrument->scriptSlots[1].unlocked, c.opens);
        }
    }
}

TEST_F(ScriptEditor, LockWithPasswordSetsItAndLeavesTheSetterUnlocked)
{
    Open(Address, 0);
    ScriptSlot& slot = instrument->scriptSlots[0];
    struct Case {
        const char* what;
        std::string password;
        const char* retype;
        Ending ending;
        std::string stored;
    };
    const Case cases[] = {
        {"Cancel", "pw", "pw", Ending::Cancel, ""},
        {"a password typed twice", "pw", "pw", Ending::Ok, "pw"},
        {"Cancel keeps it", "other", "other", Ending::Cancel, "pw"},
        // Empty fields closed by the window's box are no confirmed removal.
        {"the window closed over empty fields keeps it", "", "", Ending::CloseBox, "pw"},
        {"the window closed over a new password keeps the old", "other", "other", Ending::CloseBox, "pw"},
    };
    // The editor stays busy while the dialog is up, so that no notice of a
    // load on another thread rebuilds the views and deletes the panel.
    AttachedEditorRecorder gui(*engine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        titles.clear();
        int busyWhileUp = 0;
        AnswerPassword(c.password, c.retype, c.ending, [&] { busyWhileUp = gui.gui.depth; });
        const int failed = screen->FailedModalLoops();
        editor->OnControlMessage(ScriptEditModule::LockButton, 100001, nullptr);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the dialog ran and ended";
        EXPECT_EQ(busyWhileUp, 1);
        EXPECT_EQ(gui.gui.depth, 0);
        EXPECT_EQ(titles, std::vector<std::string>{"Enter Password"});
        EXPECT_EQ(std::string(slot.password.Text() != nullptr ? slot.password.Text() : ""), c.stored);
    }
    EXPECT_TRUE(slot.unlocked);
    // Closing and opening the editor again asks nothing.
    slot.sourceEditorOpen = false;
    module->Refresh();
    const int failed = screen->FailedModalLoops();
    EXPECT_TRUE(TurnEditOn(*module));
    EXPECT_EQ(screen->FailedModalLoops(), failed);
    // The lock light of the controls area shows the password.
    module->Refresh();
    ScriptSlotUIModule* area = module->GetAreaModule(module->GetActiveLevel());
    ASSERT_NE(area, nullptr);
    auto* lock = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::LockControl));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->GetState(), 1u);

    // An empty password, its removal confirmed, takes the lock away.
    Boxes::texts.clear();
    AnswerPassword("", "", Ending::Ok);
    editor->OnControlMessage(ScriptEditModule::LockButton, 100001, nullptr);
    EXPECT_EQ(screen->FailedModalLoops(), failed);
    EXPECT_EQ(Boxes::texts,
              std::vector<std::string>{"Leaving this empty will remove your password.\nReally remove the password?"});
    EXPECT_EQ(slot.password.Length(), 0);
    EXPECT_TRUE(slot.unlocked);
    module->Refresh();
    area = module->GetAreaModule(module->GetActiveLevel());
    ASSERT_NE(area, nullptr);
    lock = dynamic_cast<OV::VGX::SwitchControl*>(area->FindControl(ScriptSlotUIModule::LockControl));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->GetState(), 0u);
}

TEST_F(ScriptEditor, MenuItemsSharingOneValueShowTheScriptsIndex)
{
    engine->SetScriptSource(Address, 0,
                            "on init\ndeclare ui_menu $m\nadd_menu_item($m, \"one\", 5)\n"
                            "add_menu_item($m, \"two\", 5)\nend on\n",
                            true);
    module->SetEditAddress(Address);
    module->Refresh();
    ScriptSlotUIModule* area = module->GetAreaModule(module->GetActiveLevel());
    ASSERT_NE(area, nullptr);
    auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(area->GetWidget(ScriptControlMenu, 0));
    ASSERT_NE(menu, nullptr);
    // The user picks the second item; the script learns its index, and the
    // menu shown anew from the script's values keeps that item, not the
    // first one of the same value.
    ASSERT_TRUE(menu->GetMenu().SelectItemByIndex(1));
    area->OnControlEvent(menu->GetId(), ScriptUIModule::ValueChanged, nullptr);
    int32_t value = -1;
    engine->GetScriptControlProperty(&value, Address, 0, ScriptControlMenu, 0, 1, 0);
    EXPECT_EQ(value, 1);
    area->RefreshSlot(false);
    EXPECT_EQ(menu->GetMenu().GetSelectedIndex(), 1);
    EXPECT_EQ(menu->item.GetText(), "two");
}

} // namespace ScriptEditorTesting

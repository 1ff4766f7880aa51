// The header above the instrument editor on the headless window system,
// driven by mouse clicks: stepping the editor through the rack's
// instruments (across banks, slots and pages, not past either end, keeping
// the editor's panes), one step per click here and on the rack header bar,
// undo and redo by one step and from their history lists, going back to
// the rack, and saving only an edited instrument.
#include "tests/VantrelUI/rack/RackTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "VantrelUI/frame/UndoListDialog.h"
#include "VantrelUI/rack/MultiControlsEditForm.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "vgx/src/Lists/ListControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// Named, not anonymous: test files share translation units.
namespace EditHeaderTesting {

using HeaderTesting::Scripted;
using RackTesting::Lit;
using RackTesting::Rack;

constexpr std::pair<uint32_t, int32_t> LitState{1, LitSwitchFont};
constexpr std::pair<uint32_t, int32_t> UnlitState{0, UnlitSwitchFont};
constexpr int32_t Previous = MultiControlsEditForm::PreviousSwitch;
constexpr int32_t Next = MultiControlsEditForm::NextSwitch;

// Hears the notifications of the editor's hub.
struct NotifyRecorder final : FormController {
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    void OnNotify(const int16_t* address, int32_t) override { heard.push_back(*address); }
    std::vector<int16_t> heard;
};

using Panes = std::array<bool, 5>;

Panes EditorPanes(const Instrument& instrument)
{
    return {instrument.editorOpenMap, instrument.editorOpenSample, instrument.editorOpenGroup,
            instrument.editorOpenScript, instrument.editorOpenProp};
}

void SetEditorPanes(Instrument& instrument, const Panes& panes)
{
    instrument.editorOpenMap = panes[0];
    instrument.editorOpenSample = panes[1];
    instrument.editorOpenGroup = panes[2];
    instrument.editorOpenScript = panes[3];
    instrument.editorOpenProp = panes[4];
}

class EditHeader : public Rack {
protected:
    void SetUp() override
    {
        Rack::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(Header(), nullptr);
        ASSERT_EQ(Header()->GetOwner(), RackView()) << "the rack owns both of its headers";
    }
    void TearDown() override
    {
        // The recorder was never realized: it leaves the hub by hand.
        if (registered_)
            RackView()->GetContext()->UnregisterController(&recorder_);
        Rack::TearDown();
    }

    MultiControlsEditForm* Header() const { return RackView()->GetEditHeader(); }
    // The editor opened on the address as the slot's edit switch opens it.
    void Edit(int32_t address)
    {
        engine->rack.editedAddress = address;
        NotifyMulti();
        ASSERT_TRUE(RackView()->IsEditMode());
        ASSERT_TRUE(RackView()->FindControl(Multi::EditHeaderControl)->IsVisible());
    }
    // A left click in the middle of a control of the form, as the window
    // system delivers it: press, then release.
    void Click(OV::VGX::Form& form, int32_t id)
    {
        const OV::VGX::Control* control = form.FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        ASSERT_TRUE(control->IsVisible() && control->IsEnabled()) << id;
        const OV::UIA::Rect rect = control->GetRect();
        OV::UIA::Point point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ASSERT_TRUE(form.PointToWindow(point));
        const window::WindowId id_ = window->GetHandle();
        screen->InjectMotion(id_, point.x, point.y);
        screen->InjectButton(id_, 1, true, point.x, point.y);
        screen->Dispatch();
        screen->InjectButton(id_, 1, false, point.x, point.y);
        screen->Dispatch();
    }
    // The notifications of the hub from now on.
    NotifyRecorder& Listen()
    {
        RackView()->GetContext()->RegisterController(&recorder_, 4);
        registered_ = true;
        return recorder_;
    }
    std::vector<int32_t> ShownRackLists() const
    {
        std::vector<int32_t> pages;
        for (int32_t page = 0; page < Multi::PageCount; ++page)
            if (const InstListSubFormControl* list = RackView()->GetListControl(page);
                list->IsVisible() && list->IsEnabled())
                pages.push_back(page);
        return pages;
    }

private:
    NotifyRecorder recorder_;
    bool registered_ = false;
};

// Addresses are visited one by one through banks and slots; the rack shows
// the page of the instrument reached; at either end nothing changes and
// nobody is told.
TEST_F(EditHeader, StepsReachTheNeighbouringInstrumentAndShowItsPage)
{
    struct Case {
        const char* what;
        std::vector<int32_t> instruments;
        int32_t from;
        int32_t button;
        int32_t to;
        int32_t page;
    };
    const Case cases[] = {
        {"next from 0 reaches 130 and stays on page 0", {0, 130}, 0, Next, 130, 0},
        {"next at 130, the last, changes nothing", {0, 130}, 130, Next, 130, 0},
        {"previous from 130 reaches 0", {0, 130}, 130, Previous, 0, 0},
        {"previous at 0, the first, changes nothing", {0, 130}, 0, Previous, 0, 0},
        {"next from slot 15 reaches slot 16 on page 1", {15 * 128, 16 * 128}, 15 * 128, Next, 16 * 128, 1},
        {"previous from slot 16 returns to page 0", {15 * 128, 16 * 128}, 16 * 128, Previous, 15 * 128, 0},
        {"next goes through a bank's programs one by one", {0, 2 * 128 + 2, 2 * 128 + 5, 3 * 128}, 2 * 128 + 2,
         Next, 2 * 128 + 5, 0},
        {"previous from the rack's last address crosses three pages", {0, 8191}, 8191, Previous, 0, 0},
        {"next at the rack's last address changes nothing", {0, 8191}, 8191, Next, 8191, 3},
    };
    NotifyRecorder& recorder = Listen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->rack.Reset();
        for (int32_t address : c.instruments)
            Occupy(address, "Stepped");
        Edit(c.from);
        const int32_t fromPage = c.from / 128 / Multi::SlotsPerPage;
        engine->rackPage = fromPage;
        RackView()->ShowPage(fromPage);
        recorder.heard.clear();

        Click(*Header(), c.button);
        EXPECT_EQ(engine->rack.editedAddress, c.to);
        EXPECT_EQ(engine->rackPage, c.page);
        EXPECT_EQ(recorder.heard, c.to != c.from ? std::vector<int16_t>{int16_t(c.to)} : std::vector<int16_t>{})
            << "every view follows the editor at once";
        EXPECT_TRUE(RackView()->IsEditMode());
        EXPECT_EQ(ShownRackLists(), std::vector<int32_t>{}) << "no page list while editing";
        const OV::VGX::Control* editor = RackView()->FindControl(Multi::EditorControl);
        EXPECT_TRUE(editor->IsVisible() && editor->IsEnabled());
        for (int32_t page = 0; page < Multi::PageCount; ++page)
            EXPECT_EQ(Lit(Bar()->GetPageSwitch(page)), page == c.page ? LitState : UnlitState) << page;
    }
    EXPECT_EQ(Bar()->GetPageSwitch(1)->item.GetText(), "17-32");
}

TEST_F(EditHeader, TheInstrumentSteppedToOpensTheEditorPanesOfTheOneLeft)
{
    const Panes left{true, false, true, false, true}, other{false, true, false, true, false};
    Instrument* from = Occupy(0, "From");
    Instrument* to = Occupy(128, "To");
    SetEditorPanes(*from, left);
    SetEditorPanes(*to, other);
    Edit(0);
    Click(*Header(), Previous);
    EXPECT_EQ(EditorPanes(*from), left) << "no step, nothing copied";
    Click(*Header(), Next);
    ASSERT_EQ(engine->rack.editedAddress, 128);
    EXPECT_EQ(EditorPanes(*to), left);
    EXPECT_EQ(EditorPanes(*from), left);
}

// A switch may tell its listeners of a press and of a release: one click
// must still move by one, on the edit header and on the rack header bar,
// and a quick second click (a double click) by one more.
TEST_F(EditHeader, OneClickStepsOnce)
{
    for (int32_t s : {0, 1, 2, 3})
        Occupy(s * 128, "Row");
    NotifyMulti();
    // What each click commits, beside what the form's own listener does:
    // without a multi file the rack header bar's steps load nothing.
    struct Commits final : OV::VGX::ControlListener {
        bool OnControlMessage(int32_t, int32_t message, void*) override
        {
            count += message == 100001;
            return false;
        }
        int count = 0;
    } commits;
    struct Case {
        const char* what;
        bool editing;
        int32_t id;
    };
    const Case cases[] = {
        {"the rack's next multi", false, MultiControlsNonEditForm::NextSwitch},
        {"the rack's previous multi", false, MultiControlsNonEditForm::PreviousSwitch},
        {"the editor's next", true, Next},
        {"the editor's previous", true, Previous},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.editing)
            Edit(0);
        OV::VGX::Form& form = c.editing ? static_cast<OV::VGX::Form&>(*Header()) : *Bar();
        OV::VGX::Control* control = form.FindControl(c.id);
        commits.count = 0;
        control->AddListener(&commits);
        Click(form, c.id);
        control->RemoveListener(&commits);
        EXPECT_EQ(commits.count, 1);
    }

    Edit(0);
    Click(*Header(), Next);
    EXPECT_EQ(engine->rack.editedAddress, 128);
    Click(*Header(), Next);
    EXPECT_EQ(engine->rack.editedAddress, 256) << "the second click of a double click steps too";
    Click(*Header(), Previous);
    EXPECT_EQ(engine->rack.editedAddress, 128);

    // Two multis in a folder: one step from the first loads the second; a
    // second step would wrap round to the first.
    ScratchFolder scratch;
    for (const char* name : {"First", "Second"}) {
        auto writer = MakeEngine();
        Instrument* instrument = AddInstrument(*writer, 0);
        instrument->EnsureGroup();
        instrument->name = String(name);
        writer->SetMultiName(name);
        ASSERT_EQ(writer->SavePatch(-1, NativePath(scratch / (std::string(name) + ".vqm")), Path(), 0, false, -1), 0);
    }
    engine->rack.editedAddress = -1;
    NotifyMulti();
    ASSERT_FALSE(RackView()->IsEditMode());
    engine->Suspend();
    ASSERT_LE(engine->LoadPatch(-1, false, NativePath(scratch / "First.vqm"), false), 1);
    engine->Resume();
    NotifyMulti();
    ASSERT_STREQ(engine->GetInstrumentName(0).Text(), "First");
    Click(*Bar(), MultiControlsNonEditForm::NextSwitch);
    EXPECT_STREQ(engine->GetInstrumentName(0).Text(), "Second");
    Click(*Bar(), MultiControlsNonEditForm::PreviousSwitch);
    EXPECT_STREQ(engine->GetInstrumentName(0).Text(), "First");
}

TEST_F(EditHeader, BackToTheRackLeavesEditModeAndSaveAsksOnlyForAnEditedInstrument)
{
    Occupy(0, "Saved");
    Occupy(5 * 128, "Other");
    Edit(5 * 128);
    Click(*Header(), MultiControlsEditForm::SaveSwitch);
    EXPECT_EQ(Scripted::chooserModes, std::vector<int32_t>{2}) << "the instrument's save chooser, cancelled";

    Click(*Header(), MultiControlsEditForm::CloseSwitch);
    EXPECT_EQ(engine->rack.editedAddress, -1);
    Ticks(1);
    EXPECT_FALSE(RackView()->IsEditMode());
    EXPECT_FALSE(RackView()->FindControl(Multi::EditHeaderControl)->IsVisible());
    EXPECT_TRUE(RackView()->FindControl(Multi::HeaderControl)->IsVisible());
    EXPECT_EQ(ShownRackLists(), std::vector<int32_t>{0});

    // Without an edited instrument the hidden header saves nothing: slot 0
    // is not asked about.
    Scripted::Clear();
    Header()->OnControlMessage(MultiControlsEditForm::SaveSwitch, 100001, nullptr);
    EXPECT_EQ(Scripted::chooserModes, std::vector<int32_t>{});
}

class EditHeaderUndo : public EditHeader {
protected:
    static constexpr int32_t Address = 3 * 128;

    void SetUp() override
    {
        EditHeader::SetUp();
        if (HasFatalFailure())
            return;
        keptInstallDir_ = GetPreferences().installDir;
        GetPreferences().installDir = String((scratch_.Path() + "/").c_str());
        GetUndoHistory().InitFolder();
        ASSERT_TRUE(GetUndoHistory().HasFolder());
        Occupy(Address, "undone")->volume = 0.1f;
        engine->ResetUndoHistory(Address);
        // Three steps of different actions (repeated changes of one value
        // make one step), each leaving the volume a tenth higher.
        const int32_t actions[3] = {1, 10, 32};
        for (int32_t i = 0; i < 3; ++i) {
            engine->rack.GetInstrument(Address)->volume = 0.2f + 0.1f * float(i);
            engine->RecordUndoStep(Address, actions[i], 0, 0);
        }
        ASSERT_EQ(Position(), 3);
        Edit(Address);
    }
    void TearDown() override
    {
        GetUndoHistory().Clear();
        GetPreferences().installDir = keptInstallDir_;
        EditHeader::TearDown();
    }

    int32_t Position() const { return GetUndoHistory().GetPosition(engine->GetUndoOwner(), Address); }
    float Volume() const { return engine->rack.GetInstrument(Address)->volume; }

private:
    ScratchFolder scratch_;
    String keptInstallDir_;
};

// Each click moves the history by one step; the views hear of the
// instrument on the next tick, unless nothing was restored.
TEST_F(EditHeaderUndo, UndoAndRedoMoveOneStepAndTellTheViewsOnlyWhenRestored)
{
    struct Case {
        int32_t button;
        int32_t position;
        float volume;
        bool told;
    };
    const int32_t undo = MultiControlsEditForm::UndoSwitch, redo = MultiControlsEditForm::RedoSwitch;
    const Case cases[] = {
        {undo, 2, 0.3f, true}, {undo, 1, 0.2f, true}, {redo, 2, 0.3f, true}, {redo, 3, 0.4f, true},
        {redo, 3, 0.4f, false}, {undo, 2, 0.3f, true}, {undo, 1, 0.2f, true}, {undo, 0, 0.1f, true},
        {undo, 0, 0.1f, false},
    };
    NotifyRecorder& recorder = Listen();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        recorder.heard.clear();
        Click(*Header(), c.button);
        EXPECT_EQ(Position(), c.position);
        EXPECT_FLOAT_EQ(Volume(), c.volume);
        EXPECT_TRUE(recorder.heard.empty()) << "posted, not told at once";
        Ticks(1);
        const bool told = std::count(recorder.heard.begin(), recorder.heard.end(), int16_t(Address)) > 0;
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(engine->rack.editedAddress, Address);
    }
}

TEST_F(EditHeaderUndo, TheHistoryListsApplyTheChosenRowAndClosedWithoutAChoiceNothing)
{
    NotifyRecorder& recorder = Listen();
    // Closed by its close box: nothing restored, nothing told.
    std::string title;
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        window::WindowId top = screen->Focused();
        while (screen->GetParent(top) != 0 && screen->GetKind(top) == window::WindowKind::Child)
            top = screen->GetParent(top);
        title = screen->GetTitle(top);
        screen->InjectCloseRequest(top);
        screen->Dispatch();
    });
    int failed = screen->FailedModalLoops();
    Click(*Header(), MultiControlsEditForm::UndoListSwitch);
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "the list opened and closed";
    EXPECT_EQ(title, "Undo List");
    Ticks(1);
    EXPECT_EQ(Position(), 3);
    EXPECT_EQ(std::count(recorder.heard.begin(), recorder.heard.end(), int16_t(Address)), 0);

    // A row chosen in either list: the undo list's first row goes back to
    // before the first step, then the redo list's second row redoes two.
    struct Case {
        int32_t button;
        const char* title;
        int32_t row;
        int32_t position;
        float volume;
    };
    const Case cases[] = {
        {MultiControlsEditForm::UndoListSwitch, "Undo List", 0, 0, 0.1f},
        {MultiControlsEditForm::RedoListSwitch, "Redo List", 1, 2, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        OV::UIA::Rect row;
        {
            const bool redo = c.button == MultiControlsEditForm::RedoListSwitch;
            UndoListDialog geometry(&resources, engine->GetUndoOwner(), redo, Address);
            auto* list = dynamic_cast<OV::VGX::ListControl*>(geometry.GetForm().FindControl(UndoListForm::StepList));
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->GetRowCount(), 3);
            row = list->GetCellRect(c.row, 0);
        }
        title.clear();
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            const window::WindowId content = screen->Focused();
            window::WindowId top = content;
            while (screen->GetParent(top) != 0 && screen->GetKind(top) == window::WindowKind::Child)
                top = screen->GetParent(top);
            title = screen->GetTitle(top);
            const int32_t x = (row.left + row.right) / 2, y = (row.top + row.bottom) / 2;
            screen->InjectButton(content, 1, true, x, y);
            screen->InjectButton(content, 1, false, x, y);
            screen->Dispatch();
        });
        failed = screen->FailedModalLoops();
        recorder.heard.clear();
        // A click of its own, not the second of a double click.
        screen->AdvanceClock(600);
        Click(*Header(), c.button);
        EXPECT_EQ(screen->FailedModalLoops(), failed) << "the row's click ended the list";
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(Position(), c.position);
        EXPECT_FLOAT_EQ(Volume(), c.volume);
        Ticks(1);
        EXPECT_EQ(std::count(recorder.heard.begin(), recorder.heard.end(), int16_t(Address)), 1);
    }
}

TEST_F(EditHeaderUndo, WithoutAnEditedInstrumentUndoRedoAndTheListsDoNothing)
{
    NotifyRecorder& recorder = Listen();
    // What opening the editor queued is heard first.
    Ticks(1);
    recorder.heard.clear();
    engine->rack.editedAddress = -1;
    const int failed = screen->FailedModalLoops();
    for (int32_t id : {MultiControlsEditForm::UndoSwitch, MultiControlsEditForm::RedoSwitch,
                       MultiControlsEditForm::UndoListSwitch, MultiControlsEditForm::RedoListSwitch}) {
        SCOPED_TRACE(id);
        Header()->OnControlMessage(id, 100001, nullptr);
        EXPECT_EQ(Position(), 3);
    }
    EXPECT_EQ(screen->FailedModalLoops(), failed) << "no list was opened";
    Ticks(1);
    EXPECT_EQ(std::count(recorder.heard.begin(), recorder.heard.end(), int16_t(Address)), 0);
}

} // namespace EditHeaderTesting

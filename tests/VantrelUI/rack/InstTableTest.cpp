// The bank program table on the headless window system, over the module's
// own form, pictures and fonts: shown alone in a window for a bank in rack
// slot 2 whose host records what it hears. Clicks, double clicks, drags
// past the threshold, the looks under the mouse and files dropped on a
// program number, with the question before an edited instrument goes.
#include "VantrelUI/forms/DropGuard.h"
#include "VantrelUI/forms/EditorDragFormats.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/frame/FileTypeRegistration.h"
#include "VantrelUI/rack/InstTableSubForm.h"
#include "VantrelUI/rack/RackSlotPanel.h"
#include "engine/core/Engine.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/WindowManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t Slot = 2;
// A rack address is the slot times 128 plus the program: slot 2 starts at 256, and its program 5
// is at 261.
constexpr int32_t Base = Slot * 128;

// A notification for the bank's address as the rack (every address, kind
// 0) and the bank view (kind 4) hear it.
const FrameTesting::Log BankTold{"rack:256/0", "bank:256"};

// The bank view the table reports to: it logs the addresses it hears.
class BankHost final : public RackSlotPanel {
public:
    // Keeps a reference to the log, so the log must outlive the host. The fixture declares it
    // earlier for that reason of order.
    explicit BankHost(FrameTesting::Log& log) : log_(log) {}
    // Calls FormController's version by name, which passes over any realizing that RackSlotPanel
    // does itself.
    void Realize() override { FormController::Realize(); }
    void OnNotify(const int16_t* address, int32_t) override { log_.push_back("bank:" + std::to_string(*address)); }

private:
    FrameTesting::Log& log_;
};

// Sets up an engine with a bank in slot 2, two listeners that share one log, and the table alone
// in a window. Tests inject mouse events at window positions and then compare the engine's state
// and the log. MakeBank and FillTexts can be called again to return to the starting bank within a
// test.
class BankTable : public ControlsTesting::ControlsWindow {
protected:
    void SetUp() override
    {
        ControlsWindow::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // asked about here before its results are used.
        if (HasFatalFailure())
            return;
        engine = MakeEngine();
        context->SetEngine(engine.get());
        // The script is static and shared between tests, so boxes and answers left by an earlier
        // one are dropped before the presenter is installed.
        HeaderTesting::Scripted::boxes.clear();
        HeaderTesting::Scripted::buttons.clear();
        OV::GP::SetMessagePresenter(&HeaderTesting::Scripted::Box);
        MakeBank();

        host = std::make_unique<BankHost>(log);
        // The host stands for the bank at address 256. This is set before it registers for kind 4,
        // so that it hears the notifications of this bank.
        host->editAddress = Base;
        rack = std::make_unique<FrameTesting::Subscriber>(log, "rack");
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        table = std::make_unique<InstTableSubForm>();
        // Realizing, registering and loading the form all happen with the context locked, and the
        // lock is released before the table is laid out.
        context->Lock();
        host->Realize();
        host->Register(4);
        context->AddSelectable(host.get());
        rack->Realize();
        // Kind 0 hears every address, so this listener also logs the -1 that opening an instrument
        // posts, which the bank view doesn't hear.
        rack->Register(0);
        ASSERT_EQ(window->GetManager()->LoadAndAddForm(table.get(), InstTableForm, 0, 0, 601, 144, true), 1u);
        context->Unlock();
        table->SetHostView(host.get());
        table->Layout();
        // The test takes the bank view's part here, since BankHost only logs and writes no cell
        // texts.
        FillTexts();

        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 601, 144};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        ASSERT_NE(window->GetHandle(), 0u);
    }
    void TearDown() override
    {
        // The window is null when SetUp returned early, and TearDown runs in that case too.
        if (window != nullptr) {
            window->Close();
            // The manager lets go of the table before the table is destroyed below, so it isn't
            // left with a pointer to a dead form.
            window->GetManager()->RemoveAllForms();
        }
        table.reset();
        ControlsWindow::TearDown();
        OV::GP::SetMessagePresenter(nullptr);
        // The context drops its engine pointer before the engine itself is destroyed.
        context->SetEngine(nullptr);
        engine.reset();
    }

    // Slot 2 as a bank of "Zero" at program 0 and "Two" at program 2, the
    // current program 0.
    void MakeBank()
    {
        // Empties the slot first, so a repeated call also removes programs that an earlier case
        // loaded or swapped.
        engine->UnloadSlot(Slot);
        for (auto [program, name] : {std::pair{0, "Zero"}, std::pair{2, "Two"}}) {
            Instrument* instrument = AddInstrument(*engine, Base + program);
            instrument->EnsureGroup();
            instrument->name = String(name);
        }
        InstrumentSlot* bank = engine->rack.GetSlot(Slot);
        // State and current program are written straight into the slot, after the instruments have
        // been added at 256 and 258.
        bank->state = SlotMultiProgram;
        bank->currentProgram = 0;
    }
    // As the bank view writes them.
    void FillTexts()
    {
        // The texts count from 1 while programs count from 0, so the empty program 4 reads "005 -"
        // and program 2 reads "003 - Two".
        for (int32_t n = 0; n < InstTableSubForm::ProgramCount; ++n) {
            char text[64];
            const Instrument* instrument = engine->rack.GetInstrument(Base + n);
            if (instrument != nullptr)
                std::snprintf(text, sizeof text, "%03d - %s", n + 1, instrument->name.Text());
            else
                std::snprintf(text, sizeof text, "%03d -", n + 1);
            table->GetCell(n)->SetText(text);
        }
        table->Recolour();
    }
    // Gives "-" for an empty program, so a missing instrument can be compared as a name.
    std::string Name(int32_t program) const
    {
        const Instrument* instrument = engine->rack.GetInstrument(Base + program);
        return instrument != nullptr ? instrument->name.Text() : "-";
    }
    // The middle of a program's cell in the window.
    OV::UIA::Point CellPoint(int32_t program) const
    {
        // The cell's rectangle is in content positions: program 0 at {1, 1, 144, 15} has its
        // middle at 72, 8. PointToWindow then turns the point into a window position in place, so
        // the result depends on the scroll position and must be asked for again after scrolling.
        OV::UIA::Rect rect = table->GetCell(program)->GetRect();
        OV::UIA::Point point{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        table->PointToWindow(point);
        return point;
    }
    void Move(OV::UIA::Point at)
    {
        // Injecting queues the event and Dispatch handles it, so the table has reacted by the time
        // this returns. Button works the same way.
        screen->InjectMotion(window->GetHandle(), at.x, at.y);
        screen->Dispatch();
    }
    void Button(OV::UIA::Point at, bool pressed)
    {
        screen->InjectButton(window->GetHandle(), 1, pressed, at.x, at.y);
        screen->Dispatch();
    }
    // A press and a release at the point, long after any click before.
    void Click(OV::UIA::Point at)
    {
        screen->AdvanceClock(2000);
        Move(at);
        Button(at, true);
        Button(at, false);
    }
    // What the table posted, delivered.
    FrameTesting::Log Heard()
    {
        // Clears the log before delivering, so the result holds just what was still waiting. Tests
        // also call this and ignore the result, to get rid of notifications from their own
        // preparations.
        log.clear();
        context->DeliverPendingNotifications(true);
        return log;
    }
    // Returns the picture id first and the font id second, the order in which the tests write
    // their expected pairs.
    std::pair<int32_t, int32_t> Look(int32_t program) const
    {
        const OV::VGX::LabelControl* cell = table->GetCell(program);
        return {cell->item.GetPictureId(), cell->GetFontId()};
    }

    // The order of these members matters, as they are destroyed from last to first. The context
    // takes the owner's address, and the host and the rack listener refer to the log, so the owner
    // and the log each come before their users.
    FrameTesting::RecordingOwner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    std::unique_ptr<Engine> engine;
    FrameTesting::Log log;
    std::unique_ptr<BankHost> host;
    std::unique_ptr<FrameTesting::Subscriber> rack;
    std::unique_ptr<InstTableSubForm> table;
};

TEST_F(BankTable, TheRowsArePlacedOnePitchApartWithTheColumnLinesDownToTheLastCell)
{
    struct Case {
        int32_t program;
        OV::UIA::Rect rect;
    };
    // Four programs share a row, with columns 146 pixels and rows 17 pixels apart. Program 127 is
    // in column 3 of row 31, so its left edge is 1 + 3 * 146 = 439 and its top is 1 + 31 * 17 =
    // 528.
    const Case cases[] = {{0, {1, 1, 144, 15}},      {3, {439, 1, 582, 15}},      {4, {1, 18, 144, 32}},
                          {5, {147, 18, 290, 32}},   {126, {293, 528, 436, 542}}, {127, {439, 528, 582, 542}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const OV::UIA::Rect rect = table->GetCell(c.program)->GetRect();
        EXPECT_EQ((std::vector<int32_t>{rect.left, rect.top, rect.right, rect.bottom}),
                  (std::vector<int32_t>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
    }
    for (int32_t id : InstTableSubForm::ColumnLineIds)
        EXPECT_EQ(table->FindControl(id)->GetRect().bottom, 544) << id;
    const OV::UIA::Rect lastLine = table->FindControl(InstTableSubForm::RowLineIds[31])->GetRect();
    EXPECT_EQ(lastLine.top, 16 + 31 * 17);
    EXPECT_EQ(table->GetDefaultSize(), (OV::UIA::Size{583, 544}));
    EXPECT_EQ(table->GetSize(), (OV::UIA::Size{601, 144})) << "the frame keeps its size and scrolls";
    // Hit tests reach 4 pixels around a cell; the lower program wins where
    // two enlarged cells meet.
    EXPECT_EQ(table->HitTest(147 - 4, 1), 0);
    // Cell 0 ends at 144 and reaches to just before 148, so 148 is the first position that belongs
    // to cell 1. Downwards, 18 still gives cell 0 although cell 4 starts there, and 19 gives cell
    // 4.
    EXPECT_EQ(table->HitTest(144 + 4, 1), 1);
    EXPECT_EQ(table->HitTest(1, 15 + 3), 0);
    EXPECT_EQ(table->HitTest(1, 15 + 4), 4);
    EXPECT_EQ(table->HitTest(1, 542 + 3), 124);
    // The last row ends at 542 and reaches to just before 546, where no further row follows, so
    // the result is -1.
    EXPECT_EQ(table->HitTest(1, 542 + 4), -1);
    EXPECT_EQ(table->HitTest(582 + 4, 8), -1);
}

TEST_F(BankTable, AClickMakesAnotherProgramCurrentAndOnTheCurrentOneDoesNothing)
{
    struct Case {
        const char* what;
        int32_t program;
        int32_t current;
        FrameTesting::Log heard;
    };
    const Case cases[] = {
        {"a program with an instrument", 2, 2, BankTold},
        {"an empty program", 3, 3, BankTold},
        {"the current program", 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the current program back to 0, which the case before may have changed. The
        // selection is cleared as well, so that finding the host selected later is the work of
        // this click.
        engine->SetSlotProgram(Slot, 0);
        host->SetSelected(false);
        // Throws away what the preparations posted, so the check below sees the click alone.
        Heard();
        Click(CellPoint(c.program));
        EXPECT_EQ(engine->GetActiveSlotProgram(Slot), c.current);
        EXPECT_EQ(Heard(), c.heard);
        EXPECT_TRUE(host->IsSelected()) << "a press selects the bank view";
        EXPECT_EQ(table->GetPressedCell(), -1);
        EXPECT_EQ(table->GetDragCell(), -1);
    }
    // Released over another cell, the press was no click.
    Heard();
    // Moves the clock on so that this press isn't paired with the last click as a double click.
    screen->AdvanceClock(2000);
    Move(CellPoint(2));
    Button(CellPoint(2), true);
    // Cell 6 lies directly below cell 2. No motion is injected between press and release, so no
    // drag starts, and the press is simply given up without changing the program.
    Button(CellPoint(6), false);
    EXPECT_EQ(engine->GetActiveSlotProgram(Slot), 0);
    EXPECT_EQ(Heard(), FrameTesting::Log{});
}

TEST_F(BankTable, ADoubleClickOpensAFilledProgramAndIsTakenButDoesNothingOnAnEmptyOne)
{
    struct Case {
        const char* what;
        OV::UIA::Point point; // of the content
        bool taken;
        int32_t edited;
        FrameTesting::Log heard;
    };
    const OV::UIA::Rect two = table->GetCell(2)->GetRect();
    const OV::UIA::Rect one = table->GetCell(1)->GetRect();
    const Case cases[] = {
        {"an empty program", {one.left + 5, one.top + 5}, true, -1, {}},
        {"a program with an instrument", {two.left + 5, two.top + 5}, true, Base + 2, {"rack:-1/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->rack.editedAddress = -1;
        Heard();
        // The event goes straight to the table in content positions, with no single click before
        // it. The current program therefore stays as it is, and the bank's own address isn't
        // posted.
        OV::UIA::MouseButtonEvent twice{c.point.x, c.point.y, 0, 1, 3};
        EXPECT_EQ(table->OnEvent(OV::UIA::EventMouseButton, &twice), c.taken);
        EXPECT_EQ(engine->rack.editedAddress, c.edited);
        EXPECT_EQ(Heard(), c.heard) << "the rack hears the multi, the bank view nothing";
    }
    // The same through the window: the first click makes the program
    // current, the second opens it.
    engine->rack.editedAddress = -1;
    Heard();
    // Program 0 is still current here, because the direct events above chose none. The first click
    // therefore posts 256, heard by both listeners, and the opening then posts -1, heard by the
    // rack alone.
    const OV::UIA::Point at = CellPoint(2);
    Click(at);
    // The clock hasn't moved since Click, so this press counts as the second one of a double
    // click. Another call to Click would advance the clock and give two single clicks.
    Button(at, true);
    Button(at, false);
    EXPECT_EQ(engine->rack.editedAddress, Base + 2);
    EXPECT_EQ(Heard(), (FrameTesting::Log{"rack:256/0", "bank:256", "rack:-1/0"}));
}

TEST_F(BankTable, APressStartsADragOnlyPastEightPixelsAndTheDropSwapsThePrograms)
{
    struct Case {
        int32_t dx, dy;
        bool drags;
    };
    // Each axis is measured on its own and must pass 8 in either direction. The move -8, 8 covers
    // more than 11 pixels diagonally and still starts no drag, while -9, 3 does.
    const Case cases[] = {{8, 0, false}, {0, 8, false}, {-8, 8, false}, {9, 0, true}, {0, 9, true}, {-9, 3, true}};
    OV::VGX::WindowManager* manager = window->GetManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // Each case leaves the bank changed, either with program 4 current or with programs 0 and
        // 4 swapped, so bank and texts are set up again.
        MakeBank();
        FillTexts();
        Heard();
        // Cell 4 (labelled "005") has room around it on every side.
        const OV::UIA::Point press = CellPoint(4);
        const OV::UIA::Rect cell = table->GetCell(4)->GetRect();
        screen->AdvanceClock(2000);
        Move(press);
        Button(press, true);
        const OV::UIA::Point moved{press.x + c.dx, press.y + c.dy};
        Move(moved);
        EXPECT_EQ(table->GetDragCell(), c.drags ? 4 : -1);
        if (!c.drags) {
            // The press is at 72, 25 in the content, so a move of 8 down releases at 33, just
            // below the cell's bottom of 32. The hit test's margin still counts that as cell 4,
            // which keeps it a click on the same cell.
            Button(moved, false);
            EXPECT_EQ(engine->GetActiveSlotProgram(Slot), 4) << "a short move is still a click";
            EXPECT_EQ(Heard(), BankTold);
            continue;
        }
        const OV::VGX::LabelControl& label = table->GetDragLabel();
        EXPECT_EQ(label.GetOwner(), &manager->GetOverlay()) << "shown above everything";
        EXPECT_EQ(label.GetText(), "005 -");
        // The label moves by the same distance as the mouse: cell 4 is at {1, 18, 144, 32}, so a
        // move of 9, 0 puts the label at {10, 18, 153, 32}.
        EXPECT_EQ(label.GetRect(), (OV::UIA::Rect{cell.left + c.dx, cell.top + c.dy, cell.right + c.dx,
                                                  cell.bottom + c.dy}))
            << "the label keeps the press's place on the cell";
        EXPECT_EQ(label.GetFontId(), InstTableSubForm::DragFont);
        EXPECT_EQ(label.item.GetPictureId(), InstTableSubForm::DragPicture);
        // Dropped on program 0: the empty program 4 and "Zero" change places.
        const OV::UIA::Point target = CellPoint(0);
        // The mouse moves to the target before the button is released, so the drag is over program
        // 0 when it ends.
        Move(target);
        Button(target, false);
        EXPECT_NE(label.GetOwner(), &manager->GetOverlay());
        EXPECT_EQ(table->GetDragCell(), -1);
        EXPECT_EQ(Name(0), "-");
        EXPECT_EQ(Name(4), "Zero");
        EXPECT_EQ(engine->GetActiveSlotProgram(Slot), 0) << "a drag chooses no program";
        EXPECT_EQ(Heard(), BankTold);
    }
}

TEST_F(BankTable, ADragBelowTheShownRowsScrollsTheTableAndDroppedOnItselfSwapsNothing)
{
    const OV::UIA::Point press = CellPoint(2);
    Move(press);
    Button(press, true);
    // The drag starts inside the table, which then has the mouse.
    Move({press.x, press.y + 20});
    ASSERT_EQ(table->GetDragCell(), 2);
    // This point is below the window's height of 144, so the drag has left the rows that can be
    // seen.
    Move({press.x, 150});
    const OV::VGX::ScrollView& view = table->GetScrollView();
    // The table scrolls by the distance past the view's bottom edge plus one. With a bottom of
    // 144, for example, a mouse at 150 gives -7. The position is negative because the content
    // moves up.
    EXPECT_EQ(view.GetScrollPosition().y, -(150 - view.GetViewRect().bottom + 1));
    // Back on its own cell.
    Move(CellPoint(2));
    // The scroll has moved cell 2 in the window, so its point is worked out again for the move and
    // for this release.
    Button(CellPoint(2), false);
    EXPECT_EQ(Name(2), "Two");
    EXPECT_EQ(Heard(), FrameTesting::Log{});
}

TEST_F(BankTable, TheCellsShowTheCurrentProgramTheMouseAndTheDropTarget)
{
    using Looks = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* what;
        int32_t hovered; // -1: the mouse left
        Looks looks;     // programs 0 (current), 1 and 2
    };
    // The cases run in this order on one table, so the last one starts with program 2 under the
    // mouse and must bring it back to its resting look. The current program keeps a look of its
    // own when the mouse is elsewhere.
    const Case cases[] = {
        {"resting on the current program", 0, {{289, 16}, {283, 16}, {283, 16}}},
        {"resting on another", 2, {{282, 21}, {283, 16}, {286, 16}}},
        {"gone", -1, {{282, 21}, {283, 16}, {283, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.hovered >= 0) {
            Move(CellPoint(c.hovered));
        } else {
            OV::UIA::MouseMoveEvent left{0, 0, 0};
            // The leave event is handed to the table directly, since Move can only put the mouse
            // somewhere inside the window.
            table->OnEvent(OV::VGX::EventMouseLeft, &left);
        }
        EXPECT_EQ(table->GetHoverCell(), c.hovered);
        EXPECT_EQ((Looks{Look(0), Look(1), Look(2)}), c.looks);
    }
}

// Files dropped by another program at a cell of the table.
class BankTableDrops : public BankTable {
protected:
    void SetUp() override
    {
        BankTable::SetUp();
        if (HasFatalFailure())
            return;
        // The file types are registered and the window accepts shell files before a test drops its
        // first file.
        RegisterFileTypes();
        window->AcceptDrops(OV::UIA::ShellFileFormat);
    }
    void TearDown() override
    {
        BankTable::TearDown();
        // The file types stay registered until the base has taken down the window and the engine.
        UnregisterFileTypes();
    }
    // Returns whether the drop was taken, which doesn't say that something was loaded: it is also
    // true when the question is answered with No. Events queued by the drop are handled before the
    // return.
    bool DropAt(int32_t program, const std::vector<std::string>& files)
    {
        const OV::UIA::Point at = CellPoint(program);
        const bool taken = screen->InjectDrop(window->GetHandle(), at.x, at.y, files);
        screen->Dispatch();
        return taken;
    }
    // Instrument files named as the instruments in them.
    std::vector<std::string> WriteInstruments(const std::vector<std::string>& names)
    {
        std::vector<std::string> files;
        // One engine and one instrument serve for all the files. The instrument is renamed before
        // each write, so the file's name and the name inside it agree, and a test can tell by name
        // which file was loaded.
        auto writer = MakeEngine();
        Instrument* instrument = AddInstrument(*writer, 0);
        instrument->EnsureGroup();
        for (const std::string& name : names) {
            instrument->name = String(name.c_str());
            files.push_back(scratch / (name + ".vqi"));
            EXPECT_EQ(writer->WriteInstrumentFile(0, NativePath(files.back())), 0);
        }
        return files;
    }

    ScratchFolder scratch;
};

TEST_F(BankTableDrops, AudioFilesDroppedOnTheSixthCellOfSlotTwoBuildOneInstrumentAt261)
{
    std::vector<std::string> tones;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        tones.push_back(scratch / name);
        WriteTestWav(tones.back(), 44100, 1, std::vector<int16_t>(64, 1000));
    }
    Heard();
    ASSERT_TRUE(DropAt(5, tones));
    // The bank held programs 0 and 2, and the drop adds just program 5, at 256 + 5 = 261. Separate
    // instruments for the three files would add further programs to this list.
    EXPECT_EQ(engine->rack.GetSlot(Slot)->usedPrograms, (std::vector<int16_t>{0, 2, 5}));
    const Instrument* built = engine->rack.GetInstrument(261);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetZoneCount(), 3) << "one instrument from all of the files";
    EXPECT_EQ(Heard(), BankTold);
    EXPECT_EQ(table->GetDropCell(), -1);
    // The cell has gone back from the drop picture to its resting look. It isn't drawn as the
    // current program either, which is still 0.
    EXPECT_EQ(Look(5), (std::pair<int32_t, int32_t>{283, 16}));
    // Program 5 was empty, so nothing could be lost and no question was asked.
    EXPECT_EQ(HeaderTesting::Scripted::boxes, std::vector<std::string>{});
}

TEST_F(BankTableDrops, ADropOverAnEditedInstrumentAsksFirstAndOnlyYesLoads)
{
    // The folder is created before the undo scope is pointed at it.
    std::filesystem::create_directories(scratch / "install");
    UndoFolderScope undo(scratch / "install");
    const std::vector<std::string> files = WriteInstruments({"One"});
    const std::string question = "Really replace? (changes will be lost)";
    struct Case {
        const char* what;
        bool edited;
        int answer; // button index: 0 Yes, 1 No
        std::vector<std::string> boxes;
        std::string name;
        FrameTesting::Log heard;
    };
    const Case cases[] = {
        {"nothing to lose", false, 1, {}, "One", BankTold},
        {"edited, No", true, 1, {question}, "Two", {}},
        {"edited, Yes", true, 0, {question}, "One", BankTold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeBank();
        // Clears the steps recorded by the case before, so that just the cases marked as edited
        // have something to lose.
        engine->ResetUndoHistory(Base + 2);
        if (c.edited) {
            engine->rack.GetInstrument(Base + 2)->volume = 0.25f;
            // The recorded step makes the instrument count as edited, and the next line makes sure
            // that it was kept. Without it no question would be due and the case would test
            // nothing.
            engine->RecordUndoStep(Base + 2, 13, 0, 0);
            ASSERT_TRUE(GetUndoHistory().HasSteps(engine->GetUndoOwner(), Base + 2));
        }
        HeaderTesting::Scripted::boxes.clear();
        // The first case also has an answer ready, which is No. If the question were wrongly asked
        // there, the box would be logged and "Two" would stay, so both checks would fail. An
        // unused answer is replaced by this assignment in the next case.
        HeaderTesting::Scripted::buttons = {c.answer};
        Heard();
        // The drop counts as taken whatever the answer is, so the names and the log below have to
        // show whether it loaded.
        ASSERT_TRUE(DropAt(2, files));
        EXPECT_EQ(HeaderTesting::Scripted::boxes, c.boxes);
        EXPECT_EQ(Name(2), c.name);
        EXPECT_EQ(Name(0), "Zero");
        EXPECT_EQ(Heard(), c.heard);
    }
}

TEST_F(BankTableDrops, SeveralPatchesLoadIntoConsecutiveProgramsUpToTheLast)
{
    const std::vector<std::string> files = WriteInstruments({"A", "B", "C"});
    // Audio files beside patches are not taken, as on the rack.
    const std::string tone = scratch / "t.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(64, 1000));
    struct Case {
        int32_t program;
        std::vector<std::string> names; // from the program on
    };
    // Starting at 126 there is room for programs 126 and 127 only, so "C" is left out and doesn't
    // wrap round to program 0.
    const Case cases[] = {{1, {"A", "B", "C"}}, {126, {"A", "B"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        MakeBank();
        // The last row scrolled into view.
        table->GetScrollView().SetScrollPosition(0, c.program > 100 ? -1000 : 0);
        // The audio file stands between the patches to show that skipping it uses up no program:
        // from program 1 on, "A" lands at 1 and "B" at 2.
        ASSERT_TRUE(DropAt(c.program, {files[0], tone, files[1], files[2]}));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(Name(c.program + int32_t(i)), c.names[i]);
        // Both cases end with four programs. From 1 on, they are 0, 1, 2 and 3, with "B" in place
        // of "Two". From 126 on, they are 0, 2, 126 and 127.
        EXPECT_EQ(engine->rack.GetSlot(Slot)->usedPrograms.size(), 4u) << "no instrument from the audio file";
        table->GetScrollView().SetScrollPosition(0, 0);
    }
}

TEST_F(BankTableDrops, TheTableTakesPatchesAndSamplesFromTheBrowserAndNothingElse)
{
    const std::vector<std::string> files = WriteInstruments({"Browsed"});
    const std::string tone = scratch / "t.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(64, 1000));
    struct Case {
        const char* what;
        OV::UIA::DragFormat format;
        // A first kind of -1 leaves the patch out, so {-1, 3} gives a drag that holds the tone
        // alone.
        std::vector<int16_t> kinds; // of files[0] and then the tone
        bool accepted;
        int32_t zones; // of the instrument built at program 5, -1 none
        std::string name;
    };
    // The module drag carries the same patch as the first case, so its format alone is the reason
    // for refusing it.
    const Case cases[] = {
        {"a patch", GetFileDragFormat(), {20}, true, -1, "Browsed"},
        {"a sample", GetFileDragFormat(), {-1, 3}, true, 1, "t"},
        {"a multi", GetFileDragFormat(), {40}, false, -1, "-"},
        {"a module drag", GetModuleDragFormat(), {20}, false, -1, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeBank();
        BrowserDragItems items;
        if (c.kinds[0] >= 0)
            items.push_back({NativePath(files[0]), c.kinds[0]});
        if (c.kinds.size() > 1)
            items.push_back({NativePath(tone), c.kinds[1]});
        const OV::UIA::Point at = CellPoint(5);
        // The event holds a pointer to the items, so they must live until the drop below has been
        // handled.
        OV::UIA::DragEvent over{c.format, &items, 0, at.x, at.y, nullptr, 0};
        EXPECT_EQ(table->OnEvent(OV::UIA::EventDragOver, &over), c.accepted);
        // The table enters itself in the event when it accepts, and a refused drag leaves the
        // field null.
        EXPECT_EQ(over.accepting, c.accepted ? table.get() : nullptr);
        if (!c.accepted) {
            EXPECT_EQ(table->GetDropCell(), -1);
            continue;
        }
        EXPECT_EQ(Look(5), (std::pair<int32_t, int32_t>{InstTableSubForm::DropPicture, 16}));
        // Copied after the drag-over was handled, so the drop carries the table as the one that
        // accepted it.
        OV::UIA::DragEvent drop = over;
        EXPECT_TRUE(table->OnEvent(OV::UIA::EventDrop, &drop));
        const Instrument* loaded = engine->rack.GetInstrument(Base + 5);
        ASSERT_NE(loaded, nullptr);
        // With -1 as the zone count the instrument came from a patch file and is checked by its
        // name, otherwise it was built from samples and its zones are counted.
        if (c.zones >= 0)
            EXPECT_EQ(loaded->GetZoneCount(), c.zones);
        else
            EXPECT_EQ(Name(5), c.name);
    }
}

TEST_F(BankTableDrops, AFirstSampleInsideAForeignLibraryEndsTheBrowserItemsTaken)
{
    const std::vector<std::string> files = WriteInstruments({"A", "B"});
    // The foreign sample is just a path with a converter location attached, and no such file has
    // to exist for the table to see that it lies in another library.
    ConverterLocation location;
    location.FileType = 1;
    ConverterLocation::SetText(location.SourcePath, u"/nowhere/bank.sf2");
    Path foreign;
    foreign.SetConverterLocation(location);
    const int16_t patchKind = 20, sampleKind = 3;
    struct Case {
        const char* what;
        BrowserDragItems items;
        std::string atDrop, after; // names at programs 5 and 6
    };
    // The items are taken in order up to the foreign sample. After a patch, "A" is loaded and "B"
    // behind the sample is not; with the sample first, nothing loads. The array isn't const
    // because the event takes a pointer to items that can be changed.
    Case cases[] = {
        {"after a patch", {{NativePath(files[0]), patchKind}, {foreign, sampleKind}, {NativePath(files[1]), patchKind}},
         "A", "-"},
        {"first of all", {{foreign, sampleKind}, {NativePath(files[0]), patchKind}}, "-", "-"},
        {"without one", {{NativePath(files[0]), patchKind}, {NativePath(files[1]), patchKind}}, "A", "B"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeBank();
        const OV::UIA::Point at = CellPoint(5);
        OV::UIA::DragEvent over{GetFileDragFormat(), &c.items, 0, at.x, at.y, nullptr, 0};
        // Even a drag whose first item is the foreign sample is accepted while it hovers, so the
        // drop alone decides what is loaded.
        ASSERT_TRUE(table->OnEvent(OV::UIA::EventDragOver, &over));
        OV::UIA::DragEvent drop = over;
        // The result is left unchecked, and the names at programs 5 and 6 tell what was loaded.
        table->OnEvent(OV::UIA::EventDrop, &drop);
        EXPECT_EQ(Name(5), c.atDrop);
        EXPECT_EQ(Name(6), c.after);
    }
}

TEST_F(BankTableDrops, ADropWhileAnotherDropLoadsIsIgnored)
{
    const std::vector<std::string> files = WriteInstruments({"A"});
    {
        // As a drop on the rack holds it while it loads.
        const DropGuard running;
        ASSERT_TRUE(running.Holds());
        Heard();
        // What counts is that program 4 stays empty and nothing is posted, so the returned value
        // is ignored.
        DropAt(4, files);
        EXPECT_EQ(Name(4), "-");
        EXPECT_EQ(Heard(), FrameTesting::Log{});
        // A guard made while another one holds doesn't get hold itself, which is how a drop learns
        // that it comes during a load.
        const DropGuard second;
        EXPECT_FALSE(second.Holds());
    }
    // Both guards ended with the block above, so the same drop on the same program now loads.
    EXPECT_TRUE(DropAt(4, files));
    EXPECT_EQ(Name(4), "A");
}

} // namespace

// The views' patch loading at its edges: the table of a bank closed after
// a drop, the MIDI channel of a slot dropped on, the look a new slot takes
// when the page shows no empty slot, the slot save of an instrument that
// is not program 0, the results a library entry reports or keeps quiet,
// and targets outside the rack refused.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/UndoHistory.h"
#include "formats/PatchFileLayer.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace PatchLoadingTesting {

using FrameTesting::Log;

// One message box as the code under test asked for it. The text and the button codes are copied,
// since the presenter is handed only pointers to them.
struct Box {
    std::string text;
    int icon;
    std::vector<int> buttons;
};

// Boxes answer their default button; what they showed is kept.
struct ShownBoxes {
    // Static because the presenter is a plain function that carries no object. The list therefore
    // outlives a test, and both SetUp and Clear have to empty it.
    static inline std::vector<Box> shown;

    static int Present(const char*, const char* text, const int* buttons, int count, int defaultButton, int icon)
    {
        shown.push_back({text, icon, std::vector<int>(buttons, buttons + count)});
        // The default is an index into the buttons, not an answer code, so the code has to be
        // looked up before it is returned.
        return buttons[defaultButton];
    }
    // The texts in the order shown. Comparing the whole list checks the number of boxes as well as
    // their wording, and an empty list means no box appeared.
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const Box& box : shown)
            texts.push_back(box.text);
        return texts;
    }
};

// Choosers answer the next scripted file; none left cancels.
struct Chooser {
    // What one chooser was opened with, taken before it is answered.
    struct Run {
        std::string suggested;
        std::string initialFolder;
    };
    // Clear leaves this list alone; only SetUp empties it, so within a test the runs add up from
    // one save to the next.
    static inline std::vector<Run> runs;
    static inline std::deque<std::string> answers;

    static bool Present(FileDialogRequest& request, const Path& suggested)
    {
        // Recorded ahead of the look at the answers, so a chooser that ends up cancelled still
        // counts as a run.
        runs.push_back({suggested.ToNativeText(), request.initialFolder.ToNativeText()});
        if (answers.empty())
            return false;
        // The result is written only when an answer is left. A cancelled request returns false
        // with its result untouched.
        request.result = NativePath(answers.front());
        answers.pop_front();
        return true;
    }
};

std::string NameOf(const Instrument* instrument)
{
    // A missing instrument reads "(none)" and an instrument without a name reads as empty text, so
    // a failed comparison tells the two apart.
    return instrument == nullptr ? "(none)" : instrument->name.Text() != nullptr ? instrument->name.Text() : "";
}

// An instrument file written by another engine.
void WriteInstrument(const std::string& file, const char* name)
{
    // The writer is an engine of its own, so making the file puts nothing into the rack that the
    // test examines.
    auto writer = MakeEngine();
    Instrument* instrument = AddInstrument(*writer, 0);
    // A fatal assertion returns from this helper only, which is why it returns void. The calling
    // test is marked as failed but runs on.
    ASSERT_NE(instrument, nullptr);
    instrument->EnsureGroup();
    instrument->name = String(name);
    ASSERT_EQ(writer->WriteInstrumentFile(0, NativePath(file)), 0);
}

// A bank file of slot 0 with named instruments at the programs given,
// saved with its table shown open.
void WriteBank(const std::string& file, const std::vector<int32_t>& programs)
{
    auto writer = MakeEngine();
    ASSERT_EQ(writer->AddEmptyBank(), 0);
    for (int32_t program : programs) {
        Instrument* instrument = AddInstrument(*writer, program);
        ASSERT_NE(instrument, nullptr);
        instrument->EnsureGroup();
        // The name carries the program number, so a test that finds "Program 3" at some address
        // knows which program of the bank landed there.
        instrument->name = String(("Program " + std::to_string(program)).c_str());
    }
    // Saved open on purpose: a table found closed after a drop must then have been closed by the
    // drop and not by the file.
    writer->rack.GetSlot(0)->tableOpen = true;
    ASSERT_EQ(writer->SavePatch(0, NativePath(file), Path(), 0, false, -1), 0);
}

// An instrument file whose one sample is gone by the time it is loaded.
void WriteInstrumentWithoutItsSample(const std::string& folder, const std::string& file)
{
    std::filesystem::create_directories(folder);
    const std::string tone = folder + "/tone.wav";
    WriteTestWav(tone, 44100, 1, std::vector<int16_t>(400, 1000));
    auto writer = MakeEngine();
    // The instrument is built and written while the wave file still exists; removing the wave file
    // has to stay the last step.
    ASSERT_EQ(writer->CreateInstrumentFromSamples(0, {NativePath(tone)}), 0);
    ASSERT_EQ(writer->WriteInstrumentFile(0, NativePath(file)), 0);
    std::filesystem::remove(tone);
}

class PatchLoading : public FrameTesting::Hub {
protected:
    void SetUp() override
    {
        FrameTesting::Hub::SetUp();
        Preferences& preferences = GetPreferences();
        // These four are read before any of them is overwritten below. GetPreferences gives the
        // shared object itself, so a value not kept here would leak into later tests.
        keptInstallDir = preferences.installDir;
        keptSaveMode = preferences.saveDlgMode;
        keptLastSave = preferences.lastSavePath;
        keptAssignment = preferences.midiChannelAssignment.load();
        std::filesystem::create_directories(scratch / "install/default");
        preferences.installDir = String((scratch / "install/").c_str());
        preferences.saveDlgMode = SavePatchOnly;
        preferences.lastSavePath = Path();
        InstallPatchFileServices();
        GetUndoHistory().InitFolder();
        OV::GP::SetMessagePresenter(&ShownBoxes::Present);
        FileDialogRequest::SetPresenter(&Chooser::Present);
        ShownBoxes::shown.clear();
        Chooser::runs.clear();
        Chooser::answers.clear();
        engine = MakeEngine();
        // The hub's context receives a bare pointer; the fixture keeps ownership of the engine.
        context->SetEngine(engine.get());
        view = Make("view");
        // A second view that takes no action itself. Its entries in the log show that news of a
        // load reaches more than the view that loaded.
        other = Make("other");
    }
    void TearDown() override
    {
        // The hub goes before the engine, because its context still holds the pointer given to it
        // in SetUp.
        FrameTesting::Hub::TearDown();
        engine.reset();
        GetUndoHistory().Clear();
        FileDialogRequest::SetPresenter(nullptr);
        OV::GP::SetMessagePresenter(nullptr);
        Preferences& preferences = GetPreferences();
        preferences.installDir = keptInstallDir;
        preferences.saveDlgMode = keptSaveMode;
        preferences.lastSavePath = keptLastSave;
        preferences.midiChannelAssignment = keptAssignment;
    }

    // Puts a named instrument at a rack address, which is slot * 128 + program: 5 * 128 = 640 is
    // program 0 of slot 5.
    Instrument* Occupy(int32_t address, const char* name)
    {
        Instrument* instrument = AddInstrument(*engine, address);
        instrument->EnsureGroup();
        instrument->name = String(name);
        engine->ResetUndoHistory(address);
        return instrument;
    }
    // Slot numbers in rising order, so they compare directly with a sorted list. A bank counts
    // once, however many programs it holds.
    std::vector<int32_t> OccupiedSlots() const
    {
        std::vector<int32_t> slots;
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
            if (engine->rack.GetSlot(s)->state != SlotEmpty)
                slots.push_back(s);
        return slots;
    }
    // Starts a step: an empty rack, no box shown, nothing heard.
    void Clear()
    {
        engine->rack.Reset();
        ShownBoxes::shown.clear();
        // The tick comes before the log is emptied, so messages still waiting from the reset or
        // the step before are delivered now and thrown away, not counted against the next step.
        Tick();
        log.clear();
    }

    ScratchFolder scratch;
    std::unique_ptr<Engine> engine;
    FrameTesting::Subscriber* view = nullptr;
    FrameTesting::Subscriber* other = nullptr;
    String keptInstallDir;
    int32_t keptSaveMode = 0;
    Path keptLastSave;
    int32_t keptAssignment = 0;
};

TEST_F(PatchLoading, ABankDroppedOnASlotShowsItsTableClosed)
{
    const std::string bank = scratch / "Bank.vqb";
    WriteBank(bank, {0, 3});

    // Loaded by the engine alone, the slot keeps the table open as saved.
    ASSERT_EQ(engine->LoadPatch(2 * 128, false, NativePath(bank), false), PatchLoaded);
    ASSERT_EQ(engine->rack.GetSlot(2)->state, SlotMultiProgram);
    ASSERT_TRUE(engine->rack.GetSlot(2)->tableOpen);

    // An occupied slot, an empty one, and -1, which leaves the choice of slot to the rack.
    for (int32_t slot : {2, 5, -1}) {
        SCOPED_TRACE(slot);
        Clear();
        if (slot == 2)
            Occupy(2 * 128, "Replaced");
        ASSERT_TRUE(view->LoadPatchIntoSlot({NativePath(bank)}, slot));
        // The rack was just cleared, so for -1 the first empty slot is 0. With slot 5 the program
        // checked below sits at 5 * 128 + 3 = 643.
        const int32_t target = slot >= 0 ? slot : 0;
        const InstrumentSlot* loaded = engine->rack.GetSlot(target);
        EXPECT_EQ(loaded->state, SlotMultiProgram);
        EXPECT_EQ(NameOf(engine->rack.GetInstrument(target * 128 + 3)), "Program 3");
        EXPECT_FALSE(loaded->tableOpen);
    }

    // Only the slot dropped on is the drop's, and only a bank's table is
    // closed: a multi dropped on a slot brings slots whose flags it saved.
    const std::string multi = scratch / "Whole.vqm";
    {
        auto writer = MakeEngine();
        AddInstrument(*writer, 5 * 128)->EnsureGroup();
        for (int32_t slot : {6, 7}) {
            // Slots 6 and 7 are activated before an instrument goes in at program 1, while slot 5
            // takes its instrument directly and comes back as a single-program slot. That
            // difference decides whose table a drop closes.
            writer->rack.ActivateSlot(slot);
            AddInstrument(*writer, slot * 128 + 1)->EnsureGroup();
        }
        for (int32_t slot : {5, 6, 7})
            writer->rack.GetSlot(slot)->tableOpen = true;
        ASSERT_EQ(writer->SavePatch(-1, NativePath(multi), Path(), 0, false, -1), 0);
    }
    const struct {
        int32_t slot;
        // The flags expected on slots 5, 6 and 7, in that order. A drop on 6 closes only the bank
        // there; a drop on 5 closes nothing, as slot 5 holds a single program.
        std::vector<bool> open;
    } drops[] = {
        {6, {true, false, true}},
        {5, {true, true, true}},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.slot);
        Clear();
        ASSERT_TRUE(view->LoadPatchIntoSlot({NativePath(multi)}, d.slot));
        // The multi fills the slots it was saved from, whichever of them it was dropped on.
        ASSERT_EQ(OccupiedSlots(), (std::vector<int32_t>{5, 6, 7}));
        EXPECT_EQ(engine->rack.GetSlot(5)->state, SlotSingleProgram);
        std::vector<bool> open;
        for (int32_t slot : {5, 6, 7})
            open.push_back(engine->rack.GetSlot(slot)->tableOpen);
        EXPECT_EQ(open, d.open);
    }
}

TEST_F(PatchLoading, ADropOnASlotTheUserSetUpKeepsItsMidiChannel)
{
    const std::string piano = scratch / "Piano.vqi";
    WriteInstrument(piano, "Piano");
    const std::string bank = scratch / "Bank.vqb";
    WriteBank(bank, {0, 3});
    const std::string broken = scratch / "Broken.vqi";
    scratch.WriteFile("Broken.vqi", "no patch here");
    // Slots 0 and 1 use channels 1 and 3: the lowest channel no slot uses
    // is 2. An empty slot 5 has the rack's channel 6, an occupied one the
    // channel 9 the user gave it.
    const struct {
        const char* name;
        // The preference for a loaded patch's channel: 0 the lowest free
        // one, 1 omni.
        int32_t assignment;
        std::string file;
        bool occupied;
        int32_t slot;
        // The slot the patch ends up in. It differs from the slot asked for only with -1, where
        // slots 0 and 1 are taken and 2 is the first empty one.
        int32_t target;
        // The target's channel after the drop, counted from 1, with 0 for omni.
        int32_t channel;
    } cases[] = {
        {"an instrument on the slot set to 9", 0, piano, true, 5, 5, 9},
        {"a bank on the slot set to 9", 0, bank, true, 5, 5, 9},
        {"omni preferred, on the slot set to 9", 1, piano, true, 5, 5, 9},
        {"a file that does not load, on the slot set to 9", 0, broken, true, 5, 5, 9},
        {"an empty slot: the lowest free channel", 0, piano, false, 5, 5, 2},
        {"the page's first empty slot: the lowest free channel", 0, piano, false, -1, 2, 2},
        {"an empty slot, omni preferred", 1, piano, false, 5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        GetPreferences().midiChannelAssignment = c.assignment;
        Occupy(0, "First");
        Occupy(128, "Second");
        // Moving slot 1 from channel 2 to 3 opens a gap at 2. The lowest free channel then differs
        // from the 6 that an empty slot 5 already has, so the two outcomes cannot be confused.
        engine->SetSlotMidiChannel(1, 3);
        if (c.occupied) {
            Occupy(5 * 128, "Set up");
            engine->SetSlotMidiChannel(5, 9);
        }
        // Checked before the drop, so that a 2 or 0 found afterwards is known to come from the
        // load and a 9 to have been kept.
        ASSERT_EQ(engine->GetSlotMidiChannel(5), c.occupied ? 9 : 6);
        const bool loads = c.file != broken;
        EXPECT_EQ(view->LoadPatchIntoSlot({NativePath(c.file)}, c.slot), loads);
        // A file that fails to load still costs slot 5 its instrument: only 0 and 1 stay occupied,
        // yet the channel 9 set on slot 5 must survive.
        const std::vector<int32_t> occupied =
            loads ? std::vector<int32_t>{0, 1, c.target} : std::vector<int32_t>{0, 1};
        EXPECT_EQ(OccupiedSlots(), occupied);
        EXPECT_EQ(engine->GetSlotMidiChannel(c.target), c.channel);
        EXPECT_EQ(engine->GetSlotMidiChannel(0), 1);
        EXPECT_EQ(engine->GetSlotMidiChannel(1), 3);
        // Tested in the failing case too, since an early way out of the load must not leave the
        // flag raised.
        EXPECT_FALSE(engine->midiChannelsLocked) << "lowered after the load";
    }
}

TEST_F(PatchLoading, AnEmptySlotOffAFullPageLooksLikeThatPagesLastSlot)
{
    const std::string piano = scratch / "Piano.vqi";
    WriteInstrument(piano, "Piano");
    const struct {
        const char* name;
        int32_t page;
        // The look of the page's last slot and of the one before it; every
        // other slot of the page is compact.
        bool lastCompact;
        // The opposite of the last slot's look in each case, so the look of the new slot shows
        // which of the two was taken as the model.
        bool beforeLastCompact;
        int32_t slot;
    } cases[] = {
        {"page 0 full, its last slot wide, dropped on slot 20", 0, false, true, 20},
        {"page 0 full, its last slot compact, dropped on slot 20", 0, true, false, 20},
        {"page 1 full, its last slot wide, dropped on slot 3", 1, false, true, 3},
        {"page 3 full, its last slot wide, dropped on slot 47", 3, false, true, 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        engine->rackPage = c.page;
        // With 16 slots to a page, page 3 runs from 48 to 63, so slot 47 in the last case lies
        // just before it.
        const int32_t first = c.page * InstrumentRack::PageSize;
        const int32_t last = first + InstrumentRack::PageSize - 1;
        for (int32_t s = first; s <= last; ++s) {
            Occupy(s * 128, "Taken");
            engine->rack.GetSlot(s)->smallRackUnit =
                s == last ? c.lastCompact : s == last - 1 ? c.beforeLastCompact : true;
        }
        ASSERT_TRUE(view->LoadPatchIntoSlot({NativePath(piano)}, c.slot));
        EXPECT_TRUE(ShownBoxes::shown.empty());
        EXPECT_EQ(NameOf(engine->rack.GetInstrument(c.slot * 128)), "Piano");
        EXPECT_EQ(engine->rack.GetSlot(c.slot)->smallRackUnit, c.lastCompact);
        // The 16 slots of the full page and the one just loaded.
        EXPECT_EQ(OccupiedSlots().size(), 17u);
    }
}

TEST_F(PatchLoading, ASlotSaveOfItsOnlyInstrumentFindsItAtItsOwnProgram)
{
    std::filesystem::create_directories(scratch / "in");
    std::filesystem::create_directories(scratch / "out");
    WriteInstrument(scratch / "in/Lead.vqi", "Lead");
    // Address 3 * 128 + 5 = 389 is program 5 of slot 3. Program 0 stays empty, so a save that
    // looked only there would find no instrument.
    ASSERT_EQ(engine->LoadPatch(3 * 128 + 5, false, NativePath(scratch / "in/Lead.vqi"), false), PatchLoaded);
    ASSERT_EQ(engine->rack.GetSlot(3)->state, SlotSingleProgram);
    ASSERT_EQ(engine->rack.GetInstrument(3 * 128), nullptr);
    Instrument* lead = engine->rack.GetInstrument(3 * 128 + 5);
    ASSERT_NE(lead, nullptr);
    ShownBoxes::shown.clear();

    // Never saved: the chooser names that instrument's file and opens in
    // its folder.
    const std::string file = scratch / "out/Lead.vqi";
    // One answer for one chooser. If the second save opened another, it would be cancelled and
    // would also show up as a second run.
    Chooser::answers = {file};
    view->SavePatch(3, -1);
    ASSERT_EQ(Chooser::runs.size(), 1u);
    EXPECT_EQ(Chooser::runs[0].suggested, "Lead.vqi");
    EXPECT_EQ(Chooser::runs[0].initialFolder, scratch / "in/");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(engine->rack.GetSlot(3)->hasBeenSaved);

    // Saved before: the instrument's file is found at program 5, so the
    // slot is saved again in place without a chooser.
    std::filesystem::remove(file);
    // A changed value shows that the second save writes the instrument as it is now. 0.25 is exact
    // in a float, so it can be compared with plain equality after reading.
    lead->volume = 0.25f;
    view->SavePatch(3, -1);
    EXPECT_EQ(Chooser::runs.size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(file));
    auto reader = MakeEngine();
    // Read back at address 0: the file does not tie the instrument to program 5, where it sat when
    // saved.
    ASSERT_EQ(reader->LoadPatchFile(0, NativePath(file), true, false, true, false, false, nullptr), PatchLoaded);
    ASSERT_NE(reader->rack.GetInstrument(0), nullptr);
    EXPECT_EQ(NameOf(reader->rack.GetInstrument(0)), "Lead");
    EXPECT_EQ(reader->rack.GetInstrument(0)->volume, 0.25f);
    EXPECT_EQ(ShownBoxes::Texts(), std::vector<std::string>{});
}

TEST_F(PatchLoading, ALibraryEntryThatFailsIsReportedOnceAndOneNotLoadedOnPurposeIsNot)
{
    WriteInstrument(scratch / "Strings.vqi", "Strings");
    WriteBank(scratch / "Bank.vqb", {0, 1});
    scratch.WriteFile("Broken.vqi", "no patch here");
    WriteInstrumentWithoutItsSample(scratch / "tones", scratch / "Unsampled.vqi");
    const std::vector<Path> paths = {NativePath(scratch / "Strings.vqi"), NativePath(scratch / "Bank.vqb"),
                                     NativePath(scratch / "Broken.vqi"), NativePath(scratch / "Unsampled.vqi")};
    OV::VGX::PopupMenu menu;
    // Each item's id is its index in the paths, which is how the selected entry leads to its file.
    for (int32_t id = 0; id < int32_t(paths.size()); ++id)
        menu.AppendItem(paths[std::size_t(id)].GetFileNamePath().GetDisplayText().Text(), nullptr, id);
    FrameTesting::Subscriber* editor = Make("editor", {4}, -1);
    const std::string failed = "The patch could not be loaded (unknown error)";

    const struct {
        const char* name;
        int32_t id;
        int32_t address;
        // Slots taken before, all of the rack for -2.
        int32_t occupied;
        // The boxes shown, the view's own last.
        std::vector<std::string> boxes;
        std::vector<int32_t> slots;
        // The log expected right after the load. 770 is the address 6 * 128 + 2, and -1 stands for
        // the multi. The views appear in reverse order of their making, the editor first. A load
        // that fails tells nobody anything.
        Log heard;
    } cases[] = {
        {"loaded: the address and the multi told", 0, 6 * 128 + 2, -1, {}, {6},
         {"editor:770/4", "other:770/4", "view:770/4", "editor:-1/4", "other:-1/4", "view:-1/4"}},
        {"a bank refused at a program other than the first", 1, 6 * 128 + 2, -1, {failed}, {}, {}},
        {"a file that is no patch", 2, 6 * 128, -1, {failed}, {}, {}},
        {"no free slot for the rack to place it in", 0, -1, -2, {failed}, {}, {}},
        {"samples missing and no one to ask: not loaded, not reported", 3, 6 * 128, -1, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        std::vector<int32_t> before;
        if (c.occupied == -2)
            for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
                Occupy(s * 128, "Taken");
                before.push_back(s);
            }
        // The selection has to be made first, because the load is given the whole menu and not an
        // id.
        ASSERT_TRUE(menu.SelectItemById(c.id));
        editor->LoadFromLibraryMenu(&menu, paths, c.address);
        EXPECT_EQ(ShownBoxes::Texts(), c.boxes);
        if (!c.boxes.empty()) {
            ASSERT_FALSE(ShownBoxes::shown.empty());
            EXPECT_EQ(ShownBoxes::shown.back().icon, OV::GP::IconStop);
            EXPECT_EQ(ShownBoxes::shown.back().buttons, std::vector<int>{OV::GP::AnswerOk});
        }
        // A refused load leaves the rack as it was: empty, or with all slots still taken in the
        // full-rack case.
        EXPECT_EQ(OccupiedSlots(), c.occupied == -2 ? before : c.slots);
        EXPECT_EQ(log, c.heard);
        // The log is compared again after a tick, so a message queued for later would show as an
        // extra entry.
        Tick();
        EXPECT_EQ(log, c.heard) << "nothing left to tell later";
    }
}

TEST_F(PatchLoading, TargetsOutsideTheRackLoadNothing)
{
    WriteInstrument(scratch / "Strings.vqi", "Strings");
    const std::string multi = scratch / "Whole.vqm";
    {
        auto writer = MakeEngine();
        AddInstrument(*writer, 2 * 128)->EnsureGroup();
        ASSERT_EQ(writer->SavePatch(-1, NativePath(multi), Path(), 0, false, -1), 0);
    }
    const std::vector<Path> paths = {NativePath(scratch / "Strings.vqi"), NativePath(multi)};
    OV::VGX::PopupMenu menu;
    menu.AppendItem("Strings", nullptr, 0);
    menu.AppendItem("Whole", nullptr, 1);

    // Addresses from the view, or from the editor's own address when the
    // view gives -1.
    const struct {
        int32_t address;
        // Matters only where the address is -1; the other rows give 0, a valid address, so their
        // refusal must come from the address passed in.
        int32_t editAddress;
    } refused[] = {
        {-2, 0}, {InstrumentRack::AddressLimit, 0}, {70000, 0}, {INT32_MIN, 0}, {INT32_MAX, 0},
        {-1, InstrumentRack::AddressLimit}, {-1, -300},
    };
    for (const auto& c : refused) {
        // The multi is tried as well as the instrument: a target outside the rack stops it too,
        // although a multi brings its own slots.
        for (int32_t id : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.address) + " / " + std::to_string(c.editAddress) + " item " +
                         std::to_string(id));
            Clear();
            FrameTesting::Subscriber* editor = Make("editor", {}, c.editAddress);
            ASSERT_TRUE(menu.SelectItemById(id));
            editor->LoadFromLibraryMenu(&menu, paths, c.address);
            EXPECT_TRUE(OccupiedSlots().empty());
            // Refused without a message box, unlike a file that fails to load.
            EXPECT_TRUE(ShownBoxes::shown.empty());
            Tick();
            EXPECT_TRUE(log.empty());
            // The editor is made anew for each step with that step's address, and removed so that
            // it does not stay in the hub for the next.
            Destroy(editor);
        }
    }

    // The rack's last instrument address is inside.
    Clear();
    // Selected again because the loop above left the multi as the chosen item.
    ASSERT_TRUE(menu.SelectItemById(0));
    // With 64 slots of 128 programs this is 63 * 128 + 127 = 8191, the last program of slot 63.
    view->LoadFromLibraryMenu(&menu, paths, InstrumentRack::AddressLimit - 1);
    EXPECT_EQ(NameOf(engine->rack.GetInstrument(InstrumentRack::AddressLimit - 1)), "Strings");

    // A dropped slot number: only -1 and 0..63 mean a slot.
    for (int32_t slot : {-2, -17, INT32_MIN, InstrumentRack::SlotCount, INT32_MAX}) {
        SCOPED_TRACE(slot);
        Clear();
        // A drop reports its refusal through the return value alone: nothing is loaded, shown or
        // logged.
        EXPECT_FALSE(view->LoadPatchIntoSlot({NativePath(scratch / "Strings.vqi")}, slot));
        EXPECT_TRUE(OccupiedSlots().empty());
        EXPECT_TRUE(ShownBoxes::shown.empty());
        Tick();
        EXPECT_TRUE(log.empty());
    }
    Clear();
    // The highest slot number still accepted, 63, one below the first one refused above.
    EXPECT_TRUE(view->LoadPatchIntoSlot({NativePath(scratch / "Strings.vqi")}, InstrumentRack::SlotCount - 1));
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{InstrumentRack::SlotCount - 1});
}

} // namespace PatchLoadingTesting

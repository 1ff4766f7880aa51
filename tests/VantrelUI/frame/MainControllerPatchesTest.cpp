// The main controller's patch loads and questions: a file loaded into an
// address (a multi asks whether to replace or merge, in any letter case of
// its extension), the rack slot's steps through the patch files of a
// folder, the quit question that only edits ask, and the reminder to set
// the content library's folder.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MainWindowTesting.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/ContentLibraries.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "formats/PatchFileLayer.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ControllerPatchesTesting {

using FrameTesting::Log;
using FrameTesting::Subscriber;
using MainWindowTesting::MainWindow;

constexpr const char* LoadFailedText = "The patch could not be loaded (unknown error)";
constexpr const char* ReplaceMultiQuestion = "Replace Multi (pressing \"No\" will merge in the new instruments)?";

// One message box as it was asked for. The preset is an index into the buttons and not an answer:
// with the buttons Yes and No, a preset of 1 means No.
struct Box {
    std::string text;
    int icon;
    std::vector<int> buttons;
    int preset;
};

// Boxes answer the next scripted answer, or their default button.
struct Boxes {
    // Static, because the presenter is a plain function without an object to keep them in. They
    // outlast a test, so the fixture's SetUp empties both.
    static inline std::vector<Box> shown;
    static inline std::deque<int> answers;

    // Records the box before answering, so a box that used up no scripted answer is still seen.
    // The answer need not be one of the buttons: AnswerNotShown is scripted to stand for a box
    // that was closed. The default answer needs a preset within the buttons.
    static int Present(const char*, const char* text, const int* buttons, int count, int preset, int icon)
    {
        shown.push_back({text != nullptr ? text : "", icon, std::vector<int>(buttons, buttons + count), preset});
        if (answers.empty())
            return buttons[preset];
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const Box& box : shown)
            texts.push_back(box.text);
        return texts;
    }
};

// Tells an address without instrument, "(none)", from an instrument whose name has no text, which
// gives an empty string. The null check matters because a std::string must not be built from a
// null pointer.
std::string NameAt(Engine& engine, int32_t address)
{
    const Instrument* instrument = engine.rack.GetInstrument(address);
    return instrument == nullptr ? "(none)" : instrument->name.Text() != nullptr ? instrument->name.Text() : "";
}

// The instrument of each occupied slot: "slot:name".
std::vector<std::string> Rack(Engine& engine)
{
    // Goes through the slots in order and builds each address as slot * 128 + program, so an
    // instrument at address 640 with the name Solo is listed as "5:Solo".
    std::vector<std::string> names;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
        for (int16_t program : engine.rack.GetSlot(s)->usedPrograms)
            names.push_back(std::to_string(s) + ":" + NameAt(engine, s * 128 + program));
    return names;
}

// An instrument file of another engine whose instrument is named after it.
void WriteInstrument(const std::string& file, const std::string& name)
{
    // The writing engine is local, so the engine under test keeps its rack and undo steps
    // untouched. The ASSERT macros return from the function they stand in, which is why these
    // writers return void.
    auto writer = MakeEngine();
    Instrument* instrument = AddInstrument(*writer, 0);
    ASSERT_NE(instrument, nullptr);
    instrument->EnsureGroup();
    instrument->name = String(name.c_str());
    ASSERT_EQ(writer->WriteInstrumentFile(0, NativePath(file)), 0);
}

// A multi file with an instrument "Multi <slot>" in each slot.
void WriteMulti(const std::string& file, const std::vector<int32_t>& slots)
{
    // The names carry the slot the instrument had in the file, so that after a load "2:Multi 1"
    // shows it was moved from slot 1 to slot 2.
    auto writer = MakeEngine();
    for (int32_t s : slots) {
        Instrument* instrument = AddInstrument(*writer, s * 128);
        ASSERT_NE(instrument, nullptr);
        instrument->EnsureGroup();
        instrument->name = String(("Multi " + std::to_string(s)).c_str());
    }
    // The address -1 means the whole multi and not one instrument; the multi loads below use the
    // same value.
    ASSERT_EQ(writer->SavePatch(-1, NativePath(file), Path(), 0, false, -1), 0);
}

// The fixture opens the main window with its engine and swaps three things around it: the
// installation folder for a scratch one, the message boxes for scripted ones, and a subscriber
// that logs which addresses the views are told of. The tests then drive the controller and compare
// rack, boxes and log.
class ControllerPatches : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        InstallPatchFileServices();
        // The undo history keeps its files below the installation folder.
        keptInstallDir = GetPreferences().installDir;
        std::filesystem::create_directories(scratch / "install");
        GetPreferences().installDir = String((scratch / "install/").c_str());
        // Comes after installDir is changed, so that the history's folder lies in the scratch
        // folder and not in the real installation.
        GetUndoHistory().InitFolder();
        // Set before Open, so that a box raised while the window opens would be recorded and
        // answered instead of waiting for a user.
        OV::GP::SetMessagePresenter(&Boxes::Present);
        Boxes::shown.clear();
        Boxes::answers.clear();
        Open();
        // No rack slot is the selected one: a slot view that shows its
        // selection frame tells the others its address, which is not the
        // load's telling.
        engine->shownSlot = -1;
        listener = std::make_unique<Subscriber>(log, "view");
        controller->GetContext().Lock();
        listener->Realize();
        controller->GetContext().Unlock();
        listener->Register(4);
    }
    void TearDown() override
    {
        // The subscriber goes first, while the controller and the context it registered with still
        // exist. The undo history is cleared before installDir is put back, so it is still working
        // on the scratch folder.
        listener.reset();
        MainWindow::TearDown();
        GetUndoHistory().Clear();
        GetPreferences().installDir = keptInstallDir;
        OV::GP::SetMessagePresenter(nullptr);
    }

    // The addresses the views are told of at the next tick, in order.
    Log Told()
    {
        // Empties the log, delivers what is pending and cuts the address out of each entry, the
        // part between the first colon and the first slash: an entry starting "view:640/" gives
        // "640". Since this also uses up the pending notifications, tests call it without looking
        // at the result to drop what their preparation caused.
        log.clear();
        controller->GetContext().DeliverPendingNotifications(true);
        Log told;
        for (const std::string& entry : log)
            told.push_back(entry.substr(entry.find(':') + 1, entry.find('/') - entry.find(':') - 1));
        return told;
    }
    // The undo history is reset after the instrument is set up, so placing it does not count as an
    // edit; the quit test relies on that.
    void Occupy(int32_t address, const char* name)
    {
        Instrument* instrument = AddInstrument(*engine, address);
        instrument->EnsureGroup();
        instrument->name = String(name);
        engine->ResetUndoHistory(address);
    }

    ScratchFolder scratch;
    String keptInstallDir;
    Log log;
    std::unique_ptr<Subscriber> listener;
};

// Each row starts from a rack with one instrument in slot 0 and checks the load's result, the
// rack, the question, the last box and the notifications together, since a refusal must leave all
// of them as they were.
TEST_F(ControllerPatches, LoadPatchFileAsksAboutAMultiInAnyCaseAndReportsWhatFailed)
{
    WriteInstrument(scratch / "Solo.vqi", "Solo");
    WriteMulti(scratch / "set.vqm", {1, 2});
    for (const char* name : {"upper.VQM", "mixed.Vqm"})
        std::filesystem::copy_file(scratch / "set.vqm", scratch / name);
    scratch.WriteFile("broken.vqi", "not a patch at all");
    // The asked flag says whether the replace question comes first. The lastBox list is empty when
    // no closing report is expected and otherwise holds its one text.
    struct Case {
        const char* what;
        std::string file;
        int32_t address;
        std::deque<int> answers;
        bool asked;
        int32_t result;
        std::vector<std::string> rack;
        std::vector<std::string> lastBox;
    };
    // The multi files hold slots 1 and 2. Yes clears slot 0 and keeps the file's slots; No leaves
    // Existing in place and the two instruments land in slots 2 and 3. Cancel and a closed box
    // both give -1 with the rack unchanged, so closing the box must not count as No.
    const Case cases[] = {
        {"an instrument, without a question", "Solo.vqi", 5 * 128, {}, false, PatchLoaded, {"0:Existing", "5:Solo"}, {}},
        {"a multi replaced on Yes", "set.vqm", -1, {OV::GP::AnswerYes}, true, PatchLoaded, {"1:Multi 1", "2:Multi 2"}, {}},
        {"VQM merged on No", "upper.VQM", -1, {OV::GP::AnswerNo}, true, PatchLoaded,
         {"0:Existing", "2:Multi 1", "3:Multi 2"}, {}},
        {"Vqm cancelled", "mixed.Vqm", -1, {OV::GP::AnswerCancel}, true, -1, {"0:Existing"}, {}},
        {"the box closed", "set.vqm", -1, {OV::GP::AnswerNotShown}, true, -1, {"0:Existing"}, {}},
        {"a missing file", "gone.vqi", 0, {}, false, -1, {"0:Existing"},
         {"File was not found. Please check if Library is installed correctly"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All slots are emptied because an earlier row may have filled others, and a leftover
        // would show up in both the rack and the notifications.
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s)
            engine->UnloadSlot(s);
        Occupy(0, "Existing");
        Told();
        Boxes::shown.clear();
        Boxes::answers = c.answers;
        EXPECT_EQ(controller->LoadPatchFile(NativePath(scratch / c.file), c.address), c.result);
        EXPECT_EQ(Rack(*engine), c.rack);
        // Compares the text as well, because the missing file also raises a box, and that one is a
        // report and not the question.
        const bool asked = !Boxes::shown.empty() && Boxes::shown.front().text == ReplaceMultiQuestion;
        EXPECT_EQ(asked, c.asked);
        if (asked) {
            const Box& question = Boxes::shown.front();
            EXPECT_EQ(question.icon, OV::GP::IconQuestion);
            EXPECT_EQ(question.buttons, (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo, OV::GP::AnswerCancel}));
            EXPECT_EQ(question.preset, 0);
        }
        if (!c.lastBox.empty()) {
            ASSERT_FALSE(Boxes::shown.empty());
            EXPECT_EQ(Boxes::shown.back().text, c.lastBox[0]);
            EXPECT_EQ(Boxes::shown.back().icon, OV::GP::IconStop);
        }
        // A load tells the multi, then every occupied slot; a refusal
        // tells nobody.
        Log expected;
        // The rack rows double as the list of told addresses: std::stoi stops at the colon, so
        // "5:Solo" gives 5 and the address 640. For the first row the views are told "-1", "0" and
        // "640", which includes slot 0 although only slot 5 was loaded.
        if (c.result != -1) {
            expected.push_back("-1");
            for (const std::string& entry : c.rack)
                expected.push_back(std::to_string(std::stoi(entry) * 128));
        }
        EXPECT_EQ(Told(), expected);
    }

    // A file the loader cannot read: its result is neither loaded nor
    // declined, and the editor says so after the loader's own report.
    Boxes::shown.clear();
    // Address 3 * 128 is free at this point, and the -1 of a refusal is not the expected outcome:
    // the file exists and the load is really tried.
    const int32_t result = controller->LoadPatchFile(NativePath(scratch / "broken.vqi"), 3 * 128);
    EXPECT_NE(result, PatchLoaded);
    EXPECT_NE(result, PatchNotLoaded);
    ASSERT_FALSE(Boxes::shown.empty());
    EXPECT_EQ(Boxes::shown.back().text, LoadFailedText);
    EXPECT_EQ(Boxes::shown.back().icon, OV::GP::IconStop);
}

// Three patches in a folder, each instrument named after its file: the
// steps go forward and back in name order and wrap at the ends; a folder
// of one patch, an instrument never saved and a step without address do
// nothing at all.
TEST_F(ControllerPatches, StepsGoThroughTheFolderOfTheInstrumentsFile)
{
    std::filesystem::create_directories(scratch / "three");
    std::filesystem::create_directories(scratch / "one");
    for (const char* name : {"Alto", "Bass", "Cello"})
        WriteInstrument(scratch / ("three/" + std::string(name) + ".vqi"), name);
    WriteInstrument(scratch / "one/Only.vqi", "Only");
    constexpr int32_t Address = 3 * 128;
    // Loaded through the engine, so no step is pending yet. The load gives the address its file
    // path, and the folder to step through is taken from that path.
    ASSERT_EQ(engine->LoadPatch(Address, false, NativePath(scratch / "three/Alto.vqi"), false), PatchLoaded);
    Told();
    // The rows build on each other, each starting from the patch the last one loaded: Alto, Bass,
    // Cello, round to Alto, back round to Cello, then Bass. Reordering them changes the expected
    // names.
    const struct {
        bool forward;
        const char* name;
    } steps[] = {{true, "Bass"}, {true, "Cello"}, {true, "Alto"}, {false, "Cello"}, {false, "Bass"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A step takes two calls: SetPatchStep notes the address and direction, and
        // StepInstrumentPatch does the load and uses the note up. The second call alone does
        // nothing, as checked after the loop.
        controller->SetPatchStep(Address, step.forward);
        controller->StepInstrumentPatch();
        EXPECT_EQ(NameAt(*engine, Address), step.name);
        // The path must move along with the instrument, or the next step would start from the old
        // neighbour again.
        EXPECT_EQ(engine->GetInstrumentFilePath(Address, true).ToNativeText(),
                  scratch / ("three/" + std::string(step.name) + ".vqi"));
        // A successful step tells the one address it changed, unlike LoadPatchFile, which tells
        // the multi and every occupied slot.
        EXPECT_EQ(Told(), Log{std::to_string(Address)});
    }
    // The step is used up: without a new one nothing loads.
    controller->StepInstrumentPatch();
    EXPECT_EQ(NameAt(*engine, Address), "Bass");

    ASSERT_EQ(engine->LoadPatch(Address, false, NativePath(scratch / "one/Only.vqi"), false), PatchLoaded);
    Occupy(7 * 128, "Never saved");
    Told();
    // Three addresses with nowhere to go, tried in both directions: a patch alone in its folder,
    // an instrument without a file, and slot 9, which holds no instrument at all. None of the six
    // steps may tell the views or raise a box.
    for (int32_t address : {Address, 7 * 128, 9 * 128})
        for (bool forward : {true, false}) {
            controller->SetPatchStep(address, forward);
            controller->StepInstrumentPatch();
        }
    EXPECT_EQ(NameAt(*engine, Address), "Only");
    EXPECT_EQ(NameAt(*engine, 7 * 128), "Never saved");
    EXPECT_TRUE(Told().empty());
    EXPECT_TRUE(Boxes::shown.empty());

    // A neighbour the loader cannot read: reported, and the multi told.
    std::filesystem::create_directories(scratch / "bad");
    // Broken follows Alto in name order, so one step forward from Alto meets the unreadable file.
    WriteInstrument(scratch / "bad/Alto.vqi", "Alto");
    scratch.WriteFile("bad/Broken.vqi", "not a patch at all");
    ASSERT_EQ(engine->LoadPatch(Address, false, NativePath(scratch / "bad/Alto.vqi"), false), PatchLoaded);
    Told();
    controller->SetPatchStep(Address, true);
    controller->StepInstrumentPatch();
    ASSERT_FALSE(Boxes::shown.empty());
    EXPECT_EQ(Boxes::shown.back().text, LoadFailedText);
    // After the failed load the views are told -1 for the multi and not the stepped address, the
    // reverse of a successful step.
    EXPECT_EQ(Told(), Log{"-1"});
}

// "Abort Loading" in the samples-missing dialog stops a load, except while
// a step loads: stepping goes on without the missing samples.
TEST_F(ControllerPatches, AbortLoadingOnlySkipsTheMissingSamplesOfAStep)
{
    std::filesystem::create_directories(scratch / "lib");
    WriteInstrument(scratch / "lib/Alto.vqi", "Alto");
    {
        const std::string tone = scratch / "lib/tone.wav";
        // The instrument is built from a real sample file and saved, and then the sample is
        // deleted. Bass.vqi stays readable but its sample cannot be found, which is what brings up
        // the dialog.
        WriteTestWav(tone, 44100, 1, std::vector<int16_t>(400, 1000));
        auto writer = MakeEngine();
        ASSERT_EQ(writer->CreateInstrumentFromSamples(0, {NativePath(tone)}), PatchLoaded);
        writer->rack.GetInstrument(0)->name = String("Bass");
        ASSERT_EQ(writer->WriteInstrumentFile(0, NativePath(scratch / "lib/Bass.vqi")), 0);
        std::filesystem::remove(tone);
    }
    // Presses "Abort Loading" in the dialog the next modal loop shows.
    std::string title;
    // Queues the click for the next modal loop, so it has to be called before each load that will
    // open the dialog. The title is emptied first: if no dialog came up, the title check fails
    // instead of passing on the text of the previous one.
    auto abortInDialog = [&] {
        title.clear();
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            const window::WindowId top = screen->Topmost();
            title = screen->GetTitle(top);
            window::WindowId surface = 0;
            // Looks for the dialog's content window among the fifteen ids after the frame's,
            // taking the last one whose parent is the frame. This counts on the child being
            // created soon after its frame.
            for (window::WindowId id = top + 1; id < top + 16; ++id)
                if (screen->Exists(id) && screen->GetParent(id) == top)
                    surface = id;
            // Press and release at a fixed point of the dialog's surface, where the button stands.
            // If the dialog's layout changes, these coordinates must follow it.
            screen->InjectButton(surface, 1, true, 352, 465);
            screen->InjectButton(surface, 1, false, 352, 465);
            screen->Dispatch();
        });
    };
    constexpr int32_t Address = 2 * 128;
    ASSERT_EQ(engine->LoadPatch(Address, false, NativePath(scratch / "lib/Alto.vqi"), false), PatchLoaded);

    abortInDialog();
    // A plain load takes the abort as declined: PatchNotLoaded, and slot 6 stays empty.
    EXPECT_EQ(controller->LoadPatchFile(NativePath(scratch / "lib/Bass.vqi"), 6 * 128), PatchNotLoaded);
    EXPECT_EQ(title, "Samples Missing");
    EXPECT_EQ(NameAt(*engine, 6 * 128), "(none)") << "a plain load stops";

    abortInDialog();
    // The same file and the same click, now reached by a step from Alto to its neighbour Bass.
    // With a step under way the abort skips the sample, and the instrument itself is loaded.
    controller->SetPatchStep(Address, true);
    controller->StepInstrumentPatch();
    EXPECT_EQ(title, "Samples Missing");
    EXPECT_EQ(NameAt(*engine, Address), "Bass") << "the step loaded without the sample";
    // Covers both loads: an aborted load is not a failure, so the load-failed box must not appear
    // for it.
    EXPECT_TRUE(Boxes::shown.empty());
}

TEST_F(ControllerPatches, QuitAsksOnlyWhenASlotHasUndoSteps)
{
    Occupy(2 * 128, "Edited");
    Boxes::shown.clear();
    EXPECT_TRUE(controller->ConfirmQuit());
    EXPECT_TRUE(Boxes::shown.empty()) << "nothing to lose, nothing asked";

    // Changing the volume is not enough for the question; the recorded undo step is what
    // ConfirmQuit goes by. The assertion below makes sure the step was really kept before the
    // answers are tried.
    engine->rack.GetInstrument(2 * 128)->volume = 0.25f;
    engine->RecordUndoStep(2 * 128, 13, 0, 0);
    ASSERT_TRUE(GetUndoHistory().HasSteps(engine->GetUndoOwner(), -1));
    const struct {
        int answer;
        bool quits;
    } cases[] = {{OV::GP::AnswerYes, true}, {OV::GP::AnswerNo, false}, {OV::GP::AnswerNotShown, false}};
    // The three questions share the one undo step, so asking must not use it up, not even after a
    // Yes. A box that was not shown counts as No, so that edits are not lost without an answer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Boxes::shown.clear();
        Boxes::answers = {c.answer};
        EXPECT_EQ(controller->ConfirmQuit(), c.quits);
        // Exactly one box, and asserted because its fields are read by index below.
        ASSERT_EQ(Boxes::shown.size(), 1u);
        EXPECT_EQ(Boxes::shown[0].text, "Really quit? (changes will be lost)");
        EXPECT_EQ(Boxes::shown[0].icon, OV::GP::IconQuestion);
        EXPECT_EQ(Boxes::shown[0].buttons, (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo}));
        EXPECT_EQ(Boxes::shown[0].preset, 1) << "No is the default";
    }
}

// Adds the library preferences to the fixture. They belong to the one shared preferences object,
// so the folder, the reminder count and the options page are kept here and put back in TearDown.
class LibraryReminder : public ControllerPatches {
protected:
    void SetUp() override
    {
        ControllerPatches::SetUp();
        Preferences& preferences = GetPreferences();
        keptFolder = preferences.contentDir;
        keptCount = preferences.numLibraryNotifications.load();
        keptPage = preferences.idxCurOptionPane.load();
        // The folder is named but not created, so it is not a valid library until a test makes its
        // content.
        preferences.contentDir = String((scratch / "content").c_str());
    }
    void TearDown() override
    {
        Preferences& preferences = GetPreferences();
        preferences.contentDir = keptFolder;
        preferences.numLibraryNotifications = keptCount;
        preferences.idxCurOptionPane = keptPage;
        ControllerPatches::TearDown();
    }

    String keptFolder;
    int32_t keptCount = 0;
    int32_t keptPage = 0;
};

TEST_F(LibraryReminder, RemindsAsOftenAsAllowedWhileTheFolderIsNotValid)
{
    GetPreferences().numLibraryNotifications = 3;
    GetPreferences().idxCurOptionPane = 1;
    // Five answers for five calls, although three boxes are expected. Were a fourth box to come,
    // it would be answered No as well and show up in the count, instead of falling back to the
    // default Yes and opening the options.
    Boxes::answers = {OV::GP::AnswerNo, OV::GP::AnswerNo, OV::GP::AnswerNo, OV::GP::AnswerNo, OV::GP::AnswerNo};
    for (int call = 0; call < 5; ++call)
        controller->AskLibraryLocation();
    ASSERT_EQ(Boxes::shown.size(), 3u) << "three reminders, then never again";
    EXPECT_EQ(Boxes::shown[0].text, "To make full use of the Vantrel2 Library, you should set\n"
                                    "the location where it is installed. Do you want to do this now?");
    EXPECT_EQ(Boxes::shown[0].icon, OV::GP::IconQuestion);
    EXPECT_EQ(Boxes::shown[0].buttons, (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo}));
    EXPECT_EQ(Boxes::shown[0].preset, 0);
    // The count goes from 3 to 0 with the reminders, and the two silent calls must not take it
    // below zero.
    EXPECT_EQ(GetPreferences().numLibraryNotifications.load(), 0);
    EXPECT_EQ(GetPreferences().idxCurOptionPane.load(), 1) << "No opens nothing";

    // A valid folder is never the subject of a reminder.
    std::filesystem::create_directories(scratch / "content/03 - Grand Pianos");
    // The count is raised to 2 again so that the silence can only come from the valid folder and
    // not from used-up reminders. It must still be 2 afterwards, as a call that does not ask costs
    // nothing.
    GetPreferences().numLibraryNotifications = 2;
    Boxes::shown.clear();
    controller->AskLibraryLocation();
    EXPECT_TRUE(Boxes::shown.empty());
    EXPECT_EQ(GetPreferences().numLibraryNotifications.load(), 2);
}

TEST_F(LibraryReminder, YesOpensTheOptionsOnTheLibraryPage)
{
    // A count of 1 allows one last reminder, and the page starts at 0 so that the 3 expected below
    // must come from the call.
    GetPreferences().numLibraryNotifications = 1;
    GetPreferences().idxCurOptionPane = 0;
    Boxes::answers = {OV::GP::AnswerYes};
    std::string title;
    int32_t page = -1;
    // Scripted before the call, because AskLibraryLocation does not return until the options
    // dialog is closed. The page is read while the dialog is open, and the focused window is its
    // content, so the title and the close request go to the parent frame.
    screen->ScriptModalLoop([&] {
        screen->Dispatch();
        const window::WindowId dialog = screen->Focused();
        title = screen->GetTitle(screen->GetParent(dialog));
        page = GetPreferences().idxCurOptionPane.load();
        screen->InjectCloseRequest(screen->GetParent(dialog));
        screen->Dispatch();
    });
    // The count of failed loops is compared before and after, which shows that the scripted dialog
    // ran and was ended; the title and page stay at their start values if it never opened.
    const int failed = screen->FailedModalLoops();
    controller->AskLibraryLocation();
    EXPECT_EQ(screen->FailedModalLoops(), failed);
    EXPECT_EQ(title, "Options");
    EXPECT_EQ(page, 3);
    EXPECT_EQ(GetPreferences().numLibraryNotifications.load(), 0);
}

} // namespace ControllerPatchesTesting

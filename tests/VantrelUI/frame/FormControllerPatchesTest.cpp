// The views' patch commands on an engine with patch and sample files the
// test writes, the user's answers scripted: multis replaced or merged,
// patches and samples dropped on rack slots, library menu entries, and
// instruments, banks and multis saved in place or through the chooser.
// Every saved file is loaded into a second engine and compared with what
// was saved; every notification is checked for who heard it.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/dialogs/SavePanelRules.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Zone.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/PatchFileLayer.h"
#include "formats/elements/PatchPaths.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace PatchCommandsTesting {

using FrameTesting::Log;

// A message box as it was shown: its text, icon, the answers of its
// buttons and the answer of its default button.
struct ShownBox {
    // Filled once per shown box by ScriptedBoxes::Present. Buttons holds answer codes in the order
    // the box lists them, and defaultAnswer is the code of the default button, not its index.
    std::string text;
    int icon;
    std::vector<int> buttons;
    int defaultAnswer;
};

// Boxes answer from the script, then with their default button.
struct ScriptedBoxes {
    // The message presenter is a plain function without a data pointer, so script and record have
    // to be static. They outlive a test, which is why SetUp empties both.
    static inline std::vector<ShownBox> shown;
    static inline std::deque<int> answers;

    static int Present(const char*, const char* text, const int* buttons, int count, int defaultButton, int icon)
    {
        // Recorded before the answer is picked, so a box nobody scripted still shows up in the
        // record. The buttons are copied out of the caller's array, and defaultButton is an index
        // into that array: buttons {Yes, No} with index 1 record No as the default answer.
        shown.push_back({text, icon, std::vector<int>(buttons, buttons + count), buttons[defaultButton]});
        if (answers.empty())
            return buttons[defaultButton];
        // The answer is returned as scripted, without a check against the buttons offered; tests
        // compare the recorded buttons themselves.
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    static std::vector<std::string> Texts()
    {
        // Comparing the whole list with the expected one checks number, order and wording of the
        // boxes in one step, and a failure prints the texts.
        std::vector<std::string> texts;
        for (const ShownBox& box : shown)
            texts.push_back(box.text);
        return texts;
    }
};

// What a chooser was asked to show, its save panel set up as the frame's
// chooser sets it up.
struct ChooserRun {
    // The tests expect 2 for a single instrument, 3 for a bank and 4 for the multi.
    int32_t mode;
    // The save mode asked for, and the one the panel shows.
    int32_t requestedMode;
    std::string suggested;
    std::string initialFolder;
    // Read after the panel rules have been built over the request, so it can differ from
    // requestedMode when the rules correct the mode.
    int32_t saveMode;
    // Expected to be true where the samples dictate the save mode. The tests then check that the
    // preferred mode in the preferences is the same after the save as before it.
    bool keepPreferences;
    // Enabled tells whether the user could pick the choice, checked whether it is the one shown as
    // picked. A forced mode is tested through both: the forbidden choice is disabled and the
    // forced one checked.
    bool patchOnlyEnabled;
    bool patchAndSamplesEnabled;
    bool patchOnlyChecked;
    bool patchAndSamplesChecked;
};

// Choosers answer the next scripted file ("" cancels; none left cancels
// too), optionally with a save mode, a sample folder and an absolute-paths
// choice of their own whatever their panel allowed.
struct ScriptedChooser {
    static inline std::vector<ChooserRun> runs;
    static inline std::deque<std::string> answers;
    // Below 0 the mode stays as the request has it after the panel rules; 0 and above replaces it.
    // A test that sets this has to put it back to -1 before a later chooser is meant to keep its
    // own mode.
    static inline int32_t answerMode = -1;
    static inline std::string answerSampleFolder;
    // Three states: -1 leaves the request's own choice, 0 asks for relative sample paths, and a
    // positive value for absolute ones.
    static inline int answerAbsolute = -1;

    // Works in a fixed order: note the requested mode, let the panel rules act on the request,
    // record the run, apply the scripted overrides, then take the next answer. A cancelled chooser
    // is therefore recorded like an accepted one.
    static bool Present(FileDialogRequest& request, const Path& suggested)
    {
        // Has to be read before the next line, because SavePanelRules takes the request by
        // reference and may change its save mode.
        const int32_t requested = request.saveMode;
        SavePanelRules panel(request);
        runs.push_back({request.mode, requested, suggested.ToNativeText(), request.initialFolder.ToNativeText(),
                        request.saveMode, request.keepPreferences, panel.IsEnabled(SavePanelPatchOnly),
                        panel.IsEnabled(SavePanelPatchAndSamples), panel.IsChecked(SavePanelPatchOnly),
                        panel.IsChecked(SavePanelPatchAndSamples)});
        // Applied after the run was recorded, so the record shows what the panel offered and not
        // the override. This lets a test hand back a mode the panel had disabled and see whether
        // the save still refuses it.
        if (answerMode >= 0)
            request.saveMode = answerMode;
        if (!answerSampleFolder.empty())
            request.sampleFolder = NativeFolder(answerSampleFolder);
        if (answerAbsolute >= 0)
            request.absoluteSamplePaths = answerAbsolute != 0;
        // The emptiness test comes first, since front() of an empty deque is undefined. A scripted
        // "" is used up by one chooser, so {"", file} cancels the first and accepts the second; a
        // script that has run out cancels without using anything up.
        if (answers.empty() || answers.front().empty()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        // The result is set only for an accepted chooser; on a cancel it keeps what the caller had
        // put there.
        request.result = NativePath(answers.front());
        answers.pop_front();
        return true;
    }
};

// The engine's report of a save that failed: "could not save patch!", the
// file, that the previous file is kept; an error icon and an OK button.
bool IsSaveFailure(const ShownBox& box, const std::string& file)
{
    // The expected path goes through the same Path type and its display form, so the comparison
    // does not depend on how the platform writes a path in messages.
    const String shown = NativePath(file).GetDisplayText();
    return box.text == "could not save patch!\n" + std::string(shown.Text()) + "\nthe previous file is kept" &&
        box.icon == OV::GP::IconStop && box.buttons == std::vector<int>{OV::GP::AnswerOk};
}

// An unset String can give a null text, and building a std::string from null is undefined, so null
// becomes the empty string.
std::string PatchText(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// An instrument file written by another engine: named, with the volume and
// the number of groups given.
void WriteInstrumentPatch(const std::string& file, const char* name, float volume = 1.0f, int groups = 1)
{
    // A separate engine writes the file, so that the fixture's rack, undo history owner and
    // notifications have no part in it. The function returns void because the ASSERT macros leave
    // it with a plain return.
    auto writer = MakeEngine();
    Instrument* instrument = AddInstrument(*writer, 0);
    ASSERT_NE(instrument, nullptr);
    instrument->EnsureGroup();
    // EnsureGroup has already made sure of a group, so a count of 1 adds nothing and 2 adds one. A
    // negative result of AddGroup ends the function, which also keeps the loop from running
    // forever when no group can be added.
    while (instrument->GetGroupCount() < groups)
        ASSERT_GE(instrument->AddGroup(-1), 0);
    instrument->name = String(name);
    instrument->volume = volume;
    ASSERT_EQ(writer->WriteInstrumentFile(0, NativePath(file)), 0);
}

// A multi file holding a named instrument in each of the slots.
void WriteMultiPatch(const std::string& file, const std::vector<int32_t>& slots)
{
    auto writer = MakeEngine();
    for (int32_t s : slots) {
        // A slot spans 128 program addresses, so slot s starts at s * 128: slot 1 is address 128.
        Instrument* instrument = AddInstrument(*writer, s * 128);
        ASSERT_NE(instrument, nullptr);
        instrument->EnsureGroup();
        instrument->name = String(("Multi " + std::to_string(s)).c_str());
    }
    // Address -1 stands for the whole multi instead of one slot or program.
    ASSERT_EQ(writer->SavePatch(-1, NativePath(file), Path(), 0, false, -1), 0);
}

// Three short tones.
std::vector<Path> WriteTones(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    std::vector<Path> files;
    for (int i = 0; i < 3; ++i) {
        std::string file = folder + "/tone" + std::to_string(i) + ".wav";
        std::vector<int16_t> values(400);
        // Gives values from -10000 to 9999 that differ from file to file: the second value of
        // tone0 is 1 * 3 * 97 - 10000 = -9709, that of tone1 is 1 * 4 * 97 - 10000 = -9612. The
        // subtraction is unsigned and wraps below zero; the conversion to int16_t brings back the
        // negative value.
        for (std::size_t n = 0; n < values.size(); ++n)
            values[n] = int16_t((n * (i + 3) * 97) % 20000 - 10000);
        WriteTestWav(file, 44100, 1, values);
        files.push_back(NativePath(file));
    }
    // The order is tone0, tone1, tone2, and tests rely on it when they match zones to files by
    // index.
    return files;
}

// The instrument as a patch stores it, with the samples named by file
// name only: equal texts are equal instruments wherever their samples lie.
std::string StoredForm(Instrument& instrument)
{
    // Comparing must not change the instrument: whatever writing does to the modified flag is
    // undone below. Tests look at that flag and call this between saves.
    bool modified = instrument.modified;
    // Both sides of a comparison are written against the same made-up folder, so it cannot cause a
    // difference. What remains is the content of the instrument and the names of its sample files.
    std::string text = WrittenText([&](File& file) {
        WriteXml(instrument, file, 0, 0, PathModeBesidePatch, NativeFolder("/compared/"), false);
    });
    instrument.modified = modified;
    return text;
}

// The files below the folder, by their paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    // The iterator yields folders as well as files, so a new sample folder shows in the listing
    // even if it is empty.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no defined order; without sorting, two listings of the same files
    // could differ.
    std::sort(names.begin(), names.end());
    return names;
}

// The fixture gives each test a fresh engine, an empty scratch script for boxes and choosers, and
// two subscribers. It points the process-wide preferences at a scratch folder and puts them back
// afterwards, so one test's saves cannot change where or how the next one saves.
class PatchCommands : public FrameTesting::Hub {
protected:
    void SetUp() override
    {
        FrameTesting::Hub::SetUp();
        Preferences& preferences = GetPreferences();
        // Kept because the preferences are shared by the whole process. The tests and the saves
        // they run change them, and TearDown writes these values back.
        keptInstallDir = preferences.installDir;
        keptSaveMode = preferences.saveDlgMode;
        keptAbsolute = preferences.saveDlgAbsolutePaths;
        keptLastSave = preferences.lastSavePath;
        std::filesystem::create_directories(scratch / "install/default");
        preferences.installDir = String((scratch / "install/").c_str());
        // Patch only and no last folder are the starting point of each test; tests that depend on
        // another preferred mode set it themselves.
        preferences.saveDlgMode = SavePatchOnly;
        preferences.lastSavePath = Path();
        InstallPatchFileServices();
        GetUndoHistory().InitFolder();
        // From here on, boxes and choosers go to the scripts. No window opens, so no command can
        // stop to wait for a user.
        OV::GP::SetMessagePresenter(&ScriptedBoxes::Present);
        FileDialogRequest::SetPresenter(&ScriptedChooser::Present);
        // The scripts are static, so leftovers of an earlier test, such as an answer nobody used,
        // would otherwise steer this one.
        ScriptedBoxes::shown.clear();
        ScriptedBoxes::answers.clear();
        ScriptedChooser::runs.clear();
        ScriptedChooser::answers.clear();
        ScriptedChooser::answerMode = -1;
        ScriptedChooser::answerSampleFolder.clear();
        ScriptedChooser::answerAbsolute = -1;
        engine = MakeEngine();
        // The context gets a raw pointer; the fixture keeps ownership. That is why TearDown ends
        // the hub before it resets the engine.
        context->SetEngine(engine.get());
        // view gives the commands and other merely listens, so the log can show whether the sender
        // hears about its own change.
        view = Make("view");
        other = Make("other");
    }
    void TearDown() override
    {
        // Comes before the engine is released, since the hub's context was given a pointer to that
        // engine.
        FrameTesting::Hub::TearDown();
        engine.reset();
        // Drops the libraries a test installed. They are process-wide, and a library left behind
        // could force later saves to patch only.
        ReleaseContentLibraries();
        GetUndoHistory().Clear();
        FileDialogRequest::SetPresenter(nullptr);
        OV::GP::SetMessagePresenter(nullptr);
        Preferences& preferences = GetPreferences();
        preferences.installDir = keptInstallDir;
        preferences.saveDlgMode = keptSaveMode;
        preferences.saveDlgAbsolutePaths = keptAbsolute;
        preferences.lastSavePath = keptLastSave;
    }

    // A named instrument with one group at the address, with a fresh
    // history as a loaded one has.
    Instrument* Occupy(int32_t address, const char* name)
    {
        // The rack owns the instrument. The returned pointer is good until its slot is replaced or
        // the rack is reset, which the tests with a loop do at the start of each round.
        Instrument* instrument = AddInstrument(*engine, address);
        instrument->EnsureGroup();
        instrument->name = String(name);
        // Comes last, so that nothing done to set up the instrument counts as an edit. The undo
        // history decides whether a replacement asks first, so a leftover step would bring up a
        // question the tests do not expect.
        engine->ResetUndoHistory(address);
        return instrument;
    }
    std::string NameAt(int32_t address) const
    {
        // An empty address gives "(none)" and an instrument without a name gives "", so the two
        // can be told apart.
        const Instrument* instrument = engine->rack.GetInstrument(address);
        return instrument != nullptr ? PatchText(instrument->name) : "(none)";
    }
    // The leading :: is needed: inside the class the name finds this member first, which takes no
    // engine, and the call would not compile.
    std::vector<int32_t> OccupiedSlots() const { return ::OccupiedSlots(*engine); }
    // The file loaded into a fresh engine at the load address (a bank at
    // its slot's, a multi anywhere), its instrument at the compared address
    // compared with the instrument that was saved.
    ::testing::AssertionResult LoadsBackEqual(const std::string& file, int32_t loadAddress, int32_t address,
                                              Instrument& saved)
    {
        // A new engine holds nothing of the saving one, so whatever compares equal must have come
        // from the file and its samples.
        auto reader = MakeEngine();
        int32_t result =
            reader->LoadPatchFile(loadAddress, NativePath(file), true, false, true, false, false, nullptr);
        if (result != 0)
            return ::testing::AssertionFailure() << file << " loads with " << result;
        // The compared address can differ from the load address. A bank loaded at 0 is checked at
        // 5 and 9, and a multi loaded at -1 at 2 * 128 = 256.
        Instrument* loaded = reader->rack.GetInstrument(address);
        if (loaded == nullptr)
            return ::testing::AssertionFailure() << file << " holds nothing at " << address;
        // The saved instrument is written out now, not at the time of the save, so a test must not
        // edit it between the save and this check.
        return SameText(StoredForm(*loaded), StoredForm(saved));
    }

    // Installs the folder as a content library of its own.
    void InstallLibrary(const std::string& folder)
    {
        auto library = std::make_unique<ContentLibraryEntry>();
        library->id = 7;
        // Set before the entry is moved into the list, because the pointer is empty after the
        // move.
        library->SetFolder(NativeFolder(folder));
        GetContentLibraries().Add(std::move(library));
    }

    // Declared first and therefore destroyed last, after the other members of this class.
    ScratchFolder scratch;
    std::unique_ptr<Engine> engine;
    // Both subscribers come from Make and are not deleted here.
    FrameTesting::Subscriber* view = nullptr;
    FrameTesting::Subscriber* other = nullptr;
    String keptInstallDir;
    int32_t keptSaveMode = 0;
    bool keptAbsolute = false;
    Path keptLastSave;
};

// The loaded multi has slots 0 and 1, while the rack holds one instrument in slot 5. Replacing
// leaves {0, 1}. Merging keeps slot 5 and puts the new ones behind it, in 6 and 7, although slots
// 0 to 4 are free.
TEST_F(PatchCommands, AMultiReplacesTheRackMergesIntoItOrIsCancelled)
{
    const std::string multi = scratch / "two.vqm";
    WriteMultiPatch(multi, {0, 1});
    const struct {
        const char* name;
        int answer;
        bool loaded;
        std::vector<int32_t> slots;
        Log heard;
    } cases[] = {
        {"Yes replaces", OV::GP::AnswerYes, true, {0, 1},
         {"other:-1/4", "view:-1/4", "other:0/4", "view:0/4", "other:128/4", "view:128/4"}},
        {"No merges", OV::GP::AnswerNo, true, {5, 6, 7},
         {"other:-1/4", "view:-1/4", "other:640/4", "view:640/4", "other:768/4", "view:768/4", "other:896/4",
          "view:896/4"}},
        {"Cancel loads nothing", OV::GP::AnswerCancel, false, {5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from the same rack; otherwise the slots loaded by the round before
        // would still be there and change the expected lists.
        engine->rack.Reset();
        Occupy(5 * 128, "Kept");
        ScriptedBoxes::shown.clear();
        ScriptedBoxes::answers = {c.answer};
        log.clear();
        EXPECT_EQ(view->LoadMulti(NativePath(multi)), c.loaded);
        ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
        const ShownBox& question = ScriptedBoxes::shown[0];
        EXPECT_EQ(question.text, "Replace Multi (pressing \"No\" will merge in the new instruments)?");
        EXPECT_EQ(question.icon, OV::GP::IconQuestion);
        EXPECT_EQ(question.buttons, (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo, OV::GP::AnswerCancel}));
        EXPECT_EQ(question.defaultAnswer, OV::GP::AnswerYes);
        EXPECT_EQ(OccupiedSlots(), c.slots);
        // Slot 5 is not in the file, so after Yes nothing is left at address 640. After No and
        // Cancel the old instrument has to be there still.
        EXPECT_EQ(NameAt(5 * 128), c.answer == OV::GP::AnswerYes ? "(none)" : "Kept");
        // The notifications wait in the context until a tick. Before this line the log would be
        // empty even after a load that worked. In the merge case slot 5 is reported too (640), not
        // just the new slots 768 and 896.
        Tick();
        EXPECT_EQ(log, c.heard);
    }

    // A file that is no multi: one error box after the question, nothing
    // told.
    scratch.WriteFile("broken.vqm", "no patch here");
    engine->rack.Reset();
    Occupy(3 * 128, "Kept");
    ScriptedBoxes::shown.clear();
    // Answers the question alone; the error box that follows finds the script empty and gets its
    // default button.
    ScriptedBoxes::answers = {OV::GP::AnswerYes};
    log.clear();
    EXPECT_FALSE(view->LoadMulti(NativePath(scratch / "broken.vqm")));
    // The question is the first box and the error the second, so the user is asked before the file
    // is found to be unreadable.
    ASSERT_EQ(ScriptedBoxes::shown.size(), 2u);
    EXPECT_EQ(ScriptedBoxes::shown[1].text, "The patch could not be loaded (unknown error)");
    EXPECT_EQ(ScriptedBoxes::shown[1].icon, OV::GP::IconStop);
    EXPECT_EQ(ScriptedBoxes::shown[1].buttons, std::vector<int>{OV::GP::AnswerOk});
    Tick();
    EXPECT_TRUE(log.empty());
}

// A slot counts as edited when the undo history has steps for its address. Only then does a drop
// ask, with No as the default, because Yes loses the changes.
TEST_F(PatchCommands, APatchDroppedOnASlotAsksOnlyAfterAnEditAndKeepsTheSlotsLook)
{
    const std::string piano = scratch / "Piano.vqi";
    // Two groups and half volume set this instrument apart from the one in the slot, which has a
    // single group. The group count below shows that the content was replaced and not just the
    // name.
    WriteInstrumentPatch(piano, "Piano", 0.5f, 2);
    const struct {
        const char* name;
        bool edited;
        // Scripted answer to the question, 0 for none.
        int answer;
        bool loaded;
        std::string nameAfter;
    } cases[] = {
        {"never edited: replaced without a question", false, 0, true, "Piano"},
        {"edited, No: the slot stays", true, OV::GP::AnswerNo, false, "Old"},
        {"edited, Yes: replaced", true, OV::GP::AnswerYes, true, "Piano"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->rack.Reset();
        Instrument* old = Occupy(2 * 128, "Old");
        // The look belongs to the slot, not to the patch. It is set here so that the check after
        // the load can tell whether the new instrument took it over.
        engine->rack.GetSlot(2)->smallRackUnit = false;
        if (c.edited) {
            old->volume = 0.25f;
            // The recorded step makes the slot count as edited; the changed volume alone would
            // not, since the command goes by the history. The assertion after it makes sure that
            // the case really tests an edited slot.
            engine->RecordUndoStep(2 * 128, 13, 0, 0);
            ASSERT_TRUE(GetUndoHistory().HasSteps(engine->GetUndoOwner(), 2 * 128));
        }
        ScriptedBoxes::shown.clear();
        // Without a scripted answer the script is empty, so an unexpected question would get its
        // default No. The load would then fail and the box would be in the record, and both are
        // checked.
        if (c.answer != 0)
            ScriptedBoxes::answers = {c.answer};
        log.clear();
        EXPECT_EQ(view->LoadPatchIntoSlot({NativePath(piano)}, 2), c.loaded);
        if (c.edited) {
            ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
            const ShownBox& question = ScriptedBoxes::shown[0];
            EXPECT_EQ(question.text, "Really replace? (changes will be lost)");
            EXPECT_EQ(question.icon, OV::GP::IconQuestion);
            EXPECT_EQ(question.buttons, (std::vector<int>{OV::GP::AnswerYes, OV::GP::AnswerNo}));
            EXPECT_EQ(question.defaultAnswer, OV::GP::AnswerNo);
        } else {
            EXPECT_TRUE(ScriptedBoxes::shown.empty());
        }
        EXPECT_EQ(NameAt(2 * 128), c.nameAfter);
        EXPECT_EQ(engine->rack.GetInstrument(2 * 128)->GetGroupCount(), c.loaded ? 2 : 1);
        EXPECT_FALSE(engine->rack.GetSlot(2)->smallRackUnit) << "the replaced slot's look";
        // Slot 2 is reported as 2 * 128 = 256. The multi's own notification (-1) goes to both
        // subscribers, but the slot's leaves out view, which gave the command.
        Tick();
        // The multi for everyone, the slot for everyone but the dropper.
        EXPECT_EQ(log, (c.loaded ? Log{"other:-1/4", "view:-1/4", "other:256/4"} : Log{}));
    }
}

// The look is copied from the slot just before the page's first empty one, even if the drop goes
// elsewhere. With 0 to 2 taken and a drop on 7, the first empty slot is 3, so slot 2 decides. If
// the page's first slot is empty there is none before it on the page, and the look is not compact.
TEST_F(PatchCommands, ANewSlotLooksLikeTheOneBeforeThePagesFirstEmptySlot)
{
    const std::string piano = scratch / "Piano.vqi";
    WriteInstrumentPatch(piano, "Piano");
    const struct {
        const char* name;
        // A page has 16 slots, so page 2 begins at slot 32 and page 3 at slot 48.
        int32_t page;
        // Occupied slots with their look (true compact).
        std::vector<std::pair<int32_t, bool>> occupied;
        // -1 leaves the choice to the command, which takes the first empty slot of the current
        // page.
        int32_t slot;
        int32_t target;
        bool compact;
    } cases[] = {
        {"slots 0..2 taken, dropped on empty slot 7", 0, {{0, true}, {1, true}, {2, false}}, 7, 7, false},
        {"slots 0..2 taken, the first empty slot", 0, {{0, true}, {1, true}, {2, false}}, -1, 3, false},
        {"the look of slot 2, not of slot 1", 0, {{0, false}, {1, false}, {2, true}}, -1, 3, true},
        {"the page's first slot empty", 0, {{1, true}, {2, true}}, -1, 0, false},
        {"the first empty slot of page 2", 2, {{32, false}, {33, true}}, -1, 34, true},
        {"an empty page", 3, {{2, true}}, -1, 48, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->rack.Reset();
        // Set after the reset and before the load, because the search for an empty slot looks at
        // this page. In the case of page 3, slot 48 is used although slots 0 and 1 are free.
        engine->rackPage = c.page;
        for (const auto& [s, compact] : c.occupied) {
            Occupy(s * 128, "Taken");
            engine->rack.GetSlot(s)->smallRackUnit = compact;
        }
        log.clear();
        ASSERT_TRUE(view->LoadPatchIntoSlot({NativePath(piano)}, c.slot));
        EXPECT_EQ(NameAt(c.target * 128), "Piano");
        EXPECT_EQ(engine->rack.GetSlot(c.target)->smallRackUnit, c.compact);
        // The slots that were already taken must keep both their instrument and their look; the
        // look is read from a neighbour, not moved.
        for (const auto& [s, compact] : c.occupied) {
            EXPECT_EQ(NameAt(s * 128), "Taken") << s;
            EXPECT_EQ(engine->rack.GetSlot(s)->smallRackUnit, compact) << s;
        }
        Tick();
        EXPECT_EQ(log, (Log{"other:-1/4", "view:-1/4", "other:" + std::to_string(c.target * 128) + "/4"}));
    }

    // A full page: an error box, nothing loaded, nothing told.
    engine->rack.Reset();
    // Page 1 covers slots 16 to 31, and the loop fills all of them. The other pages are empty, yet
    // the load fails: it does not go on to another page.
    engine->rackPage = 1;
    for (int32_t s = 16; s < 32; ++s)
        Occupy(s * 128, "Taken");
    ScriptedBoxes::shown.clear();
    log.clear();
    EXPECT_FALSE(view->LoadPatchIntoSlot({NativePath(piano)}, -1));
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    EXPECT_EQ(ScriptedBoxes::shown[0].text, "no free programs available!");
    EXPECT_EQ(ScriptedBoxes::shown[0].icon, OV::GP::IconStop);
    EXPECT_EQ(OccupiedSlots().size(), 16u);
    EXPECT_EQ(OccupiedSlots().front(), 16);
    Tick();
    EXPECT_TRUE(log.empty());
}

// Samples and patches dropped together in one list are treated differently: several sample files
// become zones of one instrument, while of several patches the first is loaded and the rest are
// left out.
TEST_F(PatchCommands, SeveralSampleFilesMakeOneInstrumentAndSeveralPatchesLoadTheFirst)
{
    std::vector<Path> tones = WriteTones(scratch / "tones");
    EXPECT_TRUE(view->LoadPatchIntoSlot(tones, 4));
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{4});
    Instrument* made = engine->rack.GetInstrument(4 * 128);
    ASSERT_NE(made, nullptr);
    // One zone per file, in the order of the list. The loop then checks that each zone refers to
    // the dropped file itself and not to a copy.
    ASSERT_EQ(made->GetZoneCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(made->zones[std::size_t(i)]->sample, nullptr);
        EXPECT_EQ(made->zones[std::size_t(i)]->sample->filePath.ToNativeText(), tones[std::size_t(i)].ToNativeText());
    }

    WriteInstrumentPatch(scratch / "First.vqi", "First");
    WriteInstrumentPatch(scratch / "Second.vqi", "Second");
    engine->rack.Reset();
    // No slot is given, and the reset rack is empty, so the patch goes to slot 0. The single
    // occupied slot proves that the second file was not loaded as well.
    EXPECT_TRUE(view->LoadPatchIntoSlot({NativePath(scratch / "First.vqi"), NativePath(scratch / "Second.vqi")}, -1));
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{0});
    EXPECT_EQ(NameAt(0), "First");

    // Nothing to do: no box, nothing loaded.
    ScriptedBoxes::shown.clear();
    // An empty list and slot 64, which is out of range, are turned down quietly: the call returns
    // false and shows no box.
    EXPECT_FALSE(view->LoadPatchIntoSlot({}, 1));
    EXPECT_FALSE(view->LoadPatchIntoSlot({NativePath(scratch / "First.vqi")}, 64));
    EXPECT_TRUE(ScriptedBoxes::shown.empty());
    EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{0});

    // A file that does not load after the slot was emptied: one error box,
    // the slot left empty.
    scratch.WriteFile("broken.vqi", "no patch here");
    // Delivers what the loads above left pending. Without this, those notifications would arrive
    // at the tick below and break the check for an empty log.
    Tick();
    log.clear();
    // The instrument in slot 0 was not edited, so it is removed without a question before the file
    // is read. The failed load therefore leaves an empty slot, not the old instrument.
    EXPECT_FALSE(view->LoadPatchIntoSlot({NativePath(scratch / "broken.vqi")}, 0));
    EXPECT_EQ(ScriptedBoxes::Texts(), std::vector<std::string>{"The patch could not be loaded (unknown error)"});
    EXPECT_TRUE(OccupiedSlots().empty());
    Tick();
    EXPECT_TRUE(log.empty());
}

// A menu entry's id is the index of its file in the list of paths. The entry may sit in a submenu,
// and an id with no place in the list loads nothing and shows no box.
TEST_F(PatchCommands, ALibraryMenuEntryLoadsItsFileOrReportsItGone)
{
    WriteInstrumentPatch(scratch / "Strings.vqi", "Strings");
    WriteInstrumentPatch(scratch / "Gone.vqi", "Gone");
    const std::vector<Path> paths = {NativePath(scratch / "Strings.vqi"), NativePath(scratch / "Gone.vqi")};
    // Removed after its path was put in the list, as happens when a file disappears while the
    // library still lists it.
    std::filesystem::remove(scratch / "Gone.vqi");
    OV::VGX::PopupMenu menu;
    menu.AppendItem("Strings", nullptr, 0);
    auto* sub = new OV::VGX::PopupMenu;
    sub->AppendItem("Gone", nullptr, 1);
    sub->AppendItem("Past the list", nullptr, 2);
    sub->AppendItem("<nothing yet>", nullptr, -1);
    menu.AppendItem("More", nullptr, 7);
    // The 1 is the position of the entry "More" in the menu, not its id, which is 7.
    ASSERT_TRUE(menu.SetItemSubMenu(1, sub));
    // The last argument is this subscriber's edit address, 9 * 128 + 3 = 1155, which is used when
    // the command is given -1 as the address.
    FrameTesting::Subscriber* editor = Make("editor", {4}, 9 * 128 + 3);

    const struct {
        const char* name;
        // -1: nothing selected.
        int32_t id;
        // An address of 0 or above is used as it stands, program included: 6 * 128 + 2 = 770 loads
        // into program 2 of slot 6. -1 falls back to the edit address.
        int32_t address;
        std::vector<std::string> boxes;
        // Where "Strings" is afterwards, -1 nowhere.
        int32_t loadedAt;
        Log heard;
    } cases[] = {
        {"into the address given", 0, 6 * 128 + 2, {}, 6 * 128 + 2,
         {"editor:770/4", "other:770/4", "view:770/4", "editor:-1/4", "other:-1/4", "view:-1/4"}},
        {"into the edit address", 0, -1, {}, 9 * 128 + 3,
         {"editor:1155/4", "other:1155/4", "view:1155/4", "editor:-1/4", "other:-1/4", "view:-1/4"}},
        {"a file that is gone", 1, -1, {"File was not found. Please check if your database is up to date"}, -1, {}},
        {"an id past the list", 2, -1, {}, -1, {}},
        {"an id below 0", -1, -1, {}, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine->rack.Reset();
        ScriptedBoxes::shown.clear();
        log.clear();
        // Selecting by id has to reach into the submenu, where the ids 1, 2 and -1 are.
        ASSERT_TRUE(menu.SelectItemById(c.id));
        editor->LoadFromLibraryMenu(&menu, paths, c.address);
        EXPECT_EQ(ScriptedBoxes::Texts(), c.boxes);
        if (c.loadedAt >= 0) {
            // Dividing by 128 drops the program and gives the slot: 770 / 128 = 6 and 1155 / 128 =
            // 9.
            EXPECT_EQ(OccupiedSlots(), std::vector<int32_t>{c.loadedAt / 128});
            EXPECT_EQ(NameAt(c.loadedAt), "Strings");
        } else {
            EXPECT_TRUE(OccupiedSlots().empty());
        }
        // Told at once, the chooser included.
        EXPECT_EQ(log, c.heard);
        // No tick is needed here. Unlike a drop, this command notifies directly and includes the
        // sender, so nothing may be left waiting; the address is reported before the multi.
        EXPECT_EQ(context->GetPendingCount(), 0u);
    }

    // A menu without a selection does nothing.
    OV::VGX::PopupMenu unchosen;
    unchosen.AppendItem("Strings", nullptr, 0);
    editor->LoadFromLibraryMenu(&unchosen, paths, 0);
    editor->LoadFromLibraryMenu(nullptr, paths, 0);
    EXPECT_TRUE(OccupiedSlots().empty());
}

// Follows one slot through its life: a cancelled chooser, a first save, a save in place, and a
// chooser again. The slot's hasBeenSaved flag decides between chooser and save in place, and the
// count of chooser runs shows which one happened.
TEST_F(PatchCommands, SavingAsksWhereUntilSavedThenSavesInPlace)
{
    std::vector<Path> tones = WriteTones(scratch / "tones");
    ASSERT_TRUE(view->LoadPatchIntoSlot(tones, 3));
    Instrument* instrument = engine->rack.GetInstrument(3 * 128);
    ASSERT_NE(instrument, nullptr);
    std::filesystem::create_directories(scratch / "out");
    const std::string file = scratch / "out/Tones.vqi";
    Tick();

    // Never saved: the chooser for an instrument, cancelled first.
    GetPreferences().lastSavePath = NativeFolder(scratch / "out");
    ScriptedChooser::answers = {""};
    log.clear();
    // The first argument is the slot. The second is a program within it, and -1 means none in
    // particular.
    view->SavePatch(3, -1);
    ASSERT_EQ(ScriptedChooser::runs.size(), 1u);
    EXPECT_EQ(ScriptedChooser::runs[0].mode, 2);
    EXPECT_EQ(ScriptedChooser::runs[0].initialFolder, scratch / "out/") << "the folder of the last save";
    // Before the first save the suggestion is the instrument's name with the extension; once there
    // is a file, the last check of this test expects that file's name.
    EXPECT_EQ(ScriptedChooser::runs[0].suggested, PatchText(instrument->name) + ".vqi");
    EXPECT_FALSE(std::filesystem::exists(file));
    Tick();
    EXPECT_TRUE(log.empty());

    // Then chosen: saved there, the address told to all, the file
    // remembered.
    ScriptedChooser::answers = {file};
    view->SavePatch(3, -1);
    ASSERT_EQ(ScriptedChooser::runs.size(), 2u);
    ASSERT_TRUE(std::filesystem::exists(file));
    // The whole file path is remembered, not just its folder.
    EXPECT_EQ(GetPreferences().lastSavePath.ToNativeText(), file);
    EXPECT_TRUE(engine->rack.GetSlot(3)->hasBeenSaved);
    EXPECT_TRUE(LoadsBackEqual(file, 0, 0, *instrument));
    Tick();
    EXPECT_EQ(log, (Log{"other:384/4", "view:384/4"}));

    // Saved before: in place, without a chooser.
    std::filesystem::remove(file);
    instrument->volume = 0.125f;
    log.clear();
    view->SavePatch(3, -1);
    EXPECT_EQ(ScriptedChooser::runs.size(), 2u);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(LoadsBackEqual(file, 0, 0, *instrument));
    // A save in place tells nobody, in contrast to the save through the chooser above, which
    // reports 3 * 128 = 384 to both subscribers.
    Tick();
    EXPECT_TRUE(log.empty());

    // The next chooser opens in the folder of the instrument's file.
    engine->rack.GetSlot(3)->hasBeenSaved = false;
    ScriptedChooser::answers = {""};
    view->SavePatch(3, -1);
    ASSERT_EQ(ScriptedChooser::runs.size(), 3u);
    EXPECT_EQ(ScriptedChooser::runs[2].initialFolder, scratch / "out/");
    EXPECT_EQ(ScriptedChooser::runs[2].suggested, "Tones.vqi");
}

// The second argument of SavePatchAs tells how to read the first: true makes it a program address,
// false a slot, with -1 for the multi. The chooser's mode shows which kind of file the command
// settled on.
TEST_F(PatchCommands, BanksAndMultisAreSavedThroughTheChooserAndLoadBackEqual)
{
    std::filesystem::create_directories(scratch / "out");
    // The result is the slot of the new bank, 0, so the addresses 5 and 9 below are programs
    // inside it.
    ASSERT_EQ(engine->AddEmptyBank(), 0);
    // Each instrument has its own volume, so a file that holds the wrong one cannot compare equal
    // by chance.
    Occupy(5, "Fifth")->volume = 0.5f;
    Occupy(9, "Ninth")->volume = 0.75f;
    Occupy(2 * 128, "Lead")->volume = 0.25f;

    // A bank asks even when saved before; each save is one chooser.
    engine->rack.GetSlot(0)->hasBeenSaved = true;
    const std::string bank = scratch / "out/Bank.vqb";
    ScriptedChooser::answers = {bank};
    log.clear();
    view->SavePatch(0, -1);
    ASSERT_EQ(ScriptedChooser::runs.size(), 1u);
    EXPECT_EQ(ScriptedChooser::runs[0].mode, 3);
    ASSERT_TRUE(std::filesystem::exists(bank));
    EXPECT_TRUE(LoadsBackEqual(bank, 0, 5, *engine->rack.GetInstrument(5)));
    EXPECT_TRUE(LoadsBackEqual(bank, 0, 9, *engine->rack.GetInstrument(9)));
    Tick();
    EXPECT_EQ(log, (Log{"other:0/4", "view:0/4"}));

    // One program of the bank, by its address.
    const std::string program = scratch / "out/Ninth.vqi";
    ScriptedChooser::answers = {program};
    log.clear();
    view->SavePatchAs(9, true);
    EXPECT_EQ(ScriptedChooser::runs.back().mode, 2);
    // A program saved by itself carries no bank position: it was at 9 and is loaded and compared
    // at 0.
    EXPECT_TRUE(LoadsBackEqual(program, 0, 0, *engine->rack.GetInstrument(9)));
    Tick();
    EXPECT_EQ(log, (Log{"other:9/4", "view:9/4"}));

    // The instrument alone in its slot, by an address: a slot save.
    const std::string lead = scratch / "out/Lead.vqi";
    ScriptedChooser::answers = {lead};
    log.clear();
    // Address 256 is the first program of slot 2, which is no bank. The result is an ordinary
    // instrument file, and the notification names the same address as a save of the slot would.
    view->SavePatchAs(2 * 128, true);
    EXPECT_EQ(ScriptedChooser::runs.back().mode, 2);
    EXPECT_TRUE(LoadsBackEqual(lead, 0, 0, *engine->rack.GetInstrument(2 * 128)));
    Tick();
    EXPECT_EQ(log, (Log{"other:256/4", "view:256/4"}));

    // The multi.
    const std::string multi = scratch / "out/Whole.vqm";
    ScriptedChooser::answers = {multi};
    log.clear();
    view->SavePatchAs(-1, false);
    EXPECT_EQ(ScriptedChooser::runs.back().mode, 4);
    // The multi brings its own slots, so its instruments are compared at the addresses they were
    // saved from: 256 for the lead, 9 inside the bank.
    EXPECT_TRUE(LoadsBackEqual(multi, -1, 2 * 128, *engine->rack.GetInstrument(2 * 128)));
    EXPECT_TRUE(LoadsBackEqual(multi, -1, 9, *engine->rack.GetInstrument(9)));
    Tick();
    EXPECT_EQ(log, (Log{"other:-1/4", "view:-1/4"}));

    // A save the engine cannot write: one box, the engine's, naming the
    // file.
    ScriptedBoxes::shown.clear();
    ScriptedChooser::answers = {scratch / "missing/folder/Lead.vqi"};
    view->SavePatchAs(2, false);
    // One box means that the command adds no message of its own to the one the engine has shown.
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    EXPECT_TRUE(IsSaveFailure(ScriptedBoxes::shown[0], scratch / "missing/folder/Lead.vqi")) << ScriptedBoxes::shown[0].text;
}

TEST_F(PatchCommands, SavingTheSlotOfTheEditedInstrumentSavesThatInstrument)
{
    std::filesystem::create_directories(scratch / "out");
    ASSERT_EQ(engine->AddEmptyBank(), 0);
    Occupy(4, "Fourth")->volume = 0.5f;
    Occupy(6, "Sixth");
    Occupy(3 * 128, "Elsewhere");

    // The edited instrument lies in the slot saved: that program is saved.
    engine->rack.editedAddress = 4;
    ScriptedChooser::answers = {scratch / "out/Fourth.vqi"};
    view->SavePatch(0, -1);
    ASSERT_EQ(ScriptedChooser::runs.size(), 1u);
    EXPECT_EQ(ScriptedChooser::runs[0].mode, 2);
    EXPECT_TRUE(LoadsBackEqual(scratch / "out/Fourth.vqi", 0, 0, *engine->rack.GetInstrument(4)));

    // Another slot's instrument in the editor: the slot is saved.
    engine->rack.editedAddress = 3 * 128;
    ScriptedChooser::answers = {scratch / "out/Bank.vqb"};
    view->SavePatch(0, -1);
    ASSERT_EQ(ScriptedChooser::runs.size(), 2u);
    EXPECT_EQ(ScriptedChooser::runs[1].mode, 3);
    EXPECT_TRUE(LoadsBackEqual(scratch / "out/Bank.vqb", 0, 6, *engine->rack.GetInstrument(6)));
}

TEST_F(PatchCommands, VolatileSamplesMustGoWithThePatch)
{
    std::vector<Path> tones = WriteTones(scratch / "tones");
    ASSERT_TRUE(view->LoadPatchIntoSlot(tones, 1));
    Instrument* instrument = engine->rack.GetInstrument(128);
    ASSERT_NE(instrument, nullptr);
    // One volatile sample among the three is enough to force the samples into the save.
    instrument->zones[1]->sample->isVolatile = 1;
    // Saved before, in place it would go: the volatile sample asks where.
    engine->rack.GetSlot(1)->hasBeenSaved = true;
    std::filesystem::create_directories(scratch / "out");

    const struct {
        const char* name;
        int32_t preferredMode;
        // The box explains a change of mode, so it appears only when the preferred mode is not the
        // one that is forced.
        bool informed;
    } cases[] = {
        {"patch only preferred: informed", SavePatchOnly, true},
        {"patch + samples preferred: not informed", SavePatchAndSamples, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetPreferences().saveDlgMode = c.preferredMode;
        ScriptedBoxes::shown.clear();
        ScriptedChooser::runs.clear();
        // Cancelled, so both rounds start with the same unsaved state and the test looks at what
        // was offered, not at a file.
        ScriptedChooser::answers = {""};
        view->SavePatch(1, -1);
        ASSERT_EQ(ScriptedChooser::runs.size(), 1u);
        const ChooserRun& run = ScriptedChooser::runs[0];
        // The mode is already forced when the chooser opens; the panel then has to keep patch only
        // out of reach.
        EXPECT_EQ(run.requestedMode, SavePatchAndSamples);
        EXPECT_FALSE(run.patchOnlyEnabled);
        EXPECT_FALSE(run.patchOnlyChecked);
        EXPECT_TRUE(run.patchAndSamplesChecked);
        EXPECT_TRUE(run.keepPreferences);
        if (c.informed) {
            ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
            EXPECT_EQ(ScriptedBoxes::shown[0].text,
                      "you must save your patch with samples\n(it contains volatile samples from a previous import)");
            EXPECT_EQ(ScriptedBoxes::shown[0].icon, OV::GP::IconInformation);
            EXPECT_EQ(ScriptedBoxes::shown[0].buttons, std::vector<int>{OV::GP::AnswerOk});
        } else {
            EXPECT_TRUE(ScriptedBoxes::shown.empty());
        }
    }

    // Saved with its samples, the preference untouched: the copy loads
    // back equal without the files it was made from.
    GetPreferences().saveDlgMode = SavePatchOnly;
    const std::string file = scratch / "out/Volatile.vqi";
    ScriptedChooser::answers = {file};
    view->SavePatch(1, -1);
    EXPECT_EQ(GetPreferences().saveDlgMode, SavePatchOnly);
    ASSERT_TRUE(std::filesystem::exists(file));
    // Removed before loading back, so the patch can only find the samples that were saved with it.
    std::filesystem::remove_all(scratch / "tones");
    EXPECT_TRUE(LoadsBackEqual(file, 0, 0, *instrument));
}

TEST_F(PatchCommands, SamplesOfAnInstalledLibraryForcePatchOnly)
{
    std::vector<Path> tones = WriteTones(scratch / "Library/Strings");
    ASSERT_TRUE(view->LoadPatchIntoSlot(tones, 2));
    Occupy(5 * 128, "Plain");
    Instrument* instrument = engine->rack.GetInstrument(2 * 128);
    ASSERT_NE(instrument, nullptr);
    // The same samples ask for nothing special until their folder belongs to an installed library;
    // the rule goes by where a sample file lies.
    EXPECT_FALSE(engine->RequiresPatchOnlySave(2, false)) << "no library installed";

    InstallLibrary(scratch / "Library");
    // The same question is put by slot, by address and for the multi. One library sample makes the
    // answer true for whatever contains it. Slot 5, without samples, and the empty slot 9 stay
    // free to choose.
    EXPECT_TRUE(engine->RequiresPatchOnlySave(2, false));
    EXPECT_TRUE(engine->RequiresPatchOnlySave(2 * 128, true));
    EXPECT_TRUE(engine->RequiresPatchOnlySave(-1, false));
    EXPECT_FALSE(engine->RequiresPatchOnlySave(5, false));
    EXPECT_FALSE(engine->RequiresPatchOnlySave(5 * 128, true));
    EXPECT_FALSE(engine->RequiresPatchOnlySave(9, false));

    // Patch + samples preferred and handed back by the chooser, one sample
    // volatile too: only patch only is offered, and patch only is saved.
    GetPreferences().saveDlgMode = SavePatchAndSamples;
    instrument->zones[0]->sample->isVolatile = 1;
    std::filesystem::create_directories(scratch / "out");
    const std::string file = scratch / "out/Strings.vqi";
    ScriptedChooser::answers = {file};
    // The scripted chooser hands back a mode its panel had disabled. The checks on origSaveMode
    // and on the folder show that the engine still saves patch only.
    ScriptedChooser::answerMode = SavePatchAndSamples;
    view->SavePatch(2, -1);
    ASSERT_EQ(ScriptedChooser::runs.size(), 1u);
    const ChooserRun& run = ScriptedChooser::runs[0];
    // The volatile sample lies in the library itself, so it can be referred to and does not ask
    // for a copy. Volatile samples outside the libraries are another matter, tested further down.
    EXPECT_EQ(run.requestedMode, SavePatchOnly);
    EXPECT_TRUE(run.patchOnlyEnabled);
    EXPECT_TRUE(run.patchOnlyChecked);
    EXPECT_FALSE(run.patchAndSamplesEnabled);
    EXPECT_TRUE(run.keepPreferences);
    EXPECT_EQ(GetPreferences().saveDlgMode, SavePatchAndSamples);
    ASSERT_TRUE(std::filesystem::exists(file));
    // Nothing but the patch was written.
    const std::filesystem::directory_iterator written(scratch / "out");
    // The folder was created empty for this save, so one entry means the patch alone, without a
    // folder of samples beside it.
    EXPECT_EQ(std::distance(written, std::filesystem::directory_iterator()), 1);
    // The slot records the mode that was really used, not the one the chooser returned.
    EXPECT_EQ(engine->rack.GetSlot(2)->origSaveMode, SavePatchOnly);
    EXPECT_TRUE(LoadsBackEqual(file, 0, 0, *instrument));
}

TEST_F(PatchCommands, AFailedSaveShowsOneBoxAndLeavesTheSlotAsItWas)
{
    std::vector<Path> tones = WriteTones(scratch / "tones");
    ASSERT_TRUE(view->LoadPatchIntoSlot(tones, 3));
    Instrument* instrument = engine->rack.GetInstrument(3 * 128);
    ASSERT_NE(instrument, nullptr);
    // A reference, so each check below reads the slot's present state.
    const InstrumentSlot& slot = *engine->rack.GetSlot(3);
    std::filesystem::create_directories(scratch / "out");
    // A file where a folder would have to be: nothing can be written below
    // it, whoever runs the test.
    scratch.WriteFile("blocked", "a file");
    // A successful save names the instrument after its file, as "Tones" below shows. A failed one
    // must not leave it called "Other".
    const std::string firstName = NameAt(3 * 128);

    // Never saved: still unsaved after the failure, under its own name and
    // modified, so that the next save asks where again.
    instrument->modified = true;
    ScriptedBoxes::shown.clear();
    ScriptedChooser::answers = {scratch / "blocked/Other.vqi"};
    view->SavePatch(3, -1);
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    EXPECT_TRUE(IsSaveFailure(ScriptedBoxes::shown[0], scratch / "blocked/Other.vqi")) << ScriptedBoxes::shown[0].text;
    EXPECT_FALSE(slot.hasBeenSaved);
    EXPECT_EQ(NameAt(3 * 128), firstName);
    EXPECT_TRUE(instrument->modified);
    // The cancelled chooser is the proof that the slot still counts as unsaved: with hasBeenSaved
    // set, this call would have saved in place.
    ScriptedChooser::answers = {""};
    view->SavePatch(3, -1);
    EXPECT_EQ(ScriptedChooser::runs.size(), 2u);

    // Saved once, then edited: a failed save elsewhere keeps the record of
    // the good one, and the next plain save goes where that one went.
    const std::string file = scratch / "out/Tones.vqi";
    ScriptedChooser::answers = {file};
    view->SavePatchAs(3, false);
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(slot.hasBeenSaved);
    // Shows that a good save clears the flag, which gives the checks after the failures their
    // point.
    EXPECT_FALSE(instrument->modified);
    instrument->volume = 0.5f;
    instrument->modified = true;
    ScriptedBoxes::shown.clear();
    ScriptedChooser::answers = {scratch / "blocked/Other.vqi"};
    // Differs from the mode of the good save on purpose. If the failed save recorded its mode,
    // origSaveMode would no longer be patch only.
    ScriptedChooser::answerMode = SavePatchAndSamples;
    view->SavePatchAs(3, false);
    ScriptedChooser::answerMode = -1;
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    EXPECT_TRUE(IsSaveFailure(ScriptedBoxes::shown[0], scratch / "blocked/Other.vqi")) << ScriptedBoxes::shown[0].text;
    EXPECT_TRUE(slot.hasBeenSaved);
    EXPECT_EQ(slot.origSaveMode, SavePatchOnly);
    EXPECT_EQ(NameAt(3 * 128), "Tones");
    EXPECT_TRUE(instrument->modified);
    EXPECT_EQ(engine->GetInstrumentFilePath(3 * 128, true).ToNativeText(), file);
    // The file is removed so that the next plain save has to write it again, which shows the path
    // it uses.
    std::filesystem::remove(file);
    // The number of choosers so far; it must stay the same through both saves in place below.
    const std::size_t runs = ScriptedChooser::runs.size();
    view->SavePatch(3, -1);
    EXPECT_EQ(ScriptedChooser::runs.size(), runs);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(LoadsBackEqual(file, 0, 0, *instrument));

    // The save in place fails too when its folder has become a file: one
    // box, no chooser, the slot still modified and saved where it was.
    std::filesystem::remove_all(scratch / "out");
    // The folder the slot was saved in is now a file, so the path on record can no longer be
    // written, and the save in place fails like one through the chooser.
    scratch.WriteFile("out", "a file");
    instrument->modified = true;
    ScriptedBoxes::shown.clear();
    view->SavePatch(3, -1);
    EXPECT_EQ(ScriptedChooser::runs.size(), runs);
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    EXPECT_TRUE(IsSaveFailure(ScriptedBoxes::shown[0], file)) << ScriptedBoxes::shown[0].text;
    EXPECT_TRUE(instrument->modified);
    EXPECT_EQ(engine->GetInstrumentFilePath(3 * 128, true).ToNativeText(), file);

    // The multi keeps its name, folder and modified flag alike.
    engine->rack.name = String("Whole");
    engine->rack.modified = true;
    // Read before the attempt and compared after it, so the check holds whatever path the multi
    // has at this point.
    const std::string multiFolder = engine->GetMultiFilePath(true).ToNativeText();
    ScriptedBoxes::shown.clear();
    ScriptedChooser::answers = {scratch / "blocked/Other.vqm"};
    view->SavePatchAs(-1, false);
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    EXPECT_TRUE(IsSaveFailure(ScriptedBoxes::shown[0], scratch / "blocked/Other.vqm")) << ScriptedBoxes::shown[0].text;
    EXPECT_EQ(PatchText(engine->rack.name), "Whole");
    EXPECT_TRUE(engine->rack.modified);
    EXPECT_EQ(engine->GetMultiFilePath(true).ToNativeText(), multiFolder);
}

// A slot keeps mode, sample folder and kind of sample path of its last save. The saves here go
// through the chooser once; then the files are deleted and the save in place has to bring them
// back in the same way.
TEST_F(PatchCommands, TheSaveInPlaceRepeatsTheSampleFolderModeAndPathsOfTheLastSave)
{
    std::vector<Path> tones = WriteTones(scratch / "tones");
    std::filesystem::create_directories(scratch / "out");

    // With the samples, into a folder of the user's choice.
    ASSERT_TRUE(view->LoadPatchIntoSlot(tones, 3));
    Instrument* withSamples = engine->rack.GetInstrument(3 * 128);
    ASSERT_NE(withSamples, nullptr);
    const std::string file = scratch / "out/Tones.vqi";
    const std::string kept = scratch / "out/Kept";
    ScriptedChooser::answers = {file};
    ScriptedChooser::answerMode = SavePatchAndSamples;
    ScriptedChooser::answerSampleFolder = kept;
    view->SavePatch(3, -1);
    // The script is put back before the save in place, so what that save does can come only from
    // the slot's own record.
    ScriptedChooser::answerMode = -1;
    ScriptedChooser::answerSampleFolder.clear();
    ASSERT_TRUE(std::filesystem::exists(kept + "/tone1.wav"));
    // Both the copies and the patch are removed. If the second save wrote the patch alone, or put
    // the samples somewhere else, the checks below would find the folder missing.
    std::filesystem::remove_all(kept);
    std::filesystem::remove(file);
    withSamples->volume = 0.5f;
    view->SavePatch(3, -1);
    EXPECT_EQ(ScriptedChooser::runs.size(), 1u);
    ASSERT_TRUE(std::filesystem::exists(file));
    for (const char* copy : {"/tone0.wav", "/tone1.wav", "/tone2.wav"})
        EXPECT_TRUE(std::filesystem::exists(kept + copy)) << copy;
    // Without a chosen folder the samples would go beside the patch, into a folder named after it
    // with " Samples" added.
    EXPECT_FALSE(std::filesystem::exists(scratch / "out/Tones Samples")) << "not the default folder";
    EXPECT_EQ(engine->rack.GetSlot(3)->origSaveMode, SavePatchAndSamples);

    // Patch only with absolute sample paths: the file still finds the
    // samples after it was moved.
    ASSERT_TRUE(view->LoadPatchIntoSlot(tones, 4));
    Instrument* absolute = engine->rack.GetInstrument(4 * 128);
    ASSERT_NE(absolute, nullptr);
    const std::string plain = scratch / "out/Plain.vqi";
    ScriptedChooser::answers = {plain};
    ScriptedChooser::answerMode = SavePatchOnly;
    ScriptedChooser::answerAbsolute = 1;
    view->SavePatch(4, -1);
    ScriptedChooser::answerMode = -1;
    ScriptedChooser::answerAbsolute = -1;
    ASSERT_TRUE(std::filesystem::exists(plain));
    std::filesystem::remove(plain);
    absolute->volume = 0.25f;
    view->SavePatch(4, -1);
    EXPECT_EQ(ScriptedChooser::runs.size(), 2u);
    ASSERT_TRUE(std::filesystem::exists(plain));
    // Two folders further down, a path relative to the patch would no longer lead to the samples;
    // an absolute one still does.
    std::filesystem::create_directories(scratch / "moved/deeper");
    std::filesystem::rename(plain, scratch / "moved/deeper/Plain.vqi");
    auto reader = MakeEngine();
    ASSERT_EQ(reader->LoadPatchFile(0, NativePath(scratch / "moved/deeper/Plain.vqi"), true, false, true, false,
                                    false, nullptr),
              0);
    Instrument* loaded = reader->rack.GetInstrument(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetZoneCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(loaded->zones[std::size_t(i)]->sample, nullptr);
        EXPECT_EQ(loaded->zones[std::size_t(i)]->sample->filePath.ToNativeText(),
                  tones[std::size_t(i)].ToNativeText());
    }
    // 0.25 was set after the first save, so the moved file is the one written in place.
    EXPECT_EQ(loaded->volume, 0.25f);

    // The samples' copies are what the first file refers to.
    std::filesystem::remove_all(scratch / "tones");
    EXPECT_TRUE(LoadsBackEqual(file, 0, 0, *withSamples));
}

// The two rules contradict each other here: library samples may not be copied, and volatile
// samples from elsewhere must be. The save is refused before a chooser opens, whatever mode is
// preferred.
TEST_F(PatchCommands, LibrarySamplesBesideVolatileSamplesAreNotSavedAtAll)
{
    std::vector<Path> library = WriteTones(scratch / "Library/Strings");
    std::vector<Path> outside = WriteTones(scratch / "imported");
    ASSERT_TRUE(view->LoadPatchIntoSlot({library[0], outside[1]}, 2));
    Instrument* instrument = engine->rack.GetInstrument(2 * 128);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetZoneCount(), 2);
    // Zones follow the order of the dropped files, so zone 1 plays the imported tone and zone 0
    // the library's.
    instrument->zones[1]->sample->isVolatile = 1;
    InstallLibrary(scratch / "Library");
    std::filesystem::create_directories(scratch / "out");
    EXPECT_TRUE(engine->HasVolatileSamplesOutsideLibraries(2, false));
    EXPECT_TRUE(engine->HasVolatileSamplesOutsideLibraries(-1, false));
    // Delivers the notifications of the load, so that the empty log checked after each round
    // speaks about the save alone.
    Tick();

    const struct {
        const char* name;
        int32_t preferredMode;
        // SavePatch(2, -1), SavePatchAs(2, false) or SavePatchAs(-1, false).
        int command;
    } cases[] = {
        {"patch only preferred, slot saved", SavePatchOnly, 0},
        {"patch + samples preferred, slot saved", SavePatchAndSamples, 0},
        {"patch only preferred, save as", SavePatchOnly, 1},
        {"patch only preferred, the multi", SavePatchOnly, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetPreferences().saveDlgMode = c.preferredMode;
        ScriptedBoxes::shown.clear();
        ScriptedChooser::runs.clear();
        // Scripted although no chooser should open: if one did, it would be accepted and leave a
        // file, which the check for an empty folder would catch.
        ScriptedChooser::answers = {scratch / "out/Mixed.vqi"};
        log.clear();
        if (c.command == 0)
            view->SavePatch(2, -1);
        else
            view->SavePatchAs(c.command == 1 ? 2 : -1, false);
        ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
        EXPECT_EQ(ScriptedBoxes::shown[0].text,
                  "could not save patch!\nit uses samples of an installed library (only referred to, never "
                  "copied)\nand volatile samples from a previous import (which must be saved with it)\n"
                  "remove or replace the imported samples, then save again");
        EXPECT_EQ(ScriptedBoxes::shown[0].icon, OV::GP::IconStop);
        EXPECT_EQ(ScriptedBoxes::shown[0].buttons, std::vector<int>{OV::GP::AnswerOk});
        EXPECT_TRUE(ScriptedChooser::runs.empty());
        EXPECT_TRUE(std::filesystem::is_empty(scratch / "out"));
        EXPECT_FALSE(engine->rack.GetSlot(2)->hasBeenSaved);
        Tick();
        EXPECT_TRUE(log.empty());
    }
}

// Programs of one bank are judged one by one when saved by address, and together when the bank is
// saved. Program 1 alone is patch only, program 2 alone goes with its samples, and the bank with
// both is refused.
TEST_F(PatchCommands, OnlyWhatIsSavedDecidesWhetherItIsSavedPatchOnly)
{
    std::vector<Path> library = WriteTones(scratch / "Library/Strings");
    std::vector<Path> outside = WriteTones(scratch / "imported");
    InstallLibrary(scratch / "Library");
    std::filesystem::create_directories(scratch / "out");
    // A bank: program 1 plays a library sample, program 2 a volatile one of
    // its own.
    ASSERT_EQ(engine->AddEmptyBank(), 0);
    // The programs share slot 0, so a decision made by slot instead of by address would give both
    // the same answer.
    for (const auto& [program, sample] : {std::pair{1, library[0]}, std::pair{2, outside[1]}}) {
        Instrument* instrument = Occupy(program, program == 1 ? "Library" : "Imported");
        ASSERT_EQ(engine->LoadZoneSample(program, instrument->AddZone(0), sample, Path(), false, true, false),
                  ZoneSampleLoaded);
    }
    engine->rack.GetInstrument(2)->zones[0]->sample->isVolatile = 1;
    // By address, each program answers for its own samples; by slot, the library sample of program
    // 1 counts for the entire bank.
    EXPECT_TRUE(engine->RequiresPatchOnlySave(1, true));
    EXPECT_FALSE(engine->RequiresPatchOnlySave(2, true));
    EXPECT_TRUE(engine->RequiresPatchOnlySave(0, false));
    EXPECT_FALSE(engine->HasVolatileSamplesOutsideLibraries(1, true));
    EXPECT_TRUE(engine->HasVolatileSamplesOutsideLibraries(2, true));

    // The library's program: patch only.
    GetPreferences().saveDlgMode = SavePatchAndSamples;
    ScriptedChooser::answers = {scratch / "out/Library.vqi"};
    view->SavePatchAs(1, true);
    ASSERT_EQ(ScriptedChooser::runs.size(), 1u);
    EXPECT_TRUE(ScriptedChooser::runs[0].patchOnlyChecked);
    EXPECT_FALSE(ScriptedChooser::runs[0].patchAndSamplesEnabled);
    EXPECT_TRUE(LoadsBackEqual(scratch / "out/Library.vqi", 0, 0, *engine->rack.GetInstrument(1)));
    EXPECT_FALSE(std::filesystem::exists(scratch / "out/Library Samples"));

    // The imported program: with its samples, although the bank also holds
    // library samples; the copy loads without the file it was made from.
    GetPreferences().saveDlgMode = SavePatchOnly;
    ScriptedBoxes::shown.clear();
    ScriptedChooser::answers = {scratch / "out/Imported.vqi"};
    view->SavePatchAs(2, true);
    ASSERT_EQ(ScriptedChooser::runs.size(), 2u);
    EXPECT_EQ(ScriptedChooser::runs[1].requestedMode, SavePatchAndSamples);
    EXPECT_TRUE(ScriptedChooser::runs[1].patchAndSamplesChecked);
    EXPECT_EQ(ScriptedBoxes::Texts(), std::vector<std::string>{"you must save your patch with samples\n(it contains "
                                                               "volatile samples from a previous import)"});
    // No sample folder was scripted, so the copy goes to the default one beside the patch.
    ASSERT_TRUE(std::filesystem::exists(scratch / "out/Imported Samples/tone1.wav"));
    std::filesystem::remove_all(scratch / "imported");
    EXPECT_TRUE(LoadsBackEqual(scratch / "out/Imported.vqi", 0, 0, *engine->rack.GetInstrument(2)));

    // The whole bank holds both: refused.
    ScriptedBoxes::shown.clear();
    ScriptedChooser::answers = {scratch / "out/Bank.vqb"};
    view->SavePatchAs(0, false);
    // Still the two runs from before: the refusal comes ahead of the chooser, and the scripted
    // file name is not used.
    EXPECT_EQ(ScriptedChooser::runs.size(), 2u);
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    // rfind with position 0 can match only at the very start, so this tests how the text begins.
    EXPECT_EQ(ScriptedBoxes::shown[0].text.rfind("could not save patch!\n", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(scratch / "out/Bank.vqb"));
}

// The mode on record is not repeated blindly: a slot first saved with its samples or as a monolith
// is saved patch only once it plays a library sample, and the record changes with it.
TEST_F(PatchCommands, TheSaveInPlaceOfWhatNowPlaysLibrarySamplesIsPatchOnly)
{
    std::vector<Path> library = WriteTones(scratch / "Library/Strings");
    std::vector<Path> tones = WriteTones(scratch / "tones");
    InstallLibrary(scratch / "Library");
    std::filesystem::create_directories(scratch / "out");
    const std::string overwriteQuestion =
        "WARNING: you are about to overwrite a monolithic patch\nwith a non-monolithic one. If doing so, you will "
        "LOSE\nall contained samples!!!\n\nReally proceed?";
    const struct {
        const char* name;
        int32_t slot;
        std::string file;
        // The mode of the first save, through the chooser.
        int32_t firstMode;
    } cases[] = {
        {"saved before with its samples", 2, scratch / "out/Copied.vqi", SavePatchAndSamples},
        {"saved before as a monolith", 3, scratch / "out/Packed.vqi", SaveMonolith},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Imported samples alone: saved as the chooser says.
        ASSERT_TRUE(view->LoadPatchIntoSlot(tones, c.slot));
        Instrument* instrument = engine->rack.GetInstrument(c.slot * 128);
        ASSERT_NE(instrument, nullptr);
        ScriptedChooser::runs.clear();
        ScriptedChooser::answers = {c.file};
        ScriptedChooser::answerMode = c.firstMode;
        view->SavePatch(c.slot, -1);
        ScriptedChooser::answerMode = -1;
        ASSERT_EQ(ScriptedChooser::runs.size(), 1u);
        ASSERT_EQ(engine->rack.GetSlot(c.slot)->origSaveMode, c.firstMode);
        // Makes sure that the first save produced the kind of file the case is about, before the
        // second one overwrites it.
        ASSERT_EQ(IsMonolithPatchFile(NativePath(c.file)), c.firstMode == SaveMonolith);

        // Then a zone of the library's: the save in place refers to it and
        // copies nothing, over a monolith after the engine's question.
        ASSERT_EQ(engine->LoadZoneSample(c.slot * 128, instrument->AddZone(0), library[0], Path(), false, true,
                                         false),
                  ZoneSampleLoaded);
        ASSERT_TRUE(engine->RequiresPatchOnlySave(c.slot, false));
        // Taken after the first save, so copies made then are part of it and only what the save in
        // place adds or removes makes a difference.
        const std::vector<std::string> listing = FilesBelow(scratch / "out");
        ScriptedBoxes::shown.clear();
        // Needed for the monolith alone. In the other case no question comes and the answer stays
        // in the script, which is why it is cleared after the save.
        ScriptedBoxes::answers = {OV::GP::AnswerYes};
        view->SavePatch(c.slot, -1);
        ScriptedBoxes::answers.clear();
        EXPECT_EQ(ScriptedChooser::runs.size(), 1u);
        const std::vector<std::string> asked =
            c.firstMode == SaveMonolith ? std::vector<std::string>{overwriteQuestion} : std::vector<std::string>{};
        EXPECT_EQ(ScriptedBoxes::Texts(), asked);
        EXPECT_EQ(engine->rack.GetSlot(c.slot)->origSaveMode, SavePatchOnly);
        EXPECT_FALSE(IsMonolithPatchFile(NativePath(c.file)));
        EXPECT_EQ(FilesBelow(scratch / "out"), listing) << "no sample copied";
        EXPECT_TRUE(LoadsBackEqual(c.file, 0, 0, *instrument));
    }

    // An imported sample never saved beside the library's: refused as the
    // save through the chooser refuses it, the file left as it was.
    Instrument* instrument = engine->rack.GetInstrument(2 * 128);
    instrument->zones[0]->sample->isVolatile = 1;
    // The bytes are compared instead of the date or the mere existence, so a file rewritten with
    // other content would be noticed.
    const std::string before = ReadBytes(scratch / "out/Copied.vqi");
    ScriptedBoxes::shown.clear();
    ScriptedChooser::runs.clear();
    view->SavePatch(2, -1);
    ASSERT_EQ(ScriptedBoxes::shown.size(), 1u);
    EXPECT_EQ(ScriptedBoxes::shown[0].text.rfind("could not save patch!\nit uses samples of an installed library", 0),
              0u);
    EXPECT_TRUE(ScriptedChooser::runs.empty());
    EXPECT_TRUE(ReadBytes(scratch / "out/Copied.vqi") == before);
}

// The program is counted within its slot. For slot 3, program 127 is address 511, the last one
// inside; 128 would be 512 and 130 would be 514, where "Four" lies in the next slot. Such a
// program must be refused, not carried over into that slot.
TEST_F(PatchCommands, APlainSaveOfAProgramOutsideTheSlotSavesNothing)
{
    std::filesystem::create_directories(scratch / "out");
    const std::string three = scratch / "out/Three.vqi";
    const std::string four = scratch / "out/Four.vqi";
    Occupy(3 * 128, "Three");
    // The next slot holds its one instrument at program 2, saved.
    Occupy(4 * 128 + 2, "Four");
    ScriptedChooser::answers = {three, four};
    view->SavePatchAs(3, false);
    // The slot is no bank, so it is saved as its one instrument even though that sits at program
    // 2. The path is then on record at 4 * 128 + 2 = 514.
    view->SavePatchAs(4, false);
    ASSERT_TRUE(std::filesystem::exists(three));
    ASSERT_EQ(engine->GetInstrumentFilePath(4 * 128 + 2, true).ToNativeText(), four);
    const std::string fourBytes = ReadBytes(four);

    const struct {
        int32_t program;
        // Slot 3 saved in place, or the chooser asked (and cancelled).
        bool savedInPlace;
        bool asked;
    } cases[] = {
        {-1, true, false},         {127, false, true},        {128, false, false}, {130, false, false},
        {-2, false, false},        {INT32_MIN, false, false}, {INT32_MAX, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // Removed in each round, so a file found afterwards was written by this call. Removing one
        // that is already gone is no error.
        std::filesystem::remove(three);
        ScriptedBoxes::shown.clear();
        ScriptedChooser::runs.clear();
        // The cancel is set anew each round because most rounds do not use it up, and a chooser
        // that does open must not save.
        ScriptedChooser::answers = {""};
        view->SavePatch(3, c.program);
        EXPECT_EQ(std::filesystem::exists(three), c.savedInPlace);
        EXPECT_EQ(ScriptedChooser::runs.size(), c.asked ? 1u : 0u);
        EXPECT_TRUE(ScriptedBoxes::shown.empty());
        // Slot 4 has a file on record and could be saved in place without a sign, so its bytes are
        // checked as well as the boxes and choosers.
        EXPECT_TRUE(ReadBytes(four) == fourBytes) << "the next slot's file";
        EXPECT_EQ(NameAt(4 * 128 + 2), "Four");
    }
}

} // namespace PatchCommandsTesting

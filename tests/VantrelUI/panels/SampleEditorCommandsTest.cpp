// The wave editor's View, Snap and Command menus: their items with and
// without a zone or a current loop, the go-to scrolls, the loop edit mode,
// the snap toggles, the loop-end search left unsnapped, the loop commands
// over the selected zones, the DC removal behind its warning, and the
// external editor: refused samples, no editor configured, and an edit by a
// script that reverses the copy, taken back into the zone (after a load
// that replaced the instrument meanwhile, only into a zone of the same
// file; an edited file that does not load, or an edit that throws once the
// editor ran, keeps the copy and names it; one that runs out of memory
// before leaves nothing).
#include "engine/core/Engine.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "tests/VantrelUI/panels/SampleEditorTesting.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FailingAllocation.h"
#include "platform/window/HeadlessConnection.h"
#include "samples/core/SampleFiles.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/support/Commands.h"
#include "tests/support/WaitUntil.h"
#include "uia/src/windows/NativeWindowPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>

using SampleEditorTesting::MenuRow;
using SampleEditorTesting::SampleEditorWindow;
using Ids = SampleEditorModule;

namespace {

float ValueAt(const Zone& zone, int32_t frame) { return zone.sample->buffers16.GetElement(0)->GetValue(frame); }

float FirstValue(const Zone& zone) { return ValueAt(zone, 0); }

// An external editor: a script that reverses its one argument's WAV in
// place with sox (the argument arrives whole, spaces and all), then writes
// the argument to `done` to say the edit is over.
void WriteReversingEditor(const std::string& script, const std::string& done)
{
    std::ofstream out(script);
    out << "#!/bin/sh\nsox \"$1\" \"$1.r.wav\" reverse && mv \"$1.r.wav\" \"$1\" && echo \"$1\" > '" << done << "'\n";
    out.close();
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

// The user comes back once the editor has said the edit is over; a test
// whose editor never says so fails on the missing mark.
void AwaitTheEdit(const std::string& done)
{
    ComesBeforeHang([&] { return std::filesystem::exists(done); }, std::chrono::milliseconds(20));
}

// The temporary folder lies in the installation folder, once the module's
// start has named it as the source, or else in TMPDIR: both point into the
// folder, made here, while this lives.
class TemporaryFolderIn {
public:
    explicit TemporaryFolderIn(const std::string& folder)
        : environment_("TMPDIR", (folder + "/").c_str()), installDir_(GetPreferences().installDir)
    {
        std::filesystem::create_directories(folder);
        GetPreferences().installDir = String((folder + "/").c_str());
    }
    ~TemporaryFolderIn() { GetPreferences().installDir = installDir_; }
    TemporaryFolderIn(const TemporaryFolderIn&) = delete;
    TemporaryFolderIn& operator=(const TemporaryFolderIn&) = delete;

private:
    const testing_support::ScopedEnvironment environment_;
    const String installDir_;
};

} // namespace

class SampleEditorCommands : public SampleEditorWindow {
protected:
    // The reversing editor as the user's external editor; returns the file
    // its edits mark their end in.
    std::string UseReversingEditor()
    {
        const std::string done = scratch / "done";
        const std::string script = scratch / "reverse.sh";
        WriteReversingEditor(script, done);
        GetPreferences().waveEditorAppPath = String(script.c_str());
        return done;
    }

    // The 3,000 values of the zone's sample, as an edit that leaves it alone
    // finds them again.
    std::vector<float> ValuesOf(int32_t z)
    {
        std::vector<float> values;
        for (int32_t f = 0; f < 3000; ++f)
            values.push_back(ValueAt(ZoneOf(z), f));
        return values;
    }

    // A row of edits starts with no mark of an earlier row's edit and no
    // message of it.
    void StartRow(const std::string& done)
    {
        std::filesystem::remove(done);
        messages.clear();
    }
};

TEST_F(SampleEditorCommands, TheMenusOfferWhatTheCurrentLoopAllows)
{
    struct Case {
        const char* what;
        int16_t loop;
        uint8_t mode;
        bool loopEditMode;
        std::vector<MenuRow> view;
        std::vector<MenuRow> command;
    };
    const std::vector<MenuRow> always = {{"restore loops from sample  ", 9, 0}, {"remove DC offset  ", 10, 0},
                                         {"to all selected zones  ", 11, 0}};
    const std::vector<MenuRow> goToSample = {{"go to sample start", 0, 0}, {"go to sample end", 1, 0}};
    auto with = [](std::vector<MenuRow> a, const std::vector<MenuRow>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<MenuRow> search = {{"find loop end (short)  ", 7, 0}, {"find loop end (long)  ", 8, 0}, {"", 0, 0}};
    const std::vector<MenuRow> goToLoop = {{"go to loop start", 2, 0}, {"go to loop end", 3, 0}, {"", 0, 0}};
    ShowEditor();
    for (const Case& c :
         {Case{"no loop", -1, 0, false, goToSample, always},
          Case{"one shot", 0, SampleLoopOneShot, false, goToSample, with(search, always)},
          Case{"sustained", 0, SampleLoopUntilEnd, false, with(goToSample, with(goToLoop, {{"loop edit mode", 4, 2}})),
               with(search, always)},
          Case{"loop edit mode", 0, SampleLoopUntilRelease, true,
               with(goToSample, with(goToLoop, {{"loop edit mode", 4, 1}})), with(search, always)}}) {
        SCOPED_TRACE(c.what);
        const int32_t z = AddZone(5000);
        SetLoop(z, 0, 100, 200, c.mode);
        ZoneOf(z).selectedLoopIdx = c.loop;
        instrument->loopEditMode = c.loopEditMode;
        Use(z);
        std::vector<MenuRow> view = Rows(Ids::ViewMenu);
        for (MenuRow& row : view)
            if (row.text.empty())
                row.id = 0;
        std::vector<MenuRow> command = Rows(Ids::CommandMenu);
        for (MenuRow& row : command)
            if (row.text.empty())
                row.id = 0;
        EXPECT_EQ(view, c.view);
        EXPECT_EQ(command, c.command);
        OV::VGX::PopupMenu* sub = SubMenu(Ids::CommandMenu, Ids::AllZonesItem);
        ASSERT_NE(sub, nullptr);
        std::vector<MenuRow> rows = Rows(*sub);
        rows[4].id = 0;
        EXPECT_EQ(rows, (std::vector<MenuRow>{{"copy current zone's loop settings  ", 13, 0},
                                              {"restore loops from samples  ", 14, 0},
                                              {"adjust loop ends - 1  ", 15, 0},
                                              {"adjust loop ends + 1  ", 16, 0},
                                              {"", 0, 0},
                                              {"DC removal  ", 12, 0}}));
    }
}

TEST_F(SampleEditorCommands, SnapItemsToggleAndSwitchBetweenKinds)
{
    const int32_t z = AddZone(5000);
    ShowEditor();
    struct Step {
        int32_t item;
        int16_t mode;
        uint32_t zeroFlags, valueFlags;
    };
    for (Step s : {Step{5, 1, 1, 2}, Step{5, 0, 2, 2}, Step{6, 2, 2, 1}, Step{5, 1, 1, 2}, Step{6, 2, 2, 1},
                   Step{6, 0, 2, 2}}) {
        Choose(Ids::SnapMenu, s.item);
        EXPECT_EQ(ZoneOf(z).snapMode, s.mode);
        const std::vector<MenuRow> rows = Rows(Ids::SnapMenu);
        EXPECT_EQ(rows, (std::vector<MenuRow>{{"snap loop to zero crossing  ", 5, s.zeroFlags},
                                              {"snap loop to value crossing  ", 6, s.valueFlags}}));
    }
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(SampleEditorCommands, GoToScrollsThePositionToTheMiddleAndLoopEditModeToggles)
{
    const int32_t z = AddZone(200000);
    SetLoop(z, 1, 150000, 20000, SampleLoopUntilEnd);
    ZoneOf(z).selectedLoopIdx = 1;
    ShowEditor();
    WaveFormForm* wave = editor->GetWaveForm();
    ZoneOf(z).zoomScaleX = 16;
    Refresh();
    const int32_t width = editor->GetWaveArea()->GetRect().Width();
    const int32_t viewWidth = wave->GetScrollView().GetViewRect().Width();
    const int32_t content = wave->OV::VGX::Form::GetSize().width;
    struct Case {
        int32_t item;
        int64_t position;
    };
    for (Case c : {Case{2, 150000}, Case{3, 170000}, Case{1, 200000}, Case{0, 0}}) {
        Choose(Ids::ViewMenu, c.item);
        const int64_t wanted = std::min<int64_t>(-c.position / 16 + width / 2, 0);
        const int64_t held = std::max<int64_t>(wanted, -(content - viewWidth));
        EXPECT_EQ(wave->GetScrollView().GetScrollPosition().x, held) << c.item;
    }
    Choose(Ids::ViewMenu, 4);
    EXPECT_TRUE(instrument->loopEditMode);
    Choose(Ids::ViewMenu, 4);
    EXPECT_FALSE(instrument->loopEditMode);
}

TEST_F(SampleEditorCommands, FindLoopEndIsNeverSnappedAndNeedsASustainedLoop)
{
    struct Case {
        uint8_t mode;
        int32_t item;
        int32_t range;
        bool searched;
    };
    ShowEditor();
    for (Case c : {Case{SampleLoopUntilEnd, 7, 3200, true}, Case{SampleLoopUntilRelease, 8, 40000, true},
                   Case{SampleLoopOneShot, 7, 3200, false}, Case{SampleLoopOff, 8, 40000, false}}) {
        const int32_t z = AddZone(60000);
        SetLoop(z, 0, 1000, 1000, c.mode);
        ZoneOf(z).selectedLoopIdx = 0;
        ZoneOf(z).snapMode = 1;
        Use(z);
        const int32_t found = engine->SearchZoneLoop(Address, z, true, true, 0, c.range);
        Choose(Ids::CommandMenu, c.item);
        const SampleLoop& loop = ZoneOf(z).loops[0];
        EXPECT_EQ(ZoneOf(z).snapMode, 1) << "restored";
        if (c.searched) {
            EXPECT_EQ(loop.loopStart + loop.loopLength, found) << int(c.mode);
            EXPECT_EQ(LastUndoAction(), 2);
        } else {
            EXPECT_EQ(loop.loopLength, 1000);
            EXPECT_EQ(UndoSteps(), 0);
        }
    }
}

TEST_F(SampleEditorCommands, LoopCommandsReachTheCurrentOrEverySelectedZone)
{
    const int32_t a = AddZone(5000);
    const int32_t b = AddZone(5000);
    const int32_t c = AddZone(5000);
    ZoneOf(a).selected = ZoneOf(b).selected = true;
    SetLoop(a, 0, 100, 200, SampleLoopUntilEnd);
    ZoneOf(a).loops[0].loopCount = 5;
    SetLoop(a, 1, 300, 400, SampleLoopUntilRelease);
    SetLoop(b, 0, 1000, 2000, SampleLoopOneShot);
    ShowEditor();
    engine->ResetUndoHistory(Address);
    Choose(Ids::CommandMenu, 13);
    EXPECT_EQ(ZoneOf(b).loops[0].mode, SampleLoopUntilEnd);
    EXPECT_EQ(ZoneOf(b).loops[0].loopStart, 1000) << "a loop in use keeps its place";
    EXPECT_EQ(ZoneOf(b).loops[0].loopLength, 2000);
    EXPECT_EQ(ZoneOf(b).loops[0].loopCount, 5);
    EXPECT_EQ(ZoneOf(b).loops[1].loopStart, 300) << "an unused one takes the current zone's";
    EXPECT_EQ(ZoneOf(b).loops[1].mode, SampleLoopUntilRelease);
    EXPECT_EQ(ZoneOf(c).loops[1].mode, SampleLoopOff) << "not selected";
    EXPECT_EQ(LastUndoAction(), 12);

    Choose(Ids::CommandMenu, 16);
    EXPECT_EQ(ZoneOf(a).loops[1].loopLength, 401);
    EXPECT_EQ(ZoneOf(b).loops[1].loopLength, 401);
    EXPECT_EQ(ZoneOf(c).loops[1].mode, SampleLoopOff);
    Choose(Ids::CommandMenu, 15);
    EXPECT_EQ(ZoneOf(a).loops[1].loopLength, 400);
    EXPECT_EQ(UndoSteps(), 3);
    EXPECT_EQ(LastUndoAction(), 12);

    // The loops stored in the files come back: to the current zone alone,
    // then to every selected zone.
    for (int32_t z : {a, b, c}) {
        SampleLoop& stored = ZoneOf(z).sample->fileLoops[0];
        stored.SetDefaults();
        stored.loopStart = 2000;
        stored.loopLength = 1000;
        stored.mode = SampleLoopUntilRelease;
    }
    Choose(Ids::CommandMenu, 9);
    EXPECT_EQ(ZoneOf(a).loops[0].loopStart, 2000);
    EXPECT_EQ(ZoneOf(b).loops[0].loopStart, 1000);
    Choose(Ids::CommandMenu, 14);
    EXPECT_EQ(ZoneOf(b).loops[0].loopStart, 2000);
    EXPECT_NE(ZoneOf(c).loops[0].loopStart, 2000) << "not selected";
    EXPECT_EQ(UndoSteps(), 5);
}

TEST_F(SampleEditorCommands, DcRemovalNeedsOkAndReachesTheCurrentOrEverySelectedZone)
{
    struct Case {
        const char* what;
        int answer;
        int32_t item;
        bool currentChanged, otherChanged;
    };
    ShowEditor();
    for (Case c : {Case{"cancelled", OV::GP::AnswerCancel, 10, false, false},
                   Case{"current zone", OV::GP::AnswerOk, 10, true, false},
                   Case{"selected zones", OV::GP::AnswerOk, 12, true, true}}) {
        SCOPED_TRACE(c.what);
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
            ZoneOf(z).selected = false;
        const int32_t a = AddZone(20000);
        const int32_t b = AddZone(20000);
        ZoneOf(a).selected = ZoneOf(b).selected = true;
        Use(a);
        const float before = FirstValue(ZoneOf(a));
        answer = c.answer;
        Choose(Ids::CommandMenu, c.item);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "WARNING: DC removal is a destructive process and\nwill alter your sample data "
                               "permanently.\n\nremove anyway?");
        EXPECT_EQ(FirstValue(ZoneOf(a)) != before, c.currentChanged);
        EXPECT_EQ(FirstValue(ZoneOf(b)) != before, c.otherChanged);
        EXPECT_EQ(UndoSteps(), 0);
    }
}

TEST_F(SampleEditorCommands, ExternalEditingIsRefusedForContainerAndConvertedSamplesAndWithoutAnEditor)
{
    struct Case {
        const char* what;
        uint8_t inContainer, isVolatile;
        const char* editor;
        bool noTemporaryFolder;
        const char* message;
    };
    // The temporary folder lies in the installation folder, or without one
    // in TMPDIR: below a plain file none can be made.
    const std::string blocker = scratch / "blocker";
    std::ofstream(blocker) << "a file, not a folder";
    const String installDir = GetPreferences().installDir;
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> keptTmp = tmp != nullptr ? std::optional<std::string>(tmp) : std::nullopt;
    auto restoreTemporaryFolder = [&] {
        GetPreferences().installDir = installDir;
        if (keptTmp)
            setenv("TMPDIR", keptTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    };
    ShowEditor();
    for (Case c : {Case{"container", 1, 0, "/bin/true", false, "external editing is not possible for this sample"},
                   Case{"converted", 0, 1, "/bin/true", false, "external editing is not possible for this sample"},
                   Case{"no editor", 0, 0, "", false,
                        "you did not yet configure an external wave editor.\nyou can set an external wave editor in "
                        "the options dialog"},
                   Case{"no temporary folder", 0, 0, "/bin/true", true,
                        "Could not write temporary file!\nMaybe the file is in still use in the editor?"}}) {
        SCOPED_TRACE(c.what);
        const int32_t z = AddZone(5000);
        ZoneOf(z).sample->inContainer = c.inContainer;
        ZoneOf(z).sample->isVolatile = c.isVolatile;
        GetPreferences().waveEditorAppPath = String(c.editor);
        if (c.noTemporaryFolder) {
            GetPreferences().installDir = String((blocker + "/").c_str());
            setenv("TMPDIR", (blocker + "/").c_str(), 1);
        }
        Use(z);
        const float before = FirstValue(ZoneOf(z));
        Click(Ids::ExternalEditorSwitch);
        restoreTemporaryFolder();
        EXPECT_EQ(messages, (std::vector<std::string>{c.message}));
        EXPECT_EQ(FirstValue(ZoneOf(z)), before);
        EXPECT_FALSE(editor->GetWaveForm()->GetNotice()->IsVisible());
    }
}

TEST_F(SampleEditorCommands, TheExternalEditorsChangesComeBackIntoTheZone)
{
    const int32_t z = AddZone(3000, "take one.wav");
    const std::string done = UseReversingEditor();
    ShowEditor();
    std::vector<float> before;
    for (int32_t f = 0; f < 3000; ++f)
        before.push_back(ValueAt(ZoneOf(z), f));
    const Path original = ZoneOf(z).sample->filePath;
    const window::WindowId ours = window->GetHandle();
    // The editor has the focus while it runs; once it is done the user
    // comes back to the wave editor.
    screen->ScriptModalLoop([&] {
        screen->InjectFocus(ours, false);
        AwaitTheEdit(done);
        screen->InjectFocus(ours, true);
    });
    Click(Ids::ExternalEditorSwitch);
    ASSERT_TRUE(std::filesystem::exists(done));
    EXPECT_TRUE(messages.empty());
    const Zone& zone = ZoneOf(z);
    ASSERT_NE(zone.sample, nullptr);
    ASSERT_EQ(zone.sample->frameCount, 3000);
    for (int32_t f = 0; f < 3000; f += 97)
        EXPECT_EQ(ValueAt(zone, f), before[size_t(2999 - f)]) << f;
    EXPECT_TRUE(zone.sample->filePath.Equals(original)) << "the zone keeps the path it was loaded from";
    EXPECT_TRUE(editor->GetWaveForm()->GetNotice()->IsVisible());
    // The copy went to a folder of its own, which is gone again.
    std::ifstream mark(done);
    std::string copy;
    std::getline(mark, copy);
    EXPECT_NE(std::filesystem::path(copy).parent_path(), std::filesystem::path(scratch.Path()));
    EXPECT_EQ(std::filesystem::path(copy).filename(), "take one.wav");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path()));
    // The file the zone came from is untouched.
    EXPECT_TRUE(std::filesystem::exists(scratch / "take one.wav"));
}

// An external edit whose work throws on its way (memory that runs out,
// say) once the editor ran: the edited copy is the user's only record of
// the work, so it stays and one message names it; the zone and the file it
// came from are as they were.
TEST_F(SampleEditorCommands, AnExternalEditThatThrowsOnceTheEditorRanKeepsTheCopyAndNamesIt)
{
    struct EditThrew : std::runtime_error {
        EditThrew() : std::runtime_error("the edit ran out of memory") {}
    };
    const std::string done = UseReversingEditor();
    const int32_t z = AddZone(3000, "take one.wav");
    ShowEditor();
    const std::string original = ReadBytes(scratch / "take one.wav");
    const auto edited = [&] { return std::filesystem::exists(done); };
    struct Case {
        const char* where;
        // Throws once the editor has ended, in the wait for it or not.
        bool inTheWait;
    } cases[] = {{"the wait for the editor", true}, {"the replacement's suspension of the slot", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        StartRow(done);
        // The copy's folder is made in the temporary folder, one of the row's own.
        const std::string temporary = scratch / ("tmp " + std::to_string(&c - cases));
        const TemporaryFolderIn temporaryFolder(temporary);
        const std::vector<float> values = ValuesOf(z);
        const Sample* sample = ZoneOf(z).sample;
        const window::WindowId ours = window->GetHandle();
        screen->ScriptModalLoop([&] {
            screen->InjectFocus(ours, false);
            ASSERT_TRUE(ComesBeforeHang(edited, std::chrono::milliseconds(20)));
            if (c.inTheWait)
                throw EditThrew();
            screen->InjectFocus(ours, true);
        });
        if (!c.inTheWait)
            engine->SetSuspensionStartHook([&] {
                if (edited())
                    throw EditThrew();
            });
        EXPECT_THROW(editor->EditInExternalEditor(), EditThrew);
        engine->SetSuspensionStartHook({});
        ASSERT_TRUE(edited());
        std::ifstream mark(done);
        std::string copy;
        std::getline(mark, copy);
        EXPECT_EQ(std::filesystem::path(copy).parent_path().parent_path(), std::filesystem::path(temporary));
        EXPECT_TRUE(std::filesystem::exists(copy)) << "the edited copy is the user's work";
        EXPECT_EQ(messages, (std::vector<std::string>{"An error broke off the edit's return into the zone,\nso the "
                                                      "edit was not applied. The edited file was kept at\n< " +
                                                      copy + " >"}));
        EXPECT_EQ(ReadBytes(scratch / "take one.wav"), original);
        const Zone& zone = ZoneOf(z);
        EXPECT_EQ(zone.sample, sample);
        for (int32_t f = 0; f < 3000; f += 97)
            EXPECT_EQ(ValueAt(zone, f), values[size_t(f)]) << f;
    }
}

// An external edit that runs out of memory before the editor is started,
// at each allocation in turn: the copy then holds only the sample's own
// data, so its folder goes, and the zone and the file it came from are as
// they were. The rounds end with the first whose editor was started.
TEST_F(SampleEditorCommands, AnExternalEditThatRunsOutOfMemoryBeforeTheEditorStartsLeavesNothing)
{
    const std::string done = UseReversingEditor();
    const int32_t z = AddZone(3000, "take one.wav");
    ShowEditor();
    const std::string original = ReadBytes(scratch / "take one.wav");
    const std::string temporary = scratch / "tmp";
    const TemporaryFolderIn temporaryFolder(temporary);
    const std::vector<float> values = ValuesOf(z);
    const Sample* sample = ZoneOf(z).sample;
    const std::string notWritten = "Could not write temporary file!\nMaybe the file is in still use in the editor?";
    const window::WindowId ours = window->GetHandle();
    screen->ScriptModalLoop([&] {
        screen->InjectFocus(ours, false);
        ASSERT_TRUE(ComesBeforeHang([&] { return std::filesystem::exists(done); }, std::chrono::milliseconds(20)));
        screen->InjectFocus(ours, true);
    });
    long rounds = 0;
    for (;; ++rounds) {
        SCOPED_TRACE(rounds);
        messages.clear();
        bool threw = false;
        FailAllocationAfter(rounds);
        try {
            editor->EditInExternalEditor();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        FailAllocationAfter(-1);
        // A write of the copy that fails says so; a throw before the editor
        // says nothing.
        const bool before = (threw && messages.empty()) || messages == std::vector<std::string>{notWritten};
        if (!before)
            break;
        EXPECT_TRUE(AllocationFailed());
        EXPECT_TRUE(std::filesystem::is_empty(temporary));
        EXPECT_FALSE(std::filesystem::exists(done));
        EXPECT_EQ(ZoneOf(z).sample, sample);
        for (int32_t f = 0; f < 3000; f += 97)
            EXPECT_EQ(ValueAt(ZoneOf(z), f), values[size_t(f)]) << f;
        if (HasFailure())
            return;
    }
    EXPECT_GT(rounds, 0);
    // The editor of the last round was started, and edits the copy.
    ASSERT_TRUE(ComesBeforeHang([&] { return std::filesystem::exists(done); }, std::chrono::milliseconds(20)));
    EXPECT_EQ(ReadBytes(scratch / "take one.wav"), original);
}

// An edited file the loader refuses (the user's editor saved what this
// program cannot play in the zone's group): the zone keeps its sample, and
// the copy stays where the user is told, after the loader's own question
// about the file's fault, which is not told again.
TEST_F(SampleEditorCommands, AnEditedFileThatDoesNotLoadIsKeptAndNamed)
{
    struct Case {
        const char* what;
        // What the editor makes of the copy, in place.
        const char* edit;
        // The loader's question, which names the fault.
        const char* question;
    } cases[] = {{"no audio file", "echo 'not a sound' > \"$1\"",
                  "ERROR: could not load sample (unsupported format)\n\ntake one.wav\n\nContinue loading?"},
                 {"four channels for a stereo group", "sox \"$1\" -c 4 \"$1.r.wav\" && mv \"$1.r.wav\" \"$1\"",
                  "ERROR: could not load sample (wrong number of channels for this group)\n\ntake one.wav\n\n"
                  "Continue loading?"}};
    // The editor's questions show as message boxes do.
    struct Asking : GuiServices {
        bool AskYesNo(const char* question) override
        {
            messages.push_back(question);
            return false;
        }
    } asking;
    struct Attached {
        Engine& engine;
        GuiServices* const kept = engine.guiServices;
        ~Attached() { engine.guiServices = kept; }
    } attached{*engine};
    engine->guiServices = &asking;
    const std::string done = scratch / "done";
    const std::string script = scratch / "spoil.sh";
    const int32_t z = AddZone(3000, "take one.wav");
    ShowEditor();
    const std::string original = ReadBytes(scratch / "take one.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartRow(done);
        const std::string temporary = scratch / ("tmp " + std::to_string(&c - cases));
        const TemporaryFolderIn temporaryFolder(temporary);
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n" << c.edit << " && echo \"$1\" > '" << done << "'\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        GetPreferences().waveEditorAppPath = String(script.c_str());
        const std::vector<float> values = ValuesOf(z);
        const Sample* sample = ZoneOf(z).sample;
        const window::WindowId ours = window->GetHandle();
        screen->ScriptModalLoop([&] {
            screen->InjectFocus(ours, false);
            ASSERT_TRUE(ComesBeforeHang([&] { return std::filesystem::exists(done); }, std::chrono::milliseconds(20)));
            screen->InjectFocus(ours, true);
        });
        Click(Ids::ExternalEditorSwitch);
        ASSERT_TRUE(std::filesystem::exists(done));
        std::ifstream mark(done);
        std::string copy;
        std::getline(mark, copy);
        EXPECT_EQ(messages, (std::vector<std::string>{c.question, "The edited file could not be loaded back into the "
                                                                 "zone,\nso the edit was not applied. The edited "
                                                                 "file was kept at\n< " +
                                                                     copy + " >"}));
        EXPECT_TRUE(std::filesystem::exists(copy)) << "the edited copy is the user's work";
        EXPECT_EQ(ReadBytes(scratch / "take one.wav"), original);
        const Zone& zone = ZoneOf(z);
        EXPECT_EQ(zone.sample, sample);
        for (int32_t f = 0; f < 3000; f += 97)
            EXPECT_EQ(ValueAt(zone, f), values[size_t(f)]) << f;
        std::filesystem::remove_all(std::filesystem::path(copy).parent_path());
    }
}

// A load on another thread (the host's state, a script's patch) may
// replace the instrument while the editor runs: the edit goes back into
// the zone at the same place only when it plays the file the edit was made
// from, and its copy goes then. Otherwise nothing says the sample was
// updated: the user is told why and where the edited copy was kept.
TEST_F(SampleEditorCommands, AnEditWhileALoadReplacedTheInstrumentGoesOnlyIntoAZoneOfTheSameFile)
{
    const std::string done = UseReversingEditor();
    for (const bool sameFile : {false, true}) {
        SCOPED_TRACE(sameFile ? "the same file loaded" : "another file loaded");
        std::filesystem::remove(done);
        auto loadAnew = [this] {
            engine->rack.RemoveInstrument(Address, false);
            instrument = AddInstrument(*engine, Address);
            instrument->EnsureGroup();
        };
        loadAnew();
        const int32_t z = AddZone(3000, "take one.wav");
        ShowEditor();
        std::vector<float> before;
        for (int32_t f = 0; f < 3000; ++f)
            before.push_back(ValueAt(ZoneOf(z), f));
        const window::WindowId ours = window->GetHandle();
        int32_t loaded = -1;
        screen->ScriptModalLoop([&] {
            screen->InjectFocus(ours, false);
            AwaitTheEdit(done);
            loadAnew();
            loaded = AddZone(3000, sameFile ? "take one.wav" : "take two.wav");
            screen->InjectFocus(ours, true);
        });
        Click(Ids::ExternalEditorSwitch);
        ASSERT_TRUE(std::filesystem::exists(done));
        ASSERT_EQ(loaded, z) << "the loaded zone takes the edited one's place";
        const Zone& zone = ZoneOf(z);
        ASSERT_NE(zone.sample, nullptr);
        ASSERT_EQ(zone.sample->frameCount, 3000);
        for (int32_t f = 0; f < 3000; f += 97)
            EXPECT_EQ(ValueAt(zone, f), before[size_t(sameFile ? 2999 - f : f)]) << f;
        std::ifstream mark(done);
        std::string copy;
        std::getline(mark, copy);
        const std::filesystem::path copyFolder = std::filesystem::path(copy).parent_path();
        EXPECT_EQ(editor->GetWaveForm()->GetNotice()->IsVisible(), sameFile);
        if (sameFile) {
            EXPECT_TRUE(messages.empty());
            EXPECT_FALSE(std::filesystem::exists(copyFolder));
        } else {
            EXPECT_EQ(messages, (std::vector<std::string>{"The instrument was changed while the sample was being "
                                                          "edited,\nso the edit was not applied. The edited file "
                                                          "was kept at\n< " +
                                                          copy + " >"}));
            EXPECT_TRUE(std::filesystem::exists(copy)) << "the edited copy is the user's work";
            std::filesystem::remove_all(copyFolder);
        }
        messages.clear();
        window->Close();
        window->GetManager()->RemoveAllForms();
        window.reset();
        editor = nullptr;
        owned.reset();
    }
}

TEST_F(SampleEditorCommands, AStreamedSampleIsEditedInPlaceWithItsSlotSuspendedAndLoadedAgain)
{
    // As with the streaming library loaded: a streaming group keeps only
    // the preload region of a sample in memory.
    struct StreamingScope {
        const bool kept = SampleStreamingAvailable;
        StreamingScope() { SampleStreamingAvailable = true; }
        ~StreamingScope() { SampleStreamingAvailable = kept; }
    } streaming;
    instrument->groups[0]->playbackMode.type = PlaybackStreaming;
    instrument->dfdChannelPreloadSize = 60000;
    const int32_t frames = 200000;
    const int32_t z = AddZone(frames, "streamed take.wav");
    ASSERT_NE(ZoneOf(z).sample->streamed, 0);
    const std::string done = UseReversingEditor();
    ShowEditor();
    // The file repeats a ramp of 50 frames, so the first 50 frames of the
    // reversed file are the first 50 of the original backwards.
    std::vector<float> before;
    for (int32_t f = 0; f < 50; ++f)
        before.push_back(ValueAt(ZoneOf(z), f));
    const Sample* old = ZoneOf(z).sample;
    const window::WindowId ours = window->GetHandle();
    int32_t suspendedWhileEditing = -1;
    screen->ScriptModalLoop([&] {
        suspendedWhileEditing = engine->rack.GetSlot(Address / InstrumentRack::ProgramCount)->suspendCount;
        screen->InjectFocus(ours, false);
        AwaitTheEdit(done);
        screen->InjectFocus(ours, true);
    });
    Click(Ids::ExternalEditorSwitch);
    ASSERT_TRUE(std::filesystem::exists(done));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(suspendedWhileEditing, 1) << "nothing reads the file while the editor has it";
    EXPECT_EQ(engine->rack.GetSlot(Address / InstrumentRack::ProgramCount)->suspendCount, 0) << "resumed";
    std::ifstream mark(done);
    std::string edited;
    std::getline(mark, edited);
    EXPECT_EQ(edited, scratch / "streamed take.wav") << "the sample's own file, edited in place";
    const Zone& zone = ZoneOf(z);
    ASSERT_NE(zone.sample, nullptr);
    EXPECT_NE(zone.sample, old) << "loaded again";
    EXPECT_NE(zone.sample->streamed, 0);
    ASSERT_EQ(zone.sample->frameCount, frames);
    for (int32_t f = 0; f < 50; ++f)
        EXPECT_EQ(ValueAt(zone, f), before[size_t(49 - f)]) << f;
    EXPECT_TRUE(editor->GetWaveForm()->GetNotice()->IsVisible());
}

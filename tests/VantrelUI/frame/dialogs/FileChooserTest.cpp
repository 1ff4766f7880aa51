// The frame's file and folder choosers on the headless window system: a
// scripted user clicks rows, types names and presses Return in them, and
// the request carries what that chose.
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/dialogs/FileChooser.h"
#include "VantrelUI/frame/dialogs/FileChooserModel.h"
#include "resources/ModuleResources.h"
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Where the chooser's controls are, in its form.
constexpr int32_t RowX = 100, FileRowX = 300, RowTop = 36, RowHeight = 20;
// A point inside the name field. A click here gives the field the keyboard, so that the keys sent
// next land in it.
constexpr int32_t NameX = 300, NameY = 319;
// Points on the two buttons. Cancel sits in OK's row, so its clicks pair CancelX with OkY.
constexpr int32_t OkX = 415, OkY = 350, CancelX = 500;
// The save panel below the 376 pixels of the chooser.
constexpr int32_t PanelTop = 376;

// The middle of a list row, counted from 0: row 0 is at 36 + 0 + 10 = 46, row 1 at 36 + 20 + 10 =
// 66. The folder list and the file list share these heights and differ only in x.
int32_t RowY(int index) { return RowTop + index * RowHeight + RowHeight / 2; }

// A path marked as a folder, whose native text then ends in a slash. That is why the folder
// results below are compared with root + "/" and not with root.
Path FolderPath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    path.MakeFolder();
    return path;
}

// The rows' texts in the order of the rows, so that comparing them checks the sorting as well as
// the choice of files.
std::vector<std::string> Texts(const std::vector<ChooserRow>& rows)
{
    std::vector<std::string> texts;
    for (const ChooserRow& row : rows)
        texts.push_back(row.text);
    return texts;
}

} // namespace

// Each test gets a fresh folder tree and runs the chooser through Run, which queues the user's
// steps before the modal loop starts. The save preferences are shared by the whole process, so
// they are noted before the test and put back after it.
class FileChoosers : public DialogScreen {
protected:
    void SetUp() override
    {
        DialogScreen::SetUp();
        // One level below the scratch folder, so that going up from root still lands in a folder
        // the test owns.
        root = scratch.Path() + "/patches";
        std::filesystem::create_directories(root + "/sub/deeper");
        std::filesystem::create_directories(root + "/Wavs");
        // Mixed cases and extensions, so that each mode's filter has something to take and
        // something to leave. The hidden file must turn up in no list, not even in that of mode 6,
        // which shows the rest.
        for (const char* name : {"a.wav", "b.txt", "C.AIF", "song.vqi", "multi.vqm", ".hidden.wav"})
            std::ofstream(root + "/" + name) << "x";
        savedMode = GetPreferences().saveDlgMode;
        savedAbsolute = GetPreferences().saveDlgAbsolutePaths;
    }
    void TearDown() override
    {
        // A chooser run without keepPreferences writes the user's choice into the preferences.
        // Without this, one test's save mode would leak into the next.
        GetPreferences().saveDlgMode = savedMode;
        GetPreferences().saveDlgAbsolutePaths = savedAbsolute;
        DialogScreen::TearDown();
    }
    // Runs the request with one scripted step on the chooser's form.
    // A second step runs a box the chooser opens.
    bool Run(FileDialogRequest& request, const std::function<void(window::WindowId)>& step,
             Path suggested = Path(), const std::function<void(window::WindowId)>& nested = {})
    {
        // Scripts are taken in the order they are queued, one for each modal loop: the chooser's
        // first, then that of the box it opens. The focused window is asked for inside the script,
        // because the dialog does not exist yet when the script is queued. A script that no loop
        // takes stays queued for a later dialog, so pass nested only when a second box will open.
        screen->ScriptModalLoop([&] { step(screen->Focused()); });
        if (nested)
            screen->ScriptModalLoop([&] { nested(screen->Focused()); });
        return request.Run(suggested);
    }
    // The question's first button, Yes: two buttons of 80 with 8 between,
    // centred, 16 above the bottom.
    void ClickYes(window::WindowId box)
    {
        // 168 is 80 + 8 + 80, the width of both buttons with their gap, and 40 more reaches the
        // middle of the first. 28 is the 16 pixels of margin and half of a button 24 high.
        window::Rect area = screen->GetGeometry(box);
        Click(box, (area.Width() - 168) / 2 + 40, area.Height() - 28);
    }
    // Adds the name to what the field holds, as nothing is erased here. Tests that replace a text
    // send their own Backspaces first.
    void TypeName(window::WindowId id, const std::string& name)
    {
        Click(id, NameX, NameY);
        Type(id, name);
    }

    ScratchFolder scratch;
    std::string root;
    // The preferences as SetUp found them, for TearDown to put back.
    int32_t savedMode = 0;
    bool savedAbsolute = false;
};

TEST_F(FileChoosers, TheListsShowSubFoldersAndTheFilesOfTheModesFilter)
{
    // Programs are files with their execute permission, whatever their name.
    for (const char* name : {"tool.exe", "editor"})
        std::ofstream(root + "/" + name) << "x";
    // Only "editor" becomes executable. Mode 17 must therefore list it without an extension and
    // leave out tool.exe, which has the name of a program but not the permission.
    std::filesystem::permissions(root + "/editor", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    struct Case {
        int32_t mode;
        std::vector<std::string> files;
    };
    // The same tree under each mode's filter. Mode 6 lists every file that is not hidden, while
    // modes 18 and 20 list none. The sub-folders are expected to be the same in all modes.
    const Case cases[] = {
        {16, {"a.wav", "C.AIF"}},
        {15, {"multi.vqm", "song.vqi"}},
        {12, {"song.vqi"}},
        {17, {"editor"}},
        {18, {}},
        {6, {"a.wav", "b.txt", "C.AIF", "editor", "multi.vqm", "song.vqi", "tool.exe"}},
        {20, {}},
    };
    for (const Case& c : cases) {
        FileChooserModel model(c.mode);
        ASSERT_TRUE(model.Enter(FolderPath(root))) << c.mode;
        EXPECT_EQ(Texts(model.GetFolders()), (std::vector<std::string>{"sub", "Wavs"})) << c.mode;
        EXPECT_EQ(Texts(model.GetFiles()), c.files) << c.mode;
        for (const ChooserRow& row : model.GetFiles())
            EXPECT_EQ(row.path.ToNativeText(), root + "/" + row.text) << "rows keep their paths";
    }
    // Filter 1 of the sample mode narrows the list to .wav files. An index out of range, such as
    // 9, is ignored and leaves filter 1 in force.
    FileChooserModel samples(16);
    ASSERT_TRUE(samples.Enter(FolderPath(root)));
    samples.SetFilter(1);
    EXPECT_EQ(Texts(samples.GetFiles()), (std::vector<std::string>{"a.wav"}));
    samples.SetFilter(9);
    EXPECT_EQ(samples.GetFilter(), 1);
    // Entering a folder that does not exist fails and leaves the model where it was, so a caller
    // can go on with the old folder.
    EXPECT_FALSE(samples.Enter(FolderPath(root + "/none")));
    EXPECT_EQ(samples.GetFolder().ToNativeText(), root + "/");
}

TEST_F(FileChoosers, TypedNamesStandForPathsByTheModesRules)
{
    // One typed text and the two answers the model gives for it: the path it chooses and the
    // folder it opens instead. Where a folder opens, nothing is chosen.
    struct Case {
        int32_t mode;
        const char* typed;
        std::string chosen; // "" when refused
        // The folder the chooser opens instead of choosing.
        std::string opens = "";
    };
    // The saving modes add their extension when the name lacks it, without regard to case: in mode
    // 2 "new" becomes new.vqi, but "new.VQI" stays as typed. Mode 6 adds none. A name in a folder
    // that does not exist is refused even for saving. Mode 20 chooses folders, so "sub" is its
    // answer and not a folder to open, and an empty name stands for the current folder.
    const Case cases[] = {
        {16, "a.wav", root + "/a.wav"},
        {16, "missing.wav", ""},
        {16, "", ""},
        {16, "sub/../a.wav", root + "/a.wav"},
        {16, "sub", "", root + "/sub/"},
        {16, "sub/", "", root + "/sub/"},
        {16, "..", "", scratch.Path() + "/"},
        {2, "new", root + "/new.vqi"},
        {2, "new.VQI", root + "/new.VQI"},
        {2, "sub", "", root + "/sub/"},
        {2, "none/new", ""},
        {9, "take", root + "/take.mid"},
        {6, "plain", root + "/plain"},
        {6, "none/plain", ""},
        {6, "Wavs", "", root + "/Wavs/"},
        {4, "sub/inner", root + "/sub/inner.vqm"},
        {20, "", root + "/"},
        {20, "sub", root + "/sub/"},
        {20, "none", ""},
        {20, "a.wav", ""},
    };
    // A new model for each case, so that no case starts from a state the last one left.
    for (const Case& c : cases) {
        FileChooserModel model(c.mode);
        ASSERT_TRUE(model.Enter(FolderPath(root)));
        Path chosen = model.Resolve(c.typed);
        EXPECT_EQ(chosen.IsEmpty() ? std::string() : chosen.ToNativeText(), c.chosen) << c.mode << " " << c.typed;
        Path opens = model.TypedFolder(c.typed);
        EXPECT_EQ(opens.IsEmpty() ? std::string() : opens.ToNativeText(), c.opens) << c.mode << " " << c.typed;
    }
}

TEST_F(FileChoosers, RowsSortWithoutRegardToCaseTiesByTheirBytes)
{
    std::string folder = root + "/sorted";
    std::filesystem::create_directories(folder);
    // Names that differ only in case need a file system that tells them apart. The bare "a" has no
    // extension, so the test uses mode 6, which does not filter by one.
    for (const char* name : {"b.wav", "B.wav", "a.wav", "_x.wav", "Z.wav", "ab.wav", "A.wav", "a"})
        std::ofstream(folder + "/" + name) << "x";
    for (const char* name : {"beta", "Alpha", "alpha", "Gamma"})
        std::filesystem::create_directories(folder + "/" + name);
    FileChooserModel model(6);
    ASSERT_TRUE(model.Enter(FolderPath(folder)));
    // The underscore shows which way case is folded. Its code 0x5F lies after "Z" (0x5A) but
    // before "a" (0x61), so "_x.wav" comes last only if letters compare as capitals. "A.wav" and
    // "a.wav" are then equal, and their bytes decide: 0x41 goes before 0x61.
    EXPECT_EQ(Texts(model.GetFiles()),
              (std::vector<std::string>{"a", "A.wav", "a.wav", "ab.wav", "B.wav", "b.wav", "Z.wav", "_x.wav"}));
    EXPECT_EQ(Texts(model.GetFolders()), (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma"}));
}

TEST_F(FileChoosers, TheFolderBrowserStaysUnderItsRoot)
{
    FileChooserModel model(FileDialogRequest::FolderBrowser);
    // From here on the model refuses every way out of this folder: entering a folder above it, Up,
    // a typed ".." and a typed absolute path.
    model.SetRoot(FolderPath(root + "/sub"));
    EXPECT_FALSE(model.Enter(FolderPath(root))) << "above the root";
    ASSERT_TRUE(model.Enter(FolderPath(root + "/sub/deeper")));
    EXPECT_TRUE(model.Up());
    EXPECT_EQ(model.GetFolder().ToNativeText(), root + "/sub/");
    // On the root Up reports false and the folder stays, which is how a caller can tell that
    // nothing moved.
    EXPECT_FALSE(model.Up());
    EXPECT_EQ(model.GetFolder().ToNativeText(), root + "/sub/");
    EXPECT_TRUE(model.Resolve("..").IsEmpty());
    EXPECT_TRUE(model.Resolve(root).IsEmpty());
    EXPECT_EQ(model.Resolve("deeper").ToNativeText(), root + "/sub/deeper/");

    // A browser of its own: Up stays on the root, OK chooses it.
    screen->ScriptModalLoop([&] {
        // BrowseForFolder makes and runs its own request, so the script is queued by hand here
        // instead of through Run.
        window::WindowId id = screen->Focused();
        Click(id, 500, 18); // Up
        Click(id, OkX, OkY);
    });
    EXPECT_EQ(FileDialogRequest::BrowseForFolder(0, FolderPath(root + "/sub")).ToNativeText(), root + "/sub/");

    // Without a root the folder browser goes up freely.
    FileDialogRequest free(FileDialogRequest::FolderBrowser);
    // The same two clicks as in the rooted browser. Here Up leaves "sub", so OK gives its parent.
    free.SetInitialFolder(FolderPath(root + "/sub"));
    EXPECT_TRUE(Run(free, [&](window::WindowId id) {
        Click(id, 500, 18);
        Click(id, OkX, OkY);
    }));
    EXPECT_EQ(free.result.ToNativeText(), root + "/");
}

TEST_F(FileChoosers, AScriptedUserChoosesByRowsNamesAndButtons)
{
    // A file row puts its name into the field; OK takes it.
    FileDialogRequest open(16);
    open.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(open, [&](window::WindowId id) {
        Click(id, FileRowX, RowY(0));
        Click(id, OkX, OkY);
    }));
    EXPECT_EQ(open.result.ToNativeText(), root + "/a.wav");

    // A missing name is refused; Escape then cancels.
    FileDialogRequest missing(16);
    missing.SetInitialFolder(FolderPath(root));
    // The count goes up when a headless loop runs out of script with its dialog still open. An
    // unchanged count shows that the user's Escape closed the chooser, not the end of the script.
    int failed = screen->FailedModalLoops();
    EXPECT_FALSE(Run(missing, [&](window::WindowId id) {
        TypeName(id, "gone.wav");
        Key(id, ReturnKeycode, ReturnKeysym);
        EXPECT_NE(screen->Focused(), 0u) << "still open";
        Key(id, EscapeKeycode, EscapeKeysym);
        Key(id, EscapeKeycode, EscapeKeysym);
    }));
    EXPECT_EQ(screen->FailedModalLoops(), failed);
    EXPECT_TRUE(missing.result.IsEmpty());

    // The suggested file's folder and name; saving over it asks first.
    Path suggested;
    suggested.SetFromNativeText((root + "/song.vqi").c_str());
    // Return in the chooser opens the question, and the nested script answers it while that key
    // press is still being handled. The step then goes on with Escape, which cancels the chooser
    // that No left open, so Run gives false.
    FileDialogRequest refused(7);
    // The question's default, No, keeps the chooser open.
    EXPECT_FALSE(Run(
        refused,
        [&](window::WindowId id) {
            Key(id, ReturnKeycode, ReturnKeysym);
            Key(id, EscapeKeycode, EscapeKeysym);
        },
        suggested, [&](window::WindowId box) { Key(box, ReturnKeycode, ReturnKeysym); }));
    FileDialogRequest replaced(7);
    EXPECT_TRUE(Run(
        replaced, [&](window::WindowId id) { Key(id, ReturnKeycode, ReturnKeysym); }, suggested,
        [&](window::WindowId box) { ClickYes(box); }));
    EXPECT_EQ(replaced.result.ToNativeText(), root + "/song.vqi");

    // A folder row opens its folder; the name typed there is saved with the
    // mode's extension.
    FileDialogRequest here(7);
    // The nearest folder that exists.
    here.SetInitialFolder(FolderPath(root + "/none/at/all"));
    // The chooser starts in root, the nearest folder above the missing one. Row 0 there is "sub",
    // so "take" is saved inside it.
    EXPECT_TRUE(Run(here, [&](window::WindowId id) {
        Click(id, RowX, RowY(0));
        TypeName(id, "take");
        Key(id, ReturnKeycode, ReturnKeysym);
    }));
    EXPECT_EQ(here.result.ToNativeText(), root + "/sub/take.vqi") << "the nearest folder that exists";

    // The folder chooser: the sub-folder's row, then OK.
    FileDialogRequest folder(FileDialogRequest::FolderBrowser);
    folder.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(folder, [&](window::WindowId id) {
        // Row 1 is "Wavs", as "sub" sorts before it. Clicking the row opens the folder and OK then
        // takes the folder that is open.
        Click(id, RowX, RowY(1));
        Click(id, OkX, OkY);
    }));
    EXPECT_EQ(folder.result.ToNativeText(), root + "/Wavs/");

    FileDialogRequest cancelled(FileDialogRequest::FolderBrowser);
    EXPECT_FALSE(Run(cancelled, [&](window::WindowId id) { Click(id, CancelX, OkY); }));
    EXPECT_TRUE(cancelled.result.IsEmpty());
}

TEST_F(FileChoosers, AnUnscriptedChooserChoosesNothing)
{
    // No script is queued, so the headless loop has no user to end it. The chooser must then count
    // as cancelled, with an empty result, instead of hanging or choosing something.
    FileDialogRequest request(16);
    request.SetInitialFolder(FolderPath(root));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(request.Run(Path()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(request.result.IsEmpty());
}

TEST_F(FileChoosers, TheSavePanelSetsTheSaveModeAndTheSampleFolder)
{
    // Known values, set before ApplySavePreferences copies them into the request. The click on
    // another mode is then a real change, both in the request and in the preferences.
    GetPreferences().saveDlgMode = SavePatchOnly;
    GetPreferences().saveDlgAbsolutePaths = false;
    FileDialogRequest request(2);
    request.ApplySavePreferences();
    request.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(request, [&](window::WindowId id) {
        // The toggle's box, left of its caption. The caption's band starts 58 below the panel's
        // top and is 18 high, so its middle is at 58 + 9 = 67.
        Click(id, 26, PanelTop + 67); // patch + samples
        // The sub-folder field's end: Backspace over "<use default>".
        Click(id, 495, PanelTop + 39);
        // "<use default>" has 13 characters, so 20 Backspaces empty the field with some to spare.
        // Further ones on an empty field change nothing.
        for (int i = 0; i < 20; ++i)
            Key(id, 22, 0xFF08);
        Type(id, "Samples");
        TypeName(id, "kit");
        Key(id, ReturnKeycode, ReturnKeysym);
    }));
    EXPECT_EQ(request.result.ToNativeText(), root + "/kit.vqi");
    EXPECT_EQ(request.saveMode, SavePatchAndSamples);
    EXPECT_EQ(request.sampleFolder.ToNativeText(), root + "/Samples/");
    EXPECT_EQ(GetPreferences().saveDlgMode, SavePatchAndSamples) << "the choice is remembered";

    // Force patch only, kept preferences: monolith cannot be chosen and the
    // preference stays.
    FileDialogRequest forced(4);
    // This loads patch + samples, which the first chooser left in the preferences. forcePatchOnly
    // must win over it in the result, and keepPreferences must keep the forced mode from being
    // written back.
    forced.ApplySavePreferences();
    forced.forcePatchOnly = true;
    forced.keepPreferences = true;
    forced.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(forced, [&](window::WindowId id) {
        Click(id, 26, PanelTop + 95); // monolith, disabled
        TypeName(id, "m");
        Click(id, OkX, OkY);
    }));
    EXPECT_EQ(forced.result.ToNativeText(), root + "/m.vqm");
    EXPECT_EQ(forced.saveMode, SavePatchOnly);
    EXPECT_TRUE(forced.sampleFolder.IsEmpty()) << "<use default>";
    EXPECT_EQ(GetPreferences().saveDlgMode, SavePatchAndSamples);

    // "..." browses for the sample folder from the chooser's folder; the
    // field shows it relative to there.
    FileDialogRequest browsed(2);
    browsed.saveMode = SavePatchAndSamples;
    browsed.SetInitialFolder(FolderPath(root));
    window::WindowId chooserWindow = 0;
    EXPECT_TRUE(Run(
        browsed,
        [&](window::WindowId id) {
            // The id passed in is the focused form. The browser's parent is the chooser's top
            // window, so that one is noted here for the nested script to compare.
            chooserWindow = screen->Topmost();
            // This click returns only when the folder browser has closed. The name is therefore
            // typed after the sample folder has been chosen.
            Click(id, 522, PanelTop + 39);
            TypeName(id, "drums");
            Key(id, ReturnKeycode, ReturnKeysym);
        },
        Path(),
        [&](window::WindowId folders) {
            EXPECT_EQ(screen->GetParent(screen->Topmost()), chooserWindow) << "the browser belongs to the chooser";
            Click(folders, RowX, RowY(1));
            Click(folders, OkX, OkY);
        }));
    EXPECT_EQ(browsed.result.ToNativeText(), root + "/drums.vqi");
    EXPECT_EQ(browsed.sampleFolder.ToNativeText(), root + "/Wavs/");

    // A name typed with a sub-folder: the samples' folder still counts
    // from the folder the chooser is in.
    FileDialogRequest deeper(2);
    // Set straight on the request, without ApplySavePreferences, so this case does not depend on
    // what the choosers above left in the preferences.
    deeper.saveMode = SavePatchAndSamples;
    deeper.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(deeper, [&](window::WindowId id) {
        Click(id, 495, PanelTop + 39);
        for (int i = 0; i < 20; ++i)
            Key(id, 22, 0xFF08);
        Type(id, "Samples");
        // The sub-folder moves only the instrument. The relative "Samples" becomes root/Samples,
        // not root/sub/Samples.
        TypeName(id, "sub/kit");
        Key(id, ReturnKeycode, ReturnKeysym);
    }));
    EXPECT_EQ(deeper.result.ToNativeText(), root + "/sub/kit.vqi");
    EXPECT_EQ(deeper.sampleFolder.ToNativeText(), root + "/Samples/");

    // Without the panel nothing below the chooser answers.
    FileDialogRequest plain(2);
    plain.noSavePanel = true;
    plain.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(plain, [&](window::WindowId id) {
        TypeName(id, "p");
        Key(id, ReturnKeycode, ReturnKeysym);
    }));
    EXPECT_EQ(plain.result.ToNativeText(), root + "/p.vqi");
}

TEST_F(FileChoosers, AClickedRowIsChosenByItsOwnPath)
{
    // "ł" has no Windows-1252 form: the rows show "_" in its place.
    std::string odd = root + "/odd";
    std::filesystem::create_directories(odd);
    // Both files show "_" for their first letter and differ in extension, so each mode used below
    // lists just one of them, in row 0.
    for (const char* name : {"\xC5\x82.wav", "\xC5\x82.vqi"})
        std::ofstream(odd + "/" + name) << "x";
    FileChooserModel model(16);
    ASSERT_TRUE(model.Enter(FolderPath(odd)));
    // The row's text alone could not lead back to the file, as no "_.wav" exists on the disk. The
    // row's own path has to be what the chooser returns.
    ASSERT_EQ(Texts(model.GetFiles()), (std::vector<std::string>{"_.wav"}));

    struct Case {
        int32_t mode;
        // Typed over the row's name after the click; "" for none.
        const char* retyped;
        std::string chosen;
    };
    // An untouched row gives the file's real name. Once the user types over it, the typed name
    // counts and the clicked row's path must no longer be used.
    const Case cases[] = {
        {16, "", odd + "/\xC5\x82.wav"},
        {2, "", odd + "/\xC5\x82.vqi"},
        {2, "new", odd + "/new.vqi"},
    };
    for (const Case& c : cases) {
        FileDialogRequest request(c.mode);
        request.SetInitialFolder(FolderPath(odd));
        // Saving over the clicked file opens the question, which needs its own script. new.vqi
        // does not exist yet, so no question comes, and a script queued for it would be left over.
        bool replaces = c.mode == 2 && *c.retyped == '\0';
        std::function<void(window::WindowId)> question;
        if (replaces)
            question = [&](window::WindowId box) { ClickYes(box); };
        EXPECT_TRUE(Run(
            request,
            [&](window::WindowId id) {
                Click(id, FileRowX, RowY(0));
                if (*c.retyped != '\0') {
                    // The right end of the field, so that the caret stands after the last
                    // character. The ten Backspaces then cover the five characters of "_.vqi".
                    Click(id, 530, NameY);
                    for (int i = 0; i < 10; ++i)
                        Key(id, 22, 0xFF08);
                    Type(id, c.retyped);
                }
                Key(id, ReturnKeycode, ReturnKeysym);
            },
            Path(), question))
            << c.mode << " " << c.retyped;
        EXPECT_EQ(request.result.ToNativeText(), c.chosen) << c.mode << " " << c.retyped;
    }
}

TEST_F(FileChoosers, ANameOfAFolderOpensIt)
{
    // The one file in "Wavs", so that row 0 there is certain to be it.
    std::ofstream(root + "/Wavs/loop.wav") << "x";
    FileDialogRequest open(16);
    open.SetInitialFolder(FolderPath(root));
    // Return on a folder's name opens the folder and keeps the chooser running. The row clicked
    // next already belongs to the new folder's list.
    EXPECT_TRUE(Run(open, [&](window::WindowId id) {
        TypeName(id, "Wavs");
        Key(id, ReturnKeycode, ReturnKeysym);
        Click(id, FileRowX, RowY(0));
        Click(id, OkX, OkY);
    }));
    EXPECT_EQ(open.result.ToNativeText(), root + "/Wavs/loop.wav");

    // The field is emptied for the name in the folder opened.
    FileDialogRequest save(6);
    save.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(save, [&](window::WindowId id) {
        TypeName(id, "sub");
        Key(id, ReturnKeycode, ReturnKeysym);
        TypeName(id, "take");
        Key(id, ReturnKeycode, ReturnKeysym);
    }));
    EXPECT_EQ(save.result.ToNativeText(), root + "/sub/take");
}

TEST_F(FileChoosers, TheFolderBrowserIgnoresTheSuggestedFile)
{
    // Points HOME at another folder for as long as the object lives. The destructor puts it back
    // however the test ends, so later tests see the old value.
    struct Home {
        explicit Home(const std::string& folder)
        {
            const char* old = std::getenv("HOME");
            had = old != nullptr;
            // Copied before setenv, because the text getenv returns may change or go away when the
            // variable is set. had keeps an unset HOME apart from an empty one, so that the
            // destructor can unset it again.
            saved = had ? old : "";
            setenv("HOME", folder.c_str(), 1);
        }
        ~Home()
        {
            if (had)
                setenv("HOME", saved.c_str(), 1);
            else
                unsetenv("HOME");
        }
        bool had;
        std::string saved;
    };
    std::string home = scratch.Path() + "/home";
    std::filesystem::create_directories(home);
    Home scoped(home);
    Path suggested;
    suggested.SetFromNativeText((root + "/song.vqi").c_str());
    // No initial folder is set, so the browser has only the suggested file and HOME to start from.
    // The file lies in root and HOME elsewhere, so the folder OK returns tells which one was used.
    FileDialogRequest folder(FileDialogRequest::FolderBrowser);
    EXPECT_TRUE(Run(folder, [&](window::WindowId id) { Click(id, OkX, OkY); }, suggested));
    EXPECT_EQ(folder.result.ToNativeText(), home + "/") << "not the suggested file's folder";
}

TEST_F(FileChoosers, TheChooserHasATitleAndBelongsToItsOwner)
{
    struct Case {
        int32_t mode;
        const char* title;
        const char* shown;
    };
    // An empty title falls back to the one for the mode, and a title given by the caller replaces
    // it, as the last case shows for mode 12.
    const Case cases[] = {
        {12, "", "Open"},
        {18, "", "Open"},
        {6, "", "Save"},
        {19, "", "Save"},
        {2, "", "Save Instrument"},
        {16, "", "Locate Sample"},
        {FileDialogRequest::FolderBrowser, "", "select folder"},
        {12, "Load Picture", "Load Picture"},
    };
    for (const Case& c : cases) {
        FileDialogRequest request(c.mode);
        request.title = String(c.title);
        request.SetInitialFolder(FolderPath(root));
        // Filled in while the chooser is open, since its window can no longer be asked once Run
        // returns.
        std::string seen;
        EXPECT_FALSE(Run(request, [&](window::WindowId id) {
            seen = screen->GetTitle(screen->Topmost());
            Click(id, CancelX, OkY);
        }));
        EXPECT_EQ(seen, c.shown) << c.mode;
    }

    // A window another program made (the host's), and one of ours.
    window::WindowRequest made;
    made.rect = {0, 0, 300, 200};
    // Made straight on the connection and not through the UIA window class, as a window of another
    // program would be. Both kinds of owner must give the same result.
    window::WindowId foreign = connection->Create(made);
    ASSERT_NE(foreign, 0u);
    OV::UIA::Window ours;
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamSize | OV::UIA::ParamTitle;
    params.rect = {0, 0, 300, 200};
    params.SetTitle("editor");
    ours.Create(params);
    ASSERT_NE(ours.GetHandle(), 0u);
    for (window::WindowId owner : {foreign, ours.GetHandle()}) {
        FileDialogRequest request(16);
        request.owner = owner;
        request.SetInitialFolder(FolderPath(root));
        // Starts as a kind the test does not expect, so the check cannot pass unless the script
        // ran and read the real one.
        window::WindowKind kind = window::WindowKind::TopLevel;
        window::WindowId parent = 0;
        EXPECT_FALSE(Run(request, [&](window::WindowId id) {
            kind = screen->GetKind(screen->Topmost());
            parent = screen->GetParent(screen->Topmost());
            Click(id, CancelX, OkY);
        }));
        EXPECT_EQ(kind, window::WindowKind::Transient) << owner;
        EXPECT_EQ(parent, owner);
    }
    ours.Close();
    connection->Destroy(foreign);
}

TEST_F(FileChoosers, DisabledSavePanelControlsGreyTheirCaptions)
{
    // A caption's place relative to the panel's top. PanelTop is added where the pixels are read.
    struct Caption {
        int32_t left, top, right;
        const char* what;
    };
    // The captions right of the toggles' boxes, and the static after 207.
    const Caption captions[] = {
        {50, 30, 200, "patch only"},
        {50, 58, 200, "patch + samples"},
        {50, 86, 200, "monolith"},
        {262, 66, 538, "do not overwrite"},
        {262, 100, 340, "absolute"},
        {340, 100, 538, "sample paths"},
    };
    struct Case {
        int32_t saveMode;
        bool forcePatchOnly;
        // Black (enabled) or grey (disabled), by caption.
        std::vector<bool> black;
    };
    // The flags follow the order of captions. Sample paths can be set only for patch only, so both
    // halves of that caption are black there and grey for the other two modes. Forcing patch only
    // greys the other two modes and gives the paths of patch only, although the request asked for
    // a monolith.
    const Case cases[] = {
        {SaveMonolith, false, {true, true, true, false, false, false}},
        {SavePatchOnly, false, {true, true, true, false, true, true}},
        {SavePatchAndSamples, false, {true, true, true, false, false, false}},
        {SaveMonolith, true, {true, false, false, false, true, true}},
    };
    for (const Case& c : cases) {
        FileDialogRequest request(2);
        request.saveMode = c.saveMode;
        request.forcePatchOnly = c.forcePatchOnly;
        // Keeps the cases from writing their modes into the preferences.
        request.keepPreferences = true;
        request.SetInitialFolder(FolderPath(root));
        std::vector<uint32_t> pixels;
        int32_t width = 0;
        EXPECT_FALSE(Run(request, [&](window::WindowId id) {
            // Time has to pass and the events have to run before the form's drawing is in its
            // pixels. They are read before the click on Cancel, which closes the window.
            screen->AdvanceClock(40);
            screen->Dispatch();
            pixels = screen->GetPixels(id);
            width = screen->GetGeometry(id).Width();
            Click(id, CancelX, OkY);
        }));
        ASSERT_FALSE(pixels.empty());
        for (std::size_t i = 0; i < std::size(captions); ++i) {
            const Caption& caption = captions[i];
            // The darkest low byte in the band tells the three states apart: below 0x60 the text
            // is black, from 0x60 to 0xBF grey, and from 0xC0 on nothing was drawn. The upper
            // limit keeps a missing caption from passing as a disabled one.
            uint32_t darkest = 0xFF;
            // The pixels are stored row by row, so a point is found at y * width + x. "patch only"
            // is searched from y = 376 + 30 = 406 through 423.
            for (int32_t y = PanelTop + caption.top; y < PanelTop + caption.top + 18; ++y)
                for (int32_t x = caption.left; x < caption.right; ++x)
                    darkest = std::min(darkest, pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xFF);
            if (c.black[i])
                EXPECT_LT(darkest, 0x60u) << c.saveMode << " " << caption.what;
            else
                EXPECT_TRUE(darkest >= 0x60u && darkest < 0xC0u)
                    << c.saveMode << " " << caption.what << " grey, but drawn: " << darkest;
        }
    }
}

TEST_F(FileChoosers, WithoutItsSavePanelTheChooserStillSaves)
{
    ClearModuleResources();
    // Puts back every resource but one: only the entry that is both of type FRM and number 200 is
    // left out. The size is passed along because the data may hold zero bytes, at which a plain C
    // string would end.
    for (const os::Resource& resource : ModuleResourceTable())
        if (std::string(resource.type) != "FRM" || resource.id != 200)
            SetModuleResource(resource.type, resource.id,
                              std::string(reinterpret_cast<const char*>(resource.data), resource.size));
    FileDialogRequest request(2);
    request.SetInitialFolder(FolderPath(root));
    ::testing::internal::CaptureStderr();
    bool chosen = Run(request, [&](window::WindowId id) {
        TypeName(id, "kit");
        Key(id, ReturnKeycode, ReturnKeysym);
    });
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(chosen);
    EXPECT_EQ(request.result.ToNativeText(), root + "/kit.vqi");
    // The missing panel is reported on standard error but does not stop the save, and the name
    // still gets its extension.
    EXPECT_NE(errors.find("could not be loaded"), std::string::npos) << errors;
}

TEST_F(FileChoosers, AChooserAskedForOnAnotherThreadIsCancelledWithoutAWindow)
{
    FileDialogRequest request(16);
    request.SetInitialFolder(FolderPath(root));
    // What a user would do, were the chooser shown.
    screen->ScriptModalLoop([&] {
        window::WindowId id = screen->Focused();
        Click(id, FileRowX, RowY(0));
        Click(id, OkX, OkY);
    });
    int failed = screen->FailedModalLoops();
    // Both results start as the opposite of what is expected, so the checks hold only if the
    // worker's calls really returned a refusal.
    bool chosen = true;
    Path browsed = FolderPath(root);
    ::testing::internal::CaptureStderr();
    std::thread worker([&] {
        chosen = request.Run(Path());
        browsed = FileDialogRequest::BrowseForFolder(0, FolderPath(root));
    });
    // The worker writes to chosen and browsed by reference, so they may be read only after this.
    worker.join();
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(request.result.IsEmpty());
    // The refusal is reported with the title the chooser would have shown.
    EXPECT_NE(errors.find("[Orvale] Locate Sample"), std::string::npos) << errors;
    EXPECT_TRUE(browsed.IsEmpty());

    // The script was left for the chooser on the editor's own thread.
    EXPECT_TRUE(request.Run(Path()));
    EXPECT_EQ(request.result.ToNativeText(), root + "/a.wav");
    // No loop ran out of script, neither for the worker's two calls nor for the run on this
    // thread.
    EXPECT_EQ(screen->FailedModalLoops(), failed);
}

// The frame's file and folder choosers on the headless window system: a
// scripted user clicks rows, types names and presses Return in them, and
// the request carries what that chose.
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/dialogs/FileChooser.h"
#include "VantrelUI/frame/dialogs/FileChooserModel.h"
#include "tests/VantrelUI/frame/dialogs/DialogScreen.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Where the chooser's controls are, in its form.
constexpr int32_t RowX = 100, FileRowX = 300, RowTop = 36, RowHeight = 20;
constexpr int32_t NameX = 300, NameY = 319;
constexpr int32_t OkX = 415, OkY = 350, CancelX = 500;
// The save panel below the 376 pixels of the chooser.
constexpr int32_t PanelTop = 376;

int32_t RowY(int index) { return RowTop + index * RowHeight + RowHeight / 2; }

Path FolderPath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    path.MakeFolder();
    return path;
}

std::vector<std::string> Texts(const std::vector<ChooserRow>& rows)
{
    std::vector<std::string> texts;
    for (const ChooserRow& row : rows)
        texts.push_back(row.text);
    return texts;
}

} // namespace

class FileChoosers : public DialogScreen {
protected:
    void SetUp() override
    {
        DialogScreen::SetUp();
        root = scratch.Path() + "/patches";
        std::filesystem::create_directories(root + "/sub/deeper");
        std::filesystem::create_directories(root + "/Wavs");
        for (const char* name : {"a.wav", "b.txt", "C.AIF", "song.vqi", "multi.vqm", ".hidden.wav"})
            std::ofstream(root + "/" + name) << "x";
        savedMode = GetPreferences().saveDlgMode;
        savedAbsolute = GetPreferences().saveDlgAbsolutePaths;
    }
    void TearDown() override
    {
        GetPreferences().saveDlgMode = savedMode;
        GetPreferences().saveDlgAbsolutePaths = savedAbsolute;
        DialogScreen::TearDown();
    }
    // Runs the request with one scripted step on the chooser's form.
    // A second step runs a box the chooser opens.
    bool Run(FileDialogRequest& request, const std::function<void(window::WindowId)>& step,
             Path suggested = Path(), const std::function<void(window::WindowId)>& nested = {})
    {
        screen->ScriptModalLoop([&] { step(screen->Focused()); });
        if (nested)
            screen->ScriptModalLoop([&] { nested(screen->Focused()); });
        return request.Run(suggested);
    }
    // The question's first button, Yes: two buttons of 80 with 8 between,
    // centred, 16 above the bottom.
    void ClickYes(window::WindowId box)
    {
        window::Rect area = screen->GetGeometry(box);
        Click(box, (area.Width() - 168) / 2 + 40, area.Height() - 28);
    }
    void TypeName(window::WindowId id, const std::string& name)
    {
        Click(id, NameX, NameY);
        Type(id, name);
    }

    ScratchFolder scratch;
    std::string root;
    int32_t savedMode = 0;
    bool savedAbsolute = false;
};

TEST_F(FileChoosers, TheListsShowSubFoldersAndTheFilesOfTheModesFilter)
{
    struct Case {
        int32_t mode;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {16, {"C.AIF", "a.wav"}},
        {15, {"multi.vqm", "song.vqi"}},
        {12, {"song.vqi"}},
        {18, {}},
        {6, {"C.AIF", "a.wav", "b.txt", "multi.vqm", "song.vqi"}},
        {20, {}},
    };
    for (const Case& c : cases) {
        FileChooserModel model(c.mode);
        ASSERT_TRUE(model.Enter(FolderPath(root))) << c.mode;
        EXPECT_EQ(Texts(model.GetFolders()), (std::vector<std::string>{"Wavs", "sub"})) << c.mode;
        EXPECT_EQ(Texts(model.GetFiles()), c.files) << c.mode;
        for (const ChooserRow& row : model.GetFiles())
            EXPECT_EQ(row.path.ToNativeText(), root + "/" + row.text) << "rows keep their paths";
    }
    FileChooserModel samples(16);
    ASSERT_TRUE(samples.Enter(FolderPath(root)));
    samples.SetFilter(1);
    EXPECT_EQ(Texts(samples.GetFiles()), (std::vector<std::string>{"a.wav"}));
    samples.SetFilter(9);
    EXPECT_EQ(samples.GetFilter(), 1);
    EXPECT_FALSE(samples.Enter(FolderPath(root + "/none")));
    EXPECT_EQ(samples.GetFolder().ToNativeText(), root + "/");
}

TEST_F(FileChoosers, TypedNamesStandForPathsByTheModesRules)
{
    struct Case {
        int32_t mode;
        const char* typed;
        std::string chosen; // "" when refused
    };
    const Case cases[] = {
        {16, "a.wav", root + "/a.wav"},
        {16, "missing.wav", ""},
        {16, "", ""},
        {2, "new", root + "/new.vqi"},
        {2, "new.VQI", root + "/new.VQI"},
        {9, "take", root + "/take.mid"},
        {6, "plain", root + "/plain"},
        {4, "sub/inner", root + "/sub/inner.vqm"},
        {20, "", root + "/"},
        {20, "sub", root + "/sub/"},
        {20, "none", ""},
    };
    for (const Case& c : cases) {
        FileChooserModel model(c.mode);
        ASSERT_TRUE(model.Enter(FolderPath(root)));
        Path chosen = model.Resolve(c.typed);
        EXPECT_EQ(chosen.IsEmpty() ? std::string() : chosen.ToNativeText(), c.chosen) << c.mode << " " << c.typed;
    }
}

TEST_F(FileChoosers, AScriptedUserChoosesByRowsNamesAndButtons)
{
    // A file row puts its name into the field; OK takes it.
    FileDialogRequest open(16);
    open.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(open, [&](window::WindowId id) {
        Click(id, FileRowX, RowY(1));
        Click(id, OkX, OkY);
    }));
    EXPECT_EQ(open.result.ToNativeText(), root + "/a.wav");

    // A missing name is refused; Escape then cancels.
    FileDialogRequest missing(16);
    missing.SetInitialFolder(FolderPath(root));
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
    EXPECT_TRUE(Run(here, [&](window::WindowId id) {
        Click(id, RowX, RowY(1));
        TypeName(id, "take");
        Key(id, ReturnKeycode, ReturnKeysym);
    }));
    EXPECT_EQ(here.result.ToNativeText(), root + "/sub/take.vqi") << "the nearest folder that exists";

    // The folder chooser: the sub-folder's row, then OK.
    FileDialogRequest folder(FileDialogRequest::FolderBrowser);
    folder.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(folder, [&](window::WindowId id) {
        Click(id, RowX, RowY(0));
        Click(id, OkX, OkY);
    }));
    EXPECT_EQ(folder.result.ToNativeText(), root + "/Wavs/");

    FileDialogRequest cancelled(FileDialogRequest::FolderBrowser);
    EXPECT_FALSE(Run(cancelled, [&](window::WindowId id) { Click(id, CancelX, OkY); }));
    EXPECT_TRUE(cancelled.result.IsEmpty());
}

TEST_F(FileChoosers, AnUnscriptedChooserChoosesNothing)
{
    FileDialogRequest request(16);
    request.SetInitialFolder(FolderPath(root));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(request.Run(Path()));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(request.result.IsEmpty());
}

TEST_F(FileChoosers, TheSavePanelSetsTheSaveModeAndTheSampleFolder)
{
    GetPreferences().saveDlgMode = SavePatchOnly;
    GetPreferences().saveDlgAbsolutePaths = false;
    FileDialogRequest request(2);
    request.ApplySavePreferences();
    request.SetInitialFolder(FolderPath(root));
    EXPECT_TRUE(Run(request, [&](window::WindowId id) {
        Click(id, 26, PanelTop + 67); // patch + samples
        // The sub-folder field's end: Backspace over "<use default>".
        Click(id, 495, PanelTop + 39);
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
    EXPECT_TRUE(Run(
        browsed,
        [&](window::WindowId id) {
            Click(id, 522, PanelTop + 39);
            TypeName(id, "drums");
            Key(id, ReturnKeycode, ReturnKeysym);
        },
        Path(),
        [&](window::WindowId folders) {
            Click(folders, RowX, RowY(0));
            Click(folders, OkX, OkY);
        }));
    EXPECT_EQ(browsed.result.ToNativeText(), root + "/drums.vqi");
    EXPECT_EQ(browsed.sampleFolder.ToNativeText(), root + "/Wavs/");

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

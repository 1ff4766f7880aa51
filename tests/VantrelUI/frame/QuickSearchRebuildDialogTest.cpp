// The quick-search rebuild dialog run from the editor: its kind switches
// shown from the preferences and stored at once (a cancelled dialog keeps
// them), the active search folders listed, the Spotlight button never
// shown, and the opener's mapping of Rebuild, Cancel and the close box.
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/base/SearchFolders.h"
#include "VantrelUI/frame/QuickSearchRebuildDialog.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "tests/support/ExternalTools.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Lists/ListControl.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QuickSearchRebuildTesting {

using Form = QuickSearchRebuildForm;
using P = Preferences;

// Samples, instruments, banks, multis: the order of GetScanFlags.
constexpr std::array<P::Bool P::*, 4> Kinds = {&P::qsScanSamples, &P::qsScanInstruments, &P::qsScanBanks,
                                               &P::qsScanMultis};
// Runs parallel to Kinds: index i names the switch for the preference at index i, so both arrays
// must keep the same order, which is also that of the flag arrays in the tests.
constexpr std::array<int32_t, 4> KindSwitches = {Form::Samples, Form::Instruments, Form::Banks, Form::Multis};

// The dialog writes to the process-wide preferences and the tests overwrite the search folders, so
// the fixture saves both before each test and puts them back afterwards. It also holds a second
// dialog that is never run and serves only to tell where controls lie.
class QuickSearchRebuild : public HeaderTesting::Header {
protected:
    void SetUp() override
    {
        Header::SetUp();
        for (size_t i = 0; i < Kinds.size(); ++i)
            kept[i] = (GetPreferences().*Kinds[i]).load();
        keptFolders = GetSearchFolders().activeFolders;
        // Built after the base set-up and released before the base tear-down, because it is
        // constructed on the fixture's resources.
        layout = std::make_unique<QuickSearchRebuildDialog>(&resources);
    }
    void TearDown() override
    {
        layout.reset();
        for (size_t i = 0; i < Kinds.size(); ++i)
            GetPreferences().*Kinds[i] = kept[i];
        GetSearchFolders().activeFolders = keptFolders;
        Header::TearDown();
    }

    static void SetKinds(std::array<bool, 4> on)
    {
        for (size_t i = 0; i < Kinds.size(); ++i)
            GetPreferences().*Kinds[i] = on[i];
    }
    static std::array<bool, 4> StoredKinds()
    {
        std::array<bool, 4> on{};
        for (size_t i = 0; i < Kinds.size(); ++i)
            on[i] = (GetPreferences().*Kinds[i]).load();
        return on;
    }
    // Reads the controls themselves, not the preferences, so a test can tell what is displayed
    // from what is stored. A missing control or one of another type reads as off.
    static std::array<bool, 4> ShownKinds(QuickSearchRebuildDialog& dialog)
    {
        std::array<bool, 4> on{};
        for (size_t i = 0; i < KindSwitches.size(); ++i) {
            auto* control = dynamic_cast<OV::VGX::SwitchControl*>(dialog.GetForm().FindControl(KindSwitches[i]));
            on[i] = control != nullptr && control->GetState() > 0;
        }
        return on;
    }
    // Takes the first column of each row. A missing list gives an empty result, the same as a list
    // without rows, so a test expecting emptiness can't tell the two apart.
    static std::vector<std::string> Rows(QuickSearchRebuildDialog& dialog)
    {
        std::vector<std::string> rows;
        auto* list = dynamic_cast<OV::VGX::ListControl*>(dialog.GetForm().FindControl(Form::Locations));
        for (int32_t r = 0; list != nullptr && r < list->GetRowCount(); ++r)
            rows.push_back(list->GetRow(r)->texts[0]);
        return rows;
    }

    // What acts on the running dialog's content window (clicks at the
    // middles of the form's controls, as laid out) or on its frame.
    using Steps = std::function<void(window::WindowId content, window::WindowId frame)>;
    // The opener's answer; the steps must end the dialog.
    int32_t RunOpener(const Steps& steps, std::array<bool, 4>& flags)
    {
        // Starts at -1, which is none of the answers the tests expect, so an opener that never
        // returned a value can't pass as a cancel.
        int32_t result = -1;
        const auto run = [&] { result = RunQuickSearchRebuildDialog(controller, flags[0], flags[1], flags[2], flags[3]); };
        // The flags go in by reference and hold the opener's output once this returns.
        EXPECT_EQ(RunSteps(steps, run), 1) << "the steps ended the dialog";
        return result;
    }
    // Runs the dialog through run while the steps act; 1 when they ended it.
    int32_t RunSteps(const Steps& steps, const std::function<void()>& run)
    {
        // The script has to be registered before run() is called: run() blocks in the dialog's
        // modal loop, and the steps act from inside that loop.
        screen->ScriptModalLoop([&] {
            screen->Dispatch();
            const window::WindowId content = screen->Focused();
            window::WindowId frame = content;
            // Climbs from the focused window through child windows and stops at the first one that
            // isn't a child. The check on the kind matters because an owned top-level window also
            // reports a parent, and climbing on would end at its owner instead of the dialog.
            while (screen->GetParent(frame) != 0 && screen->GetKind(frame) == window::WindowKind::Child)
                frame = screen->GetParent(frame);
            // Title and geometry are taken while the dialog is up, since they are compared only
            // after run() has returned.
            title = screen->GetTitle(frame);
            shownAt = screen->GetGeometry(frame);
            steps(content, frame);
        });
        // Emptied so that a title left by an earlier run in the same test can't satisfy the check
        // if the script is never reached.
        title.clear();
        // The screen's count of failed loops is cumulative, so only a change across this run tells
        // that the steps didn't end the dialog.
        const int failed = screen->FailedModalLoops();
        run();
        EXPECT_EQ(title, "QuickSearch Database");
        // Centred over the editor window.
        const OV::UIA::Rect editorAt = controller->GetWindowRect();
        // The tolerance of 1 absorbs the integer halving: edges 0 and 401 give 200, although the
        // true middle is 200.5.
        EXPECT_NEAR((shownAt.left + shownAt.right) / 2, (editorAt.left + editorAt.right) / 2, 1);
        EXPECT_NEAR((shownAt.top + shownAt.bottom) / 2, (editorAt.top + editorAt.bottom) / 2, 1);
        return screen->FailedModalLoops() == failed ? 1 : 0;
    }
    void Click(window::WindowId content, int32_t id)
    {
        // The position comes from the unshown layout dialog, so it is right only while that form
        // is laid out like the running one. The id must exist there, as the pointer isn't checked.
        const OV::UIA::Rect rect = layout->GetForm().FindControl(id)->GetRect();
        const int32_t x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        // Moves the clock on before every press, so that two clicks on the same switch don't carry
        // the same time.
        screen->AdvanceClock(1000);
        screen->InjectButton(content, 1, true, x, y);
        screen->InjectButton(content, 1, false, x, y);
        screen->Dispatch();
    }

    std::array<bool, 4> kept{};
    std::vector<Path> keptFolders;
    std::string title;
    window::Rect shownAt{};
    // The form as the dialog lays it out, for the controls' places.
    std::unique_ptr<QuickSearchRebuildDialog> layout;
};

TEST_F(QuickSearchRebuild, TheSwitchesShowThePreferencesAndOnlyRebuildAndCancelAreShown)
{
    // Between them the four sets show each kind both on and off, and the mixed ones would expose
    // switches wired in the wrong order.
    for (std::array<bool, 4> on : {std::array{false, true, true, true}, std::array{true, false, false, true},
                                   std::array{true, true, true, true}, std::array{false, false, false, false}}) {
        SetKinds(on);
        QuickSearchRebuildDialog dialog(&resources);
        EXPECT_EQ(ShownKinds(dialog), on);
        std::array<bool, 4> flags{};
        dialog.GetScanFlags(flags[0], flags[1], flags[2], flags[3]);
        EXPECT_EQ(flags, on);
        // A dialog that hasn't run already reports 0, the same value as one ended by its close
        // box.
        EXPECT_EQ(dialog.GetResult(), 0);
        OV::VGX::Control* spotlight = dialog.GetForm().FindControl(Form::SpotlightButton);
        ASSERT_NE(spotlight, nullptr);
        EXPECT_FALSE(spotlight->IsVisible());
        EXPECT_FALSE(spotlight->IsEnabled());
        ASSERT_NE(dialog.GetForm().FindControl(Form::SpotlightNote), nullptr);
        EXPECT_FALSE(dialog.GetForm().FindControl(Form::SpotlightNote)->IsVisible());
        for (int32_t id : {Form::RebuildButton, Form::CancelButton}) {
            ASSERT_NE(dialog.GetForm().FindControl(id), nullptr);
            EXPECT_TRUE(dialog.GetForm().FindControl(id)->IsVisible()) << id;
        }
    }
}

TEST_F(QuickSearchRebuild, TheActiveSearchFoldersAreListedInOrder)
{
    const std::vector<std::string> names = {"/srv/libraries/Strings/", "/home/someone/Samples/", "/mnt/Drums/"};
    std::vector<Path> folders;
    for (const std::string& name : names)
        folders.push_back(NativeFolder(name));
    // Set before the dialog is constructed, as the rows are read without ever running it.
    GetSearchFolders().activeFolders = folders;
    QuickSearchRebuildDialog dialog(&resources);
    const std::vector<std::string> rows = Rows(dialog);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], folders[i].GetDisplayText().Text());
        EXPECT_NE(rows[i].find(i == 0 ? "Strings" : i == 1 ? "Samples" : "Drums"), std::string::npos) << rows[i];
    }
    auto* list = dynamic_cast<OV::VGX::ListControl*>(dialog.GetForm().FindControl(Form::Locations));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->columns[0].width, 300);
    EXPECT_EQ(list->columns[0].title, "Location");

    GetSearchFolders().activeFolders.clear();
    // A new dialog is built here because the earlier one was filled while the folders were still
    // set.
    EXPECT_TRUE(Rows(*std::make_unique<QuickSearchRebuildDialog>(&resources)).empty());
}

TEST_F(QuickSearchRebuild, RebuildCancelAndTheCloseBoxGiveOneThreeAndZeroWhichTheOpenerMapsToOneZeroZero)
{
    enum Way { Rebuild, Cancel, CloseBox };
    struct Case {
        const char* what;
        Way way;
        int32_t result, mapped;
    };
    // Cancel and the close box differ in the dialog's own result, 3 against 0, but both come out
    // of the opener as 0.
    for (const Case& c : {Case{"Rebuild", Rebuild, 1, 1}, Case{"Cancel", Cancel, 3, 0},
                          Case{"the close box", CloseBox, 0, 0}}) {
        SCOPED_TRACE(c.what);
        const auto steps = [&](window::WindowId content, window::WindowId frame) {
            // The hidden Spotlight button takes no click.
            Click(content, Form::SpotlightButton);
            if (c.way == CloseBox) {
                screen->InjectCloseRequest(frame);
                screen->Dispatch();
            } else {
                Click(content, c.way == Rebuild ? Form::RebuildButton : Form::CancelButton);
            }
        };
        // The dialog's own result.
        QuickSearchRebuildDialog dialog(&resources);
        EXPECT_EQ(RunSteps(steps, [&] { dialog.Run(controller, "QuickSearch Database"); }), 1);
        EXPECT_EQ(dialog.GetResult(), c.result);
        // The opener's.
        SetKinds({false, true, false, true});
        // The exact opposite of the stored kinds, so each flag matches at the end only if the
        // opener wrote it, even when the dialog was cancelled.
        std::array<bool, 4> flags = {true, false, true, false};
        EXPECT_EQ(RunOpener(steps, flags), c.mapped);
        EXPECT_EQ(flags, (std::array{false, true, false, true})) << "the kinds as the switches showed them";
    }
}

TEST_F(QuickSearchRebuild, ASwitchIsStoredAtOnceAndKeptAfterCancel)
{
    SetKinds({true, true, true, true});
    std::array<bool, 4> flags{};
    const int32_t result = RunOpener(
        [&](window::WindowId content, window::WindowId) {
            Click(content, Form::Samples);
            // Checked inside the steps, while the modal loop still runs; after the return it
            // couldn't be told from storing on close.
            EXPECT_EQ(StoredKinds(), (std::array{false, true, true, true})) << "stored before the dialog ends";
            Click(content, Form::Banks);
            Click(content, Form::Multis);
            // The second click turns Multis back on, so from all on, the clicks on Samples, Banks
            // and twice on Multis leave off, on, off, on.
            Click(content, Form::Multis);
            Click(content, Form::CancelButton);
        },
        flags);
    EXPECT_EQ(result, 0) << "no rebuild";
    EXPECT_EQ(StoredKinds(), (std::array{false, true, false, true}));
    // The next opening shows them.
    QuickSearchRebuildDialog next(&resources);
    EXPECT_EQ(ShownKinds(next), (std::array{false, true, false, true}));
}

} // namespace QuickSearchRebuildTesting

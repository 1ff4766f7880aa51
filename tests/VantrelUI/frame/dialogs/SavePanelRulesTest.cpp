/*
 * Checks the rules behind a save panel without any window: which of its eight controls are enabled
 * and checked, and what the request holds afterwards. Each test fills a FileDialogRequest and
 * builds a SavePanelRules over it. The rules write to that same request, so results are read from
 * the request as well as from the rules. Flags have to be set before the rules are built, because
 * construction already corrects the save mode.
 */
#include "VantrelUI/frame/dialogs/SavePanelRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// MakeFolder matters for texts such as "/tmp/Patches" that lack a final slash: the expected texts
// show such a folder printing as "/tmp/Patches/".
Path Folder(const char* text)
{
    Path path;
    path.SetFromNativeText(text);
    path.MakeFolder();
    return path;
}

// "E" enabled, "-" disabled, for 201..208; the checked radio and boxes.
std::string Enabled(const SavePanelRules& rules)
{
    std::string out;
    for (int32_t id = SavePanelPatchOnly; id <= SavePanelSamplePaths; ++id)
        out += rules.IsEnabled(id) ? 'E' : '-';
    return out;
}

// Uses the same positions as Enabled, radios first: "X...X.X." means 201, 205 and 207 are checked.
std::string Checked(const SavePanelRules& rules)
{
    std::string out;
    for (int32_t id = SavePanelPatchOnly; id <= SavePanelSamplePaths; ++id)
        out += rules.IsChecked(id) ? 'X' : '.';
    return out;
}

} // namespace

TEST(SavePanelRulesTest, ForceFlagsAndTheModeDecideWhatIsEnabledAndChecked)
{
    // The first saveMode is what the request asks for, and mode is what must remain once the rules
    // have applied the flags.
    struct Case {
        const char* what;
        int32_t saveMode;
        bool forceSamples, forcePatchOnly, noPatchOnly, noMonolith;
        int32_t mode;
        const char* enabled; // 201..208
    };
    const Case cases[] = {
        {"patch only", 0, false, false, false, false, 0, "EEE---EE"},
        {"patch + samples", 1, false, false, false, false, 1, "EEEE-E--"},
        {"monolith", 2, false, false, false, false, 2, "EEE-----"},
        {"an unknown mode is patch only", 7, false, false, false, false, 0, "EEE---EE"},
        {"force patch + samples", 0, true, false, false, false, 1, "-E-E-E--"},
        {"force patch only over a monolith preference", 2, false, true, false, false, 0, "E-----EE"},
        {"force patch only is applied after force samples", 1, true, true, false, false, 0, "------EE"},
        {"no patch only", 0, false, false, true, false, 1, "-EEE-E--"},
        {"no monolith keeps the mode", 2, false, false, false, true, 2, "EE------"},
    };
    for (const Case& c : cases) {
        FileDialogRequest request(4);
        request.saveMode = c.saveMode;
        request.forcePatchAndSamples = c.forceSamples;
        request.forcePatchOnly = c.forcePatchOnly;
        request.noPatchOnly = c.noPatchOnly;
        request.noMonolith = c.noMonolith;
        // Construction rewrites request.saveMode: an unknown 7 becomes 0, and a 0 with noPatchOnly
        // becomes 1. With noMonolith the mode stays 2 although its radio is disabled.
        SavePanelRules rules(request);
        EXPECT_EQ(request.saveMode, c.mode) << c.what;
        EXPECT_EQ(Enabled(rules), c.enabled) << c.what;
        // The three radios have consecutive ids in mode order, so adding the mode to the first id
        // gives the one radio that may be checked.
        for (int32_t radio = 0; radio < 3; ++radio)
            EXPECT_EQ(rules.IsChecked(SavePanelPatchOnly + radio), radio == c.mode) << c.what;
        EXPECT_EQ(rules.GetSubFolderText(), "<use default>") << c.what;
    }
}

TEST(SavePanelRulesTest, ClicksChangeTheRequestAndTheDependentControls)
{
    FileDialogRequest request(2);
    request.doNotOverwriteSamples = true;
    request.absoluteSamplePaths = true;
    SavePanelRules rules(request);
    EXPECT_EQ(Checked(rules), "X...X.X.") << "the boxes show the request's flags";

    rules.Click(SavePanelMonolith);
    EXPECT_EQ(request.saveMode, SaveMonolith);
    EXPECT_EQ(Enabled(rules), "EEE-----") << "monolith disables 204 to 208";
    // The second argument is the wanted check state, so this tries to clear a box that monolith
    // mode has disabled.
    rules.Click(SavePanelAbsolute, false);
    EXPECT_TRUE(request.absoluteSamplePaths) << "a disabled box ignores clicks";
    rules.Click(SavePanelDoNotOverwrite, false);
    EXPECT_TRUE(request.doNotOverwriteSamples) << "never editable in the panel";

    // Patch only enables 207 again, so the click that was ignored above now clears the flag.
    rules.Click(SavePanelPatchOnly);
    rules.Click(SavePanelAbsolute, false);
    EXPECT_FALSE(request.absoluteSamplePaths);
    EXPECT_EQ(Checked(rules), "X...X...");

    // With patch only forced, the other two radios are disabled and neither click may reach the
    // request.
    FileDialogRequest forced(4);
    forced.forcePatchOnly = true;
    SavePanelRules only(forced);
    only.Click(SavePanelMonolith);
    only.Click(SavePanelPatchAndSamples);
    EXPECT_EQ(forced.saveMode, SavePatchOnly) << "disabled radios ignore clicks";
}

TEST(SavePanelRulesTest, TheSubFolderFieldGivesTheSampleFolderOnConfirm)
{
    struct Case {
        const char* typed;
        const char* expected; // native text of the sample folder, "" for empty
    };
    // A relative name lands under the confirmed folder, a full path replaces it, the default text
    // gives an empty path, and a colon becomes an underscore.
    const Case cases[] = {
        {"Samples", "/tmp/Patches/Samples/"},
        {"<use default>", ""},
        {"kit/one", "/tmp/Patches/kit/one/"},
        {"a:b", "/tmp/Patches/a_b/"},
        {"/srv/samples", "/srv/samples/"},
    };
    for (const Case& c : cases) {
        FileDialogRequest request(2);
        request.saveMode = SavePatchAndSamples;
        // An old folder is set first, so the empty result for "<use default>" proves that Confirm
        // clears it.
        request.sampleFolder = Folder("/old/");
        SavePanelRules rules(request);
        rules.SetSubFolderText(c.typed);
        rules.Confirm(Folder("/tmp/Patches"));
        EXPECT_EQ(request.sampleFolder.IsEmpty() ? std::string() : request.sampleFolder.ToNativeText(),
                  c.expected)
            << c.typed;
        if (!request.sampleFolder.IsEmpty()) {
            EXPECT_FALSE(request.sampleFolder.IsFile()) << c.typed;
        }
    }
}

TEST(SavePanelRulesTest, AFolderFromTheBrowserIsShownRelativeToTheCurrentFolder)
{
    FileDialogRequest request(2);
    request.saveMode = SavePatchAndSamples;
    SavePanelRules rules(request);
    rules.ChooseSampleFolder(Folder("/tmp/Patches/wav/kick"), Folder("/tmp/Patches"));
    EXPECT_EQ(rules.GetSubFolderText(), "wav/kick/");
    // The request takes the full path at once, while the field shows only the part below the
    // current folder.
    EXPECT_EQ(request.sampleFolder.ToNativeText(), "/tmp/Patches/wav/kick/");
    // Confirm reads the shown "wav/kick/" against the same folder and must arrive at the same full
    // path.
    rules.Confirm(Folder("/tmp/Patches"));
    EXPECT_EQ(request.sampleFolder.ToNativeText(), "/tmp/Patches/wav/kick/");
    // An empty path from the browser puts the default text back, and Confirm then empties the
    // request's folder.
    rules.ChooseSampleFolder(Path(), Folder("/tmp/Patches"));
    EXPECT_EQ(rules.GetSubFolderText(), "<use default>");
    rules.Confirm(Folder("/tmp/Patches"));
    EXPECT_TRUE(request.sampleFolder.IsEmpty());
}

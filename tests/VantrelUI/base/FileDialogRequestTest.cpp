/*
 * Checks the file dialog request and the table of dialog modes without showing a dialog. Run hands
 * the request to a presenter function set beforehand; the presenter fills in the file and the save
 * choices, and its return value decides whether these reach the preferences. The presenter and the
 * preferences are shared by the process, so the test clears the one at its end and a guard
 * restores the other. The mode and filter tests are plain tables of inputs and expected answers.
 */
#include "VantrelUI/base/Dialogs/FileDialogModes.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the two save choices when made and writes them back when destroyed, also if the test ends
// early. It has to be declared before the first change to them.
struct SavedChoices {
    SavedChoices() : mode(GetPreferences().saveDlgMode), absolute(GetPreferences().saveDlgAbsolutePaths) {}
    ~SavedChoices()
    {
        GetPreferences().saveDlgMode = mode;
        GetPreferences().saveDlgAbsolutePaths = absolute;
    }
    int32_t mode;
    bool absolute;
};

Path Native(const char* text)
{
    Path path;
    path.SetFromNativeText(text);
    return path;
}

// A presenter that chooses a fixed file, with the panel's choices.
bool ChooseMonolith(FileDialogRequest& request, const Path&)
{
    request.result = Native("/tmp/a.vqm");
    // Both choices differ from those the test stores first, so it shows whether Run copied them
    // back.
    request.saveMode = SaveMonolith;
    request.absoluteSamplePaths = false;
    return true;
}

// Leaves a file in the request although it reports a cancel, so the test can see that Run clears
// it.
bool Refuse(FileDialogRequest& request, const Path&)
{
    request.result = Native("/tmp/half.vqm");
    return false;
}

} // namespace

TEST(FileDialogRequestTest, SaveChoicesGoBetweenPreferencesAndTheRequestUnlessKept)
{
    SavedChoices saved;
    GetPreferences().saveDlgMode = SavePatchAndSamples;
    GetPreferences().saveDlgAbsolutePaths = true;
    FileDialogRequest request;
    // A request made without a mode saves an instrument, and its save choice stays at the patch
    // alone until the preferences are applied.
    EXPECT_EQ(request.mode, 2);
    EXPECT_EQ(request.saveMode, SavePatchOnly);
    request.ApplySavePreferences();
    EXPECT_EQ(request.saveMode, SavePatchAndSamples);
    EXPECT_TRUE(request.absoluteSamplePaths);

    FileDialogRequest::SetPresenter(&ChooseMonolith);
    // The presenter's choices still land in the request; this flag stops them on the way to the
    // preferences.
    request.keepPreferences = true;
    EXPECT_TRUE(request.Run(Path()));
    EXPECT_EQ(GetPreferences().saveDlgMode, SavePatchAndSamples) << "kept preferences stay";
    request.keepPreferences = false;
    EXPECT_TRUE(request.Run(Path()));
    EXPECT_EQ(GetPreferences().saveDlgMode, SaveMonolith);
    EXPECT_FALSE(GetPreferences().saveDlgAbsolutePaths);
    EXPECT_TRUE(request.result.Equals(Native("/tmp/a.vqm")));

    // A cancelled chooser leaves no result and stores nothing.
    GetPreferences().saveDlgMode = SavePatchOnly;
    FileDialogRequest::SetPresenter(&Refuse);
    EXPECT_FALSE(request.Run(Path()));
    EXPECT_TRUE(request.result.IsEmpty());
    EXPECT_EQ(GetPreferences().saveDlgMode, SavePatchOnly);
    // Takes the test's function out again, and at the same time covers the case of no chooser.
    FileDialogRequest::SetPresenter(nullptr);
    EXPECT_FALSE(request.Run(Path())) << "without a chooser every request is cancelled";
    EXPECT_TRUE(FileDialogRequest::BrowseForFolder(0, Native("/tmp/")).IsEmpty());
}

// The panel belongs to modes 2 to 5. Modes 7 and 8 share titles and filters with 2 and 4 but go
// without it, and noSavePanel switches it off in the others too.
TEST(FileDialogRequestTest, OnlyPatchSavesCarryTheSavePanel)
{
    for (int32_t mode = 0; mode <= 21; ++mode) {
        FileDialogRequest request(mode);
        EXPECT_EQ(request.HasSavePanel(), mode >= 2 && mode <= 5) << mode;
        request.noSavePanel = true;
        EXPECT_FALSE(request.HasSavePanel()) << mode;
    }
}

// Modes outside the known range, such as -1 and 99, answer with a plain save mode that has no
// filter, extension or title.
TEST(FileDialogModesTest, EachModeHasItsKindFiltersExtensionAndTitle)
{
    struct Case {
        int32_t mode;
        FileDialogKind kind;
        std::vector<std::string> patterns;
        const char* extension;
        const char* title;
    };
    using K = FileDialogKind;
    const Case cases[] = {
        {2, K::Save, {"*.vqi"}, "vqi", "Save Instrument"},
        {3, K::Save, {"*.vqb"}, "vqb", "Save Instrument Bank"},
        {4, K::Save, {"*.vqm"}, "vqm", "Save Multi-Instrument"},
        {5, K::Save, {"*.vqp"}, "vqp", "Save Preset"},
        {6, K::Save, {}, nullptr, nullptr},
        {7, K::Save, {"*.vqi"}, "vqi", "Save Instrument"},
        {8, K::Save, {"*.vqm"}, "vqm", "Save Multi-Instrument"},
        {9, K::Save, {"*.mid"}, "mid", "Save MIDI file"},
        {10, K::Save, {}, nullptr, nullptr},
        {11, K::Save, {}, nullptr, nullptr},
        {12, K::Open, {"*.vqi"}, nullptr, nullptr},
        {13, K::Open, {"*.vqb"}, nullptr, nullptr},
        {14, K::Open, {"*.vqm"}, nullptr, nullptr},
        {15, K::Open, {"*.vqi;*.vqb;*.vqm", "*.vqi", "*.vqb", "*.vqm"}, nullptr, nullptr},
        {16, K::Open, {"*.wav;*.aif;*.aiff;*.snd;*.vqs", "*.wav", "*.aif;*.aiff", "*.snd", "*.vqs"}, nullptr,
         "Locate Sample"},
        // Programs carry no extension here: the filter takes every file
        // with its execute permission.
        {17, K::Open, {"*"}, nullptr, nullptr},
        {18, K::Open, {"*.tga"}, nullptr, nullptr},
        {19, K::Save, {}, nullptr, nullptr},
        {20, K::Folder, {}, nullptr, "select folder"},
        {-1, K::Save, {}, nullptr, nullptr},
        {99, K::Save, {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const FileDialogMode& mode = GetFileDialogMode(c.mode);
        EXPECT_EQ(mode.kind, c.kind) << c.mode;
        std::vector<std::string> patterns;
        for (int32_t i = 0; i < mode.filterCount; ++i) {
            patterns.push_back(mode.filters[i].pattern);
            // Mode 17 is the one row whose filter goes by the execute permission; modes without
            // filters skip this loop.
            EXPECT_EQ(mode.filters[i].executablesOnly, c.mode == 17) << c.mode;
        }
        EXPECT_EQ(patterns, c.patterns) << c.mode;
        // EXPECT_STREQ takes two null pointers as equal, which the rows without an extension or
        // title need.
        EXPECT_STREQ(mode.defaultExtension, c.extension) << c.mode;
        EXPECT_STREQ(mode.title, c.title) << c.mode;
    }
    EXPECT_STREQ(GetFileDialogMode(15).filters[0].description, "All Vantrel Patch Types (*.vqi / *.vqb / *.vqm)");
    EXPECT_STREQ(GetFileDialogMode(16).filters[0].description, "All Sample Types");
}

// A filter is a list of patterns split at semicolons, and one match is enough. The whole last
// extension counts: "*.aif" takes "pad.aif" but not "pad.aifc", and "notes.wav.txt" is no "*.wav".
TEST(FileDialogModesTest, FiltersMatchExtensionsWithoutRegardToCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The edges: a name that is nothing but the extension matches, "*" takes a name without one,
    // and an empty pattern matches nothing here.
    const Case cases[] = {
        {"*.wav;*.aif;*.aiff", "Kick.WAV", true},
        {"*.wav;*.aif;*.aiff", "pad.aiff", true},
        {"*.wav;*.aif;*.aiff", "pad.aif", true},
        {"*.wav;*.aif;*.aiff", "pad.aifc", false},
        {"*.wav;*.aif;*.aiff", "wav", false},
        {"*.wav", "notes.wav.txt", false},
        {"*.vqi", ".vqi", true},
        {"*", "anything", true},
        {"", "anything", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilter(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

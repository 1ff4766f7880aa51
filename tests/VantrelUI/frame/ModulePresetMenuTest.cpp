// The module preset menu of a panel over a preset folder tree the test
// makes under the installation folder's "presets": what the menu lists and
// how its items are numbered, a chosen preset loaded into the panel's
// module, and a new preset saved through a scripted chooser.
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MenuItems.h"
#include "tests/engine/EngineFixture.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Preferences.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "effects/base/ModuleClassId.h"
#include "formats/PatchFileLayer.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ModulePresetTesting {

// Filter and effect panels save and load presets of kind 0.
constexpr int32_t FilterPresetKind = 0;
// The panel's module slot, the index into the group's insert effects and the slot handed to
// SaveModulePreset are this one number; if they parted, presets would load into a slot Cutoff()
// does not read.
constexpr int32_t FilterSlot = 2;

// A bare panel with no controls of its own: it handles no messages, and its three getters tell the
// menu code which module a preset belongs to, here address 0, module 0, slot 2.
class PresetPanel : public FormController {
public:
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    int32_t GetEditAddress() override { return 0; }
    int32_t GetModuleIndex() override { return 0; }
    int32_t GetModuleSlot() override { return FilterSlot; }
};

// The chooser's request as it was shown; the answers are files to choose
// ("" cancels).
struct Chooser {
    // Static, since the presenter is a plain function with no object behind it. The lists
    // therefore outlive a test, and SetUp empties them.
    static inline std::vector<FileDialogRequest> runs;
    static inline std::vector<std::string> suggested;
    static inline std::deque<std::string> answers;
    static bool Present(FileDialogRequest& request, const Path& suggestedFile)
    {
        // Copied before the answer is written, so a recorded run shows what the panel asked for,
        // not what the chooser returned.
        runs.push_back(request);
        suggested.push_back(suggestedFile.ToNativeText());
        // An empty queue cancels just as "" does. A "" is used up by its run, so {"", file}
        // cancels the first run and chooses the file in the second.
        if (answers.empty() || answers.front().empty()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        request.result = NativePath(answers.front());
        answers.pop_front();
        return true;
    }
};

// The menu as text: items in order, a sub-menu's items indented under its
// item, "-" for a separator, each item with its id.
void Describe(const OV::VGX::PopupMenu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    // Depth first: an item's own line comes before those of its sub-menu, which gives the same
    // order in which the ids are handed out.
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        const OV::VGX::PopupMenuItem* item = menu.GetItem(int32_t(i));
        if (item->separator != 0) {
            lines.push_back(indent + "-");
            continue;
        }
        // The brackets make trailing spaces visible, as in "[A  ] 2", where two spaces belong to
        // the item's text.
        lines.push_back(indent + "[" + item->text + "] " + std::to_string(item->id));
        if (item->subMenu != nullptr)
            Describe(*item->subMenu, indent + "  ", lines);
    }
}
std::vector<std::string> Describe(const OV::VGX::PopupMenu& menu)
{
    std::vector<std::string> lines;
    Describe(menu, "", lines);
    return lines;
}

// Ties a realized panel to an engine whose first instrument has one group with a filter in slot 2.
// Presets are written and read below the test's own installation folder, and the tests judge a
// load by that filter's cutoff.
class PresetMenu : public FrameTesting::Hub {
protected:
    void SetUp() override
    {
        FrameTesting::Hub::SetUp();
        Preferences& preferences = GetPreferences();
        // The preferences are shared by the whole program, so the two values the tests change are
        // kept here and put back in TearDown.
        keptInstallDir = preferences.installDir;
        keptSaveMode = preferences.saveDlgMode;
        install = scratch / "install";
        std::filesystem::create_directories(install);
        preferences.installDir = String((install.string() + "/").c_str());
        InstallPatchFileServices();
        FileDialogRequest::SetPresenter(&Chooser::Present);
        Chooser::runs.clear();
        Chooser::suggested.clear();
        Chooser::answers.clear();
        engine = MakeEngine();
        engine->rack.SetDefaultOutputs();
        context->SetEngine(engine.get());
        Instrument* instrument = AddInstrument(*engine, 0);
        instrument->EnsureGroup();
        group = instrument->GetGroup(0);
        group->selectedForEdit = 1;
        // The slot has to be provided before it is used: Cutoff() and SavePreset() go through the
        // pointer without testing it.
        EffectSlot& filter = *ProvideEffectSlot(group->insertFx[FilterSlot]);
        filter.effectType = EffectFilter;
        filter.filter.type = 6;
        // The starting cutoff. SavePreset puts it back after writing a file, and the last test
        // expects it again from the preset it saved.
        filter.filter.cutoff = 0.3f;
        panel = std::make_unique<PresetPanel>();
        context->Lock();
        panel->Realize();
        context->Unlock();
        // A relative path, "filters/lowpass"; the menu code looks for it under the installation's
        // "presets". PresetFolder() spells out the same place and has to change along with it.
        Path folder = Path::ConstructFromText(String("filters"), true);
        folder.Append(Path::ConstructFromText(String("lowpass"), true));
        panel->presetFolder = folder;
    }
    void TearDown() override
    {
        // The order matters: the panel goes while the context it was realized in still stands, and
        // the engine goes last because the context was given a bare pointer to it.
        panel.reset();
        FrameTesting::Hub::TearDown();
        engine.reset();
        FileDialogRequest::SetPresenter(nullptr);
        GetPreferences().installDir = keptInstallDir;
        GetPreferences().saveDlgMode = keptSaveMode;
    }

    std::filesystem::path PresetFolder() const { return install / "presets" / "filters" / "lowpass"; }
    // An empty file, or a preset of the group's filter with that cutoff.
    void Touch(const std::filesystem::path& file)
    {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file).put('\n');
    }
    // Writes the file through the engine, so it is a real preset. The live filter takes the cutoff
    // just for the save: with 0.3 in place and 0.9 asked for, the file holds 0.9 and the filter is
    // back at 0.3. The ASSERT macros need a void function.
    void SavePreset(const std::filesystem::path& file, float cutoff)
    {
        std::filesystem::create_directories(file.parent_path());
        const float kept = Cutoff();
        group->insertFx[FilterSlot]->filter.cutoff = cutoff;
        ASSERT_EQ(engine->SaveModulePreset(NativePath(file.string()), 0, 0, FilterSlot, FilterPresetKind, Path(), 0,
                                           false),
                  0);
        group->insertFx[FilterSlot]->filter.cutoff = kept;
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    // Read from the engine's model rather than from the panel, so it shows what a load really
    // changed.
    float Cutoff() const { return group->insertFx[FilterSlot]->filter.cutoff; }
    // Chooses the item of the menu (or a sub-menu) with the text, as a
    // click does, and carries it out.
    void Choose(OV::VGX::PopupMenu& menu, const std::string& text)
    {
        std::vector<OV::VGX::PopupMenu*> menus{&menu};
        // The list grows while it is walked, since sub-menus found on the way are added at its
        // end. That is why the loop goes by index and asks for the size again on each turn.
        for (size_t m = 0; m < menus.size(); ++m) {
            for (size_t i = 0; i < menus[m]->GetItemCount(); ++i) {
                const OV::VGX::PopupMenuItem* item = menus[m]->GetItem(int32_t(i));
                // An item that opens a sub-menu is not matched itself, even if its text is the one
                // looked for; the search goes on inside it.
                if (item->subMenu != nullptr)
                    menus.push_back(item->subMenu.get());
                else if (item->text == text) {
                    // No item has this id: every selection is cleared.
                    menu.SelectItemById(-1000);
                    // The choice is made on the top menu, with the menu that holds the item passed
                    // along, so an item deep in a sub-menu is still found through the menu the
                    // panel is given.
                    ASSERT_TRUE(menu.Choose(menus[m], int32_t(i), 0, nullptr));
                    panel->ShowModulePresetMenu(&menu, FilterPresetKind);
                    // Leave at once: carrying out a save refills the menu, after which the item
                    // and sub-menu pointers gathered here may no longer be valid.
                    return;
                }
            }
        }
        FAIL() << "no item " << text;
    }

    // Must stay declared before scratch, whose initializer calls it; members are initialized in
    // the order of their declaration.
    ScratchFolder scratchFolder;
    std::filesystem::path scratch = scratchFolder.Path();
    std::filesystem::path install;
    std::unique_ptr<Engine> engine;
    // Owned by the engine's instrument and valid until the engine is reset.
    Group* group = nullptr;
    std::unique_ptr<PresetPanel> panel;
    String keptInstallDir;
    int32_t keptSaveMode = 0;
};

TEST_F(PresetMenu, FoldersComeFirstAndOnlyPresetFilesAndFoldersHoldingThemAreListed)
{
    const std::filesystem::path presets = PresetFolder();
    // Made out of order and with mixed case on purpose: "A.VqP" must be listed, and before
    // "b.vqp", while "x.vqp.bak" must not be.
    Touch(presets / "b.vqp");
    Touch(presets / "A.VqP");
    Touch(presets / "x.vqp.bak");
    Touch(presets / "notes.txt");
    Touch(presets / "deep" / "inner" / "d.vqp");
    Touch(presets / "deep" / "e.vqp");
    // Two levels without a preset: a folder counts when a preset lies somewhere below it, so
    // neither "empty" nor "only" appears. "hollow", which has no files at all, is dropped too.
    Touch(presets / "empty" / "only" / "readme.txt");
    std::filesystem::create_directories(presets / "hollow" / "nothing");
    OV::VGX::PopupMenu menu;
    panel->FillModulePresetMenu(&menu);
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"[deep  ] -1", "  [inner  ] -1", "    [d  ] 0",
                                                        "  [e  ] 1", "[A  ] 2", "[b  ] 3", "-",
                                                        "[save preset...   ] -1"}));
    ASSERT_EQ(panel->GetPresetPaths().size(), 4u);
    // A preset's id is its index in this list: id 2 is "A.VqP", after "d" (0) and "e" (1) from the
    // folder. Folders and the save item have -1 and no path.
    EXPECT_EQ(panel->GetPresetPaths()[2].ToNativeText(), (presets / "A.VqP").string());

    // Filled again: the ids and the list start afresh.
    panel->FillModulePresetMenu(&menu);
    EXPECT_EQ(Describe(menu).size(), 8u);
    EXPECT_EQ(panel->GetPresetPaths().size(), 4u);
    EXPECT_EQ(menu.GetItem(1)->id, 2) << "A keeps its id";
}

TEST_F(PresetMenu, PanelsWithoutPresetsAndInstallationsWithoutAnAbsoluteFolder)
{
    Touch(PresetFolder() / "a.vqp");
    struct Case {
        const char* what;
        bool folderField;
        const char* installDir;
        std::vector<std::string> items;
        // GetModulePresetFolder answers no folder.
        bool noFolder;
    };
    // Needs a name of its own, because the cases keep a bare pointer into its text.
    const std::string absolute = install.string() + "/";
    const Case cases[] = {
        {"a panel without preset folder", false, absolute.c_str(), {}, true},
        {"a relative installation folder", true, "relative/install/", {"[save preset...   ] -1"}, true},
        {"no installation folder", true, "", {"[save preset...   ] -1"}, true},
        {"the folder missing on disk", true, "/nonexistent-install/", {"[save preset...   ] -1"}, false},
        {"presets there", true, absolute.c_str(), {"[a  ] 0", "-", "[save preset...   ] -1"}, false},
    };
    const Path field = panel->presetFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetPreferences().installDir = String(c.installDir);
        panel->presetFolder = c.folderField ? field : Path();
        OV::VGX::PopupMenu menu;
        // An item left from before must vanish in every case, even for the panel without a preset
        // folder, whose menu ends up empty.
        menu.AppendItem("stale", nullptr, 7);
        panel->FillModulePresetMenu(&menu);
        EXPECT_EQ(Describe(menu), c.items);
        // A folder missing on disk is still answered as a path; the menu then just has no presets
        // to list.
        EXPECT_EQ(panel->GetModulePresetFolder().IsEmpty(), c.noFolder);
    }
}

TEST_F(PresetMenu, AChosenPresetLoadsIntoThePanelsModule)
{
    // Both cutoffs differ from the live 0.3, so reading 0.9 or 0.1 later proves that the file was
    // loaded.
    SavePreset(PresetFolder() / "bright.vqp", 0.9f);
    SavePreset(PresetFolder() / "dark.vqp", 0.1f);
    OV::VGX::PopupMenu menu;
    panel->FillModulePresetMenu(&menu);
    Choose(menu, "bright  ");
    EXPECT_FLOAT_EQ(Cutoff(), 0.9f);
    Choose(menu, "dark  ");
    EXPECT_FLOAT_EQ(Cutoff(), 0.1f);
    EXPECT_TRUE(Chooser::runs.empty()) << "no chooser for a preset";
    // An item past the list (a stale menu) is ignored.
    menu.AppendItem("stale", nullptr, 9);
    // Id 9 lies beyond the two listed presets, 0 and 1, so the cutoff of the preset loaded before
    // must stay.
    Choose(menu, "stale");
    EXPECT_FLOAT_EQ(Cutoff(), 0.1f);
}

TEST_F(PresetMenu, SavePresetAsksWithoutMonolithAndTheRefilledMenuListsTheNewFile)
{
    GetPreferences().saveDlgMode = SaveMonolith;
    OV::VGX::PopupMenu menu;
    panel->FillModulePresetMenu(&menu);
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"[save preset...   ] -1"}));
    const std::filesystem::path chosen = PresetFolder() / "mine.vqp";
    std::filesystem::create_directories(PresetFolder());
    // One answer for each of the two save choices below: the first cancels, the second names the
    // file.
    Chooser::answers = {"", chosen.string()};
    Choose(menu, "save preset...   ");
    EXPECT_FALSE(std::filesystem::exists(chosen)) << "cancelled";
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"[save preset...   ] -1"}));
    Choose(menu, "save preset...   ");
    ASSERT_EQ(Chooser::runs.size(), 2u);
    // A reference into the recorded runs, valid because no chooser is shown after this; another
    // run could move the vector's elements.
    const FileDialogRequest& asked = Chooser::runs.back();
    EXPECT_EQ(asked.mode, 5);
    EXPECT_EQ(asked.saveMode, SavePatchAndSamples) << "a stored monolith mode becomes patch + samples";
    EXPECT_TRUE(asked.noMonolith);
    EXPECT_TRUE(asked.keepPreferences);
    EXPECT_TRUE(asked.noSavePanel) << "only panels whose presets carry samples show it";
    EXPECT_EQ(asked.initialFolder.ToNativeText(), NativeFolder(PresetFolder().string()).ToNativeText());
    EXPECT_EQ(Chooser::suggested.back(), "new preset");
    EXPECT_EQ(GetPreferences().saveDlgMode.load(), SaveMonolith) << "the preferences keep their mode";
    ASSERT_TRUE(std::filesystem::exists(chosen));
    // The test does not fill the menu again itself: carrying out the save did it, on the same menu
    // object.
    EXPECT_EQ(Describe(menu), (std::vector<std::string>{"[mine  ] 0", "-", "[save preset...   ] -1"}));
    // The new file holds the module: loading it after a change brings it
    // back.
    group->insertFx[FilterSlot]->filter.cutoff = 0.7f;
    // The filter stood at 0.3 when the preset was saved and at 0.7 just now, so 0.3 can only come
    // from the file.
    Choose(menu, "mine  ");
    EXPECT_FLOAT_EQ(Cutoff(), 0.3f);
}

} // namespace ModulePresetTesting

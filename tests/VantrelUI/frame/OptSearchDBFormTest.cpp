// The Search / DB option page: the scope switches (the network drives only
// with their own scope), the cover over the custom folders unless they are
// the scope, folders added (refused inside an active folder), removed by
// their row, the column as wide as the widest folder text or the list, and
// the active search folders rebuilt after every change.
#include "tests/VantrelUI/frame/OptionsTesting.h"
#include "VantrelUI/frame/options/OptSearchDBForm.h"
#include "gp/src/Paths/Drives.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "vgx/src/Lists/ListControl.h"

#include <gtest/gtest.h>

#include <filesystem>

using OptionsTesting::Options;
using OptionsTesting::Scripted;

namespace {

std::vector<std::string> Native(const std::vector<Path>& paths)
{
    std::vector<std::string> texts;
    for (const Path& path : paths)
        texts.push_back(path.ToNativeText());
    return texts;
}

// A fixed disk, a network share and a disc drive, side by side.
class TwoDrives final : public OV::GP::DriveSystem {
public:
    std::vector<os::Volume> Volumes() override
    {
        return {{"/fixed", os::VolumeType::Fixed}, {"/share", os::VolumeType::Remote}, {"/disc", os::VolumeType::CdRom}};
    }
    bool MediaPresent(const OV::GP::DriveInfo&) override { return true; }
};

} // namespace

TEST_F(Options, EachScopeSwitchStoresItsScopeLightsAloneAndRebuildsTheActiveFolders)
{
    TwoDrives drives;
    OV::GP::SetDriveSystem(&drives);
    GetPreferences().searchDBScope = SearchCustomFolders;
    GetPreferences().idxCurOptionPane = 4;
    // The second custom folder's text is wider than the list: its column
    // grows beyond the list's width.
    const std::string wide = "/" + std::string(200, 'w') + "/";
    GetSearchFolders().customFolders = {NativePath("/custom/"), NativePath(wide)};
    int32_t rows = 0, columnWidth = 0, listWidth = 0;
    struct Case {
        int32_t button;
        int32_t scope;
        std::vector<std::string> active;
        uint32_t coverLayer;
    };
    // The network drive joins with scope 1 only; the disc drive never.
    const Case cases[] = {
        {OptSearchDBForm::FixedAndNetworkDrives, SearchFixedAndNetworkDrives, {"/fixed/", "/share/"}, 6},
        {OptSearchDBForm::FixedDrives, SearchFixedDrives, {"/fixed/"}, 6},
        {OptSearchDBForm::CustomFolders, SearchCustomFolders, {"/custom/", wide}, 0},
        {OptSearchDBForm::FixedAndNetworkDrives, SearchFixedAndNetworkDrives, {"/fixed/", "/share/"}, 6},
    };
    const int32_t switches[] = {OptSearchDBForm::FixedDrives, OptSearchDBForm::FixedAndNetworkDrives,
                                OptSearchDBForm::CustomFolders};
    struct Seen {
        int32_t scope;
        std::vector<std::string> active;
        std::vector<uint32_t> lit;
        uint32_t coverLayer;
    };
    std::vector<Seen> seen;
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        auto* list = dynamic_cast<OV::VGX::ListControl*>(page.FindControl(OptSearchDBForm::FolderList));
        rows = list->GetRowCount();
        columnWidth = list->columns[0].width;
        listWidth = list->GetRect().Width();
        for (const Case& c : cases) {
            Click(dialog, page.FindControl(c.button));
            Seen now{GetPreferences().searchDBScope, Native(GetSearchFolders().activeFolders), {},
                     page.FindControl(OptSearchDBForm::Cover)->GetLayer()};
            for (int32_t id : switches)
                now.lit.push_back(SwitchValue(page, id));
            seen.push_back(now);
        }
        Close(dialog);
    });
    OV::GP::SetDriveSystem(nullptr);
    EXPECT_EQ(rows, 2);
    EXPECT_GT(columnWidth, listWidth);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].scope, c.scope);
        EXPECT_EQ(seen[i].active, c.active);
        std::vector<uint32_t> lit;
        for (int32_t id : switches)
            lit.push_back(id == c.button ? 1u : 0u);
        EXPECT_EQ(seen[i].lit, lit);
        EXPECT_EQ(seen[i].coverLayer, c.coverLayer);
    }
}

TEST_F(Options, SearchFoldersAreAddedRefusedInsideActiveOnesAndRemovedByTheirRow)
{
    ScratchFolder scratch;
    const std::string outer = scratch.Path() + "/library/", inner = outer + "drums/";
    std::filesystem::create_directories(inner + "deeper");
    GetPreferences().searchDBScope = SearchFixedDrives;
    GetPreferences().idxCurOptionPane = 4;
    GetSearchFolders().customFolders.clear();
    struct Step {
        std::vector<std::string> custom, active;
        std::vector<std::string> rows;
        uint32_t coverLayer;
        size_t boxes;
        size_t choosers;
    };
    std::vector<Step> steps;
    int32_t columnWidth = 0, listWidth = 0, emptyColumnWidth = 0;
    Scripted::chosen = {inner, outer, outer, inner + "deeper/"};
    RunDialog([&](OptionsDialog& dialog) {
        OptionPage& page = *Page(dialog);
        auto* list = dynamic_cast<OV::VGX::ListControl*>(page.FindControl(OptSearchDBForm::FolderList));
        auto record = [&] {
            Step step{Native(GetSearchFolders().customFolders), Native(GetSearchFolders().activeFolders), {},
                      page.FindControl(OptSearchDBForm::Cover)->GetLayer(), Scripted::boxes.size(),
                      Scripted::chooserModes.size()};
            for (int32_t row = 0; row < list->GetRowCount(); ++row)
                step.rows.push_back(list->GetRow(row)->texts[0] + "=" + std::to_string(list->GetRow(row)->userValue));
            steps.push_back(step);
        };
        // Scope 0: "Add..." does nothing.
        Click(dialog, page.FindControl(OptSearchDBForm::AddButton));
        record();
        Click(dialog, page.FindControl(OptSearchDBForm::CustomFolders));
        record();
        // The inner folder, then the outer one that holds it, then the
        // outer one again and a folder inside it: both refused.
        for (int i = 0; i < 4; ++i) {
            Click(dialog, page.FindControl(OptSearchDBForm::AddButton));
            record();
        }
        // The first row goes; the outer folder moves up.
        list->SetRowSelected(0, true, false, false);
        Click(dialog, page.FindControl(OptSearchDBForm::RemoveButton));
        record();
        columnWidth = list->columns[0].width;
        listWidth = list->GetRect().Width();
        // The lit switch again: the same state.
        Click(dialog, page.FindControl(OptSearchDBForm::CustomFolders));
        record();
        // The last row goes: an empty list, the column as wide as the list.
        list->SetRowSelected(0, true, false, false);
        Click(dialog, page.FindControl(OptSearchDBForm::RemoveButton));
        record();
        emptyColumnWidth = list->columns[0].width;
        Close(dialog);
    });
    const std::string outerText = NativePath(outer).GetDisplayText().Text();
    const std::string innerText = NativePath(inner).GetDisplayText().Text();
    const std::vector<std::string> none;
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[0].choosers, 0u) << "not while the scope is not the custom folders";
    EXPECT_EQ(steps[0].coverLayer, 6u);
    EXPECT_EQ(steps[1].coverLayer, 0u);
    EXPECT_EQ(GetPreferences().searchDBScope.load(), SearchCustomFolders);
    EXPECT_EQ(steps[1].active, none);
    EXPECT_EQ(steps[2].custom, (std::vector<std::string>{inner}));
    EXPECT_EQ(steps[2].active, steps[2].custom);
    EXPECT_EQ(steps[2].rows, (std::vector<std::string>{innerText + "=0"}));
    EXPECT_EQ(steps[3].custom, (std::vector<std::string>{inner, outer})) << "a folder holding one listed is taken";
    EXPECT_EQ(steps[3].active, steps[3].custom);
    EXPECT_EQ(steps[3].boxes, 0u);
    for (int i : {4, 5}) {
        EXPECT_EQ(steps[size_t(i)].custom, steps[3].custom) << i;
        EXPECT_EQ(steps[size_t(i)].boxes, size_t(i - 3)) << i;
    }
    EXPECT_EQ(Scripted::boxes.back(), OptSearchDBForm::CoveredText);
    EXPECT_EQ(steps[6].custom, (std::vector<std::string>{outer}));
    EXPECT_EQ(steps[6].active, steps[6].custom);
    EXPECT_EQ(steps[6].rows, (std::vector<std::string>{outerText + "=0"}));
    EXPECT_EQ(columnWidth, listWidth) << "short texts: the list's own width";
    EXPECT_EQ(steps[7].custom, steps[6].custom);
    EXPECT_EQ(steps[7].active, steps[6].active);
    EXPECT_EQ(steps[7].coverLayer, 0u);
    EXPECT_EQ(steps[8].custom, none);
    EXPECT_EQ(steps[8].active, none);
    EXPECT_EQ(steps[8].rows, none);
    EXPECT_EQ(emptyColumnWidth, listWidth);
    EXPECT_EQ(Scripted::chooserModes, std::vector<int32_t>(4, FileDialogRequest::FolderBrowser));
}

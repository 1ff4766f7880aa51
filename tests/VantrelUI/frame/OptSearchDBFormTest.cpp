// The Search / DB option page: the scope switches, the cover over the
// custom folders unless they are the scope, folders added (refused inside
// an active folder), removed by their row, and the active search folders
// rebuilt after every change.
#include "tests/VantrelUI/frame/OptionsTesting.h"
#include "VantrelUI/frame/options/OptSearchDBForm.h"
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

} // namespace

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
    int32_t columnWidth = 0, listWidth = 0;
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
        Close(dialog);
    });
    const std::string outerText = NativePath(outer).GetDisplayText().Text();
    const std::string innerText = NativePath(inner).GetDisplayText().Text();
    const std::vector<std::string> none;
    ASSERT_EQ(steps.size(), 8u);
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
    EXPECT_EQ(Scripted::chooserModes, std::vector<int32_t>(4, FileDialogRequest::FolderBrowser));
}

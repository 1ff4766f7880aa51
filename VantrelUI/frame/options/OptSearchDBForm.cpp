/*
 * Lets the user choose the scope of the sample search and edit a list of own folders. The scope
 * lives in the preferences and the folders in the shared search folder object; the list control is
 * just a view of them. After a change, the active folders are rebuilt from the stored scope and
 * the affected controls are filled again. List rows carry indices into the folder vector, so the
 * list must be refilled whenever that vector changes.
 */
#include "VantrelUI/frame/options/OptSearchDBForm.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/base/SearchFolders.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Resources/Font.h"

#include <algorithm>
#include <cstring>

namespace {

// At the upper layer the cover lies over the list and its buttons, at the lower one beneath them.
constexpr uint32_t CoverOverLayer = 6, CoverUnderLayer = 0;
constexpr int32_t TextMargin = 16;
constexpr const char* ColumnTitle = " Folder / Volume";

// Takes the scope from the preferences, so a new scope has to be stored before this is called.
void RebuildSearchFolders() { GetSearchFolders().RebuildSearchFolders(GetPreferences().searchDBScope); }

} // namespace

void OptSearchDBForm::RealizePage()
{
    Listen({FixedDrives, FixedAndNetworkDrives, CustomFolders, AddButton, RemoveButton});
    UpdateScopeSwitches();
    FillFolderList();
}

void OptSearchDBForm::UpdateScopeSwitches()
{
    // All three go off first and one is lit below, so a stored scope that matches none of the
    // cases leaves them all off.
    for (int32_t id : {FixedDrives, FixedAndNetworkDrives, CustomFolders})
        ShowSwitch(id, false);
    // The cover is raised in every case and lowered again only for custom folders, so an unknown
    // scope keeps the list covered.
    OV::VGX::Control* cover = FindControl(Cover);
    if (cover != nullptr)
        cover->SetLayer(CoverOverLayer);
    switch (GetPreferences().searchDBScope) {
    case SearchFixedDrives:
        ShowSwitch(FixedDrives, true);
        break;
    case SearchFixedAndNetworkDrives:
        ShowSwitch(FixedAndNetworkDrives, true);
        break;
    case SearchCustomFolders:
        ShowSwitch(CustomFolders, true);
        if (cover != nullptr)
            cover->SetLayer(CoverUnderLayer);
        break;
    default:
        break;
    }
    SetDirtyFlag();
}

void OptSearchDBForm::FillFolderList()
{
    auto* list = Find<OV::VGX::ListControl>(FolderList);
    if (list == nullptr)
        return;
    list->RemoveAllRows();
    const OV::VGX::Font* font = list->GetRowFont();
    int32_t widest = 0;
    const std::vector<Path>& folders = GetSearchFolders().customFolders;
    for (size_t i = 0; i < folders.size(); ++i) {
        const String text = folders[i].GetDisplayText();
        // Text() may be null, while strlen needs a real string.
        const char* shown = text.Text() != nullptr ? text.Text() : "";
        if (font != nullptr)
            widest = std::max(widest, font->GetTextWidth(shown, int32_t(std::strlen(shown))) + TextMargin);
        const int32_t row = list->AddRow();
        list->SetCellText(row, 0, shown, nullptr);
        // RemoveButton hands this index to RemoveCustomFolder. After folder 1 of three is removed,
        // the former folder 2 has index 1, so old rows would point at the wrong entry.
        list->SetRowData(row, int32_t(i));
    }
    // The column fills the list at least and grows for long paths: in a list 300 wide, a text of
    // 250 needs 266 and gives 300, a text of 400 gives 416.
    list->columns[0].width = std::max(widest, list->GetRect().Width());
    list->columns[0].title = ColumnTitle;
    list->Invalidate(0);
}

void OptSearchDBForm::AddFolder()
{
    FileDialogRequest request(FileDialogRequest::FolderBrowser);
    request.owner = ChooserOwner();
    if (!request.Run(Path()))
        return;
    // A false result means the folder was not added, and the user is told why.
    if (!GetSearchFolders().AddCustomFolder(request.result))
        ShowMessageBox(CoveredText, MessageButtonsOk | MessageIconInformation, 0);
}

void OptSearchDBForm::OnUserChange(int32_t id, int32_t, void*)
{
    Preferences& preferences = GetPreferences();
    const bool custom = preferences.searchDBScope == SearchCustomFolders;
    switch (id) {
    case FixedDrives:
    case FixedAndNetworkDrives:
    case CustomFolders:
        preferences.searchDBScope = id == FixedDrives ? SearchFixedDrives
                                    : id == FixedAndNetworkDrives ? SearchFixedAndNetworkDrives
                                                                  : SearchCustomFolders;
        RebuildSearchFolders();
        UpdateScopeSwitches();
        break;
    case AddButton:
        // The buttons act only under the same scope that lowers the cover.
        if (!custom)
            break;
        // Add first, then rebuild, then refill, so that both the active folders and the list
        // include the new entry.
        AddFolder();
        RebuildSearchFolders();
        FillFolderList();
        break;
    case RemoveButton:
        if (!custom)
            break;
        if (auto* list = Find<OV::VGX::ListControl>(FolderList))
            if (const OV::VGX::ListRow* row = list->GetRow(list->GetSelectedIndex()))
                GetSearchFolders().RemoveCustomFolder(row->userValue);
        RebuildSearchFolders();
        FillFolderList();
        break;
    default:
        break;
    }
}

// Building the library menus from the quick-search database: a tree that
// mirrors the database's folders, showing only the folders that lead to
// files of the menu's kind.
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/LibraryMenus.h"

#include "formats/containers/QuickSearchDatabase.h"
#include "gp/src/Screen/CursorScope.h"
#include "vgx/src/Menus/PopupMenu.h"

namespace {

// The bit that marks a file as a patch of the kind's type.
uint32_t TypeBitOf(int32_t kind)
{
    switch (kind) {
    case LibraryInstruments: return QuickSearchInstrumentBit;
    case LibraryBanks: return QuickSearchBankBit;
    default: return QuickSearchMultiBit;
    }
}

// The full path of a file of the kind in the folder; false for a file of
// another kind and for a record that names no file below its folder. The
// records come from the database file: one whose name climbs out of its
// folder (a parent step, "..", a name with a separator) or starts anew (a
// volume, a converter location) must not put another file into the menu.
bool GetLibraryEntryPath(const QuickSearchFolder& folder, const QuickSearchEntry& entry, int32_t kind, Path& full)
{
    if (!entry.HasAttribute(uint32_t(kind)) || !entry.HasAttribute(TypeBitOf(kind)) || !entry.path.StaysBelowFolder())
        return false;
    full = folder.path;
    return full.Append(entry.path) && full.IsFile();
}

bool IsLibraryEntry(const QuickSearchFolder& folder, const QuickSearchEntry& entry, int32_t kind)
{
    Path full;
    return GetLibraryEntryPath(folder, entry, kind, full);
}

const char* TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

} // namespace

bool FormController::FolderHasLibraryEntries(const QuickSearchFolder& folder, int32_t kind)
{
    for (const QuickSearchEntry& entry : folder.files)
        if (IsLibraryEntry(folder, entry, kind))
            return true;
    for (const QuickSearchFolder& sub : folder.subfolders)
        if (FolderHasLibraryEntries(sub, kind))
            return true;
    return false;
}

void FormController::AddLibraryMenuLevel(OV::VGX::PopupMenu* menu, int32_t kind, const QuickSearchFolder& folder,
                                         std::vector<Path>& paths)
{
    // A level that would show a single folder and nothing else shows that
    // folder's own level in its place, so a chain of single folders
    // collapses to the first folder that holds more. Only a menu still
    // empty can end up with that single item.
    if (menu->GetItemCount() == 0) {
        const QuickSearchFolder* only = nullptr;
        int32_t shown = 0;
        for (const QuickSearchFolder& sub : folder.subfolders)
            if (FolderHasLibraryEntries(sub, kind)) {
                only = &sub;
                ++shown;
            }
        for (const QuickSearchEntry& entry : folder.files)
            if (IsLibraryEntry(folder, entry, kind))
                ++shown;
        if (shown == 1 && only != nullptr)
            return AddLibraryMenuLevel(menu, kind, *only, paths);
    }

    for (const QuickSearchFolder& sub : folder.subfolders) {
        if (!FolderHasLibraryEntries(sub, kind))
            continue;
        const int32_t count = sub.path.GetComponentCount();
        const String name = count > 0 ? sub.path.GetComponentName(count - 1) : String();
        const int32_t index = menu->AppendItem(TextOf(name), nullptr, -1);
        auto* level = new OV::VGX::PopupMenu;
        menu->SetItemSubMenu(index, level);
        AddLibraryMenuLevel(level, kind, sub, paths);
    }
    for (const QuickSearchEntry& entry : folder.files) {
        Path full;
        if (!GetLibraryEntryPath(folder, entry, kind, full))
            continue;
        const String text = full.GetFileNamePath().GetDisplayText();
        menu->AppendItem(TextOf(text), nullptr, int32_t(paths.size()));
        paths.push_back(std::move(full));
    }
}

void FormController::FillLibraryMenu(int32_t kind)
{
    if (context_ != nullptr && context_->libraryMenusStale) {
        DestroyLibraryMenus();
        CreateLibraryMenus();
        context_->libraryMenusStale = false;
    }
    CursorScope wait(CursorWait);
    LibraryMenus* menus = GetLibraryMenus();
    OV::VGX::PopupMenu* menu = menus != nullptr ? menus->GetMenu(kind) : nullptr;
    if (menu == nullptr || menu->GetItemCount() > 0)
        return;
    std::vector<Path>& paths = *menus->GetPaths(kind);
    paths.clear();
    if (const QuickSearchDatabase* database = GetQuickSearchDatabase())
        for (const QuickSearchFolder& root : database->roots)
            AddLibraryMenuLevel(menu, kind, root, paths);
    if (menu->GetItemCount() == 0)
        menu->AppendItem("<nothing yet>", nullptr, LibraryNothingYetId);
}

OV::VGX::PopupMenu* FormController::PrepareLibraryMenu(int32_t kind)
{
    FillLibraryMenu(kind);
    LibraryMenus* menus = GetLibraryMenus();
    if (menus == nullptr || menus->GetMenu(kind) == nullptr)
        return nullptr;
    menus->SetListener(kind, this);
    return menus->GetMenu(kind);
}

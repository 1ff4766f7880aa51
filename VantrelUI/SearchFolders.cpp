/*
 * Keeps two folder lists: a custom one, stored as numbered values with a count, and an active one
 * built from it or from the machine's drives. The active list is a copy, so a change to the custom
 * folders shows there only after RebuildSearchFolders. Loading and saving use the key the store is
 * open for and don't switch it.
 */
#include "VantrelUI/SearchFolders.h"

#include "gp/src/Common/FileSystemFunctions.h"
#include "gp/src/Common/RegistryStore.h"
#include "VantrelUI/Preferences.h"

#include <cstdio>
#include <string>

namespace {

std::string FolderValueName(int index)
{
    char name[48];
    std::snprintf(name, sizeof name, "searchDBFolderCustom_%04d", index);
    return name;
}

} // namespace

std::vector<Path>& CustomSearchFolders()
{
    static std::vector<Path> folders;
    return folders;
}

std::vector<Path>& ActiveSearchFolders()
{
    static std::vector<Path> folders;
    return folders;
}

void LoadSearchFolders()
{
    std::vector<Path>& folders = CustomSearchFolders();
    folders.clear();
    OV::GP::RegistryStore* store = OV::GP::GetRegistryStore();
    // The list is already cleared here, so without a store it ends up empty.
    if (store == nullptr)
        return;
    int32_t count = 0;
    // With no count stored, up to 100 names are tried.
    store->ReadInt("numSearchDBCustomFolders", int32_t(100), count, OV::GP::ReadUserThenMachineKey);
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        // Numbers must follow each other without a gap: if 0, 1 and 3 exist, only 0 and 1 are
        // loaded.
        if (!store->ReadFullString(FolderValueName(i).c_str(), "@", text, OV::GP::ReadUserThenMachineKey))
            break;
        Path folder;
        folder.SetFromStoredText(std::string_view(text), false);
        folders.push_back(folder);
    }
}

void SaveSearchFolders()
{
    OV::GP::RegistryStore* store = OV::GP::GetRegistryStore();
    if (store == nullptr)
        return;
    const std::vector<Path>& folders = CustomSearchFolders();
    for (size_t i = 0; i < folders.size(); ++i)
        store->WriteString(FolderValueName(int(i)).c_str(), folders[i].ToStoredText().Text(), false);
    // The count limits the next load. When five folders shrink to three, values 3 and 4 are not
    // removed here, but a count of 3 keeps them from being read.
    store->WriteInt("numSearchDBCustomFolders", int32_t(folders.size()), false);
}

void RebuildSearchFolders()
{
    std::vector<Path>& active = ActiveSearchFolders();
    active.clear();
    const int32_t scope = GetPreferences().searchDBScope;
    if (scope != 0 && scope != 1) {
        active = CustomSearchFolders();
        return;
    }
    std::vector<DriveEntry> drives;
    ListDrives(drives);
    for (const DriveEntry& drive : drives)
        if (drive.kind == FixedDrive || (scope == 1 && drive.kind == NetworkDrive))
            active.push_back(drive.path);
}

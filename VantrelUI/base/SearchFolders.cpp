/*
 * Carries the custom folders and saved searches between memory and the settings store, and derives
 * the list of folders to search. Loading and editing change customFolders alone; the active list
 * follows only when RebuildSearchFolders runs, so an edit needs a rebuild to reach it. Saved
 * searches lie under a key of their own, so their loading and saving switch the store there and
 * back.
 */
#include "VantrelUI/base/SearchFolders.h"

#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "VantrelUI/base/SettingsSwitch.h"

#include <cstdio>
#include <string>

namespace {

std::string CustomFolderName(int32_t index)
{
    char name[40];
    std::snprintf(name, sizeof name, "searchDBFolderCustom_%04d", int(index));
    return name;
}

std::string SavedSearchName(int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04dspt", index);
    return name;
}

std::string SearchesKey() { return std::string(ProductName) + "\\searches"; }

} // namespace

void SearchFolders::LoadSearchFolders(OV::GP::RegistryStore& store)
{
    customFolders.clear();
    int32_t count = 0;
    store.ReadInt("numSearchDBCustomFolders", UncountedCustomFolders, count, OV::GP::ReadUserThenMachineKey);
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        // The first missing name ends the list: with no count stored and three folders present,
        // the loop stops at index 3, not 100.
        if (!store.ReadFullString(CustomFolderName(i).c_str(), "@", text, OV::GP::ReadUserThenMachineKey))
            break;
        Path folder;
        folder.SetFromStoredText(std::string_view(text), false);
        customFolders.push_back(std::move(folder));
    }
}

void SearchFolders::SaveSearchFolders(OV::GP::RegistryStore& store) const
{
    for (size_t i = 0; i < customFolders.size(); ++i)
        store.WriteString(CustomFolderName(int32_t(i)).c_str(), customFolders[i].ToStoredText().Text(), false);
    // Values beyond a shortened list are not erased; the count hides them. After going from five
    // folders to three, _0003 and _0004 remain but loading stops at 3.
    store.WriteInt("numSearchDBCustomFolders", int32_t(customFolders.size()), false);
}

void SearchFolders::RebuildSearchFolders(int32_t scope)
{
    // Emptied first because FindSearchFolder below tests each drive against the entries this
    // rebuild has added so far.
    activeFolders.clear();
    if (scope != SearchFixedDrives && scope != SearchFixedAndNetworkDrives) {
        activeFolders = customFolders;
        return;
    }
    std::vector<DriveEntry> drives;
    ListDrives(drives);
    // Mounts nest: a drive inside one listed before it is searched with that
    // one and is not listed again, so no folder is searched twice.
    for (const DriveEntry& drive : drives)
        if ((drive.kind == FixedDrive || (scope == SearchFixedAndNetworkDrives && drive.kind == NetworkDrive)) &&
            FindSearchFolder(drive.path) < 0)
            activeFolders.push_back(drive.path);
}

int SearchFolders::FindSearchFolder(const Path& path) const
{
    for (size_t i = 0; i < activeFolders.size(); ++i)
        if (path.IsWithin(activeFolders[i]))
            return int(i);
    return -1;
}

bool SearchFolders::AddCustomFolder(const Path& folder)
{
    // Tested against the active list, so while the fixed drives are active a folder on one of them
    // is refused.
    if (FindSearchFolder(folder) >= 0)
        return false;
    customFolders.push_back(folder);
    return true;
}

void SearchFolders::RemoveCustomFolder(int index)
{
    if (index >= 0 && size_t(index) < customFolders.size())
        customFolders.erase(customFolders.begin() + index);
}

void SearchFolders::LoadSavedSearches(OV::GP::RegistryStore& store)
{
    SwitchSettingsKey(store, SearchesKey().c_str());
    for (int i = 0; i < SavedSearchCount; ++i) {
        std::string text;
        // Slots are independent, so a gap skips one slot here, where a missing custom folder ends
        // its list.
        if (!store.ReadFullString(SavedSearchName(i).c_str(), "", text, OV::GP::ReadUserThenMachineKey))
            continue;
        if (text.starts_with('@')) {
            savedSearches[size_t(i)] = String(text.c_str());
            continue;
        }
        Path path;
        path.SetFromNativeText(text.c_str());
        savedSearches[size_t(i)] = path.ToStoredText();
    }
    // The custom folder methods name no key and work on the one that is open, so the product key
    // has to be back.
    SwitchSettingsKey(store, ProductName);
}

void SearchFolders::SaveSavedSearches(OV::GP::RegistryStore& store) const
{
    SwitchSettingsKey(store, SearchesKey().c_str());
    for (int i = 0; i < SavedSearchCount; ++i)
        if (const char* text = savedSearches[size_t(i)].Text())
            store.WriteString(SavedSearchName(i).c_str(), text, false);
    SwitchSettingsKey(store, ProductName);
}

// Call only after saving: SaveSearchFolders on the emptied list would store a count of 0.
void SearchFolders::Release()
{
    customFolders.clear();
    activeFolders.clear();
    for (String& slot : savedSearches)
        slot = String();
}

SearchFolders& GetSearchFolders()
{
    static SearchFolders folders;
    return folders;
}

#pragma once
// The folders that the sample search and the instrument database go
// through, the user's own list of them, and the saved-search slots: kept
// with the preferences, loaded at start-up and saved at shut-down. The
// lists are changed and read on the GUI thread; the database copies the
// active list before it scans.

#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OV::GP {
class RegistryStore;
}

// The values of "searchDBScope".
enum SearchScope : int32_t {
    SearchFixedDrives = 0,
    SearchFixedAndNetworkDrives = 1,
    SearchCustomFolders = 2,
};

class SearchFolders {
public:
    static constexpr int SavedSearchCount = 100;
    // How many custom folders are looked for when their count is not stored.
    static constexpr int32_t UncountedCustomFolders = 100;

    // The user's folders, in the order they were added.
    std::vector<Path> customFolders;
    // The folders searched, in order.
    std::vector<Path> activeFolders;
    // Each null or the stored text of a path; nothing reads them but their
    // loading and saving, which carry them from run to run.
    std::array<String, SavedSearchCount> savedSearches;

    // The custom folders from "searchDBFolderCustom_0000" on, as many as
    // "numSearchDBCustomFolders" says (100 when absent), up to the first one
    // missing. A text that is no stored path gives an empty entry; a folder
    // of any depth comes back whole.
    void LoadSearchFolders(OV::GP::RegistryStore& store);
    // Every custom folder as a stored path text, then their count. Writes
    // that fail are ignored.
    void SaveSearchFolders(OV::GP::RegistryStore& store) const;
    // The active list anew from a scope: the fixed drives (and the network
    // drives) of the drive list in its order, each unless it lies inside one
    // listed before it, or with any other scope a copy of the custom folders.
    void RebuildSearchFolders(int32_t scope);
    // The index of the first active folder that holds the path (or is it);
    // -1 when none does.
    int FindSearchFolder(const Path& path) const;
    // Appends a folder to the custom list; refused (false) when an active
    // folder already covers it.
    bool AddCustomFolder(const Path& folder);
    // Removes one custom folder; the ones behind it move up. An index out of
    // range changes nothing.
    void RemoveCustomFolder(int index);

    // The slots from the values "0000spt" to "0099spt" of the product's
    // "searches" key: a text beginning with "@" as it is, any other as a
    // native path text in stored form; a slot whose value is missing stays
    // as it is; a text of any length comes back whole. The store is
    // flushed, switched and left open for the product key.
    void LoadSavedSearches(OV::GP::RegistryStore& store);
    // Writes the slots that are not null (null ones leave their old values
    // alone) in the same way.
    void SaveSavedSearches(OV::GP::RegistryStore& store) const;

    // Empties the lists and the slots at shut-down.
    void Release();
};

// The module's search folders.
SearchFolders& GetSearchFolders();

/*
 * Writes each listed library's two paths into that library's own key, by pointing the one shared
 * settings store at key after key and at the product key last.
 */
#include "VantrelUI/ContentLibraryPaths.h"

#include "gp/src/Common/RegistryStore.h"
#include "VantrelUI/SettingsStoreAccess.h"

std::vector<ContentLibraryPaths>& ContentLibraries()
{
    static std::vector<ContentLibraryPaths> libraries;
    return libraries;
}

void SaveContentLibraryPaths()
{
    if (ContentLibraries().empty())
        return;
    for (const ContentLibraryPaths& library : ContentLibraries()) {
        OpenSettingsStore(library.name.Text());
        // Fetched anew in each round, because OpenSettingsStore closes the store before it.
        OV::GP::RegistryStore* store = OV::GP::GetRegistryStore();
        store->WriteString("lastBrowserPath", library.lastBrowserPath.ToStoredText().Text(), true);
        store->WriteString("ContentDir", library.folder.IsEmpty() ? "" : library.folder.ToNativeText().c_str(), true);
    }
    ReopenProductSettingsStore();
}

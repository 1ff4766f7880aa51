/*
 * Copies a fixed set of text slots to and from numbered values in a settings key of their own.
 * Loading and saving both switch the shared store to that key, walk the slots and switch back, so
 * the store must not be fetched before the switch.
 */
#include "VantrelUI/SavedSearches.h"

#include "gp/src/Common/Path.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Common/RegistryStore.h"
#include "VantrelUI/SettingsStoreAccess.h"

#include <cstdio>
#include <string>

namespace {

std::string SearchesKey() { return std::string(ProductName) + "\\searches"; }

// The number is padded to four digits: slot 7 is "0007spt".
std::string SlotName(int index)
{
    char name[48];
    std::snprintf(name, sizeof name, "%04dspt", index);
    return name;
}

} // namespace

std::array<String, SavedSearchCount>& SavedSearches()
{
    static std::array<String, SavedSearchCount> slots;
    return slots;
}

void LoadSavedSearches()
{
    OpenSettingsStore(SearchesKey().c_str());
    OV::GP::RegistryStore* store = OV::GP::GetRegistryStore();
    for (int i = 0; i < SavedSearchCount; ++i) {
        std::string text;
        if (!store->ReadFullString(SlotName(i).c_str(), "", text, OV::GP::ReadUserThenMachineKey))
            continue;
        // A leading "@" marks the stored form, taken as it is. Other text is converted, so the
        // next save writes the stored form.
        if (text.starts_with('@')) {
            SavedSearches()[i] = String(text.c_str());
        } else {
            Path path;
            path.SetFromNativeText(text.c_str());
            SavedSearches()[i] = path.ToStoredText();
        }
    }
    ReopenProductSettingsStore();
}

void SaveSavedSearches()
{
    OpenSettingsStore(SearchesKey().c_str());
    OV::GP::RegistryStore* store = OV::GP::GetRegistryStore();
    for (int i = 0; i < SavedSearchCount; ++i)
        if (SavedSearches()[i].Text() != nullptr)
            store->WriteString(SlotName(i).c_str(), SavedSearches()[i].Text(), false);
    ReopenProductSettingsStore();
}

/*
 * Remembers in one flag whether a store is open, so that switching keys closes the old store
 * before it opens the next.
 */
#include "VantrelUI/SettingsStoreAccess.h"

#include "gp/src/Common/ProductName.h"
#include "gp/src/Common/RegistryStore.h"

namespace {

bool settingsOpen = false;

} // namespace

void OpenSettingsStore(const char* key)
{
    // The first call has nothing to close.
    if (settingsOpen)
        OV::GP::CloseRegistryStore();
    OV::GP::OpenRegistryStore(key);
    settingsOpen = true;
}

void ReopenProductSettingsStore() { OpenSettingsStore(ProductName); }

bool IsSettingsStoreOpen() { return settingsOpen; }

void CloseSettingsStore()
{
    OV::GP::CloseRegistryStore();
    settingsOpen = false;
}

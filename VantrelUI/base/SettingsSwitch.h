#pragma once
// Moves a settings store to another key, flushing what was written under the
// key it leaves, as closing the store would.

#include "gp/src/Settings/RegistryStore.h"

inline void SwitchSettingsKey(OV::GP::RegistryStore& store, const char* key)
{
    store.Flush();
    store.Open(key);
}

/*
 * Reads preferences from the settings store afresh on each call, with defaults for missing ones
 * and limits on some numbers.
 */
#include "engine/EnginePreferences.h"

#include "gp/src/Common/RegistryStore.h"

#include <algorithm>
#include <thread>

namespace {

int32_t ReadPreference(const char* name, int32_t defaultValue)
{
    // Preset so that the default comes back when there is no store.
    int32_t value = defaultValue;
    if (OV::GP::RegistryStore* store = OV::GP::GetRegistryStore())
        store->ReadInt(name, defaultValue, value, OV::GP::ReadUserKey);
    return value;
}

} // namespace

int32_t GetMasterTempo() { return std::clamp(ReadPreference("masterTempo", 120000), 20000, 400000); }

// The mask keeps the low three bits, so a stored 11 gives 3.
int32_t GetMidiOutMode() { return ReadPreference("midiOutMode", 3) & 7; }

int32_t GetPreviewVolume() { return ReadPreference("previewVolume", 0); }

bool UsesMultiProcessorRendering()
{
    // hardware_concurrency may return 0 when the count is unknown, which turns this off.
    return ReadPreference("multiProcessorSupport", 1) != 0 && std::thread::hardware_concurrency() >= 2;
}

DfdPreferences GetDfdPreferences()
{
    DfdPreferences preferences;
    preferences.easyMode = ReadPreference("dfdEasyMode", 1) != 0;
    preferences.easyModeMemory = std::clamp(ReadPreference("dfdEasyModeMem", 62914560), 12582912, 377487360);
    preferences.channelSlotSize = std::clamp(ReadPreference("dfdChannelSlotSize", 122880), 24576, 393216);
    preferences.channelSlotCount = std::clamp(ReadPreference("dfdNumChannelSlots", 1024), 16, 4096);
    return preferences;
}

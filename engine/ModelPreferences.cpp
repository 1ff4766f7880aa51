/*
 * Reads each preference from the settings store on every call, using the built-in default when
 * there is no store, and keeps the author text in memory.
 */
#include "engine/ModelPreferences.h"

#include "gp/src/Common/RegistryStore.h"

#include <cmath>

namespace {

constexpr int32_t DefaultVolumeAttenuation = 600;
constexpr int32_t DefaultSoloMode = 0;

int32_t ReadPreference(const char* name, int32_t defaultValue)
{
    int32_t value = defaultValue;
    if (OV::GP::RegistryStore* store = OV::GP::GetRegistryStore())
        store->ReadInt(name, defaultValue, value, OV::GP::ReadUserKey);
    return value;
}

String& AuthorText()
{
    static String text;
    return text;
}

} // namespace

float GetDefaultVolumeGain()
{
    int32_t attenuation = ReadPreference("defaultVolume", DefaultVolumeAttenuation);
    // Every 600 hundredths halve the gain: 600 gives 2^-1 = 0.5, 1200 gives 0.25 and 0 gives 1.
    return float(std::pow(2.0, -double(attenuation) * 0.01 / 6.0));
}

int32_t GetSoloMode() { return ReadPreference("soloMode", DefaultSoloMode); }

const String& GetDefaultAuthorText() { return AuthorText(); }

void SetDefaultAuthorText(const String& text) { AuthorText() = text; }

/*
 * Ties a driver family to the function that converts it in a single switch, with null for any
 * family without a case.
 */
#include "converter/SoundFontSamples.h"
#include "converter/Translation.h"
#include "converter/hardware/akai/AkaiDrivers.h"

TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    case DriverId::SoundFont: return ConvertSoundFont;
    case DriverId::SoundFontSample: return ConvertSoundFontSample;
    case DriverId::AkaiSample: return akai::ConvertAkaiSample;
    default: return nullptr;
    }
}

#include "converter/SoundFontSamples.h"
#include "converter/Translation.h"

TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    case DriverId::SoundFont: return ConvertSoundFont;
    case DriverId::SoundFontSample: return ConvertSoundFontSample;
    default: return nullptr;
    }
}

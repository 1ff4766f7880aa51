#include "converter/SoundFontSamples.h"
#include "converter/Translation.h"
#include "converter/readers/kits/KitConversion.h"

TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    case DriverId::SoundFont: return ConvertSoundFont;
    case DriverId::SoundFontSample: return ConvertSoundFontSample;
    case DriverId::PercivoKit: return ConvertPercivoKit;
    default: return nullptr;
    }
}

#include "converter/SoundFontSamples.h"
#include "converter/Translation.h"
#include "converter/readers/firstgen/FirstGenDriver.h"
#include "converter/readers/kits/KitConversion.h"
#include "converter/readers/nnxt/NnxtDriver.h"

TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    case DriverId::SoundFont: return ConvertSoundFont;
    case DriverId::SoundFontSample: return ConvertSoundFontSample;
    case DriverId::NNXT: return ConvertNNXT;
    case DriverId::Vantrel1: return ConvertVantrel1;
    case DriverId::PercivoKit: return ConvertPercivoKit;
    default: return nullptr;
    }
}

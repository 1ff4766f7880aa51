#include "converter/SoundFontSamples.h"
#include "converter/Translation.h"
#include "converter/readers/lm4/Lm4Kit.h"

TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    case DriverId::LM4: return ConvertLM4;
    case DriverId::SoundFont: return ConvertSoundFont;
    case DriverId::SoundFontSample: return ConvertSoundFontSample;
    default: return nullptr;
    }
}

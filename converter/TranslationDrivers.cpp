#include "converter/SoundFontSamples.h"
#include "converter/Translation.h"
#include "converter/hardware/mpc/MpcDriver.h"
#include "converter/readers/nnxt/NnxtDriver.h"

TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    case DriverId::SoundFont: return ConvertSoundFont;
    case DriverId::SoundFontSample: return ConvertSoundFontSample;
    case DriverId::NNXT: return ConvertNNXT;
    case DriverId::MPC: return ConvertMPC;
    case DriverId::MPCSample: return ConvertMPCSample;
    default: return nullptr;
    }
}

/*
 * Binds each driver id to the function that converts that kind of source. The one function here is
 * a plain lookup: it runs no driver and keeps no state, so the caller receives a pointer, tests it
 * for null and makes the call itself. All drivers must therefore share the TranslationDriver
 * signature, or the return statement will not compile.
 */
#include "converter/drivers/MediumBulkDrivers.h"
#include "converter/dispatch/BulkFolderDrivers.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/readers/soundfont/SoundFontSamples.h"
#include "converter/drivers/Translation.h"
#include "converter/hardware/akai/AkaiDrivers.h"
#include "converter/hardware/emu/EmuE3Driver.h"
#include "converter/hardware/emu/EmuE4Driver.h"
#include "converter/hardware/emu/EmuSampleDriver.h"
#include "converter/hardware/ensoniq/EnsoniqDriver.h"
#include "converter/hardware/roland/RolandDriver.h"
#include "converter/hardware/kurzweil/KurzweilDriver.h"
#include "converter/hardware/kurzweil/KurzweilSamples.h"
#include "converter/hardware/mpc/MpcDriver.h"
#include "converter/hardware/samplecell/SampleCellDriver.h"
#include "converter/readers/exs/ExsDriver.h"
#include "converter/readers/firstgen/FirstGenDriver.h"
#include "converter/readers/giga/GigaDriver.h"
#include "converter/readers/halion/HalionDriver.h"
#include "converter/readers/kits/KitConversion.h"
#include "converter/readers/lm4/Lm4Kit.h"
#include "converter/readers/machfive/MachFiveDriver.h"
#include "converter/readers/nnxt/NnxtDriver.h"
#include "converter/readers/sfz/SfzDriver.h"
#include "converter/readers/slices/SliceConversion.h"
#include "converter/readers/synthmaps/FluxoraMapDriver.h"
#include "converter/readers/unity/UnityDriver.h"

// The id alone decides. Whether a whole medium, a bank or program, or a single sample is converted
// has already been settled by whoever chose it, which is why one family can have several ids, such
// as EmuCD, EmuE3Bank and EmuSample.
TranslationDriver BuiltInDriver(DriverId id)
{
    switch (id) {
    case DriverId::FolderBulk: return ConvertFolderBulk;
    case DriverId::LM4: return ConvertLM4;
    case DriverId::Slices: return ConvertSlices;
    case DriverId::Slice: return ConvertSlice;
    case DriverId::EmuE3Bank: return ConvertEmuE3Bank;
    case DriverId::EmuE4Bank: return ConvertEmuE4Bank;
    case DriverId::EmuSample: return ConvertEmuSample;
    case DriverId::EmuCD: return ConvertEmuCD;
    case DriverId::Ensoniq: return ConvertEnsoniq;
    case DriverId::Roland: return ConvertRoland;
    case DriverId::RolandSample: return ConvertRolandSample;
    case DriverId::RolandCD: return ConvertRolandCD;
    case DriverId::EnsoniqWavesample: return ConvertEnsoniqWavesample;
    case DriverId::SoundFont: return ConvertSoundFont;
    case DriverId::SoundFontSample: return ConvertSoundFontSample;
    case DriverId::NNXT: return ConvertNNXT;
    case DriverId::EXS: return ConvertEXS;
    case DriverId::HALion: return ConvertHALion;
    case DriverId::MachFive: return ConvertMachFive;
    case DriverId::Vantrel1: return ConvertVantrel1;
    case DriverId::PercivoKit: return ConvertPercivoKit;
    case DriverId::MPC: return ConvertMPC;
    case DriverId::MPCSample: return ConvertMPCSample;
    case DriverId::MPCCD: return ConvertMPCCD;
    // Three of the Akai drivers live in the akai namespace and need the qualifier, while
    // ConvertAkaiCD below is found without it.
    case DriverId::AkaiSample: return akai::ConvertAkaiSample;
    case DriverId::Kurzweil: return ConvertKurzweil;
    case DriverId::KurzweilSample: return ConvertKurzweilSample;
    case DriverId::Akai: return akai::ConvertAkai;
    case DriverId::AkaiCD: return ConvertAkaiCD;
    case DriverId::Giga: return ConvertGiga;
    case DriverId::GigaSample: return ConvertGigaSample;
    case DriverId::AkaiS5000: return akai::ConvertAkaiS5000;
    case DriverId::SampleCell: return ConvertSampleCell;
    case DriverId::FluxoraMap: return ConvertFluxoraMap;
    case DriverId::SFZ: return ConvertSFZ;
    case DriverId::Unity: return ConvertUnity;
    case DriverId::UnitySample: return ConvertUnitySample;
    case DriverId::EnsoniqCD: return ConvertEnsoniqCD;
    case DriverId::KurzweilCD: return ConvertKurzweilCD;
    case DriverId::MacHFSCD: return ConvertMacHFSCD;
    // An id without a case gives null, so callers must check before calling. Because a default
    // label is present, the usual -Wswitch warning of GCC and Clang stays silent about a missing
    // enumerator: a new DriverId that is not added here compiles cleanly and simply has no driver.
    default: return nullptr;
    }
}

/*
 * Keeps the program's settings in one process-wide record and carries them to and from the
 * settings store. Most int and bool values are described by constant tables that pair a stored
 * name with a member, a default and a range; the constructor, Load and Save walk the same tables.
 * The constructor gives usable defaults without opening the store, Load replaces them, Save writes
 * them back as one batch and Release empties the paths. The master levels stay outside the tables,
 * since they are gains and ratios in memory but integers in the store.
 */
#include "VantrelUI/base/Preferences.h"

#include "gp/src/Files/FileSystemFunctions.h"
#include "gp/src/Paths/InstallFolder.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/SearchFolders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <utility>

namespace {

using OV::GP::ReadMachineKey;
using OV::GP::ReadUserThenMachineKey;
using OV::GP::RegistryStore;
using P = Preferences;

// One int or bool value of the store: its name, its member, its default
// and, for an int, the range a loaded value is held to.
struct StoredValue {
    const char* name;
    // Exactly one of number and flag is set, by Number() or Flag() below; the functions that walk
    // the tables tell the kind by testing number for null.
    P::Int P::*number;
    P::Bool P::*flag;
    // For a flag, 1 or 0. Defaults are assigned without clamping, so each one must itself lie
    // within low and high.
    int32_t defaultValue;
    int32_t low;
    int32_t high;
};

// Leaving out the bounds gives the whole int32_t range, and clamping to that changes no stored
// value.
constexpr StoredValue Number(const char* name, P::Int P::*member, int32_t defaultValue, int32_t low = INT32_MIN,
                             int32_t high = INT32_MAX)
{
    return {name, member, nullptr, defaultValue, low, high};
}

// The bounds 0 and 1 are for completeness: ReadValues does not clamp a flag but takes any stored
// value other than 0 as true.
constexpr StoredValue Flag(const char* name, P::Bool P::*member, bool defaultValue)
{
    return {name, nullptr, member, defaultValue ? 1 : 0, 0, 1};
}

// The unit of the streaming sizes. The bounds and defaults below are whole multiples of it, for
// example 122880 = 20 * 6144 and 61440 = 10 * 6144, so rounding down after clamping cannot fall
// under the lower bound.
constexpr int32_t PreloadStep = 6144;
constexpr int32_t WidthHighest = 1600;
constexpr int32_t HeightHighest = 1200;

// The values in the order they are read, up to the search scope, after
// which the search folders are read.
constexpr StoredValue ValuesToSearchScope[] = {
    Flag("v2PMiniView", &P::v2PMiniView, false),
    Flag("showBrowser", &P::showBrowser, true),
    Flag("showRack", &P::showRack, true),
    Flag("showMultiScript", &P::showMultiScript, false),
    Flag("localOff", &P::localOff, false),
    Flag("useStdCC_7_10", &P::useStdCC_7_10, false),
    Flag("useStdCC_120_123", &P::useStdCC_120_123, false),
    Flag("skipBypassedModules", &P::skipBypassedModules, true),
    Flag("keepV1MIDIChannel", &P::keepV1MIDIChannel, false),
    Number("midiChannelAssignment", &P::midiChannelAssignment, 0, 0, 1),
    Flag("disableMemoryPaging", &P::disableMemoryPaging, true),
    Flag("disableOSDiskCache", &P::disableOSDiskCache, false),
    Flag("showSampleNames", &P::showSampleNames, true),
    Flag("autoSelectGroups", &P::autoSelectGroups, true),
    Flag("showCrossfades", &P::showCrossfades, true),
    Flag("catchHostKeyboard", &P::catchHostKeyboard, true),
    Flag("unwindAutomationIDs", &P::unwindAutomationIDs, false),
    Flag("catchHostMouseWheel", &P::catchHostMouseWheel, false),
    Flag("lockEditor", &P::lockEditor, false),
    Flag("showMultisBrowserFiles", &P::showMultisBrowserFiles, true),
    Flag("showInstBrowserFiles", &P::showInstBrowserFiles, true),
    Flag("showBanksBrowserFiles", &P::showBanksBrowserFiles, true),
    Flag("showSamplesBrowserFiles", &P::showSamplesBrowserFiles, true),
    Flag("showInstBrowserFav", &P::showInstBrowserFav, true),
    Flag("showMultisBrowserFav", &P::showMultisBrowserFav, true),
    Flag("showBanksBrowserFav", &P::showBanksBrowserFav, true),
    Flag("showSamplesBrowserFav", &P::showSamplesBrowserFav, true),
    Flag("outputsVisible", &P::outputsVisible, false),
    Flag("insertsVisible", &P::insertsVisible, true),
    Flag("masterVisible", &P::masterVisible, false),
    Flag("keyboardVisible", &P::keyboardVisible, false),
    Flag("showMappingOnMasterKB", &P::showMappingOnMasterKB, true),
    Number("searchIdxFavSearch", &P::searchIdxFavSearch, 2),
    Number("viewModeBrowserFav", &P::viewModeBrowserFav, -1),
    Number("numLibraryNotifications", &P::numLibraryNotifications, 3),
    Number("flatViewBrowserFav", &P::flatViewBrowserFav, 0),
    Number("tabIdxInstProperties", &P::tabIdxInstProperties, 0, 0, 3),
    Flag("qsScanSamples", &P::qsScanSamples, false),
    Flag("qsScanInstruments", &P::qsScanInstruments, true),
    Flag("qsScanBanks", &P::qsScanBanks, true),
    Flag("qsScanMultis", &P::qsScanMultis, true),
    Number("refTone", &P::refTone, 69, 24, 120),
    Number("masterTempo", &P::masterTempo, 120000, 20000, 400000),
    Flag("useKBForMIDI", &P::useKBForMIDI, false),
    Number("kbForMIDIVelo", &P::kbForMIDIVelo, 100),
    Flag("loadPatchesPurged", &P::loadPatchesPurged, false),
    Flag("importLimitFNames31", &P::importLimitFNames31, false),
    Flag("importDistKeySW", &P::importDistKeySW, false),
    Flag("importWriteAbsPaths", &P::importWriteAbsPaths, false),
    Flag("importSamplesAsAIF", &P::importSamplesAsAIF, false),
    Flag("importPreV2ForceDFD", &P::importPreV2ForceDFD, false),
    Flag("importMapBulkSamples", &P::importMapBulkSamples, true),
    Flag("enableDefaultClick", &P::enableDefaultClick, true),
    Flag("useLog2Zoom", &P::useLog2Zoom, false),
    Flag("useLargeBrowserFont", &P::useLargeBrowserFont, false),
    Flag("autoRefreshBrowserX", &P::autoRefreshBrowserX, false),
    Flag("showNetworkDrivesInBrowser", &P::showNetworkDrivesInBrowser, true),
    Flag("showFilesBeforeFoldersInBrowser", &P::showFilesBeforeFoldersInBrowser, true),
    Flag("showRemovableDrivesInBrowser", &P::showRemovableDrivesInBrowser, false),
    Flag("showForeignFormatsInBrowser", &P::showForeignFormatsInBrowser, true),
    Flag("startWithStructureView", &P::startWithStructureView, false),
    Flag("seekRemovableMedia", &P::seekRemovableMedia, false),
    Flag("autoCombineImportedSamples", &P::autoCombineImportedSamples, true),
    Flag("doubleClickOnSampleCreatesInstrument", &P::doubleClickOnSampleCreatesInstrument, true),
    Flag("useSampleIconForAudition", &P::useSampleIconForAudition, false),
    Flag("bypassFilterGiga", &P::bypassFilterGiga, true),
    Flag("autoMuteNewInstrument", &P::autoMuteNewInstrument, false),
    Flag("autoEnableFX", &P::autoEnableFX, true),
    Flag("multiProcessorSupport", &P::multiProcessorSupport, true),
    Flag("showKeyboardMapping", &P::showKeyboardMapping, true),
    Flag("saveDlgAbsolutePaths", &P::saveDlgAbsolutePaths, true),
    // Bits 3 and up are cleared after reading.
    Number("midiOutMode", &P::midiOutMode, 3),
    Number("fontSize", &P::fontSize, 0, 0, 1),
    Number("interpQualityOffline", &P::interpQualityOffline, 3, 0, 3),
    Number("searchDBScope", &P::searchDBScope, 0, 0, 2),
};

// From the search scope to the master levels, which are converted.
constexpr StoredValue ValuesToMasterLevels[] = {
    Number("saveDlgMode", &P::saveDlgMode, 1),
    Flag("sliceDlgCreateEnv", &P::sliceDlgCreateEnv, true),
    Flag("sliceDlgSaveMIDI", &P::sliceDlgSaveMIDI, true),
    Flag("sliceDlgSetStartCtit", &P::sliceDlgSetStartCtit, false),
    Flag("sliceDlgSetIntOnly", &P::sliceDlgSetIntOnly, false),
    Number("sliceDlgMappingBaseKey", &P::sliceDlgMappingBaseKey, 36),
    Number("sliceDlgMeasureNom", &P::sliceDlgMeasureNom, 4),
    Number("sliceDlgMeasureDenom", &P::sliceDlgMeasureDenom, 4),
    Flag("sampleSearchFav", &P::sampleSearchFav, true),
    Flag("sampleSearchFiles1", &P::sampleSearchFiles1, true),
    Flag("sampleSearchFiles2", &P::sampleSearchFiles2, false),
    Flag("sampleSearchFiles3", &P::sampleSearchFiles3, true),
    Flag("sampleSearchManual", &P::sampleSearchManual, false),
    Number("sampleSearchFiles1Location", &P::sampleSearchFiles1Location, 0),
    Number("sampleSearchFiles2Location", &P::sampleSearchFiles2Location, 3),
    Number("sampleSearchFiles3Location", &P::sampleSearchFiles3Location, 4),
    Flag("sampleSearchInteractive", &P::sampleSearchInteractive, false),
    Number("idxCurOptionPane", &P::idxCurOptionPane, 1),
    Number("widthFBColumn1", &P::widthFBColumn1, 113),
    Number("widthFBColumn2", &P::widthFBColumn2, 52),
    Number("widthFBColumn3", &P::widthFBColumn3, 36),
    Number("widthGLColumn1", &P::widthGLColumn1, 113),
    Number("widthGLColumn2", &P::widthGLColumn2, 52),
    Number("widthZLColumn1", &P::widthZLColumn1, 95),
    Number("widthZLColumn2", &P::widthZLColumn2, 36),
    Number("widthZLColumn3", &P::widthZLColumn3, 36),
    Number("widthZLColumn4", &P::widthZLColumn4, 36),
    Number("widthMLColumn1", &P::widthMLColumn1, 100),
    Number("widthMLColumn2", &P::widthMLColumn2, 50),
    Number("widthMLColumn3", &P::widthMLColumn3, 40),
    Number("widthVLColumn1", &P::widthVLColumn1, 80),
    Number("widthVLColumn2", &P::widthVLColumn2, 40),
    Number("widthVLColumn3", &P::widthVLColumn3, 40),
    Number("widthVLColumn4", &P::widthVLColumn4, 40),
    Number("widthVLColumn5", &P::widthVLColumn5, 40),
    Number("widthVLColumn6", &P::widthVLColumn6, 40),
    Number("defaultRootKey", &P::defaultRootKey, 60),
    Number("mapEditMapMode", &P::mapEditMapMode, 0),
    Number("lastViewSize", &P::lastViewSize, 0, 0, 2),
    Number("lastViewSizeMapPopup", &P::lastViewSizeMapPopup, 0, 0, 2),
    Number("lastViewSizeSamplePopup", &P::lastViewSizeSamplePopup, 0, 0, 2),
    Number("lastBrowserView", &P::lastBrowserView, 0, 0, 4),
    Number("lastBrowserView3SubItem", &P::lastBrowserView3SubItem, 1, 0, 2),
    Number("lastBrowserView3SubSubItem_1", &P::lastBrowserView3SubSubItem_1, 0, 0, 3),
    Number("lastBrowserView3SubSubItem_2", &P::lastBrowserView3SubSubItem_2, 0, 0, 3),
    Number("kbOffsetOct", &P::kbOffsetOct, 2, 0, 3),
    Flag("autoMoveRootKey", &P::autoMoveRootKey, true),
    Flag("browserView1_InfoVisible", &P::browserView1_InfoVisible, true),
    Flag("browserView2_InfoVisible", &P::browserView2_InfoVisible, true),
    Flag("browserView3_InfoVisible", &P::browserView3_InfoVisible, true),
    Number("width_A", &P::width_A, 908, 908, WidthHighest),
    Number("height_A", &P::height_A, 640, 640, HeightHighest),
    Number("width_B", &P::width_B, 1024, 908, WidthHighest),
    Number("height_B", &P::height_B, 740, 640, HeightHighest),
    Number("width_C", &P::width_C, 1280, 908, WidthHighest),
    Number("height_C", &P::height_C, 1000, 640, HeightHighest),
    Number("mapPopupWidth_A", &P::mapPopupWidth_A, 633, 619, WidthHighest),
    Number("mapPopupHeight_A", &P::mapPopupHeight_A, 353, 353, HeightHighest),
    Number("mapPopupWidth_B", &P::mapPopupWidth_B, 800, 619, WidthHighest),
    Number("mapPopupHeight_B", &P::mapPopupHeight_B, 600, 353, HeightHighest),
    Number("mapPopupWidth_C", &P::mapPopupWidth_C, 1024, 619, WidthHighest),
    Number("mapPopupHeight_C", &P::mapPopupHeight_C, 700, 353, HeightHighest),
    Number("samplePopupWidth_A", &P::samplePopupWidth_A, 619, 619, WidthHighest),
    Number("samplePopupHeight_A", &P::samplePopupHeight_A, 364, 364, HeightHighest),
    Number("samplePopupWidth_B", &P::samplePopupWidth_B, 800, 619, WidthHighest),
    Number("samplePopupHeight_B", &P::samplePopupHeight_B, 600, 364, HeightHighest),
    Number("samplePopupWidth_C", &P::samplePopupWidth_C, 1024, 619, WidthHighest),
    Number("samplePopupHeight_C", &P::samplePopupHeight_C, 700, 364, HeightHighest),
    // The streaming memory is allocated from these: they are held to the
    // ranges the options page offers, the slot size rounded down to whole
    // steps after reading.
    Number("dfdChannelSlotSize", &P::dfdChannelSlotSize, 122880, 4 * PreloadStep, 64 * PreloadStep),
    Number("dfdNumChannelSlots", &P::dfdNumChannelSlots, 1024, 16, 4096),
    Number("dfdEasyModeMem", &P::dfdEasyModeMem, 62914560, 12582912, 377487360),
    Flag("dfdEasyMode", &P::dfdEasyMode, true),
    Flag("overrideInstDFD", &P::overrideInstDFD, false),
    // Rounded down to whole steps after reading.
    Number("overrideInstPreloadSize", &P::overrideInstPreloadSize, 61440, PreloadStep, 40 * PreloadStep),
    Number("overloadVoiceKillMode", &P::overloadVoiceKillMode, 1, 0, 3),
    Number("pedalMode", &P::pedalMode, 4),
    Number("soloMode", &P::soloMode, 0),
    // Attenuations, turned into gains as 2^(-value / 600): held to at most
    // 36 dB of boost, as the master volume is, so that no gain is infinite.
    // New instruments go no quieter than -144 dB, below the smallest step of
    // 24-bit audio; a preview keeps any attenuation, since a muted one is
    // stored as the largest and must stay muted.
    Number("previewVolume", &P::previewVolume, 0, -3600, INT32_MAX),
    Number("defaultVolume", &P::defaultVolume, 600, -3600, 14400),
};

// From the master levels to the saved searches.
constexpr StoredValue ValuesToSavedSearches[] = {
    Number("numAutomatableParameters", &P::numAutomatableParameters, 64),
    Number("numVoicesDFD", &P::numVoicesDFD, 32),
    Number("bufferSizeDFD", &P::bufferSizeDFD, 196608),
    Number("bufferSizeVoiceDFD", &P::bufferSizeVoiceDFD, 0),
    Flag("activateDFDOnLoad_Vantrel", &P::activateDFDOnLoad_Vantrel, true),
    Flag("activateDFDOnLoad_Percivo", &P::activateDFDOnLoad_Percivo, false),
    Flag("activateDFDOnLoad_AKAI", &P::activateDFDOnLoad_AKAI, false),
    Flag("activateDFDOnLoad_Giga", &P::activateDFDOnLoad_Giga, true),
    Flag("activateDFDOnLoad_SF2", &P::activateDFDOnLoad_SF2, false),
    Flag("activateDFDOnLoad_LM4", &P::activateDFDOnLoad_LM4, false),
    Flag("activateDFDOnLoad_EXS", &P::activateDFDOnLoad_EXS, false),
    Flag("activateDFDOnLoad_Halion", &P::activateDFDOnLoad_Halion, true),
    Flag("cloneNewGroup", &P::cloneNewGroup, true),
    Flag("latchMidiMode", &P::latchMidiMode, false),
    Flag("mapEditAutoSelectGroups", &P::mapEditAutoSelectGroups, true),
    Flag("keyFollow", &P::keyFollow, true),
};

// Without bounds, so that negative coordinates, as on a screen left of or above the main one,
// survive loading.
constexpr StoredValue WindowPosition[] = {
    Number("windowPos_X", &P::windowPos_X, -100000),
    Number("windowPos_Y", &P::windowPos_Y, -100000),
};

// Used by the constructor to set every default in one pass. Load and Save name the tables one by
// one, because other values are handled between them, so a new table must be added here and in
// both of those.
constexpr std::span<const StoredValue> AllValues[] = {ValuesToSearchScope, ValuesToMasterLevels,
                                                      ValuesToSavedSearches, WindowPosition};

// The single path values; the recent and favourite paths are arrays.
struct StoredPath {
    const char* name;
    Path P::*member;
};

// A new row is loaded and saved without further code, but Release clears these members by name and
// needs a line of its own.
constexpr StoredPath SinglePaths[] = {
    {"lastLoadPath", &P::lastLoadPath},
    {"lastSavePath", &P::lastSavePath},
    {"vcDestProgramPath", &P::vcDestProgramPath},
    {"vcDestSamplePath", &P::vcDestSamplePath},
    {"v2pMiniViewLastLoadedPatch", &P::v2pMiniViewLastLoadedPatch},
};

// The master levels, kept as gains and ratios: absent values give these.
constexpr int32_t TuneCentre = 2000;
// The stored level for a gain of 1. Each 600 steps above or below it double or halve the gain.
constexpr int32_t LevelCentre = 3600;
// In semitones; the member holds octaves, so 2 becomes 2/12, about 0.167.
constexpr int32_t DefaultPitchBendRange = 2;
// 1200 steps under LevelCentre, which is a gain of 2^-2 = 0.25.
constexpr int32_t DefaultSignalLevel = 2400;
// The author written into new instruments when none is chosen.
constexpr const char* DefaultAuthor = "Vantrel2";

// The name is part of the stored format: index 7 gives "lastBrowserPathFiles_007". Load and Save
// both come here, so a change of padding would lose the paths already stored.
std::string RecentPathName(int index)
{
    char name[48];
    std::snprintf(name, sizeof name, "lastBrowserPathFiles_%03d", index);
    return name;
}

// Padded to two digits where the recent paths have three: index 7 gives "lastBrowserPathFav_07".
std::string FavouritePathName(int index)
{
    char name[48];
    std::snprintf(name, sizeof name, "lastBrowserPathFav_%02d", index);
    return name;
}

// Needs no store, so the constructor can use it before one is open.
void ApplyDefaults(P& preferences, std::span<const StoredValue> values)
{
    for (const StoredValue& value : values) {
        if (value.number)
            (preferences.*value.number) = value.defaultValue;
        else
            (preferences.*value.flag) = value.defaultValue != 0;
    }
}

// An absent value comes back as its default. Numbers are then held to their range, so a stored
// masterTempo of 500000 loads as 400000; a value out of range is moved to the nearest bound, not
// replaced by the default.
void ReadValues(RegistryStore& store, P& preferences, std::span<const StoredValue> values)
{
    for (const StoredValue& value : values) {
        int32_t stored = 0;
        store.ReadInt(value.name, value.defaultValue, stored, ReadUserThenMachineKey);
        if (value.number)
            (preferences.*value.number) = std::clamp(stored, value.low, value.high);
        else
            (preferences.*value.flag) = stored != 0;
    }
}

// The counterpart of ReadValues. Members are written as they stand, without clamping; a value that
// left its range while the program ran is brought back by the next load.
void WriteValues(RegistryStore& store, const P& preferences, std::span<const StoredValue> values)
{
    for (const StoredValue& value : values)
        store.WriteInt(value.name,
                       value.number ? (preferences.*value.number).load() : int32_t((preferences.*value.flag) ? 1 : 0),
                       false);
}

// For values that are converted before they reach their member and so have no table row. Clamping
// happens on the stored integer, ahead of the conversion, which keeps the resulting gain or ratio
// finite.
int32_t ReadNumber(RegistryStore& store, const char* name, int32_t defaultValue, int32_t low, int32_t high)
{
    int32_t stored = 0;
    store.ReadInt(name, defaultValue, stored, ReadUserThenMachineKey);
    return std::clamp(stored, low, high);
}

// An absent value gives an empty text. The caller chooses the keys to look in, since the install
// and content folders are read from the machine key alone.
std::string ReadText(RegistryStore& store, const char* name, int readFrom)
{
    std::string text;
    store.ReadFullString(name, "", text, readFrom);
    return text;
}

// Parses the form that WritePath produces with ToStoredText; the two must change together, or
// saved paths no longer load.
Path ReadPath(RegistryStore& store, const std::string& name)
{
    std::string text;
    store.ReadFullString(name.c_str(), "@", text, ReadUserThenMachineKey);
    Path path;
    path.SetFromStoredText(std::string_view(text), false);
    return path;
}

void WritePath(RegistryStore& store, const std::string& name, const Path& path)
{
    store.WriteString(name.c_str(), path.ToStoredText().Text(), false);
}

// rnd of the stored forms: half away from zero, on a value held to
// -limit..limit first, so that no gain or ratio (zero, infinite, not a
// number) leaves the stored range.
int32_t RoundHeld(double value, double limit)
{
    // Clamping leaves a NaN as it is, and converting one to an integer is undefined. The logarithm
    // of a negative gain is such a NaN; the 0 returned here puts it at the centre value.
    if (std::isnan(value))
        return 0;
    // The clamp comes before the conversion because infinities reach this point: the logarithm of
    // a zero gain is minus infinity and becomes -limit.
    return int32_t(std::round(std::clamp(value, -limit, limit)));
}

// The standard library may answer 0 when the count is unknown; the test below then treats the
// machine as having a single processor.
unsigned MachineProcessorCount() { return std::thread::hardware_concurrency(); }

// Asks through the replaceable function pointer, not the machine directly, so a substitute also
// decides multiProcessorInEffect.
bool MachineHasSeveralProcessors() { return ProcessorCountSource() >= 2; }

// Installed by Load as the process's source of the install folder. It asks the shared record,
// whichever Preferences object was loaded.
Path InstallFolderFromPreferences() { return GetPreferences().GetInstallDir(); }

// The library-wide store, opened for the product key when none is open.
RegistryStore& ProductStore()
{
    // A store that is already open is used whatever key it was opened for.
    if (RegistryStore* store = OV::GP::GetRegistryStore())
        return *store;
    return *OV::GP::ReopenRegistryStore(ProductName);
}

// Without a folder there is none below it either: a relative folder would be
// looked for wherever the process runs.
Path Subfolder(Path folder, const char* name)
{
    // The folder comes in by value, so appending changes this copy and not the caller's path.
    if (!folder.IsEmpty())
        folder.Append(Path::ConstructFromText(String(name), true));
    return folder;
}

} // namespace

// Initialised with a constant address, so it is set before any constructor of a static object runs
// and a Preferences built that early can call it. It is called without a null test and must point
// at a function.
ProcessorCountFunction ProcessorCountSource = &MachineProcessorCount;

// Leaves a record that can be used before Load, or without it. The tables go first, because the
// lines after them read one of their values and replace two others.
Preferences::Preferences()
{
    for (std::span<const StoredValue> values : AllValues)
        ApplyDefaults(*this, values);
    // The centre value is a factor of exactly 1. The live and the saved copy start equal, here as
    // in Load.
    masterTuneFactor = masterTuneFactorSaved = TuneFactor(TuneCentre);
    masterTuneChangedByScript = false;
    masterGain = masterGainSaved = LevelGain(LevelCentre);
    refToneGain = metronomeGain = LevelGain(DefaultSignalLevel);
    pitchBendRangeOctaves = float(DefaultPitchBendRange * (1.0 / 12.0));
    // Support is the user's choice; in effect also requires at least two processors.
    multiProcessorInEffect = multiProcessorSupport && MachineHasSeveralProcessors();
    // As loading from an empty store leaves them.
    numVoicesDFD = 64;
    // The table default of 0 makes Load fill in the streaming sizes. The constructor has no such
    // step, so it sets them here; bufferSizeDFD already has the right default in its table.
    bufferSizeVoiceDFD = 393216;
}

// Replaces the whole record with what the store holds. The stages are ordered: the install folder
// first, the search scope before the search folders are rebuilt, and each table before the lines
// that adjust its values.
void Preferences::Load()
{
    RegistryStore& store = ProductStore();
    masterTuneChangedByScript = false;

    // The folder is assigned before the source function is installed, so that a question through
    // InstallFolderSource finds the loaded folder and not an empty one.
    installDir = String(ReadText(store, "InstallDir", ReadMachineKey).c_str());
    InstallFolderSource = &InstallFolderFromPreferences;
    // A single recent path under a name without a number. Save does not write this name; it serves
    // below when the store has no index for the numbered paths.
    const Path olderRecentPath = ReadPath(store, "lastBrowserPathFiles");
    contentDir = String(ReadText(store, "ContentDir", ReadMachineKey).c_str());
    waveEditorAppPath = String(ReadText(store, "waveEditorAppPath", ReadUserThenMachineKey).c_str());
    for (const StoredPath& path : SinglePaths)
        this->*path.member = ReadPath(store, path.name);

    for (int i = 0; i < RecentPathCount; ++i)
        lastBrowserPathFiles[i] = ReadPath(store, RecentPathName(i));
    int32_t index = 0;
    // No stored index means that the numbered paths were not saved yet, so the single path takes
    // slot 0. The index is 0 in that case and selects that slot.
    if (!store.ReadInt("idxLastBrowserPathFiles", int32_t(0), index, ReadUserThenMachineKey))
        lastBrowserPathFiles[0] = olderRecentPath;
    // An index into the recent paths: held to them.
    idxLastBrowserPathFiles = std::clamp(index, 0, RecentPathCount - 1);
    // One bit for each recent path, bit i for slot i. The shift below allows at most 32 slots.
    int32_t locks = 0;
    store.ReadInt("lockStateLastBrowserPathFiles", int32_t(0), locks, ReadUserThenMachineKey);
    for (int i = 0; i < RecentPathCount; ++i) {
        // A path that no longer exists frees its slot and loses its lock, or an empty slot would
        // stay locked. With slot 3 gone, locks of 10 (bits 1 and 3) become 2. The favourite paths
        // get no such test and are kept even while their drive is absent.
        if (!PathExists(lastBrowserPathFiles[i])) {
            lastBrowserPathFiles[i].Clear();
            locks &= ~(int32_t(1) << i);
        }
    }
    // Assigned once, after the loop, so that readers of the member do not see locks of slots that
    // were just cleared.
    lockStateLastBrowserPathFiles = locks;
    for (int i = 0; i < FavouritePathCount; ++i)
        lastBrowserPathFav[i] = ReadPath(store, FavouritePathName(i));

    std::string author;
    // The default author applies when the value is absent.
    store.ReadFullString("defInstAuthor", DefaultAuthor, author, ReadUserThenMachineKey);
    defInstAuthor = String(author.c_str());

    ReadValues(store, *this, ValuesToSearchScope);
    // Computed again, because the table just read may have changed multiProcessorSupport. The
    // result is not stored, so the same settings suit machines with different processor counts.
    multiProcessorInEffect = multiProcessorSupport && MachineHasSeveralProcessors();
    // Keeps the three lowest bits: a stored 11 becomes 3, and -1 becomes 7.
    midiOutMode = midiOutMode & 7;
    GetSearchFolders().LoadSearchFolders(store);
    // Uses the scope that ValuesToSearchScope has just delivered, which is why that table ends
    // with it. Rebuilding earlier would work with the previous scope.
    GetSearchFolders().RebuildSearchFolders(searchDBScope);

    ReadValues(store, *this, ValuesToMasterLevels);
    // Integer division drops the remainder: 100000 / 6144 is 16, giving 98304.
    overrideInstPreloadSize = overrideInstPreloadSize / PreloadStep * PreloadStep;
    dfdChannelSlotSize = dfdChannelSlotSize / PreloadStep * PreloadStep;
    // Levels from -36 dB to +36 dB and tunings within 200 cents, so that
    // every gain and ratio stays finite.
    masterTuneFactor = masterTuneFactorSaved = TuneFactor(ReadNumber(store, "masterTune", TuneCentre, 0, 4000));
    // The live and the saved gain are both set, so a difference between them can arise only after
    // loading.
    masterGain = masterGainSaved = LevelGain(ReadNumber(store, "masterVolume", LevelCentre, 0, 7200));
    // The stored semitones are not limited here; any int32_t divided by 12 is still a finite
    // float.
    pitchBendRangeOctaves =
        float(ReadNumber(store, "pitchBendRange", DefaultPitchBendRange, INT32_MIN, INT32_MAX) * (1.0 / 12.0));
    refToneGain = LevelGain(ReadNumber(store, "refToneVolume", DefaultSignalLevel, 0, 7200));
    metronomeGain = LevelGain(ReadNumber(store, "metronomeVolume", DefaultSignalLevel, 0, 7200));

    ReadValues(store, *this, ValuesToSavedSearches);
    // A size of 0 counts as not set. All three values are then replaced together, since they
    // describe one streaming setup, and a stored voice count or buffer size is dropped with it.
    if (bufferSizeVoiceDFD == 0) {
        bufferSizeDFD = 196608;
        bufferSizeVoiceDFD = 393216;
        numVoicesDFD = 64;
    }
    GetSearchFolders().LoadSavedSearches(store);
    ReadValues(store, *this, WindowPosition);
}

// Writes the names that Load reads, in nearly the same order. Call it before Release, which
// empties paths that would otherwise be saved as empty.
void Preferences::Save()
{
    RegistryStore& store = ProductStore();
    // Each settings file is replaced once, with every value: a value-by-value
    // save rewrote and synced the whole file some 400 times at every
    // shut-down, and a crash halfway left some values new, others old.
    store.BeginBatch();

    // InstallDir and ContentDir pass true where the other values pass false, matching Load, which
    // reads these two from the machine key alone.
    store.WriteString("InstallDir", installDir.Text(), true);
    store.WriteString("ContentDir", contentDir.Text(), true);
    store.WriteString("waveEditorAppPath", waveEditorAppPath.Text(), false);
    for (const StoredPath& path : SinglePaths)
        WritePath(store, path.name, this->*path.member);
    for (int i = 0; i < RecentPathCount; ++i)
        WritePath(store, RecentPathName(i), lastBrowserPathFiles[i]);
    // Written even when it is 0: the presence of this value tells the next Load that the numbered
    // paths are in use.
    store.WriteInt("idxLastBrowserPathFiles", idxLastBrowserPathFiles.load(), false);
    store.WriteInt("lockStateLastBrowserPathFiles", lockStateLastBrowserPathFiles.load(), false);
    for (int i = 0; i < FavouritePathCount; ++i)
        WritePath(store, FavouritePathName(i), lastBrowserPathFav[i]);
    // Null only in a record never loaded: its author is the default.
    const String author = defInstAuthor.Get();
    store.WriteString("defInstAuthor", author.Text() ? author.Text() : DefaultAuthor, false);

    WriteValues(store, *this, ValuesToSearchScope);
    GetSearchFolders().SaveSearchFolders(store);
    WriteValues(store, *this, ValuesToMasterLevels);
    // The saved copies of tuning and volume are written, not the live ones, so a live value that
    // has moved away from its saved copy does not reach the store.
    store.WriteInt("masterTune", TuneValue(masterTuneFactorSaved), false);
    store.WriteInt("masterVolume", LevelValue(masterGainSaved), false);
    // Stored as whole semitones, so a range between two semitones is rounded.
    store.WriteInt("pitchBendRange", PitchBendValue(pitchBendRangeOctaves), false);
    store.WriteInt("refToneVolume", LevelValue(refToneGain), false);
    store.WriteInt("metronomeVolume", LevelValue(metronomeGain), false);
    WriteValues(store, *this, ValuesToSavedSearches);
    GetSearchFolders().SaveSavedSearches(store);
    SaveContentLibraryPaths(store);
    WriteValues(store, *this, WindowPosition);
    // The batch opened above must be closed on every way out; a return added in between would
    // leave the values uncommitted.
    store.CommitBatch();
}

// Empties the paths, the search folders and the content libraries while the record itself lives on
// as a static object. Numbers, flags, texts, the recent index and its locks keep their values.
void Preferences::Release()
{
    GetSearchFolders().Release();
    lastLoadPath.Clear();
    lastSavePath.Clear();
    ReleaseContentLibraries();
    for (Path& path : lastBrowserPathFiles)
        path.Clear();
    vcDestProgramPath.Clear();
    vcDestSamplePath.Clear();
    v2pMiniViewLastLoadedPatch.Clear();
    for (Path& path : lastBrowserPathFav)
        path.Clear();
}

FolderPreference& FolderPreference::operator=(const String& text)
{
    // The member must be set first, because GetFolder parses it to build the text published to
    // scripts.
    text_ = text;
    // Scripts get the parsed folder with slashes, not the text as it was entered, so both
    // notations of a folder read alike.
    const String narrow = GetFolder().ToText(SlashSeparators);
    scriptText_.Publish(narrow.Text());
    return *this;
}

// Parsed anew at each call. A null or empty text gives an empty path, which the subfolder getters
// pass on unchanged.
Path FolderPreference::GetFolder() const
{
    Path folder;
    if (text_.Text() == nullptr || text_.Length() == 0)
        return folder;
    folder.SetFromNativeText(text_.Text());
    // A text that parses as a file is turned into a folder, so that names can be appended below
    // it.
    if (folder.IsFile())
        folder.MakeFolder();
    return folder;
}

// The argument is taken by value, so its copy is made before the lock is held and the lock covers
// just the swap.
AuthorPreference& AuthorPreference::operator=(String text)
{
    // The old text goes with the argument, after the turn has ended.
    const std::lock_guard<std::mutex> turn(turn_);
    std::swap(text_, text);
    return *this;
}

// Returns a String and not a reference: the result is built while the lock is still held, so a
// concurrent assignment cannot change it halfway.
String AuthorPreference::Get() const
{
    const std::lock_guard<std::mutex> turn(turn_);
    return text_;
}

Path Preferences::GetInstallDir() const { return installDir.GetFolder(); }

// Goes through the assignment of FolderPreference, which keeps the text for scripts in step. The
// store learns of the change at the next Save.
void Preferences::SetInstallDir(const Path& folder) { installDir = String(folder.ToNativeText().c_str()); }

// Empty when no install folder is known, like the preset folder below.
Path Preferences::GetDefaultFolder() const { return Subfolder(GetInstallDir(), "default"); }

Path Preferences::GetPresetFolder() const { return Subfolder(GetInstallDir(), "presets"); }

// An unset program gives an empty path. The text names a program, so unlike a folder preference it
// stays a file.
Path Preferences::GetWaveEditorPath() const
{
    Path program;
    if (waveEditorAppPath.Length() != 0)
        program.SetFromNativeText(waveEditorAppPath.Text());
    return program;
}

void Preferences::SetWaveEditorPath(const Path& program)
{
    waveEditorAppPath = String(program.ToNativeText().c_str());
}

// The stored value is an attenuation in hundredths of a decibel, with 6 dB taken as a factor of 2:
// the default 600 gives 2^-1 = 0.5, and -3600 gives 2^6 = 64.
float Preferences::GetDefaultVolumeGain() const
{
    return float(std::pow(2.0, -double(defaultVolume.load()) * 0.01 / 6.0));
}

// Relaxed order is enough for a single number on which no other member depends; it must not be
// used to signal that other settings have changed.
float Preferences::GetMasterTuneFactor() const { return masterTuneFactor.load(std::memory_order_relaxed); }

// Ten steps to the cent, 12000 to the octave: 4000 gives 2^(2000/12000), about 1.122, and 2000
// gives 1.
float Preferences::TuneFactor(int32_t value) { return float(std::exp2(double(value - TuneCentre) / 12000.0)); }

// 7200 gives 2^6 = 64 and 0 gives 2^-6 = 1/64, so no stored level stands for silence.
float Preferences::LevelGain(int32_t value) { return float(std::exp2(double(value - LevelCentre) / 600.0)); }

// The inverse of TuneFactor, held to 0..4000, the range Load accepts. A factor of 2 would be 12000
// steps up and is stored as 4000.
int32_t Preferences::TuneValue(float factor)
{
    return RoundHeld(12000.0 * std::log2(double(factor)), 2000.0) + TuneCentre;
}

// The inverse of LevelGain: 0.25 gives 600 * -2 + 3600 = 2400. A gain of 0 is stored as 0, the
// lowest level.
int32_t Preferences::LevelValue(float gain) { return RoundHeld(600.0 * std::log2(double(gain)), 3600.0) + LevelCentre; }

int32_t Preferences::PitchBendValue(float octaves)
{
    // The half added before truncating rounds a positive range to the nearest semitone. A float
    // slightly under 2/12 still gives 2, where plain truncation would give 1.
    return RoundHeld(std::trunc(double(octaves) * 12.0 + 0.5), double(INT32_MAX));
}

// The record is built at the first call, and the language makes other threads wait for that. It
// then holds defaults until Load is called. The constructor must not call this function, since
// entering it again during construction is undefined.
Preferences& GetPreferences()
{
    static Preferences preferences;
    return preferences;
}

/*
 * Checks how the preferences record moves between memory and the registry store: defaults, ranges,
 * unit conversions, migration of older values and a full round trip through a second process. Two
 * tables pair value names with member pointers, so that several tests run over the same rows. The
 * fixture opens the library-wide store on temporary settings, and Load and Save reach it without
 * being given it. A typical test plants raw values, loads a record, and compares members or the
 * raw values after a save. Later tests watch which files a save replaces, save without write
 * access to the machine side, and copy the author text while another thread replaces it.
 */
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/base/ContentLibraries.h"
#include "VantrelUI/base/SearchFolders.h"
#include "gp/src/Common/ProductName.h"
#include "gp/src/Settings/RegistryStore.h"
#include "platform/registry/Key.h"
#include "tests/platform/registry/TemporarySettings.h"
#include "tests/platform/registry/Unprivileged.h"
#include "tests/support/FieldTable.h"
#include "tests/support/RunawayBounds.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using OV::GP::ReadMachineKey;
using OV::GP::ReadUserKey;
using OV::GP::RegistryStore;
using P = Preferences;
using testing_support::Nobody;
using testing_support::RunUnprivileged;
using testing_support::ScopedEnvironment;
using testing_support::TemporarySettings;

// An int value: its default, the range loading holds it to, and another
// value within that range.
struct IntValue {
    // The name in the store, also printed when a check fails.
    const char* name;
    // A pointer to member lets one row serve any record, as in preferences.*v.member.
    P::Int P::*member;
    int32_t defaultValue;
    // Min and Max together mean that loading does not limit the value; the range test skips such
    // rows.
    int32_t low;
    int32_t high;
    // Has to differ from the default, or a loaded value could not be told from one that was left
    // untouched.
    int32_t other;
};

// Needs no second value: the tests take the opposite of the default.
struct BoolValue {
    const char* name;
    P::Bool P::*member;
    bool defaultValue;
};

// The ends of int32_t, short enough to mark an open end in the table below.
constexpr int32_t Min = INT32_MIN;
constexpr int32_t Max = INT32_MAX;

// Values with rules of their own, such as midiOutMode, the streaming buffer sizes and the master
// levels, are left out and have their own checks. The two sizes that loading cuts to steps of 6144
// can stay, because their defaults, ends and other values are whole steps: 122880 is 20 of them
// and 24576 is 4. A new row for such a size has to keep to that.
const IntValue IntValues[] = {
    {"midiChannelAssignment", &P::midiChannelAssignment, 0, 0, 1, 1},
    {"searchIdxFavSearch", &P::searchIdxFavSearch, 2, Min, Max, 3},
    {"viewModeBrowserFav", &P::viewModeBrowserFav, -1, Min, Max, 2},
    {"numLibraryNotifications", &P::numLibraryNotifications, 3, Min, Max, 0},
    {"flatViewBrowserFav", &P::flatViewBrowserFav, 0, Min, Max, 1},
    {"tabIdxInstProperties", &P::tabIdxInstProperties, 0, 0, 3, 2},
    {"refTone", &P::refTone, 69, 24, 120, 57},
    {"masterTempo", &P::masterTempo, 120000, 20000, 400000, 97500},
    {"kbForMIDIVelo", &P::kbForMIDIVelo, 100, Min, Max, 64},
    {"fontSize", &P::fontSize, 0, 0, 1, 1},
    {"interpQualityOffline", &P::interpQualityOffline, 3, 0, 3, 1},
    {"searchDBScope", &P::searchDBScope, 0, 0, 2, 2},
    {"saveDlgMode", &P::saveDlgMode, 1, Min, Max, 0},
    {"sliceDlgMappingBaseKey", &P::sliceDlgMappingBaseKey, 36, Min, Max, 48},
    {"sliceDlgMeasureNom", &P::sliceDlgMeasureNom, 4, Min, Max, 3},
    {"sliceDlgMeasureDenom", &P::sliceDlgMeasureDenom, 4, Min, Max, 8},
    {"sampleSearchFiles1Location", &P::sampleSearchFiles1Location, 0, Min, Max, 2},
    {"sampleSearchFiles2Location", &P::sampleSearchFiles2Location, 3, Min, Max, 1},
    {"sampleSearchFiles3Location", &P::sampleSearchFiles3Location, 4, Min, Max, 5},
    {"idxCurOptionPane", &P::idxCurOptionPane, 1, Min, Max, 3},
    {"widthFBColumn1", &P::widthFBColumn1, 113, Min, Max, 200},
    {"widthFBColumn2", &P::widthFBColumn2, 52, Min, Max, 61},
    {"widthFBColumn3", &P::widthFBColumn3, 36, Min, Max, 37},
    {"widthGLColumn1", &P::widthGLColumn1, 113, Min, Max, 114},
    {"widthGLColumn2", &P::widthGLColumn2, 52, Min, Max, 53},
    {"widthZLColumn1", &P::widthZLColumn1, 95, Min, Max, 96},
    {"widthZLColumn2", &P::widthZLColumn2, 36, Min, Max, 38},
    {"widthZLColumn3", &P::widthZLColumn3, 36, Min, Max, 39},
    {"widthZLColumn4", &P::widthZLColumn4, 36, Min, Max, 40},
    {"widthMLColumn1", &P::widthMLColumn1, 100, Min, Max, 101},
    {"widthMLColumn2", &P::widthMLColumn2, 50, Min, Max, 51},
    {"widthMLColumn3", &P::widthMLColumn3, 40, Min, Max, 41},
    {"widthVLColumn1", &P::widthVLColumn1, 80, Min, Max, 81},
    {"widthVLColumn2", &P::widthVLColumn2, 40, Min, Max, 42},
    {"widthVLColumn3", &P::widthVLColumn3, 40, Min, Max, 43},
    {"widthVLColumn4", &P::widthVLColumn4, 40, Min, Max, 44},
    {"widthVLColumn5", &P::widthVLColumn5, 40, Min, Max, 45},
    {"widthVLColumn6", &P::widthVLColumn6, 40, Min, Max, 46},
    {"defaultRootKey", &P::defaultRootKey, 60, Min, Max, 48},
    {"mapEditMapMode", &P::mapEditMapMode, 0, Min, Max, 1},
    {"lastViewSize", &P::lastViewSize, 0, 0, 2, 2},
    {"lastViewSizeMapPopup", &P::lastViewSizeMapPopup, 0, 0, 2, 1},
    {"lastViewSizeSamplePopup", &P::lastViewSizeSamplePopup, 0, 0, 2, 2},
    {"lastBrowserView", &P::lastBrowserView, 0, 0, 4, 4},
    {"lastBrowserView3SubItem", &P::lastBrowserView3SubItem, 1, 0, 2, 2},
    {"lastBrowserView3SubSubItem_1", &P::lastBrowserView3SubSubItem_1, 0, 0, 3, 3},
    {"lastBrowserView3SubSubItem_2", &P::lastBrowserView3SubSubItem_2, 0, 0, 3, 1},
    {"kbOffsetOct", &P::kbOffsetOct, 2, 0, 3, 0},
    {"width_A", &P::width_A, 908, 908, 1600, 1000},
    {"height_A", &P::height_A, 640, 640, 1200, 700},
    {"width_B", &P::width_B, 1024, 908, 1600, 1100},
    {"height_B", &P::height_B, 740, 640, 1200, 800},
    {"width_C", &P::width_C, 1280, 908, 1600, 1500},
    {"height_C", &P::height_C, 1000, 640, 1200, 1100},
    {"mapPopupWidth_A", &P::mapPopupWidth_A, 633, 619, 1600, 700},
    {"mapPopupHeight_A", &P::mapPopupHeight_A, 353, 353, 1200, 400},
    {"mapPopupWidth_B", &P::mapPopupWidth_B, 800, 619, 1600, 900},
    {"mapPopupHeight_B", &P::mapPopupHeight_B, 600, 353, 1200, 650},
    {"mapPopupWidth_C", &P::mapPopupWidth_C, 1024, 619, 1600, 1200},
    {"mapPopupHeight_C", &P::mapPopupHeight_C, 700, 353, 1200, 750},
    {"samplePopupWidth_A", &P::samplePopupWidth_A, 619, 619, 1600, 650},
    {"samplePopupHeight_A", &P::samplePopupHeight_A, 364, 364, 1200, 380},
    {"samplePopupWidth_B", &P::samplePopupWidth_B, 800, 619, 1600, 850},
    {"samplePopupHeight_B", &P::samplePopupHeight_B, 600, 364, 1200, 620},
    {"samplePopupWidth_C", &P::samplePopupWidth_C, 1024, 619, 1600, 1030},
    {"samplePopupHeight_C", &P::samplePopupHeight_C, 700, 364, 1200, 720},
    {"dfdChannelSlotSize", &P::dfdChannelSlotSize, 122880, 24576, 393216, 61440},
    {"dfdNumChannelSlots", &P::dfdNumChannelSlots, 1024, 16, 4096, 512},
    {"dfdEasyModeMem", &P::dfdEasyModeMem, 62914560, 12582912, 377487360, 104857600},
    {"overrideInstPreloadSize", &P::overrideInstPreloadSize, 61440, 6144, 245760, 12288},
    {"overloadVoiceKillMode", &P::overloadVoiceKillMode, 1, 0, 3, 2},
    {"pedalMode", &P::pedalMode, 4, Min, Max, 2},
    {"soloMode", &P::soloMode, 0, Min, Max, 1},
    {"previewVolume", &P::previewVolume, 0, -3600, Max, 1200},
    {"defaultVolume", &P::defaultVolume, 600, -3600, 14400, 0},
    {"numAutomatableParameters", &P::numAutomatableParameters, 64, Min, Max, 128},
    {"windowPos_X", &P::windowPos_X, -100000, Min, Max, 40},
    {"windowPos_Y", &P::windowPos_Y, -100000, Min, Max, -30},
};

// The round-trip test stores the opposite of each default, which here also switches
// multiProcessorSupport off; its expected results count on that.
const BoolValue BoolValues[] = {
    {"v2PMiniView", &P::v2PMiniView, false},
    {"showBrowser", &P::showBrowser, true},
    {"showRack", &P::showRack, true},
    {"showMultiScript", &P::showMultiScript, false},
    {"localOff", &P::localOff, false},
    {"useStdCC_7_10", &P::useStdCC_7_10, false},
    {"useStdCC_120_123", &P::useStdCC_120_123, false},
    {"skipBypassedModules", &P::skipBypassedModules, true},
    {"keepV1MIDIChannel", &P::keepV1MIDIChannel, false},
    {"disableMemoryPaging", &P::disableMemoryPaging, true},
    {"disableOSDiskCache", &P::disableOSDiskCache, false},
    {"showSampleNames", &P::showSampleNames, true},
    {"autoSelectGroups", &P::autoSelectGroups, true},
    {"showCrossfades", &P::showCrossfades, true},
    {"catchHostKeyboard", &P::catchHostKeyboard, true},
    {"unwindAutomationIDs", &P::unwindAutomationIDs, false},
    {"catchHostMouseWheel", &P::catchHostMouseWheel, false},
    {"lockEditor", &P::lockEditor, false},
    {"showMultisBrowserFiles", &P::showMultisBrowserFiles, true},
    {"showInstBrowserFiles", &P::showInstBrowserFiles, true},
    {"showBanksBrowserFiles", &P::showBanksBrowserFiles, true},
    {"showSamplesBrowserFiles", &P::showSamplesBrowserFiles, true},
    {"showInstBrowserFav", &P::showInstBrowserFav, true},
    {"showMultisBrowserFav", &P::showMultisBrowserFav, true},
    {"showBanksBrowserFav", &P::showBanksBrowserFav, true},
    {"showSamplesBrowserFav", &P::showSamplesBrowserFav, true},
    {"outputsVisible", &P::outputsVisible, false},
    {"insertsVisible", &P::insertsVisible, true},
    {"masterVisible", &P::masterVisible, false},
    {"keyboardVisible", &P::keyboardVisible, false},
    {"showMappingOnMasterKB", &P::showMappingOnMasterKB, true},
    {"qsScanSamples", &P::qsScanSamples, false},
    {"qsScanInstruments", &P::qsScanInstruments, true},
    {"qsScanBanks", &P::qsScanBanks, true},
    {"qsScanMultis", &P::qsScanMultis, true},
    {"useKBForMIDI", &P::useKBForMIDI, false},
    {"loadPatchesPurged", &P::loadPatchesPurged, false},
    {"importLimitFNames31", &P::importLimitFNames31, false},
    {"importDistKeySW", &P::importDistKeySW, false},
    {"importWriteAbsPaths", &P::importWriteAbsPaths, false},
    {"importSamplesAsAIF", &P::importSamplesAsAIF, false},
    {"importPreV2ForceDFD", &P::importPreV2ForceDFD, false},
    {"importMapBulkSamples", &P::importMapBulkSamples, true},
    {"enableDefaultClick", &P::enableDefaultClick, true},
    {"useLog2Zoom", &P::useLog2Zoom, false},
    {"useLargeBrowserFont", &P::useLargeBrowserFont, false},
    {"autoRefreshBrowserX", &P::autoRefreshBrowserX, false},
    {"showNetworkDrivesInBrowser", &P::showNetworkDrivesInBrowser, true},
    {"showFilesBeforeFoldersInBrowser", &P::showFilesBeforeFoldersInBrowser, true},
    {"showRemovableDrivesInBrowser", &P::showRemovableDrivesInBrowser, false},
    {"showForeignFormatsInBrowser", &P::showForeignFormatsInBrowser, true},
    {"startWithStructureView", &P::startWithStructureView, false},
    {"seekRemovableMedia", &P::seekRemovableMedia, false},
    {"autoCombineImportedSamples", &P::autoCombineImportedSamples, true},
    {"doubleClickOnSampleCreatesInstrument", &P::doubleClickOnSampleCreatesInstrument, true},
    {"useSampleIconForAudition", &P::useSampleIconForAudition, false},
    {"bypassFilterGiga", &P::bypassFilterGiga, true},
    {"autoMuteNewInstrument", &P::autoMuteNewInstrument, false},
    {"autoEnableFX", &P::autoEnableFX, true},
    {"multiProcessorSupport", &P::multiProcessorSupport, true},
    {"showKeyboardMapping", &P::showKeyboardMapping, true},
    {"saveDlgAbsolutePaths", &P::saveDlgAbsolutePaths, true},
    {"sliceDlgCreateEnv", &P::sliceDlgCreateEnv, true},
    {"sliceDlgSaveMIDI", &P::sliceDlgSaveMIDI, true},
    {"sliceDlgSetStartCtit", &P::sliceDlgSetStartCtit, false},
    {"sliceDlgSetIntOnly", &P::sliceDlgSetIntOnly, false},
    {"sampleSearchFav", &P::sampleSearchFav, true},
    {"sampleSearchFiles1", &P::sampleSearchFiles1, true},
    {"sampleSearchFiles2", &P::sampleSearchFiles2, false},
    {"sampleSearchFiles3", &P::sampleSearchFiles3, true},
    {"sampleSearchManual", &P::sampleSearchManual, false},
    {"sampleSearchInteractive", &P::sampleSearchInteractive, false},
    {"autoMoveRootKey", &P::autoMoveRootKey, true},
    {"browserView1_InfoVisible", &P::browserView1_InfoVisible, true},
    {"browserView2_InfoVisible", &P::browserView2_InfoVisible, true},
    {"browserView3_InfoVisible", &P::browserView3_InfoVisible, true},
    {"dfdEasyMode", &P::dfdEasyMode, true},
    {"overrideInstDFD", &P::overrideInstDFD, false},
    {"activateDFDOnLoad_Vantrel", &P::activateDFDOnLoad_Vantrel, true},
    {"activateDFDOnLoad_Percivo", &P::activateDFDOnLoad_Percivo, false},
    {"activateDFDOnLoad_AKAI", &P::activateDFDOnLoad_AKAI, false},
    {"activateDFDOnLoad_Giga", &P::activateDFDOnLoad_Giga, true},
    {"activateDFDOnLoad_SF2", &P::activateDFDOnLoad_SF2, false},
    {"activateDFDOnLoad_LM4", &P::activateDFDOnLoad_LM4, false},
    {"activateDFDOnLoad_EXS", &P::activateDFDOnLoad_EXS, false},
    {"activateDFDOnLoad_Halion", &P::activateDFDOnLoad_Halion, true},
    {"cloneNewGroup", &P::cloneNewGroup, true},
    {"latchMidiMode", &P::latchMidiMode, false},
    {"mapEditAutoSelectGroups", &P::mapEditAutoSelectGroups, true},
    {"keyFollow", &P::keyFollow, true},
};

// The library may answer 0 when it does not know the count, which then counts as a single
// processor.
bool SeveralProcessors() { return std::thread::hardware_concurrency() >= 2; }

// The library-wide store opened for the product key in a settings folder
// of the test's own, closed afterwards.
class PreferencesStore : public ::testing::Test {
protected:
    // The settings member is constructed before this body runs, so the store opens on the
    // temporary folders. On the way out the destructor body closes the store before those folders
    // go.
    PreferencesStore() { OV::GP::OpenRegistryStore(ProductName); }
    ~PreferencesStore() override { OV::GP::CloseRegistryStore(); }

    // Looked up at each call instead of kept, since some tests close the store and open it again.
    // It may not be called while the store is closed, as the pointer is followed unchecked.
    RegistryStore& Store() { return *OV::GP::GetRegistryStore(); }
    // Writes to the user's key. A failed ASSERT leaves this helper only, and the test goes on.
    void Write(const char* name, int32_t value) { ASSERT_EQ(Store().WriteInt(name, value, false), 1) << name; }
    void WriteText(const char* name, const std::string& text, bool machine = false)
    {
        ASSERT_EQ(Store().WriteString(name, text.c_str(), machine), 1) << name;
    }
    // Gives the raw value of the user's key, without the limits that a load would apply to it. A
    // missing value fails the check.
    int32_t Stored(const char* name)
    {
        int32_t value = 0;
        EXPECT_EQ(Store().ReadInt(name, int32_t(0), value, ReadUserKey), 1) << name;
        return value;
    }
    // A folder made in the settings folder, as a path.
    Path Folder(const std::string& name)
    {
        // The folder has to exist on disk because loading drops recent paths that are gone. The
        // slash added below makes the path a folder and not a file.
        std::filesystem::create_directories(settings.Base() / name);
        Path path;
        path.SetFromNativeText(((settings.Base() / name).string() + "/").c_str());
        return path;
    }

    TemporarySettings settings;
};

// The form in which path values are stored; a plain native text in its place would load as the
// empty path. The path must give a text, since a std::string cannot be built from null.
std::string StoredText(const Path& path) { return path.ToStoredText().Text(); }

// No store is open here: the values come from the constructor alone.
TEST(Preferences, DefaultsBeforeAnythingIsLoaded)
{
    Preferences preferences;
    EXPECT_EQ(preferences.masterTempo, 120000);
    EXPECT_EQ(preferences.midiOutMode, 3);
    EXPECT_EQ(preferences.defaultVolume, 600);
    EXPECT_FLOAT_EQ(preferences.GetDefaultVolumeGain(), 0.5f) << "6 dB down";
    EXPECT_EQ(preferences.soloMode, 0);
    EXPECT_TRUE(preferences.dfdEasyMode);
    EXPECT_EQ(preferences.dfdEasyModeMem, 62914560);
    EXPECT_EQ(preferences.dfdChannelSlotSize, 122880);
    EXPECT_EQ(preferences.dfdNumChannelSlots, 1024);
    EXPECT_FALSE(preferences.loadPatchesPurged);
    EXPECT_FALSE(preferences.overrideInstDFD);
    EXPECT_EQ(preferences.overrideInstPreloadSize, 61440);
    // Before a load there is no text at all, while a load from an empty store is checked by a
    // length of zero.
    EXPECT_EQ(preferences.contentDir.Text(), nullptr);
    EXPECT_EQ(preferences.defInstAuthor.Get().Text(), nullptr) << "set by loading";
    EXPECT_EQ(preferences.overloadVoiceKillMode, 1);
    EXPECT_EQ(preferences.interpQualityOffline, 3);
    EXPECT_EQ(preferences.refTone, 69);
    EXPECT_FLOAT_EQ(preferences.GetMasterTuneFactor(), 1.0f);
    EXPECT_FLOAT_EQ(preferences.masterGainSaved, 1.0f);
    EXPECT_EQ(preferences.masterGain, 1.0f);
    EXPECT_FLOAT_EQ(preferences.refToneGain, 0.25f);
    EXPECT_FLOAT_EQ(preferences.metronomeGain, 0.25f);
    // The effect of the multi-processor value is worked out at construction already, not just by a
    // load.
    EXPECT_EQ(preferences.UsesMultiProcessorRendering(), SeveralProcessors());
}

// Every value of a store full of other values loads; a store without any
// then gives back every default, not what the record held before.
TEST_F(PreferencesStore, EmptyStoreLoadsTheDefaultsOfEveryValue)
{
    // Gives the record something to lose: after this load each table value differs from its
    // default, so a default seen after the second load must have been set by it.
    for (const IntValue& v : IntValues)
        Write(v.name, v.other);
    for (const BoolValue& v : BoolValues)
        Write(v.name, v.defaultValue ? 0 : 1);
    // One existing folder serves all the path values, as recent paths without a folder on disk
    // would be dropped.
    const Path folder = Folder("recent");
    for (const char* name : {"lastLoadPath", "lastSavePath", "vcDestProgramPath", "vcDestSamplePath",
                             "v2pMiniViewLastLoadedPatch", "lastBrowserPathFiles_000", "lastBrowserPathFav_31"})
        WriteText(name, StoredText(folder));
    WriteText("InstallDir", "/opt/somewhere/", true);
    WriteText("ContentDir", "/opt/content/", true);
    WriteText("waveEditorAppPath", "/usr/bin/editor");
    WriteText("defInstAuthor", "Someone");
    Write("midiOutMode", 5);
    Write("masterTune", 2500);
    Write("masterVolume", 3000);
    Write("pitchBendRange", 12);
    Write("refToneVolume", 3600);
    Write("metronomeVolume", 4200);
    Write("numVoicesDFD", 16);
    Write("bufferSizeDFD", 65536);
    // Must not be 0, or loading would replace the three streaming sizes by their defaults.
    Write("bufferSizeVoiceDFD", 131072);
    Write("idxLastBrowserPathFiles", 4);
    // Bit 0 belongs to the first recent path, whose folder exists, so the lock survives the load.
    Write("lockStateLastBrowserPathFiles", 1);

    Preferences preferences;
    preferences.Load();
    for (const IntValue& v : IntValues)
        EXPECT_EQ((preferences.*v.member).load(), v.other) << v.name;
    for (const BoolValue& v : BoolValues)
        EXPECT_NE((preferences.*v.member).load(), v.defaultValue) << v.name;
    EXPECT_EQ(preferences.numVoicesDFD, 16);
    EXPECT_EQ(preferences.lastBrowserPathFav[31].ToNativeText(), folder.ToNativeText());
    EXPECT_EQ(preferences.lockStateLastBrowserPathFiles, 1);

    // The store still belongs to the first settings folder, so it is closed before the second one
    // is set up and opened again after that.
    OV::GP::CloseRegistryStore();
    TemporarySettings empty;
    OV::GP::OpenRegistryStore(ProductName);
    // The same record on purpose: a value that loading skipped when absent would still show its
    // old content.
    preferences.Load();
    for (const IntValue& v : IntValues)
        EXPECT_EQ((preferences.*v.member).load(), v.defaultValue) << v.name;
    for (const BoolValue& v : BoolValues)
        EXPECT_EQ((preferences.*v.member).load(), v.defaultValue) << v.name;
    // Values that are not in the tables, each as name, actual and expected number. The pitch bend
    // default of 2 semitones is rounded to float first, since the member is a float and the plain
    // double 2.0 / 12.0 would differ from it.
    ExpectFields({
        {"midiOutMode", double(preferences.midiOutMode), 3},
        {"numVoicesDFD", double(preferences.numVoicesDFD), 64},
        {"bufferSizeDFD", double(preferences.bufferSizeDFD), 196608},
        {"bufferSizeVoiceDFD", double(preferences.bufferSizeVoiceDFD), 393216},
        {"idxLastBrowserPathFiles", double(preferences.idxLastBrowserPathFiles), 0},
        {"lockStateLastBrowserPathFiles", double(preferences.lockStateLastBrowserPathFiles), 0},
        {"masterTuneFactor", preferences.masterTuneFactor, 1.0},
        {"masterTuneFactorSaved", preferences.masterTuneFactorSaved, 1.0},
        {"masterTuneChangedByScript", double(preferences.masterTuneChangedByScript), 0},
        {"masterGain", preferences.masterGain, 1.0},
        {"masterGainSaved", preferences.masterGainSaved, 1.0},
        {"refToneGain", preferences.refToneGain, 0.25},
        {"metronomeGain", preferences.metronomeGain, 0.25},
        {"pitchBendRangeOctaves", preferences.pitchBendRangeOctaves, double(float(2.0 / 12.0))},
        {"multiProcessorInEffect", double(preferences.multiProcessorInEffect), double(SeveralProcessors())},
        {"InstallDir", double(preferences.installDir.Length()), 0},
        {"ContentDir", double(preferences.contentDir.Length()), 0},
        {"waveEditorAppPath", double(preferences.waveEditorAppPath.Length()), 0},
    });
    // An empty store gives the author the product's name, where an unloaded record has no text.
    EXPECT_STREQ(preferences.defInstAuthor.Get().Text(), "Vantrel2");
    for (const Path* path : {&preferences.lastLoadPath, &preferences.lastSavePath, &preferences.vcDestProgramPath,
                             &preferences.vcDestSamplePath, &preferences.v2pMiniViewLastLoadedPatch})
        EXPECT_TRUE(path->IsEmpty());
    for (const Path& path : preferences.lastBrowserPathFiles)
        EXPECT_TRUE(path.IsEmpty());
    for (const Path& path : preferences.lastBrowserPathFav)
        EXPECT_TRUE(path.IsEmpty());
}

// A value below its range loads as the low end, above it as the high end,
// and the ends themselves load as they are.
TEST_F(PreferencesStore, EveryRangeHoldsItsValueAtLoad)
{
    struct Case {
        const char* name;
        P::Int P::*member;
        int32_t stored;
        int32_t loaded;
    };
    // Results that simple limits do not explain, along with a few that they do. midiOutMode is not
    // held to an end: 15 and -1 both load as 7, their low three bits. The two sizes are cut to
    // whole steps of 6144, so 20000 becomes 3 steps or 18432, and 130000 becomes 21 steps or
    // 129024.
    std::vector<Case> cases = {
        {"masterTempo", &P::masterTempo, 500000, 400000},
        {"masterTempo", &P::masterTempo, 1000, 20000},
        {"refTone", &P::refTone, 130, 120},
        {"midiOutMode", &P::midiOutMode, 15, 7},
        {"midiOutMode", &P::midiOutMode, -1, 7},
        {"midiOutMode", &P::midiOutMode, 5, 5},
        {"width_A", &P::width_A, 800, 908},
        {"height_C", &P::height_C, 2000, 1200},
        {"mapPopupWidth_A", &P::mapPopupWidth_A, 600, 619},
        {"lastViewSize", &P::lastViewSize, 7, 2},
        {"lastBrowserView", &P::lastBrowserView, -3, 0},
        {"overrideInstPreloadSize", &P::overrideInstPreloadSize, 20000, 18432},
        {"dfdChannelSlotSize", &P::dfdChannelSlotSize, 30000, 24576},
        {"dfdChannelSlotSize", &P::dfdChannelSlotSize, 130000, 129024},
        {"idxLastBrowserPathFiles", &P::idxLastBrowserPathFiles, 10, 9},
        {"idxLastBrowserPathFiles", &P::idxLastBrowserPathFiles, -1, 0},
    };
    for (const IntValue& v : IntValues) {
        // An open range has no ends to test.
        if (v.low == Min && v.high == Max)
            continue;
        // Worked out in 64 bits because one below or above an end may not fit an int32_t: the
        // upper end of previewVolume is Max, and the filter below drops Max + 1. For masterTempo
        // the stored values 19999, 20000, 400000 and 400001 give 20000, 20000, 400000 and 400000.
        for (int64_t stored : {int64_t(v.low) - 1, int64_t(v.low), int64_t(v.high), int64_t(v.high) + 1,
                               int64_t(Min), int64_t(Max)})
            if (stored >= Min && stored <= Max)
                cases.push_back({v.name, v.member, int32_t(stored), std::clamp(int32_t(stored), v.low, v.high)});
    }
    // Loaded in rounds of one case per value.
    std::vector<std::vector<Case>> rounds;
    // The store holds one value per name, so two cases of the same member cannot share a load.
    // Each case goes into the first round without its member: masterTempo 500000 into the first,
    // masterTempo 1000 into the second.
    for (const Case& c : cases) {
        auto round = std::find_if(rounds.begin(), rounds.end(), [&](const std::vector<Case>& r) {
            return std::none_of(r.begin(), r.end(), [&](const Case& o) { return o.member == c.member; });
        });
        // No round was free, so a new one is added; insert returns the iterator that the next
        // statement needs, and end() would not do.
        if (round == rounds.end())
            round = rounds.insert(rounds.end(), std::vector<Case>());
        round->push_back(c);
    }
    for (const std::vector<Case>& round : rounds) {
        for (const Case& c : round)
            Write(c.name, c.stored);
        // A new record per round, so no result can be left over from the round before.
        Preferences preferences;
        preferences.Load();
        for (const Case& c : round) {
            EXPECT_EQ((preferences.*c.member).load(), c.loaded) << c.name << " stored as " << c.stored;
            // Removed again so that later rounds, which may have no case for this name, load
            // without it.
            Store().DeleteValue(c.name, false);
        }
    }
}

// Any non-zero bool loads true and is written back as 1.
TEST_F(PreferencesStore, BoolsLoadTrueForAnyNonZeroValueAndSaveAsOne)
{
    // 5 and -1 are non-zero values other than 1. Their saved form has to be 1, which shows that
    // the bool is written and not the number that was loaded.
    const struct {
        const char* name;
        P::Bool P::*member;
        int32_t stored;
    } cases[] = {{"showMultisBrowserFav", &P::showMultisBrowserFav, 5},
                 {"lockEditor", &P::lockEditor, -1},
                 {"useLog2Zoom", &P::useLog2Zoom, 1},
                 {"showRack", &P::showRack, 0}};
    for (const auto& c : cases)
        Write(c.name, c.stored);
    Preferences preferences;
    preferences.Load();
    for (const auto& c : cases)
        EXPECT_EQ((preferences.*c.member).load(), c.stored != 0) << c.name;
    preferences.Save();
    for (const auto& c : cases)
        EXPECT_EQ(Stored(c.name), c.stored != 0 ? 1 : 0) << c.name;
}

// The installation and content folders are the machine's: the user's key
// does not count for them, and saving writes them to the machine key.
TEST_F(PreferencesStore, InstallAndContentFoldersLiveInTheMachineKey)
{
    // These two go to the user's key, where loading must not look for them.
    WriteText("InstallDir", "/user/install/");
    WriteText("ContentDir", "/user/content/");
    // The editor is planted on the machine side alone; unlike the folders it belongs to the user,
    // with the machine's value as a fallback.
    WriteText("waveEditorAppPath", "/machine/editor", true);
    Preferences preferences;
    preferences.Load();
    EXPECT_EQ(preferences.installDir.Length(), 0u);
    EXPECT_EQ(preferences.contentDir.Length(), 0u);
    EXPECT_STREQ(preferences.waveEditorAppPath.Text(), "/machine/editor") << "the machine key answers for the user's";

    // With both sides filled, the machine's folders are the ones that load.
    WriteText("InstallDir", "/machine/install/", true);
    WriteText("ContentDir", "/machine/content/", true);
    preferences.Load();
    EXPECT_STREQ(preferences.installDir.Text(), "/machine/install/");
    EXPECT_STREQ(preferences.contentDir.Text(), "/machine/content/");

    preferences.installDir = String("/chosen/install/");
    preferences.Save();
    std::string text;
    EXPECT_EQ(Store().ReadString("InstallDir", "", text, ReadMachineKey), 1);
    EXPECT_EQ(text, "/chosen/install/");
    // Read from the user's key alone, to see that the save went past it.
    EXPECT_EQ(Store().ReadString("InstallDir", "", text, ReadUserKey), 1);
    EXPECT_EQ(text, "/user/install/") << "the user's value is left alone";
    // The save wrote the fallback into the user's key, so from now on the user has a value of
    // their own.
    EXPECT_EQ(Store().ReadString("waveEditorAppPath", "", text, ReadUserKey), 1);
    EXPECT_EQ(text, "/machine/editor");
}

// A path value is read only in its stored form: a plain folder text, an
// empty text or a damaged one gives the empty path.
TEST_F(PreferencesStore, PathTextsWithoutTheirMarkLoadEmpty)
{
    const Path folder = Folder("loads");
    struct Case {
        std::string stored;
        // Whether the stored text loads as the empty path. A lone "@" is what an empty path is
        // stored as, and of the five rows the last alone holds a real path.
        bool empty;
    } cases[] = {{"/home/user/Samples/", true}, {"C:\\Samples", true}, {"", true},
                 {"@", true},                   {StoredText(folder), false}};
    for (const Case& c : cases) {
        WriteText("lastLoadPath", c.stored);
        // A single path and one slot of a path array are both covered.
        WriteText("lastBrowserPathFav_07", c.stored);
        // A fresh record, so that an empty path cannot be one left from the row before.
        Preferences preferences;
        preferences.Load();
        EXPECT_EQ(preferences.lastLoadPath.IsEmpty(), c.empty) << '"' << c.stored << '"';
        EXPECT_EQ(preferences.lastBrowserPathFav[7].IsEmpty(), c.empty) << '"' << c.stored << '"';
        if (!c.empty) {
            EXPECT_EQ(preferences.lastLoadPath.ToNativeText(), folder.ToNativeText());
        }
    }
}

// A stored text far longer than any folder (here a megabyte of "parent
// folder" codes, each of which would become one path component) counts as
// absent: it loads as the value's default, and at once.
TEST_F(PreferencesStore, TextsLongerThanAnyFolderLoadAsAbsent)
{
    // The mark in front makes this a stored path, so its length is what has to keep it from being
    // decoded.
    const std::string parents = "@" + std::string(1 << 20, 'b');
    // Gathers the large writes until the commit, whose result must be 0 before the load is worth
    // measuring.
    Store().BeginBatch();
    for (const char* name : {"lastLoadPath", "lastBrowserPathFiles_000", "lastBrowserPathFav_00"})
        WriteText(name, parents);
    WriteText("waveEditorAppPath", "/" + std::string(1 << 20, 'w'));
    WriteText("defInstAuthor", std::string(1 << 20, 'a'));
    WriteText("InstallDir", "/" + std::string(1 << 20, 'i'), true);
    // With the index present the first recent path is read from its own oversized value, not from
    // the older single one.
    Write("idxLastBrowserPathFiles", 0);
    ASSERT_EQ(Store().CommitBatch(), 0);

    // The cost is the memory the load takes: the 6 MB of values it reads
    // (about 110 MB at the peak under the sanitizers), where the megabytes
    // of codes decoded into path components take four times that and more
    // (a runaway is stopped at a ceiling of processor time only it reaches).
    const RunawayCost cost = MeasureInChild(
        [] {
            // Runs in the child process, so the outcome goes back as one bool instead of as
            // separate checks.
            Preferences preferences;
            preferences.Load();
            return preferences.lastLoadPath.IsEmpty() && preferences.lastBrowserPathFiles[0].IsEmpty() &&
                   preferences.lastBrowserPathFav[0].IsEmpty() && preferences.waveEditorAppPath.Length() == 0 &&
                   preferences.installDir.Length() == 0 &&
                   std::string(preferences.defInstAuthor.Get().Text()) == "Vantrel2";
        },
        60);
    EXPECT_TRUE(cost.ended && cost.passed) << "each value loads as its default; " << cost.Text();
    // The limit lies between the two costs given above: well over a load that drops the texts and
    // well under one that decodes them.
    EXPECT_LT(cost.megabytes, 200.0) << cost.Text();
}

// Without the index of the recent paths, the older single recent path
// becomes the first of them; with it, that value is not consulted.
TEST_F(PreferencesStore, OlderSingleRecentPathBecomesTheFirst)
{
    const Path older = Folder("older");
    const Path first = Folder("first");
    // No index is stored yet, so this older value has to win over the numbered one beside it.
    WriteText("lastBrowserPathFiles", StoredText(older));
    WriteText("lastBrowserPathFiles_000", StoredText(first));
    Preferences preferences;
    preferences.Load();
    EXPECT_EQ(preferences.lastBrowserPathFiles[0].ToNativeText(), older.ToNativeText());
    EXPECT_EQ(preferences.idxLastBrowserPathFiles, 0);

    // Saving adds the index, so the next load takes the numbered values; it still finds the older
    // folder, because that was saved as number 0.
    preferences.Save();
    Preferences again;
    again.Load();
    EXPECT_EQ(again.lastBrowserPathFiles[0].ToNativeText(), older.ToNativeText()) << "saved with its index";

    // Now the index exists and number 0 names another folder, while the older single value is
    // still in the store and must be ignored.
    Write("idxLastBrowserPathFiles", 2);
    WriteText("lastBrowserPathFiles_000", StoredText(first));
    again.Load();
    EXPECT_EQ(again.lastBrowserPathFiles[0].ToNativeText(), first.ToNativeText());
    EXPECT_EQ(again.idxLastBrowserPathFiles, 2);
}

// Recent paths that are empty or gone from the disk are dropped with their
// lock bits; the others keep theirs.
TEST_F(PreferencesStore, RecentPathsThatAreGoneLoseTheirLocks)
{
    Write("idxLastBrowserPathFiles", 1);
    // Bits 0 to 10 are set, one more than the ten recent paths, to see what becomes of a bit
    // without an entry.
    Write("lockStateLastBrowserPathFiles", 0x7FF);
    for (int i = 0; i < 10; ++i) {
        if (i == 6)
            continue; // missing from the store
        char name[48];
        std::snprintf(name, sizeof name, "lastBrowserPathFiles_%03d", i);
        // Three entries end up without a folder, each in its own way: 3 is deleted from the disk
        // below, 6 has no value, and 8 is stored as the empty path.
        WriteText(name, i == 8 ? "@" : StoredText(Folder("recent" + std::to_string(i))));
    }
    std::filesystem::remove_all(settings.Base() / "recent3");
    Preferences preferences;
    preferences.Load();
    // Bits 3, 6 and 8 go, so 0x7FF becomes 0x6B7.
    EXPECT_EQ(preferences.lockStateLastBrowserPathFiles, 0x7FF & ~(1 << 3) & ~(1 << 6) & ~(1 << 8))
        << "bit 10 names no entry and stays";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(preferences.lastBrowserPathFiles[i].IsEmpty(), i == 3 || i == 6 || i == 8) << i;
}

// The master levels are kept as ratios and gains and saved back in their
// stored steps, held to their stored ranges.
TEST_F(PreferencesStore, MasterLevelsConvertBetweenStoredStepsAndFactors)
{
    // One conversion: the member's value, the number it must be saved as, and the function that
    // turns one into the other. Tuning counts 12000 steps to the octave around 2000, levels 600
    // steps to each doubling around 3600, and pitch bend whole semitones. A gain of 2 thus gives
    // 3600 + 600 = 4200.
    struct Case {
        const char* what;
        std::atomic<float> P::*member;
        float value;
        const char* name;
        // Already held to the range: +3 semitones would be 2000 + 3000 = 5000 and is saved as
        // 4000, and a gain of 0 ends at 0. NaN counts as being in tune, at 2000.
        int32_t saved;
        int32_t (*convert)(float);
    } cases[] = {
        {"+3 semitones", &P::masterTuneFactorSaved, std::exp2(3.0f / 12.0f), "masterTune", 4000, P::TuneValue},
        {"-50 cents", &P::masterTuneFactorSaved, std::exp2(-50.0f / 1200.0f), "masterTune", 1500, P::TuneValue},
        {"in tune", &P::masterTuneFactorSaved, 1.0f, "masterTune", 2000, P::TuneValue},
        {"no ratio", &P::masterTuneFactorSaved, 0.0f, "masterTune", 0, P::TuneValue},
        {"not a ratio", &P::masterTuneFactorSaved, NAN, "masterTune", 2000, P::TuneValue},
        {"+6 dB", &P::masterGainSaved, 2.0f, "masterVolume", 4200, P::LevelValue},
        {"silence", &P::masterGainSaved, 0.0f, "masterVolume", 0, P::LevelValue},
        {"far too loud", &P::masterGainSaved, 1e30f, "masterVolume", 7200, P::LevelValue},
        {"half", &P::refToneGain, 0.5f, "refToneVolume", 3000, P::LevelValue},
        {"quarter", &P::metronomeGain, 0.25f, "metronomeVolume", 2400, P::LevelValue},
        {"0.49 octave", &P::pitchBendRangeOctaves, 0.49f, "pitchBendRange", 6, P::PitchBendValue},
        {"an octave", &P::pitchBendRangeOctaves, 1.0f, "pitchBendRange", 12, P::PitchBendValue},
        {"a semitone down", &P::pitchBendRangeOctaves, -1.0f / 12.0f, "pitchBendRange", 0, P::PitchBendValue},
    };
    // Calls the conversions directly, so the rows that the save below leaves out are covered too.
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(c.value), c.saved) << c.what;
    // Saving takes each value from its own member.
    std::vector<const Case*> saved;
    Preferences preferences;
    for (const Case& c : cases) {
        // Several rows share a member and a record holds one value for each, so the first row of
        // each member is the one saved.
        if (std::any_of(saved.begin(), saved.end(), [&](const Case* o) { return o->member == c.member; }))
            continue;
        preferences.*c.member = c.value;
        saved.push_back(&c);
    }
    preferences.Save();
    for (const Case* c : saved)
        EXPECT_EQ(Stored(c->name), c->saved) << c->what;

    // Saved at +200 cents, +3 semitones loads as +200 cents.
    Write("masterTune", 4000);
    // 2 semitones load as 2/12 of an octave, and a volume of 3000 as 2 to the power of (3000 -
    // 3600) / 600, which is 0.5.
    Write("pitchBendRange", 2);
    Write("masterVolume", 3000);
    preferences.Load();
    EXPECT_FLOAT_EQ(preferences.masterTuneFactor, std::exp2(200.0f / 1200.0f));
    // Loading sets both the saved factor and the one in effect.
    EXPECT_FLOAT_EQ(preferences.masterTuneFactorSaved, std::exp2(200.0f / 1200.0f));
    EXPECT_FLOAT_EQ(preferences.pitchBendRangeOctaves, 2.0f / 12.0f);
    EXPECT_FLOAT_EQ(preferences.masterGain, 0.5f);
    // A script's master volume and tuning are not saved.
    preferences.masterGain = 0.01f;
    preferences.masterTuneFactor = 0.9f;
    // Save reads the members whose names end in Saved, so the changes just made to the factors in
    // effect must not reach the store.
    preferences.Save();
    EXPECT_EQ(Stored("masterVolume"), 3000);
    EXPECT_EQ(Stored("masterTune"), 4000);
    EXPECT_EQ(Stored("pitchBendRange"), 2);
}

// A stored voice buffer of 0 marks older streaming values: the other two sizes are then discarded
// as well, and all three take their defaults. With a voice buffer of 131072 the stored trio loads
// unchanged.
TEST_F(PreferencesStore, StreamingSizesAreMigratedWhenTheVoiceBufferIsUnset)
{
    struct Case {
        int32_t stored;
        int32_t voices, buffer, voiceBuffer;
    } cases[] = {{0, 64, 196608, 393216}, {131072, 16, 65536, 131072}};
    for (const Case& c : cases) {
        Write("numVoicesDFD", 16);
        Write("bufferSizeDFD", 65536);
        Write("bufferSizeVoiceDFD", c.stored);
        Preferences preferences;
        preferences.Load();
        EXPECT_EQ(preferences.numVoicesDFD, c.voices) << c.stored;
        EXPECT_EQ(preferences.bufferSizeDFD, c.buffer) << c.stored;
        EXPECT_EQ(preferences.bufferSizeVoiceDFD, c.voiceBuffer) << c.stored;
    }
}

// The multi-processor member follows the value at loading only, and on a
// single processor never; the value itself is saved as it is.
TEST_F(PreferencesStore, MultiProcessorRenderingFollowsTheValueAtLoading)
{
    Preferences preferences;
    for (int32_t stored : {0, 1}) {
        Write("multiProcessorSupport", stored);
        preferences.Load();
        EXPECT_EQ(preferences.UsesMultiProcessorRendering(), stored == 1 && SeveralProcessors()) << stored;
        // Flips the value after the load; the effect has to stay as it was worked out at loading.
        preferences.multiProcessorSupport = stored == 0;
        EXPECT_EQ(preferences.UsesMultiProcessorRendering(), stored == 1 && SeveralProcessors()) << stored;
        // Puts the loaded value back, so the save after the loop writes the 1 of the last turn.
        preferences.multiProcessorSupport = stored == 1;
    }
    preferences.Save();
    EXPECT_EQ(Stored("multiProcessorSupport"), 1);
}

// The processors the test pretends the machine has, while it lasts.
class ProcessorCountScope {
public:
    explicit ProcessorCountScope(unsigned count)
    {
        // Set before the function is installed, so a caller cannot see an older count.
        count_ = count;
        // The source is a plain function pointer, so the lambda cannot capture anything and reads
        // the count from a static member. Two scopes alive at once would share that count.
        ProcessorCountSource = [] { return count_; };
    }
    ~ProcessorCountScope() { ProcessorCountSource = saved_; }
    // A copy would put the saved function back a second time, perhaps after another scope had
    // replaced it.
    ProcessorCountScope(const ProcessorCountScope&) = delete;
    ProcessorCountScope& operator=(const ProcessorCountScope&) = delete;

private:
    static inline unsigned count_ = 0;
    // Initialised before the constructor body installs the new source, so it holds the previous
    // one.
    ProcessorCountFunction saved_ = ProcessorCountSource;
};

// Multi-processor rendering needs the value and two processors or more; on
// one processor the value itself stays as stored and is saved as it is.
TEST_F(PreferencesStore, MultiProcessorRenderingNeedsSeveralProcessors)
{
    // A count of 0, which means unknown, is treated like a single processor.
    const struct {
        unsigned processors;
        int32_t stored;
        bool inEffect;
    } cases[] = {{1, 1, false}, {2, 1, true}, {16, 1, true}, {2, 0, false}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        // Has to exist before the records below, since both construction and loading ask for the
        // count.
        ProcessorCountScope processors(c.processors);
        Write("multiProcessorSupport", c.stored);
        Preferences preferences;
        preferences.Load();
        EXPECT_EQ(preferences.UsesMultiProcessorRendering(), c.inEffect) << c.processors << ", " << c.stored;
        // The value itself stays as stored even where it has no effect, so settings taken to a
        // larger machine keep the choice.
        EXPECT_EQ(preferences.multiProcessorSupport.load(), c.stored != 0) << c.processors << ", " << c.stored;
        preferences.Save();
        EXPECT_EQ(Stored("multiProcessorSupport"), c.stored) << c.processors << ", " << c.stored;
        // A new record has the value switched on, so its effect depends on the count alone.
        EXPECT_EQ(Preferences().UsesMultiProcessorRendering(), c.processors >= 2) << "a new record, at the default";
    }
}

// What the round trip sets, and what the process that loads checks.
struct RoundTrip {
    // The saving and the loading process build the same paths from this folder, so nothing else
    // has to be passed between them.
    std::filesystem::path base;
    // Gives a folder text of exactly 1000 characters: it grows past the mark, is cut to 999 and
    // gets the closing slash. The folder is not created.
    std::string LongFolder() const
    {
        std::string folder = base.string();
        while (folder.size() < 1000)
            folder += "/a-folder-with-a-long-name";
        return folder.substr(0, 999) + "/";
    }
    // Names the folder without creating it. The saving test creates numbers 0 to 9 first, since
    // loading drops recent paths that are gone from the disk.
    Path RecentFolder(int i) const
    {
        Path path;
        path.SetFromNativeText((base / ("recent" + std::to_string(i))).string().append("/").c_str());
        return path;
    }

    // Gives each value something other than its default, and within its range, so that loading
    // returns it unchanged and a value that was lost shows up as its default.
    void Set(Preferences& p) const
    {
        for (const IntValue& v : IntValues)
            p.*v.member = v.other;
        for (const BoolValue& v : BoolValues)
            p.*v.member = !v.defaultValue;
        p.midiOutMode = 5;
        p.numVoicesDFD = 48;
        p.bufferSizeDFD = 98304;
        // Must not be 0, or the next load would reset all three streaming sizes.
        p.bufferSizeVoiceDFD = 262144;
        p.idxLastBrowserPathFiles = 7;
        // Bits 0, 2, 5, 7 and 9: each belongs to an existing recent folder, so loading keeps them
        // all.
        p.lockStateLastBrowserPathFiles = 0x2A5;
        p.installDir = String(LongFolder().c_str());
        p.contentDir = String((LongFolder() + "content/").c_str());
        p.waveEditorAppPath = String((LongFolder() + "editor").c_str());
        p.defInstAuthor = String("Somebody Else");
        for (int i = 0; i < Preferences::RecentPathCount; ++i)
            p.lastBrowserPathFiles[i] = RecentFolder(i);
        // There are more favourites than folders, so the ten folders repeat: number 31 gets folder
        // 1.
        for (int i = 0; i < Preferences::FavouritePathCount; ++i)
            p.lastBrowserPathFav[i] = RecentFolder(i % 10);
        p.lastLoadPath = RecentFolder(1);
        p.lastSavePath = RecentFolder(2);
        p.vcDestProgramPath = RecentFolder(3);
        p.vcDestSamplePath = RecentFolder(4);
        p.v2pMiniViewLastLoadedPatch = RecentFolder(5);
        // The levels are chosen to fall on whole stored steps, so that rounding does not move
        // them: this one is saved as 2000 - 137 = 1863, and the master gain as 3600 - 450 = 3150.
        p.masterTuneFactorSaved = std::exp2(-137.0f / 12000.0f);
        p.masterGainSaved = std::exp2(-450.0f / 600.0f);
        p.refToneGain = std::exp2(-1200.0f / 600.0f);
        p.metronomeGain = std::exp2(300.0f / 600.0f);
        p.pitchBendRangeOctaves = 7.0f / 12.0f;
    }

    // The lists beside the record: two custom search folders (one deeper
    // than the short read), the 100 saved-search slots and both libraries'
    // folders and last paths.
    static constexpr uint32_t Libraries[] = {21, 22};
    // The slot number is appended because the ten folders repeat; without it, swapped slots could
    // go unnoticed.
    std::string Slot(int i) const { return RecentFolder(i % 10).ToStoredText().Text() + std::to_string(i); }
    // The libraries have to be in the list already: setting the folder of an absent one does
    // nothing, and the pointer from Find is used unchecked.
    void SetLists() const
    {
        GetSearchFolders().customFolders = {RecentFolder(8), Native(LongFolder())};
        for (int i = 0; i < SearchFolders::SavedSearchCount; ++i)
            GetSearchFolders().savedSearches[size_t(i)] = String(Slot(i).c_str());
        for (uint32_t id : Libraries) {
            SetContentFolder(id, Native(LongFolder() + "library" + std::to_string(id) + "/"));
            GetContentLibraries().Find(id)->lastBrowserPath = RecentFolder(int(id % 10));
        }
    }
    void ExpectLists() const
    {
        const std::vector<Path>& custom = GetSearchFolders().customFolders;
        // Ends this helper before the two elements are indexed.
        ASSERT_EQ(custom.size(), 2u);
        EXPECT_EQ(custom[0].ToNativeText(), RecentFolder(8).ToNativeText());
        EXPECT_EQ(custom[1].ToNativeText(), LongFolder());
        for (int i = 0; i < SearchFolders::SavedSearchCount; ++i)
            EXPECT_STREQ(GetSearchFolders().savedSearches[size_t(i)].Text(), Slot(i).c_str()) << i;
        for (uint32_t id : Libraries) {
            EXPECT_EQ(GetContentLibraryFolder(id).ToNativeText(), LongFolder() + "library" + std::to_string(id) + "/");
            ASSERT_NE(GetContentLibraries().Find(id), nullptr) << id;
            EXPECT_EQ(GetContentLibraries().Find(id)->lastBrowserPath.ToNativeText(),
                      RecentFolder(int(id % 10)).ToNativeText());
        }
    }
    static Path Native(const std::string& text)
    {
        Path path;
        path.SetFromNativeText(text.c_str());
        return path;
    }

    // The counterpart of Set, run in the loading process; a change to one has to be made in the
    // other.
    void Expect(const Preferences& p) const
    {
        for (const IntValue& v : IntValues)
            EXPECT_EQ((p.*v.member).load(), v.other) << v.name;
        for (const BoolValue& v : BoolValues)
            EXPECT_EQ((p.*v.member).load(), !v.defaultValue) << v.name;
        // After a load the tuning and gain in effect equal the saved ones, so each is expected
        // twice. Multi-processor rendering is expected off whatever the machine, because Set
        // stored the opposite of its default, which is on. The numbers repeat the float arithmetic
        // of the members.
        ExpectFields({
            {"midiOutMode", double(p.midiOutMode), 5},
            {"numVoicesDFD", double(p.numVoicesDFD), 48},
            {"bufferSizeDFD", double(p.bufferSizeDFD), 98304},
            {"bufferSizeVoiceDFD", double(p.bufferSizeVoiceDFD), 262144},
            {"idxLastBrowserPathFiles", double(p.idxLastBrowserPathFiles), 7},
            {"lockStateLastBrowserPathFiles", double(p.lockStateLastBrowserPathFiles), 0x2A5},
            {"masterTuneFactor", p.masterTuneFactor, std::exp2(-137.0f / 12000.0f)},
            {"masterTuneFactorSaved", p.masterTuneFactorSaved, std::exp2(-137.0f / 12000.0f)},
            {"masterGain", p.masterGain, std::exp2(-450.0f / 600.0f)},
            {"masterGainSaved", p.masterGainSaved, std::exp2(-450.0f / 600.0f)},
            {"refToneGain", p.refToneGain, std::exp2(-1200.0f / 600.0f)},
            {"metronomeGain", p.metronomeGain, std::exp2(300.0f / 600.0f)},
            {"pitchBendRangeOctaves", p.pitchBendRangeOctaves, double(float(7 * (1.0 / 12.0)))},
            {"multiProcessorInEffect", double(p.multiProcessorInEffect), 0},
        });
        EXPECT_EQ(std::string(p.installDir.Text()), LongFolder());
        EXPECT_EQ(std::string(p.contentDir.Text()), LongFolder() + "content/");
        EXPECT_EQ(std::string(p.waveEditorAppPath.Text()), LongFolder() + "editor");
        EXPECT_EQ(p.GetInstallDir().ToNativeText(), LongFolder());
        EXPECT_STREQ(p.defInstAuthor.Get().Text(), "Somebody Else");
        for (int i = 0; i < Preferences::RecentPathCount; ++i)
            EXPECT_EQ(p.lastBrowserPathFiles[i].ToNativeText(), RecentFolder(i).ToNativeText()) << i;
        for (int i = 0; i < Preferences::FavouritePathCount; ++i)
            EXPECT_EQ(p.lastBrowserPathFav[i].ToNativeText(), RecentFolder(i % 10).ToNativeText()) << i;
        EXPECT_EQ(p.lastLoadPath.ToNativeText(), RecentFolder(1).ToNativeText());
        EXPECT_EQ(p.lastSavePath.ToNativeText(), RecentFolder(2).ToNativeText());
        EXPECT_EQ(p.vcDestProgramPath.ToNativeText(), RecentFolder(3).ToNativeText());
        EXPECT_EQ(p.vcDestSamplePath.ToNativeText(), RecentFolder(4).ToNativeText());
        EXPECT_EQ(p.v2pMiniViewLastLoadedPatch.ToNativeText(), RecentFolder(5).ToNativeText());
    }
};

// Set for the child process, this environment variable carries the base folder and switches on the
// loading test, which is skipped without it.
constexpr const char* ChildVariable = "VANTREL_PREFERENCES_ROUND_TRIP";

// A full save, then a load in a process of its own on the same settings
// folder, gives back every value and the lists beside them, the long
// folders whole.
TEST_F(PreferencesStore, FullSaveLoadsBackInAFreshProcess)
{
    const RoundTrip trip{settings.Base()};
    // The recent folders must be on the disk before the child loads, or their paths and lock bits
    // would be dropped.
    for (int i = 0; i < 10; ++i)
        std::filesystem::create_directories(trip.RecentFolder(i).ToNativeText());
    // The libraries get an id and nothing more, so the folders found later can come from the save
    // alone.
    for (uint32_t id : RoundTrip::Libraries) {
        std::unique_ptr<registry::Key> library =
            registry::Key::Create(registry::Root::Machine, "Library" + std::to_string(id));
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(library->SetValue("LibraryID", registry::Value::Dword(id)), 0);
    }
    // Fills the list that SetLists changes; without it there would be no entries to change.
    LoadContentLibraries(Store());
    {
        Preferences preferences;
        trip.Set(preferences);
        trip.SetLists();
        // Writes the lists beside the record as well, which the child checks after the values.
        preferences.Save();
        preferences.Release();
    }
    // Closed before the child starts, which opens the same settings itself.
    OV::GP::CloseRegistryStore();

    // Inherited by the command below and withdrawn when the test ends.
    ScopedEnvironment child(ChildVariable, settings.Base().c_str());
    // Runs this same test program again, found through the link that Linux keeps to the running
    // executable.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The quotes keep the shell from splitting the path or expanding the star. Errors are sent
    // into the same pipe, so a failure shows the child's full output.
    const std::string command = "'" + self + "' --gtest_filter='PreferencesRoundTrip.*' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        // pclose waits for the child and returns its status, which is 0 when its tests passed.
        EXPECT_EQ(pclose(pipe), 0) << output;
    }
    // The exit status is not enough: a filter that matches no test, or a test that is skipped,
    // also ends with 0 but does not report one test passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    // Opened again for the fixture, whose destructor closes it.
    OV::GP::OpenRegistryStore(ProductName);
}

// The loading half of the round trip, run only by the test above.
TEST(PreferencesRoundTrip, LoadsWhatTheOtherProcessSaved)
{
    const char* base = std::getenv(ChildVariable);
    // In an ordinary run of the whole program there is nothing to load, so the test skips itself.
    if (base == nullptr)
        GTEST_SKIP() << "run by FullSaveLoadsBackInAFreshProcess";
    OV::GP::OpenRegistryStore(ProductName);
    Preferences& preferences = GetPreferences();
    preferences.Load();
    LoadContentLibraries(*OV::GP::GetRegistryStore());
    RoundTrip{base}.Expect(preferences);
    RoundTrip{base}.ExpectLists();
    preferences.Release();
    OV::GP::CloseRegistryStore();
}

// How often a settings file was put in place in a folder since the watch
// began, as the kernel saw it.
class ReplacementCount {
public:
    // The descriptor does not block, so that Take can read until nothing is left instead of
    // waiting for more.
    explicit ReplacementCount(const std::filesystem::path& folder)
        : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // A watch needs an existing folder, and the settings folder may not have been created yet.
        std::filesystem::create_directories(folder);
        // Sees a file moved into place as well as one written directly and closed, so either way
        // of saving is counted.
        EXPECT_GE(inotify_add_watch(descriptor_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~ReplacementCount() { close(descriptor_); }
    // Empties the queue, so a second call counts from the end of the first.
    int Take()
    {
        int count = 0;
        // The kernel writes inotify_event records into this buffer, so it needs their alignment
        // for the cast below.
        alignas(inotify_event) char buffer[65536];
        for (ssize_t n; (n = read(descriptor_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // A length of 0 means that the event carries no name. Other files in the folder,
                // such as settings.lock, do not count.
                if (event->len != 0 && std::string(event->name) == "settings.conf")
                    ++count;
                // Events vary in size: the length covers the name with its padding and leads to
                // the next record.
                at += sizeof(inotify_event) + event->len;
            }
        return count;
    }

private:
    int descriptor_;
};

// A full save, search folders, saved searches and library paths included,
// puts each settings file in place once, holding every value.
TEST_F(PreferencesStore, SaveReplacesEachSettingsFileOnce)
{
    {
        std::unique_ptr<registry::Key> library = registry::Key::Create(registry::Root::Machine, "Strings");
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(library->SetValue("LibraryID", registry::Value::Dword(21)), 0);
    }
    LoadContentLibraries(Store());
    Path strings;
    strings.SetFromNativeText("/libs/strings/");
    SetContentFolder(21, strings);
    SearchFolders& folders = GetSearchFolders();
    folders.customFolders = {Folder("custom")};
    // Fills all the slots, so that the last of them can be looked up after the save.
    for (String& slot : folders.savedSearches)
        slot = Folder("search").ToStoredText();

    // The watches begin after the library key has been created, so the writes of the set-up are
    // not counted.
    ReplacementCount user(settings.User()), machine(settings.Machine());
    Preferences preferences;
    // One value for the user's file and one for the machine's, so both have to be replaced.
    preferences.windowPos_Y = 77;
    preferences.installDir = String("/opt/install/");
    preferences.Save();
    EXPECT_EQ(user.Take(), 1);
    EXPECT_EQ(machine.Take(), 1);

    // A second store on the product key, apart from the library-wide one that did the saving.
    RegistryStore fresh;
    fresh.Open("Vantrel2");
    int32_t value = 0;
    EXPECT_EQ(fresh.ReadInt("windowPos_Y", 0, value, ReadUserKey), 1) << "the last value written";
    EXPECT_EQ(value, 77);
    std::string text;
    EXPECT_EQ(fresh.ReadString("InstallDir", "", text, ReadMachineKey), 1);
    EXPECT_EQ(text, "/opt/install/");
    fresh.OpenForReading("Vantrel2\\searches");
    // The last of the 100 slots, numbered from 0; finding it shows that the single replacement
    // held the whole list.
    EXPECT_EQ(fresh.ReadString("0099spt", "", text, ReadUserKey), 1);
    EXPECT_EQ(text, StoredText(Folder("search")));
    fresh.OpenForReading("Strings");
    EXPECT_EQ(fresh.ReadString("ContentDir", "", text, ReadMachineKey), 1);
    EXPECT_EQ(text, "/libs/strings/");
    // Release also clears the lists beside the record: the slots lose their text altogether and
    // the library list is emptied.
    preferences.Release();
    for (const String& slot : folders.savedSearches)
        EXPECT_EQ(slot.Text(), nullptr);
    EXPECT_TRUE(GetContentLibraries().Entries().empty());
}

// At a shut-down without the right to write the machine's settings, saving
// still stores every value of the user's, and the machine's file is left
// exactly as it was.
TEST_F(PreferencesStore, SaveWithAReadOnlyMachineRootStoresEveryUserValue)
{
    // Written while the machine side can still be changed; these are the folders that must be
    // found at the end.
    WriteText("InstallDir", "/opt/install/", true);
    WriteText("ContentDir", "/opt/content/", true);
    const std::string machineBefore = settings.MachineFile();
    OV::GP::CloseRegistryStore();
    // Permission bits do not hold back root, so the test has to know whether it must hand the
    // user's folder to another account.
    const bool root = geteuid() == 0;
    // Lets the unprivileged user pass through the base folder to the two settings folders below
    // it.
    chmod(settings.Base().c_str(), 0755);
    // The user's side starts empty, and under root it is given to the unprivileged user, who could
    // not write to a folder owned by root.
    std::filesystem::remove_all(settings.User());
    std::filesystem::create_directories(settings.User());
    if (root) {
        ASSERT_EQ(chown(settings.User().c_str(), Nobody, Nobody), 0);
    }
    // Without write permission on the folder, files can be neither created in it nor moved into
    // it; the lock file is made read-only as well.
    chmod(settings.Machine().c_str(), 0555);
    chmod((settings.Machine() / "settings.lock").c_str(), 0444);

    // The saving runs in a child process, so the reduced rights do not affect the rest of the
    // test.
    const int status = RunUnprivileged([] {
        OV::GP::OpenRegistryStore(ProductName);
        Preferences preferences;
        for (const IntValue& v : IntValues)
            preferences.*v.member = v.other;
        for (const BoolValue& v : BoolValues)
            preferences.*v.member = !v.defaultValue;
        // Meant for the machine's key, where they must not arrive; the load at the end has to find
        // the old folders.
        preferences.installDir = String("/elsewhere/");
        preferences.contentDir = String("/elsewhere/content/");
        preferences.defInstAuthor = String("Unprivileged");
        preferences.Save();
        OV::GP::CloseRegistryStore();
    });
    // The rights are restored before any check or skip, so the fixture can clean up whatever the
    // outcome.
    chmod(settings.Machine().c_str(), 0755);
    chmod((settings.Machine() / "settings.lock").c_str(), 0644);
    // The child reports 77 when it could not take on the lower rights; there is then nothing to
    // judge.
    if (status == 77)
        GTEST_SKIP() << "cannot take the rights of an unprivileged user";
    EXPECT_EQ(status, 0) << "see the child's failures above";
    EXPECT_TRUE(settings.MachineFile() == machineBefore);

    OV::GP::OpenRegistryStore(ProductName);
    // Loaded by the test process itself: the user's values are the child's, and the folders are
    // those planted first.
    Preferences loaded;
    loaded.Load();
    for (const IntValue& v : IntValues)
        EXPECT_EQ((loaded.*v.member).load(), v.other) << v.name;
    for (const BoolValue& v : BoolValues)
        EXPECT_EQ((loaded.*v.member).load(), !v.defaultValue) << v.name;
    EXPECT_STREQ(loaded.defInstAuthor.Get().Text(), "Unprivileged");
    EXPECT_STREQ(loaded.installDir.Text(), "/opt/install/");
    EXPECT_STREQ(loaded.contentDir.Text(), "/opt/content/");
    loaded.Release();
}

// A record saved before it was ever loaded stores the author's default, so
// that the next load gives that default rather than an empty author; an
// author cleared on purpose is saved empty.
TEST_F(PreferencesStore, AnAuthorNeverLoadedIsSavedAsTheDefault)
{
    // A null author means that the record is left as constructed, without a text; it differs from
    // the empty text, which counts as a choice.
    const struct {
        const char* author;
        const char* saved;
    } cases[] = {{nullptr, "Vantrel2"}, {"", ""}, {"Somebody", "Somebody"}};
    for (const auto& c : cases) {
        Preferences preferences;
        if (c.author)
            preferences.defInstAuthor = String(c.author);
        preferences.Save();
        std::string text;
        // The default "-" differs from each expected text, so it cannot pass for a saved one.
        EXPECT_EQ(Store().ReadString("defInstAuthor", "-", text, ReadUserKey), 1);
        EXPECT_EQ(text, c.saved) << (c.author ? c.author : "never loaded");
        preferences.Load();
        EXPECT_STREQ(preferences.defInstAuthor.Get().Text(), c.saved);
    }
}

// Loads many values out of their range at once, along with one that is not stored, and checks the
// record as well as the factors worked out from it.
TEST_F(PreferencesStore, LoadTakesStoredValuesHeldToTheirRanges)
{
    struct {
        const char* name;
        int32_t stored;
    } values[] = {{"masterTempo", 5}, {"midiOutMode", 9}, {"soloMode", 1}, {"defaultVolume", 0},
                  {"multiProcessorSupport", -1}, {"dfdEasyMode", 0}, {"dfdEasyModeMem", 1 << 30},
                  {"dfdChannelSlotSize", 100}, {"loadPatchesPurged", 1}, {"overrideInstDFD", 1},
                  {"overrideInstPreloadSize", 20000}, {"masterTune", 99999}, {"refTone", 5},
                  {"overloadVoiceKillMode", 7}, {"masterVolume", -1}};
    for (const auto& value : values)
        Write(value.name, value.stored);

    Preferences preferences;
    preferences.Load();
    EXPECT_EQ(preferences.masterTempo, 20000);
    // 9 is binary 1001, and the low three bits leave 1; a plain limit would have given 7.
    EXPECT_EQ(preferences.midiOutMode, 1);
    EXPECT_EQ(preferences.soloMode, 1);
    EXPECT_FLOAT_EQ(preferences.GetDefaultVolumeGain(), 1.0f);
    EXPECT_TRUE(preferences.multiProcessorSupport) << "any non-zero value switches it on";
    EXPECT_FALSE(preferences.dfdEasyMode);
    EXPECT_EQ(preferences.dfdEasyModeMem, 377487360);
    EXPECT_EQ(preferences.dfdChannelSlotSize, 24576);
    // Not among the planted values, though its neighbours are, so limiting them must not touch it.
    EXPECT_EQ(preferences.dfdNumChannelSlots, 1024) << "not stored: the default stays";
    EXPECT_TRUE(preferences.loadPatchesPurged);
    EXPECT_TRUE(preferences.overrideInstDFD);
    EXPECT_EQ(preferences.overrideInstPreloadSize, 18432) << "a whole number of 6144-byte steps";
    // 99999 is held to 4000, which lies 2000 steps above being in tune, at 12000 steps to the
    // octave.
    EXPECT_FLOAT_EQ(preferences.GetMasterTuneFactor(), std::exp2(2000.0f / 12000.0f)) << "+200 cents at most";
    EXPECT_EQ(preferences.refTone, 24);
    EXPECT_EQ(preferences.overloadVoiceKillMode, 3);
    // -1 is held to 0, which is 3600 steps below full level: six halvings, or 1/64.
    EXPECT_FLOAT_EQ(preferences.masterGainSaved, 1.0f / 64.0f) << "-36 dB at least";
    EXPECT_FLOAT_EQ(preferences.masterGain, 1.0f / 64.0f) << "the gain follows the loaded level";
}

TEST_F(PreferencesStore, ContentFolderComesFromTheMachineKey)
{
    WriteText("ContentDir", "/lib/Content/");
    // The process-wide record and not a local one, because GetContentFolder reads that.
    Preferences& preferences = GetPreferences();
    preferences.Load();
    EXPECT_EQ(preferences.contentDir.Length(), 0u) << "the user key does not count";
    EXPECT_TRUE(GetContentFolder(0).IsEmpty());

    WriteText("ContentDir", "/lib/Content", true);
    preferences.Load();
    // The stored text has no closing slash, so it would name a file called Content; the folder of
    // id 0 has to come back closed.
    Path folder = GetContentFolder(0);
    EXPECT_FALSE(folder.IsFile()) << "a file path names the folder";
    EXPECT_EQ(folder.ToNativeText(), "/lib/Content/");
    EXPECT_TRUE(GetContentFolder(3).IsEmpty()) << "no other library is installed";
    // The record outlives this test, and a folder left in it would show in tests that expect none.
    preferences.contentDir = String();
}

// A copy of the default author taken on another thread while the editor's
// thread replaces it is the old text or the new, whole, whatever other lock
// either holds (the page's write and the rack's loads also take turns under
// the load lock, so the page's own test no longer reaches the preference).
TEST(AuthorPreferenceThreads, ACopyBesideAReplacementIsTheOldAuthorOrTheNewWhole)
{
    // The texts differ in length and letters, so a copy mixed from two of them would match none;
    // the empty one covers an author that has been cleared.
    const char* const texts[] = {"Ann", "Bartholo", "", "Cecilia"};
    constexpr int Turns = 2000;
    AuthorPreference author;
    // Written by the reader alone and looked at after the join, so it needs no lock.
    std::vector<std::string> strays;
    std::thread reader([&] {
        for (int i = 0; i < Turns; ++i) {
            // Takes a copy of its own, which must stay whole while the other thread goes on
            // replacing the author.
            const String copy = author.Get();
            // Before the first replacement the author has no text, which is not a stray.
            if (copy.Text() != nullptr && std::none_of(std::begin(texts), std::end(texts), [&](const char* text) {
                    return std::string(text) == copy.Text();
                }))
                strays.push_back(copy.Text());
        }
    });
    for (int i = 0; i < Turns; ++i)
        author = String(texts[i % std::size(texts)]);
    // The reader has to finish before its list is read and before the locals it refers to are
    // destroyed.
    reader.join();
    EXPECT_EQ(strays, std::vector<std::string>{});
}

} // namespace

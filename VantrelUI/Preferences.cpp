/*
 * Carries the preferences between the settings store and one process-wide object, and turns them
 * into the gains, ratios and folders other code asks for. Load pulls numbers through the Read
 * helpers, which hold them to a range, then computes masterGain and masterTuneFactor from the
 * integers it has just read. The two folder preferences publish a second, narrow text with every
 * assignment, so loading and setting a folder share one route. Sub-folders are built from the
 * installation folder at each call and follow a change at once.
 */
#include "VantrelUI/Preferences.h"

#include "gp/src/Common/InstallFolder.h"
#include "gp/src/Common/SettingsStore.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <thread>

namespace {

constexpr int32_t PreloadStep = 6144;

// The present value is handed over as the default, and a failed read leaves it alone. A number
// that was read is clamped before it is kept: a "masterTempo" of 500000 becomes 400000.
void Read(OV::GP::SettingsStore& store, const char* name, std::atomic<int32_t>& value, int32_t low = INT32_MIN,
          int32_t high = INT32_MAX)
{
    int32_t stored = 0;
    if (store.ReadInt(name, value.load(), stored, OV::GP::ReadUserKey))
        value = std::clamp(stored, low, high);
}

// Any number other than 0 counts as true.
void Read(OV::GP::SettingsStore& store, const char* name, std::atomic<bool>& flag)
{
    int32_t stored = 0;
    if (store.ReadInt(name, int32_t(flag.load()), stored, OV::GP::ReadUserKey))
        flag = stored != 0;
}

constexpr const char* InstallDirName = "InstallDir";

// A plain function whose address InstallFolderSource can hold. It asks the preferences at each
// call, so a later SetInstallDir needs no new registration.
Path InstallFolderFromPreferences() { return GetPreferences().GetInstallDir(); }

// Without a folder there is none below it either: a relative folder would be
// looked for wherever the process runs.
Path Subfolder(Path folder, const char* name)
{
    if (!folder.IsEmpty())
        folder.Append(Path::ConstructFromText(String(name), true));
    return folder;
}

} // namespace

void Preferences::Load(OV::GP::SettingsStore& store)
{
    std::string folder;
    // The assignment runs FolderPreference::operator=, which publishes the scripts' text as well.
    if (store.ReadString(InstallDirName, "", folder, OV::GP::ReadUserKey))
        installDir = String(folder.c_str());
    InstallFolderSource = &InstallFolderFromPreferences;
    Read(store, "masterTempo", masterTempo, 20000, 400000);
    Read(store, "midiOutMode", midiOutMode);
    // Keeps the three lowest bits, whatever was stored: 11 becomes 3.
    midiOutMode = midiOutMode & 7;
    Read(store, "previewVolume", previewVolume);
    Read(store, "multiProcessorSupport", multiProcessorSupport);
    Read(store, "defaultVolume", defaultVolume);
    Read(store, "soloMode", soloMode);
    Read(store, "mapEditAutoSelectGroups", mapEditAutoSelectGroups);
    Read(store, "dfdEasyMode", dfdEasyMode);
    Read(store, "dfdEasyModeMem", dfdEasyModeMem, 12582912, 377487360);
    Read(store, "dfdChannelSlotSize", dfdChannelSlotSize, 24576, 393216);
    Read(store, "dfdNumChannelSlots", dfdNumChannelSlots, 16, 4096);
    Read(store, "loadPatchesPurged", loadPatchesPurged);
    Read(store, "midiChannelAssignment", midiChannelAssignment);
    Read(store, "unwindAutomationIDs", unwindAutomationIDs);
    Read(store, "importPreV2ForceDFD", importPreV2ForceDFD);
    Read(store, "keepV1MIDIChannel", keepV1MIDIChannel);
    Read(store, "overrideInstDFD", overrideInstDFD);
    Read(store, "overrideInstPreloadSize", overrideInstPreloadSize, PreloadStep, 40 * PreloadStep);
    // Integer division rounds down to a whole step: 10000 / 6144 is 1, which gives 6144. The clamp
    // before it guarantees at least one step, so the result can't be 0.
    overrideInstPreloadSize = overrideInstPreloadSize / PreloadStep * PreloadStep;
    std::string text;
    if (store.ReadString("ContentDir", "", text, OV::GP::ReadMachineKey))
        contentDir = String(text.c_str());
    Read(store, "overloadVoiceKillMode", overloadVoiceKillMode, 0, 3);
    // Levels from -36 dB to +36 dB, so that every gain stays finite.
    Read(store, "masterVolume", masterVolume, 0, 7200);
    // Has to follow the read of masterVolume. The ends of its range, 0 and 7200, give 1/64 and 64.
    masterGain = LevelGain(masterVolume);
    Read(store, "outputsVisible", outputsVisible);
    Read(store, "interpQualityOffline", interpQualityOffline, 0, 3);
    Read(store, "masterTune", masterTune, 0, 4000);
    // Likewise taken from the clamped value: 4000 gives 2^(1/6), about 1.122, which is 200 cents
    // up.
    masterTuneFactor = TuneFactor(masterTune);
    Read(store, "refTone", refTone, 24, 120);
    Read(store, "refToneVolume", refToneVolume, 0, 7200);
    Read(store, "metronomeVolume", metronomeVolume, 0, 7200);
}

bool Preferences::Save(OV::GP::SettingsStore& store) const
{
    bool stored = true;
    // The write stands to the left of &&, so it takes place even after an earlier one failed. One
    // failure keeps the result false to the end.
    auto write = [&](const char* name, int32_t value) { stored = store.WriteInt(name, value, false) == 1 && stored; };
    write("masterTempo", masterTempo);
    write("midiOutMode", midiOutMode);
    write("previewVolume", previewVolume);
    write("multiProcessorSupport", multiProcessorSupport ? 1 : 0);
    write("defaultVolume", defaultVolume);
    write("soloMode", soloMode);
    write("mapEditAutoSelectGroups", mapEditAutoSelectGroups ? 1 : 0);
    write("dfdEasyMode", dfdEasyMode ? 1 : 0);
    write("dfdEasyModeMem", dfdEasyModeMem);
    write("dfdChannelSlotSize", dfdChannelSlotSize);
    write("dfdNumChannelSlots", dfdNumChannelSlots);
    write("midiChannelAssignment", midiChannelAssignment);
    // A null text is written as an empty one. The write again comes before the test of stored, for
    // the same reason as above.
    stored = store.WriteString(InstallDirName, installDir.Text() != nullptr ? installDir.Text() : "", false) == 1 && stored;
    return stored;
}

FolderPreference& FolderPreference::operator=(const String& text)
{
    // Must come first, because GetFolder builds its path from text_.
    text_ = text;
    const String narrow = GetFolder().ToText(SlashSeparators);
    scriptText_.Publish(narrow.Text());
    return *this;
}

Path FolderPreference::GetFolder() const
{
    Path folder;
    if (text_.Text() == nullptr || text_.Length() == 0)
        return folder;
    folder.SetFromNativeText(text_.Text());
    if (folder.IsFile())
        folder.MakeFolder();
    return folder;
}

Path Preferences::GetInstallDir() const { return installDir.GetFolder(); }

// Goes through the assignment of FolderPreference, so the text for scripts changes together with
// the path.
void Preferences::SetInstallDir(const Path& folder) { installDir = String(folder.ToNativeText().c_str()); }

Path Preferences::GetDefaultFolder() const { return Subfolder(GetInstallDir(), "default"); }

Path Preferences::GetPresetFolder() const { return Subfolder(GetInstallDir(), "presets"); }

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

float Preferences::GetDefaultVolumeGain() const
{
    // Six dB count as exactly a factor of two: the default of 600 is 6 dB and gives 2^-1, or 0.5.
    return float(std::pow(2.0, -double(defaultVolume.load()) * 0.01 / 6.0));
}

// Relaxed order is enough, as the ratio is read alone and no other data is published through it.
float Preferences::GetMasterTuneFactor() const { return masterTuneFactor.load(std::memory_order_relaxed); }

// An octave is 1200 cents, or 12000 tenths: 2100 is 10 cents up and gives about 1.0058.
float Preferences::TuneFactor(int32_t value) { return float(std::exp2(double(value - 2000) / 12000.0)); }

// Each 600 steps double the gain: 4200 gives 2, 3000 gives 0.5.
float Preferences::LevelGain(int32_t value) { return float(std::exp2(double(value - 3600) / 600.0)); }

bool Preferences::UsesMultiProcessorRendering() const
{
    // hardware_concurrency may return 0 when the number is unknown; that counts as a single
    // processor here.
    return multiProcessorSupport && std::thread::hardware_concurrency() >= 2;
}

Preferences& GetPreferences()
{
    // Built on the first call; the language makes that safe when several threads arrive together.
    static Preferences preferences;
    return preferences;
}

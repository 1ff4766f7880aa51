#pragma once
// The program's preferences, held in memory: the settings code loads them
// from the settings store at start-up and the options dialogs change them;
// the engine reads them, also on the audio thread, without touching the
// store. Values read while rendering are atomic.

#include "gp/src/Common/Path.h"
#include "gp/src/Common/String.h"
#include "VantrelUI/PublishedText.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace OV::GP {
class SettingsStore;
}

// A folder preference: its native text, changed on the editor side, and
// the folder it names in the scripts' narrow text, published anew with each
// change so that the audio thread copies it without a lock or an allocation.
class FolderPreference {
public:
    FolderPreference& operator=(const String& text);
    operator const String&() const { return text_; }
    const char* Text() const { return text_.Text(); }
    std::size_t Length() const { return text_.Length(); }

    // The folder as a path (a file path becomes the folder of that name);
    // empty when no text is set.
    Path GetFolder() const;
    // The folder in the scripts' narrow text with slash separators, cut to
    // size - 1 bytes; empty when no text is set. Safe on the audio thread.
    void ReadScriptText(char* text, std::size_t size) const { scriptText_.Read(text, size); }

private:
    String text_;
    PublishedText scriptText_;
};

class Preferences {
public:
    // "masterTempo": beats per minute × 1000, held to 20000..400000.
    std::atomic<int32_t> masterTempo{120000};
    // "midiOutMode": the engine's MIDI output switches (bit 0 echoes
    // processed events).
    std::atomic<int32_t> midiOutMode{3};
    // "previewVolume": attenuation of sample previews, hundredths of a dB.
    std::atomic<int32_t> previewVolume{0};
    // "multiProcessorSupport".
    std::atomic<bool> multiProcessorSupport{true};
    // "overloadVoiceKillMode": 0 off; 1, 2, 3 kill voices when rendering
    // would overrun the block's time, ever earlier.
    std::atomic<int32_t> overloadVoiceKillMode{1};
    // "masterVolume": 3600 is unity; the gain is 2^((value - 3600) / 600).
    std::atomic<int32_t> masterVolume{3600};
    // The master gain every instance's output is multiplied by: loading
    // sets it from masterVolume; scripts change it, down to silence, and
    // leave the stored masterVolume as it was loaded.
    std::atomic<float> masterGain{1.0f};
    // "outputsVisible": the output meters are measured.
    std::atomic<bool> outputsVisible{true};
    // "interpQualityOffline": the interpolation of voices started while
    // rendering offline, 0..2, or 3 for the group's own.
    std::atomic<int32_t> interpQualityOffline{3};
    // "masterTune": tenths of a cent around 2000, held to +-200 cents.
    std::atomic<int32_t> masterTune{2000};
    // The master tuning every instance's voices follow, as a frequency
    // ratio: loading sets it from masterTune; scripts change it, and leave
    // the stored masterTune as it was loaded.
    std::atomic<float> masterTuneFactor{1.0f};
    // "refTone": the key of the tuning tone, 24..120.
    std::atomic<int32_t> refTone{69};
    // "refToneVolume", "metronomeVolume": 2400 is a quarter; the gain is
    // 2^((value - 3600) / 600).
    std::atomic<int32_t> refToneVolume{2400};
    std::atomic<int32_t> metronomeVolume{2400};
    // "defaultVolume": attenuation of new instruments, hundredths of a dB.
    std::atomic<int32_t> defaultVolume{600};
    // "soloMode": 0 makes soloing a slot clear the other slots' solo.
    std::atomic<int32_t> soloMode{0};
    // "mapEditAutoSelectGroups": giving a zone the edit focus makes its group
    // the active group.
    std::atomic<bool> mapEditAutoSelectGroups{false};
    // The streaming memory: "dfdEasyMode", "dfdEasyModeMem" (12 MB..360 MB),
    // "dfdChannelSlotSize" (24576..393216), "dfdNumChannelSlots" (16..4096).
    std::atomic<bool> dfdEasyMode{true};
    std::atomic<int32_t> dfdEasyModeMem{62914560};
    std::atomic<int32_t> dfdChannelSlotSize{122880};
    std::atomic<int32_t> dfdNumChannelSlots{1024};
    // "loadPatchesPurged": patches load their samples header-only.
    std::atomic<bool> loadPatchesPurged{false};
    // "overrideInstDFD": streamed samples preload overrideInstPreloadSize
    // bytes ("overrideInstPreloadSize", 6144..245760 in steps of 6144)
    // instead of their instrument's preload size.
    std::atomic<bool> overrideInstDFD{false};
    std::atomic<int32_t> overrideInstPreloadSize{61440};
    // "midiChannelAssignment": the MIDI channel a loaded instrument or bank
    // gives its empty slot: 0 the lowest channel no occupied slot uses, 1
    // omni, any other value leaves the slot's channel alone.
    std::atomic<int32_t> midiChannelAssignment{0};
    // "unwindAutomationIDs": an instrument or bank loaded into a slot moves
    // its host automation numbers behind those the other instruments use.
    std::atomic<bool> unwindAutomationIDs{false};
    // "importPreV2ForceDFD": the groups of first-generation patches that play
    // from memory are made to stream from disk.
    std::atomic<bool> importPreV2ForceDFD{false};
    // "keepV1MIDIChannel": a first-generation instrument keeps the MIDI
    // channel its file gives its slot.
    std::atomic<bool> keepV1MIDIChannel{false};
    // The author written into new instruments; changed on the GUI thread only.
    String defaultAuthor;
    // "ContentDir" (machine key): the folder of the factory content library,
    // as native text; changed on the GUI thread only.
    FolderPreference contentDir;
    // "InstallDir": the installation folder in the system's path form; empty
    // until one is chosen. Changed on the GUI thread only.
    FolderPreference installDir;
    // "waveEditorAppPath": the outside wave editor's program file, as native
    // text; empty when none is chosen.
    String waveEditorAppPath;

    // Reads every value from the user key of the store; a value that is not
    // there keeps its default, and every value is held to its range. The
    // installation folder becomes the one the program's paths start from.
    void Load(OV::GP::SettingsStore& store);
    // Writes every value to the user key; false when one could not be stored.
    bool Save(OV::GP::SettingsStore& store) const;

    // The installation folder as a folder path; empty when none is set.
    Path GetInstallDir() const;
    void SetInstallDir(const Path& folder);
    // The folder "default" in the installation folder, where the default
    // multi, the default instrument and the output configuration lie; empty
    // when no installation folder is set.
    Path GetDefaultFolder() const;
    // The folder "presets" in the installation folder, where module presets
    // and wallpapers lie; empty when no installation folder is set.
    Path GetPresetFolder() const;
    // The wave editor's program file; empty when none is chosen.
    Path GetWaveEditorPath() const;
    void SetWaveEditorPath(const Path& program);

    // 2^(-defaultVolume / 600) as a linear gain.
    float GetDefaultVolumeGain() const;
    // The master tuning as a frequency ratio, 2^((masterTune - 2000) / 12000)
    // after loading.
    float GetMasterTuneFactor() const;
    // The ratio of a masterTune value.
    static float TuneFactor(int32_t value);
    // The gain of a level preference: 2^((value - 3600) / 600).
    static float LevelGain(int32_t value);
    // multiProcessorSupport on a machine with at least two processors.
    bool UsesMultiProcessorRendering() const;
};

// The module's preferences.
Preferences& GetPreferences();

// The folder of a content library: for id 0 the "ContentDir" preference,
// else the folder of the first listed library with the id (a file path
// turned into the path of a folder of that name); the empty path for an id
// not listed and for a folder that is not absolute.
Path GetContentFolder(int32_t libraryId);
// That folder in the scripts' narrow text, cut to size - 1 bytes; safe on
// the audio thread.
void ReadContentFolderText(int32_t libraryId, char* text, std::size_t size);

#pragma once
// The program's preferences, held in memory: loaded from the settings store
// once at start-up, changed by the options dialogs, the views and the master
// controls while the module runs, and written back once at shut-down. Every
// subsystem reads and writes the members directly. Each int and bool is one
// atomic value written whole, so the audio thread and the editor may read a
// member while another thread replaces it.

#include "gp/src/Paths/Path.h"
#include "gp/src/Text/String.h"
#include "VantrelUI/base/PublishedText.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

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

// The author written into new instruments: the editor's thread replaces it
// while a load on another thread (a job's, a host's) copies it into a new
// instrument, so each takes a short turn on the text. Loads allocate their
// copy anyway and never run on the audio thread. Null until loaded; an
// empty author is an allocated empty text, kept apart from null.
class AuthorPreference {
public:
    // The text replaces the author whole: a reader gets the old one or this.
    AuthorPreference& operator=(String text);
    // A copy of the author; null while none was set.
    String Get() const;

private:
    mutable std::mutex turn_;
    String text_;
};

class Preferences {
public:
    using Int = std::atomic<int32_t>;
    using Bool = std::atomic<bool>;

    static constexpr int RecentPathCount = 10;
    static constexpr int FavouritePathCount = 32;

    // Every value at its default, as loading from an empty store gives them,
    // but the author of new instruments, null until loaded (and saved as its
    // default while null).
    Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Folders and last paths. "InstallDir" and "ContentDir" live in the
    // machine key; the texts are held whole, however long.
    FolderPreference installDir;
    FolderPreference contentDir;
    String waveEditorAppPath;
    Path lastLoadPath;
    Path lastSavePath;
    // The file browser's recent paths, the current one, and bit i set when
    // recent path i is locked.
    Path lastBrowserPathFiles[RecentPathCount];
    Int idxLastBrowserPathFiles;
    Int lockStateLastBrowserPathFiles;
    Path vcDestProgramPath;
    Path vcDestSamplePath;
    Path lastBrowserPathFav[FavouritePathCount];

    // Main window and rack.
    Bool v2PMiniView;
    Path v2pMiniViewLastLoadedPatch;
    Bool showBrowser;
    Bool showRack;
    Bool showMultiScript;

    // MIDI, memory and files.
    Bool localOff;
    Bool useStdCC_7_10;
    Bool useStdCC_120_123;
    Bool skipBypassedModules;
    // A first-generation instrument keeps the MIDI channel its file gives
    // its slot.
    Bool keepV1MIDIChannel;
    // The MIDI channel a loaded instrument or bank gives its empty slot: 0
    // the lowest channel no occupied slot uses, 1 omni.
    Int midiChannelAssignment;
    Bool disableMemoryPaging;
    // Streamed files bypass the system's file cache.
    Bool disableOSDiskCache;

    // Editors and host input.
    Bool showSampleNames;
    Bool autoSelectGroups;
    Bool showCrossfades;
    Bool catchHostKeyboard;
    // An instrument or bank loaded into a slot moves its host automation
    // numbers behind those the other instruments use.
    Bool unwindAutomationIDs;
    Bool catchHostMouseWheel;
    Bool lockEditor;

    // The browsers' file-kind filters.
    Bool showMultisBrowserFiles;
    Bool showInstBrowserFiles;
    Bool showBanksBrowserFiles;
    Bool showSamplesBrowserFiles;
    Bool showInstBrowserFav;
    Bool showMultisBrowserFav;
    Bool showBanksBrowserFav;
    Bool showSamplesBrowserFav;

    // Rack sections; the block measures the output meters only while the
    // outputs are shown.
    Bool outputsVisible;
    Bool insertsVisible;
    Bool masterVisible;
    Bool keyboardVisible;
    Bool showMappingOnMasterKB;

    // Favourites browser and the content-library reminder.
    Int searchIdxFavSearch;
    Int viewModeBrowserFav;
    Int numLibraryNotifications;
    Int flatViewBrowserFav;

    // Instruments and the quick-search scan.
    AuthorPreference defInstAuthor;
    Int tabIdxInstProperties;
    Bool qsScanSamples;
    Bool qsScanInstruments;
    Bool qsScanBanks;
    Bool qsScanMultis;

    // Tuning, tempo and the computer keyboard. refTone: the key of the
    // tuning tone, 24..120; masterTempo: beats per minute × 1000,
    // 20000..400000.
    Int refTone;
    Int masterTempo;
    Bool useKBForMIDI;
    Int kbForMIDIVelo;

    // Loading and conversion. loadPatchesPurged: patches load their samples
    // header-only; importPreV2ForceDFD: the groups of first-generation
    // patches that play from memory are made to stream from disk.
    Bool loadPatchesPurged;
    Bool importLimitFNames31;
    Bool importDistKeySW;
    Bool importWriteAbsPaths;
    Bool importSamplesAsAIF;
    Bool importPreV2ForceDFD;
    Bool importMapBulkSamples;

    // Interface and browser.
    Bool enableDefaultClick;
    Bool useLog2Zoom;
    Bool useLargeBrowserFont;
    Bool autoRefreshBrowserX;
    Bool showNetworkDrivesInBrowser;
    Bool showFilesBeforeFoldersInBrowser;
    Bool showRemovableDrivesInBrowser;
    Bool showForeignFormatsInBrowser;
    Bool startWithStructureView;
    Bool seekRemovableMedia;

    // Samples and new instruments.
    Bool autoCombineImportedSamples;
    Bool doubleClickOnSampleCreatesInstrument;
    Bool useSampleIconForAudition;
    Bool bypassFilterGiga;
    Bool autoMuteNewInstrument;
    Bool autoEnableFX;

    // Engine, dialogs and display. A change of multiProcessorSupport takes
    // effect at the next start: only loading sets multiProcessorInEffect.
    // midiOutMode: the engine's MIDI output switches (bit 0 echoes processed
    // events). interpQualityOffline: the interpolation of voices started
    // while rendering offline, 0..2, or 3 for the group's own. searchDBScope:
    // 0 all fixed drives, 1 fixed and network drives, 2 the custom folders.
    Bool multiProcessorSupport;
    Bool showKeyboardMapping;
    Bool saveDlgAbsolutePaths;
    Int midiOutMode;
    Int fontSize;
    Int interpQualityOffline;
    Int searchDBScope;
    Int saveDlgMode;

    // The slice dialog's remembered options.
    Bool sliceDlgCreateEnv;
    Bool sliceDlgSaveMIDI;
    Bool sliceDlgSetStartCtit;
    Bool sliceDlgSetIntOnly;
    Int sliceDlgMappingBaseKey;
    Int sliceDlgMeasureNom;
    Int sliceDlgMeasureDenom;

    // Sample search.
    Bool sampleSearchFav;
    Bool sampleSearchFiles1;
    Bool sampleSearchFiles2;
    Bool sampleSearchFiles3;
    Bool sampleSearchManual;
    Int sampleSearchFiles1Location;
    Int sampleSearchFiles2Location;
    Int sampleSearchFiles3Location;
    Bool sampleSearchInteractive;

    // The options dialog's page and the lists' column widths in pixels.
    Int idxCurOptionPane;
    Int widthFBColumn1, widthFBColumn2, widthFBColumn3;
    Int widthGLColumn1, widthGLColumn2;
    Int widthZLColumn1, widthZLColumn2, widthZLColumn3, widthZLColumn4;
    Int widthMLColumn1, widthMLColumn2, widthMLColumn3;
    Int widthVLColumn1, widthVLColumn2, widthVLColumn3, widthVLColumn4, widthVLColumn5, widthVLColumn6;

    // Mapping editor, view sizes (0 size A, 1 B, 2 C) and browser views.
    Int defaultRootKey;
    Int mapEditMapMode;
    Int lastViewSize;
    Int lastViewSizeMapPopup;
    Int lastViewSizeSamplePopup;
    Int lastBrowserView;
    Int lastBrowserView3SubItem;
    Int lastBrowserView3SubSubItem_1;
    Int lastBrowserView3SubSubItem_2;
    Int kbOffsetOct;
    Bool autoMoveRootKey;
    Bool browserView1_InfoVisible;
    Bool browserView2_InfoVisible;
    Bool browserView3_InfoVisible;

    // Window sizes in pixels: the editor's, a floating mapping editor's and
    // a floating loop editor's, each in sizes A, B and C.
    Int width_A, height_A, width_B, height_B, width_C, height_C;
    Int mapPopupWidth_A, mapPopupHeight_A, mapPopupWidth_B, mapPopupHeight_B, mapPopupWidth_C, mapPopupHeight_C;
    Int samplePopupWidth_A, samplePopupHeight_A, samplePopupWidth_B, samplePopupHeight_B, samplePopupWidth_C,
        samplePopupHeight_C;

    // The streaming memory: in easy mode dfdEasyModeMem bytes (12 MB..360
    // MB), else dfdNumChannelSlots (16..4096) slots of dfdChannelSlotSize
    // bytes (24576..393216 in steps of 6144). With overrideInstDFD streamed
    // samples preload overrideInstPreloadSize bytes (6144..245760 in steps
    // of 6144) instead of their instrument's preload size.
    Int dfdChannelSlotSize;
    Int dfdNumChannelSlots;
    Int dfdEasyModeMem;
    Bool dfdEasyMode;
    Bool overrideInstDFD;
    Int overrideInstPreloadSize;

    // Voices, solo and volumes. overloadVoiceKillMode: 0 off; 1, 2, 3 kill
    // voices when rendering would overrun the block's time, ever earlier.
    // soloMode 0 makes soloing a slot clear the other slots' solo.
    // previewVolume and defaultVolume: attenuation of sample previews and of
    // new instruments, hundredths of a dB; loading holds both to -3600 and
    // up, defaultVolume to 14400 and down.
    Int overloadVoiceKillMode;
    Int pedalMode;
    Int soloMode;
    Int previewVolume;
    Int defaultVolume;
    Int numAutomatableParameters;
    Int numVoicesDFD;
    Int bufferSizeDFD;
    Int bufferSizeVoiceDFD;

    // Streaming on load, by patch format.
    Bool activateDFDOnLoad_Vantrel;
    Bool activateDFDOnLoad_Percivo;
    Bool activateDFDOnLoad_AKAI;
    Bool activateDFDOnLoad_Giga;
    Bool activateDFDOnLoad_SF2;
    Bool activateDFDOnLoad_LM4;
    Bool activateDFDOnLoad_EXS;
    Bool activateDFDOnLoad_Halion;

    // Editing and the window position (-100000: not set). With
    // mapEditAutoSelectGroups, giving a zone the edit focus makes its group
    // the active group.
    Bool cloneNewGroup;
    Bool latchMidiMode;
    Bool mapEditAutoSelectGroups;
    Bool keyFollow;
    Int windowPos_X;
    Int windowPos_Y;

    // Members derived from stored values, which have none of their own.
    // The master tuning every voice follows, as a frequency ratio: loading
    // sets it from "masterTune", the master controls and scripts change it.
    std::atomic<float> masterTuneFactor;
    // The ratio "masterTune" is saved from: loading and the master controls
    // set it, scripts do not.
    std::atomic<float> masterTuneFactorSaved;
    // Set when a script changed the master tuning; the master controls poll
    // and clear it.
    Bool masterTuneChangedByScript;
    // The master gain every instance's output is multiplied by: loading sets
    // it from "masterVolume"; scripts change it, down to silence.
    std::atomic<float> masterGain;
    // The gain "masterVolume" is saved from, set by loading only: the stored
    // master volume changes only through the store.
    std::atomic<float> masterGainSaved;
    // The gains of "refToneVolume" and "metronomeVolume".
    std::atomic<float> refToneGain;
    std::atomic<float> metronomeGain;
    // "pitchBendRange" (semitones) in octaves.
    std::atomic<float> pitchBendRangeOctaves;
    // multiProcessorSupport at the last load, on a machine with at least two
    // processors.
    Bool multiProcessorInEffect;

    // Reads every value from the library-wide settings store, which is open
    // for the product key (and is opened for it when none is): user key
    // first, then machine key, but "InstallDir" and "ContentDir" from the
    // machine key only. An absent value takes its default and every value is
    // held to its range; the derived members follow, the recent paths that
    // no longer exist are dropped with their lock bits, and the search
    // folders and saved searches are read. The installation folder becomes
    // the one the program's paths start from.
    void Load();
    // Writes every value back, with the search folders, the saved searches
    // and the content libraries' paths: to the user key but "InstallDir",
    // "ContentDir" and the libraries' values to the machine key; a write
    // that cannot be stored (the machine key is commonly read-only) leaves
    // the stored value as it was. Each settings file takes all of its values
    // in one replacement, or none of them. The store is left open for the
    // product key.
    void Save();
    // Empties the paths, the saved-search slots, the search-folder lists and
    // the content-library list at shut-down, once they are saved.
    void Release();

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
    // The live master tuning as a frequency ratio.
    float GetMasterTuneFactor() const;
    // The ratio of a "masterTune" value: 2^((value - 2000) / 12000).
    static float TuneFactor(int32_t value);
    // The gain of a level value: 2^((value - 3600) / 600).
    static float LevelGain(int32_t value);
    // The stored forms of a tuning ratio (tenths of a cent around 2000,
    // 0..4000), of a gain (hundredths of a dB around 3600, 0..7200) and of a
    // pitch-bend range in octaves (semitones, rounded).
    static int32_t TuneValue(float factor);
    static int32_t LevelValue(float gain);
    static int32_t PitchBendValue(float octaves);
    bool UsesMultiProcessorRendering() const { return multiProcessorInEffect; }
};

// The module's preferences.
Preferences& GetPreferences();

// The number of processors the machine offers, as the multi-processor
// member asks it; tests put a function of their own in its place.
using ProcessorCountFunction = unsigned (*)();
extern ProcessorCountFunction ProcessorCountSource;

// The folder of a content library: for id 0 the "ContentDir" preference,
// else the folder of the first listed library with the id (a file path
// turned into the path of a folder of that name); the empty path for an id
// not listed and for a folder that is not absolute.
Path GetContentFolder(int32_t libraryId);
// That folder in the scripts' narrow text, cut to size - 1 bytes; safe on
// the audio thread.
void ReadContentFolderText(int32_t libraryId, char* text, std::size_t size);

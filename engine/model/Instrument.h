#pragma once
// One program of a rack slot's bank: its groups and zones, the per-key zone
// table that note dispatch reads, 64 voice groups, 8 script slots with their
// compiled scripts, 8 insert and 8 send effect slots with their running
// objects, the automation list, and the descriptive and editor settings that
// patches store. Instruments are taken from the engine memory heap and
// constructed in place by the rack.
//
// Indexes that reach the lists are checked here: an index outside its range
// is ignored (or answered with null, -1 or 0) and never written through.

#include "dsp/src/AudioBuffer.h"
#include "engine/model/AutObj.h"
#include "engine/modules/DspSlot.h"
#include "engine/model/EngineObject.h"
#include "dsp/src/RingBuffer.h"
#include "engine/model/VoiceGroup.h"
#include "gp/src/Memory/AutomationArrays.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Files/ScriptSlot.h"
#include "gp/src/Text/String.h"
#include "script/Script.h"

#include <cstdint>
#include <vector>

struct ConvolutionSettings;
class DspModule;
class EffectSlot;
class Group;
class PeakMeter;
class Zone;

// A zone of a group and its low key, as the group/zone index orders them.
struct GroupZoneIndexEntry {
    int32_t zone;
    int16_t lowKey;
};

// -1, 0 or 1 as a's low key is below, equal to or above b's.
int CompareGroupZoneIndexEntries(const GroupZoneIndexEntry& a, const GroupZoneIndexEntry& b);

class Instrument : public EngineObject {
public:
    static constexpr int32_t ListLimit = 4096;
    static constexpr int KeyCount = 128;
    static constexpr int VoiceGroupCount = 64;
    static constexpr int ScriptSlotCount = 8;
    static constexpr int EffectSlotCount = 8;
    static constexpr int32_t GroupIndexMarker = 100000;
    static constexpr int16_t CurrentVersion = 96;
    static constexpr int32_t BlockFrames = 1024;
    static constexpr int RenderPassCount = 2;

    Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;
    ~Instrument();

    // Releases every zone and group and writes every default back. The
    // scripts, effect slots, running objects, automation list, MIDI channel
    // mask and key-map storage are left alone.
    void Clear();
    // Releases every zone and group, and nothing else.
    void ReleaseZonesAndGroups();
    // Stores the address here, in every automation object of the instrument
    // and its groups, and binds every script to it.
    void SetAddress(int32_t address);

    // --- Groups ---
    int32_t GetGroupCount() const { return int32_t(groups.size()); }
    Group* GetGroup(int32_t i) const;
    int32_t IndexOfGroup(const Group* group) const;
    // A new group named "empty group" (source -1) or a copy of group source
    // at the end of the list; its index, or -1 at the limit, for an invalid
    // source or when the heap has no room (nothing changes then).
    int32_t AddGroup(int32_t source);
    // Destroys group i and renumbers the zones of the later groups; 1, or 0
    // for an invalid index. The caller empties the group first.
    int32_t RemoveGroup(int32_t i);
    // One group, with the group defaults, when there is none.
    void EnsureGroup();
    // Drops the automation objects whose parameter tag is 0 or whose target
    // effect slot no longer holds a module with that parameter (effect tags
    // of the insert chain, send-effect tags of the send chain or, when the
    // object says so, of the insert chain); others stay. Answers 0.
    int32_t PruneAutomation();
    // The default key switch: defaultKeyKeySwitch when set, else the lowest
    // key_min of the groups' on-key start criteria, which is then kept;
    // 128 when there is none.
    int32_t GetDefaultKeySwitch();
    void SetActiveGroup(int32_t g);
    void EnsureSelectedGroup();
    void UpdateMidiChannelMask();

    // --- Zones ---
    int32_t GetZoneCount() const { return int32_t(zones.size()); }
    Zone* GetZone(int32_t i) const;
    // A new zone of group g at the end of the list: its index, or -1 at the
    // limit, for an invalid group or when the heap has no room.
    int32_t AddZone(int32_t g);
    // Releases zone i and fixes the start criteria, reference marks and
    // master zone that pointed at it; 1, or 0 for an invalid index.
    int32_t RemoveZone(int32_t i);
    // Zone i joins group g as its reference zone; invalid indexes are ignored.
    void MoveZoneToGroup(int32_t i, int32_t g);
    // False when the heap could not supply the table: no key is mapped then.
    bool RebuildKeyMap();
    void RebuildGroupZoneIndex();
    void ComputeZoneCrossfades(int32_t i, bool velocityAxis, bool adjustOthers);
    // The same computation under the name the zone editor uses.
    void AutoCrossfadeZone(int32_t i, bool velocityAxis, bool adjustOthers)
    {
        ComputeZoneCrossfades(i, velocityAxis, adjustOthers);
    }
    // The zones covering key k in zone-list order, ending at -1; null when no
    // zone covers k or k is outside 0..127.
    const int32_t* GetKeyZones(int32_t k) const;

    // --- Scripts ---
    // Script i (0..7) made ready to compile; false for an invalid index or
    // when the heap has no room.
    bool PrepareScript(int32_t i);
    void SyncScriptGroupTables();
    // The same resize under the name the group operations use: the scripts'
    // per-group tables are the only tables sized by the group count.
    void ResizeGroupTables() { SyncScriptGroupTables(); }
    void BindScripts(bool keepSources);

    // --- Queries ---
    bool UsesTempoSync(bool skipGroups) const;
    // An insert or send effect object is in use, or, with countGroups, a
    // group has an active module.
    bool HasActiveModules(bool countGroups) const;
    int32_t GetHostParameterEnd() const;
    int32_t GetHostParameterStart() const;
    void ShiftHostParameters(int32_t offset);
    // The channels the voices render into: the sources of the first Surround
    // Panner running in the insert chain, else the output's channel count.
    // It chooses the groups' routing matrix; the render code knows it as the
    // instrument's output channel count.
    int32_t GetVoiceChannelCount() const;
    int32_t GetOutputChannelCount() const { return GetVoiceChannelCount(); }
    // The channel count of the slot's output (1..16): the mix buffers of
    // both render passes take it, every running effect object is set up for
    // it, and the dry delay line follows.
    void SetChannelCount(int32_t n);

    // --- Effect chains ---
    // Bring the running objects of the 8 inserts (or the 8 sends) in line
    // with their records, then the latency compensation follows. A pending
    // reorder request is all an insert rebuild serves.
    void RebuildInsertEffects(bool forceApply);
    void RebuildSendEffects(bool forceApply);
    // The engine's largest instrument latency, every send delayed to the
    // instrument's total, the dry path by the send latency.
    void UpdateLatencyCompensation();
    // The dry delay line: channelCount channels, room for sendLatency + 1024
    // frames; resized under the instrument's lock.
    void UpdateDelayLine();
    void UpdateDryDelay() { UpdateDelayLine(); }
    // The insert chain over the voices mixed in this block (false, nothing
    // done, while the chain has nothing to process).
    bool ProcessInsertEffects(int32_t frames, int32_t pass);
    // The Send Levels module of the insert chain feeds the sends from the
    // mix at its position, its first `channels` channels; a send's channels
    // beyond them are silent for the block unless something else fed them.
    // latencyBefore is the chain's latency before it. A send with a ring is
    // fed through the scratch row of the chain's pass: the other pass runs
    // its chains at the same time on the same scratch area.
    void ProcessInstrumentSendLevels(DspModule& module, int32_t channels, int32_t frames, int32_t latencyBefore,
                                     int32_t pass);
    void RouteSendLevels(DspModule& module, int32_t channels, int32_t frames, int32_t latencyBefore, int32_t pass)
    {
        ProcessInstrumentSendLevels(module, channels, frames, latencyBefore, pass);
    }
    // While the editor shows this instrument's selected insert and it is a
    // Send Levels module: the engine's meter of the send; else null.
    PeakMeter* SendLevelsMeter(int32_t send);
    // Second-pass send inputs join the first pass's; a send they fed runs
    // on them even when the first pass fed it nothing.
    void PrepareSendInputs();
    // The send effects that got input; true when one ran.
    bool ProcessSendEffects(int32_t frames, int32_t pass);
    // The mix leaves sendLatency frames later, aligned with the sends.
    void ApplyOutputDelay(int32_t frames);
    // Clears the running state of every insert and send object in use.
    void ClearEffectStates();
    EffectSlot* GetInsertEffect(int32_t i) const;
    EffectSlot* GetSendEffect(int32_t i) const;
    // Appends the settings of every insert, then every send convolution slot
    // that names an impulse-response file (the file and the path of its copy
    // while a patch is saved with its samples).
    void CollectImpulseResponses(std::vector<ConvolutionSettings*>& list) const;
    // The same, as the impulse-response files themselves.
    void CollectImpulseResponsePaths(std::vector<Path*>& paths) const;
    // Null outside 0..63 and 0..7.
    VoiceGroup* GetVoiceGroup(int32_t i);
    ScriptSlot* GetScriptSlot(int32_t i);
    Script* GetScript(int32_t i) const;

    // --- Samples of the zones ---
    // Some zone plays a sample imported and not saved yet.
    bool HasVolatileSamples() const;
    // Bytes of the zones' samples, each shared sample counted once (see
    // Sample::GetDataSize); unless keepMarks, the counted marks are cleared
    // first.
    double GetTotalSampleSize(bool zeroIfHeaderOnly, bool streamedPartOnly, bool keepMarks);
    void ClearSampleCountMarks();
    void ClearSampleProcessMarks();
    // The same clearing under the name the sample operations use.
    void ClearSampleMarks() { ClearSampleProcessMarks(); }
    // Every group passes the engine's rate to its running objects, then
    // every zone updates its sample's rate ratio.
    void ApplySampleRate();

    // --- Analyses the playback modes need ---
    // A group playing slices (mode 5): the slice analysis at the group's
    // resolution code for every zone sample that is not purged and has no
    // slices yet, or for every such sample with force. Shows the wait cursor.
    void PrepareGroupSlices(int32_t g, bool force);
    // A group time-stretching (modes 1 and 2): the grain analysis of every
    // zone sample that is not purged and has no grains yet, under the wait
    // cursor.
    void PrepareGroupAnalysis(int32_t g);
    // 0 while a group in mode 5 (respectively 1 or 2) has a zone sample that
    // is not purged and lacks its slices (grains); 1 otherwise, also for
    // other modes and indexes outside the list.
    int32_t AreGroupSlicesReady(int32_t g) const;
    int32_t IsGroupAnalysisReady(int32_t g) const;
    // Every zone's group prepares the snapping of its play-position offset,
    // then of its loop offset, to the zone sample's zero crossings.
    void PrepareGroupOffsets();
    // A group playing the zones' own slices (mode 4): every zone of it that
    // has slices snaps its loops to them.
    void SnapGroupLoopsToSlices(int32_t g);
    // Group g's playback mode (0 for an index outside the list); a group
    // playing slices first snaps its zones' loops to them again, under the
    // engine lock.
    int32_t GetGroupPlaybackMode(int32_t g);

    // --- Conversions of first-generation instruments ---
    void ConvertLegacySendLevels();
    void ConvertLegacyLoFiRates();
    void ResolveLegacyGroupOutputs();
    void BindLegacyAutomationSlots();
    void DropBypassedEffects();

    std::vector<Zone*> zones;
    std::vector<Group*> groups;
    // Voices started on the instrument; never lowered.
    int32_t voiceStartCount = 0;
    // Voices of the instrument now sounding, and those of them that render
    // through the slot (no output override).
    int32_t activeVoiceCount = 0;
    int32_t slotUseCount = 0;
    int32_t channelCount = 0;
    AutObjArray automation;
    int32_t firstMappedKey = -1;
    int32_t* keyMap = nullptr;
    int32_t keyMapLength = 0;
    int32_t libraryID;
    int32_t loadingFlags;
    // Switches held as the byte written, as every flag property is.
    uint8_t useStdCC_7_10;
    uint8_t useStdCC_120_123;
    int32_t cc7MaxVolume;
    int32_t address = 0;
    Script* scripts[ScriptSlotCount] = {};
    // The script slot whose controls form the performance view, set by its
    // init callback's make_perfview; -1 for none.
    int16_t performanceViewSlot = -1;
    // The rack shows the performance view below the instrument's header;
    // the header's performance switch toggles it. Not stored in patches.
    bool performanceViewShown = false;
    ScriptStringList scriptStrings;
    std::vector<int32_t> groupZoneIndex;

    int32_t masterZoneIdx;
    int32_t activeGroupIdx;
    int32_t scriptIdxEdited;
    bool ifxBeingEdited;
    bool sfxBeingEdited;
    int32_t idxIFXBeingEdited;
    int32_t idxSFXBeingEdited;
    bool routersOpenSource;
    bool routersOpenAmp;
    bool upDownMixOpenGroup;
    bool mapEditListMode;
    bool mapEditLocked;
    // The zone editors show and edit only the zones of the groups selected
    // in the group editor and of the edited group. Not stored in patches.
    bool selectedGroupsOnly = false;
    // The mapping editor's scroll position (x, y) in its map view and in
    // its list view, so that each instrument reopens where it was left.
    int32_t mapScrollPosition[2] = {0, 0};
    int32_t listScrollPosition[2] = {0, 0};
    // The mapping editor's learn switches: the next two notes become the
    // current zone's key or velocity range, or each note played selects
    // the zones it plays. At most one is set.
    bool learnKeyRange = false;
    bool learnVelocityRange = false;
    bool selectZoneViaMidi = false;
    bool editorOpenMap;
    bool editorOpenSample;
    // The wave editor shows the current loop's seam (its end beside its
    // start) instead of the whole sample. Editor state, not stored.
    bool loopEditMode = false;
    bool editorOpenGroup;
    bool editorOpenScript;
    bool editorOpenProp;
    bool ifxVisible;
    bool sfxVisible;
    bool modVisible;
    Path wallpaperFile;

    VoiceGroup voiceGroups[VoiceGroupCount];
    String name;
    int32_t catIconIdx;
    String instrumentCredits;
    String instrumentAuthor;
    String instrumentURL;
    int16_t instrumentCat1;
    int16_t instrumentCat2;
    int16_t instrumentCat3;
    int32_t dfdChannelPreloadSize;
    double numBytesSamplesTotal;
    int16_t midiChannel;
    // One bit per engine MIDI channel (4 ports of 16).
    uint64_t midiChannelMask = 0;
    int8_t transpose;
    int32_t fingerPrint;
    bool modified;
    ScriptSlot scriptSlots[ScriptSlotCount];
    float volume;
    float pan;
    float tune;
    int32_t insertLatency = 0;
    int32_t sendLatency = 0;
    // The output the instrument was saved with; -1 when not set.
    int32_t output;
    bool solo;
    bool mute;
    uint8_t lowVelocity;
    uint8_t highVelocity;
    uint8_t lowKey;
    uint8_t highKey;
    int16_t defaultKeyKeySwitch;
    // 0 sustain plus controller, 1 sustain without controller, 3 controller only.
    int16_t cc64Mode;
    // Capture for the editors' learn functions: while midiLearnCount is
    // below midiLearnLimit, every note-on the instrument receives becomes
    // element 0 of the pairs (the previous pair moving to element 1) and is
    // counted; -1 marks an empty element. learnedController holds the
    // number (-1 none yet) and value of the first controller event after
    // arming. Armed by Engine::StartMidiLearn.
    int32_t midiLearnLimit = 0;
    int32_t midiLearnCount = 0;
    int16_t learnedKeys[2] = {-1, -1};
    int16_t learnedVelocities[2] = {-1, -1};
    int16_t learnedController[2] = {-1, 0};
    // Notes start only the selected zones, or only the selected groups and
    // the edited one (the editor's audition modes).
    bool playSelectedZonesOnly = false;
    bool playSelectedGroupsOnly = false;
    // Delays the instrument's output by sendLatency, aligning the dry signal
    // with the send effects.
    RingBuffer delayLine;
    // Guards the delay line.
    OV::GP::CriticalSection lock;
    bool resizing = false;
    // The delay line has storage: written under the engine lock once a
    // resize is done, so that the audio thread, which holds that lock,
    // looks at its line only then.
    bool delayLineReady = false;
    // One per render pass, 1024 frames each.
    AudioBuffer mixBuffers[RenderPassCount];
    bool insertChainActive = false;
    EffectSlot* insertEffects[EffectSlotCount] = {};
    EffectSlot* sendEffects[EffectSlotCount] = {};
    DspSlot insertModules[EffectSlotCount];
    DspSlot sendModules[EffectSlotCount];
    // Left by the edit that moves an insert effect: new insert slot i takes
    // the object of old slot insertOrder[i].
    bool reorderRequest = false;
    int16_t insertOrder[EffectSlotCount] = {0, 1, 2, 3, 4, 5, 6, 7};
    int16_t version;

private:
    // A new group at the end of the list with the engine; null at the limit
    // or when the heap has no room.
    Group* AppendGroup();
    void ReleaseZone(Zone* zone);
    // Frees the key map: no key is mapped until the next rebuild.
    void DropKeyMap();
    void ResetScriptSlots();
};

#pragma once
// One group of an instrument: the settings its zones share (levels, key
// tracking, release trigger, MIDI channel, voice group, output and output
// routing, interpolation quality), its playback mode, four start criteria,
// play-position and loop offsets, eight insert effect slots, sixteen internal
// and thirty-two external modulator records, its automation list, and the
// running DSP objects that the modulation and effect code builds from them.
// Groups are taken from the engine memory heap and constructed in place by
// their instrument.

#include "engine/model/AutObj.h"
#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectParams.h"
#include "engine/model/EngineObject.h"
#include "engine/model/GroupSettings.h"
#include "gp/src/Memory/AutomationArrays.h"
#include "gp/src/Text/String.h"
#include "engine/modules/StaticModulation.h"
#include "engine/model/OutputRoutingMatrix.h"

#include <atomic>
#include <cstdint>

class EffectSlot;
struct EnvelopeParams;
class ExternalModulator;
class IntMod;
class Modulator;
class Sample;
class ExtMod;
struct ModTarget;
struct Voice;

class Group : public EngineObject {
public:
    static constexpr int InsertSlotCount = 8;
    static constexpr int IntModCount = 16;
    static constexpr int ExtModCount = 32;
    static constexpr int ModulatorObjectCount = IntModCount + ExtModCount;
    static constexpr uint16_t CurrentVersion = 0x80;
    static constexpr int NameLimit = 63;

    // Every default; the automation list draws on the engine memory heap.
    Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    // Releases the running insert modules, the source module, the running
    // modulators, the modulation state, the modulator records, the insert
    // effect records, the automation list and the name, in that order.
    ~Group();

    // Every default of the settings; the records, effect slots and running
    // objects are left alone. All sixteen routing matrices are cleared.
    void InitDefaults();
    // This group becomes a numbered copy of the source: its name, levels,
    // key tracking, offsets, start criteria and playback mode, its used
    // modulator records, its effects (the impulse-response paths left out)
    // and its automation. A record the heap cannot supply leaves its slot
    // empty.
    void CopyFrom(const Group& source);

    // The editor's monitor asks without a lock whether the group sounds.
    void AddActiveVoice()
    {
        std::atomic_ref<int32_t>(activeVoiceCount).store(activeVoiceCount + 1, std::memory_order_relaxed);
    }
    int RemoveActiveVoice()
    {
        --activeVoiceCount;
        return 1;
    }

    // Range-checked slot access: null outside the slot ranges.
    EffectSlot* GetInsertEffect(int i) const;
    IntMod* GetIntMod(int i) const;
    ExtMod* GetExtMod(int i) const;
    // The routing matrix for k destination channels; null outside 1..16.
    OutputRoutingMatrix* GetOutputRouting(int k) { return outputRouting.Get(k); }
    const OutputRoutingMatrix* GetOutputRouting(int k) const { return outputRouting.Get(k); }

    // The output channel count of the last running surround panner among the
    // insert objects, else the group's own channel count.
    int32_t GetOutputChannelCount() const;
    // The speaker label of output channel c of that surround panner; null
    // without one, or for a channel it does not have.
    const char* GetChannelName(int32_t c) const;
    // Unless routing resets are suppressed, every matrix routes source
    // channel i mod c to destination channel i at 0 dB, c being the output
    // channel count.
    void ResetOutputRouting();
    // The same reset under the name the editing operations use.
    void ResetChannelRouting() { ResetOutputRouting(); }
    // The rows that a stored routing text left out (it gave fewer rows than
    // its matrix has) take the routing a reset gives for the group's
    // channels, which are known once its zones' samples are loaded.
    void CompleteStoredRouting();

    // A tempo-synchronised modulator, playback speed or offset.
    bool UsesTempoSync() const;
    // Any module of the group has a tempo-synchronised parameter: the above,
    // or an insert effect that follows the tempo. A tempo change rebuilds
    // only such groups.
    bool IsTempoSynchronised() const;
    // A running source module, modulator or insert effect is in use.
    bool HasActiveModules() const;
    // An internal or external modulator targets a send level.
    bool ModulatesSendLevels() const;
    // Ties the snapping of the play-position offset, or of the loop offset,
    // to the zero crossings of a zone's sample: switched off, the snapping
    // goes off; switched on, the sample's crossings are found when missing
    // and the snapping stays on only when the sample has them. Without a
    // sample nothing changes.
    void PreparePlayPosOffset(bool enable, Sample* sample);
    void PrepareLoopOffset(bool enable, Sample* sample);
    // Moves used start criteria down over unused ones.
    void CompactStartCriteria();
    // Passes the engine's rate to every running object in use.
    void UpdateDspRate();

    // Drops the automation objects whose parameter tag is 0 or whose target
    // no longer has that parameter: an insert effect, a used internal
    // modulator or the playback mode's source. Answers 0.
    int32_t PruneAutomation();

    // The largest host-parameter number + 1 (0 when none), the smallest
    // (1000000000 when none), and the shift of all of them.
    int32_t GetHostAutomationEnd() const;
    int32_t GetHostAutomationStart() const;
    void ShiftHostAutomation(int32_t d);

    // --- Running DSP objects (GroupDspRebuild.cpp, GroupModulationTargets.cpp,
    // GroupModulatorSettings.cpp, GroupVoiceCopies.cpp) ---
    // Brings the running modulators, source module and inserts in line with
    // the records and publishes them to the sounding voices under the engine
    // lock; with resizeVoiceMemory the engine's voice memory follows the
    // voice-copy size. A pending insert reorder is all a call then does.
    void RebuildDspObjects(bool resizeVoiceMemory);
    // Remove the targets that point at parameters a slot's new class (-1:
    // none) lacks; a record left without targets is deleted. True when a
    // target went.
    bool PruneModulatorTargets(int32_t slot, int32_t newClass);
    bool PruneSourceTargets();
    bool PruneInsertTargets(int32_t slot, int32_t newClass);
    // The external source i runs without an object: a note source, or one
    // target that is an envelope, step or module tag (69 and up), or the
    // intensity of an internal modulator that is no LFO, step modulator or
    // follower.
    bool IsStaticExternalModulation(int32_t i) const;
    // The mode of the running object of internal modulator slot t.targetObjIdx
    // for a target on a modulator's intensity (16, 17); else 0, and 0 for an
    // empty slot.
    int16_t GetTargetModulatorMode(const ModTarget& t) const;
    bool IsStaticExtMod(int32_t i) const { return IsStaticExternalModulation(i); }

    // --- Modulator records (GroupModulatorRecords.cpp, GroupModulationTargets.cpp) ---
    // The slot of the first used record with the pattern's class id, target
    // count and target tags, and its object indexes where the pattern gives
    // one (0 or more); -1 when none matches. Intensities are not compared.
    int32_t FindIntMod(const IntMod& pattern) const;
    int32_t FindExtMod(const ExtMod& pattern) const;
    // Removes from every used record the targets whose object is missing or
    // lacks the parameter: insert tags on a slot outside 0..7, an empty slot
    // or an effect without it; modulator tags on a slot outside 0..15, a
    // record not used or one without it. A record left without targets is
    // freed.
    void PruneModulatorTargets();

    // --- First-generation patches (GroupLegacy.cpp) ---
    // The record of slot i, created when missing and reset, handed to read
    // (the first-generation reader, given the element's lists and version);
    // read's answer, or 0 for a slot outside the range or a heap without
    // room.
    template <typename Read>
    int32_t CreateLegacyIntMod(int32_t i, Read&& read)
    {
        IntMod* record = ProvideLegacyIntMod(i);
        return record != nullptr ? read(*record) : 0;
    }
    template <typename Read>
    int32_t CreateLegacyExtMod(int32_t i, Read&& read)
    {
        ExtMod* record = ProvideLegacyExtMod(i);
        return record != nullptr ? read(*record) : 0;
    }
    // Hands the used external source of slot i to read (the first-generation
    // table reader); read's answer, or 0 when slot i holds no used source.
    template <typename Read>
    int32_t ReadLegacyExtModTable(int32_t i, Read&& read)
    {
        ExtMod* record = UsedExtMod(i);
        return record != nullptr ? read(*record) : 0;
    }
    IntMod* ProvideLegacyIntMod(int32_t i);
    ExtMod* ProvideLegacyExtMod(int32_t i);
    ExtMod* UsedExtMod(int32_t i) const;
    // Frees the used internal modulators and the insert effects that are
    // bypassed.
    void DropBypassedModules();
    // Binds every automation object whose tag names an effect to the first
    // insert slot holding that effect; without one its object stays.
    void AssignLegacyAutomationObjects();
    // The lo-fi inserts' down-sampling, stored for 16 kHz, for the engine's
    // rate.
    void ScaleLegacyLoFiDownSample();
    // Each XSync record hands its first target to the internal modulator it
    // names and is freed; a target without a receiver (no such slot, an
    // empty one, or 16 targets there) is dropped. True when any was merged;
    // the running objects are then rebuilt.
    bool MergeLegacyXSyncModulators();
    // Old step modulators on pitch alone had the opposite sign on their
    // intensity: the targets of the other records on such a modulator's
    // intensity are negated. False when an old step modulator on pitch also
    // had other targets (left as they were).
    bool FixLegacyStepModPitchIntensity();
    // Old external sources on a modulator's intensity act on its upper
    // intensity, unless they drive a running modulator of mode 2 and are no
    // note source.
    void FixLegacyExtModIntensityTarget();
    // Old targets on distortion, stereo spread and lo-fi intensities take
    // the scale of the current effects, against their slots' settings.
    void ScaleLegacyTargetIntensities();
    // Binds every target whose tag names an effect to the first insert slot
    // holding that effect; without one its object stays.
    void AssignLegacyTargetObjects();

    // The names the first-generation loader knows these by.
    bool ResolveLegacyXSync() { return MergeLegacyXSyncModulators(); }
    void ConvertLegacyModulationTargets() { AssignLegacyTargetObjects(); }
    void ConvertLegacyAutomationTargets() { AssignLegacyAutomationObjects(); }
    bool FixLegacyStepModulatorTargets() { return FixLegacyStepModPitchIntensity(); }
    void ScaleLegacyLoFi() { ScaleLegacyLoFiDownSample(); }
    void PruneModulationTargets() { PruneModulatorTargets(); }
    void ConvertLegacyExtModTargets() { FixLegacyExtModIntensityTarget(); }
    void ConvertLegacyTargetIntensities() { ScaleLegacyTargetIntensities(); }
    template <typename Read>
    int32_t ReadLegacyModTable(int32_t i, Read&& read)
    {
        return ReadLegacyExtModTable(i, read);
    }

    // The sum over the slots that hold an object of (allocation size + 16).
    int32_t ComputeDspMemorySize() const;
    // Stores that sum as the voice-copy size; with resize the engine re-sizes
    // its voice memory.
    void UpdateDspMemorySize(bool resize);
    // A record's settings into its running object, with the engine's tempo.
    void ApplyLfoSettings(IntMod& record, Modulator& object) const;
    void ApplyStepSettings(IntMod& record, Modulator& object) const;
    void ApplyEnvelopeSettings(const IntMod& record, Modulator& object) const;
    // The envelope block's times as the running envelopes take them: each
    // tempo-synchronised time (note values) in milliseconds at the engine's
    // tempo, limited to its stage's longest time, its sync then off; a time
    // without sync stays as it is.
    void ConvertEnvelopeTimes(EnvelopeParams& e) const;
    void ApplyFollowerSettings(const IntMod& record, Modulator& object) const;
    void ApplyGlideSettings(const IntMod& record, Modulator& object) const;
    void ApplyExternalSettings(const ExtMod& record, ExternalModulator& object) const;
    // The playback-mode settings into the source module.
    void ApplySourceSettings(const PlaybackMode& mode, DspObject& object) const;
    // Brings one voice's copies in line with the published objects (under
    // the engine lock), every sounding voice of the group, and moves the
    // sounding voices' insert copies as insertOrder says.
    void SyncVoiceCopies(Voice& voice);
    void SyncAllVoiceCopies();
    void ReorderVoiceInsertCopies();
    // Writes the static modulation of the note into the group's objects:
    // every object in use is reset first, then each static record (only the
    // release-velocity ones with releaseOnly, only the others without)
    // changes the parameter its target names. Runs on the audio thread
    // before a voice copies the objects.
    void ApplyStaticModulation(bool releaseOnly);
    // Some static record takes the release velocity.
    bool HasReleaseVelocityModulation() const;
    // The settings and publication steps of the rebuild, under the engine
    // lock; the inserts settled before it are left as they are.
    void PublishSettings(const bool (&settledInserts)[InsertSlotCount]);
    // Carries insert record i into its object directly, at its levels
    // without a ramp; an object not yet in use also starts from silence.
    void ApplyInsertSettings(int32_t i);

    int32_t dspMemory;
    int32_t activeVoiceCount;
    uint8_t selectedForEdit;
    uint8_t selectedInGroupEditor;
    uint8_t fxBeingEdited;
    int32_t idxFXBeingEdited;
    uint8_t zonesVisibleInMapListView;
    // Set by the source panel when beat machine mode was refused for an
    // unsliced zone: the slicing controls then switch the mode without
    // asking again. Cleared by those controls; not stored.
    uint8_t skipSliceQuestion = 0;
    String name;
    // 0 normal, 1 high, 2 ultra.
    int32_t interpQuality;
    AutObjArray automation;
    // -1 none, 0 all, n channel n.
    int16_t midiChannel;
    // The rack output (0..63) the group plays to, -1 for none.
    int32_t outputMask;
    // The output number of first-generation patches.
    int32_t output;
    int32_t voiceGroup;
    float volume;
    float pan;
    float tune;
    // The volume, pan and tune the voices' ramps start from in the current
    // block (copies taken when a voice starts while none sounds).
    float startVolume = 0.0f;
    float startPan = 0.0f;
    float startTune = 0.0f;
    // Per render pass: the group is listed as ramping its volume (bit 0) or
    // pan (bit 1) in the current block.
    uint8_t rampMarks[2] = {};
    int32_t channelCount;
    OutputRoutingMatrices outputRouting;
    // Set by the patch loader while it builds the group, so that channel
    // count and insert changes made while loading keep the routing read.
    uint8_t routingResetSuppressed;
    // Per matrix k (index k - 1): the rows its stored text gave, when that
    // was some but fewer than k; else k (nothing to complete).
    uint8_t storedRoutingRows[RoutingMatrixCount];
    uint8_t keyTracking;
    uint8_t reverse;
    uint8_t releaseTrigger;
    uint8_t releaseTriggerNoteMonophonic;
    int32_t rlsTrigCounter;
    StartCriteria startCriteria[StartCriteriaCount];
    PlayPosOffset playPosOffset;
    LoopOffset loopOffset;
    // First-generation send levels, turned into a Send Levels effect.
    SendLevelsParams sendLevels;
    EffectSlot* insertFx[InsertSlotCount] = {};
    int32_t fxIdxAmpSplitPoint;
    IntMod* intMods[IntModCount] = {};
    ExtMod* extMods[ExtModCount] = {};
    PlaybackMode playbackMode;
    StaticModulation modulationState[ExtModCount];
    // The running objects of the 16 internal then the 32 external slots.
    DspSlot modulatorObjects[ModulatorObjectCount];
    DspSlot sourceObject;
    DspSlot insertObjects[InsertSlotCount];
    uint8_t dspRebuildLocked;
    // Set by the move of an insert effect: the next rebuild moves the running
    // inserts so that position i holds the one from insertOrder[i].
    uint8_t reorderRequest = 0;
    int16_t insertOrder[InsertSlotCount] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The key of the latest voice whose glide was set up; -1 none.
    int16_t lastKey = -1;
    uint16_t version;
    // Zones of the instrument that belong to the group, kept by the
    // instrument's zone operations.
    int32_t zoneCount = 0;
};

// The copy's name: the source name cut to 63 characters, with its number
// after "#" raised by one, or " #1" appended.
String MakeGroupCopyName(const String& source);

#pragma once
// One group of an instrument: the settings its zones share (levels, key
// tracking, release trigger, MIDI channel, voice group, output and output
// routing, interpolation quality), its playback mode, four start criteria,
// play-position and loop offsets, eight insert effect slots, sixteen internal
// and thirty-two external modulator records, its automation list, and the
// running DSP objects that the modulation and effect code builds from them.
// Groups are taken from the engine memory heap and constructed in place by
// their instrument.

#include "engine/AutObj.h"
#include "engine/DspSlot.h"
#include "engine/EffectParams.h"
#include "engine/EngineObject.h"
#include "engine/GroupSettings.h"
#include "gp/src/Common/AutomationArrays.h"
#include "gp/src/Common/String.h"
#include "samples/ExternalSourceState.h"
#include "samples/OutputRoutingMatrix.h"

#include <cstdint>

class EffectSlot;
class IntMod;
class Sample;
class ExtMod;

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

    void AddActiveVoice() { ++activeVoiceCount; }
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
    // Unless routing resets are suppressed, every matrix routes source
    // channel i mod c to destination channel i at 0 dB, c being the output
    // channel count.
    void ResetOutputRouting();

    // A tempo-synchronised modulator, playback speed or offset.
    bool UsesTempoSync() const;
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

    int32_t dspMemory;
    int32_t activeVoiceCount;
    uint8_t selectedForEdit;
    uint8_t selectedInGroupEditor;
    uint8_t fxBeingEdited;
    int32_t idxFXBeingEdited;
    uint8_t zonesVisibleInMapListView;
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
    ExternalSourceState modulationState[ExtModCount];
    // The running objects of the 16 internal then the 32 external slots.
    DspSlot modulatorObjects[ModulatorObjectCount];
    DspSlot sourceObject;
    DspSlot insertObjects[InsertSlotCount];
    uint8_t dspRebuildLocked;
    uint16_t version;
    // Zones of the instrument that belong to the group, kept by the
    // instrument's zone operations.
    int32_t zoneCount = 0;
};

// The copy's name: the source name cut to 63 characters, with its number
// after "#" raised by one, or " #1" appended.
String MakeGroupCopyName(const String& source);

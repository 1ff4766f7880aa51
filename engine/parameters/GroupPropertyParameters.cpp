/*
 * Reads and writes a group's playback, voice and start-criterion settings by id. Most ids resolve
 * to a field that carries its own width, so one load and one store serve bytes, 16-bit and 32-bit
 * members. The playback mode and the speed's note value have their own write paths, because they
 * must convert other values or prepare analysis data. Stores are made under the engine lock, while
 * analysis is rebuilt after that lock is released and with the rack slot suspended. Follow-up work
 * for the caller is reported through flags in the write record.
 */
#include "engine/parameters/GroupPropertyParameters.h"

#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/parameters/ParameterGroupWrite.h"

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

constexpr int32_t PlaybackModeId = 223;
constexpr int32_t SpeedNoteValueId = 227;
constexpr int32_t SliceAutoPlayOffId = 228;
constexpr int32_t AnalysisGrainSizeId = 229;
constexpr int32_t CriterionModeId = 233;
constexpr int32_t CycleClassId = 239;

bool InRange(int32_t id, int32_t low, int32_t high) { return id >= low && id <= high; }
bool IsStartCriterionId(int32_t id) { return InRange(id, 233, 243); }

enum class Width : uint8_t { None, Byte, Int16, Int32 };

// A group member's address with its width. Width None means that the id has no field; loading then
// gives 0 and storing does nothing.
struct Field {
    Width width = Width::None;
    void* at = nullptr;

    Field() = default;
    // These constructors are implicit on purpose of use: PropertyField returns a member directly,
    // and the member's type picks the width.
    Field(uint8_t& f) : width(Width::Byte), at(&f) {}
    Field(int16_t& f) : width(Width::Int16), at(&f) {}
    Field(int32_t& f) : width(Width::Int32), at(&f) {}

    int32_t Load() const
    {
        // Bytes come back as 0..255, while 16-bit members keep their sign.
        switch (width) {
        case Width::Byte: return *static_cast<uint8_t*>(at);
        case Width::Int16: return *static_cast<int16_t*>(at);
        case Width::Int32: return *static_cast<int32_t*>(at);
        case Width::None: break;
        }
        return 0;
    }
    void Store(int32_t word) const
    {
        switch (width) {
        // Narrowing keeps the low bits only, so 300 stored in a byte becomes 44. No range check is
        // made here.
        case Width::Byte: *static_cast<uint8_t*>(at) = uint8_t(word); break;
        case Width::Int16: *static_cast<int16_t*>(at) = int16_t(word); break;
        case Width::Int32: *static_cast<int32_t*>(at) = word; break;
        case Width::None: break;
        }
    }
};

// The one table of the family: the field each id reads and writes. The
// speed's note value (227) is a tempo-sync record and has its own case.
Field PropertyField(Group& g, int32_t id, int32_t subIndex)
{
    PlaybackMode& m = g.playbackMode;
    switch (id) {
    case 195: return g.reverse;
    case 196: return g.outputMask;
    case 197: return g.midiChannel;
    case 202: return g.voiceGroup;
    case 203: return g.keyTracking;
    case 204: return g.releaseTrigger;
    case 205: return g.rlsTrigCounter;
    case 206: return g.releaseTriggerNoteMonophonic;
    case 211: return g.fxIdxAmpSplitPoint;
    case 212: return g.interpQuality;
    case PlaybackModeId: return m.type;
    case 224: return m.hiQuality;
    case 225: return m.dcFilter;
    case 226: return m.legato;
    case SliceAutoPlayOffId: return m.sliceAutoPlay;
    case AnalysisGrainSizeId: return m.analysisGrainSize;
    case 230: return m.transientCopy;
    default: break;
    }
    // Scripts and automation objects from patch files pass the criterion.
    if (!IsStartCriterionId(id) || subIndex < 0 || subIndex >= StartCriteriaCount)
        return {};
    // The index has been checked above; without that, a bad one would give a reference outside the
    // criteria array.
    StartCriteria& c = g.startCriteria[subIndex];
    switch (id) {
    case CriterionModeId: return c.mode;
    case 234: return c.key_min;
    case 235: return c.key_max;
    case 236: return c.controller;
    case 237: return c.cc_min;
    case 238: return c.cc_max;
    case CycleClassId: return c.cycleClass;
    case 240: return c.sliceZoneIdx;
    case 241: return c.sliceZoneSliceIdx;
    case 242: return c.sequencerOnly;
    // Id 243 is the only criterion id left for this case.
    default: return c.nextCriteria;
    }
}

bool IsRoundRobin(const Group& g, int32_t subIndex)
{
    // Does not check the index. Both callers ask only after PropertyField has returned a field for
    // the same index.
    return g.startCriteria[subIndex].mode == StartCriteriaCycleRoundRobin;
}

// Whole-number division: the addresses of one block of ProgramCount programs share a rack slot.
int32_t RackSlotOf(const GroupWrite& write) { return write.address / InstrumentRack::ProgramCount; }

// The analysis a mode plays from is made with the group's rack slot
// suspended, so that no voice of the slot plays while it is rebuilt.
void PrepareModeAnalysis(GroupWrite& write, int32_t mode)
{
    Engine& engine = *write.engine;
    Instrument& instrument = *write.instrument;
    const int32_t k = write.groupIndex;
    const bool stretching = mode == PlaybackToneMachine || mode == PlaybackTimeMachine;
    // Leaves early when the data is ready or the mode needs none, so that such a change does not
    // suspend the slot. Modes other than the three named here always leave at this point.
    if (stretching ? instrument.IsGroupAnalysisReady(k) : (mode != PlaybackTimeMachine2 || instrument.AreGroupSlicesReady(k)))
        return;
    SuspensionScope suspended(engine, RackSlotOf(write));
    if (stretching)
        instrument.PrepareGroupAnalysis(k);
    else
        instrument.PrepareGroupSlices(k, false);
}

void ChangePlaybackMode(GroupWrite& write)
{
    Engine& engine = *write.engine;
    Group& g = *write.group;
    const int32_t old = g.playbackMode.type;
    int32_t mode = write.Int();
    // Falls back before the comparison below, so a sampler group that asks for streaming while it
    // is not ready stays a sampler and requests no reload.
    if (mode == PlaybackStreaming && !DfdBinding::Get().IsReady())
        mode = PlaybackSampler;
    // Only a change into or out of streaming asks for a reload; a switch between two other modes
    // keeps the samples.
    if ((old == PlaybackStreaming) != (mode == PlaybackStreaming))
        *write.reloadSamples = true;
    // A slice machine needs slices in every zone, or one zone to slice.
    // Neither answer looks at the mode, so the group keeps its old mode
    // without ever showing the audio thread the refused one.
    if (mode == PlaybackSliceMachine && engine.GetGroupSliceState(write.address, write.groupIndex, -1) == 2 &&
        engine.FindSingleZoneOfGroup(write.address, write.groupIndex) == -1)
        mode = old;
    {
        // Holds the lock for the assignment alone. The analysis below suspends the rack slot
        // instead and runs after the lock has been released.
        EngineLockGuard guard(engine.GetEngineLock());
        g.playbackMode.type = mode;
    }
    PrepareModeAnalysis(write, mode);
}

// The speed keeps the rate it plays at across the change of its unit.
void ChangeSpeedNoteValue(GroupWrite& write)
{
    Engine& engine = *write.engine;
    PlaybackMode& m = write.group->playbackMode;
    if (m.HasSpeed()) {
        const float tempo = engine.GetTempo();
        float length = engine.GetZoneSampleLengthMs(write.address, write.groupIndex);
        EngineLockGuard guard(engine.GetEngineLock());
        // The order matters: the speed is converted with the old unit first, then the unit
        // changes, then the same speed is expressed in the new one. Setting the index first would
        // read the old number in the wrong unit.
        float speed = m.noteValue_speed.ConvertWithSampleLength(m.speed, tempo, length, 0.125f, 8.0f);
        m.noteValue_speed.SetNoteIndex(write.Int());
        length = engine.GetZoneSampleLengthMs(write.address, write.groupIndex);
        m.speed = m.noteValue_speed.SpeedToNotes(speed, tempo, length);
    }
    // Set even for a mode without a speed, where the note value itself is left alone.
    write.updateModulesFlag = true;
}

} // namespace

bool IsGroupPropertyParameter(int32_t id)
{
    // Has to agree with the cases of PropertyField, with 227 handled separately. An id accepted
    // here but without a field would read as the default value and its writes would store nothing.
    return InRange(id, 195, 197) || InRange(id, 202, 206) || id == 211 || id == 212 || InRange(id, 223, 230) ||
           IsStartCriterionId(id);
}

ParameterValue ReadGroupPropertyParameter(const ParameterTargets& targets, int32_t id, int32_t subIndex)
{
    Group* g = targets.group;
    if (g == nullptr)
        return ParameterValue();
    EngineLockGuard guard(targets.engine->GetEngineLock());
    if (id == SpeedNoteValueId)
        return ParameterValue::Integer(g->playbackMode.noteValue_speed.GetNoteIndex());
    Field field = PropertyField(*g, id, subIndex);
    if (field.width == Width::None)
        return ParameterValue();
    // The parameter is the inverse of the stored field: a field of 1 reads as false, and writing 0
    // stores 1.
    if (id == SliceAutoPlayOffId)
        return ParameterValue::Flag(field.Load() == 0);
    // The cycle class counts only in round-robin mode; for other modes the default value is
    // returned, whatever the field holds.
    if (id == CycleClassId && !IsRoundRobin(*g, subIndex))
        return ParameterValue();
    return ParameterValue::Integer(field.Load());
}

// False means that the id belongs to another family. True covers refused writes as well.
bool WriteGroupPropertyParameter(GroupWrite& write)
{
    if (!IsGroupPropertyParameter(write.id))
        return false;
    // These two ids leave before the common path because their functions take the lock themselves,
    // for shorter stretches.
    if (write.id == PlaybackModeId) {
        ChangePlaybackMode(write);
        return true;
    }
    if (write.id == SpeedNoteValueId) {
        ChangeSpeedNoteValue(write);
        return true;
    }
    Group& g = *write.group;
    Field field = PropertyField(g, write.id, write.subIndex);
    // Reached only by a criterion id whose index is out of range, as the other accepted ids have a
    // field.
    if (field.width == Width::None) {
        write.changed = false;
        return true;
    }
    {
        EngineLockGuard guard(write.engine->GetEngineLock());
        if (write.id == SliceAutoPlayOffId)
            field.Store(write.Byte() == 0 ? 1 : 0);
        else if (write.id != CycleClassId || IsRoundRobin(g, write.subIndex))
            field.Store(write.Int());
        if (write.id == CriterionModeId) {
            g.CompactStartCriteria();
            // Called for its side effect: it looks up and keeps the lowest start key if the
            // instrument has none yet. The result is not needed.
            if (g.startCriteria[write.subIndex].mode == StartCriteriaOnKey)
                write.instrument->GetDefaultKeySwitch();
        }
        // The mask is refreshed under the same lock as the channel it depends on.
        if (write.id == 197)
            write.instrument->UpdateMidiChannelMask();
    }
    if (write.id == 204 || write.id == 206 || write.id == SliceAutoPlayOffId)
        *write.recompile = true;
    // A new grain size makes existing slices out of date, so they are prepared again with the
    // second argument true, unlike on a mode change. In other modes only the number is stored.
    if (write.id == AnalysisGrainSizeId && g.playbackMode.type == PlaybackTimeMachine2) {
        SuspensionScope suspended(*write.engine, RackSlotOf(write));
        write.instrument->PrepareGroupSlices(write.groupIndex, true);
    }
    return true;
}

/*
 * Moves single values between parameter calls and the fields of groups, instruments, rack slots
 * and effect slots. The group and instrument contexts have separate switches, because one id, such
 * as 138, names a different object in each. Reads load a field under the engine lock and convert
 * it to the requested form after releasing it. Some group fields apply only in certain playback
 * modes, so the mode is tested before they are used. The write functions return whether the id has
 * a case, not whether something was stored.
 */
#include "engine/parameters/SourceMixParameters.h"

#include "dsp/src/SaturatingCast.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/parameters/ParameterGroupWrite.h"
#include "gp/src/Text/String.h"


namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

constexpr int32_t SpeedId = 4;

// Returns a copy made while the lock is held, so callers can convert or format it without holding
// up the audio thread. The caller checks the field's owner for null first.
template <typename T>
T Load(const ParameterTargets& t, const T& field)
{
    EngineLockGuard guard(t.engine->GetEngineLock());
    return field;
}

// T is deduced from both the field and the value, so the two must have the same type; a float
// given for an integer field does not compile.
template <typename T>
void Store(const ParameterTargets& t, T& field, T value)
{
    EngineLockGuard guard(t.engine->GetEngineLock());
    field = value;
}

// The aux send levels of the addressed rack slot; null for an address
// outside slots 0..63 (the output section has none).
float* AuxSendLevels(const ParameterTargets& t)
{
    if (t.address < 0 || t.address >= InstrumentRack::AddressLimit)
        return nullptr;
    return t.engine->GetRack().auxSendLevel[t.rackSlotIndex];
}

// The field of a source-module id, where the group's playback mode uses it.
template <typename Mode>
auto SourceField(Mode& mode, int32_t id) -> decltype(&mode.smooth)
{
    // Ids 4 and 8 are left to the callers, since the speed needs its tempo sync and the transient
    // size a conversion from and to float. The lock must be held from this call until the returned
    // pointer has been used, or the mode's type could change in between.
    switch (id) {
    case 2: return mode.IsToneOrTimeMachine() ? &mode.smooth : nullptr;
    case 3: return mode.IsToneOrTimeMachine() ? &mode.formantShift : nullptr;
    case 5: return mode.IsToneOrTimeMachine() ? &mode.grainLength : nullptr;
    case 6: return mode.type == PlaybackSliceMachine ? &mode.sliceAttack : nullptr;
    case 7: return mode.type == PlaybackSliceMachine ? &mode.sliceRelease : nullptr;
    default: return nullptr;
    }
}

// Length in milliseconds of the group's sample, the one its source module
// plays the speed against; 1 without one.
float GroupSampleLengthMs(const ParameterTargets& t)
{
    Engine* engine = t.engine->GetEffectEngine();
    return engine != nullptr ? engine->GetZoneSampleLengthMs(t.address, t.groupIndex) : 1.0f;
}

// The speed reads its stored form as it is: a ratio, or with tempo sync a
// count of notes, whose fader position is that of the ratio the count gives
// for the group's sample at the current tempo.
ParameterValue ReadSpeed(const ParameterTargets& t, ValueForm form)
{
    // Copying the whole mode in one hold of the lock keeps type, speed and sync consistent, and
    // the lock is free again before the sample length is asked for.
    PlaybackMode mode = Load(t, t.group->playbackMode);
    if (!mode.HasSpeed())
        return ParameterValue();
    switch (form) {
    case ValueForm::Native:
        return ParameterValue::Float(mode.speed);
    case ValueForm::Normalized: {
        // The table works on the speed ratio, so a count of notes is turned into one first, within
        // 0.125..8.
        float ratio = mode.noteValue_speed.ConvertWithSampleLength(mode.speed, t.engine->GetTempo(),
                                                                   GroupSampleLengthMs(t), 0.125f, 8.0f);
        return ParameterValue::Float(float(ConvertParameterValue(SpeedId, ValueForm::Native, form, ratio, nullptr)));
    }
    case ValueForm::Display: {
        char* text = ParameterTextBuffer();
        // With sync on, the count of notes is shown as stored; without it the ratio is shown in
        // percent, so 1.5 gives 150.
        String::FormatValueWithKiloSuffix(mode.noteValue_speed.enabled ? mode.speed : mode.speed * 100.0f, text,
                                          ParameterTextCapacity);
        return ParameterValue::Text(text);
    }
    }
    return ParameterValue();
}

ParameterValue ReadGroupCase(const ParameterTargets& t, int32_t id, ValueForm form)
{
    Group* group = t.group;
    if (group == nullptr)
        return ParameterValue();
    switch (id) {
    case SpeedId:
        return ReadSpeed(t, form);
    case 8:
        if (Load(t, group->playbackMode.type) != PlaybackTimeMachine2)
            return ParameterValue();
        return ReadTableParameter(id, form, float(Load(t, group->playbackMode.transientSize)));
    case 12:
        if (t.groupInsertSlot == nullptr)
            return ParameterValue();
        return ReadTableParameter(id, form, Load(t, t.groupInsertSlot->outLevel));
    case 138: return ReadTableParameter(id, form, Load(t, group->volume));
    case 139: return ReadTableParameter(id, form, Load(t, group->pan));
    case 140: return ReadTableParameter(id, form, Load(t, group->tune));
    default: break;
    }
    float native = 0.0f;
    {
        // One hold of the lock covers both the mode test in SourceField and the load, so the mode
        // cannot change between them. Ids without a field, such as 9 or 142, end here with the
        // default value.
        EngineLockGuard guard(t.engine->GetEngineLock());
        const float* field = SourceField(group->playbackMode, id);
        if (field == nullptr)
            return ParameterValue();
        native = *field;
    }
    return ReadTableParameter(id, form, native);
}

// Ids 2..8 have no case here and give the default value, since the playback mode they address
// belongs to a group.
ParameterValue ReadInstrumentCase(const ParameterTargets& t, int32_t id, ValueForm form)
{
    Instrument* instrument = t.instrument;
    switch (id) {
    case 12:
        return t.insertSlot != nullptr ? ReadTableParameter(id, form, Load(t, t.insertSlot->outLevel))
                                       : ParameterValue();
    case 138:
    case 139:
    case 140:
        if (instrument == nullptr)
            return ParameterValue();
        return ReadTableParameter(id, form,
                                  Load(t, id == 138 ? instrument->volume : id == 139 ? instrument->pan : instrument->tune));
    case 142:
    case 143:
        if (t.rackSlot == nullptr)
            return ParameterValue();
        return ReadTableParameter(id, form, Load(t, id == 142 ? t.rackSlot->volume : t.rackSlot->pan));
    case 144:
    case 145:
    case 146:
    case 147: {
        // Ids 144..147 map to levels 0..3, so 146 reads levels[2].
        float* levels = AuxSendLevels(t);
        return levels != nullptr ? ReadTableParameter(id, form, Load(t, levels[id - 144])) : ParameterValue();
    }
    default:
        return ParameterValue();
    }
}

} // namespace

// The ranges are wider than the cases: 9..11, 13, 14 and 141 are accepted here, yet they read as
// the default value and both write functions return false for them.
bool IsSourceMixParameter(int32_t id) { return (id >= 2 && id <= 14) || (id >= 138 && id <= 147); }

ParameterValue ReadSourceMixParameter(const ParameterTargets& targets, int32_t id, ValueForm form)
{
    return targets.groupContext ? ReadGroupCase(targets, id, form) : ReadInstrumentCase(targets, id, form);
}

// A known id returns true even when its target is missing, so the result must not be taken as
// proof of a store.
bool WriteSourceMixParameter(InstrumentWrite& write)
{
    const ParameterTargets& t = write.targets;
    Instrument* instrument = t.instrument;
    switch (write.id) {
    case 12:
        write.changed = t.insertSlot != nullptr;
        if (write.changed)
            Store(t, t.insertSlot->outLevel, write.value);
        return true;
    case 138:
    case 139:
    case 140:
        if (instrument != nullptr)
            Store(t, write.id == 138 ? instrument->volume : write.id == 139 ? instrument->pan : instrument->tune,
                  write.value);
        return true;
    case 142:
    case 143:
        if (t.rackSlot != nullptr)
            Store(t, write.id == 142 ? t.rackSlot->volume : t.rackSlot->pan, write.value);
        return true;
    case 144:
    case 145:
    case 146:
    case 147:
        if (float* levels = AuxSendLevels(t))
            Store(t, levels[write.id - 144], write.value);
        return true;
    default:
        return false;
    }
}

bool WriteSourceMixGroupParameter(GroupWrite& write)
{
    // The caller must supply both a group and an engine; only the insert slot may be null.
    Group& g = *write.group;
    Engine& engine = *write.engine;
    PlaybackMode& mode = g.playbackMode;
    // Asked before the lock: the length looks at the group's zones.
    const float sampleLength = write.id == SpeedId ? engine.GetZoneSampleLengthMs(write.address, write.groupIndex) : 0.0f;
    // Held over the whole switch, so no other change can come between a mode test and the store it
    // permits. The fields are assigned directly because Store would take the lock itself.
    EngineLockGuard guard(engine.GetEngineLock());
    switch (write.id) {
    case SpeedId:
        write.changed = mode.HasSpeed();
        // The value comes in as a ratio and is stored in the form ReadSpeed expects: a ratio, or a
        // count of notes with sync on.
        if (write.changed)
            mode.speed = mode.noteValue_speed.SpeedToNotes(write.value, engine.GetTempo(), sampleLength);
        return true;
    case 8:
        write.changed = mode.type == PlaybackTimeMachine2;
        // The field keeps a whole number, so 12.9 is stored as 12.
        if (write.changed)
            mode.transientSize = SaturatingTruncate(write.value);
        return true;
    case 12:
        write.changed = write.insertSlot != nullptr;
        if (write.changed)
            write.insertSlot->outLevel = write.value;
        return true;
    case 138: g.volume = write.value; return true;
    case 139: g.pan = write.value; return true;
    case 140: g.tune = write.value; return true;
    default: break;
    }
    // Id 4 has already returned, so 2, 3, 5, 6 and 7 pass this test. Other ids have no group case
    // and give false, whereas an id whose field the current mode does not use gives true with
    // changed cleared.
    if (write.id < 2 || write.id > 7)
        return false;
    float* field = SourceField(mode, write.id);
    write.changed = field != nullptr;
    if (field != nullptr)
        *field = write.value;
    return true;
}

/*
 * Resolves a modulator id to a description of its field, a reading plus pointers into the
 * modulator, and then acts on the reading, so that reads and writes share the same field tables.
 * Internal modulators and external sources have a table each; the readings they have in common go
 * through ReadField and WriteCommon, and the rest is handled by the function of each kind. Times
 * and rates may be stored as note values, so their conversion needs the engine's tempo. The two
 * public entry points fetch that tempo and hold the engine lock while the pointers are in use.
 */
#include "engine/parameters/ModulatorParameters.h"

#include "dsp/src/SaturatingCast.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/parameters/ParameterGroupWrite.h"
#include "gp/src/Text/String.h"

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

constexpr int32_t EnvelopeAhdsr = 0;
constexpr int32_t EnvelopeFlexible = 1;
constexpr int32_t EnvelopeDbd = 2;
constexpr int32_t LfoMulti = 5;
constexpr int32_t PitchTag = 6;
constexpr int32_t FormantShiftTag = 10;
constexpr int32_t GrainSpeedTag = 12;
constexpr int32_t ModulatorSlotCount = 16;
// The bounds handed to the note conversions: 0 to 25000 ms for times, 0.02 to 210 Hz for rates.
constexpr int32_t TimeLimitMs = 25000;
constexpr float LowestHertz = 0.02f;
constexpr float HighestHertz = 210.0f;

bool InRange(int32_t i, int32_t low, int32_t high) { return i >= low && i <= high; }

// How an id's field is read and written.
enum class Reading : uint8_t {
    // The id has no field in the family.
    None,
    // The id has a field, but not in a modulator of this kind or type.
    Absent,
    // A float in the row's native unit.
    Float,
    // Milliseconds (hertz), stored as note values while the sync is on.
    Time,
    Frequency,
    // A target row's intensity.
    Intensity,
    // The three plain integer readings must match the width of the member they point to, since the
    // access casts an untyped pointer.
    Byte,
    Int16,
    Int32,
    // The note index of a time's (rate's) sync.
    TimeNote,
    FrequencyNote,
    // Can only be read: a write of it falls through to the default case and stores nothing.
    Kind,
    Subtype,
    TargetTag,
    TargetObject,
    Step,
    // A byte like the one above for reads, but a write also has to update the source's active
    // flag.
    Source,
    TablePoint,
    TableNodeClear,
    // A float member that goes in and out as an integer.
    Delay,
    // This reading and the next are actions without a field: a read gives the default value, a
    // write does the work.
    FlexibleCopy,
    ModulesUpdate,
};

// The pointers lead into the live modulator, so a ModField is good only while the engine lock is
// held. Where a reading has no single field, at stays null; sync is set only for times, rates and
// their note indices.
struct ModField {
    Reading reading = Reading::None;
    void* at = nullptr;
    TempoSync* sync = nullptr;

    ModField() = default;
    explicit ModField(Reading r) : reading(r) {}
    ModField(Reading r, void* field, TempoSync* s = nullptr) : reading(r), at(field), sync(s) {}

    // Valid only where at points to a float: the float, time, rate and delay readings and the two
    // note readings.
    float& F() const { return *static_cast<float*>(at); }
};

// Returns the field when the condition holds, despite the name, and Absent when it does not. The
// difference from None matters to a write: Absent clears the changed flag, None leaves it alone.
// Only addresses are formed here, so building a field for the wrong kind touches no data.
ModField Unless(bool applies, ModField field) { return applies ? field : ModField(Reading::Absent); }

// The one table of the internal modulators: the field each id reads and
// writes, by the modulator's kind and type.
ModField IntModField(IntMod& m, int32_t id)
{
    EnvelopeParams& e = m.envelope;
    const bool lfo = m.kind == IntModLfo;
    const bool envelope = m.kind == IntModEnvelope;
    // The envelope's type counts only together with the kind, because the parameter blocks of the
    // other kinds sit in the same object and keep their own values.
    const bool ahdsr = envelope && e.type == EnvelopeAhdsr;
    const bool dbd = envelope && e.type == EnvelopeDbd;
    const bool steps = m.kind == IntModStepModulator;
    const bool follower = m.kind == IntModEnvelopeFollower;
    const bool glide = m.kind == IntModGlide;
    const bool multi = lfo && m.lfo.type == LfoMulti;
    using R = Reading;
    switch (id) {
    case 151: return Unless(ahdsr, {R::Float, &e.atkCurving});
    case 152: return Unless(ahdsr, {R::Time, &e.attack, &e.notevalue_attack});
    case 153: return Unless(ahdsr, {R::Time, &e.hold, &e.notevalue_hold});
    case 154: return Unless(ahdsr, {R::Time, &e.decay, &e.notevalue_decay});
    case 155: return Unless(ahdsr, {R::Float, &e.sustain});
    case 156: return Unless(ahdsr, {R::Time, &e.release, &e.notevalue_release});
    case 159: return Unless(dbd, {R::Time, &e.decay1, &e.notevalue_decay1});
    case 160: return Unless(dbd, {R::Float, &e.dbd_break});
    case 161: return Unless(dbd, {R::Time, &e.decay2, &e.notevalue_decay2});
    case 164: return Unless(glide, {R::Time, &m.glide.coef, &m.glide.notevalue_coef});
    case 167: return Unless(lfo, {R::Time, &m.lfo.delay, &m.lfo.noteValue_delay});
    case 168: return Unless(multi, {R::Float, &m.lfo.levelSine});
    case 169: return Unless(multi, {R::Float, &m.lfo.levelRectangle});
    case 170: return Unless(multi, {R::Float, &m.lfo.levelTriangle});
    case 171: return Unless(multi, {R::Float, &m.lfo.levelSawtooth});
    case 172: return Unless(multi, {R::Float, &m.lfo.levelRandom});
    case 175: return Unless(follower, {R::Float, &m.envFollow.attack});
    case 176: return Unless(follower, {R::Float, &m.envFollow.decay});
    case 177: return Unless(follower, {R::Float, &m.envFollow.gain});
    case 178: return Unless(follower, {R::Float, &m.envFollow.adaptionSpeed});
    // No address here, since the target row depends on the element index, which is known only to
    // the reader or writer.
    case 181: return ModField(R::Intensity);
    case 182: return {R::Frequency, &m.frequency, &m.noteValue_frequency};
    case 183: return {R::Float, &m.pulseWidth};
    case 293: return ModField(R::Kind);
    case 294: return ModField(R::Subtype);
    case 295: return {R::Byte, &m.bypass};
    case 296: return ModField(R::TargetTag);
    case 297: return ModField(R::TargetObject);
    // Shares both pointers with 182: that id works on the value, this one on the note index the
    // value is counted in. The time ids pair up with 301..307 and 314 in the same way.
    case 298: return {R::FrequencyNote, &m.frequency, &m.noteValue_frequency};
    case 299: return {R::Byte, &m.retrigger};
    case 301: return Unless(lfo, {R::TimeNote, &m.lfo.delay, &m.lfo.noteValue_delay});
    case 302: return Unless(ahdsr, {R::TimeNote, &e.attack, &e.notevalue_attack});
    case 303: return Unless(ahdsr, {R::TimeNote, &e.decay, &e.notevalue_decay});
    case 304: return Unless(ahdsr, {R::TimeNote, &e.hold, &e.notevalue_hold});
    case 305: return Unless(ahdsr, {R::TimeNote, &e.release, &e.notevalue_release});
    case 306: return Unless(dbd, {R::TimeNote, &e.decay1, &e.notevalue_decay1});
    case 307: return Unless(dbd, {R::TimeNote, &e.decay2, &e.notevalue_decay2});
    case 308: return ModField(R::FlexibleCopy);
    case 309: return ModField(R::ModulesUpdate);
    case 310: return Unless(steps, {R::Byte, &m.arpegg.singleTrigger});
    case 311: return Unless(steps, ModField(R::Step));
    case 312: return Unless(steps, {R::Int32, &m.arpegg.numSteps});
    case 313: return Unless(glide, {R::Int32, &m.glide.type});
    case 314: return Unless(glide, {R::TimeNote, &m.glide.coef, &m.glide.notevalue_coef});
    // Ids without a field give None: a read returns the default value and a write does nothing.
    default: return {};
    }
}

// The same for the external sources.
ModField ExtModField(ExtMod& m, int32_t id)
{
    using R = Reading;
    switch (id) {
    case 187: return ModField(R::Intensity);
    case 317: return {R::Source, &m.source};
    case 318: return {R::Byte, &m.ccNumber};
    case 319: return {R::Int16, &m.initialValue};
    case 320: return ModField(R::TablePoint);
    case 321: return ModField(R::TableNodeClear);
    case 322: return ModField(R::TargetTag);
    case 323: return ModField(R::TargetObject);
    case 324: return {R::Delay, &m.delay};
    case 325: return {R::Byte, &m.useModTable};
    default: return {};
    }
}

// What IsModulatorParameter accepts beyond these ranges, 185..187 and 315..325, belongs to the
// external sources. Only the read decides by id; the write goes by the modulator pointer it is
// given.
bool IsIntModId(int32_t id) { return InRange(id, 150, 184) || InRange(id, 293, 314); }

// The target row an element names; 0 outside the list.
int32_t TargetRow(int32_t element) { return InRange(element, 0, ModTargetCount - 1) ? element : 0; }

// --- Reads ---

ParameterValue ReadText(float value)
{
    char* text = ParameterTextBuffer();
    String::FormatValueWithKiloSuffix(value, text, ParameterTextCapacity);
    return ParameterValue::Text(text);
}

// A tempo-synced time or rate: stored as it is in the native form, as the
// time (rate) the stored notes last at the engine's tempo in the normalized
// form, the stored number as text.
ParameterValue ReadSynced(const ModField& f, int32_t id, ValueForm form, float tempo)
{
    const float stored = f.F();
    switch (form) {
    case ValueForm::Native:
        return ParameterValue::Float(stored);
    case ValueForm::Normalized: {
        // The table's conversion expects milliseconds or hertz, so the stored notes are turned
        // into a physical value first and normalized afterwards.
        float physical = f.reading == Reading::Time ? f.sync->NotesToMilliseconds(stored, tempo, 0.0f, TimeLimitMs)
                                                    : f.sync->NotesToHertz(stored, tempo, LowestHertz, HighestHertz);
        return ParameterValue::Float(
            float(ConvertParameterValue(id, ValueForm::Native, ValueForm::Normalized, physical, nullptr)));
    }
    case ValueForm::Display:
        return ReadText(stored);
    }
    return ParameterValue();
}

// Semitones for the pitch and formant targets, percent for the others.
ParameterValue ReadIntensity(const ModTarget& target, int32_t id, ValueForm form)
{
    // The scaling below is for text only: an intensity of 0.5 shows as 6 for a pitch target and as
    // 50 for one in percent, while the other forms pass the stored number to the table.
    if (form != ValueForm::Display)
        return ReadTableParameter(id, form, target.intensity);
    bool semitones = target.target == PitchTag || target.target == FormantShiftTag;
    return ReadText(target.intensity * (semitones ? 12.0f : 100.0f));
}

// The cases both kinds of modulator share. The row is looked up for every reading, so targets must
// point to a full list of ModTargetCount rows even when the id has nothing to do with targets.
ParameterValue ReadField(const ModField& f, int32_t id, ValueForm form, int32_t element, ModTarget* targets,
                         float tempo)
{
    ModTarget& row = targets[TargetRow(element)];
    switch (f.reading) {
    case Reading::Float: return ReadTableParameter(id, form, f.F());
    case Reading::Time:
    case Reading::Frequency: return ReadSynced(f, id, form, tempo);
    case Reading::Intensity: return ReadIntensity(row, id, form);
    case Reading::Byte:
    case Reading::Source: return ParameterValue::Integer(*static_cast<uint8_t*>(f.at));
    case Reading::Int16: return ParameterValue::Integer(*static_cast<int16_t*>(f.at));
    case Reading::Int32: return ParameterValue::Integer(*static_cast<int32_t*>(f.at));
    // The note index comes from the sync object; the float beside it is not looked at.
    case Reading::TimeNote:
    case Reading::FrequencyNote: return ParameterValue::Integer(f.sync->GetNoteIndex());
    case Reading::TargetTag: return ParameterValue::Integer(row.target);
    case Reading::TargetObject: return ParameterValue::Integer(row.targetObjIdx);
    case Reading::Delay: return ParameterValue::Integer(SaturatingTruncate(f.F()));
    // None, Absent and the actions end here, so an id that does not fit the modulator reads as the
    // default value and raises no error.
    default: return ParameterValue();
    }
}

// Answers the readings that need the modulator as a whole and leaves the others to ReadField.
ParameterValue ReadIntModField(IntMod& m, int32_t id, ValueForm form, int32_t element, float tempo)
{
    ModField f = IntModField(m, id);
    switch (f.reading) {
    case Reading::Kind:
        return ParameterValue::Integer(m.kind);
    case Reading::Subtype:
        // The range test relies on the order of the kind enumeration: the kinds that have a type
        // must lie together between these two. Kinds outside give -1, which keeps them apart from
        // type 0.
        return ParameterValue::Integer(InRange(m.kind, IntModLfo, IntModEnvelopeFollower) ? m.GetSubtype() : -1);
    case Reading::Step:
        // The step the element names; 0 outside the 32.
        return InRange(element, 0, StepModParams::StepCount - 1) ? ParameterValue::Float(m.arpegg.steps[element])
                                                                 : ParameterValue();
    default:
        return ReadField(f, id, form, element, m.targets, tempo);
    }
}

ParameterValue ReadExtModField(ExtMod& m, int32_t id, ValueForm form, int32_t element, float tempo)
{
    ModField f = ExtModField(m, id);
    if (f.reading == Reading::TablePoint)
        return m.modTableValid != 0 && InRange(element, 0, ExtMod::TablePointCount - 1)
                   ? ParameterValue::Float(m.modTable[element])
                   : ParameterValue();
    return ReadField(f, id, form, element, m.targets, tempo);
}

// --- Writes ---

// The intensity of the row the third index names; from 16 on the row is
// the index - 16 and a pitch target's intensity snaps to whole semitones
// (twelfths), a formant target's always.
void WriteIntensity(ModTarget* targets, int32_t third, float value)
{
    // The index carries two facts: 18 stands for row 2 with snapping. An index that is still out
    // of range after the subtraction falls back to row 0 but keeps the snapping.
    const bool snapPitch = third >= ModTargetCount;
    int32_t row = snapPitch ? third - ModTargetCount : third;
    if (!InRange(row, 0, ModTargetCount - 1))
        row = 0;
    ModTarget& target = targets[row];
    if (target.target == FormantShiftTag || (target.target == PitchTag && snapPitch)) {
        // Half a step is added away from zero before the fraction is cut, so both signs round
        // alike: 0.3 gives 3.6 + 0.5 = 4.1, then 4, and is stored as 4/12, about 0.333; -0.3 gives
        // -0.333.
        int32_t n = SaturatingTruncate(value >= 0.0f ? 12.0f * value + 0.5f : 12.0f * value - 0.5f);
        value = float(n) * 0.083333336f;
    }
    target.intensity = value;
}

// A note value for a time (rate) keeps the time (rate) the stored value
// gives at the engine's tempo.
void WriteNoteIndex(const ModField& f, int32_t index, float tempo)
{
    if (f.reading == Reading::TimeNote) {
        // The order matters: the old value has to be converted while the old index is still set,
        // because the same number means another duration under the new one. Only then is the index
        // changed and the duration converted back.
        float ms = f.sync->NotesToMilliseconds(f.F(), tempo, 0.0f, TimeLimitMs);
        f.sync->SetNoteIndex(index);
        f.F() = f.sync->MillisecondsToNotes(ms, tempo);
    } else {
        float hertz = f.sync->NotesToHertz(f.F(), tempo, LowestHertz, HighestHertz);
        f.sync->SetNoteIndex(index);
        f.F() = f.sync->HertzToNotes(hertz, tempo);
    }
}

void SetSubtype(IntMod& m, int32_t type)
{
    switch (m.kind) {
    case IntModLfo: m.lfo.type = type; break;
    case IntModEnvelope: m.envelope.type = type; break;
    case IntModStepModulator: m.arpegg.type = type; break;
    case IntModEnvelopeFollower: m.envFollow.type = type; break;
    default: break;
    }
    // The name is refreshed after the type is stored, and also for kinds that have no type to set.
    m.UpdateName();
}

bool IsFlexibleEnvelope(const IntMod& m) { return m.kind == IntModEnvelope && m.envelope.type == EnvelopeFlexible; }

// The stages of the given group's flexible envelope, into another group's
// flexible envelope. Whether or not it copies, every group it reaches is
// rebuilt, the given group too.
void CopyFlexibleEnvelope(GroupWrite& write, IntMod& m)
{
    // The given group must have a modulator at this index, because it is dereferenced as soon as
    // the two groups differ.
    const IntMod* pattern = write.given->intMods[write.subIndex];
    // The given group is the source of the copy, so it has nothing to take over. A target or
    // source that is not a flexible envelope is skipped without clearing the changed flag.
    if (write.group == write.given || !IsFlexibleEnvelope(m) || !IsFlexibleEnvelope(*pattern))
        return;
    const EnvelopeParams& from = pattern->envelope;
    EnvelopeParams& to = m.envelope;
    // Copies all stage slots along with the loop, release and grid settings; the target keeps its
    // own type, name and modulation targets.
    for (int32_t s = 0; s < EnvelopeParams::StageCount; ++s) {
        to.level[s] = from.level[s];
        to.time[s] = from.time[s];
        to.slope[s] = from.slope[s];
    }
    to.loopEnd = from.loopEnd;
    to.loopStart = from.loopStart;
    to.releaseEnd = from.releaseEnd;
    to.notevalue_grid = from.notevalue_grid;
}

// The table is first made the straight line of the source before its first
// edit: bipolar for pitch bend and key position.
void PrepareTable(ExtMod& m)
{
    // The flag makes this a one-time step; without it each edit would wipe the earlier ones. The
    // line follows the source set at the first edit, and a later write of the source does not
    // rebuild the table.
    if (m.modTableValid != 0)
        return;
    m.ResetModTable(m.source == ExtModSourcePitchBend || m.source == ExtModSourceKeyPos);
    m.modTableValid = 1;
}

void SetNode(ExtMod& m, int32_t point, bool node)
{
    // One bit per table point, 32 to a word: point 70 is bit 6 of word 2. The point must already
    // be checked, since a negative or too large one would reach outside the array.
    uint32_t bit = 1u << (point % 32);
    uint32_t& word = m.modTableNodes[point / 32];
    word = node ? word | bit : word & ~bit;
}

// The cases both kinds of modulator share. False where the reading is the
// other kind's.
bool WriteCommon(GroupWrite& write, const ModField& f, ModTarget* targets)
{
    ModTarget& row = targets[TargetRow(write.thirdIndex)];
    switch (f.reading) {
    // Counts as handled, and the changed flag stays as it was.
    case Reading::None: break;
    case Reading::Absent: write.changed = false; break;
    case Reading::Float: f.F() = write.value; break;
    case Reading::Intensity: WriteIntensity(targets, write.thirdIndex, write.value); break;
    case Reading::Byte: *static_cast<uint8_t*>(f.at) = write.Byte(); break;
    case Reading::Int16: *static_cast<int16_t*>(f.at) = write.Int16(); break;
    case Reading::Int32: *static_cast<int32_t*>(f.at) = write.Int(); break;
    case Reading::TargetObject: {
        // The value names an internal modulator of g, which must be active.
        const int32_t slot = write.Int();
        // The checks depend on their order: the range guards the array access, and the null test
        // guards the call. On failure the row keeps its former object and the write reports no
        // change.
        write.changed = InRange(slot, 0, ModulatorSlotCount - 1) && write.group->intMods[slot] != nullptr &&
                        write.group->intMods[slot]->IsUsed();
        if (write.changed)
            row.targetObjIdx = write.Int16();
        break;
    }
    default: return false;
    }
    return true;
}

void WriteIntModField(GroupWrite& write, IntMod& m, float tempo)
{
    ModField f = IntModField(m, write.id);
    // The shared cases come first; only readings that WriteCommon refuses reach the switch below.
    if (WriteCommon(write, f, m.targets)) {
        // A note value refreshes the engine's active-modules state also
        // where the modulator has no such value.
        if (f.reading == Reading::Absent && (InRange(write.id, 301, 307) || write.id == 314))
            write.updateModulesFlag = true;
        return;
    }
    switch (f.reading) {
    // The value arrives in milliseconds (hertz in the next case) and is stored in the unit the
    // sync uses at the current tempo.
    case Reading::Time: f.F() = f.sync->MillisecondsToNotes(write.value, tempo); break;
    case Reading::Frequency: f.F() = f.sync->HertzToNotes(write.value, tempo); break;
    case Reading::TimeNote:
    case Reading::FrequencyNote:
        WriteNoteIndex(f, write.Int(), tempo);
        write.updateModulesFlag = true;
        break;
    case Reading::Subtype: SetSubtype(m, write.Int()); break;
    case Reading::TargetTag:
        // A grain-speed target only where g's source plays grains.
        if (write.Int16() != GrainSpeedTag || write.group->playbackMode.IsToneOrTimeMachine() ||
            write.group->playbackMode.type == PlaybackTimeMachine2)
            m.targets[TargetRow(write.thirdIndex)].target = write.Int16();
        break;
    case Reading::FlexibleCopy: CopyFlexibleEnvelope(write, m); break;
    case Reading::ModulesUpdate: write.updateModulesFlag = true; break;
    case Reading::Step: {
        // Only into a step list as long as the given group's.
        const IntMod* pattern = write.given->intMods[write.subIndex];
        // Two different refusals: an index outside the list clears the changed flag, while a list
        // of another length only skips the store. The given group needs a modulator at the
        // sub-index here as well, as its step count is read.
        if (!InRange(write.thirdIndex, 0, StepModParams::StepCount - 1))
            write.changed = false;
        else if (pattern->arpegg.numSteps == m.arpegg.numSteps)
            m.arpegg.steps[write.thirdIndex] = write.value;
        break;
    }
    default: break;
    }
}

void WriteExtModField(GroupWrite& write, ExtMod& m)
{
    ModField f = ExtModField(m, write.id);
    if (WriteCommon(write, f, m.targets))
        return;
    switch (f.reading) {
    case Reading::Source:
        // Source 0 means none, so the active flag has to follow each change of the source.
        m.source = write.Byte();
        m.active = m.source != 0 ? 1 : 0;
        break;
    case Reading::TargetTag: m.targets[TargetRow(write.thirdIndex)].target = write.Int16(); break;
    case Reading::Delay: m.delay = float(write.Int()); break;
    case Reading::TablePoint:
    case Reading::TableNodeClear: {
        const int32_t point = write.thirdIndex;
        // Must precede the table and node accesses, which use the index unchecked.
        if (!InRange(point, 0, ExtMod::TablePointCount - 1)) {
            write.changed = false;
            break;
        }
        // Runs for a node clear too, so clearing a node in an unused table also fills it and marks
        // it valid.
        PrepareTable(m);
        if (f.reading == Reading::TableNodeClear) {
            // Removes only this point's mark; its value in the table stays.
            SetNode(m, point, false);
            break;
        }
        m.modTable[point] = write.value;
        // An edited point becomes a node together with its neighbours: point 5 marks 4, 5 and 6.
        // The tests below leave out the neighbour that does not exist at either end, so point 0
        // marks only 0 and 1.
        SetNode(m, point, true);
        if (point > 0)
            SetNode(m, point - 1, true);
        if (point < ExtMod::TablePointCount - 1)
            SetNode(m, point + 1, true);
        break;
    }
    default: break;
    }
}

} // namespace

// The ranges also take in ids without a field, such as 150 and 157; those end as None in the field
// tables.
bool IsModulatorParameter(int32_t id) { return InRange(id, 150, 187) || InRange(id, 293, 325); }

ParameterValue ReadModulatorParameter(const ParameterTargets& targets, int32_t id, ValueForm form, int32_t element)
{
    const float tempo = targets.engine->GetTempo();
    // Held until the value has been built, because the field pointers lead straight into the
    // modulator.
    EngineLockGuard guard(targets.engine->GetEngineLock());
    // The id picks the kind, and if the targets hold no modulator of that kind the default value
    // is returned.
    if (IsIntModId(id))
        return targets.intMod != nullptr ? ReadIntModField(*targets.intMod, id, form, element, tempo)
                                         : ParameterValue();
    return targets.extMod != nullptr ? ReadExtModField(*targets.extMod, id, form, element, tempo) : ParameterValue();
}

void WriteModulatorParameter(GroupWrite& write)
{
    Engine& engine = *write.engine;
    const float tempo = engine.GetTempo();
    EngineLockGuard guard(engine.GetEngineLock());
    // The pointer that is set picks the kind, the internal one first if both are. An id of the
    // other kind finds no field in the chosen table and so stores nothing; with neither pointer
    // set, nothing happens.
    if (write.intMod != nullptr)
        WriteIntModField(write, *write.intMod, tempo);
    else if (write.extMod != nullptr)
        WriteExtModField(write, *write.extMod);
}

/*
 * Reads and writes slot settings of differing types, using one table that pairs each id with an
 * effect type, a kind and an untyped field pointer. The kind selects the cast or, for note values,
 * leads to the field's tempo sync instead. Both directions check under the engine lock that the
 * slot runs the row's effect before they touch the field. One id has no row: it stores nothing in
 * a slot and passes its value on to the automation of the effect engine.
 */
#include "engine/parameters/SendSlotProperties.h"

#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "engine/parameters/ParameterFields.h"

namespace {

constexpr int32_t OutPartitionId = 277;
constexpr int32_t AutomationUpdateId = 327;
constexpr int32_t AnyEffect = 0;

enum class Kind { Integer, Switch, Float, SpeedNote, TimeNote };

// The kind must match the field's real type, which the void pointer hides: Integer is cast to
// int32_t, Switch to bool and the others to float. The two note kinds also need tempoSync.
struct SendSlotRow {
    int32_t id;
    int32_t effectType;
    Kind kind;
    // The field; for a note value the speed or time beside its sync.
    void* (*field)(EffectSlot&);
    TempoSync& (*tempoSync)(EffectSlot&);
};

#define FIELD(expr) [](EffectSlot& s) -> void* { return &s.expr; }
#define SYNC(expr) [](EffectSlot& s) -> TempoSync& { return s.expr; }

// The note rows point at the same fields as tags 96, 101, 108 and 123 of the send effects. Those
// tags set the speed or time itself, these ids the note it is counted in.
constexpr SendSlotRow Rows[] = {
    {275, AnyEffect, Kind::Integer, FIELD(effectType), nullptr},
    {276, AnyEffect, Kind::Switch, FIELD(bypass), nullptr},
    {277, AnyEffect, Kind::Integer, FIELD(sendFXOutPartition), nullptr},
    {278, EffectChorus, Kind::SpeedNote, FIELD(chorus.speed), SYNC(chorus.noteValue_speed)},
    {279, EffectFlanger, Kind::SpeedNote, FIELD(flanger.speed), SYNC(flanger.noteValue_speed)},
    {280, EffectPhaser, Kind::SpeedNote, FIELD(phaser.speed), SYNC(phaser.noteValue_speed)},
    {281, EffectDelay, Kind::TimeNote, FIELD(delay.time), SYNC(delay.noteValue_time)},
    {282, EffectConvolution, Kind::Switch, FIELD(irc.reverse), nullptr},
    {283, EffectConvolution, Kind::Float, FIELD(irc.er_lr_XPoint), nullptr},
    {284, EffectConvolution, Kind::Switch, FIELD(irc.bypassLatencyCompensation), nullptr},
    {285, EffectConvolution, Kind::Switch, FIELD(irc.autoGain), nullptr},
    {286, EffectConvolution, Kind::Switch, FIELD(irc.envActive), nullptr},
    {287, EffectConvolution, Kind::Float, FIELD(irc.sampleRateDecFactor), nullptr},
    {288, EffectConvolution, Kind::Integer, FIELD(irc.convolutionBlockSize), nullptr},
    {289, EffectConvolution, Kind::Switch, FIELD(irc.preserveLengthIR), nullptr},
};

#undef FIELD
#undef SYNC

const SendSlotRow* FindRow(int32_t id)
{
    for (const SendSlotRow& row : Rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// The answer holds only as long as the effect type cannot change, so callers ask under the engine
// lock and keep it until they are done with the field.
bool Holds(const SendSlotRow& row, const EffectSlot& slot)
{
    return row.effectType == AnyEffect || slot.effectType == row.effectType;
}

// Switches the sync to note index i and converts the value so that the
// effect keeps its rate or time.
void SetNoteValue(const SendSlotRow& row, EffectSlot& slot, int32_t i, float tempo)
{
    float& value = *static_cast<float*>(row.field(slot));
    TempoSync& sync = row.tempoSync(slot);
    if (row.kind == Kind::SpeedNote) {
        // The order matters: the old note gives the rate, then the index changes, then the new
        // note gives the count. With the index set first, the old count would be read in the new
        // note and the rate would jump.
        const float hertz = sync.NotesToHertz(value, tempo, 0.02f, 210.0f);
        sync.SetNoteIndex(i);
        value = sync.HertzToNotes(hertz, tempo);
    } else {
        const float milliseconds = sync.NotesToMilliseconds(value, tempo, 0.0f, 25000.0f);
        sync.SetNoteIndex(i);
        value = sync.MillisecondsToNotes(milliseconds, tempo);
    }
}

// An element of 0x10060 gives insertChain true and tag 0x60, which is 96. An address outside the
// rack or a missing effect engine drops the update.
void UpdateAutomation(const InstrumentWrite& write)
{
    Engine* engine = write.targets.engine->GetEffectEngine();
    const int32_t address = write.targets.address;
    if (engine == nullptr || address < 0 || address >= InstrumentRack::AddressLimit)
        return;
    const bool insertChain = ((write.element >> 16) & 0xff) != 0;
    engine->UpdateAutomationValue(write.value, address, -1, write.subIndex, insertChain, write.element & 0xffff);
}

} // namespace

// Id 327 has no row and is named apart. It can only be written: a read finds no row and gives the
// default value.
bool IsSendSlotProperty(int32_t id) { return FindRow(id) != nullptr || id == AutomationUpdateId; }

ParameterValue ReadSendSlotProperty(const ParameterTargets& t, int32_t id)
{
    const SendSlotRow* row = FindRow(id);
    // Groups hold no send slots: their context has no case for these ids.
    if (row == nullptr || t.groupContext)
        return ParameterValue();
    EffectSlot* slot = t.sendSlot;
    // Without a slot the output reads -1, which keeps it apart from a stored 0.
    if (slot == nullptr)
        return ParameterValue::Integer(id == OutPartitionId ? -1 : 0);
    ParameterLockGuard guard(t.engine->GetEngineLock());
    if (!Holds(*row, *slot))
        return ParameterValue();
    void* field = row->field(*slot);
    switch (row->kind) {
    case Kind::Integer: return ParameterValue::Integer(*static_cast<int32_t*>(field));
    case Kind::Switch: return ParameterValue::Flag(*static_cast<bool*>(field));
    case Kind::Float: return ParameterValue::Float(*static_cast<float*>(field));
    // The sync's note index is what these ids read, not the speed or time that field points at.
    case Kind::SpeedNote:
    case Kind::TimeNote: return ParameterValue::Integer(row->tempoSync(*slot).GetNoteIndex());
    }
    return ParameterValue();
}

void WriteSendSlotProperty(InstrumentWrite& write)
{
    // Handled before the slot checks because this id needs no send slot; changed stays as the
    // caller set it.
    if (write.id == AutomationUpdateId) {
        UpdateAutomation(write);
        return;
    }
    const SendSlotRow* row = FindRow(write.id);
    EffectSlot* slot = write.targets.sendSlot;
    write.changed = false;
    if (row == nullptr || slot == nullptr)
        return;
    const float tempo = write.targets.engine->GetTempo();
    ParameterLockGuard guard(write.targets.engine->GetEngineLock());
    if (!Holds(*row, *slot))
        return;
    void* field = row->field(*slot);
    switch (row->kind) {
    case Kind::Integer: *static_cast<int32_t*>(field) = ValueWordInteger(write.value); break;
    // Any non-zero byte switches the setting on.
    case Kind::Switch: *static_cast<bool*>(field) = ValueWordByte(write.value) != 0; break;
    case Kind::Float: *static_cast<float*>(field) = write.value; break;
    case Kind::SpeedNote:
    case Kind::TimeNote: SetNoteValue(*row, *slot, ValueWordInteger(write.value), tempo); break;
    }
    write.changed = true;
}

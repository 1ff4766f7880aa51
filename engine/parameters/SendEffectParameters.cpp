/*
 * Reads and writes send levels, slot levels and send effect fields through one constant table, in
 * which a tag finds its effect type, field and tempo sync. A read or write looks up the row,
 * resolves the slot for the tag, and then checks under the engine lock that the slot accepts it.
 * Reads copy the field and its sync out under the lock and convert them after releasing it. Writes
 * pass hertz or milliseconds through the row's sync before they store.
 */
#include "engine/parameters/SendEffectParameters.h"

#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/parameters/ParameterFields.h"
#include "gp/src/Text/String.h"

namespace {

// How a field follows its tempo sync.
enum class Sync { None, Speed, Time };

// Effect type 0: a field of the slot itself, whatever it runs.
constexpr int32_t AnyEffect = 0;

// A row whose sync is not None must also give tempoSync, since the write calls it on the strength
// of sync alone. The accessors return references, so the same row serves loads and stores.
struct SendEffectRow {
    int32_t id;
    int32_t effectType;
    float& (*field)(EffectSlot&);
    Sync sync;
    TempoSync& (*tempoSync)(EffectSlot&);
};

#define FIELD(expr) [](EffectSlot& s) -> float& { return s.expr; }
#define SYNC(expr) [](EffectSlot& s) -> TempoSync& { return s.expr; }

// Tags are unique, so the order of the rows does not matter. Tags in the gaps, such as 87 or 94,
// have no row and count as unknown here.
constexpr SendEffectRow Rows[] = {
    {79, EffectSendLevels, FIELD(sendLevels.level[0]), Sync::None, nullptr},
    {80, EffectSendLevels, FIELD(sendLevels.level[1]), Sync::None, nullptr},
    {81, EffectSendLevels, FIELD(sendLevels.level[2]), Sync::None, nullptr},
    {82, EffectSendLevels, FIELD(sendLevels.level[3]), Sync::None, nullptr},
    {83, EffectSendLevels, FIELD(sendLevels.level[4]), Sync::None, nullptr},
    {84, EffectSendLevels, FIELD(sendLevels.level[5]), Sync::None, nullptr},
    {85, EffectSendLevels, FIELD(sendLevels.level[6]), Sync::None, nullptr},
    {86, EffectSendLevels, FIELD(sendLevels.level[7]), Sync::None, nullptr},
    {91, AnyEffect, FIELD(outLevel), Sync::None, nullptr},
    {92, AnyEffect, FIELD(outLevelDry), Sync::None, nullptr},
    {95, EffectChorus, FIELD(chorus.depth), Sync::None, nullptr},
    {96, EffectChorus, FIELD(chorus.speed), Sync::Speed, SYNC(chorus.noteValue_speed)},
    {97, EffectChorus, FIELD(chorus.phase), Sync::None, nullptr},
    {100, EffectFlanger, FIELD(flanger.depth), Sync::None, nullptr},
    {101, EffectFlanger, FIELD(flanger.speed), Sync::Speed, SYNC(flanger.noteValue_speed)},
    {102, EffectFlanger, FIELD(flanger.phase), Sync::None, nullptr},
    {103, EffectFlanger, FIELD(flanger.feedback), Sync::None, nullptr},
    {104, EffectFlanger, FIELD(flanger.color), Sync::None, nullptr},
    {107, EffectPhaser, FIELD(phaser.depth), Sync::None, nullptr},
    {108, EffectPhaser, FIELD(phaser.speed), Sync::Speed, SYNC(phaser.noteValue_speed)},
    {109, EffectPhaser, FIELD(phaser.phase), Sync::None, nullptr},
    {110, EffectPhaser, FIELD(phaser.feedback), Sync::None, nullptr},
    {113, EffectGainer, FIELD(gainer.gain), Sync::None, nullptr},
    {116, EffectReverb, FIELD(reverb.preDelay), Sync::None, nullptr},
    {117, EffectReverb, FIELD(reverb.roomsize), Sync::None, nullptr},
    {118, EffectReverb, FIELD(reverb.color), Sync::None, nullptr},
    {119, EffectReverb, FIELD(reverb.stereo), Sync::None, nullptr},
    {120, EffectReverb, FIELD(reverb.filter), Sync::None, nullptr},
    {123, EffectDelay, FIELD(delay.time), Sync::Time, SYNC(delay.noteValue_time)},
    {124, EffectDelay, FIELD(delay.damping), Sync::None, nullptr},
    {125, EffectDelay, FIELD(delay.panning), Sync::None, nullptr},
    {126, EffectDelay, FIELD(delay.feedback), Sync::None, nullptr},
    {129, EffectConvolution, FIELD(irc.preDelay), Sync::None, nullptr},
    {130, EffectConvolution, FIELD(irc.lengthRatio_ER), Sync::None, nullptr},
    {131, EffectConvolution, FIELD(irc.freqLowPass_ER), Sync::None, nullptr},
    {132, EffectConvolution, FIELD(irc.freqHighPass_ER), Sync::None, nullptr},
    {133, EffectConvolution, FIELD(irc.lengthRatio_LR), Sync::None, nullptr},
    {134, EffectConvolution, FIELD(irc.freqLowPass_LR), Sync::None, nullptr},
    {135, EffectConvolution, FIELD(irc.freqHighPass_LR), Sync::None, nullptr},
};

#undef FIELD
#undef SYNC

const SendEffectRow* FindRow(int32_t id)
{
    for (const SendEffectRow& row : Rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Must span exactly the Send Levels rows: 79 is level[0] and 86 is level[7]. These tags differ
// from the others in which slot they address and in when a write is accepted.
bool IsSendLevel(int32_t id) { return id >= 79 && id <= 86; }

// The slot of the tag in the context the targets were resolved for.
EffectSlot* TargetSlot(const ParameterTargets& t, int32_t id)
{
    // Send levels go to the insert slot in either context. The other tags get no slot in a group
    // context, so their reads give the default value and their writes store nothing.
    if (IsSendLevel(id))
        return TargetInsertSlot(t);
    return t.groupContext ? nullptr : t.sendSlot;
}

// A write stores into a send level or a slot field whatever the slot runs,
// into a send effect's field only while the slot runs that effect.
bool WriteAccepts(const SendEffectRow& row, const EffectSlot& slot)
{
    return IsSendLevel(row.id) || row.effectType == AnyEffect || slot.effectType == row.effectType;
}

// Stricter than WriteAccepts for send levels: tag 81 written while the slot runs Chorus goes into
// sendLevels.level[2], but reading it gives the default value until the slot runs Send Levels.
bool ReadAccepts(const SendEffectRow& row, const EffectSlot& slot)
{
    return row.effectType == AnyEffect || slot.effectType == row.effectType;
}

ParameterValue ReadSynced(const SendEffectRow& row, float x, const TempoSync& sync, float tempo, ValueForm form)
{
    // The native and display forms give the stored number as it is, even when it is a count of
    // notes; only the normalized form depends on the tempo.
    switch (form) {
    case ValueForm::Native:
        return ParameterValue::Float(x);
    case ValueForm::Normalized: {
        // The conversion to a fader position is given hertz or milliseconds, so the stored value
        // is brought to that unit first, within 0.02..210 Hz or 0..25000 ms.
        float y = row.sync == Sync::Speed ? sync.NotesToHertz(x, tempo, 0.02f, 210.0f)
                                          : sync.NotesToMilliseconds(x, tempo, 0.0f, 25000.0f);
        return ParameterValue::Float(float(ConvertParameterValue(row.id, ValueForm::Native, form, y, nullptr)));
    }
    case ValueForm::Display: {
        char* text = ParameterTextBuffer();
        String::FormatValueWithKiloSuffix(x, text, ParameterTextCapacity);
        return ParameterValue::Text(text);
    }
    }
    return ParameterValue();
}

} // namespace

bool IsSendLevelOrEffectParameter(int32_t id) { return FindRow(id) != nullptr; }

bool StoreGroupSendLevel(EffectSlot& slot, int32_t id, float native)
{
    const SendEffectRow* row = FindRow(id);
    // Having a row is not enough, as tag 96 has one too; the second test keeps groups to 79..86.
    // No lock is taken here, so holding it is left to the caller.
    if (row == nullptr || !IsSendLevel(id))
        return false;
    row->field(slot) = native;
    return true;
}

ParameterValue ReadSendEffectParameter(const ParameterTargets& t, int32_t id, ValueForm form)
{
    const SendEffectRow* row = FindRow(id);
    // An unknown tag also leaves slot null, so the one test below covers both cases and row is
    // valid after it.
    EffectSlot* slot = row != nullptr ? TargetSlot(t, id) : nullptr;
    if (slot == nullptr)
        return ParameterValue();
    float x = 0.0f;
    TempoSync sync{};
    {
        // The effect type, the value and its sync are taken in one hold of the lock, so they
        // belong together. The scope ends before any table or text conversion starts.
        ParameterLockGuard guard(t.engine->GetEngineLock());
        if (!ReadAccepts(*row, *slot))
            return ParameterValue();
        x = row->field(*slot);
        if (row->tempoSync != nullptr)
            sync = row->tempoSync(*slot);
    }
    if (row->sync != Sync::None)
        return ReadSynced(*row, x, sync, t.engine->GetTempo(), form);
    return ReadTableParameter(id, form, x);
}

void WriteSendEffectParameter(InstrumentWrite& write)
{
    const SendEffectRow* row = FindRow(write.id);
    EffectSlot* slot = row != nullptr ? TargetSlot(write.targets, write.id) : nullptr;
    // Cleared first so that each early return reports that nothing was stored; it is set again
    // only after the store.
    write.changed = false;
    if (slot == nullptr)
        return;
    const float tempo = write.targets.engine->GetTempo();
    ParameterLockGuard guard(write.targets.engine->GetEngineLock());
    if (!WriteAccepts(*row, *slot))
        return;
    float v = write.value;
    // The value arrives in hertz or milliseconds, while the field is kept in the sync's own form.
    // Stored unconverted, a rate in hertz would be taken for a count of notes while the sync is
    // on.
    if (row->sync == Sync::Speed)
        v = row->tempoSync(*slot).HertzToNotes(v, tempo);
    else if (row->sync == Sync::Time)
        v = row->tempoSync(*slot).MillisecondsToNotes(v, tempo);
    row->field(*slot) = v;
    write.changed = true;
}

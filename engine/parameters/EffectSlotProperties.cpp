/*
 * Maps the ids of an effect slot's untabled settings to fields through one table of rows, each
 * with a kind and a function that finds the field. Reads and writes look up the same row, so both
 * agree on the field and its type. The instrument write takes the engine lock and passes on to the
 * store function, which runs its checks before it touches the slot. Three ids need more than their
 * row: the filter type, the sources-changed flag and the speaker setup.
 */
#include "engine/parameters/EffectSlotProperties.h"

#include "effects/base/ModuleClassId.h"
#include "effects/modules/SpeakerLayout.h"
#include "engine/modules/EffectSlot.h"
#include "engine/parameters/ParameterFields.h"

namespace {

constexpr int32_t FilterTypeId = 247;
constexpr int32_t SourcesChangedId = 255;
constexpr int32_t SpeakerSetupId = 264;

// How the value word fills the field and how a read gives it back.
enum class Kind { Integer, Switch, Float, Role };

// The field of the id; null where the element or the count is out of
// range. An integer that a patch file saves by name keeps to the named
// values 0..names - 1: any other would be left out of the file and lost on
// the next load, so a write of it stores nothing.
struct SlotPropertyRow {
    int32_t id;
    Kind kind;
    // Rows for plain slot fields ignore the element; speaker and source rows return null when it
    // is out of range, and callers must test for that before they use the pointer.
    void* (*field)(EffectSlot&, int32_t element);
    // Zero, the default, means the integer has no named limit and is stored without this check.
    int32_t names = 0;
};

bool IsSpeakerIndex(int32_t i) { return i >= 0 && i < SurroundSpeakerCount; }

SpeakerEntry* Speaker(EffectSlot& s, int32_t i)
{
    return IsSpeakerIndex(i) ? &s.surroundPanner.speakers[i] : nullptr;
}
SpeakerEntry* Source(EffectSlot& s, int32_t i) { return IsSpeakerIndex(i) ? &s.surroundPanner.sources[i] : nullptr; }

template <typename T>
void* Member(SpeakerEntry* entry, T SpeakerEntry::*member)
{
    // Passes a null entry on as null, since taking a member's address through a null pointer is
    // undefined.
    return entry != nullptr ? &(entry->*member) : nullptr;
}

// The address loses its type here, so nothing checks that a row's kind fits its member. A new row
// must pair Integer with int32_t, Switch with bool, Float with float and Role with uint8_t, or the
// casts below access the wrong type.
#define SLOT(expr) [](EffectSlot& s, int32_t) -> void* { return &s.expr; }
#define ENTRY(table, member) [](EffectSlot& s, int32_t i) -> void* { return Member(table(s, i), &SpeakerEntry::member); }

constexpr SlotPropertyRow Rows[] = {
    {246, Kind::Integer, SLOT(effectType)},
    {247, Kind::Integer, SLOT(filter.type)},
    {248, Kind::Switch, SLOT(bypass)},
    {249, Kind::Integer, SLOT(distortion.type), 2},
    {250, Kind::Switch, SLOT(compressor.stereoLink)},
    {251, Kind::Integer, SLOT(compressor.model), 3},
    {252, Kind::Switch, SLOT(inverter.phase)},
    {253, Kind::Switch, SLOT(inverter.panorama)},
    {254, Kind::Switch, SLOT(stereo.pseudo)},
    {255, Kind::Switch, SLOT(surroundPanner.sourcesChanged)},
    {256, Kind::Switch, SLOT(surroundPanner.useAirAbsorption)},
    {257, Kind::Switch, SLOT(surroundPanner.useSpeakerDelays)},
    {258, Kind::Switch, SLOT(surroundPanner.useDopplerEffect)},
    {259, Kind::Float, SLOT(surroundPanner.lfeXOverFreq)},
    {260, Kind::Float, SLOT(surroundPanner.amountAir)},
    {261, Kind::Float, SLOT(surroundPanner.amountDelay)},
    {262, Kind::Float, SLOT(surroundPanner.amountDoppler)},
    {263, Kind::Integer, SLOT(surroundPanner.volumeAlgorithm)},
    {264, Kind::Integer, SLOT(surroundPanner.presetSpeakerSetup)},
    {265, Kind::Float, ENTRY(Speaker, x)},
    {266, Kind::Float, ENTRY(Speaker, y)},
    {267, Kind::Role, ENTRY(Speaker, role)},
    {268, Kind::Integer, SLOT(surroundPanner.numSpk)},
    {269, Kind::Float, ENTRY(Source, x)},
    {270, Kind::Float, ENTRY(Source, y)},
    {271, Kind::Role, ENTRY(Source, role)},
    {272, Kind::Integer, SLOT(surroundPanner.numSrc)},
};

#undef SLOT
#undef ENTRY

const SlotPropertyRow* FindRow(int32_t id)
{
    for (const SlotPropertyRow& row : Rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

bool IsCountId(int32_t id) { return id == 268 || id == 272; }
// A count may equal the table size while an index may not: with 16 entries, 16 is a valid count
// but 15 is the last index.
bool IsCount(int32_t n) { return n >= 0 && n <= SurroundSpeakerCount; }

} // namespace

bool IsEffectSlotProperty(int32_t id) { return FindRow(id) != nullptr; }

// The tests all come before the assignment, so a result of false leaves the slot as it was.
bool StoreEffectSlotProperty(EffectSlot& slot, int32_t id, float word, int32_t element)
{
    const SlotPropertyRow* row = FindRow(id);
    if (row == nullptr || id == SourcesChangedId || (id == FilterTypeId && slot.effectType != EffectFilter))
        return false;
    // The count is limited before it is stored because the speaker layout call below uses the
    // stored number with the fixed speaker table.
    if (IsCountId(id) && !IsCount(ValueWordInteger(word)))
        return false;
    // With three names for the compressor model, 0, 1 and 2 are stored, while 3 and -1 are
    // refused.
    if (row->names > 0 && (ValueWordInteger(word) < 0 || ValueWordInteger(word) >= row->names))
        return false;
    void* field = row->field(slot, element);
    if (field == nullptr)
        return false;
    switch (row->kind) {
    case Kind::Integer: *static_cast<int32_t*>(field) = ValueWordInteger(word); break;
    case Kind::Switch: *static_cast<bool*>(field) = ValueWordByte(word) != 0; break;
    case Kind::Float: *static_cast<float*>(field) = word; break;
    case Kind::Role: *static_cast<uint8_t*>(field) = ValueWordByte(word); break;
    }
    // Uses the speaker count already in the slot. Writing the count later does not run the layout
    // again, so the count has to be set before the setup.
    if (id == SpeakerSetupId)
        GetSpeakerLayout(slot.surroundPanner.speakers, slot.surroundPanner.numSpk, ValueWordInteger(word));
    return true;
}

ParameterValue ReadEffectSlotProperty(const ParameterTargets& t, int32_t id, int32_t element)
{
    const SlotPropertyRow* row = FindRow(id);
    EffectSlot* slot = TargetInsertSlot(t);
    if (row == nullptr || slot == nullptr)
        return ParameterValue();
    ParameterLockGuard guard(t.engine->GetEngineLock());
    // The type is meaningful only while the slot holds a filter. The test is made under the lock,
    // so the effect type cannot change under it before the field is read.
    if (id == FilterTypeId && slot->effectType != EffectFilter)
        return ParameterValue();
    void* field = row->field(*slot, element);
    if (field == nullptr)
        return ParameterValue();
    switch (row->kind) {
    case Kind::Integer: return ParameterValue::Integer(*static_cast<int32_t*>(field));
    case Kind::Float: return ParameterValue::Float(*static_cast<float*>(field));
    case Kind::Role: return ParameterValue::Integer(*static_cast<uint8_t*>(field));
    // Switches leave the switch statement because one of them has a side effect on reading,
    // handled below.
    case Kind::Switch: break;
    }
    bool* flag = static_cast<bool*>(field);
    const bool on = *flag;
    // The flag is copied first and cleared while the lock is still held, so the read that clears
    // it still reports that the sources had changed.
    if (id == SourcesChangedId)
        *flag = false;
    return ParameterValue::Flag(on);
}

void WriteEffectSlotProperty(InstrumentWrite& write)
{
    // Must stay ahead of the line that clears changed, so that this id keeps the value the caller
    // set.
    if (write.id == SourcesChangedId)
        return;
    EffectSlot* slot = write.targets.insertSlot;
    write.changed = false;
    if (slot == nullptr)
        return;
    ParameterLockGuard guard(write.targets.engine->GetEngineLock());
    write.changed = StoreEffectSlotProperty(*slot, write.id, write.value, write.element);
}

/*
 * Reads and writes instrument fields of three integer widths through one table of untyped field
 * pointers. Each row pairs the pointer with a kind, and that kind alone decides how the field is
 * loaded or stored. Both directions take the engine lock around the field access.
 */
#include "engine/parameters/InstrumentProperties.h"

#include "engine/model/Instrument.h"
#include "engine/parameters/ParameterFields.h"

namespace {

// How the value word fills the field and how a read gives it back.
enum class Kind { Byte, Int16, Int32 };

// The void pointer drops the field's type, so kind must match its real width: too wide a kind
// would overwrite the neighbouring member, too narrow a one would change only part of the field.
struct PropertyRow {
    int32_t id;
    Kind kind;
    void* (*field)(Instrument&);
};

#define INSTRUMENT(expr) [](Instrument& in) -> void* { return &in.expr; }

constexpr PropertyRow Rows[] = {
    {198, Kind::Byte, INSTRUMENT(lowKey)},
    {199, Kind::Byte, INSTRUMENT(highKey)},
    {200, Kind::Byte, INSTRUMENT(lowVelocity)},
    {201, Kind::Byte, INSTRUMENT(highVelocity)},
    {207, Kind::Int16, INSTRUMENT(cc64Mode)},
    {208, Kind::Int32, INSTRUMENT(cc7MaxVolume)},
    {209, Kind::Byte, INSTRUMENT(useStdCC_7_10)},
    {210, Kind::Byte, INSTRUMENT(useStdCC_120_123)},
};

#undef INSTRUMENT

const PropertyRow* FindRow(int32_t id)
{
    for (const PropertyRow& row : Rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Bytes read back unsigned, 0..255, while the 16-bit fields keep their sign.
ParameterValue ReadField(Kind kind, const void* field)
{
    switch (kind) {
    case Kind::Byte: return ParameterValue::Integer(*static_cast<const uint8_t*>(field));
    case Kind::Int16: return ParameterValue::Integer(*static_cast<const int16_t*>(field));
    case Kind::Int32: return ParameterValue::Integer(*static_cast<const int32_t*>(field));
    }
    return ParameterValue();
}

// A value too big for the field wraps and is not clamped: 300 stored as a byte becomes 44.
void StoreField(Kind kind, void* field, float word)
{
    const int32_t value = ValueWordInteger(word);
    switch (kind) {
    case Kind::Byte: *static_cast<uint8_t*>(field) = uint8_t(value); break;
    case Kind::Int16: *static_cast<int16_t*>(field) = int16_t(value); break;
    case Kind::Int32: *static_cast<int32_t*>(field) = value; break;
    }
}

} // namespace

bool IsInstrumentProperty(int32_t id) { return FindRow(id) != nullptr; }

ParameterValue ReadInstrumentProperty(const ParameterTargets& t, int32_t id)
{
    const PropertyRow* row = FindRow(id);
    if (row == nullptr || t.groupContext || t.instrument == nullptr)
        return ParameterValue();
    ParameterLockGuard guard(t.engine->GetEngineLock());
    return ReadField(row->kind, row->field(*t.instrument));
}

void WriteInstrumentProperty(InstrumentWrite& write)
{
    const PropertyRow* row = FindRow(write.id);
    Instrument* instrument = write.targets.instrument;
    // An unknown id or a missing instrument leaves the request as it came, its recompile flag
    // included.
    if (row == nullptr || instrument == nullptr)
        return;
    {
        ParameterLockGuard guard(write.targets.engine->GetEngineLock());
        StoreField(row->kind, row->field(*instrument), write.value);
    }
    // Set after the lock is released; for 198..201 it also clears a request that was already
    // there.
    write.recompile = write.id >= 207;
}


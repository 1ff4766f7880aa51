/*
 * Maps parameter ids to fields of an instrument or a group through one constant table, and moves
 * values between those fields and value words. A read or write first finds the id's row, then asks
 * the row's accessor for the field's address, and lets the row's kind decide how many bytes are
 * touched. Ids 227, 228 and 239 need more than a plain copy and are handled around the table.
 * Reads and instrument writes take the engine lock themselves, while the group store relies on its
 * caller holding it.
 */
#include "engine/InstrumentGroupProperties.h"

#include "engine/Group.h"
#include "engine/GroupSettings.h"
#include "engine/Instrument.h"
#include "engine/InstrumentRack.h"
#include "engine/ParameterFields.h"

namespace {

constexpr int32_t SpeedNoteId = 227;
constexpr int32_t SliceAutoPlayOffId = 228;
constexpr int32_t CycleClassId = 239;
constexpr int32_t CycleRoundRobin = 3;

// How the value word fills the field and how a read gives it back.
enum class Kind { Byte, Int16, Int32, Switch };

// The accessors are plain function pointers, so one row type can reach nested members and array
// elements alike, and the table can be constexpr.
struct PropertyRow {
    int32_t id;
    Kind kind;
    // Exactly one of the two is set: the id lives in that context.
    void* (*instrumentField)(Instrument&);
    // May return null, which callers must test: a start-criteria row does so for a criterion out
    // of range. Other group rows ignore the second argument.
    void* (*groupField)(Group&, int32_t criterion);
};

// Each macro supplies the last two initialisers of a row in member order, with nullptr for the
// context the id does not live in. INSTRUMENT(lowKey) therefore fills instrumentField and leaves
// groupField null.
#define INSTRUMENT(expr) [](Instrument& in) -> void* { return &in.expr; }, nullptr
#define GROUP(expr) nullptr, [](Group& g, int32_t) -> void* { return &g.expr; }
#define CRITERION(member) nullptr, [](Group& g, int32_t c) -> void* { return IsCriterion(c) ? &g.startCriteria[c].member : nullptr; }

bool IsCriterion(int32_t c) { return c >= 0 && c < StartCriteriaCount; }

// The accessors return void*, so nothing checks a row's kind against its field. The kind must
// match the field's width, or a store would overwrite neighbouring members. Row order is free, but
// an id must appear once, since the first match wins.
constexpr PropertyRow Rows[] = {
    {198, Kind::Byte, INSTRUMENT(lowKey)},
    {199, Kind::Byte, INSTRUMENT(highKey)},
    {200, Kind::Byte, INSTRUMENT(lowVelocity)},
    {201, Kind::Byte, INSTRUMENT(highVelocity)},
    {202, Kind::Int32, GROUP(voiceGroup)},
    {203, Kind::Switch, GROUP(keyTracking)},
    {204, Kind::Switch, GROUP(releaseTrigger)},
    {205, Kind::Int32, GROUP(rlsTrigCounter)},
    {206, Kind::Switch, GROUP(releaseTriggerNoteMonophonic)},
    {207, Kind::Int16, INSTRUMENT(cc64Mode)},
    {208, Kind::Int32, INSTRUMENT(cc7MaxVolume)},
    {209, Kind::Switch, INSTRUMENT(useStdCC_7_10)},
    {210, Kind::Switch, INSTRUMENT(useStdCC_120_123)},
    {211, Kind::Int32, GROUP(fxIdxAmpSplitPoint)},
    {212, Kind::Int32, GROUP(interpQuality)},
    {223, Kind::Int32, GROUP(playbackMode.type)},
    {224, Kind::Switch, GROUP(playbackMode.hiQuality)},
    {225, Kind::Switch, GROUP(playbackMode.dcFilter)},
    {226, Kind::Switch, GROUP(playbackMode.legato)},
    {227, Kind::Int32, GROUP(playbackMode.noteValue_speed)},
    {228, Kind::Switch, GROUP(playbackMode.sliceAutoPlay)},
    {229, Kind::Int32, GROUP(playbackMode.analysisGrainSize)},
    {230, Kind::Switch, GROUP(playbackMode.transientCopy)},
    {233, Kind::Int32, CRITERION(mode)},
    {234, Kind::Int32, CRITERION(key_min)},
    {235, Kind::Int32, CRITERION(key_max)},
    {236, Kind::Int32, CRITERION(controller)},
    {237, Kind::Int32, CRITERION(cc_min)},
    {238, Kind::Int32, CRITERION(cc_max)},
    {239, Kind::Int32, CRITERION(cycleClass)},
    {240, Kind::Int32, CRITERION(sliceZoneIdx)},
    {241, Kind::Int32, CRITERION(sliceZoneSliceIdx)},
    {242, Kind::Switch, CRITERION(sequencerOnly)},
    {243, Kind::Int32, CRITERION(nextCriteria)},
};

#undef INSTRUMENT
#undef GROUP
#undef CRITERION

const PropertyRow* FindRow(int32_t id)
{
    for (const PropertyRow& row : Rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// The byte fields are bool or uint8_t; both are one byte.
static_assert(sizeof(bool) == 1);

// Byte fields read as 0..255, while Int16 keeps its sign. A switch reads as on for any nonzero
// byte, so a stored 2 comes back as true.
ParameterValue ReadField(Kind kind, const void* field)
{
    switch (kind) {
    case Kind::Byte: return ParameterValue::Integer(*static_cast<const uint8_t*>(field));
    case Kind::Int16: return ParameterValue::Integer(*static_cast<const int16_t*>(field));
    case Kind::Int32: return ParameterValue::Integer(*static_cast<const int32_t*>(field));
    case Kind::Switch: return ParameterValue::Flag(*static_cast<const uint8_t*>(field) != 0);
    }
    return ParameterValue();
}

// Narrow kinds keep only the low bits: a value of 300 stored as Byte becomes 44, and 256 stored as
// Switch becomes 0, which is off.
void StoreField(Kind kind, void* field, float word, bool isBool)
{
    const int32_t value = ValueWordInteger(word);
    switch (kind) {
    case Kind::Byte: *static_cast<uint8_t*>(field) = uint8_t(value); break;
    case Kind::Int16: *static_cast<int16_t*>(field) = int16_t(value); break;
    case Kind::Int32: *static_cast<int32_t*>(field) = value; break;
    case Kind::Switch:
        // A bool may only hold 0 or 1, so the byte is reduced to a truth value first; a uint8_t
        // switch keeps the byte unchanged.
        if (isBool)
            *static_cast<bool*>(field) = uint8_t(value) != 0;
        else
            *static_cast<uint8_t*>(field) = uint8_t(value);
        break;
    }
}

ParameterValue ReadGroupProperty(Group& g, const PropertyRow& row, int32_t subIndex)
{
    // The special ids come before the generic read, which would return the speed's raw field and
    // the auto-play switch uninverted.
    if (row.id == SpeedNoteId)
        return ParameterValue::Integer(g.playbackMode.noteValue_speed.GetNoteIndex());
    if (row.id == SliceAutoPlayOffId)
        return ParameterValue::Flag(g.playbackMode.sliceAutoPlay == 0);
    const void* field = row.groupField(g, subIndex);
    if (field == nullptr)
        return ParameterValue();
    // Safe to index only after the null test above, which has already turned away a criterion out
    // of range.
    if (row.id == CycleClassId && g.startCriteria[subIndex].mode != CycleRoundRobin)
        return ParameterValue();
    return ReadField(row.kind, field);
}

bool PlaysWithTempoSyncedSpeed(int32_t mode) { return mode == 1 || mode == 2 || mode == 4 || mode == 5; }

} // namespace

bool IsInstrumentGroupProperty(int32_t id) { return FindRow(id) != nullptr; }

ParameterValue ReadInstrumentGroupProperty(const ParameterTargets& t, int32_t id, int32_t subIndex)
{
    const PropertyRow* row = FindRow(id);
    if (row == nullptr)
        return ParameterValue();
    // The guard lives until the return value is built, so the field cannot be read halfway through
    // a write made under the same lock.
    ParameterLockGuard guard(t.engine->GetEngineLock());
    if (t.groupContext)
        return row->groupField != nullptr && t.group != nullptr ? ReadGroupProperty(*t.group, *row, subIndex)
                                                                : ParameterValue();
    if (row->instrumentField == nullptr || t.instrument == nullptr)
        return ParameterValue();
    return ReadField(row->kind, row->instrumentField(*t.instrument));
}

bool StoreGroupProperty(Group& g, int32_t id, int32_t subIndex, float word)
{
    const PropertyRow* row = FindRow(id);
    if (row == nullptr || row->groupField == nullptr)
        return false;
    const int32_t value = ValueWordInteger(word);
    if (id == SpeedNoteId) {
        if (!PlaysWithTempoSyncedSpeed(g.playbackMode.type))
            return false;
        g.playbackMode.noteValue_speed.SetNoteIndex(value);
        return true;
    }
    if (id == SliceAutoPlayOffId) {
        // Stores the inverse of the low byte, matching the read: a word of 1 stores 0, and the
        // read then gives true.
        g.playbackMode.sliceAutoPlay = uint8_t(value) == 0 ? 1 : 0;
        return true;
    }
    void* field = row->groupField(g, subIndex);
    // The null test must come first, because it is what keeps subIndex within startCriteria.
    if (field == nullptr || (id == CycleClassId && g.startCriteria[subIndex].mode != CycleRoundRobin))
        return false;
    StoreField(row->kind, field, word, false);
    return true;
}

void WriteInstrumentProperty(InstrumentWrite& write)
{
    const PropertyRow* row = FindRow(write.id);
    Instrument* instrument = write.targets.instrument;
    // Leaves recompile as the caller set it; only a completed store assigns it below.
    if (row == nullptr || row->instrumentField == nullptr || instrument == nullptr)
        return;
    {
        ParameterLockGuard guard(write.targets.engine->GetEngineLock());
        // Of the instrument's fields, only the two standard-controller switches are stored as
        // bool.
        const bool isBool = write.id == 209 || write.id == 210;
        StoreField(row->kind, row->instrumentField(*instrument), write.value, isBool);
    }
    // Only instrument ids get this far, so the test selects 207..210 and sets the flag to false
    // for the key and velocity range.
    write.recompile = write.id >= 207;
}

bool IsInstrumentPropertyDeferredOnAudioThread(int32_t id, int32_t address, int32_t group)
{
    // A negative group marks the instrument context. The id range must stay in step with the
    // recompile test in WriteInstrumentProperty.
    return id >= 207 && id <= 210 && group < 0 && address >= 0 && address < InstrumentRack::AddressLimit;
}

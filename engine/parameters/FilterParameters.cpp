/*
 * Reads and writes the settings in a slot's filter block through a table that pairs an id with a
 * field and a test of the filter type. A write is stored only when the current type takes the id.
 * A read copies the block under the engine lock and then returns the table's form of the value or
 * builds a display text. Some texts need numbers from the running module: the three-stage settings
 * are fetched during the locked copy, and the cutoff frequency is asked of the effect engine
 * afterwards.
 */
#include "engine/parameters/FilterParameters.h"

#include "effects/filters/FilterDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/filters/VersatileFilter.h"
#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/parameters/ParameterFields.h"
#include "gp/src/Text/String.h"

#include <algorithm>
#include <numbers>

namespace {

constexpr int32_t CutoffId = 15;
constexpr int32_t VersatileType = 19;

// Includes the three-stage type 19, which therefore takes cutoff and resonance as well as its own
// ids. Types 20 and 21 pass none of the three tests, so they take no id of the table.
bool HasCutoff(int32_t type) { return type >= 2 && type <= 19; }
bool IsVersatile(int32_t type) { return type == VersatileType; }
bool IsEq(int32_t type) { return type >= 22 && type <= 24; }
// The phaser and the vowel filters show their cutoff as a percentage.
bool ShowsCutoffAsPercentage(int32_t type) { return type >= 13 && type <= 15; }

struct FilterRow {
    int32_t id;
    // A pointer to member works on any parameter block, so the same row serves the slot's block
    // when storing and the local copy when reading.
    float FilterParams::*field;
    bool (*accepts)(int32_t type);
};

constexpr FilterRow Rows[] = {
    {15, &FilterParams::cutoff, HasCutoff},         {16, &FilterParams::resonance, HasCutoff},
    {18, &FilterParams::shiftB, IsVersatile},       {19, &FilterParams::shiftC, IsVersatile},
    {20, &FilterParams::resB, IsVersatile},         {21, &FilterParams::resC, IsVersatile},
    {22, &FilterParams::typeA, IsVersatile},        {23, &FilterParams::typeB, IsVersatile},
    {24, &FilterParams::typeC, IsVersatile},        {25, &FilterParams::bypA, IsVersatile},
    {26, &FilterParams::bypB, IsVersatile},         {27, &FilterParams::bypC, IsVersatile},
    {28, &FilterParams::gain, IsVersatile},         {31, &FilterParams::freq_1, IsEq},
    {32, &FilterParams::bandWidth_1, IsEq},         {33, &FilterParams::gain_1, IsEq},
    {34, &FilterParams::freq_2, IsEq},              {35, &FilterParams::bandWidth_2, IsEq},
    {36, &FilterParams::gain_2, IsEq},              {37, &FilterParams::freq_3, IsEq},
    {38, &FilterParams::bandWidth_3, IsEq},         {39, &FilterParams::gain_3, IsEq},
};

const FilterRow* FindRow(int32_t id)
{
    for (const FilterRow& row : Rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// Keeps the block's value within 0..1 before it is scaled.
float Unit(float v) { return std::clamp(v, 0.0f, 1.0f); }

// What the running three-stage filter keeps of id 18..28, in the unit its
// text shows; where no such filter runs in the slot yet, what it would keep
// of the block's value.
float VersatileDisplayNumber(int32_t id, const VersatileFilter* f, const FilterParams& p)
{
    switch (id) {
    // Both sources are on a scale of 0..80 before the common factors, which cancel out: a block
    // value of 0.5 gives 40, then 0.5, then 40 again. Keep the 80 on the block's side, or the text
    // would differ depending on whether the filter is running.
    case 18: return (f != nullptr ? f->shiftB : 80.0f * Unit(p.shiftB)) * 0.0125f * 80.0f;
    case 19: return (f != nullptr ? f->shiftC : 80.0f * Unit(p.shiftC)) * 0.0125f * 80.0f;
    case 20: return f != nullptr ? f->baseResonance[1] : Unit(p.resB);
    case 21: return f != nullptr ? f->baseResonance[2] : Unit(p.resC);
    case 22: return f != nullptr ? f->baseType[0] : Unit(p.typeA);
    case 23: return f != nullptr ? f->baseType[1] : Unit(p.typeB);
    case 24: return f != nullptr ? f->baseType[2] : Unit(p.typeC);
    // The amounts are fractions shown as percentages, so 0.25 gives 25.
    case 25: return (f != nullptr ? f->baseAmount[0] : Unit(p.bypA)) * 100.0f;
    case 26: return (f != nullptr ? f->baseAmount[1] : Unit(p.bypB)) * 100.0f;
    case 27: return (f != nullptr ? f->baseAmount[2] : Unit(p.bypC)) * 100.0f;
    // Serves id 28, the one id left in the range the caller passes. The middle position means no
    // gain: 0.5 gives 0, 0.75 gives 15, and the ends give -30 and 30.
    default: return float(((f != nullptr ? f->GetOutputGainPosition() : double(Unit(p.gain))) - 0.5) * 60.0);
    }
}

ParameterValue Text(float number)
{
    char* text = ParameterTextBuffer();
    String::FormatValueWithKiloSuffix(number, text, ParameterTextCapacity);
    return ParameterValue::Text(text);
}

} // namespace

bool IsFilterParameter(int32_t id) { return FindRow(id) != nullptr; }

bool StoreFilterParameter(EffectSlot& slot, int32_t id, float native)
{
    const FilterRow* row = FindRow(id);
    // The type is the one in the block at this moment, so when both change, the filter type must
    // be written before the values that depend on it.
    if (row == nullptr || !row->accepts(slot.filter.type))
        return false;
    slot.filter.*row->field = native;
    return true;
}

ParameterValue ReadFilterParameter(const ParameterTargets& t, int32_t id, ValueForm form, int32_t subIndex)
{
    const FilterRow* row = FindRow(id);
    EffectSlot* slot = TargetInsertSlot(t);
    if (row == nullptr || slot == nullptr)
        return ParameterValue();
    FilterParams p;
    float displayNumber = 0.0f;
    {
        // The lock covers the checks, the copy and the module's number, so they belong to the same
        // state. It ends with this block; the text is formatted from the local copies.
        ParameterLockGuard guard(t.engine->GetEngineLock());
        if (slot->effectType != EffectFilter || !row->accepts(slot->filter.type))
            return ParameterValue();
        p = slot->filter;
        // The cast gives null when no module runs or it is of another class, and the number is
        // then worked out from the copied block.
        if (form == ValueForm::Display && id != CutoffId && id >= 18 && id <= 28)
            displayNumber = VersatileDisplayNumber(id, dynamic_cast<VersatileFilter*>(TargetInsertModule(t)), p);
    }
    // Native and normalized forms, and the display of resonance and equaliser ids, come from the
    // parameter table. What goes on from here is the display of the cutoff and of ids 18..28.
    if (form != ValueForm::Display || id == 16 || id >= 31)
        return ReadTableParameter(id, form, p.*row->field);
    if (id != CutoffId)
        return Text(displayNumber);
    // These types need no running module for the text: a cutoff of 0.42 shows as 42.
    if (ShowsCutoffAsPercentage(p.type))
        return Text(p.cutoff * 100.0f);
    Engine* engine = t.engine->GetEffectEngine();
    // The output section's filters are found by the address alone.
    int32_t group = t.address >= InstrumentRack::AddressLimit ? -1 : t.groupIndex;
    // Without an effect engine, or when it finds no suitable filter, the text shows the number 0.
    return Text(engine != nullptr ? engine->GetFilterCutoffFrequency(t.address, group, subIndex) : 0.0f);
}

void WriteFilterParameter(InstrumentWrite& write)
{
    EffectSlot* slot = write.targets.insertSlot;
    if (slot == nullptr) {
        write.changed = false;
        return;
    }
    ParameterLockGuard guard(write.targets.engine->GetEngineLock());
    // A type that does not take the id counts as no change.
    write.changed = StoreFilterParameter(*slot, write.id, write.value);
}

// Finds the running module of an insert slot and converts its cutoff to hertz; 0 stands for every
// failure along the way.
float Engine::GetFilterCutoffFrequency(int32_t address, int32_t group, int32_t slot)
{
    DspSlot* record = nullptr;
    // A group index of zero or more leads to the instrument lookup even for an output address.
    // That is why the reader above passes -1 for output addresses.
    if (group >= 0 || address < InstrumentRack::AddressLimit) {
        Instrument* instrument = rack.GetInstrument(address);
        if (instrument == nullptr)
            return 0.0f;
        if (group >= 0) {
            Group* g = group < instrument->GetGroupCount() ? instrument->GetGroup(group) : nullptr;
            if (g != nullptr && slot >= 0 && slot < Group::InsertSlotCount)
                record = &g->insertObjects[slot];
        } else if (slot >= 0 && slot < Instrument::EffectSlotCount) {
            record = &instrument->insertModules[slot];
        }
    } else if (EngineOutputChannel* output = rack.GetOutput(address - InstrumentRack::AddressLimit)) {
        if (slot >= 0 && slot < EngineOutputChannel::InsertCount)
            record = &output->modules[slot];
    }
    if (record == nullptr)
        return 0.0f;
    ParameterLockGuard guard(GetEngineLock());
    // Must come before the object is used, as the class id is read through it.
    if (!record->IsActive())
        return 0.0f;
    const int32_t classId = record->object->classId;
    // The class id tells kind and type apart, so equalisers, which are filters without a single
    // cutoff, end here with 0.
    if (ModuleCategoryOf(classId) != ModuleCategoryEffect || ModuleKindOf(classId) != EffectFilter ||
        !HasCutoff(ModuleSubtypeOf(classId)))
        return 0.0f;
    const auto* filter = dynamic_cast<const FilterDsp*>(record->object);
    if (filter == nullptr)
        return 0.0f;
    // Angle pi/2 stands for half the sample rate. At 48000 Hz an angle of pi/4 gives 0.5 times
    // 24000, which is 12000 Hz.
    return float(filter->angle * (2.0 / std::numbers::pi) * (filter->sampleRate * 0.5));
}

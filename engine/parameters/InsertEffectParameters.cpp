/*
 * Reads and writes one float of an insert slot's effect block, picked by a table that ties each id
 * to an effect type and a field. A read finds the row and the slot, then checks the effect type
 * and copies the value under the engine lock, and formats it once the lock is released. A write
 * takes the same lock and hands the value to the store, which looks at no effect type. Display
 * text takes a detour for four ids whose wording or limits the shared parameter table does not
 * cover.
 */
#include "engine/parameters/InsertEffectParameters.h"

#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/parameters/ParameterFields.h"
#include "gp/src/Text/String.h"

#include <cstdio>

namespace {

constexpr int32_t BitsId = 47;
constexpr int32_t DownSampleId = 48;
constexpr int32_t SpreadId = 53;
constexpr int32_t RatioId = 63;

// One accessor serves both directions because it returns a reference: a read copies through it, a
// store assigns through it. The lambdas capture nothing, so they convert to plain function
// pointers and the table can be constexpr.
struct InsertEffectRow {
    int32_t id;
    int32_t effectType;
    float& (*field)(EffectSlot&);
};

// The ids have gaps (45, 46, 51 and others), so a row is found by comparing ids and not by its
// position.
constexpr InsertEffectRow Rows[] = {
    {43, EffectDistortion, [](EffectSlot& s) -> float& { return s.distortion.drive; }},
    {44, EffectDistortion, [](EffectSlot& s) -> float& { return s.distortion.damping; }},
    {47, EffectLoFi, [](EffectSlot& s) -> float& { return s.loFi.bits; }},
    {48, EffectLoFi, [](EffectSlot& s) -> float& { return s.loFi.downSample; }},
    {49, EffectLoFi, [](EffectSlot& s) -> float& { return s.loFi.noiseLevel; }},
    {50, EffectLoFi, [](EffectSlot& s) -> float& { return s.loFi.noiseColor; }},
    {53, EffectStereoModeller, [](EffectSlot& s) -> float& { return s.stereo.spread; }},
    {54, EffectStereoModeller, [](EffectSlot& s) -> float& { return s.stereo.pan; }},
    {57, EffectSaturation, [](EffectSlot& s) -> float& { return s.shaper.shape; }},
    {60, EffectCompressor, [](EffectSlot& s) -> float& { return s.compressor.attack; }},
    {61, EffectCompressor, [](EffectSlot& s) -> float& { return s.compressor.release; }},
    {62, EffectCompressor, [](EffectSlot& s) -> float& { return s.compressor.threshold; }},
    {63, EffectCompressor, [](EffectSlot& s) -> float& { return s.compressor.ratio; }},
    {66, EffectLimiter, [](EffectSlot& s) -> float& { return s.limiter.inGain; }},
    {67, EffectLimiter, [](EffectSlot& s) -> float& { return s.limiter.rlsTime; }},
    {70, EffectSurroundPanner, [](EffectSlot& s) -> float& { return s.surroundPanner.offsetDistance; }},
    {71, EffectSurroundPanner, [](EffectSlot& s) -> float& { return s.surroundPanner.offsetAzimuth; }},
    {72, EffectSurroundPanner, [](EffectSlot& s) -> float& { return s.surroundPanner.offsetX; }},
    {73, EffectSurroundPanner, [](EffectSlot& s) -> float& { return s.surroundPanner.offsetY; }},
    {74, EffectSurroundPanner, [](EffectSlot& s) -> float& { return s.surroundPanner.lfeVolume; }},
    {75, EffectSurroundPanner, [](EffectSlot& s) -> float& { return s.surroundPanner.size; }},
    {76, EffectSurroundPanner, [](EffectSlot& s) -> float& { return s.surroundPanner.divergence; }},
};

// A null result means that the id belongs to none of these effects; the callers test for it before
// they touch a field.
const InsertEffectRow* FindRow(int32_t id)
{
    for (const InsertEffectRow& row : Rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

ParameterValue Word(const char* word)
{
    // The text goes into the shared display buffer; snprintf cuts it to the capacity and always
    // terminates it.
    char* text = ParameterTextBuffer();
    std::snprintf(text, ParameterTextCapacity, "%s", word);
    return ParameterValue::Text(text);
}

ParameterValue Off() { return Word("off"); }

// The display texts that do not follow the row's conversion alone.
ParameterValue DisplayText(const ParameterTargets& t, int32_t id, float v)
{
    switch (id) {
    case BitsId:
        // Anything under a sixteenth is shown as a sixteenth: 0.05 * 16 = 0.8 is below 1, so
        // 0.0625 is formatted, while 0.5 is formatted as it is.
        if (v * 16.0f < 1.0f)
            return ReadTableParameter(id, ValueForm::Display, 0.0625f);
        return v >= 0.9999f ? Off() : ReadTableParameter(id, ValueForm::Display, v);
    case DownSampleId: {
        const float rate = t.engine->GetSampleRate();
        // Raises only the local copy to a floor of 50 / rate; the slot keeps its value. At a rate
        // of 44100, a value of 0.001 gives 44.1, so about 0.00113 is shown.
        if (v * rate < 50.0f)
            v = 50.0f / rate;
        return v >= 0.9999f ? Off() : ReadTableParameter(id, ValueForm::Display, v);
    }
    case SpreadId:
        // The threshold lies just above -1, so a value that misses -1 by a rounding error still
        // reads as the word.
        if (v < -0.999f)
            return Word("mono");
        return ReadTableParameter(id, ValueForm::Display, v);
    case RatioId: {
        char* text = ParameterTextBuffer();
        // The field holds the reciprocal of what is shown: 0.25 is displayed as 4.
        String::FormatValueWithKiloSuffix(1.0f / v, text, ParameterTextCapacity);
        return ParameterValue::Text(text);
    }
    default:
        return ReadTableParameter(id, ValueForm::Display, v);
    }
}

} // namespace

bool IsInsertEffectParameter(int32_t id) { return FindRow(id) != nullptr; }

void StoreInsertEffectParameter(EffectSlot& slot, int32_t id, float native)
{
    const InsertEffectRow* row = FindRow(id);
    if (row == nullptr)
        return;
    // A reference into the slot, so the resets below change the stored value itself. Both limits
    // are exclusive: exactly 15 and exactly 15999 are kept.
    float& field = row->field(slot);
    field = native;
    if (id == BitsId && field > 15.0f)
        field = 0.0f;
    if (id == DownSampleId && native > 15999.0f)
        field = 0.0f;
}

ParameterValue ReadInsertEffectParameter(const ParameterTargets& t, int32_t id, ValueForm form)
{
    const InsertEffectRow* row = FindRow(id);
    EffectSlot* slot = TargetInsertSlot(t);
    if (row == nullptr || slot == nullptr)
        return ParameterValue();
    float v = 0.0f;
    {
        // The type check and the copy share one lock, so an effect change made under that lock
        // cannot fall between them. The block ends before the formatting, which needs only the
        // copy.
        ParameterLockGuard guard(t.engine->GetEngineLock());
        if (slot->effectType != row->effectType)
            return ParameterValue();
        v = row->field(*slot);
    }
    return form == ValueForm::Display ? DisplayText(t, id, v) : ReadTableParameter(id, form, v);
}

void WriteInsertEffectParameter(InstrumentWrite& write)
{
    EffectSlot* slot = write.targets.insertSlot;
    write.changed = slot != nullptr;
    if (slot == nullptr)
        return;
    // The store does not lock by itself, so the lock has to be taken here. The value is passed on
    // unconverted and must already be in native units.
    ParameterLockGuard guard(write.targets.engine->GetEngineLock());
    StoreInsertEffectParameter(*slot, write.id, write.value);
}

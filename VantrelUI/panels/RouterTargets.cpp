/*
 * Builds the list of menu entries a modulation assignment can be moved to, chosen by the range its
 * current tag falls in. ListRouterTargets tests the tag ranges in order and hands the list to one
 * helper, which looks at the send slots, the insert slot, the modulator or the group's playback
 * mode and appends pairs of text and tag. The helpers only append, so the order of their calls is
 * the order of the entries. A tag outside the tested ranges, an empty slot or a free modulator
 * leaves the list empty.
 */
#include "VantrelUI/panels/RouterTargets.h"

#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "engine/modules/ModulatorRecords.h"

#include <string>

namespace {

// A send level's tag is this value plus the slot index, so slot 3 has tag 62. The range up to 66
// holds eight tags, for the indexes 0 to 7.
constexpr int32_t FirstSendLevelTag = 59;
constexpr int32_t LastSendLevelTag = 66;
constexpr int32_t SampleStartTag = 70;

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

void Add(std::vector<RouterTarget>& list, std::initializer_list<RouterTarget> items)
{
    list.insert(list.end(), items);
}

// "<name> 1" .. "<name> n" with consecutive tags.
void AddNumbered(std::vector<RouterTarget>& list, const char* name, int32_t firstTag, int32_t count)
{
    // For "step", 97 and 16 this gives "step 1" with tag 97 up to "step 16" with tag 112.
    for (int32_t i = 0; i < count; ++i)
        list.push_back({std::string(name) + " " + std::to_string(i + 1), firstTag + i});
}

void AddSendLevels(std::vector<RouterTarget>& list, const Instrument& instrument)
{
    for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i) {
        const EffectSlot* slot = instrument.GetSendEffect(i);
        // A skipped slot still uses up its tag, because the tag comes from the slot index and not
        // from the place in the list: with only slots 0 and 2 filled, the tags are 59 and 61.
        if (slot == nullptr || slot->IsEmpty())
            continue;
        const char* name = GetModuleTypeName(slot->GetModuleClassId(), true);
        // The null test is needed because a std::string must not be built from a null pointer; a
        // nameless effect is listed as " send level".
        list.push_back({std::string(name != nullptr ? name : "") + " send level", FirstSendLevelTag + i});
    }
}

void AddFilterTargets(std::vector<RouterTarget>& list, int32_t subtype)
{
    // Subtypes 2 to 5 offer the cutoff alone, 6 to 19 the resonance too, and 19 adds its three
    // shifts.
    if (InRange(subtype, 2, 19)) {
        Add(list, {{"cutoff frequency", 23}});
        if (subtype >= 6)
            Add(list, {{"resonance", 24}});
        if (subtype == 19)
            Add(list, {{"cutoff shift", 34}, {"type shift", 35}, {"amount shift", 36}});
    } else if (subtype == 22) {
        Add(list, {{"frequency", 25}, {"bandwidth", 26}, {"gain", 27}});
    } else {
        // Two bands are the fallback for every other subtype; 24 adds a third. Tags 25 to 27 are
        // the first band's here and the single band's for subtype 22.
        Add(list, {{"frequency 1", 25}, {"bandwidth 1", 26}, {"gain 1", 27}, {"frequency 2", 28},
                   {"bandwidth 2", 29}, {"gain 2", 30}});
        if (subtype == 24)
            Add(list, {{"frequency 3", 31}, {"bandwidth 3", 32}, {"gain 3", 33}});
    }
}

void AddEffectTargets(std::vector<RouterTarget>& list, const EffectSlot* slot)
{
    // A null slot is read as an empty one, so the filter case can dereference slot.
    switch (slot != nullptr ? slot->effectType : EffectEmpty) {
    case EffectSurroundPanner:
        Add(list, {{"distance", 53}, {"angle", 54}, {"X shift", 55}, {"Y shift", 56}});
        break;
    case EffectDistortion: Add(list, {{"drive", 39}}); break;
    case EffectStereoModeller: Add(list, {{"spread", 42}}); break;
    case EffectSaturation: Add(list, {{"saturation", 45}}); break;
    case EffectLoFi:
        Add(list, {{"bit reduction", 48}, {"sample-rate reduction", 49}, {"noise level", 50}});
        break;
    case EffectFilter: AddFilterTargets(list, slot->filter.type); break;
    default: break;
    }
}

void AddModulatorTargets(std::vector<RouterTarget>& list, const IntMod* modulator)
{
    // The array behind the list lives as long as this variable, so both cases below can pass it
    // on.
    const std::initializer_list<RouterTarget> rate = {{"frequency", 18}, {"intensity", 17}, {"intensity (add)", 16}};
    switch (modulator != nullptr ? modulator->kind : IntModFree) {
    case IntModLfo:
        Add(list, rate);
        if (modulator->lfo.type == 1 || modulator->lfo.type == 5)
            Add(list, {{"pulsewidth", 19}});
        break;
    case IntModStepModulator:
        Add(list, rate);
        AddNumbered(list, "step", 97, 16);
        break;
    case IntModEnvelope:
        switch (modulator->envelope.type) {
        case EnvelopeAhdsr:
            Add(list, {{"attack", 73}, {"hold", 74}, {"decay", 75}, {"sustain", 76}, {"release", 77}});
            break;
        case EnvelopeDbd: Add(list, {{"decay 1", 78}, {"break", 79}, {"decay 2", 80}}); break;
        case EnvelopeFlexible:
            AddNumbered(list, "level", 81, 8);
            AddNumbered(list, "time", 89, 8);
            break;
        // Returning instead of breaking keeps the two intensity entries after the inner switch
        // from an envelope of unknown type.
        default: return;
        }
        Add(list, {{"intensity (add)", 16}, {"intensity", 17}});
        break;
    default: break;
    }
}

void AddSourceTargets(std::vector<RouterTarget>& list, const Group& group, bool sampleStart)
{
    const int32_t mode = group.playbackMode.type;
    Add(list, {{"pitch", 6}});
    if (mode == 1 || mode == 2 || mode == 5)
        Add(list, {{"speed", 12}});
    if (mode == 0)
        Add(list, {{"loop start", 7}, {"loop length", 8}});
    else if (mode == 1)
        Add(list, {{"formant shift", 10}});
    else if (mode == 2)
        Add(list, {{"grain size", 11}});
    // In mode 3 the entry stays in the list under the same tag and only its text differs.
    if (sampleStart)
        list.push_back({mode == 3 ? "sample start (disabled)" : "sample start", SampleStartTag});
}

} // namespace

std::vector<RouterTarget> ListRouterTargets(const Instrument& instrument, const Group& group, int32_t tag,
                                            int32_t module, bool sampleStart)
{
    std::vector<RouterTarget> list;
    // This test has to come before the next one: 59 to 66 lies inside 22 to 67, so a send level
    // tag such as 60 would otherwise get the targets of an insert effect. The module index plays
    // no part here or for the source's targets.
    if (InRange(tag, FirstSendLevelTag, LastSendLevelTag))
        AddSendLevels(list, instrument);
    else if (InRange(tag, 22, 67))
        AddEffectTargets(list, group.GetInsertEffect(module));
    else if (InRange(tag, 16, 19) || tag >= 73)
        AddModulatorTargets(list, group.GetIntMod(module));
    else if (InRange(tag, 6, 13) || tag == 70 || tag == 71)
        AddSourceTargets(list, group, sampleStart);
    else if (tag == 2 || tag == 3)
        Add(list, {{"volume", 2}, {"pan", 3}});
    return list;
}

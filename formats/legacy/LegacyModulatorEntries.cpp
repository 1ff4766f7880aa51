/*
 * Turns lists of name and value pairs into internal modulator records and external modulator
 * tables. For an internal modulator the common keys are read first, then the kind's name picks a
 * block reader, and the subtype decides which keys that block takes. Each block has a key table
 * that binds names to fields and is built once, at first use. Records are reused, so a field
 * without a key keeps its former value unless a reader sets it beforehand; hence subtypes and
 * note-value defaults are set before the pairs are applied.
 */
#include "formats/legacy/LegacyModulatorEntries.h"

#include "engine/modules/ModulatorParams.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/legacy/LegacyKeyTable.h"
#include "formats/legacy/LegacyRecordEntries.h"
#include "formats/elements/ModulatorElements.h"
#include "formats/xml/XmlTempoSync.h"
#include "formats/xml/XmlValues.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// The number of a name among the kind's names, or -1 (also for an element
// without the name or attribute).
template <std::size_t N>
int32_t NameIndex(const char* const (&names)[N], const char* text)
{
    // A missing name or attribute arrives as null and counts as not found.
    return text != nullptr ? FindXmlName(names, text) : -1;
}

// Sets the field to the name's number when the text is one of the names.
template <std::size_t N>
void SetFromName(int32_t& field, const char* const (&names)[N], const char* text)
{
    // With an unknown or missing name the former subtype stays, and the caller goes on to choose
    // its keys by it.
    if (int32_t index = NameIndex(names, text); index >= 0)
        field = index;
}

// The position is the kind number that ReadLegacy switches on, so the order must match the IntMod
// kinds: "Arpegg" is 3 and leads to the step modulator.
constexpr const char* KindNames[] = {"", "LFO", "Envelope", "Arpegg", "EnvFollow", "Glide", "XSync"};
constexpr int32_t LfoMulti = 5;

const XmlKeyTable<IntMod>& IntModKeys()
{
    using M = IntMod;
    // Keys shared by the kinds. "modIdx" is kept out, so that an element of another kind cannot
    // set it.
    static const XmlKeyTable<IntMod> keys({
        {"noteValue_frequency", &NoteValueKey<&M::noteValue_frequency>},
        {"frequency", &RealKey<&M::frequency>},
        {"pulseWidth", &RealKey<&M::pulseWidth>},
        {"retrigger", &BoolKey<&M::retrigger>},
        {"bypass", &BoolKey<&M::bypass>},
    });
    return keys;
}

bool ReadModIdx(IntMod& mod, int32_t, const char* value)
{
    mod.modIdx = ParseXmlIndex(value);
    return true;
}

const XmlKeyTable<IntMod>& XSyncKeys()
{
    static const XmlKeyTable<IntMod> keys({{"modIdx", &ReadModIdx}});
    return keys;
}

const XmlKeyTable<GlideParams>& GlideKeys()
{
    using P = GlideParams;
    static const XmlKeyTable<GlideParams> keys({
        {"coef", &RealKey<&P::coef>},
        {"notevalue_coef", &NoteValueKey<&P::notevalue_coef>},
    });
    return keys;
}

// The waveform levels belong to the multi waveform alone.
template <auto Member>
bool MultiLevelKey(LfoParams& lfo, int32_t, const char* value)
{
    // Relies on the type being set before the pairs are applied, as ReadLegacy for the LFO does.
    // For other waveforms the level stays untouched.
    if (lfo.type != LfoMulti)
        return false;
    StoreXmlReal(lfo.*Member, value);
    return true;
}

const XmlKeyTable<LfoParams>& LfoKeys()
{
    using P = LfoParams;
    static const XmlKeyTable<LfoParams> keys({
        {"noteValue_delay", &NoteValueKey<&P::noteValue_delay>},
        {"delay", &RealKey<&P::delay>},
        {"levelSine", &MultiLevelKey<&P::levelSine>},
        {"levelRectangle", &MultiLevelKey<&P::levelRectangle>},
        {"levelTriangle", &MultiLevelKey<&P::levelTriangle>},
        {"levelSawtooth", &MultiLevelKey<&P::levelSawtooth>},
        {"levelRandom", &MultiLevelKey<&P::levelRandom>},
    });
    return keys;
}

// Each envelope type reads its own keys.
const XmlKeyTable<EnvelopeParams>& AhdsrKeys()
{
    using P = EnvelopeParams;
    static const XmlKeyTable<EnvelopeParams> keys({
        {"atkCurving", &RealKey<&P::atkCurving>},
        {"attack", &RealKey<&P::attack>},
        {"decay", &RealKey<&P::decay>},
        {"hold", &RealKey<&P::hold>},
        {"release", &RealKey<&P::release>},
        {"sustain", &RealKey<&P::sustain>},
        {"notevalue_attack", &NoteValueKey<&P::notevalue_attack>},
        {"notevalue_decay", &NoteValueKey<&P::notevalue_decay>},
        {"notevalue_hold", &NoteValueKey<&P::notevalue_hold>},
        {"notevalue_release", &NoteValueKey<&P::notevalue_release>},
    });
    return keys;
}

const XmlKeyTable<EnvelopeParams>& FlexibleKeys()
{
    using P = EnvelopeParams;
    // The lambda runs once, when the static is first initialised, because the stage keys have to
    // be generated.
    static const XmlKeyTable<EnvelopeParams> keys([] {
        std::vector<XmlKeyTable<EnvelopeParams>::Key> list = {
            {"releaseEnd", &IntegerKey<&P::releaseEnd>},
            {"loopStart", &IntegerKey<&P::loopStart>},
            {"loopEnd", &IntegerKey<&P::loopEnd>},
            {"notevalue_grid", &NoteValueKey<&P::notevalue_grid>},
        };
        // The index i stored with each key tells the shared StageKey handler which array element
        // to write.
        for (int i = 0; i < P::StageCount; ++i) {
            list.push_back({Numbered("time", i), &StageKey<&P::time>, i});
            list.push_back({Numbered("level", i), &StageKey<&P::level>, i});
            list.push_back({Numbered("slope", i), &StageKey<&P::slope>, i});
        }
        return list;
    }());
    return keys;
}

const XmlKeyTable<EnvelopeParams>& DbdKeys()
{
    using P = EnvelopeParams;
    // The member is called dbd_break because break is a reserved word in C++; the key in the file
    // is plain "break".
    static const XmlKeyTable<EnvelopeParams> keys({
        {"decay1", &RealKey<&P::decay1>},
        {"break", &RealKey<&P::dbd_break>},
        {"decay2", &RealKey<&P::decay2>},
        {"notevalue_decay1", &NoteValueKey<&P::notevalue_decay1>},
        {"notevalue_decay2", &NoteValueKey<&P::notevalue_decay2>},
    });
    return keys;
}

const XmlKeyTable<StepModParams>& StepKeys()
{
    using P = StepModParams;
    static const XmlKeyTable<StepModParams> keys([] {
        std::vector<XmlKeyTable<StepModParams>::Key> list = {
            {"numSteps", &IntegerKey<&P::numSteps>},
            {"singleTrigger", &BoolKey<&P::singleTrigger>},
        };
        // One key for each step, with i as the element of steps that it fills.
        for (int i = 0; i < P::StepCount; ++i)
            list.push_back({Numbered("step_", i), &StageKey<&P::steps>, i});
        return list;
    }());
    return keys;
}

// Only the first follower type adapts its speed.
bool ReadAdaptionSpeed(EnvFollowParams& follower, int32_t, const char* value)
{
    // Needs the follower's type set first, like the LFO's waveform levels.
    if (follower.type != 0)
        return false;
    StoreXmlReal(follower.adaptionSpeed, value);
    return true;
}

const XmlKeyTable<EnvFollowParams>& FollowerKeys()
{
    using P = EnvFollowParams;
    static const XmlKeyTable<EnvFollowParams> keys({
        {"attack", &RealKey<&P::attack>},
        {"decay", &RealKey<&P::decay>},
        {"gain", &RealKey<&P::gain>},
        {"adaptionSpeed", &ReadAdaptionSpeed},
    });
    return keys;
}

void ReadGlide(GlideParams& glide, const LegacyEntry* list, const char* typeText)
{
    SetFromName(glide.type, GlideTypeNames, typeText);
    // Must precede the pairs, or it would wipe a note value just read.
    glide.notevalue_coef.SetDefaults(true);
    ApplyLegacyEntries(GlideKeys(), glide, list);
}

} // namespace

// The same list is passed over more than once: for targets, for the common keys and for the kind's
// own keys. Each pass takes the names it knows, so the two levels of pairs can stay joined in one
// list.
void ReadLegacy(IntMod& mod, const LegacyEntry* list, const char* kindName, const char* typeText,
                uint16_t elementVersion, uint16_t kindVersion)
{
    // Set before IntModKeys is applied, which may store a note value here.
    mod.noteValue_frequency.SetDefaults(true);
    mod.version = elementVersion;
    ReadLegacyTargets(mod.targets, mod.targetCount, list);
    // A list without "bypass" means not bypassed, whatever the reused record held.
    mod.bypass = 0;
    ApplyLegacyEntries(IntModKeys(), mod, list);
    // NameIndex gives -1 for an unknown name, which becomes kind 0; the switch then reads no
    // block.
    mod.kind = std::max(NameIndex(KindNames, kindName), 0);
    switch (mod.kind) {
    case IntModLfo:
        ReadLegacy(mod.lfo, list, typeText);
        break;
    case IntModEnvelope:
        ReadLegacy(mod.envelope, list, typeText);
        break;
    case IntModStepModulator:
        ReadLegacy(mod.arpegg, list, typeText, kindVersion);
        break;
    case IntModEnvelopeFollower:
        ReadLegacy(mod.envFollow, list, typeText);
        break;
    case IntModGlide:
        ReadGlide(mod.glide, list, typeText);
        break;
    case IntModLegacyXSync:
        // The record is reused: without its own index it must not act on
        // the slot a former record named.
        mod.modIdx = -1;
        ApplyLegacyEntries(XSyncKeys(), mod, list);
        break;
    default:
        break;
    }
    mod.legacyVolumeEnvBehaviour = 1;
    // Comes after the switch because the name is derived from the kind.
    mod.UpdateName();
}

void ReadLegacy(LfoParams& lfo, const LegacyEntry* list, const char* typeText)
{
    // First of all, since MultiLevelKey looks at the type while the pairs are applied.
    SetFromName(lfo.type, LfoTypeNames, typeText);
    lfo.noteValue_delay.SetDefaults(true);
    ApplyLegacyEntries(LfoKeys(), lfo, list);
}

void ReadLegacy(EnvelopeParams& envelope, const LegacyEntry* list, const char* typeText)
{
    SetFromName(envelope.type, EnvelopeTypeNames, typeText);
    // All the stage times get their defaults, not just those of the current type, so no sync
    // setting of a former envelope survives in a field this type has no key for.
    for (TempoSync* sync : {&envelope.notevalue_attack, &envelope.notevalue_hold, &envelope.notevalue_decay,
                            &envelope.notevalue_release, &envelope.notevalue_decay1, &envelope.notevalue_decay2})
        sync->SetDefaults(true);
    envelope.notevalue_grid.SetDefaults(false);
    // Only the current type's table is applied; a "decay1" in an AHDSR envelope's list is ignored.
    switch (envelope.type) {
    case EnvelopeAhdsr:
        ApplyLegacyEntries(AhdsrKeys(), envelope, list);
        break;
    case EnvelopeFlexible:
        ApplyLegacyEntries(FlexibleKeys(), envelope, list);
        break;
    case EnvelopeDbd:
        ApplyLegacyEntries(DbdKeys(), envelope, list);
        break;
    default:
        break;
    }
}

void ReadLegacy(StepModParams& steps, const LegacyEntry* list, const char* typeText, uint16_t kindVersion)
{
    steps.version = kindVersion;
    SetFromName(steps.type, StepModTypeNames, typeText);
    // Other types get just their version and type; the steps already in the record stay.
    if (steps.type != 0)
        return;
    ApplyLegacyEntries(StepKeys(), steps, list);
}

void ReadLegacy(EnvFollowParams& follower, const LegacyEntry* list, const char* typeText)
{
    SetFromName(follower.type, EnvFollowTypeNames, typeText);
    ApplyLegacyEntries(FollowerKeys(), follower, list);
}

// The modulator's source must be set before the call, as the last step depends on it. Without a
// readable point the table is still switched on with no nodes marked, its old values stay but for
// that last step, and 0 is returned.
int32_t ReadLegacyModTable(ExtMod& mod, const LegacyEntry* list)
{
    mod.useModTable = 1;
    mod.modTableValid = 1;
    // One bit for each point. Bits left from an earlier table would mark filled points as nodes.
    std::fill(std::begin(mod.modTableNodes), std::end(mod.modTableNodes), 0u);
    int32_t taken = 0, previous = -1;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        int32_t i;
        if (!ParseModTablePoint(name, i))
            return;
        // A value that is no finite float is no point.
        float point = std::numeric_limits<float>::quiet_NaN();
        StoreXmlReal(point, value);
        // Only NaN differs from itself, so this is true when the preset NaN was not replaced by a
        // number.
        if (point != point)
            return;
        mod.modTable[i] = point;
        // Point 37 is bit 5 of word 1.
        mod.modTableNodes[i / 32] |= 1u << (i % 32);
        // Fills only when the new point lies at least two above the last one read. With t10 = 0
        // and t14 = 1 the step is 0.25, and points 11 to 13 become 0.25, 0.5 and 0.75. A repeated
        // point overwrites its value, and a lower one starts a new stretch without filling.
        if (previous >= 0 && previous < i - 1) {
            const float start = mod.modTable[previous];
            const float step = (point - start) / float(i - previous);
            for (int32_t k = previous + 1; k < i; ++k)
                mod.modTable[k] = start + float(k - previous) * step;
        }
        previous = i;
        ++taken;
    });
    // Done after the filling, because clamping first would bend the lines: from t0 = -1 to t4 = 1
    // the points become 0, 0, 0, 0.5, 1, whereas clamped nodes would give 0, 0.25, 0.5, 0.75, 1.
    // It covers the whole table, including points the list did not name.
    if (mod.source != ExtModSourcePitchBend && mod.source != ExtModSourceKeyPos)
        for (float& point : mod.modTable)
            point = std::max(point, 0.0f);
    return taken;
}

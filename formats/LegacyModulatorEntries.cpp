/*
 * Fills modulator records from the name and value pairs of older patch elements. The reader for
 * IntMod takes the shared fields and the targets, turns the kind name into a number and hands the
 * same list on to the reader of that kind, so each walk picks out its own keys and passes over the
 * rest. Records are written in place: a key the list lacks leaves the field as it was, unless the
 * reader resets it first. ReadLegacyModTable stands apart from this path; it fills the table of an
 * ExtMod, whose source must already be set.
 */
#include "formats/LegacyModulatorEntries.h"

#include "engine/ModulatorParams.h"
#include "engine/ModulatorRecords.h"
#include "formats/LegacyRecordEntries.h"
#include "formats/ModulatorElements.h"
#include "formats/XmlValues.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// The number of a name among the kind's names, or -1 (also for an element
// without the name or attribute).
template <std::size_t N>
int32_t NameIndex(const char* const (&names)[N], const char* text)
{
    // Checked before the search because Is hands the text straight to strcmp, which must not be
    // given null.
    if (text == nullptr)
        return -1;
    const auto found = std::find_if(std::begin(names), std::end(names),
                                    [text](const char* name) { return Is(text, name); });
    // The distance from the start of the table is the number: "Envelope" in KindNames gives 2.
    // Reordering a table therefore changes what is stored in the records.
    return found == std::end(names) ? -1 : int32_t(found - std::begin(names));
}

// Sets the field to the name's number when the text is one of the names.
template <std::size_t N>
void SetFromName(int32_t& field, const char* const (&names)[N], const char* text)
{
    // An unknown or missing text leaves the field alone, so the value the record already held
    // stays in force.
    if (int32_t index = NameIndex(names, text); index >= 0)
        field = index;
}

// A note value switches sync on only when it is more than a rounding error.
constexpr double NoteValueThreshold = 1e-9;

// Stores the value and derives the switch from it: 0.25 is kept with sync on, while 0 or a
// negative number is kept with sync off. Text that does not parse changes neither field, so the
// defaults set by the caller remain.
void StoreNoteValue(TempoSync& sync, const char* value)
{
    double noteValue = 0.0;
    // The value is parsed as a double and narrowed below; one too large for a float is dropped
    // first, since converting it would be undefined.
    if (!ParseXmlReal(value, noteValue) || std::fabs(noteValue) > double(FLT_MAX))
        return;
    sync.noteValue = float(noteValue);
    sync.enabled = noteValue > NoteValueThreshold ? 1 : 0;
}

// The number n of a key written as the prefix and n in decimal without
// leading zeros, n below count; false for any other name.
bool NumberedKey(const char* name, const char* prefix, int32_t count, int32_t& n)
{
    const std::size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0)
        return false;
    const char* digits = name + length;
    // At least one digit is required, and a leading zero is allowed only as the whole number:
    // "time0" passes, "time" and "time01" do not.
    if (digits[0] < '0' || digits[0] > '9' || (digits[0] == '0' && digits[1] != '\0'))
        return false;
    int32_t value = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
        // Tested after each digit, not at the end, so a long run of digits stops before the value
        // can overflow. With a count of 32, "31" passes and "320" is refused at its second digit,
        // when the value has reached 32.
        if (value >= count)
            return false;
    }
    // Written on success only; callers declare n without a value and may read it only after a true
    // result.
    n = value;
    return true;
}

// The position of a name is the number stored in mod.kind and compared with the IntMod kinds in
// the switch, so the order must match theirs. The empty name holds place 0 for no kind.
constexpr const char* KindNames[] = {"", "LFO", "Envelope", "Arpegg", "EnvFollow", "Glide", "XSync"};
constexpr const char* LfoWaveforms[] = {"sine", "rectangle", "triangle", "sawtooth", "random", "multi"};
// The place of "multi" in LfoWaveforms; the two must change together.
constexpr int32_t LfoMulti = 5;
constexpr const char* EnvelopeTypes[] = {"ahdsr", "zf3", "dbd"};
constexpr const char* StepTypes[] = {"_32step"};
constexpr const char* FollowerTypes[] = {"typeA", "typeB"};
constexpr const char* GlideModes[] = {"speed", "time"};

// Unlike the LFO and envelope readers, this one takes the same keys for either mode.
void ReadGlide(GlideParams& glide, const LegacyEntry* list, const char* typeText)
{
    SetFromName(glide.type, GlideModes, typeText);
    // Reset ahead of the walk, so that a note value in the list overrides the defaults and a
    // missing one leaves them standing.
    glide.notevalue_coef.SetDefaults(true);
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "coef"))
            StoreXmlReal(glide.coef, value);
        else if (Is(name, "notevalue_coef"))
            StoreNoteValue(glide.notevalue_coef, value);
    });
}

} // namespace

// Reads one internal modulator from a flat list that mixes shared keys, target keys and the keys
// of its kind. The kind's own parameters are read last, by the overload or helper the switch
// selects, and only that kind's parameter block is touched.
void ReadLegacy(IntMod& mod, const LegacyEntry* list, const char* kindName, const char* typeText,
                uint16_t elementVersion, uint16_t kindVersion)
{
    mod.noteValue_frequency.SetDefaults(true);
    mod.version = elementVersion;
    // Walks the whole list by itself and sets the target count, even when the list names no
    // target.
    ReadLegacyTargets(mod.targets, mod.targetCount, list);
    // Cleared first because a list without the key must not inherit the bypass of the record's
    // earlier use.
    mod.bypass = 0;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "noteValue_frequency"))
            StoreNoteValue(mod.noteValue_frequency, value);
        else if (Is(name, "frequency"))
            StoreXmlReal(mod.frequency, value);
        else if (Is(name, "pulseWidth"))
            StoreXmlReal(mod.pulseWidth, value);
        else if (Is(name, "retrigger"))
            StoreXmlBool(mod.retrigger, value);
        else if (Is(name, "bypass"))
            StoreXmlBool(mod.bypass, value);
    });
    // An unknown or missing kind gives -1, raised here to 0, the kind without parameters. The
    // switch then reads nothing more, but the shared fields and targets are kept.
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
        ForEachLegacyPair(list, [&](const char* name, const char* value) {
            if (Is(name, "modIdx"))
                mod.modIdx = ParseXmlIndex(value);
        });
        break;
    default:
        break;
    }
    mod.legacyVolumeEnvBehaviour = 1;
    // Called at the end, when the kind, the targets and the parameters all have their new values.
    mod.UpdateName();
}

void ReadLegacy(LfoParams& lfo, const LegacyEntry* list, const char* typeText)
{
    // The type has to be settled before the walk, as it decides which keys count. When the text is
    // no known waveform, the type already in the record decides.
    SetFromName(lfo.type, LfoWaveforms, typeText);
    lfo.noteValue_delay.SetDefaults(true);
    // The level keys are taken for the multi waveform alone; for the others the lambda returns
    // before comparing them, and the stored levels stay unchanged.
    const bool multi = lfo.type == LfoMulti;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "noteValue_delay"))
            StoreNoteValue(lfo.noteValue_delay, value);
        else if (Is(name, "delay"))
            StoreXmlReal(lfo.delay, value);
        else if (!multi)
            return;
        else if (Is(name, "levelSine"))
            StoreXmlReal(lfo.levelSine, value);
        else if (Is(name, "levelRectangle"))
            StoreXmlReal(lfo.levelRectangle, value);
        else if (Is(name, "levelTriangle"))
            StoreXmlReal(lfo.levelTriangle, value);
        else if (Is(name, "levelSawtooth"))
            StoreXmlReal(lfo.levelSawtooth, value);
        else if (Is(name, "levelRandom"))
            StoreXmlReal(lfo.levelRandom, value);
    });
}

void ReadLegacy(EnvelopeParams& envelope, const LegacyEntry* list, const char* typeText)
{
    // Settled before the walk, because the switch inside it accepts only the keys of the current
    // envelope type. An "attack" key in a "dbd" list, for example, is passed over.
    SetFromName(envelope.type, EnvelopeTypes, typeText);
    // All the sync fields are reset, including those of the other envelope types, so nothing from
    // an earlier use of the record survives in them. The grid takes the other form of the
    // defaults.
    for (TempoSync* sync : {&envelope.notevalue_attack, &envelope.notevalue_hold, &envelope.notevalue_decay,
                            &envelope.notevalue_release, &envelope.notevalue_decay1, &envelope.notevalue_decay2})
        sync->SetDefaults(true);
    envelope.notevalue_grid.SetDefaults(false);
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        int32_t n;
        switch (envelope.type) {
        case EnvelopeAhdsr:
            if (Is(name, "atkCurving"))
                StoreXmlReal(envelope.atkCurving, value);
            else if (Is(name, "attack"))
                StoreXmlReal(envelope.attack, value);
            else if (Is(name, "decay"))
                StoreXmlReal(envelope.decay, value);
            else if (Is(name, "hold"))
                StoreXmlReal(envelope.hold, value);
            else if (Is(name, "release"))
                StoreXmlReal(envelope.release, value);
            else if (Is(name, "sustain"))
                StoreXmlReal(envelope.sustain, value);
            else if (Is(name, "notevalue_attack"))
                StoreNoteValue(envelope.notevalue_attack, value);
            else if (Is(name, "notevalue_decay"))
                StoreNoteValue(envelope.notevalue_decay, value);
            else if (Is(name, "notevalue_hold"))
                StoreNoteValue(envelope.notevalue_hold, value);
            else if (Is(name, "notevalue_release"))
                StoreNoteValue(envelope.notevalue_release, value);
            break;
        // Stage keys carry their index in the name: "level2" goes to level[2]. A number of
        // StageCount or more matches no key, which keeps the array writes in bounds.
        case EnvelopeFlexible:
            if (Is(name, "releaseEnd"))
                StoreXmlInteger(envelope.releaseEnd, value);
            else if (Is(name, "loopStart"))
                StoreXmlInteger(envelope.loopStart, value);
            else if (Is(name, "loopEnd"))
                StoreXmlInteger(envelope.loopEnd, value);
            else if (NumberedKey(name, "time", EnvelopeParams::StageCount, n))
                StoreXmlReal(envelope.time[n], value);
            else if (NumberedKey(name, "level", EnvelopeParams::StageCount, n))
                StoreXmlReal(envelope.level[n], value);
            else if (NumberedKey(name, "slope", EnvelopeParams::StageCount, n))
                StoreXmlReal(envelope.slope[n], value);
            else if (Is(name, "notevalue_grid"))
                StoreNoteValue(envelope.notevalue_grid, value);
            break;
        // The key "break" is a reserved word in C++, hence the field name dbd_break.
        case EnvelopeDbd:
            if (Is(name, "decay1"))
                StoreXmlReal(envelope.decay1, value);
            else if (Is(name, "break"))
                StoreXmlReal(envelope.dbd_break, value);
            else if (Is(name, "decay2"))
                StoreXmlReal(envelope.decay2, value);
            else if (Is(name, "notevalue_decay1"))
                StoreNoteValue(envelope.notevalue_decay1, value);
            else if (Is(name, "notevalue_decay2"))
                StoreNoteValue(envelope.notevalue_decay2, value);
            break;
        default:
            break;
        }
    });
}

void ReadLegacy(StepModParams& steps, const LegacyEntry* list, const char* typeText, uint16_t kindVersion)
{
    steps.version = kindVersion;
    SetFromName(steps.type, StepTypes, typeText);
    // StepTypes has a single name, so a recognised text always gives 0. Another number can only
    // have been in the record before; then just the version is updated and the steps are left
    // alone.
    if (steps.type != 0)
        return;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        int32_t n;
        if (Is(name, "numSteps"))
            StoreXmlInteger(steps.numSteps, value);
        else if (Is(name, "singleTrigger"))
            StoreXmlBool(steps.singleTrigger, value);
        else if (NumberedKey(name, "step_", StepModParams::StepCount, n))
            StoreXmlReal(steps.steps[n], value);
    });
}

void ReadLegacy(EnvFollowParams& follower, const LegacyEntry* list, const char* typeText)
{
    // Must come before the walk: adaptionSpeed is accepted for type 0, "typeA", and ignored for
    // "typeB".
    SetFromName(follower.type, FollowerTypes, typeText);
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "attack"))
            StoreXmlReal(follower.attack, value);
        else if (Is(name, "decay"))
            StoreXmlReal(follower.decay, value);
        else if (Is(name, "gain"))
            StoreXmlReal(follower.gain, value);
        else if (Is(name, "adaptionSpeed") && follower.type == 0)
            StoreXmlReal(follower.adaptionSpeed, value);
    });
}

// Rebuilds the table from a sparse list of points and returns how many pairs gave one, a repeated
// point counting again. Entries before the first point and after the last keep their former
// values, apart from the floor applied at the end.
int32_t ReadLegacyModTable(ExtMod& mod, const LegacyEntry* list)
{
    mod.useModTable = 1;
    mod.modTableValid = 1;
    std::fill(std::begin(mod.modTableNodes), std::end(mod.modTableNodes), 0u);
    int32_t taken = 0, previous = -1;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        int32_t i;
        if (!ParseModTablePoint(name, i))
            return;
        // A value that is no finite float is no point.
        float point = std::numeric_limits<float>::quiet_NaN();
        StoreXmlReal(point, value);
        if (point != point)
            return;
        mod.modTable[i] = point;
        // One bit per table entry marks the points that were given, as opposed to interpolated:
        // entry 37 is bit 5 of word 1.
        mod.modTableNodes[i / 32] |= 1u << (i % 32);
        // Fills the gap to the point read just before. With 0.0 at entry 0 and 1.0 at entry 4 the
        // step is 0.25, and entries 1 to 3 become 0.25, 0.5 and 0.75. A point that does not lie
        // further on than the previous one fills nothing, so the list is expected in ascending
        // order.
        if (previous >= 0 && previous < i - 1) {
            const float start = mod.modTable[previous];
            const float step = (point - start) / float(i - previous);
            for (int32_t k = previous + 1; k < i; ++k)
                mod.modTable[k] = start + float(k - previous) * step;
        }
        previous = i;
        ++taken;
    });
    // Pitch bend and key position may keep negative points; for other sources they are raised to
    // 0. This reads mod.source, so the source has to be stored before this function is called.
    if (mod.source != ExtModSourcePitchBend && mod.source != ExtModSourceKeyPos)
        for (float& point : mod.modTable)
            point = std::max(point, 0.0f);
    return taken;
}

/*
 * Turns module class ids into names and short codes, and tells which modulation target codes a
 * module takes. An id is split into category, kind and subtype; the category picks a table and the
 * kind or subtype indexes it, so a row's position is its meaning and rows must not be reordered.
 * An id that finds no row gives nullptr, except in the display names of internal modulators, which
 * fall back to a fixed text. The target questions are answered from number ranges, not from the
 * tables. Returned strings are literals: callers must not free them.
 */
#include "effects/base/ModuleNames.h"

#include "effects/base/ModuleClassId.h"

#include <iterator>

namespace {

// One table row. A row written as {} has three null pointers and holds the place of an index that
// names nothing; a null code beside real names means that the row itself supplies no code.
struct NameEntry {
    const char* longName;
    const char* shortName;
    const char* code;
};

const char* Pick(const NameEntry& entry, bool shortName) { return shortName ? entry.shortName : entry.longName; }

template <typename Table>
const NameEntry* Find(const Table& table, int32_t index)
{
    // The bound comes from the array type, so a longer table needs no change here. The longName
    // test makes a gap look like an index past the end: effect kinds 12 (an empty row) and 21 (one
    // past the last) both give nullptr.
    if (index < 0 || index >= int32_t(std::size(table)) || table[index].longName == nullptr)
        return nullptr;
    return &table[index];
}

// By effect type (category 4 kind).
const NameEntry EffectTypes[] = {
    {},
    {},
    {"Compressor", "Compr.", "cp"},
    {"Limiter", "Lim.", "lim"},
    {"Inverter", "Inv.", "iv"},
    {"Surround Panner", "Sr.Pan.", "sp"},
    {"Saturation", "Satr.", "sa"},
    {"Filter", "Filter", nullptr},
    {"Lo-Fi", "Lo-Fi", "lf"},
    {"Stereo Modeller", "Stereo", "st"},
    {"Distortion", "Dist.", "dt"},
    {"Send Levels", "Sends", "sl"},
    {},
    {},
    {"Phaser", "Phaser", "ph"},
    {"Flanger", "Flanger", "fl"},
    {"Chorus", "Chorus", "ch"},
    {"Reverb", "Reverb", "rv"},
    {"Delay", "Delay", "dl"},
    {"Convolution", "Conv.", "cv"},
    {"Gainer", "Gainer", "gn"},
};

// By filter type (subtype of the filter effect).
const NameEntry FilterTypes[] = {
    {},
    {},
    {"1-pole LP", "LP 1", "l1"},
    {"1-pole HP", "HP 1", "h1"},
    {"2-pole BP", "BP 2", "b2"},
    {},
    {"2-pole LP", "LP 2", "l2"},
    {"2-pole HP", "HP 2", "h2"},
    {"4-pole LP", "LP 4", "l4"},
    {"4-pole HP", "HP 4", "h4"},
    {"4-pole BP", "BP 4", "b4"},
    {"4-pole BR", "BR 4", "r4"},
    {"6-pole LP", "LP 6", "l6"},
    {"phaser", "phs.", "pf"},
    {"vowel A", "vow.A", "vA"},
    {"vowel B", "vow.B", "vB"},
    {"quorvel", "quorvel", "qv"},
    {"4-stage ladder", "ladder", "ld"},
    {},
    {"3x2 versatile", "3x2", "32"},
    {},
    {},
    {"1-band EQ", "EQ 1", "e1"},
    {"2-band EQ", "EQ 2", "e2"},
    {"3-band EQ", "EQ 3", "e3"},
};

// By internal modulator kind (category 1).
const NameEntry IntModKinds[] = {
    {},
    {"LFO", "LFO", nullptr},
    {"Envelope", "Env.", nullptr},
    {"Step Modulator", "Step", nullptr},
    {"Envelope Follower", "Env Flw.", nullptr},
    {"Glide", "Glide", nullptr},
};

// In the same order as LfoDisplayNames; LfoRectangle and LfoMulti are positions in this order too,
// so a change here must be made in all three.
const NameEntry LfoWaveforms[] = {
    {"sine", "sine", nullptr},         {"rectangle", "rect.", nullptr}, {"triangle", "tri.", nullptr},
    {"sawtooth", "saw.", nullptr},     {"random", "rand.", nullptr},    {"multi", "multi", nullptr},
};

// Indexed by the values of EnvelopeShape, as is EnvelopeDisplayNames.
const NameEntry EnvelopeKinds[] = {
    {"AHDSR", "AHDSR", nullptr},
    {"flexible", "flex.", nullptr},
    {"DBD", "DBD", nullptr},
};

const NameEntry ExternalKind = {"External", "Ext.", nullptr};

// By external source (category 2 subtype).
const NameEntry ExternalSources[] = {
    {},
    {"pitch bend", "pitch.", nullptr},
    {"poly. aftertouch", "p.aft.", nullptr},
    {"mono. aftertouch", "m.aft.", nullptr},
    {"midi CC", "CC", nullptr},
    {},
    {"key position", "key.pos.", nullptr},
    {"velocity", "velo.", nullptr},
    {"release velocity", "r.velo.", nullptr},
    {"rls. trig. counter", "r.count.", nullptr},
};

// Display names of internal modulators by kind, then by subtype.
const char* const LfoDisplayNames[] = {"LFO (sine)",     "LFO (rectangle)", "LFO (triangle)",
                                       "LFO (sawtooth)", "LFO (random)",    "LFO (multi)"};
const char* const EnvelopeDisplayNames[] = {"envelope (ahdsr)", "envelope (flex.)", "envelope (dbd)"};
const char* const DefaultIntModName = "Internal Mod.";

// The one kind of category 2.
constexpr int32_t ExternalKindValue = 1;

constexpr int32_t LfoRectangle = 1;
constexpr int32_t LfoMulti = 5;

// The row for an id's subtype, or nullptr where the kind has no named subtypes. For example
// 0x040706 splits into category 4, kind 7, subtype 6 and finds "2-pole LP". The id -1 yields
// category 255 and ends in the default case.
const NameEntry* FindSubtype(int32_t classId)
{
    int32_t kind = ModuleKindOf(classId);
    int32_t subtype = ModuleSubtypeOf(classId);
    switch (ModuleCategoryOf(classId)) {
    case ModuleCategoryIntMod:
        if (kind == IntModLfo)
            return Find(LfoWaveforms, subtype);
        if (kind == IntModEnvelope)
            return Find(EnvelopeKinds, subtype);
        return nullptr;
    case ModuleCategoryExtMod: return kind == ExternalKindValue ? Find(ExternalSources, subtype) : nullptr;
    case ModuleCategoryEffect: return kind == EffectFilter ? Find(FilterTypes, subtype) : nullptr;
    default: return nullptr;
    }
}

bool InRange(int32_t code, int32_t low, int32_t high) { return code >= low && code <= high; }

}

const char* GetModuleTypeName(int32_t classId, bool shortName)
{
    int32_t kind = ModuleKindOf(classId);
    const NameEntry* entry = nullptr;
    switch (ModuleCategoryOf(classId)) {
    case ModuleCategoryIntMod: entry = Find(IntModKinds, kind); break;
    // External sources share one type name; what tells them apart is the subtype name.
    case ModuleCategoryExtMod: entry = kind == ExternalKindValue ? &ExternalKind : nullptr; break;
    case ModuleCategoryEffect: entry = Find(EffectTypes, kind); break;
    default: break;
    }
    return entry != nullptr ? Pick(*entry, shortName) : nullptr;
}

const char* GetModuleSubtypeName(int32_t classId, bool shortName)
{
    const NameEntry* entry = FindSubtype(classId);
    return entry != nullptr ? Pick(*entry, shortName) : nullptr;
}

const char* GetModuleCode(int32_t classId)
{
    if (ModuleCategoryOf(classId) != ModuleCategoryEffect)
        return nullptr;
    int32_t kind = ModuleKindOf(classId);
    // A filter takes its code from the filter type, which is why the Filter row of EffectTypes has
    // none: 0x040708 gives "l4". A filter whose type has no row gives nullptr, with no fallback to
    // the effect.
    const NameEntry* entry =
        kind == EffectFilter ? Find(FilterTypes, ModuleSubtypeOf(classId)) : Find(EffectTypes, kind);
    return entry != nullptr ? entry->code : nullptr;
}

// Unlike the lookups above, this never answers nullptr: an unlisted kind, or an LFO or envelope
// subtype outside its array, gets DefaultIntModName. The other kinds ignore the subtype.
const char* GetIntModDisplayName(int32_t kind, int32_t subtype)
{
    switch (kind) {
    case IntModLfo:
        return subtype >= 0 && subtype < int32_t(std::size(LfoDisplayNames)) ? LfoDisplayNames[subtype]
                                                                               : DefaultIntModName;
    case IntModEnvelope:
        return subtype >= 0 && subtype < int32_t(std::size(EnvelopeDisplayNames)) ? EnvelopeDisplayNames[subtype]
                                                                                    : DefaultIntModName;
    case IntModStepModulator: return "step modulator";
    case IntModEnvelopeFollower: return "envelope follower";
    case IntModGlide: return "glide";
    default: return DefaultIntModName;
    }
}

const char* GetIntModDisplayName(int32_t classId)
{
    // Kind numbers repeat between categories: kind 2 is an envelope here but a compressor among
    // effects, so the category must be checked before the kind is read.
    if (ModuleCategoryOf(classId) != ModuleCategoryIntMod)
        return DefaultIntModName;
    return GetIntModDisplayName(ModuleKindOf(classId), ModuleSubtypeOf(classId));
}

// The code ranges do not overlap, so at most one test matches and their order does not affect the
// answer. Codes 16 and 17 are accepted whatever the kind and subtype.
bool IntModAcceptsModTarget(int32_t kind, int32_t subtype, int32_t code)
{
    if (code == 16 || code == 17)
        return true;
    if (code == 18)
        return kind == IntModLfo || kind == IntModStepModulator;
    // Of the LFO waveforms only subtypes 1 and 5 take this code; a sine LFO takes 16, 17 and 18
    // but not 19.
    if (code == 19)
        return kind == IntModLfo && (subtype == LfoRectangle || subtype == LfoMulti);
    if (InRange(code, 73, 77))
        return kind == IntModEnvelope && subtype == EnvelopeAhdsr;
    if (InRange(code, 78, 80))
        return kind == IntModEnvelope && subtype == EnvelopeDbd;
    if (InRange(code, 81, 96))
        return kind == IntModEnvelope && subtype == EnvelopeFlexible;
    if (InRange(code, 97, 128))
        return kind == IntModStepModulator;
    return false;
}

bool IntModAcceptsModTarget(int32_t classId, int32_t code)
{
    // Without this check an effect id would be judged by modulator rules, since its kind byte can
    // equal a modulator kind.
    if (ModuleCategoryOf(classId) != ModuleCategoryIntMod)
        return false;
    return IntModAcceptsModTarget(ModuleKindOf(classId), ModuleSubtypeOf(classId), code);
}

// The filterType counts only when effectType is EffectFilter; other effects are judged by their
// type alone. Codes between the ranges, such as 37 or 46, fall through to the final false.
bool EffectAcceptsModTarget(int32_t effectType, int32_t filterType, int32_t code)
{
    bool filter = effectType == EffectFilter;
    if (code == 23 || code == 24)
        return filter && InRange(filterType, 2, 19);
    // The three EQ ranges nest, with three more codes for each added band: type 22 takes 25 to 27,
    // type 23 takes 25 to 30 and type 24 takes 25 to 33.
    if (InRange(code, 25, 27))
        return filter && InRange(filterType, 22, 24);
    if (InRange(code, 28, 30))
        return filter && InRange(filterType, 23, 24);
    if (InRange(code, 31, 33))
        return filter && filterType == 24;
    // Type 19 also lies within the 2 to 19 range above, so it takes 23 and 24 besides these three.
    if (InRange(code, 34, 36))
        return filter && filterType == 19;
    if (code == 39)
        return effectType == EffectDistortion;
    if (code == 42)
        return effectType == EffectStereoModeller;
    if (code == 45)
        return effectType == EffectSaturation;
    if (InRange(code, 48, 50))
        return effectType == EffectLoFi;
    if (InRange(code, 53, 56))
        return effectType == EffectSurroundPanner;
    if (InRange(code, 59, 66))
        return effectType == EffectSendLevels;
    return false;
}

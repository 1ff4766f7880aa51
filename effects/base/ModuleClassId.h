#pragma once
// Module class ids: the 32-bit identity of a module kind as the running
// chains, automation and modulation use it, category << 16 | kind << 8 |
// subtype; -1 means no module. Categories: 1 internal modulator (kind 1 LFO,
// 2 envelope, 3 step modulator, 4 envelope follower, 5 glide; subtype the
// waveform, envelope kind or mode), 2 external modulation source (kind 1,
// subtype the source), 3 a group's source module (kind the playback mode),
// 4 effect (kind the effect type, subtype the filter type for the filter).

#include <cstdint>

constexpr int32_t NoModuleClassId = -1;

constexpr int32_t ModuleCategoryIntMod = 1;
constexpr int32_t ModuleCategoryExtMod = 2;
constexpr int32_t ModuleCategorySource = 3;
constexpr int32_t ModuleCategoryEffect = 4;

constexpr int32_t MakeModuleClassId(int32_t category, int32_t kind, int32_t subtype)
{
    return category << 16 | kind << 8 | subtype;
}

constexpr int32_t ModuleCategoryOf(int32_t classId) { return (classId >> 16) & 0xff; }
// The kind byte of a class id (for effects the effect type).
constexpr int32_t ModuleKindOf(int32_t classId) { return (classId >> 8) & 0xff; }
constexpr int32_t ModuleSubtypeOf(int32_t classId) { return classId & 0xff; }

// The internal modulator kinds: the kind of category 1.
enum IntModKind : int32_t {
    IntModFree = 0,
    IntModLfo = 1,
    IntModEnvelope = 2,
    IntModStepModulator = 3,
    IntModEnvelopeFollower = 4,
    IntModGlide = 5,
    // Only in first-generation patches, converted on load.
    IntModLegacyXSync = 6,
};

// The envelope shapes: the subtype of kind 2.
enum EnvelopeShape : int32_t {
    EnvelopeAhdsr = 0,
    EnvelopeFlexible = 1,
    EnvelopeDbd = 2,
};

constexpr int32_t IntModClassId(int32_t kind, int32_t subtype)
{
    return MakeModuleClassId(ModuleCategoryIntMod, kind, subtype);
}

// The effect types: the kind of category 4; 0 is an empty slot, 1, 12 and 13
// name no effect.
enum EffectType : int32_t {
    EffectEmpty = 0,
    EffectCompressor = 2,
    EffectLimiter = 3,
    EffectInverter = 4,
    EffectSurroundPanner = 5,
    EffectSaturation = 6,
    EffectFilter = 7,
    EffectLoFi = 8,
    EffectStereoModeller = 9,
    EffectDistortion = 10,
    EffectSendLevels = 11,
    EffectPhaser = 14,
    EffectFlanger = 15,
    EffectChorus = 16,
    EffectReverb = 17,
    EffectDelay = 18,
    EffectConvolution = 19,
    EffectGainer = 20,
};

constexpr int32_t EffectClassId(int32_t type, int32_t subtype = 0)
{
    return MakeModuleClassId(ModuleCategoryEffect, type, subtype);
}

constexpr int32_t SurroundPannerClassId = EffectClassId(EffectSurroundPanner);

constexpr bool IsSurroundPannerClass(int32_t classId)
{
    return ModuleCategoryOf(classId) == ModuleCategoryEffect && ModuleKindOf(classId) == EffectSurroundPanner;
}

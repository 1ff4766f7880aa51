/*
 * Splits a module class id into category, kind and subtype and tests the tag against the ranges of
 * that module. The category picks the rule: internal modulators and effects look further at the
 * kind, while the other two categories accept one fixed range.
 */
#include "engine/modules/ModuleParameters.h"

#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectParams.h"
#include "engine/modules/ModulatorRecords.h"

namespace {

bool Within(int32_t tag, int32_t low, int32_t high) { return tag >= low && tag <= high; }

bool IsIntModParameter(int32_t tag, int32_t kind, int32_t subtype)
{
    // These tags belong to every internal modulator, so they are tested before the kind, and even
    // a kind without a case below accepts them.
    if (Within(tag, 181, 183))
        return true;
    switch (kind) {
    // Only subtypes 0 and 2 have tags of their own; an envelope of subtype 1 is left with 181 to
    // 183.
    case IntModEnvelope: return (subtype == 0 && Within(tag, 151, 156)) || (subtype == 2 && Within(tag, 159, 161));
    case IntModGlide: return tag == 164;
    case IntModEnvelopeFollower: return Within(tag, 175, 178);
    default: return false;
    }
}

bool IsEffectParameter(int32_t tag, int32_t type)
{
    // Shared by all effect types, including those that end in the default case.
    if (tag == 12 || tag == 91 || tag == 92)
        return true;
    switch (type) {
    case EffectFilter: return Within(tag, 15, 40);
    case EffectDistortion: return Within(tag, 43, 44);
    case EffectLoFi: return Within(tag, 47, 50);
    case EffectStereoModeller: return Within(tag, 53, 54);
    case EffectSaturation: return tag == 57;
    case EffectCompressor: return Within(tag, 60, 63);
    case EffectSurroundPanner: return Within(tag, 70, 76);
    case EffectSendLevels: return Within(tag, 79, 86);
    case EffectChorus: return Within(tag, 95, 97);
    case EffectFlanger: return Within(tag, 100, 104);
    case EffectPhaser: return Within(tag, 107, 110);
    case EffectGainer: return tag == 113;
    case EffectReverb: return Within(tag, 116, 120);
    case EffectDelay: return Within(tag, 123, 126);
    case EffectConvolution: return Within(tag, 129, 135);
    default: return false;
    }
}

} // namespace

bool IsParameterOfModule(int32_t tag, int32_t moduleClassId)
{
    if (moduleClassId == -1)
        return false;
    int32_t category = (moduleClassId >> 16) & 0xff;
    int32_t kind = ModuleKindOf(moduleClassId);
    int32_t subtype = moduleClassId & 0xff;
    switch (category) {
    case ModuleCategoryIntMod: return IsIntModParameter(tag, kind, subtype);
    case ModuleCategoryExtMod: return tag == 187;
    case ModuleCategorySource: return Within(tag, 2, 8);
    // The subtype is not passed on, so all filter types accept the same tags.
    case ModuleCategoryEffect: return IsEffectParameter(tag, kind);
    default: return false;
    }
}

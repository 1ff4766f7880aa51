#pragma once
// Module class ids: the 32-bit identity of a module kind as the running
// chains, automation and modulation use it, category << 16 | kind << 8 |
// subtype.

#include <cstdint>

constexpr int32_t ModuleCategoryIntMod = 1;
constexpr int32_t ModuleCategoryExtMod = 2;
constexpr int32_t ModuleCategorySource = 3;
constexpr int32_t ModuleCategoryEffect = 4;

constexpr int32_t MakeModuleClassId(int32_t category, int32_t kind, int32_t subtype)
{
    return category << 16 | kind << 8 | subtype;
}

// The kind byte of a class id (for effects the effect type).
constexpr int32_t ModuleKindOf(int32_t classId) { return (classId >> 8) & 0xff; }

constexpr int32_t EffectTypeSurroundPanner = 5;
constexpr int32_t SurroundPannerClassId = MakeModuleClassId(ModuleCategoryEffect, EffectTypeSurroundPanner, 0);

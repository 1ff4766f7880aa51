#pragma once
// First-generation patches named the effect a target or automation tag
// acted on by the tag alone; the conversions bind such tags to the first
// insert slot holding that kind of effect. Their lo-fi down-sampling values
// were fractions of a 16 kHz rate.

#include <cstdint>

constexpr float LegacyLoFiRate = 16000.0f;

// The effect type an automation tag of a first-generation patch addressed,
// or 0 (empty) for a tag of no effect.
int32_t LegacyAutomationEffectType(int32_t tag);
// The effect type a modulation target tag of a first-generation patch
// addressed, or 0 (empty) for a tag of no effect.
int32_t LegacyModTargetEffectType(int32_t tag);

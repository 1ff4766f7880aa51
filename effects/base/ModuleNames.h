#pragma once
// Display names and codes of module kinds, and which modulation targets a
// module accepts. Pure lookups on constant tables: no allocation, no state,
// callable from any thread. A name or code that does not exist is null.

#include <cstdint>

// The long or short name of a class id's category and kind: internal
// modulator kinds, "External" for external sources, effect types.
const char* GetModuleTypeName(int32_t classId, bool shortName);
// The long or short name of its subtype: LFO waveform, envelope kind,
// external source, filter type.
const char* GetModuleSubtypeName(int32_t classId, bool shortName);
// The code of an effect type (two letters, "lim" for the limiter), and of
// the filter type for the filter.
const char* GetModuleCode(int32_t classId);

// The display name of an internal modulator of that kind and subtype, or
// of that class id, "Internal Mod." for a kind or subtype without one.
const char* GetIntModDisplayName(int32_t kind, int32_t subtype);
const char* GetIntModDisplayName(int32_t classId);

// Whether a modulation target code applies to an internal modulator of that
// kind and subtype (waveform or envelope kind), or of that class id.
bool IntModAcceptsModTarget(int32_t kind, int32_t subtype, int32_t code);
bool IntModAcceptsModTarget(int32_t classId, int32_t code);
// Whether a modulation target code applies to an effect of that type (and
// filter type for the filter).
bool EffectAcceptsModTarget(int32_t effectType, int32_t filterType, int32_t code);

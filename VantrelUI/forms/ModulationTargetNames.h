#pragma once
// The display names of modulation target tags, as the modulation menus and
// the modulator panels show what a modulator drives.

#include <cstdint>

// A constant lower-case text; null for a tag without a name and for every
// value outside 2..128.
const char* GetModulationTargetName(int32_t tag);

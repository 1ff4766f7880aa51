#pragma once
// The modulation target tags of the group's source and amplifier, beside
// those of the insert effects and the internal modulators
// (ModulationTargets.h): the editor shows each assignment with the module
// whose parameter its tag names.

#include <cstdint>

// Pitch, loop start and length, formant, grain size, speed, sample start
// and the other parameters of the source.
constexpr bool IsSourceTargetTag(int32_t tag) { return (tag >= 6 && tag <= 13) || tag == 70 || tag == 71; }
// The amplifier's volume and pan.
constexpr bool IsAmpTargetTag(int32_t tag) { return tag == 2 || tag == 3; }

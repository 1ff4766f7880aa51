#pragma once
// The target list of a modulator: up to 16 parameters it acts on, each with
// the object that owns the parameter and an intensity. Modulator records
// keep one, and every running modulator a copy of its record's.

#include <cstdint>

// One modulation target.
struct ModTarget {
    // Parameter tag of the target; 0 is an empty entry.
    int16_t target;
    // The insert effect slot 0..7 or internal modulator slot 0..15 that owns
    // the target parameter; -1 for none.
    int16_t targetObjIdx;
    float intensity;

    void Reset()
    {
        target = 0;
        targetObjIdx = -1;
        intensity = 1.0f;
    }
};

constexpr int ModTargetCount = 16;

// A running modulator's copy of its record's targets: the entries, then the
// number in use.
struct ModulationTargetList {
    ModTarget entries[ModTargetCount];
    int32_t count;
};

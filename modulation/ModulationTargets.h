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

// The tag of the voice's volume: the amplitude envelope and every other
// gain modulation of a voice act through it.
constexpr int16_t VolumeTargetTag = 2;

// A running modulator's copy of its record's targets: the entries, then the
// number in use.
struct ModulationTargetList {
    ModTarget entries[ModTargetCount];
    int32_t count;

    // Whether an entry in use has the tag.
    bool Holds(int32_t tag) const
    {
        const int32_t used = count < ModTargetCount ? count : ModTargetCount;
        for (int32_t t = 0; t < used; ++t)
            if (entries[t].target == tag)
                return true;
        return false;
    }

    // The same count and, below it, the same tags, the same object indexes
    // where the tag names an object and, when asked, the same intensities
    // (an intensity that is not a number matches any).
    static bool Equals(const ModulationTargetList& a, const ModulationTargetList& b, bool compareIntensities);
};

// The tag's object index is an internal modulator slot (16..19, 73 and up).
constexpr bool IsModulatorTargetTag(int32_t tag) { return tag > 15 && (tag < 20 || tag > 72); }
// The tag's object index is an insert slot (22..67).
constexpr bool IsModuleTargetTag(int32_t tag) { return tag >= 22 && tag <= 67; }
// The insert parameter tag exists on an effect object of that class id (-1:
// no object).
bool IsModuleTargetValid(int32_t tag, int32_t classId);

/*
 * Compares target lists entry by entry and tells which insert parameter tags an effect class has.
 * The comparison depends on order: the same targets in another order are unequal. The validity
 * test splits the class id into type and subtype and refuses tags it does not list, such as 22.
 */
#include "modulation/ModulationTargets.h"

#include <cmath>

bool ModulationTargetList::Equals(const ModulationTargetList& a, const ModulationTargetList& b,
                                  bool compareIntensities)
{
    if (a.count != b.count)
        return false;
    // Keeps the loops inside the array whatever count holds; two equal negative counts match
    // without an entry being read.
    const int32_t n = a.count < 0 ? 0 : a.count > ModTargetCount ? ModTargetCount : a.count;
    for (int32_t i = 0; i < n; ++i) {
        const ModTarget& x = a.entries[i];
        const ModTarget& y = b.entries[i];
        if (x.target != y.target)
            return false;
        if ((IsModulatorTargetTag(x.target) || IsModuleTargetTag(x.target)) && x.targetObjIdx != y.targetObjIdx)
            return false;
    }
    if (!compareIntensities)
        return true;
    for (int32_t i = 0; i < n; ++i) {
        const float x = a.entries[i].intensity, y = b.entries[i].intensity;
        if (!std::isnan(x) && !std::isnan(y) && x != y)
            return false;
    }
    return true;
}

bool IsModuleTargetValid(int32_t tag, int32_t classId)
{
    const int32_t type = classId >= 0 ? (classId >> 8) & 0xff : 0;
    // Outside type 7 the subtype is 0, which no range below accepts. Class id 0x0717 is subtype
    // 23, so tags 25 to 30 pass and 31 to 33 fail.
    const int32_t subtype = type == 7 ? classId & 0xff : 0;
    switch (tag) {
    case 23:
        return subtype >= 2 && subtype <= 19;
    case 24:
        return subtype >= 6 && subtype <= 19;
    case 25:
    case 26:
    case 27:
        return subtype >= 22 && subtype <= 24;
    case 28:
    case 29:
    case 30:
        return subtype == 23 || subtype == 24;
    case 31:
    case 32:
    case 33:
        return subtype == 24;
    case 34:
    case 35:
    case 36:
        return subtype == 19;
    case 39:
        return type == 10;
    case 42:
        return type == 9;
    case 45:
        return type == 6;
    case 48:
    case 49:
    case 50:
        return type == 8;
    case 53:
    case 54:
    case 55:
    case 56:
        return type == 5;
    default:
        return false;
    }
}

// The lookup of a group's modulator records by what they are and what they
// act on, as a module preset or an edit names a modulator.
#include "engine/model/Group.h"

#include "engine/modules/ModulatorRecords.h"

#include <algorithm>

namespace {

// Same class id, target count and target tags; an object index of the
// pattern's (0 or more) must be the same too.
template <typename Record>
bool Matches(const Record& record, const Record& pattern)
{
    if (record.GetModuleClassId() != pattern.GetModuleClassId() || record.targetCount != pattern.targetCount)
        return false;
    const int32_t n = std::clamp(pattern.targetCount, 0, ModTargetCount);
    for (int32_t i = 0; i < n; ++i) {
        const ModTarget& a = record.targets[i];
        const ModTarget& b = pattern.targets[i];
        if (a.target != b.target || (b.targetObjIdx >= 0 && a.targetObjIdx != b.targetObjIdx))
            return false;
    }
    return true;
}

template <typename Record, int N>
int32_t FindIn(Record* const (&slots)[N], const Record& pattern)
{
    for (int32_t i = 0; i < N; ++i)
        if (slots[i] != nullptr && slots[i]->IsUsed() && Matches(*slots[i], pattern))
            return i;
    return -1;
}

} // namespace

int32_t Group::FindIntMod(const IntMod& pattern) const { return FindIn(intMods, pattern); }

int32_t Group::FindExtMod(const ExtMod& pattern) const { return FindIn(extMods, pattern); }

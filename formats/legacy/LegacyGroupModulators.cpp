/*
 * Connects the group's modulator slots with the readers of their entry lists. The group finds or
 * creates the record and calls the lambda on it, so these functions hold no record of their own.
 */
#include "formats/legacy/LegacyGroupModulators.h"

#include "engine/model/Group.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/legacy/LegacyModulatorEntries.h"
#include "formats/legacy/LegacyRecordEntries.h"

int32_t ReadLegacyIntModElement(Group& group, int32_t i, const LegacyEntry* list, const char* kindName,
                                const char* typeText, uint16_t elementVersion, uint16_t kindVersion)
{
    // This reader's own result is not used; the lambda's 1 tells the caller that the record was
    // read.
    return group.CreateLegacyIntMod(i, [&](IntMod& mod) {
        ReadLegacy(mod, list, kindName, typeText, elementVersion, kindVersion);
        return 1;
    });
}

int32_t ReadLegacyExtModElement(Group& group, int32_t i, const LegacyEntry* list, uint16_t version)
{
    return group.CreateLegacyExtMod(i, [&](ExtMod& mod) { return ReadLegacy(mod, list, version); });
}

int32_t ReadLegacyModTableElement(Group& group, int32_t i, const LegacyEntry* list)
{
    return group.ReadLegacyExtModTable(i, [&](ExtMod& mod) { return ReadLegacyModTable(mod, list); });
}

void FixLegacyExtModTables(Group& group)
{
    // Slots without a used modulator give null and are passed over.
    for (int32_t i = 0; i < Group::ExtModCount; ++i)
        if (ExtMod* mod = group.UsedExtMod(i))
            FixLegacyTable(*mod);
}

#pragma once
// The first-generation readers take their keys from the same tables as the
// element readers (formats/xml/XmlKeyTable.h), walked over an entry list instead
// of an attribute list: every pair whose name is one of the table's keys is
// converted and stored in list order, so that the later of two equal keys
// wins; other pairs are passed over. The lists hold no version pairs.

#include "formats/legacy/LegacyEntries.h"
#include "formats/xml/XmlKeyTable.h"

#include <cstdint>

// Applies the list's pairs through the table; the number of pairs taken.
template <typename Target>
int32_t ApplyLegacyEntries(const XmlKeyTable<Target>& keys, Target& target, const LegacyEntry* list)
{
    int32_t taken = 0;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (const auto* key = keys.Find(name); key != nullptr && key->apply(target, key->index, value))
            ++taken;
    });
    return taken;
}

#pragma once
// The content of one first-generation element as the parser builds it:
// its name/value pairs in document order, as the LegacyEntry chain the
// entry readers walk (a node per pair, ending in a node without a pair; an
// empty list is that node alone). Pairs and nodes live in the store's
// chunks and go with it.

#include "formats/legacy/LegacyEntries.h"

class LegacyValueStore;

// A pair of a list, as the parser makes it.
using LegacyValuePair = LegacyPair;

struct LegacyValueList {
    // A new list holding the pair, or empty for a null pair; null only when
    // the store failed.
    static LegacyValueList* Create(LegacyValueStore& store, LegacyValuePair* pair);
    // Adds the pair at the end; a null list or pair adds nothing. The list.
    static LegacyValueList* Append(LegacyValueList* list, LegacyValuePair* pair);
    // Moves the pairs of second, in order, to the end of first and answers
    // first; a null side answers the other. Second is used up.
    static LegacyValueList* Concat(LegacyValueList* first, LegacyValueList* second);

    // The chain the entry readers take.
    const LegacyEntry* Entries() const { return first; }

    LegacyValueStore* store;
    LegacyEntry* first;
    // The node without a pair that ends the chain.
    LegacyEntry* terminator;
};
